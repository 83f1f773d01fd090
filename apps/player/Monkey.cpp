/*
 * Plays the running scene with pseudo-random input drawn from a seed. Each beforeFrame() call
 * advances the fingers already down, then may start one new action, which is written to the trace
 * and sent through the event dispatcher, the host bridge or the app's lifecycle calls. The finger
 * table and the background countdown carry over between frames. finish() comes last: it lifts what
 * is still held, resets the director and reports the count. Adding, removing or reordering a draw
 * changes what a seed plays.
 */
#include "Monkey.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Json.h"
#include "Trace.h"
#include "base/Ref.h"
#include "core/Director.h"
#include "core/Input.h"
#include "core/Node.h"
#include "core/Scene.h"
#include "platform/HostBridge.h"
#include "shell/AppEntry.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC defines the macro tested above under AddressSanitizer. Clang answers through __has_feature,
// which needs its own nested #if because a preprocessor without it cannot parse the call.
#define PN_MONKEY_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PN_MONKEY_LSAN 1
#endif
#endif
#ifdef PN_MONKEY_LSAN
#include <sanitizer/lsan_interface.h>
#endif

using namespace pn;

namespace player {

namespace {
constexpr float kWidth = 1024, kHeight = 614;
constexpr int kMaxFingers = 3;

// Points to a tenth of a design point: enough to replay, short to read.
std::string point(const Vec2& p) {
    // Only the trace is rounded (512.34 becomes 512.3); the dispatcher gets the full value.
    return jsonPoint(std::round(p.x * 10) / 10, std::round(p.y * 10) / 10);
}

// Scrambles the seed too: neighbouring seeds must not give the same stream shifted by a step.
uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Parents come before their children. An invisible node hides its whole subtree, while a node
// without area is skipped but its children are still visited. The cap bounds the work on huge
// scenes.
void collectNodes(Node* n, std::vector<Node*>& out) {
    if (!n || !n->isVisible() || out.size() >= 4000) return;
    if (n->getContentSize().width > 0 && n->getContentSize().height > 0) out.push_back(n);
    for (Node* c : n->getChildren())
        collectNodes(c, out);
}
}  // namespace

Monkey::Monkey(uint64_t seed, double seconds, Trace& trace, AppEntry& app)
    : _state(mix(seed + 0x632BE59BD9B4E019ull)), _seconds(seconds), _trace(trace), _app(app) {}

// splitmix64: small, fast and the same on every platform.
uint64_t Monkey::next() {
    return mix(_state += 0x9E3779B97F4A7C15ull);
}

// Half the draws aim inside a visible node, so that small controls get hit; the rest, or a scene
// with no such node, give a point anywhere. In a 200 by 100 node, fx 0.5 and fy 0.25 give the
// local point (100, 25).
Vec2 Monkey::target() {
    if (below(2) == 0) {
        std::vector<Node*> nodes;
        collectNodes(Director::getInstance()->getRunningScene(), nodes);
        if (!nodes.empty()) {
            Node* n = nodes[static_cast<size_t>(below(static_cast<int>(nodes.size())))];
            const Size& s = n->getContentSize();
            // One draw a statement (an argument list's order is the compiler's); y first, as
            // the x86-64 builds have always drawn, so a seed keeps its soak.
            const float fy = static_cast<float>(uniform());
            const float fx = static_cast<float>(uniform());
            Vec2 p = n->convertToWorldSpace(Vec2(s.width * fx, s.height * fy));
            // A node may lie partly or wholly off screen; its point is then pulled to the nearest
            // edge.
            return Vec2(std::clamp(p.x, 0.0f, kWidth), std::clamp(p.y, 0.0f, kHeight));
        }
    }
    const float fy = static_cast<float>(uniform());
    const float fx = static_cast<float>(uniform());
    return Vec2(fx * kWidth, fy * kHeight);
}

// The lowest free id is reused, so with at most kMaxFingers down the ids stay 0 to 2.
int Monkey::freeId() const {
    int id = 0;
    while (_fingers.count(id))
        ++id;
    return id;
}

void Monkey::record(const char* action, const JsonObject& fields) {
    ++_actions;
    _trace.write("monkey", JsonObject().str("do", action).merge(fields));
}

void Monkey::beforeFrame() {
    auto* ed = Director::getInstance()->getEventDispatcher();
    if (_backgroundFrames > 0) {
        // In the background no input is sent. The frame that brings the count to 0 returns the app
        // to the foreground and does nothing more; new input waits for the next frame.
        if (--_backgroundFrames == 0) {
            record("foreground", {});
            _app.applicationWillEnterForeground();
        }
        return;
    }

    // Fingers on the screen move along their line and lift at its end.
    for (auto it = _fingers.begin(); it != _fingers.end();) {
        Finger& f = it->second;
        ++f.frames;
        // Linear progress: at frame 5 of 10, a drag from x 100 to 200 is at 150.
        float t = std::min(1.0f, static_cast<float>(f.frames) / static_cast<float>(f.total));
        Vec2 p(f.from.x + (f.to.x - f.from.x) * t, f.from.y + (f.to.y - f.from.y) * t);
        if (f.frames >= f.total) {
            ed->touchEnded(it->first, p);
            // Erasing invalidates the iterator, so the loop goes on from the one erase returns.
            it = _fingers.erase(it);
        } else {
            if (f.to.x != f.from.x || f.to.y != f.from.y) ed->touchMoved(it->first, p);
            ++it;
        }
    }

    // About six actions a second.
    if (below(10) != 0) return;
    // The bands below take 55, 10, 7, 4 and 4 of the 100 values; 80 and up does nothing.
    int roll = below(100);
    if (roll < 55) {
        // A tap or a drag; with fingers already down it is one more finger.
        if (static_cast<int>(_fingers.size()) >= kMaxFingers) return;
        if (!_fingers.empty() && below(3) != 0) return;
        int id = freeId();
        Finger f;
        f.from = target();
        bool drag = below(100) < 40;
        f.to = drag ? target() : f.from;
        // A drag lasts 10 to 89 frames, a tap 1 to 8. The total must never be 0, since the
        // progress above divides by it.
        f.total = drag ? 10 + below(80) : 1 + below(8);
        record(drag ? "drag" : "tap", JsonObject()
                                          .num("id", id)
                                          .raw("from", point(f.from))
                                          .raw("to", point(f.to))
                                          .num("frames", f.total));
        _fingers[id] = f;
        ed->touchBegan(id, f.from);
    } else if (roll < 65) {
        record("back", {});
        ed->keyPressed(KeyCode::KEY_BACK);
        ed->keyReleased(KeyCode::KEY_BACK);
    } else if (roll < 72) {
        record("end-video", {});
        HostBridge::nativeCppEndVideo();
    } else if (roll < 76) {
        // The platform cancels every touch when the app leaves the screen.
        for (auto& [id, f] : _fingers)
            ed->touchCancelled(id, f.from);
        // Emptied before the app leaves, so no cancelled finger moves or lifts after the return.
        _fingers.clear();
        _backgroundFrames = 5 + below(175);
        record("background", JsonObject().num("frames", _backgroundFrames));
        _app.applicationDidEnterBackground();
    } else if (roll < 80 && !_fingers.empty()) {
        auto it = _fingers.begin();
        std::advance(it, below(static_cast<int>(_fingers.size())));
        record("cancel", JsonObject().num("id", it->first));
        ed->touchCancelled(it->first, it->second.from);
        _fingers.erase(it);
    }
}

// Ends held touches at their targets or brings the app back, without recording either, so the
// action count stays as it was.
void Monkey::settle() {
    auto* ed = Director::getInstance()->getEventDispatcher();
    for (auto& [id, f] : _fingers)
        ed->touchEnded(id, f.to);
    _fingers.clear();
    if (_backgroundFrames > 0) {
        _backgroundFrames = 0;
        _app.applicationWillEnterForeground();
    }
}

long Monkey::finish(FILE* out) {
    settle();
    // Read before the reset. Then the scene goes and the pool is drained, so that the leak check
    // runs after both have released their objects.
    double played = Director::getInstance()->getTotalTime();
    Director::getInstance()->reset();
    AutoreleasePool::drain();
    fprintf(out, "monkey: %ld actions in %.2f s\n", _actions, played);
    // The leak check may end the process when it finds leaks, so the summary must be written out
    // first.
    fflush(out);
#ifdef PN_MONKEY_LSAN
    __lsan_do_leak_check();
#endif
    return _actions;
}

}  // namespace player
