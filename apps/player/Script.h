// Script steps for scripted runs: read line by line, run against the director on its clock.
#pragma once

#include <deque>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace player {

struct Step {
    enum class Kind {
        Wait,
        Down,
        Move,
        Up,
        Tap,
        Drag,
        KeyBack,
        Snapshot,
        Dump,
        HostEndVideo,
        Background,
        Foreground,
        Quit
    };
    Kind kind = Kind::Wait;
    int id = 0;
    float x = 0, y = 0, x2 = 0, y2 = 0;
    double seconds = 0;
    std::string path;
    int line = 0;
};

// Parses one line; nothing for blank lines and comments (#). On an unknown step, `error` says why.
std::optional<Step> parseStep(const std::string& line, int lineNo, std::string& error);

// Lines of a script, from a file or from standard input as they arrive.
class ScriptSource {
  public:
    static std::unique_ptr<ScriptSource> open(const std::string& pathOrDash, std::string& error);
    ~ScriptSource();
    // The next line: blocks while `wait` is set and more may come; nothing at the end.
    std::optional<std::string> next(bool wait);
    // True when every line has been handed out and no more can come.
    bool exhausted();

  private:
    std::mutex _mutex;
    std::deque<std::string> _lines;
    bool _done = false;
    std::thread _reader;
};

}  // namespace player
