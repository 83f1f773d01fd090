// playnest-player: runs the library for a content key the way the host app would — in a window
// with sound, or headless from a script with a trace and snapshots.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Digest.h"
#include "KeyList.h"
#include "Monkey.h"
#include "Recorder.h"
#include "Runner.h"
#include "Screen.h"
#include "Script.h"
#include "Trace.h"
#include "Watch.h"
#include "Window.h"
#include "audio/AudioBackend.h"
#include "audio/AudioMonitor.h"
#include "base/Clock.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/Input.h"
#include "core/Scene.h"
#include "host/ZipAssetSource.h"
#include "platform/FileUtils.h"
#include "platform/HostBridge.h"
#include "platform/UserDefault.h"
#include "raster/RenderDrivers.h"
#include "shell/AppEntry.h"
#include "shell/ContentRouter.h"
#include "shell/LoadingScene.h"
#include "common/Util.h"
#include "nodes/Label.h"
#include "nodes/ProgressTimer.h"
#include "content/MyDownloader.h"
#ifdef PLAYNEST_HAVE_SDL
#include "sdl/SdlAudioBackend.h"
#endif

using namespace pn;

namespace {

const char* kUsage = R"(usage: playnest-player [options]
  --key KEY            content key to play (default Zubi01_01)
  --server URL         download from a content server root, e.g. http://127.0.0.1:8080
                       (sets isSever; both server bases become URL/Interactive_data/)
  --ca-file FILE       certificate authorities (PEM) to check an HTTPS server against,
                       instead of the system's, for a private server
  --assets DIR|ZIP     folder (or zip archive, read in place) holding minigame_assets/
                       and the packaged content (default: the demo content of this build)
  --writable DIR       the writable directory (downloads, settings store; default
                       $XDG_DATA_HOME/playnest/ or ~/.local/share/playnest/)
  --settings KEY=VALUE stored setting written before launch (repeatable; true/false are bools)
  --seed N             starts the clock the scenes seed their random numbers from at N; it
                       advances with game time (same seed and script, same trace)
  --script FILE        run the steps of FILE ('-': standard input, line by line)
  --trace FILE         JSON-lines trace of the run ('-': standard output)
  --snapshot-dir DIR   where 'snapshot NAME.png' and 'dump NAME.json' write (default: a new
                       temporary folder, named at the end)
  --digest FILE        compare the run's digest (scenes, sound starts and stops, settings
                       writes, host calls, steps) with FILE; exit 4 naming the first difference
  --write-digest FILE  write the run's digest to FILE when the run went as asked
  --any-key            play a key the catalogue does not name, as the router would (a story)
  --size WxH           the screen in pixels (default 1024x614): frames and snapshots have
                       this size; the 1024 x 614 design points are stretched onto it and the
                       scenes see content scale factor 1, as on a device of that screen
  --fps N              frames per second of the window (default 60); game time follows
                       real time at any rate, a headless run steps 1/60 s a frame
  --headless           no window, no sound device (also when no display can be opened)
  --renderer NAME      software or gles (OpenGL ES 2; headless on EGL without a display);
                       a window draws with gles unless asked, headless with software. When
                       gles cannot run, one line says why and software draws
  --max-seconds S      end a headless run after S seconds of virtual time (default 300)
  --audit              print every missing asset at the end; exit 3 when there are any
  --monkey S           headless soak: random input from --seed for S seconds of virtual time
  --draw-every-frame   headless: draw every frame as a window does (memory and time as on
                       a screen; otherwise a headless run draws only for snapshots)
  --watch              rebuild the scene, a story at its page, when a file of the content
                       changes; a file that does not read keeps the last good scene
  --record FILE        write every touch, key, background trip and video end of the run as
                       script steps that replay it (with --script -, typed steps too)
  --list-keys          every content key: story or game, scene built, demo content, play script
  --help               this text
Script steps (P is X Y in design points 1024 x 614, origin lower left, or a node @TERM&TERM#N
  with terms name:NAME tag:A/B/T type:TYPE frame:NAME visible):
  wait S | tap P | down P | move P | up P | touch ID down|move|up P | drag P1 P2 S |
  path P1 P2 ... Pn S | wait-until node @NODE S | wait-until log TEXT S |
  wait-until sound TEXT S | key back | snapshot NAME.png | dump NAME.json|- | host end-video |
  background | foreground | quit
