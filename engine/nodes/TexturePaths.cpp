#include "nodes/TexturePaths.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#if __has_include("platform/FileUtils.h")
#include "platform/FileUtils.h"
#define PN_HAVE_FILEUTILS 1
#endif

namespace pn {

namespace {
std::vector<std::string>& roots() {
    static std::vector<std::string> r;
    return r;
}
bool isRegularFile(const std::string& p) {
    struct stat st {};
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

void setAssetSearchRoots(const std::vector<std::string>& r) {
    roots() = r;
}
void addAssetSearchRoot(const std::string& root) {
    roots().push_back(root);
}
const std::vector<std::string>& getAssetSearchRoots() {
    return roots();
}

std::string resolveAssetPath(const std::string& path) {
    if (path.empty()) return "";
    if (path[0] == '/') return isRegularFile(path) ? path : "";
#ifdef PN_HAVE_FILEUTILS
    std::string found = FileUtils::getInstance()->fullPathForFilename(path);
    if (isRegularFile(found)) return found;
#endif
    for (const auto& root : roots()) {
        std::string full = root.empty() || root.back() == '/' ? root + path : root + "/" + path;
        if (isRegularFile(full)) return full;
    }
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
