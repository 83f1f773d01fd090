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

#include "Selector.h"

namespace player {

// A point of a step: design coordinates, or a node found when the step runs.
struct Point {
    float x = 0, y = 0;
    std::optional<Selector> node;
};

struct Step {
    enum class Kind {
        Wait,
        Down,
        Move,
        Up,
        Tap,
        Drag,
        Path,
        WaitUntil,
        KeyBack,
        Snapshot,
        Dump,
        HostEndVideo,
        Background,
        Foreground,
        Quit
    };
    Kind kind = Kind::Wait;
    enum class Until { Node, Log, Sound };
    int id = 0;
    std::vector<Point> points;  // tap, down, move, up: one; drag: two; path: two or more
    double seconds = 0;         // wait, drag, path: the length; wait-until: the time-out
    std::string path;           // snapshot, dump: the file; wait-until log, sound: the text
    Until until = Until::Node;
    std::optional<Selector> node;  // wait-until node
    int line = 0;
    std::string text;  // the line as written
};

// The longest wait or motion a script may ask for, and the farthest coordinate.
constexpr double kMaxStepSeconds = 86400;
constexpr double kMaxCoordinate = 100000;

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