Exit codes: 0 done; 1 a step, the download or the key's scene failed; 2 bad options, key or
  script; 3 missing assets (--audit); 4 the run differs from --digest
)";

struct Options {
    std::string key = "Zubi01_01";
    std::string server, assets = PLAYNEST_DEFAULT_ASSETS, writable, script, trace, caFile, record;
    std::string snapshotDir;  // empty: a temporary folder made for this run
    std::string renderer;     // empty: gles in a window, software headless
    bool snapshotDirMade = false;
    std::string digest, writeDigest;
    std::vector<std::string> expectedDigest;  // the events of --digest
    std::vector<std::pair<std::string, std::string>> settings;
    long seed = -1;
    int fps = 60;
    int width = AppEntry::kDesignWidth, height = AppEntry::kDesignHeight;  // --size
    bool headless = false, audit = false, listKeys = false, anyKey = false, watch = false,
         drawEveryFrame = false;
    double maxSeconds = 300;
    // 0 means no monkey run.
    double monkeySeconds = 0;
};

// Returns the exit code for bad options, so that callers can print and leave in one statement.
int usageError(const std::string& message) {
    fprintf(stderr, "playnest-player: %s\n(see --help)\n", message.c_str());
    return 2;
}

// Seconds the virtual clock can count to the frame: no more than a day.
bool seconds(const std::string& v, double& out) {
    char* end = nullptr;
    out = strtod(v.c_str(), &end);
    return !*end && !v.empty() && out > 0 && out <= player::kMaxStepSeconds;
}

// The options, by kind: a flag, a value stored as given, or a value checked as it is stored
// (the check returns why it cannot be, or nothing).
struct FlagOption {
    const char* name;
    bool Options::*flag;
};
struct StringOption {
    const char* name;
    std::string Options::*value;
};
struct CheckedOption {
    const char* name;
    std::string (*set)(Options& o, const std::string& v);
};

const FlagOption kFlagOptions[] = {
    {"--list-keys", &Options::listKeys}, {"--headless", &Options::headless},
    {"--audit", &Options::audit},        {"--any-key", &Options::anyKey},
    {"--watch", &Options::watch},        {"--draw-every-frame", &Options::drawEveryFrame},
};

const StringOption kStringOptions[] = {
    {"--key", &Options::key},
    {"--server", &Options::server},
    {"--assets", &Options::assets},
    {"--writable", &Options::writable},
    {"--script", &Options::script},
    {"--trace", &Options::trace},
    {"--snapshot-dir", &Options::snapshotDir},
    {"--digest", &Options::digest},
    {"--write-digest", &Options::writeDigest},
    {"--ca-file", &Options::caFile},
    {"--record", &Options::record},
    {"--renderer", &Options::renderer},
};

const CheckedOption kCheckedOptions[] = {
    {"--seed",
     [](Options& o, const std::string& v) {
         char* end = nullptr;
         errno = 0;
         o.seed = strtol(v.c_str(), &end, 10);
         bool ok = !*end && !v.empty() && errno != ERANGE && o.seed >= 0;
         return ok ? std::string() : "--seed needs a whole number from 0";
     }},
    {"--size",
     [](Options& o, const std::string& v) {
         int w = 0, h = 0;
         char x = 0, rest = 0;
         bool ok = sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &rest) == 3 &&
                   (x == 'x' || x == 'X') && w >= 16 && h >= 16 && w <= 8192 && h <= 8192;
         o.width = w, o.height = h;
         return ok ? std::string() : "--size needs WxH, each 16 to 8192 pixels, e.g. 2340x1080";
     }},
    {"--fps",
     [](Options& o, const std::string& v) {
         char* end = nullptr;
         o.fps = static_cast<int>(strtol(v.c_str(), &end, 10));
         bool ok = !*end && !v.empty() && o.fps >= 1 && o.fps <= 240;
         return ok ? std::string() : "--fps needs 1 to 240";
     }},
    {"--max-seconds",
     [](Options& o, const std::string& v) {
         return seconds(v, o.maxSeconds) ? std::string()
                                         : "--max-seconds needs seconds above 0, at most 86400";
     }},
    {"--monkey",
     [](Options& o, const std::string& v) {
         o.headless = true;
         return seconds(v, o.monkeySeconds) ? std::string()
                                            : "--monkey needs seconds above 0, at most 86400";
     }},
    {"--settings",
     [](Options& o, const std::string& v) {
         auto eq = v.find('=');
         if (eq == std::string::npos || eq == 0) return std::string("--settings needs KEY=VALUE");
         o.settings.push_back({v.substr(0, eq), v.substr(eq + 1)});
         return std::string();
     }},
};

