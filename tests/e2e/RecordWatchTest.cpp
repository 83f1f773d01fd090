// The tester's and the author's tools of the player: a session recorded as script steps replays
// to the same run, by script or by mouse in a window; a watched story rebuilds its page when a
// file of it changes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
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
// scenes and sounds: the title's read button opens the first page.
TEST(Record, MouseClicksInAWindowReplayHeadless) {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0)
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    Sandbox sb;
    e2e::Xvfb x(sb);
    ASSERT_TRUE(x.up) << e2e::readFile(sb.path("xvfb.log"));
    // Steps typed into the window's standard input: here only the final quit.
    const std::string control = sb.path("control");
    ASSERT_EQ(mkfifo(control.c_str(), 0600), 0);
    const std::string recording = sb.path("recording.txt");
    std::string command = "exec";
    for (const std::string& a :
         e2e::windowed(sb, {"--key", "Aesop_grape", "--record", recording, "--script", "-"}))
        command += " '" + a + "'";
    const pid_t pid =
        e2e::spawn({"/bin/sh", "-c", command + " < '" + control + "'"}, sb.path("out"));
    std::ofstream typed(control);
    const auto traced = [&](const std::string& text, double seconds) {
        for (int i = 0; i < seconds * 20; ++i) {
            if (e2e::readFile(sb.path("trace.jsonl")).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    // The read button of the title at (512, 140) in design points, in the 1280 x 768 window.
    const std::string click = "xdotool search --sync --name playnest mousemove --window %1 " +
                              std::to_string(512 * 1280 / 1024) + " " +
                              std::to_string((614 - 140) * 768 / 614) + " click 1 > '" +
                              sb.path("xdotool.log") + "' 2>&1";
    ASSERT_TRUE(traced("\"class\":\"StoryMainScene\"", 60)) << e2e::readFile(sb.path("out"));
    // The title takes taps once its fade is over; a busy machine may need a second click.
    bool opened = false;
    for (int attempt = 0; attempt < 4 && !opened; ++attempt) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        ASSERT_EQ(std::system(click.c_str()), 0) << e2e::readFile(sb.path("xdotool.log"));
        opened = traced("\"class\":\"StoryScene\"", 3);
    }
    EXPECT_TRUE(opened) << e2e::readFile(sb.path("out"));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    typed << "quit" << std::endl;
    typed.close();
    EXPECT_EQ(pn::process::wait(pid, 60), 0) << e2e::readFile(sb.path("out"));
    const std::string window = e2e::readFile(sb.path("trace.jsonl"));
    const std::string recorded = e2e::readFile(recording);
    EXPECT_NE(recorded.find("\ndown "), std::string::npos) << recorded;

    fs::remove_all(sb.path("w"));
    ASSERT_EQ(
        e2e::run(player(sb, {"--key", "Aesop_grape", "--script", recording}), sb.path("out"), 120),
        0)
        << e2e::readFile(sb.path("out"));
    const auto replayed = scenesAndSounds(e2e::readFile(sb.path("trace.jsonl")));
    EXPECT_NE(joined(replayed).find("scene StoryScene"), std::string::npos);
    EXPECT_EQ(joined(replayed), joined(scenesAndSounds(window))) << recorded;
}
