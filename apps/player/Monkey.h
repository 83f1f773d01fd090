// The monkey: random input for a soak run. Taps, drags, several fingers at once, back presses,
// trips to the background and host video ends, drawn from a generator of its own seeded by the
// run's seed, so the same seed gives the same input and the same trace. Half of the touches aim
// at a node of the running scene, which reaches far more of a scene than the empty screen does.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "base/Types.h"

namespace pn {
class AppEntry;
}

namespace player {

class Trace;
class JsonObject;

class Monkey {
  public:
    Monkey(uint64_t seed, double seconds, Trace& trace, pn::AppEntry& app);

    // Injects this frame's input; call once before each frame.
    void beforeFrame();
    // Lifts every finger still down and returns from the background (before the run ends).
    void settle();
    // Tears the engine down and, in a sanitizer build, checks for leaks now: the player leaves
    // through _exit, which would skip the check. Returns the number of actions played.
    long finish(FILE* out);

    double seconds() const { return _seconds; }

  private:
    uint64_t next();
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    int below(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<uint64_t>(n)); }
    pn::Vec2 target();
    int freeId() const;
    void record(const char* action, const JsonObject& fields);

    struct Finger {
        pn::Vec2 from, to;
        int frames = 0, total = 1;
    };

    uint64_t _state;
    double _seconds;
    Trace& _trace;
    pn::AppEntry& _app;
    std::map<int, Finger> _fingers;  // id -> finger on the screen
    int _backgroundFrames = 0;       // > 0: in the background for that many frames more
    long _actions = 0;
};

}  // namespace player