// The entry of `table` named `name`, or null.
template <typename Option, size_t N>
const Option* findOption(const Option (&table)[N], const std::string& name) {
    for (const Option& option : table)
        if (name == option.name) return &option;
    return nullptr;
}

// Parses the command line; returns -1 to go on, else the exit code.
int parseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            fputs(kUsage, stdout);
            return 0;
        }
        if (const FlagOption* flag = findOption(kFlagOptions, a)) {
            o.*flag->flag = true;
            continue;
        }
        const StringOption* text = findOption(kStringOptions, a);
        const CheckedOption* checked = findOption(kCheckedOptions, a);
        if (!text && !checked) return usageError("unknown option " + a);
        if (i + 1 >= argc) return usageError(a + " needs a value");
        std::string v = argv[++i];
        if (text) o.*text->value = v;
        std::string why = checked ? checked->set(o, v) : std::string();
        if (!why.empty()) return usageError(why);
    }
    if (!o.server.empty() && o.server.rfind("http://", 0) != 0 &&
        o.server.rfind("https://", 0) != 0)
        return usageError("--server needs an http:// or https:// URL");
    if (!o.caFile.empty() && access(o.caFile.c_str(), R_OK) != 0)
        return usageError("--ca-file: can not read " + o.caFile);
    if (o.monkeySeconds > 0 && !o.script.empty())
        return usageError("--monkey and --script do not go together");
    if (o.monkeySeconds > 0) o.maxSeconds = o.monkeySeconds;
    bool known = o.renderer.empty();
    for (const RenderDriver& d : renderDrivers())
        known = known || o.renderer == d.name;
    if (!known) return usageError("--renderer " + o.renderer + " is not built into this player");
    if (o.listKeys) {
        player::listKeys(o.assets, PLAYNEST_PLAY_SCRIPTS);
        return 0;
    }
    if (!o.anyKey && !player::isKnownKey(o.key)) {
        fprintf(stderr, "playnest-player: %s\n", player::unknownKeyLine(o.key).c_str());
        return 2;
    }
    if (!pn::host::isZipPath(o.assets) &&
        access((o.assets + "/minigame_assets").c_str(), F_OK) != 0)
        return usageError("no minigame_assets/ in " + o.assets);
    return -1;
}

void writeSettings(const Options& o) {
    if (!o.caFile.empty()) MyDownloader::setCaFile(o.caFile);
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

// Where the player's own lines go: standard error when the trace has standard output.
FILE* human(const Options& o) {
    return o.trace == "-" ? stderr : stdout;
}

// The packaged content, the search roots for bare names ("snd_click.mp3", "rain.png") and the
// folders the run writes to. Returns -1 to go on, else the exit code.
int setUpFiles(Options& o) {
    // Absolute, so that the search path below is not joined onto the root a second time.
    std::string assets = std::filesystem::absolute(o.assets).lexically_normal().string();
    if (assets.back() != '/') assets += '/';
    auto* fu = FileUtils::getInstance();
    fu->setDefaultResourceRoot(assets);
    // A zip is read in place, as an app's package is.
    std::string why;
    if (pn::host::isZipPath(o.assets) && pn::host::mountZipAssets(o.assets, why).empty())
        return usageError(why);
    fu->addSearchPath(assets + "minigame_assets/");
    auto writableDir = [fu](const std::string& dir) {
        return fu->createDirectory(dir) && access(dir.c_str(), W_OK | X_OK) == 0;
    };
    if (!o.writable.empty()) {
        if (!writableDir(o.writable))
            return usageError("cannot write to " + o.writable +
                              "; give --writable a folder you may write to");
        fu->setWritablePath(o.writable);
    } else if (!o.server.empty()) {
        fprintf(stderr, "playnest-player: downloads go to %s (--writable chooses another folder)\n",
                fu->getWritablePath().c_str());
    }
    if (o.snapshotDir.empty()) {
        // Not the working directory: a run must not leave pictures in whatever folder it began.
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "playnest-snapshots-XXXXXX").string();
        if (!mkdtemp(tmpl.data()))
            return usageError("cannot make a temporary folder " + tmpl +
                              "; give --snapshot-dir a folder you may write to");
        o.snapshotDir = tmpl;
        o.snapshotDirMade = true;
    }
    if (!writableDir(o.snapshotDir))
        return usageError("cannot write to " + o.snapshotDir +
                          "; give --snapshot-dir a folder you may write to");
    return -1;
}

