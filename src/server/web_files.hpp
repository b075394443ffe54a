// The web client's files, held in memory: keys are paths such as
// "web/index.html". Filled once at start-up, read-only afterwards.
#pragma once

#include <map>
#include <string>

namespace Web_files {

using FileMap = std::map<std::string, std::string>;

// The map of embedded files (built on first use, from the data the build
// generated out of src/server/web/).
const FileMap& files();

}  // namespace Web_files
