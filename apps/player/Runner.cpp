/*
 * Plays script steps one at a time against the running director. begin() resolves a step's points,
 * traces it and injects its first input; a step that needs time leaves _busy set, and frameDone()
 * then carries it on after each frame until it is over. Injected touches, back keys, video ends
 * and background trips also go to the active Recorder, if there is one. Log lines and sound starts
 * arrive through listeners and meet the step only through _watch, under its mutex. A failure
 * stores its reason in _error and comes back as Result::Fail.
 */
#include "Runner.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include "Json.h"
#include "NodeDump.h"
#include "Recorder.h"
#include "Trace.h"
#include "audio/AudioMonitor.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/Input.h"
#include "core/Scene.h"
#include "platform/HostBridge.h"
#include "raster/CairoRenderer.h"
#include "raster/RenderDrivers.h"
#include "shell/AppEntry.h"

using namespace pn;

namespace player {

namespace {
EventDispatcher* input() {
    return Director::getInstance()->getEventDispatcher();
}
// For steps without a point; touches reach the recorder through Runner::touch. Waits are not
// passed on, as the recorder works them out from the game time.
void record(const std::string& step) {
    if (auto* r = Recorder::active()) r->step(step);
}
std::string seconds(double s) {
    char buf[32];
    snprintf(buf, sizeof buf, "%g s", s);
    return buf;
}
}  // namespace

// Both listeners capture this, so the object must stay at one address until the destructor removes
// them.
Runner::Runner(std::string outputDir, double frame, Trace& trace, AppEntry& app, FILE* out)
    : _outputDir(std::move(outputDir)), _out(out), _frame(frame), _trace(trace), _app(app) {
    // Log lines may come from a worker thread (the downloader), so what a wait-until watches for
    // is shared under a lock.
    _logSink = addLogSink([this](const std::string& line) { noticed(Step::Until::Log, line); });
    _audio = AudioMonitor::addListener([this](const AudioEvent& e) {
        if (e.type == AudioEventType::Start) noticed(Step::Until::Sound, e.path);
    });
}

Runner::~Runner() {
    removeLogSink(_logSink);
    AudioMonitor::removeListener(_audio);
}

// phase is told apart by its first letter alone. The recorder comes before the dispatcher because
// it looks up the node under the finger in the running scene, which a touch handler may change.
void Runner::touch(const char* phase, int id, const Vec2& p) {
    auto* ed = input();
    if (auto* r = Recorder::active()) r->touch(id, phase[0], p);
    if (phase[0] == 'd') ed->touchBegan(id, p);
    if (phase[0] == 'm') ed->touchMoved(id, p);
    if (phase[0] == 'u') ed->touchEnded(id, p);
    _trace.write("touch",
                 JsonObject().str("phase", phase).num("id", id).raw("at", jsonPoint(p.x, p.y)));
}

// Clears _busy so that the failed step asks for no more frames. The message quotes the script line
// held in _step, so begin() must have stored the step first.
Runner::Result Runner::fail(const std::string& why) {
    _busy = false;
    _error = "script line " + std::to_string(_step.line) + ": " + why + ": " + _step.text;
    return Result::Fail;
}

// Gives a point's design coordinates, or the centre of the node its selector finds now. It fails
// only for a point with a selector, which is why begin() can read p.node in its message.
bool Runner::resolve(const Point& p, Vec2& out) {
    if (!p.node) {
        out = Vec2(p.x, p.y);
        return true;
    }
    Node* n = findNode(Director::getInstance()->getRunningScene(), *p.node);
    if (!n) return false;
    out = worldCentre(n);
    return true;
}

// Finds the point at a fraction of the stroke's whole length, so the finger keeps an even speed
// across segments of different lengths. For points (0,0), (30,0), (30,10) the lengths are 0, 30,
// 40; fraction 0.875 wants 35, which passes the first segment and lies halfway along the second,
// at (30,5).
Vec2 Runner::strokeAt(double fraction) const {
    double want = fraction * _lengths.back();
    for (size_t i = 1; i < _stroke.size(); ++i) {
        if (want > _lengths[i] && i + 1 < _stroke.size()) continue;
        double span = _lengths[i] - _lengths[i - 1];
        // A segment of no length, from a repeated point, would divide by zero; its end is taken
        // instead.
        float t = span > 0 ? static_cast<float>((want - _lengths[i - 1]) / span) : 1.0f;
        t = std::fmin(1.0f, std::fmax(0.0f, t));
        const Vec2 &a = _stroke[i - 1], &b = _stroke[i];
        return Vec2(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
    }
    return _stroke.back();
}

// Called by the listeners for each log line and started sound. They pass Log or Sound, so while
// _watch.what is Node nothing matches.
void Runner::noticed(Step::Until what, const std::string& text) {
    std::lock_guard<std::mutex> lock(_watch.mutex);
    if (_watch.what == what && text.find(_watch.text) != std::string::npos) _watch.seen = true;
}

// A node is looked for afresh at each call, while a log line or sound is remembered in
// _watch.seen, since it may come and go between two frames. A wait for a node must carry a
// selector in _step.node.
bool Runner::untilMet() {
    if (_step.until == Step::Until::Node)
        return findNode(Director::getInstance()->getRunningScene(), *_step.node) != nullptr;
    std::lock_guard<std::mutex> lock(_watch.mutex);
    return _watch.seen;
}

Runner::Result Runner::begin(const Step& s) {
    _step = s;
    _busy = false;
    _elapsed = 0;
    {
        // Rearmed for every step, before anything is injected: a line or sound from an earlier
        // step does not count, and a step that watches for nothing switches the match off.
        std::lock_guard<std::mutex> lock(_watch.mutex);
        bool watching = s.kind == Step::Kind::WaitUntil && s.until != Step::Until::Node;
        _watch.what = watching ? s.until : Step::Until::Node;
        _watch.text = watching ? s.path : std::string();
        _watch.seen = false;
    }
    // All points are resolved before the trace line and the first touch, so a missing node fails
    // the step with no finger left down by it. Positions are fixed here: a drag does not follow a
    // node that moves later.
    std::vector<Vec2> at;
    for (const Point& p : s.points) {
        Vec2 v;
        if (!resolve(p, v)) return fail("no node matches " + p.node->text);
        at.push_back(v);
    }
    // The digest leaves out the line number: a comment added to a script changes no behaviour.
    JsonObject traced, kept;
    kept.str("step", s.text);
    if (!at.empty()) {
        std::string points = "[";
        for (size_t i = 0; i < at.size(); ++i)
            points += (i ? "," : "") + jsonPoint(at[i].x, at[i].y);
        kept.raw("at", points + "]");
    }
    traced.num("line", s.line).merge(kept);
    _trace.write("step", traced, &kept);

    auto* ed = input();
    switch (s.kind) {
        case Step::Kind::Wait:
            // A wait under half a frame takes no frame at all: with 1/60 s frames, 0.005 s is
            // below 0.0083 s.
            _busy = s.seconds >= _frame / 2;
            break;
        case Step::Kind::Down:
            touch("down", s.id, at[0]);
            break;
        case Step::Kind::Move:
            touch("move", s.id, at[0]);
            break;
        case Step::Kind::Up:
            touch("up", s.id, at[0]);
            break;
        case Step::Kind::Tap:
            _stroke = at;
            // The finger stays down for one frame, and frameDone() lifts it at the same point.
            touch("down", 0, at[0]);
            _busy = true;
            break;
        case Step::Kind::Drag:
        case Step::Kind::Path:
            _stroke = at;
            // _lengths runs parallel to _stroke: entry i is the distance from the first point to
            // point i, starting at 0. strokeAt() relies on both having the same size.
            _lengths.assign(1, 0.0);
            for (size_t i = 1; i < at.size(); ++i)
                _lengths.push_back(_lengths.back() + at[i].distance(at[i - 1]));
            touch("down", 0, at[0]);
            _busy = true;
            break;
        case Step::Kind::WaitUntil:
            // Already met means no frame is spent waiting.
            _busy = !untilMet();
            break;
        case Step::Kind::KeyBack:
            record("key back");
            ed->keyPressed(KeyCode::KEY_BACK);
            ed->keyReleased(KeyCode::KEY_BACK);
            break;
        case Step::Kind::Snapshot:
            if (!snapshot(outputPath(s.path))) return fail("cannot write " + outputPath(s.path));
            break;
        case Step::Kind::Dump:
            if (!dump(s.path)) return fail("cannot write " + outputPath(s.path));
            break;
        case Step::Kind::HostEndVideo:
            record("host end-video");
            HostBridge::nativeCppEndVideo();
            break;
        case Step::Kind::Background:
            record("background");
            _app.applicationDidEnterBackground();
            break;
        case Step::Kind::Foreground:
            record("foreground");
            _app.applicationWillEnterForeground();
            break;
        case Step::Kind::Quit:
            return Result::Quit;
    }
    return Result::Go;
}

// Call it once after each frame; it does nothing when no step is under way.
Runner::Result Runner::frameDone(double dt) {
    if (!_busy) return Result::Go;
    // For example, with 1/60 s frames a wait of 0.04 s ends after two frames, as 0.0333 has
    // reached 0.04 less 0.0083.
    _elapsed += dt;
    // A step ends on the frame nearest to its length.
    bool over = _elapsed >= _step.seconds - _frame / 2;
    switch (_step.kind) {
        case Step::Kind::Wait:
            _busy = !over;
            break;
        case Step::Kind::Tap:
            touch("up", 0, _stroke[0]);
            _busy = false;
            break;
        case Step::Kind::Drag:
        case Step::Kind::Path: {
            // The last frame uses exactly 1, so the stroke ends on its last point even when
            // rounding ends the step a little early. A length of zero also goes straight there,
            // without dividing by it.
            double fraction = over || _step.seconds <= 0 ? 1.0 : _elapsed / _step.seconds;
            Vec2 p = strokeAt(std::fmin(1.0, fraction));
            touch("move", 0, p);
            if (over) {
                touch("up", 0, p);
                _busy = false;
            }
            break;
        }
        case Step::Kind::WaitUntil:
            // The condition is tested before the time-out, so one met on the very last frame still
            // passes.
            if (untilMet()) {
                _busy = false;
            } else if (_elapsed >= _step.seconds) {
                return fail("not met within " + seconds(_step.seconds));
            }
            break;
        default:
            _busy = false;
    }
    return Result::Go;
}

// A name with a slash is used as it stands, so "shots/a.png" is not put under the output
// directory, while "a.png" is.
std::string Runner::outputPath(const std::string& name) const {
    if (name.find('/') != std::string::npos) return name;
    return _outputDir + "/" + name;
}

bool Runner::snapshot(const std::string& path) {
    // At the screen's size, drawn by the backend that draws the frames: the software one
    // afresh, any other through the director's renderer.
    Director* d = Director::getInstance();
    Scene* s = d->getRunningScene();
    Renderer* screen = d->getRenderer();
    Size frame = d->getFrameSize();
    if (!screen || dynamic_cast<CairoRenderer*>(screen)) {
        // A renderer of its own leaves the image held by the director's renderer untouched.
        CairoRenderer r(static_cast<int>(frame.width), static_cast<int>(frame.height));
        if (s) r.render(s);
        if (!r.writePng(path)) return false;
    } else {
        drawFrame(*screen, s);
        if (!frameImage(*screen).savePng(path)) return false;
    }
    fprintf(_out, "snapshot %s\n", path.c_str());
    _trace.write("snapshot", JsonObject().str("path", path));
    return true;
}

bool Runner::dump(const std::string& name) {
    std::string json = dumpNodeTree(Director::getInstance()->getRunningScene()) + "\n";
    // "-" prints the tree to standard output and adds no dump line to the trace.
    if (name == "-") {
        fputs(json.c_str(), stdout);
        fflush(stdout);
        return true;
    }
    std::ofstream out(outputPath(name));
    out << json;
    // Closing flushes the buffer, so the test after it also catches a write that fails only at the
    // end.
    out.close();
    if (!out) return false;
    _trace.write("dump", JsonObject().str("path", outputPath(name)));
    return true;
}

}  // namespace player
