// Reading a whole data file that a program names, for the readers of the
// exchange formats. Only a regular file inside the current directory is
// read: the name is checked when the file is opened, so a symbolic link
// that leads out of the directory is refused as well.
#pragma once

#include <string>

namespace Data_file {

// The whole content of the file. Sys_error "name: reason" when it cannot be
// opened or read, is no regular file, or lies outside the current directory.
std::string read(const std::string& name);

}  // namespace Data_file
