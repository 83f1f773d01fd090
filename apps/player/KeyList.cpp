/*
 * Walks the router's known keys and prints one table row for each, testing the disk for its
 * content and its play script. A key counts as playable when the router has a factory for its
 * scene and its content is found; the script column is for information and does not change the
 * count.
 */
#include "KeyList.h"

#include <unistd.h>

#include <cstdio>

#include "shell/ContentRouter.h"

namespace player {

namespace {
bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}
const char* yesNo(bool b) {
    return b ? "yes" : "no";
}
}  // namespace

int listKeys(const std::string& assets, const std::string& scripts) {
    // An empty path stays empty, so the lookups below are relative to the working directory;
    // "demo" becomes "demo/".
    std::string root = assets.empty() || assets.back() == '/' ? assets : assets + "/";
    printf("%-20s %-5s %-20s %-6s %-8s %s\n", "key", "kind", "scene", "built", "content", "script");
    int playable = 0;
    for (const auto& k : router::knownKeys()) {
        bool built = static_cast<bool>(router::sceneFactory(k.route.sceneName));
        // Unpacked with the demo content, or a package that a local server can hand out.
        std::string folder = router::packagePrefix(k.key) + router::packageName(k.key);
        bool content = exists(root + "minigame_assets/" + folder) ||
                       exists(root + "server/Interactive_data/" + folder + ".zip");
        bool script = exists(scripts + "/" + k.key + ".txt");
        playable += built && content;
        printf("%-20s %-5s %-20s %-6s %-8s %s\n", k.key.c_str(),
               k.route.kind == router::Kind::Game ? "game" : "story", k.route.sceneName.c_str(),
               yesNo(built), yesNo(content), yesNo(script));
    }
    printf("%d keys play from this content (built and content yes): scripts/run.sh --key KEY\n",
           playable);
    return playable;
}

}  // namespace player
