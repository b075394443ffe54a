// Io_util: reading a whole file into a byte string.
#pragma once

#include <string>

namespace Io_util {

// The whole content of the regular file, byte for byte. A file that cannot
// be opened, or is not a regular file, raises Sys_error with the name and
// the reason ("pic.jpg: No such file or directory").
std::string file2string(const std::string& name);

}  // namespace Io_util
