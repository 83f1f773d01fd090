/*
 * Drives the engine from a test: it puts global state into a known condition, steps the main loop
 * by hand, feeds in touches and keys, and searches the scene or the captured log. Time moves only
 * through frames(), which advance() and the gestures call, each step being 1/60 second. Input goes
 * straight to the event dispatcher, so a test that wants frames after a release must run them
 * itself. Log lines gather in one list guarded by a mutex.
 */
#include "testing/Harness.h"

#include <cmath>
#include <mutex>

#include "base/Clock.h"
#include "base/Log.h"
#include "base/Ref.h"
#include "core/Input.h"
#include "raster/RenderDrivers.h"
#include "testing/Snapshot.h"

namespace pn::test {

namespace {
// Log lines may come from worker threads (the downloader) while the test reads them.
std::mutex gLogMutex;
}  // namespace

Harness::Harness(long clockSeconds) {
    Director::getInstance()->reset();
    ensureDirectorRenderer();  // render textures draw through it
    AssetAudit::clear();
    Clock::setFixed(clockSeconds);
    Clock::seedRandom();
    setLogToStderr(false);
    _sink = addLogSink([this](const std::string& line) {
        std::lock_guard<std::mutex> lock(gLogMutex);
        _logs.push_back(line);
    });
}

// The sink captures this, so it must be removed before the members die; removing it after the
// reset and drain keeps lines logged during teardown going to a live list.
Harness::~Harness() {
    Director::getInstance()->reset();
    AutoreleasePool::drain();
    removeLogSink(_sink);
    setLogToStderr(true);
    Clock::setFixed(std::nullopt);
}

void Harness::run(Scene* s) {
    director()->runWithScene(s);
}

void Harness::advance(double seconds) {
    // Rounds to the nearest whole frame: 0.5 s gives 30, while 0.008 s (0.48 of a frame) gives
    // none.
    frames(static_cast<int>(std::lround(seconds * 60.0)));
}

void Harness::frames(int n) {
    for (int i = 0; i < n && !director()->hasEnded(); ++i)
        director()->mainLoop(1.0f / 60.0f);
}

void Harness::touchDown(int id, float x, float y) {
    director()->getEventDispatcher()->touchBegan(id, Vec2(x, y));
}
void Harness::touchMove(int id, float x, float y) {
    director()->getEventDispatcher()->touchMoved(id, Vec2(x, y));
}
void Harness::touchUp(int id, float x, float y) {
    director()->getEventDispatcher()->touchEnded(id, Vec2(x, y));
}
void Harness::touchCancel(int id, float x, float y) {
    director()->getEventDispatcher()->touchCancelled(id, Vec2(x, y));
}

void Harness::tap(float x, float y) {
    down(x, y);
    frames(1);
    up(x, y);
}

void Harness::drag(Vec2 from, Vec2 to, double seconds, int id) {
    touchDown(id, from.x, from.y);
    // At least one step, so a zero-length drag still sends a move. From x 0 to 60 in 0.1 s gives 6
    // moves, at 10, 20 and so on to 60.
    int n = std::max(1, static_cast<int>(std::lround(seconds * 60.0)));
    for (int i = 1; i <= n; ++i) {
        frames(1);
        float t = static_cast<float>(i) / static_cast<float>(n);
        Vec2 p = from + (to - from) * t;
        touchMove(id, p.x, p.y);
    }
    touchUp(id, to.x, to.y);
}

void Harness::keyBack() {
    director()->getEventDispatcher()->keyPressed(KeyCode::KEY_BACK);
    director()->getEventDispatcher()->keyReleased(KeyCode::KEY_BACK);
}

void Harness::walk(Node* root, const std::function<void(Node*)>& fn) {
    if (!root) return;
    fn(root);
    // Iterates over a copy, so fn may add or remove children without upsetting the loop.
    RefVector<Node> children = root->getChildren();
    for (auto* c : children)
        walk(c, fn);
}

Node* Harness::find(const std::function<bool(Node*)>& pred, Node* root) const {
    Node* found = nullptr;
    walk(root ? root : scene(), [&](Node* n) {
        // Parents come before children, so the first match in that order wins; the walk still
        // visits the rest but no longer calls pred.
        if (!found && pred(n)) found = n;
    });
    return found;
}

Node* Harness::findByTag(int tag, Node* root) const {
    return find([tag](Node* n) { return n->getTag() == tag; }, root);
}

Node* Harness::findByName(const std::string& name, Node* root) const {
    return find([&name](Node* n) { return n->getName() == name; }, root);
}

bool Harness::snapshot(const std::string& path) const {
    if (!scene()) return false;
    return renderToImage(scene(), 0, 0, Color4B::BLACK).savePng(path);
}

std::vector<std::string> Harness::logs() const {
    std::lock_guard<std::mutex> lock(gLogMutex);
    return _logs;
}

void Harness::clearLogs() {
    std::lock_guard<std::mutex> lock(gLogMutex);
    _logs.clear();
}

bool Harness::logged(const std::string& s) const {
    std::lock_guard<std::mutex> lock(gLogMutex);
    for (auto& l : _logs)
        if (l.find(s) != std::string::npos) return true;
    return false;
}

}  // namespace pn::test
