/*
 * Resolves sound paths through the shared FileUtils instance's file search.
 */
#include "audio/AudioPaths.h"

#include "platform/FileUtils.h"

namespace pn {

std::string AudioPaths::resolve(const std::string& path) {
    return FileUtils::getInstance()->fullPathOfFile(path);
}

}  // namespace pn
