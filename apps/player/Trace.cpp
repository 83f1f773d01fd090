/*
 * Turns what happens in the engine into JSON lines. The callbacks that attach registers build an
 * object of fields and pass it to write, which stamps it with the time and sends it to the trace
 * file, the digest or both. The callbacks hold this object's address, so detach has to run before
 * the object goes. Without a trace file, keepDigest must be called before attach, or attach
 * subscribes to nothing.
 */
#include "Trace.h"

#include "Json.h"
#include "audio/AudioMonitor.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/Scene.h"
#include "platform/HostBridge.h"
#include "platform/UserDefault.h"

using namespace pn;

namespace player {

namespace {
// The class a child would say is showing: a plain scene is named after its first layer.
std::string sceneClass(Scene* s) {
    if (!s) return "";
    std::string d = s->getDescription();
    if (d == "Scene" && !s->getChildren().empty()) return s->getChildren().at(0)->getDescription();
    return d;
}
}  // namespace

Trace::Trace(const std::string& path) {
    if (path.empty()) return;
    if (path == "-") {
        _file = stdout;
    } else {
        _file = fopen(path.c_str(), "w");
        _own = true;
        // Only a failed open makes ok() false; an empty path and "-" leave it true.
        _ok = _file != nullptr;
    }
}

Trace::~Trace() {
    // Unsubscribing comes first, so that no callback writes to a file already closed. Standard
    // output is not owned and stays open.
    detach();
    if (_file && _own) fclose(_file);
}

void Trace::write(const char* event, const JsonObject& fields, const JsonObject* digest) {
    JsonObject head;
    head.num("t", Director::getInstance()->getTotalTime()).str("ev", event);
    if (_file) {
        // The fields go into a copy, so that head still holds just the time and name when the
        // digest adds its own fields below.
        std::string line = JsonObject(head).merge(fields).text() + "\n";
        fputs(line.c_str(), _file);
        // Flushed line by line because main ends through _exit, which neither runs destructors nor
        // empties stdio buffers.
        fflush(_file);
    }
    if (_keepDigest && digest) {
        std::lock_guard<std::mutex> lock(_digestMutex);
        _digest.push_back(head.merge(*digest).text());
    }
}

std::vector<std::string> Trace::digest() const {
    std::lock_guard<std::mutex> lock(_digestMutex);
    return _digest;
}

void Trace::attach(const std::string& renderer) {
    if (!renderer.empty()) write("run", JsonObject().str("renderer", renderer));
    if (!_file && !_keepDigest) return;
    auto* d = Director::getInstance();
    _sceneObserver = d->addSceneObserver([this](Scene* s) {
        JsonObject o;
        // A transition is logged under the class of the scene coming in, with the transition's own
        // name beside it.
        if (auto* t = dynamic_cast<TransitionScene*>(s)) {
            o.str("class", sceneClass(t->getInScene())).str("transition", t->getDescription());
            o.num("duration", t->getDuration());
        } else {
            o.str("class", sceneClass(s));
        }
        write("scene", o, &o);
    });
    _audio = AudioMonitor::addListener([this](const AudioEvent& e) {
        JsonObject o;
        o.str("type", toString(e.type)).str("player", toString(e.player));
        if (!e.path.empty()) o.str("path", e.path);
        if (e.id >= 0) o.num("id", e.id);
        o.boolean("loop", e.loop).num("volume", e.volume);
        if (!e.detail.empty()) o.str("detail", e.detail);
        // Other audio events reach the trace but not the digest.
        bool kept = e.type == AudioEventType::Start || e.type == AudioEventType::Stop;
        write("sound", o, kept ? &o : nullptr);
    });
    _host = HostBridge::addCallObserver([this](const HostCall& c) {
        // The array is joined by hand and inserted raw: arguments a and b give ["a","b"], no
        // arguments give [].
        std::string args = "[";
        for (size_t i = 0; i < c.args.size(); ++i)
            args += (i ? "," : "") + jsonString(c.args[i]);
        args += "]";
        JsonObject o;
        o.str("class", c.hostClass).str("method", c.method).raw("args", args);
        o.boolean("delivered", c.delivered);
        write("host", o, &o);
    });
    _settings = UserDefault::getInstance()->addObserver([this](const UserDefault::Event& e) {
        JsonObject o;
        bool kept = e.kind != UserDefault::Event::Kind::Flush;
        switch (e.kind) {
            case UserDefault::Event::Kind::Write:
                o.str("kind", "write").str("key", e.key).str("type", e.type).str("value", e.value);
                break;
            case UserDefault::Event::Kind::Delete:
                o.str("kind", "delete").str("key", e.key);
                break;
            case UserDefault::Event::Kind::Flush:
                o.str("kind", "flush").boolean("ok", e.ok);
                break;
        }
        write("setting", o, kept ? &o : nullptr);
    });
    _log = addLogSink([this](const std::string& line) {
        // A log line raised while another is being written is dropped; otherwise the sink could
        // call itself without end.
        if (_writingLog) return;
        _writingLog = true;
        write("log", JsonObject().str("line", line));
        _writingLog = false;
    });
    AssetAudit::setListener([this](const MissingAsset& m) {
        write("missing", JsonObject().str("kind", m.kind).str("name", m.name));
    });
}

void Trace::detach() {
    if (_sceneObserver) Director::getInstance()->removeSceneObserver(_sceneObserver);
    if (_audio) AudioMonitor::removeListener(_audio);
    if (_host) HostBridge::removeCallObserver(_host);
    if (_settings) UserDefault::getInstance()->removeObserver(_settings);
    if (_log) removeLogSink(_log);
    AssetAudit::setListener(nullptr);
    // Zero means not subscribed, so a second detach, or one without an attach, removes no observer
    // twice.
    _sceneObserver = _audio = _host = _settings = _log = 0;
}

}  // namespace player
