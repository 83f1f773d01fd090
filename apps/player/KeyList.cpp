/*
 * Answers questions about the router's catalogue of content keys, walking knownKeys() anew in each
 * public function and keeping no state. One path serves a key typed by the user: an exact lookup,
 * then a refusal line that ranks the catalogue by edit distance. The other prints the whole
 * catalogue and probes the disk for packages and scripts by path.
 */
#include "KeyList.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "shell/ContentRouter.h"

namespace player {

namespace {
bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}
const char* yesNo(bool b) {
    return b ? "yes" : "no";
}

// Edits (insert, delete, replace) from one key to the other, letter case ignored: a key typed
// in the wrong case is the closest there is.
size_t distance(const std::string& a, const std::string& b) {
    // After pass i, row[j] is the distance from the first i letters of `a` to the first j of `b`.
    // One row is enough because `diagonal` keeps the value up and to the left before it is
    // overwritten. "cat" to "Cart" gives 1.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            bool same = tolower(static_cast<unsigned char>(a[i - 1])) ==
                        tolower(static_cast<unsigned char>(b[j - 1]));
            size_t next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = row[j];
            row[j] = next;
        }
    }
    return row[b.size()];
}
}  // namespace

// Letter case counts here, unlike in distance(): a key in the wrong case is unknown, yet is
// suggested at distance 0.
bool isKnownKey(const std::string& key) {
    for (const auto& k : pn::router::knownKeys())
        if (k.key == key) return true;
    return false;
}

std::string unknownKeyLine(const std::string& key) {
    constexpr size_t kMostNamed = 3;
    // Further than a third of the key away is no longer a typo of it.
    const size_t farthest = std::max<size_t>(2, key.size() / 3);
    size_t best = farthest + 1;
    std::vector<std::string> closest;
    for (const auto& k : pn::router::knownKeys()) {
        size_t d = distance(key, k.key);
        // A closer key throws out those gathered so far; ties stay in catalogue order, up to
        // kMostNamed.
        if (d < best) closest.clear(), best = d;
        if (d == best && closest.size() < kMostNamed) closest.push_back(k.key);
    }
    std::string line = "unknown content key '" + key + "'";
    // Each name is left without its closing quote, which the next separator or the ending
    // supplies. Three names read: did you mean 'A', 'B' or 'C'?
    for (size_t i = 0; i < closest.size(); ++i)
        line += (i == 0                    ? "; did you mean '"
                 : i + 1 == closest.size() ? "' or '"
                                           : "', '") +
                closest[i];
    line += closest.empty() ? "; --list-keys shows every key" : "'?";
    return line + " (--any-key plays it as a new story)";
}

int listKeys(const std::string& assets, const std::string& scripts) {
    // An empty `assets` stays empty, which makes the paths below relative to the working directory
    // instead of the filesystem root.
    std::string root = assets.empty() || assets.back() == '/' ? assets : assets + "/";
    printf("%-20s %-5s %-20s %-6s %-8s %s\n", "key", "kind", "scene", "built", "content", "script");
    int playable = 0;
    for (const auto& k : pn::router::knownKeys()) {
        bool built = static_cast<bool>(pn::router::sceneFactory(k.route.sceneName));
        // Unpacked with the demo content, or a package that a local server can hand out.
        std::string folder = pn::router::packagePrefix(k.key) + pn::router::packageName(k.key);
        bool content = exists(root + "minigame_assets/" + folder) ||
                       exists(root + "server/Interactive_data/" + folder + ".zip");
        bool script = exists(scripts + "/" + k.key + ".txt");
        // A missing script does not make a key unplayable, so it is left out of the count.
        playable += built && content;
        printf("%-20s %-5s %-20s %-6s %-8s %s\n", k.key.c_str(),
               k.route.kind == pn::router::Kind::Game ? "game" : "story", k.route.sceneName.c_str(),
               yesNo(built), yesNo(content), yesNo(script));
    }
    printf("%d keys play from this content (built and content yes): scripts/run.sh --key KEY\n",
           playable);
    return playable;
}

}  // namespace player
