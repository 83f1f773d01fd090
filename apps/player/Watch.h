// Live reload for authors (`--watch`): when a file of the playing content changes, the scene is
// rebuilt, a story at the page it showed; a file that no longer reads keeps the last good
// scene and says why. Polled on the game clock, which in a window follows real time.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace player {

class Watch {
  public:
    // `folders` are the content's folders; `showProblem` puts a line in the window's title
    // (an empty line: all is well again).
    Watch(std::string key, std::vector<std::string> folders,
          std::function<void(const std::string&)> showProblem);
    // The folders the content of `key` is read from below the asset root `root`.
    static std::vector<std::string> contentFolders(const std::string& root, const std::string& key);
    // After each frame of `dt` game seconds.
    void frameDone(double dt);

    // Why a file would not read, as its reader says it; empty when it reads.
    static std::string readerError(const std::filesystem::path& file);

  private:
    struct Stamp {
        std::filesystem::file_time_type time;
        std::uintmax_t size = 0;
        bool operator!=(const Stamp& o) const { return time != o.time || size != o.size; }
    };
    std::map<std::string, Stamp> scan() const;
    // Rebuilds the running scene and says what it rebuilt ("page 2"); empty while it cannot
    // be (a transition plays).
    std::string rebuild();
    void dropCaches();

    std::string _key;
    std::vector<std::string> _folders;
    std::function<void(const std::string&)> _showProblem;
    std::map<std::string, Stamp> _stamps;
    double _sincePoll = 0;
    std::string _changed;  // a change waiting for its rebuild
    std::string _problem;  // the file that does not read, while it does not
};

}  // namespace player
