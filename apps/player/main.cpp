// playnest-player: runs the library for a content key the way the host app would — in a window
// with sound, or headless from a script with a trace and snapshots.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Monkey.h"
#include "NodeDump.h"
#include "Script.h"
#include "Trace.h"
#include "Window.h"
#include "audio/AudioBackend.h"
#include "audio/AudioMonitor.h"
#include "base/Clock.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/Input.h"
#include "core/Scene.h"
#include "platform/FileUtils.h"
#include "platform/HostBridge.h"
#include "platform/UserDefault.h"
#include "raster/CairoRenderer.h"
#include "shell/AppEntry.h"
#include "shell/ContentRouter.h"
#include "shell/MyDownloader.h"
#ifdef PLAYNEST_HAVE_SDL
#include "sdl/SdlAudioBackend.h"
#endif

using namespace pn;

namespace {

const char* kUsage = R"(usage: playnest-player [options]
  --key KEY            content key to play (default Zubi01_01)
  --server URL         download from a content server root, e.g. http://127.0.0.1:8080
                       (sets isSever; both server bases become URL/Interactive_data/)
  --assets DIR         folder holding minigame_assets/ and the packaged content
                       (default: the demo content of this build)
  --writable DIR       the writable directory (downloads, settings store)
  --settings KEY=VALUE stored setting written before launch (repeatable; true/false are bools)
  --seed N             fixes the clock the scenes seed their random numbers from
  --script FILE        run the steps of FILE ('-': standard input, line by line)
  --trace FILE         JSON-lines trace of the run ('-': standard output)
  --snapshot-dir DIR   where 'snapshot NAME.png' and 'dump NAME.json' write (default .)
  --fps N              frames per second of the window (default 60)
  --headless           no window, no sound device (also when no display can be opened)
  --max-seconds S      end a headless run after S seconds of virtual time (default 300)
  --audit              print every missing asset at the end; exit 3 when there are any
  --monkey S           headless soak: random input from --seed for S seconds of virtual time
  --help               this text
Script steps: wait S | tap X Y | down X Y | move X Y | up X Y | touch ID down|move|up X Y |
  drag X1 Y1 X2 Y2 S | key back | snapshot NAME.png | dump NAME.json|- | host end-video |
  background | foreground | quit      (design points: 1024 x 614, origin lower left)
)";

struct Options {
    std::string key = "Zubi01_01";
    std::string server, assets = PLAYNEST_DEFAULT_ASSETS, writable, script, trace;
    std::string snapshotDir = ".";
    std::vector<std::pair<std::string, std::string>> settings;
    long seed = -1;
    int fps = 60;
    bool headless = false, audit = false;
    double maxSeconds = 300;
    double monkeySeconds = 0;
};

int usageError(const std::string& message) {
    fprintf(stderr, "playnest-player: %s\n(see --help)\n", message.c_str());
    return 2;
}

