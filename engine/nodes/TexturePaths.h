// Turns the relative asset paths the scenes use into full paths: the platform's file search
// (FileUtils search roots, then its resource root) first, then the path as given relative to
// the working directory.
#pragma once

#include <string>

namespace pn {

// The full path of an existing file, or "" when it cannot be found.
std::string resolveAssetPath(const std::string& path);
// Reads a whole file; false when it cannot be read.
bool readAssetFile(const std::string& fullPath, std::string& out);

}  // namespace pn
