#pragma once
#include <string>

namespace zorvan {

// True when `path` names an existing regular file this process may read.
// A directory, a device or a dangling link is not a file.
bool FileExists(const std::string& path);

}  // namespace zorvan
