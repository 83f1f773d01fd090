#include "Recorder.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "Selector.h"
#include "core/Director.h"
#include "core/Node.h"
#include "core/Scene.h"

using namespace pn;

namespace player {

namespace {
// Recordings replay headless, which steps 1/60 s a frame.
constexpr double kReplayFrame = 1.0 / 60.0;
// A node as large as half the screen is a background: a finger on it is a point, not a node.
constexpr float kLargestAimedArea = 1024 * 614 / 2.0f;

std::unique_ptr<Recorder>& current() {
    static std::unique_ptr<Recorder> recorder;
    return recorder;
}

long nowFrames() {
    return std::lround(Director::getInstance()->getTotalTime() / kReplayFrame);
}

std::string point(const Vec2& p) {
    char text[48];
    snprintf(text, sizeof text, "%.6g %.6g", p.x, p.y);
    return text;
}
}  // namespace

bool Recorder::start(const std::string& path, const std::string& header, std::string& error) {
    FILE* file = fopen(path.c_str(), "w");
    if (!file) {
        error = "cannot write the recording " + path + ": " + strerror(errno);
        return false;
    }
    current().reset(new Recorder(file));
    current()->write(header);
    return true;
}

Recorder* Recorder::active() {
    return current().get();
}

void Recorder::finish() {
    Recorder* r = active();
    if (!r) return;
    r->flushPendingDown();
    r->waitUntil(nowFrames());
    fclose(r->_file);
    current().reset();
}

void Recorder::write(const std::string& line) {
    fputs((line + "\n").c_str(), _file);
    fflush(_file);  // a tester may close the window any way; what was done is on disk
}

void Recorder::waitUntil(long frame) {
    if (frame <= _frames) return;
    char text[48];
    snprintf(text, sizeof text, "wait %.4f", static_cast<double>(frame - _frames) * kReplayFrame);
    write(text);
    _frames = frame;
}

void Recorder::flushPendingDown() {
    if (!_pendingDown) return;
    _pendingDown = false;
    waitUntil(_downFrame);
    write("down " + _downText);
}

// The topmost named node under the finger, as a selector that finds that very node; else the
// point itself.
std::string Recorder::aimAt(const Vec2& at) const {
    Scene* scene = Director::getInstance()->getRunningScene();
    if (!scene) return point(at);
    Selector everything;
    everything.onScreen = true;
    const std::vector<Node*> shown = findAll(scene, everything);
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        Node* n = *it;
        const Rect box = worldBox(n);
        if (n->getName().empty() || !box.containsPoint(at) ||
            box.size.width * box.size.height > kLargestAimedArea)
            continue;
        Selector byName;
        byName.name = n->getName();
        byName.onScreen = true;
        const std::vector<Node*> same = findAll(scene, byName);
        for (size_t i = 0; i < same.size(); ++i)
            if (same[i] == n)
                return "@name:" + n->getName() + "&visible" +
                       (i ? "#" + std::to_string(i + 1) : std::string());
    }
    return point(at);
}

void Recorder::touch(int id, char phase, const Vec2& at) {
    const long now = nowFrames();
    // Down and up one frame apart at one point is what the step "tap" does; it takes that frame.
    if (id == 0 && phase == 'u' && _pendingDown && now - _downFrame == 1 &&
        at.distance(_downAt) < 0.05f) {
        _pendingDown = false;
        waitUntil(_downFrame);
        write("tap " + _downText);
        _frames = now;
        return;
    }
    flushPendingDown();
    if (id == 0 && phase == 'd') {
        _pendingDown = true;
        _downText = aimAt(at);
        _downAt = at;
        _downFrame = now;
        return;
    }
    waitUntil(now);
    const char* word = phase == 'd' ? "down" : phase == 'm' ? "move" : "up";
    const std::string where = phase == 'd' ? aimAt(at) : point(at);
    write(id == 0 ? std::string(word) + " " + where
                  : "touch " + std::to_string(id) + " " + word + " " + where);
}

void Recorder::step(const std::string& text) {
    flushPendingDown();
    waitUntil(nowFrames());
    write(text);
}

}  // namespace player
