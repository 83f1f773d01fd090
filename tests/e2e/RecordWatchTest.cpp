// The tester's and the author's tools of the player: a session recorded as script steps replays
// to the same run, by script or by mouse in a window; a watched story rebuilds its page when a
// file of it changes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "Process.h"
#include "Sandbox.h"
#include "Xvfb.h"

namespace fs = std::filesystem;

namespace {
using e2e::player;
using e2e::Sandbox;

// The trace lines of the events a replay must repeat: scenes, sounds, settings and host calls,
// with their virtual times.
std::vector<std::string> outcome(const std::string& trace) {
    std::vector<std::string> out;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);)
        for (const char* ev :
             {"\"ev\":\"scene\"", "\"ev\":\"sound\"", "\"ev\":\"setting\"", "\"ev\":\"host\""})
            if (line.find(ev) != std::string::npos) out.push_back(line);
    return out;
}

// The value of a string field of a trace line.
std::string field(const std::string& line, const std::string& name) {
    const std::string key = "\"" + name + "\":\"";
    const size_t at = line.find(key);
    if (at == std::string::npos) return "";
    return line.substr(at + key.size(), line.find('"', at + key.size()) - at - key.size());
}

// What a child sees and hears, in order: each scene and each sound that starts.
std::vector<std::string> scenesAndSounds(const std::string& trace) {
    std::vector<std::string> out;
    for (const std::string& line : outcome(trace)) {
        if (line.find("\"ev\":\"scene\"") != std::string::npos)
            out.push_back("scene " + field(line, "class"));
        else if (line.find("\"type\":\"start\"") != std::string::npos)
            out.push_back("sound " + field(line, "path"));
    }
    return out;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += l + "\n";
    return out;
}

// A run of the player that reads its steps as they are typed (`--script -`), one group at a
// time, each group ending in a dump that says it has run.
class TypedRun {
  public:
    TypedRun(const Sandbox& sb, std::vector<std::string> args) : _sb(sb) {
        const std::string control = sb.path("control");
        EXPECT_EQ(mkfifo(control.c_str(), 0600), 0);
        std::string command = "exec";
        for (const std::string& a : args)
            command += " '" + a + "'";
        _pid = e2e::spawn({"/bin/sh", "-c", command + " < '" + control + "'"}, sb.path("out"));
        _typed.open(control);
    }
    // Types `steps`, then a dump, and returns the dump once the run has written it.
    std::string type(const std::string& steps) {
        const std::string dump = "typed" + std::to_string(++_groups) + ".json";
        _typed << steps << "dump " << dump << std::endl;
        for (int i = 0; i < 600 && !fs::exists(_sb.path(dump)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // written to its end
        return e2e::readFile(_sb.path(dump));
    }
    // A run a failed assertion left is stopped.
    ~TypedRun() {
        if (_pid < 0) return;
        _typed.close();
        e2e::stop(_pid);
    }
    int quit() {
        _typed << "quit" << std::endl;
        _typed.close();
        const int code = pn::process::wait(_pid, 60);
        _pid = -1;
        return code;
    }

  private:
    const Sandbox& _sb;
    pid_t _pid = -1;
    std::ofstream _typed;
    int _groups = 0;
};

// Runs in a window on a virtual display, clicked and read with xdotool.
class InAWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0)
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        display = std::make_unique<e2e::Xvfb>(sb);
        ASSERT_TRUE(display->up) << e2e::readFile(sb.path("xvfb.log"));
    }
    Sandbox sb;
    std::unique_ptr<e2e::Xvfb> display;
};

}  // namespace

// --- recording -------------------------------------------------------------------------------

