/*
 * Hands both jobs to FileUtils: names are resolved through its shared instance and its roots,
 * while reading opens the given path directly.
 */
#include "nodes/TexturePaths.h"

#include "platform/FileUtils.h"

namespace pn {

std::string resolveAssetPath(const std::string& path) {
    return FileUtils::getInstance()->fullPathOfFile(path);
}

bool readAssetFile(const std::string& fullPath, std::string& out) {
    return FileUtils::readWholeFile(fullPath, out);
}

}  // namespace pn