// The renderer asked for, or the default: gles in a window (when built), software headless.
std::string rendererFor(const Options& o, bool window) {
    if (!o.renderer.empty() || !window) return o.renderer.empty() ? "software" : o.renderer;
    for (const RenderDriver& d : renderDrivers())
        if (std::string(d.name) == "gles") return d.name;
    return "software";
}

// A window when one is wanted and a display can be opened.
std::unique_ptr<player::Window> openWindow(const Options& o) {
    if (o.headless) return nullptr;
    std::string why;
    std::unique_ptr<player::Window> window;
    bool gl = rendererFor(o, true) == "gles";
    if (getenv("DISPLAY") || getenv("WAYLAND_DISPLAY"))
        window = player::Window::open("playnest — " + o.key, 1280, 768, gl, why);
    else
        why = "no display";
    if (!window) fprintf(stderr, "playnest-player: running headless (%s)\n", why.c_str());
#ifdef PLAYNEST_HAVE_SDL
    if (window) setAudioBackend(std::make_unique<SdlAudioBackend>());
#endif
    return window;
}

// One run of the content key: the frame loop with its script, window or monkey.
class Session {
  public:
    // Keeps references to the options and the trace, which must outlive the session; main's locals
    // do, since main never returns after creating it. The script source is taken over and may be
    // null.
    Session(const Options& o, std::unique_ptr<player::ScriptSource> script, player::Trace& trace)
        : _o(o), _script(std::move(script)), _trace(trace) {}

    int run() {
        if (!sceneBuilt()) notBuilt();
        _window = openWindow(_o);
        // Made before the trace listens: a fallback's log line leaves the trace as it is.
        _screen =
            std::make_unique<player::Screen>(rendererFor(_o, _window != nullptr), _window.get());
        answerHost();
        if (!_o.digest.empty() || !_o.writeDigest.empty()) _trace.keepDigest();
        _trace.attach(_screen->name());
        Director::getInstance()->setEndHook([this] {
            _ended = true;
            _trace.write("end", {});
        });
        if (!startRecording()) return 2;
        _app.applicationDidFinishLaunching(true);
        if (_o.watch) startWatching();
        // Headless runs keep a fixed step; a window follows real time at its own rate.
        double frame = _window ? 1.0 / _o.fps : kHeadlessStep;
        _runner = std::make_unique<player::Runner>(_o.snapshotDir, frame, _trace, _app, human(_o));
        _runner->drawSnapshotsWith(_screen.get());
        if (_o.monkeySeconds > 0)
            _monkey = std::make_unique<player::Monkey>(_o.seed >= 0 ? _o.seed : 1, _o.monkeySeconds,
                                                       _trace, _app);
        loop();
        player::Recorder::finish();
        _trace.detach();
        return finish();
    }

  private:
    static constexpr double kHeadlessStep = 1.0 / 60.0;

    // The desktop host answers the bridge as a phone host would: a window shows a stand-in
    // card for a video for a few seconds; headless waits for the script.
    void answerHost() {
        HostBridge::setInstance(&_host);
        // The responder runs inside the game's call to the host, so it just notes when the video
        // ends; pollWindow ends it later. Started at 10 s of game time, the video ends at the
        // first poll at or after 13 s. Headless, no deadline is set and the "host end-video" step
        // is the way to end it.
        _host.setResponder([this](const HostCall& c) {
            if (c.method == "makeVideoView" && _window) {
                _window->setCaption("video: " + (c.args.empty() ? std::string() : c.args[0]));
                _videoEndsAt = Director::getInstance()->getTotalTime() + 3;
            }
        });
    }

    // The replay's command line goes atop the recording; the seed makes its layout the same.
    bool startRecording() {
        if (_o.record.empty()) return true;
        std::string error;
        const std::string header = "# recorded: playnest-player --key " + _o.key + " --seed " +
                                   std::to_string(_o.seed) + " --headless --script " + _o.record;
        if (player::Recorder::start(_o.record, header, error)) return true;
        fprintf(stderr, "playnest-player: %s\n", error.c_str());
        return false;
    }

