#include "nodes/TexturePaths.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/FileUtils.h"

namespace pn {

namespace {
bool isRegularFile(const std::string& p) {
    struct stat st {};
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

std::string resolveAssetPath(const std::string& path) {
    if (path.empty()) return "";
    if (path[0] == '/') return isRegularFile(path) ? path : "";
    std::string found = FileUtils::getInstance()->fullPathForFilename(path);
    if (isRegularFile(found)) return found;
    return isRegularFile(path) ? path : "";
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
