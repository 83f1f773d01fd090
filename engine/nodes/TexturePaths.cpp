#include "nodes/TexturePaths.h"

#include <fstream>
#include <sstream>

#include "platform/FileUtils.h"

namespace pn {

std::string resolveAssetPath(const std::string& path) {
    return FileUtils::getInstance()->fullPathOfFile(path);
}

bool readAssetFile(const std::string& fullPath, std::string& out) {
    std::ifstream in(fullPath, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

}  // namespace pn