    void startWatching() {
        const std::string root =
            _o.server.empty() ? std::filesystem::absolute(_o.assets).string() + "/minigame_assets/"
                              : FileUtils::getInstance()->getWritablePath();
        _watch = std::make_unique<player::Watch>(
            _o.key, player::Watch::contentFolders(root, _o.key), [this](const std::string& why) {
                if (_window)
                    _window->setCaption("playnest — " + _o.key + (why.empty() ? "" : " — " + why));
            });
    }

    // Feeds script steps until one needs frames; false when the run is over.
    bool feedScript() {
        // Steps that need no frames run one after another within the same frame; the loop pauses
        // when the runner is busy.
        while (_script && !_runner->busy()) {
            // Headless, this blocks for the next line, so game time stands still while a script on
            // standard input is quiet. With a window it returns at once, because the window must
            // go on handling events and drawing.
            auto line = _script->next(!_window);
            if (!line) {
                // No line may mean the end or just nothing yet, so the source is asked which it
                // is.
                if (_script->exhausted()) _scriptDone = true;
                return true;
            }
            std::string err;
            // The counter advances for blank and comment lines as well, so it matches the line in
            // the script file.
            auto step = player::parseStep(*line, ++_lineNo, err);
            if (!err.empty()) return stop(2, err);
            // Neither an error nor a step: a blank line or a comment.
            if (!step) continue;
            auto result = _runner->begin(*step);
            if (result == player::Runner::Result::Fail) return stop(1, _runner->error());
            if (result == player::Runner::Result::Quit) return false;
            // A step can end the director; the rest of the script is then left unread.
            if (Director::getInstance()->hasEnded()) return false;
        }
        return true;
    }

    // Returns false so that feedScript can report and end the run in one statement. The code
    // replaces any set before, including that of a failed download.
    bool stop(int code, const std::string& why) {
        fprintf(stderr, "playnest-player: %s\n", why.c_str());
        _exitCode = code;
        return false;
    }

    void pollWindow() {
        player::Window::Input in;
        auto* ed = Director::getInstance()->getEventDispatcher();
        in.touch = [ed](int kind, float x, float y) {
            if (auto* r = player::Recorder::active()) r->touch(0, "dmu"[kind], Vec2(x, y));
            if (kind == 0) ed->touchBegan(0, Vec2(x, y));
            if (kind == 1) ed->touchMoved(0, Vec2(x, y));
            if (kind == 2) ed->touchEnded(0, Vec2(x, y));
        };
        in.back = [ed] {
            if (auto* r = player::Recorder::active()) r->step("key back");
            ed->keyPressed(KeyCode::KEY_BACK);
            ed->keyReleased(KeyCode::KEY_BACK);
        };
        in.quit = [this] { _quit = true; };
        _window->pollEvents(in);
        if (_videoEndsAt >= 0 && Director::getInstance()->getTotalTime() >= _videoEndsAt) {
            _videoEndsAt = -1;
            _window->setCaption("playnest — " + _o.key);
            if (auto* r = player::Recorder::active()) r->step("host end-video");
            HostBridge::nativeCppEndVideo();
        }
    }

    void loop() {
        using clock = std::chrono::steady_clock;
        auto frameTime = std::chrono::duration_cast<clock::duration>(
            std::chrono::duration<double>(1.0 / _o.fps));
        auto last = clock::now(), next = last;
        while (!_ended && !_quit) {
            if (!feedScript()) break;
            if (_ended) break;
            if (_scriptDone && _script && !_window)
                break;  // headless: the script's end is the run's
            if (!_window && !_script && Director::getInstance()->getTotalTime() >= _o.maxSeconds)
                break;
            double dt = kHeadlessStep;
            if (_window) {
                // Game time follows real time, whatever the frame rate; a stall counts as a
                // quarter second at most.
                auto now = clock::now();
                dt = std::min(0.25, std::chrono::duration<double>(now - last).count());
                last = now;
                pollWindow();
            }
            if (_monkey) _monkey->beforeFrame();
            Director::getInstance()->mainLoop(static_cast<float>(dt));
            watchLoading();
            if (_watch) _watch->frameDone(dt);
            if (_runner->frameDone(dt) == player::Runner::Result::Fail) {
                stop(1, _runner->error());
                break;
            }
            // A headless run outpaces the network: while a package downloads, frames follow
            // real time so that the loading screen lives as long as the transfer does.
            if (!_window && MyDownloader::runningWorkers() > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(1000000 / 60));
            if (!_window && _o.drawEveryFrame && !_ended)
                if (Scene* s = Director::getInstance()->getRunningScene())
                    renderFrame(*Director::getInstance()->getRenderer(), s);
            if (_window && !_ended) {
                _screen->show(Director::getInstance()->getRunningScene(), *_window);
                next += frameTime;
                auto now = clock::now();
                if (next > now)
                    std::this_thread::sleep_until(next);
                else
                    next = now;
            }
        }
    }

