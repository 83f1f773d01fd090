#include "audio/AudioPaths.h"

#include <sys/stat.h>

#include "platform/FileUtils.h"

namespace pn {

std::string AudioPaths::resolve(const std::string& path) {
    if (path.empty()) return "";
    std::string full = FileUtils::getInstance()->fullPathForFilename(path);
    struct stat st {};
    // A directory of that name is not a sound.
    if (full.empty() || stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
    return full;
}

}  // namespace pn