// Parses the command line; returns -1 to go on, else the exit code.
int parseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--help" || a == "-h") {
            fputs(kUsage, stdout);
            return 0;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--audit") {
            o.audit = true;
        } else if (a == "--key" || a == "--server" || a == "--assets" || a == "--writable" ||
                   a == "--script" || a == "--trace" || a == "--snapshot-dir" || a == "--seed" ||
                   a == "--fps" || a == "--settings" || a == "--max-seconds" || a == "--monkey") {
            if (!value(v)) return usageError(a + " needs a value");
            if (a == "--key") o.key = v;
            if (a == "--server") o.server = v;
            if (a == "--assets") o.assets = v;
            if (a == "--writable") o.writable = v;
            if (a == "--script") o.script = v;
            if (a == "--trace") o.trace = v;
            if (a == "--snapshot-dir") o.snapshotDir = v;
            char* end = nullptr;
            if (a == "--seed") {
                o.seed = strtol(v.c_str(), &end, 10);
                if (*end || o.seed < 0) return usageError("--seed needs a whole number");
            }
            if (a == "--fps") {
                o.fps = static_cast<int>(strtol(v.c_str(), &end, 10));
                if (*end || o.fps < 1 || o.fps > 240) return usageError("--fps needs 1 to 240");
            }
            if (a == "--max-seconds") {
                o.maxSeconds = strtod(v.c_str(), &end);
                if (*end || o.maxSeconds <= 0) return usageError("--max-seconds needs a number");
            }
            if (a == "--monkey") {
                o.monkeySeconds = strtod(v.c_str(), &end);
                if (*end || o.monkeySeconds <= 0) return usageError("--monkey needs a number");
                o.headless = true;
            }
            if (a == "--settings") {
                auto eq = v.find('=');
                if (eq == std::string::npos || eq == 0)
                    return usageError("--settings needs KEY=VALUE");
                o.settings.push_back({v.substr(0, eq), v.substr(eq + 1)});
            }
        } else {
            return usageError("unknown option " + a);
        }
    }
    if (!o.server.empty() && o.server.rfind("http://", 0) != 0 &&
        o.server.rfind("https://", 0) != 0)
        return usageError("--server needs an http:// or https:// URL");
    if (o.monkeySeconds > 0 && !o.script.empty())
        return usageError("--monkey and --script do not go together");
    if (o.monkeySeconds > 0) o.maxSeconds = o.monkeySeconds;
    if (access((o.assets + "/minigame_assets").c_str(), F_OK) != 0)
        return usageError("no minigame_assets/ in " + o.assets);
    return -1;
}

std::string outputPath(const Options& o, const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    return o.snapshotDir + "/" + name;
}

// Runs script steps against the director; multi-frame steps (wait, drag) advance the clock.
class Runner {
  public:
    Runner(const Options& o, player::Trace& trace, AppEntry& app)
        : _o(o), _trace(trace), _app(app) {}

    // Starts a step; false for a step that ends the run.
    bool begin(const player::Step& s) {
        auto* ed = Director::getInstance()->getEventDispatcher();
        _step = s;
        _framesLeft = 0;
        switch (s.kind) {
            case player::Step::Kind::Wait:
                _framesLeft = static_cast<int>(s.seconds * 60 + 0.5);
                break;
            case player::Step::Kind::Down:
                ed->touchBegan(s.id, Vec2(s.x, s.y));
                break;
            case player::Step::Kind::Move:
                ed->touchMoved(s.id, Vec2(s.x, s.y));
                break;
            case player::Step::Kind::Up:
                ed->touchEnded(s.id, Vec2(s.x, s.y));
                break;
            case player::Step::Kind::Tap:
                ed->touchBegan(0, Vec2(s.x, s.y));
                _framesLeft = 1;
                break;
            case player::Step::Kind::Drag:
                ed->touchBegan(0, Vec2(s.x, s.y));
                _framesLeft = std::max(1, static_cast<int>(s.seconds * 60 + 0.5));
                _dragFrames = _framesLeft;
                break;
            case player::Step::Kind::KeyBack:
                ed->keyPressed(KeyCode::KEY_BACK);
                ed->keyReleased(KeyCode::KEY_BACK);
                break;
            case player::Step::Kind::Snapshot:
                snapshot(outputPath(_o, s.path));
                break;
            case player::Step::Kind::Dump:
                dump(s.path);
                break;
            case player::Step::Kind::HostEndVideo:
                HostBridge::nativeCppEndVideo();
                break;
            case player::Step::Kind::Background:
                _app.applicationDidEnterBackground();
                break;
            case player::Step::Kind::Foreground:
                _app.applicationWillEnterForeground();
                break;
            case player::Step::Kind::Quit:
                return false;
        }
        return true;
    }
    bool busy() const { return _framesLeft > 0; }
    // Called after each frame while busy.
    void frameDone() {
        if (_framesLeft <= 0) return;
        --_framesLeft;
        auto* ed = Director::getInstance()->getEventDispatcher();
        if (_step.kind == player::Step::Kind::Drag) {
            float t = 1.0f - static_cast<float>(_framesLeft) / static_cast<float>(_dragFrames);
            float x = _step.x + (_step.x2 - _step.x) * t, y = _step.y + (_step.y2 - _step.y) * t;
            ed->touchMoved(0, Vec2(x, y));
            if (_framesLeft == 0) ed->touchEnded(0, Vec2(_step.x2, _step.y2));
        } else if (_step.kind == player::Step::Kind::Tap && _framesLeft == 0) {
            ed->touchEnded(0, Vec2(_step.x, _step.y));
        }
    }