    // The launch and the loading screen run for any key; the key's own scene may be missing.
    bool sceneBuilt() const {
        // An empty factory converts to false: the route names a scene for which there is nothing
        // to build it.
        return static_cast<bool>(router::sceneFactory(router::routeFor(_o.key).sceneName));
    }
    void notBuilt() const {
        fprintf(stderr,
                "playnest-player: the scene %s that plays %s is not part of this build; "
                "--list-keys shows the keys that play\n",
                router::routeFor(_o.key).sceneName.c_str(), _o.key.c_str());
    }

    // The loading screen, as a child would watch it: its progress on a terminal, and a failed
    // download, which fails the run once the child leaves it.
    void watchLoading() {
        // The loading layer is recognised as the first child of the running scene; any other scene
        // counts as having left it. Called once per frame, so what it prints is guarded by flags.
        Scene* scene = Director::getInstance()->getRunningScene();
        auto* loading = scene && !scene->getChildren().empty()
                            ? dynamic_cast<LoadingScene*>(scene->getChildren().at(0))
                            : nullptr;
        if (!loading) {
            // Routed on: the download, if one showed, is done.
            if (_shownPercent >= 0 && !_progressDone) progressDone();
            return;
        }
        showProgress(loading);
        // The loading screen allows going back when the download has failed. The flag keeps the
        // message to one print, although this state lasts for many frames.
        if (loading->isBackAllowed() && !_downloadFailed) {
            _downloadFailed = true;
            std::string url = router::packageUrl(_o.key, Util::getInstance()->isEnglish);
            std::string why =
                loading->getStatusLabel() ? loading->getStatusLabel()->getString() : "";
            fprintf(stderr,
                    "playnest-player: the download of %s failed (%s); check that --server names a "
                    "running content server (scripts/serve-content.sh), or leave --server out to "
                    "play the demo content\n",
                    url.c_str(), why.c_str());
            // The run goes on; only the exit code remembers the failure, and an earlier one is
            // kept.
            if (_exitCode == 0) _exitCode = 1;
        }
    }

    // On a terminal, one line that shows how far the download is.
    void showProgress(LoadingScene* loading) {
        ProgressTimer* bar = loading->getProgressBar();
        MyDownloader* d = loading->getDownloader();
        // Descriptor 2 is standard error: when it is redirected to a file, no progress is written.
        if (!bar || !isatty(2) || _progressDone) return;
        // The downloader goes away with its last report: then the line is finished.
        if (d) _downloaded = std::max(0L, FileUtils::getInstance()->getFileSize(d->getZipPath()));
        int percent = static_cast<int>(bar->getPercentage());
        // No downloader and nothing printed yet: there is no line to finish.
        if (!d && _shownPercent < 0) return;
        // Prints only when the whole percentage changes. Once the downloader is gone it goes on
        // regardless, so that the line gets its ending.
        if (percent == _shownPercent && d) return;
        _shownPercent = percent;
        _progressDone = !d;
        // Megabytes of a million bytes: 2500000 bytes show as 2.5 MB.
        double mb = static_cast<double>(_downloaded) / 1e6;
        // The carriage return rewrites the same line in place. There is no newline until the
        // download stops or is done.
        if (d)
            fprintf(stderr, "\rdownloading %s: %3d%% (%.1f MB)", _o.key.c_str(), percent, mb);
        else if (loading->isBackAllowed())
            fprintf(stderr, "\rdownloading %s: stopped at %d%% (%.1f MB)\n", _o.key.c_str(),
                    percent, mb);
        else
            progressDone();
        fflush(stderr);
    }
    void progressDone() {
        _progressDone = true;
        // The blanks after "done" wipe the rest of a longer text such as " 45% (2.5 MB)".
        fprintf(stderr, "\rdownloading %s: done          \n", _o.key.c_str());
    }

