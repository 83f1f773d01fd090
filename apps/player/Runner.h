// Runs script steps against the director. Steps that take time (wait, tap, drag, path,
// wait-until) follow the game clock, so a window at any frame rate takes as long as a run at
// the fixed headless step.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "Script.h"
#include "base/Types.h"

namespace pn {
class AppEntry;
}

namespace player {

class Screen;
class Trace;

class Runner {
  public:
    enum class Result { Go, Quit, Fail };
    // `outputDir` is where snapshots and dumps with a bare name go; `frame` is the nominal
    // frame length, which rounds waits to whole frames; `out` gets the human lines.
    Runner(std::string outputDir, double frame, Trace& trace, pn::AppEntry& app, FILE* out);
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Starts a step.
    Result begin(const Step& s);
    // True while the current step needs more frames.
    bool busy() const { return _busy; }
    // Called after each frame of `dt` seconds; Fail when a wait-until times out.
    Result frameDone(double dt);
    // Why the run failed.
    const std::string& error() const { return _error; }
    // Snapshots are drawn by `screen` (null: the software renderer).
    void drawSnapshotsWith(Screen* screen) { _screen = screen; }

  private:
    bool resolve(const Point& p, pn::Vec2& out);
    bool untilMet();
    void noticed(Step::Until what, const std::string& text);
    pn::Vec2 strokeAt(double fraction) const;
    Result fail(const std::string& why);
    // Injects a touch (phase "down", "move" or "up") and traces it.
    void touch(const char* phase, int id, const pn::Vec2& p);
    bool snapshot(const std::string& path);
    bool dump(const std::string& name);
    std::string outputPath(const std::string& name) const;

    std::string _outputDir;
    FILE* _out;
    double _frame;
    Trace& _trace;
    pn::AppEntry& _app;
    Screen* _screen = nullptr;
    Step _step;
    bool _busy = false;
    double _elapsed = 0;
    std::vector<pn::Vec2> _stroke;  // drag and path: the points, and the length up to each
    std::vector<double> _lengths;
    // Wait-until a log line or a sound: what the current step watches for (Node: nothing) and
    // whether it was met since the step began.
    struct Watch {
        std::mutex mutex;
        Step::Until what = Step::Until::Node;
        std::string text;
        bool seen = false;
    } _watch;
    int _logSink = 0, _audio = 0;
    std::string _error;
};

}  // namespace player
