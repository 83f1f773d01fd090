// Writes what a tester does as script steps (`--record FILE`), so a fault found by hand is
// handed over as a file that replays headless: every finger, the back key, background trips and
// video ends, with waits in game time. A finger that comes down on a named node is aimed at it
// (`@name:piece_3`), so the step finds the node wherever the layout put it; its later points,
// and fingers on nothing named, are design points.
#pragma once

#include <cstdio>
#include <string>

#include "base/Types.h"

namespace player {

class Recorder {
  public:
    // Starts the recording the input hooks write to; false with `error` when the file cannot
    // be written. `header` is a comment saying how to replay it.
    static bool start(const std::string& path, const std::string& header, std::string& error);
    // The recording, or null when none runs.
    static Recorder* active();
    // Waits up to the current game time, so the replay lasts as long, and closes the file.
    static void finish();

    // phase 'd' down, 'm' move, 'u' up; the point in design coordinates.
    void touch(int id, char phase, const pn::Vec2& at);
    // A step without a point, as a script writes it: "key back", "host end-video", ...
    void step(const std::string& text);

  private:
    explicit Recorder(FILE* file) : _file(file) {}
    // Writes the wait from the last step to `frame`, counted in frames of the headless run.
    void waitUntil(long frame);
    void write(const std::string& line);
    void flushPendingDown();
    std::string aimAt(const pn::Vec2& at) const;

    FILE* _file;
    long _frames = 0;  // frames the written waits add up to
    // A finger 0 down not yet written: an up at the same point a frame later makes it a tap.
    bool _pendingDown = false;
    std::string _downText;
    pn::Vec2 _downAt;
    long _downFrame = 0;
};

}  // namespace player