// A scripted run recorded, then the recording played: the same scenes, sounds, settings and
// host calls at the same virtual times. The cases cover fingers on named pieces, the back key,
// a second finger, a background trip and a video end.
TEST(Record, AScriptedRunReplaysToTheSameTrace) {
    struct Case {
        const char* key;
        std::string script;  // empty: the key's play script
        std::vector<std::string> recorded;
    };
    const std::vector<Case> cases = {
        {"Kitoki04_22", "", {"down @name:tray_piece_", "move ", "up "}},
        {"Aesop_grape", "", {"key back", "tap 512 140"}},
        {"Zubi01_01",
         "wait 4\nbackground\nwait 1\nforeground\ntouch 1 down 300 300\nwait 0.1\n"
         "touch 1 up 300 300\nhost end-video\ntap 200 200\nwait 1\nkey back\nwait 2\n",
         {"background", "foreground", "touch 1 down 300 300", "touch 1 up 300 300",
          "host end-video", "tap 200 200", "key back"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Sandbox sb;
        const std::string script = c.script.empty()
                                       ? std::string(PN_PLAY_SCRIPTS) + "/" + c.key + ".txt"
                                       : sb.script(c.script);
        const std::string recording = sb.path("recording.txt");
        ASSERT_EQ(e2e::run(player(sb, {"--key", c.key, "--script", script, "--record", recording}),
                           sb.path("out"), 240),
                  0)
            << e2e::readFile(sb.path("out"));
        const std::string recorded = e2e::readFile(recording);
        for (const std::string& step : c.recorded)
            EXPECT_NE(recorded.find("\n" + step), std::string::npos) << step << "\n" << recorded;
        const std::string original = e2e::readFile(sb.path("trace.jsonl"));

        fs::remove_all(sb.path("w"));
        ASSERT_EQ(
            e2e::run(player(sb, {"--key", c.key, "--script", recording}), sb.path("out"), 240), 0)
            << e2e::readFile(sb.path("out"));
        const auto expected = outcome(original),
                   replayed = outcome(e2e::readFile(sb.path("trace.jsonl")));
        EXPECT_GT(expected.size(), 10u);
        EXPECT_EQ(joined(replayed), joined(expected));
    }
}

// Mouse clicks in a window under a virtual display, recorded, replay headless to the same
// scenes and sounds: the title's read button opens the first page. The window draws with the
// GLES renderer on its own OpenGL ES context (its default) or with the software renderer, and
// the clicks play the same with either.
TEST_F(InAWindow, MouseClicksReplayHeadlessWithEitherRenderer) {
    std::map<std::string, std::string> played;  // renderer: scenes and sounds of the window
    for (const char* renderer : {"gles", "software"}) {
        SCOPED_TRACE(renderer);
        Sandbox box;  // the run's own (the display's log stays in the fixture's)
        const std::string recording = box.path("recording.txt");
        std::vector<std::string> args = {"--key",   "Aesop_grape", "--record",
                                         recording, "--script",    "-"};
        if (std::string(renderer) == "software") args.insert(args.end(), {"--renderer", renderer});
        TypedRun run(box, e2e::windowed(box, args));
        const auto traced = [&](const std::string& text, double seconds) {
            for (int i = 0; i < seconds * 20; ++i) {
                if (e2e::readFile(box.path("trace.jsonl")).find(text) != std::string::npos)
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            return false;
        };
        // The read button of the title at (512, 140) in design points, in the 1280 x 768 window.
        const std::string click = "xdotool search --sync --name playnest mousemove --window %1 " +
                                  std::to_string(512 * 1280 / 1024) + " " +
                                  std::to_string((614 - 140) * 768 / 614) + " click 1 > '" +
                                  box.path("xdotool.log") + "' 2>&1";
        ASSERT_TRUE(traced("\"class\":\"StoryMainScene\"", 60)) << e2e::readFile(box.path("out"));
        // The title takes taps once its fade is over; a busy machine may need a second click.
        bool opened = false;
        for (int attempt = 0; attempt < 4 && !opened; ++attempt) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            ASSERT_EQ(std::system(click.c_str()), 0) << e2e::readFile(box.path("xdotool.log"));
            opened = traced("\"class\":\"StoryScene\"", 3);
        }
        EXPECT_TRUE(opened) << e2e::readFile(box.path("out"));
        // Quit once the page's narration has started, not after a fixed while: the window's
        // frames are as long as the machine makes them, so a sound due near the end of a fixed
        // wait could fall before the quit in one run and after it in the other.
        EXPECT_TRUE(traced("narr_1.mp3", 30)) << e2e::readFile(box.path("out"));
        EXPECT_EQ(run.quit(), 0) << e2e::readFile(box.path("out"));
        const std::string window = e2e::readFile(box.path("trace.jsonl"));
        EXPECT_EQ(
            window.rfind(
                "{\"t\":0,\"ev\":\"run\",\"renderer\":\"" + std::string(renderer) + "\"}\n", 0),
            0u)
            << window.substr(0, 200) << e2e::readFile(box.path("out"));
        const std::string recorded = e2e::readFile(recording);
        EXPECT_NE(recorded.find("\ndown "), std::string::npos) << recorded;

        fs::remove_all(box.path("w"));
        ASSERT_EQ(e2e::run(player(box, {"--key", "Aesop_grape", "--script", recording}),
                           box.path("out"), 120),
                  0)
            << e2e::readFile(box.path("out"));
        const auto replayed = scenesAndSounds(e2e::readFile(box.path("trace.jsonl")));
        EXPECT_NE(joined(replayed).find("scene StoryScene"), std::string::npos);
        played[renderer] = joined(scenesAndSounds(window));
        EXPECT_EQ(joined(replayed), played[renderer]) << recorded;
    }
    EXPECT_EQ(played["gles"], played["software"]);
}

// --- live reload -----------------------------------------------------------------------------

namespace {

// An asset root whose story folder is a copy the test may edit, beside the demo's other files.
std::string editableStory(const Sandbox& sb, const std::string& key) {
    const fs::path demo = fs::path(PN_DEMO) / "minigame_assets";
    const fs::path root = fs::path(sb.path("assets")) / "minigame_assets";
    fs::create_directories(root);
    for (const auto& e : fs::directory_iterator(demo))
        if (e.path().filename() != key) fs::create_symlink(e.path(), root / e.path().filename());
    fs::copy(demo / key, root / key, fs::copy_options::recursive);
    return (root / key).string();
}

void replaceIn(const std::string& file, const std::string& from, const std::string& to) {
    std::string text = e2e::readFile(file);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary) << text;
}

}  // namespace

// A page file edited while its page plays: the page is rebuilt within a second, still page 2,
// with one log line naming the file. Broken, the page stays as it was and the reader's error is
// logged; mended, it is rebuilt again.
TEST(Watch, APageEditedDuringARunIsRebuiltAtItsPage) {
    Sandbox sb;
    const std::string story = editableStory(sb, "Aesop_grape");
    TypedRun run(sb, player(sb, {"--key", "Aesop_grape", "--assets", sb.path("assets"), "--watch",
                                 "--script", "-"}));
    // To page 2, as the key's play script goes.
    const std::string before =
        run.type("wait 3.5\ntap 512 140\nwait 7.3\ndrag 900 450 300 450 0.2\nwait 2\n");
    ASSERT_NE(before.find("비가 그치자"), std::string::npos) << before.substr(0, 3000);
    const std::string page = story + "/story2_data.json";
    const std::string good = e2e::readFile(page);

    replaceIn(page, "비가 그치자", "An edited caption");
    const std::string edited = run.type("wait 1\n");
    EXPECT_NE(edited.find("An edited caption"), std::string::npos) << edited.substr(0, 3000);

    std::ofstream(page) << "{ \"total\": 8, ";
    const std::string broken = run.type("wait 1\n");
    EXPECT_NE(broken.find("An edited caption"), std::string::npos) << "the last good scene stays";

    std::ofstream(page, std::ios::binary) << good;
    const std::string mended = run.type("wait 1\n");
    EXPECT_NE(mended.find("비가 그치자"), std::string::npos);
    EXPECT_EQ(run.quit(), 0) << e2e::readFile(sb.path("out"));

    std::vector<std::string> watchLines;
    std::istringstream trace(e2e::readFile(sb.path("trace.jsonl")));
    for (std::string line; std::getline(trace, line);)
        if (line.find("\"line\":\"watch: story2_data.json") != std::string::npos)
            watchLines.push_back(field(line, "line"));
    ASSERT_EQ(watchLines.size(), 3u) << joined(watchLines);
    EXPECT_EQ(watchLines[0], "watch: story2_data.json changed, page 2 rebuilt");
    EXPECT_NE(watchLines[1].find("does not read, the last good scene stays: story2_data.json: "
                                 "not JSON"),
              std::string::npos)
        << watchLines[1];
    EXPECT_EQ(watchLines[2], "watch: story2_data.json changed, page 2 rebuilt");
}

// In a window the reader's error is in the title while the file does not read, and the title
// screen is rebuilt once it reads again.
TEST_F(InAWindow, WatchShowsTheReadersErrorInTheTitle) {
    const std::string story = editableStory(sb, "Aesop_grape");
    TypedRun run(sb, e2e::windowed(sb, {"--key", "Aesop_grape", "--assets", sb.path("assets"),
                                        "--watch", "--script", "-"}));
    run.type("wait 4\n");
    const std::string page = story + "/story1_data.json", good = e2e::readFile(page);
    const std::string title = "xdotool search --name 'story1_data.json: not JSON' > /dev/null";
    EXPECT_NE(std::system(title.c_str()), 0);
    std::ofstream(page) << "[1, 2";
    run.type("wait 1\n");
    EXPECT_EQ(std::system(title.c_str()), 0) << "the title names the file and the reader's error";
    std::ofstream(page, std::ios::binary) << good;
    run.type("wait 1\n");
    EXPECT_NE(std::system(title.c_str()), 0) << "the title is plain again";
    EXPECT_EQ(run.quit(), 0) << e2e::readFile(sb.path("out"));
    const std::string trace = e2e::readFile(sb.path("trace.jsonl"));
    EXPECT_NE(trace.find("watch: story1_data.json changed, scene rebuilt"), std::string::npos);
}

// --- measuring -----------------------------------------------------------------------------

// A headless run that draws every frame, as the benchmarks measure memory, plays exactly as one
// that draws only its snapshots: drawing never changes the game.
TEST(DrawEveryFrame, PlaysAsARunThatDrawsOnlySnapshots) {
    Sandbox sb;
    const std::string script = sb.script(
        "wait 4\ntap 512 300\nwait 2\ndrag 200 200 600 300 0.5\nwait 2\nsnapshot a.png\n");
    ASSERT_EQ(e2e::run(player(sb, {"--key", "Zubi01_01", "--script", script}), sb.path("out"), 240),
              0)
        << e2e::readFile(sb.path("out"));
    const std::string plain = e2e::readFile(sb.path("trace.jsonl"));
    fs::remove_all(sb.path("w"));
    ASSERT_EQ(e2e::run(player(sb, {"--key", "Zubi01_01", "--script", script, "--draw-every-frame"}),
                       sb.path("out"), 240),
              0)
        << e2e::readFile(sb.path("out"));
    EXPECT_EQ(e2e::readFile(sb.path("trace.jsonl")), plain);
}
