// Turns the relative asset paths the scenes use into full paths. Uses the platform's file
// search when it is there; otherwise tries a list of search roots kept here.
#pragma once

#include <string>
#include <vector>

namespace pn {

// Roots tried, in order, for relative paths (when no platform file search is available).
void setAssetSearchRoots(const std::vector<std::string>& roots);
void addAssetSearchRoot(const std::string& root);
const std::vector<std::string>& getAssetSearchRoots();
// The full path of an existing file, or "" when it cannot be found.
std::string resolveAssetPath(const std::string& path);
// Reads a whole file; false when it cannot be read.
bool readAssetFile(const std::string& fullPath, std::string& out);

}  // namespace pn