    int finish() {
        FILE* out = human(_o);
        if (!sceneBuilt()) {
            if (_exitCode == 0) _exitCode = 1;
            notBuilt();
        }
        if (_o.audit) {
            auto missing = AssetAudit::missing();
            for (const auto& m : missing)
                fprintf(out, "missing %s: %s\n", m.kind.c_str(), m.name.c_str());
            if (missing.empty()) fprintf(out, "audit: no missing asset\n");
            if (!missing.empty() && _exitCode == 0) _exitCode = 3;
        }
        if (_monkey) _monkey->finish(out);
        checkDigest();
        showSnapshotDir();
        _window.reset();
        HostBridge::setInstance(nullptr);
        fflush(stdout);
        fflush(stderr);
        return _exitCode;
    }

    // The temporary folder made for snapshots and dumps: named when the run wrote into it, else
    // removed again.
    void showSnapshotDir() const {
        if (!_o.snapshotDirMade) return;
        std::error_code ec;
        if (std::filesystem::is_empty(_o.snapshotDir, ec)) {
            std::filesystem::remove(_o.snapshotDir, ec);
            return;
        }
        fprintf(stderr,
                "playnest-player: snapshots and dumps are in %s (--snapshot-dir chooses another "
                "folder)\n",
                _o.snapshotDir.c_str());
    }

    // Compares the run with --digest and writes --write-digest (only a run that went as asked:
    // a failed one would make a digest no later run should match).
    void checkDigest() {
        std::vector<std::string> got = _trace.digest();
        if (!_o.digest.empty()) {
            std::string difference = player::firstDifference(_o.expectedDigest, got);
            if (!difference.empty()) {
                fprintf(stderr, "playnest-player: the digest %s: %s\n", _o.digest.c_str(),
                        difference.c_str());
                if (_exitCode == 0) _exitCode = 4;
            }
        }
        if (_o.writeDigest.empty()) return;
        if (_exitCode != 0) {
            fprintf(stderr, "playnest-player: the digest %s was not written: the run failed\n",
                    _o.writeDigest.c_str());
            return;
        }
        std::string header = _o.key + (_o.seed >= 0 ? " --seed " + std::to_string(_o.seed) : "") +
                             ": scenes, sound starts and stops, settings writes, host calls "
                             "and script steps with their virtual times";
        if (!player::writeDigest(_o.writeDigest, header, got)) {
            fprintf(stderr, "playnest-player: cannot write the digest %s\n",
                    _o.writeDigest.c_str());
            _exitCode = 1;
        }
    }

    const Options& _o;
    std::unique_ptr<player::ScriptSource> _script;
    player::Trace& _trace;
    RecordingHostBridge _host;
    AppEntry _app;
    std::unique_ptr<player::Window> _window;
    std::unique_ptr<player::Screen> _screen;
    std::unique_ptr<player::Runner> _runner;
    std::unique_ptr<player::Monkey> _monkey;
    std::unique_ptr<player::Watch> _watch;
    double _videoEndsAt = -1;
    bool _ended = false, _quit = false, _scriptDone = false, _downloadFailed = false;
    int _shownPercent = -1;  // the download's progress line on a terminal
    // Bytes of the package when last looked at, kept for the closing progress line.
    long _downloaded = 0;
    bool _progressDone = false;
    int _lineNo = 0;
    // Stays 0 until something fails.
    int _exitCode = 0;
};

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
    if (!o.digest.empty() && !player::readDigest(o.digest, o.expectedDigest))
        return usageError("cannot read the digest " + o.digest);
    player::Trace trace(o.trace);
    if (!trace.ok()) return usageError("cannot write the trace " + o.trace);
    rc = setUpFiles(o);
    if (rc >= 0) return rc;
    // A recording replays only with the layout it was made on.
    if (!o.record.empty() && o.seed < 0) o.seed = Clock::nowSeconds();
    // The seed starts the clock the scenes seed from; it runs on with game time, so that each
    // reseed draws anew and the whole run still repeats.
    if (o.seed >= 0) Clock::startAt(o.seed, [] { return Director::getInstance()->getTotalTime(); });
    writeSettings(o);

    AppEntry::setScreenSize(o.width, o.height);
    // The session lives to the process's end: the engine's singletons go with it, through _exit.
    auto* session = new Session(o, std::move(script), trace);
    _exit(session->run());
}