    void snapshot(const std::string& path) {
        Scene* s = Director::getInstance()->getRunningScene();
        CairoRenderer r(1024, 614);
        if (s) r.render(s);
        if (r.writePng(path))
            printf("snapshot %s\n", path.c_str());
        else
            fprintf(stderr, "playnest-player: cannot write %s\n", path.c_str());
        _trace.write("snapshot", "{\"path\":\"" + path + "\"}");
    }

    void dump(const std::string& name) {
        std::string json = player::dumpNodeTree(Director::getInstance()->getRunningScene()) + "\n";
        if (name == "-") {
            fputs(json.c_str(), stdout);
            fflush(stdout);
            return;
        }
        std::ofstream(outputPath(_o, name)) << json;
    }

  private:
    const Options& _o;
    player::Trace& _trace;
    AppEntry& _app;
    player::Step _step;
    int _framesLeft = 0;
    int _dragFrames = 1;
};

void writeSettings(const Options& o) {
    auto* ud = UserDefault::getInstance();
    ud->setStringForKey("gameKey", o.key);
    if (!o.server.empty()) {
        std::string base = o.server;
        while (!base.empty() && base.back() == '/')
            base.pop_back();
        base += "/Interactive_data/";
        ud->setBoolForKey("isSever", true);
        ud->setStringForKey(router::kDomesticServerKey, base);
        ud->setStringForKey(router::kGlobalServerKey, base);
    } else {
        ud->setBoolForKey("isSever", false);
    }
    for (const auto& [k, v] : o.settings) {
        if (v == "true" || v == "false")
            ud->setBoolForKey(k, v == "true");
        else
            ud->setStringForKey(k, v);
    }
    ud->flush();
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    int rc = parseOptions(argc, argv, o);
    if (rc >= 0) return rc;

    std::unique_ptr<player::ScriptSource> script;
    if (!o.script.empty()) {
        std::string err;
        script = player::ScriptSource::open(o.script, err);
        if (!script) return usageError(err);
    }
    player::Trace trace(o.trace);
    if (!trace.ok()) return usageError("cannot write the trace " + o.trace);

    // The packaged content and the search roots for bare names ("snd_click.mp3", "rain.png").
    std::string assets = o.assets;
    if (assets.back() != '/') assets += '/';
    auto* fu = FileUtils::getInstance();
    fu->setDefaultResourceRoot(assets);
    fu->addSearchPath(assets + "minigame_assets/");
    if (!o.writable.empty()) {
        if (!fu->createDirectory(o.writable)) return usageError("cannot create " + o.writable);
        fu->setWritablePath(o.writable);
    }
    if (o.seed >= 0) Clock::setFixed(o.seed);
    writeSettings(o);

    // The desktop host: answers the bridge as a phone host would.
    RecordingHostBridge host;
    HostBridge::setInstance(&host);
    std::unique_ptr<player::Window> window;
    if (!o.headless) {
        std::string why;
        if (getenv("DISPLAY") || getenv("WAYLAND_DISPLAY"))
            window = player::Window::open("playnest — " + o.key, 1280, 768, why);
        else
            why = "no display";
        if (!window) fprintf(stderr, "playnest-player: running headless (%s)\n", why.c_str());
    }
#ifdef PLAYNEST_HAVE_SDL
    // Real sound with the window; timing still follows the virtual clock.
    if (window) setAudioBackend(std::make_unique<SdlAudioBackend>());
#endif
    double videoEndsAt = -1;
    host.setResponder([&](const HostCall& c) {
        if (c.method == "makeVideoView") {
            // A window shows a stand-in card for a few seconds; headless waits for the script.
            if (window) {
                window->setCaption("video: " + (c.args.empty() ? std::string() : c.args[0]));
                videoEndsAt = Director::getInstance()->getTotalTime() + 3;
            }
        }
    });

    trace.attach();
    bool ended = false;
    Director::getInstance()->setEndHook([&] {
        ended = true;
        trace.write("end", "{}");
    });

    AppEntry app;
    app.applicationDidFinishLaunching(true);
    Runner runner(o, trace, app);
    std::unique_ptr<player::Monkey> monkey;
    if (o.monkeySeconds > 0)
        monkey =
            std::make_unique<player::Monkey>(o.seed >= 0 ? o.seed : 1, o.monkeySeconds, trace, app);
    CairoRenderer screen(1024, 614);
    auto frameTime = std::chrono::microseconds(1000000 / o.fps);
    auto next = std::chrono::steady_clock::now();
    bool quit = false;
    bool scriptDone = !script;
    int exitCode = 0;

    while (!ended && !quit) {
        // Feed script steps until one needs frames.
        while (script && !runner.busy() && !quit) {
            auto line = script->next(!window);
            if (!line) {
                if (script->exhausted()) scriptDone = true;
                break;
            }
            static int lineNo = 0;
            std::string err;
            auto step = player::parseStep(*line, ++lineNo, err);
            if (!err.empty()) {
                fprintf(stderr, "playnest-player: %s\n", err.c_str());
                exitCode = 2;
                quit = true;
                break;
            }
            if (step && !runner.begin(*step)) quit = true;
            if (Director::getInstance()->hasEnded()) ended = true;
        }
        if (quit || ended) break;
        if (scriptDone && script && !window) break;  // headless: the script's end is the run's
        if (!window && !script && Director::getInstance()->getTotalTime() >= o.maxSeconds) break;
        if (window) {
            player::Window::Input in;
            auto* ed = Director::getInstance()->getEventDispatcher();
            in.touch = [ed](int kind, float x, float y) {
                if (kind == 0) ed->touchBegan(0, Vec2(x, y));
                if (kind == 1) ed->touchMoved(0, Vec2(x, y));
                if (kind == 2) ed->touchEnded(0, Vec2(x, y));
            };
            in.back = [ed] {
                ed->keyPressed(KeyCode::KEY_BACK);
                ed->keyReleased(KeyCode::KEY_BACK);
            };
            in.quit = [&quit] { quit = true; };
            window->pollEvents(in);
            if (videoEndsAt >= 0 && Director::getInstance()->getTotalTime() >= videoEndsAt) {
                videoEndsAt = -1;
                window->setCaption("playnest — " + o.key);
                HostBridge::nativeCppEndVideo();
            }
        }
        if (monkey) monkey->beforeFrame();
        Director::getInstance()->mainLoop(1.0f / 60.0f);
        runner.frameDone();
        // A headless run outpaces the network: while a package downloads, frames follow real
        // time so that the loading screen lives as long as the transfer does.
        if (!window && MyDownloader::runningWorkers() > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(1000000 / 60));
        if (window && !ended) {
            if (Scene* s = Director::getInstance()->getRunningScene()) screen.render(s);
            Image img = screen.toImage();
            window->present(img.rgba.data(), img.width, img.height);
            next += frameTime;
            auto now = std::chrono::steady_clock::now();
            if (next > now)
                std::this_thread::sleep_until(next);
            else
                next = now;
        }
    }
    trace.detach();

    if (o.audit) {
        auto missing = AssetAudit::missing();
        for (const auto& m : missing)
            printf("missing %s: %s\n", m.kind.c_str(), m.name.c_str());
        if (missing.empty()) printf("audit: no missing asset\n");
        if (!missing.empty() && exitCode == 0) exitCode = 3;
    }
    if (monkey) monkey->finish();
    window.reset();
    HostBridge::setInstance(nullptr);
    fflush(stdout);
    // The process ends here; the engine's singletons go with it.
    _exit(exitCode);
}
