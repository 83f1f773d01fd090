#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "Nginx.h"
#include "Process.h"
#include "Sandbox.h"
#include "Xvfb.h"
#include "shell/ContentRouter.h"
#include "testing/TestFiles.h"

namespace fs = std::filesystem;

namespace {
using e2e::Nginx;
using e2e::player;
using e2e::Sandbox;

// An English game key whose scene is not in this build and that has no demo content or script
// (null once every game is built): what the player says about a scene it cannot make.
const pn::router::KnownKey* unbuiltGame() {
    static const std::vector<pn::router::KnownKey> keys = pn::router::knownKeys();
    for (const auto& k : keys) {
        const std::string& key = k.key;
        if (k.route.kind != pn::router::Kind::Game || key.size() < 3 ||
            key.compare(key.size() - 3, 3, "_EN") != 0)
            continue;
        if (pn::router::sceneFactory(k.route.sceneName)) continue;
        if (fs::exists(std::string(PN_DEMO) + "/minigame_assets/game_" + key)) continue;
        if (fs::exists(std::string(PN_PLAY_SCRIPTS) + "/" + key + ".txt")) continue;
        return &k;
    }
    return nullptr;
}

}  // namespace

TEST(Player, RejectsBadOptionsAndUnknownSteps) {
    Sandbox sb;
    EXPECT_EQ(e2e::run({PN_PLAYER, "--bogus"}, sb.path("o1"), 20), 2);
    EXPECT_EQ(e2e::run({PN_PLAYER, "--assets", sb.path("nowhere")}, sb.path("o2"), 20), 2);
    EXPECT_EQ(e2e::run(player(sb, {"--script", sb.path("missing.txt")}), sb.path("o3"), 20), 2);
    EXPECT_EQ(
        e2e::run(player(sb, {"--script", sb.script("wait 0.1\njump 3 4\n")}), sb.path("o4"), 20),
        2);
    EXPECT_NE(e2e::readFile(sb.path("o4")).find("unknown step 'jump'"), std::string::npos);
    EXPECT_EQ(e2e::run({PN_PLAYER, "--help"}, sb.path("o5"), 20), 0);
    for (const char* bad : {"--monkey", "--max-seconds"})
        for (const char* v : {"1e30", "inf", "nan", "0", ""})
            EXPECT_EQ(e2e::run(player(sb, {bad, v}), sb.path("o6"), 20), 2) << bad << " " << v;
    EXPECT_EQ(e2e::run(player(sb, {"--seed", "99999999999999999999999"}), sb.path("o7"), 20), 2);
}

TEST(Player, FindsEveryAssetUnderARelativeAssetsFolder) {
    Sandbox sb;
    // The story's pages look up bare names ("rain.png") and shared sounds through the search
    // path, which must not be joined onto a relative root a second time.
    fs::create_directory_symlink(PN_DEMO, sb.path("content"));
    std::vector<std::string> args = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", sb.dir};
    for (const std::string& a : player(sb, {"--key", "Aesop_grape", "--audit", "--script",
                                            std::string(PN_PLAY_SCRIPTS) + "/Aesop_grape.txt"}))
        args.push_back(a == PN_DEMO ? "content" : a);
    int rc = e2e::run(args, sb.path("out"), 60);
    EXPECT_EQ(rc, 0) << e2e::readFile(sb.path("out"));
}

TEST(Player, TracesLaunchLoadingRoutingAndTheEngineEnd) {
    // A game whose scene is not built also says so; once every scene is built, any game key.
    const pn::router::KnownKey* game = unbuiltGame();
    const std::string key = game ? game->key : "Kitoki03_11_EN";
    Sandbox sb;
    // Nothing listens on the server port: the download fails, and then the back key ends the
    // engine, as a child leaving the failed loading screen would.
    std::string dead = "http://127.0.0.1:" + std::to_string(pn::test::freePort());
    int rc = e2e::run(player(sb, {"--key", key, "--server", dead, "--script",
                                  sb.script("wait 1\nsnapshot failed.png\nkey back\nwait 1\n")}),
                      sb.path("out"), 60);
    // The failed download (and a scene missing from this build) fail the run with a line that
    // says what to do.
    std::string out = e2e::readFile(sb.path("out"));
    EXPECT_EQ(rc, 1) << out;
    EXPECT_NE(out.find("the download of " + dead + "/Interactive_data/game_" + key +
                       ".zip failed (Disconnected); check "
                       "that --server names a running content server"),
              std::string::npos)
        << out;
    if (game) {
        EXPECT_NE(out.find("the scene " + game->route.sceneName + " that plays " + key +
                           " is not part of this build; --list-keys"),
                  std::string::npos)
            << out;
    }
    std::string trace = e2e::readFile(sb.path("trace.jsonl"));
    size_t launch = trace.find("\"key\":\"face_path_basic\"");
    size_t scene = trace.find("\"ev\":\"scene\",\"class\":\"LoadingScene\"");
    size_t url = trace.find("downPath === " + dead + "/Interactive_data/game_" + key + ".zip");
    size_t end = trace.find("\"ev\":\"end\"");
    ASSERT_NE(launch, std::string::npos);
    ASSERT_NE(scene, std::string::npos);
    ASSERT_NE(url, std::string::npos);
    ASSERT_NE(end, std::string::npos) << trace;
    EXPECT_LT(launch, scene);
    EXPECT_LT(scene, end);
    EXPECT_TRUE(fs::exists(sb.path("failed.png")));
}

TEST(Player, DownloadsAPackageFromNginxAndRoutesIt) {
    Sandbox sb;
    Nginx nginx(sb.dir);
    ASSERT_TRUE(nginx.up()) << e2e::readFile(nginx.prefix + "/error.log");
    // The slow location keeps the loading screen up long enough to see the bar move. The run
    // has a terminal (script(1) gives it one), where the progress shows.
    std::string command;
    for (const auto& a :
         player(sb, {"--key", "Zubi01_01", "--server", nginx.root("/slow"), "--script",
                     sb.script("wait 2\nsnapshot loading.png\nwait 30\nquit\n")}))
        command += "'" + a + "' ";
    int rc = e2e::run({"/usr/bin/script", "-qfec", command, "/dev/null"}, sb.path("out"), 90);
    std::string out = e2e::readFile(sb.path("out"));
    EXPECT_EQ(rc, 0) << out;
    std::regex progress("\rdownloading Zubi01_01: +[1-9][0-9]?% \\([0-9]+\\.[0-9] MB\\)");
    EXPECT_TRUE(std::regex_search(out, progress)) << out;
    EXPECT_NE(out.find("\rdownloading Zubi01_01: done"), std::string::npos) << out;
    std::string trace = e2e::readFile(sb.path("trace.jsonl"));
    EXPECT_NE(trace.find("\"key\":\"Zubi01_01\",\"type\":\"bool\",\"value\":\"true\""),
              std::string::npos)
        << "the downloaded flag is stored";
    EXPECT_NE(trace.find("gameKey === Zubi01_01"), std::string::npos);
    EXPECT_TRUE(fs::exists(sb.path("w/game_Zubi01_01/strings.json")));
    EXPECT_FALSE(fs::exists(sb.path("w/game_Zubi01_01.zip")));
    EXPECT_TRUE(fs::exists(sb.path("loading.png")));
}

using e2e::windowed;
using e2e::Xvfb;

TEST(Player, OpensARealWindowOnADisplay) {
    if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    Sandbox sb;
    Xvfb x(sb);
    ASSERT_TRUE(x.up) << e2e::readFile(sb.path("xvfb.log"));
    int rc = e2e::run(windowed(sb, {"--key", "Zubi01_01", "--script",
                                    sb.script("wait 1\nsnapshot window.png\nquit\n")}),
                      sb.path("out"), 60);
    std::string out = e2e::readFile(sb.path("out"));
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out.find("running headless"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(sb.path("window.png")));
}

TEST(Player, AWindowAtAnyFrameRateKeepsRealTime) {
    if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    Sandbox sb;
    Xvfb x(sb);
    ASSERT_TRUE(x.up) << e2e::readFile(sb.path("xvfb.log"));
    // The wall time between two snapshots three game seconds apart, from their files.
    auto waitTakes = [&](const char* fps) {
        std::string script = "wait 0.5\nsnapshot a.png\nwait 3\nsnapshot b.png\nquit\n";
        int rc = e2e::run(
            windowed(sb, {"--key", "Zubi01_01", "--fps", fps, "--script", sb.script(script)}),
            sb.path("out"), 60);
        EXPECT_EQ(rc, 0) << e2e::readFile(sb.path("out"));
        auto a = fs::last_write_time(sb.path("a.png")), b = fs::last_write_time(sb.path("b.png"));
        return std::chrono::duration<double>(b - a).count();
    };
    double at30 = waitTakes("30"), at120 = waitTakes("120");
    // A wait ends on the first frame past its time, and on a busy machine (the sanitizer suite,
    // parallel tests) a software-rendered frame can take a quarter second. Counting frames
    // instead would give 6 s at 30 and 1.5 s at 120, far outside these bounds.
    EXPECT_NEAR(at30, 3, 0.9);
    EXPECT_NEAR(at120, 3, 0.9);
    EXPECT_NEAR(at30, at120, 0.9);
}

TEST(Player, TraceOnStandardOutputIsJsonLineByLine) {
    Sandbox sb;
    // Line by line through a real JSON parser: every string escaped, no human line mixed in.
    auto parses = [&](const std::string& file) {
        return e2e::run({"/usr/bin/python3", "-c",
                         "import json,sys\n"
                         "lines = open(sys.argv[1]).read().split('\\n')\n"
                         "assert lines[-1] == '' and len(lines) > 10, 'no trace'\n"
                         "for n, l in enumerate(lines[:-1]):\n"
                         "    try: json.loads(l)\n"
                         "    except Exception as e: sys.exit('line %d: %s: %r' % (n + 1, e, l))\n",
                         file},
                        sb.path("check"), 30);
    };
    auto args = [&](std::vector<std::string> extra) {
        std::vector<std::string> a = player(sb, extra);
        a[7] = "-";  // --trace -
        return a;
    };
    // A scripted run with a stored setting full of characters to escape, a snapshot and a dump.
    std::string odd = "name=Mo \"the\" \\ kid\t\x01 \xea\xb0\x80";
    int rc =
        e2e::run(args({"--key", "Zubi01_01", "--settings", odd, "--audit", "--script",
                       sb.script("wait-until node @tag:999&visible 30\nwait 1.2\nsnapshot a.png\n"
                                 "drag @tag:999 @type:SkeletonAnimation#1 0.5\ndump -\nwait 1\n")}),
                 sb.path("scripted.jsonl"), 60, sb.path("scripted.err"));
    EXPECT_EQ(rc, 0) << e2e::readFile(sb.path("scripted.err"));
    EXPECT_EQ(parses(sb.path("scripted.jsonl")), 0) << e2e::readFile(sb.path("check"));
    EXPECT_NE(e2e::readFile(sb.path("scripted.err")).find("audit: no missing asset"),
              std::string::npos);
    // A monkey run, whose lines were once written by hand.
    rc = e2e::run(args({"--key", "Zubi01_01", "--monkey", "30"}), sb.path("monkey.jsonl"), 120,
                  sb.path("monkey.err"));
    EXPECT_EQ(rc, 0) << e2e::readFile(sb.path("monkey.err"));
    std::string monkey = e2e::readFile(sb.path("monkey.jsonl"));
    EXPECT_NE(monkey.find("\"ev\":\"monkey\",\"do\":"), std::string::npos);
    EXPECT_EQ(parses(sb.path("monkey.jsonl")), 0) << e2e::readFile(sb.path("check"));
    EXPECT_NE(e2e::readFile(sb.path("monkey.err")).find("monkey: "), std::string::npos);
}

TEST(Player, FilesThatCannotBeWrittenFailTheRunWithTheirPath) {
    Sandbox sb;
    // Even root cannot make a folder inside a plain file.
    std::string file = sb.tmp.write("plain", "x");
    struct Case {
        std::vector<std::string> options;
        std::string script;
        int rc;
        std::string says;
    };
    const Case cases[] = {
        {{"--snapshot-dir", file + "/shots"},
         "wait 0.1\n",
         2,
         "cannot write to " + file + "/shots; give --snapshot-dir a folder"},
        {{"--writable", file + "/w"},
         "wait 0.1\n",
         2,
         "cannot write to " + file + "/w; give --writable a folder"},
        {{},
         "wait 0.1\nsnapshot " + file + "/a.png\nwait 1\n",
         1,
         "script line 2: cannot write " + file + "/a.png"},
        {{},
         "wait 0.1\ndump " + file + "/a.json\nwait 1\n",
         1,
         "script line 2: cannot write " + file + "/a.json"},
    };
    for (const Case& c : cases) {
        auto args = player(sb, {"--key", "Zubi01_01", "--script", sb.script(c.script)});
        args.insert(args.end(), c.options.begin(), c.options.end());
        int rc = e2e::run(args, sb.path("out"), 30);
        std::string out = e2e::readFile(sb.path("out"));
        EXPECT_EQ(rc, c.rc) << c.says << "\n" << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        EXPECT_EQ(e2e::readFile(sb.path("trace.jsonl")).find("\"ev\":\"snapshot\""),
                  std::string::npos);
    }
    // A snapshot folder that does not exist yet is made, as the writable directory is.
    std::string deep = sb.path("new/snapshots/here");
    auto args = player(sb, {"--key", "Zubi01_01", "--script",
                            sb.script("wait 0.5\nsnapshot a.png\n"), "--snapshot-dir", deep});
    EXPECT_EQ(e2e::run(args, sb.path("out"), 30), 0) << e2e::readFile(sb.path("out"));
    EXPECT_TRUE(fs::exists(deep + "/a.png"));
}

TEST(Player, ListsEveryKeyOfTheRouterWithWhatItNeeds) {
    Sandbox sb;
    ASSERT_EQ(e2e::run({PN_PLAYER, "--list-keys", "--assets", PN_DEMO}, sb.path("out"), 20), 0);
    std::string out = e2e::readFile(sb.path("out"));
    auto keys = pn::router::knownKeys();
    EXPECT_GT(keys.size(), 60u);
    for (const auto& k : keys)
        EXPECT_NE(out.find("\n" + k.key + " "), std::string::npos) << k.key << " is missing";
    std::regex zubi("\nZubi01_01 +game +GameZubi01_01 +yes +yes +yes\n");
    std::regex story("\nAesop_grape +story +StoryMainScene +yes +yes +yes\n");
    const pn::router::KnownKey* game = unbuiltGame();
    std::regex unbuilt(game ? "\n" + game->key + " +game +" + game->route.sceneName +
                                  " +no +no +no\n"
                            : std::string("\n"));
    EXPECT_TRUE(std::regex_search(out, zubi)) << out;
    EXPECT_TRUE(std::regex_search(out, story)) << out;
    EXPECT_TRUE(std::regex_search(out, unbuilt)) << out;
    EXPECT_NE(out.find("scripts/run.sh --key KEY"), std::string::npos);
    ASSERT_EQ(e2e::run({PN_PLAYER, "--help"}, sb.path("help"), 20), 0);
    EXPECT_NE(e2e::readFile(sb.path("help")).find("--list-keys"), std::string::npos);
}

TEST(Player, WithoutARealWindowItSaysSoInOneLineAndRunsHeadless) {
    // A display nobody serves, and a video driver that shows nothing: a window there would play
    // on unseen in real time, and --max-seconds would never end the run.
    int display = 600 + getpid() % 300;
    while (fs::exists("/tmp/.X11-unix/X" + std::to_string(display)))
        ++display;
    const std::string unreachable = "DISPLAY=:" + std::to_string(display);
    struct Case {
        std::vector<std::string> env;
        std::string says;
    };
    const Case cases[] = {
        {{unreachable},
         "running headless (the display :" + std::to_string(display) + " cannot be reached"},
        {{unreachable, "SDL_VIDEODRIVER=offscreen"}, "running headless (SDL_VIDEODRIVER=offscreen"},
        {{unreachable, "SDL_VIDEODRIVER=dummy"}, "running headless (SDL_VIDEODRIVER=dummy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        Sandbox sb;
        std::vector<std::string> args = {"/usr/bin/env", "-u", "WAYLAND_DISPLAY"};
        args.insert(args.end(), c.env.begin(), c.env.end());
        for (const std::string& a : windowed(sb, {"--key", "Zubi01_01", "--max-seconds", "3"}))
            args.push_back(a);
        int rc = e2e::run(args, sb.path("out"), 30, sb.path("err"));
        std::string err = e2e::readFile(sb.path("err"));
        // Killed after 30 s (-1) when it played on in real time without end.
        EXPECT_EQ(rc, 0) << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(e2e::matches(err, "(playnest-player:)").size(), 1u) << err;
    }
}

// Without an OpenGL ES context (EGL finds no driver, as on a machine without Mesa) the GLES
// renderer is not to be had: headless or in a window, one line says so, the software renderer
// draws, and the run goes on as it would (the trace names the renderer that drew).
TEST(Player, WithoutAGlContextItSaysSoInOneLineAndDrawsWithTheSoftwareRenderer) {
    struct Case {
        const char* where;
        bool window;
        std::string says;  // a pattern
    };
    const Case cases[] = {
        {"headless", false,
         "renderer \"gles\" cannot run: no OpenGL ES context: EGL has no surfaceless platform; "
         "drawing with \"software\" instead"},
        {"in a window", true,
         "playnest-player: the window has no OpenGL ES context \\(.+\\); drawing with the "
         "software renderer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Sandbox sb;
        std::unique_ptr<Xvfb> display;
        if (c.window) {
            if (access("/usr/bin/Xvfb", X_OK) != 0) continue;  // no window to open here
            display = std::make_unique<Xvfb>(sb);
            ASSERT_TRUE(display->up) << e2e::readFile(sb.path("xvfb.log"));
        }
        // glvnd's EGL reads its drivers from this list: one that does not exist has none.
        std::vector<std::string> args = {"/usr/bin/env",
                                         "__EGL_VENDOR_LIBRARY_FILENAMES=" + sb.path("none.json")};
        std::vector<std::string> extra = {"--key", "Zubi01_01", "--script",
                                          sb.script("wait 1\nsnapshot a.png\nquit\n")};
        if (!c.window) extra.insert(extra.end(), {"--renderer", "gles"});
        for (const std::string& a : c.window ? windowed(sb, extra) : e2e::player(sb, extra))
            args.push_back(a);
        int rc = e2e::run(args, sb.path("out"), 60, sb.path("err"));
        std::string err = e2e::readFile(sb.path("err"));
        EXPECT_EQ(rc, 0) << err;
        EXPECT_EQ(e2e::matches(err, "(" + c.says + ")").size(), 1u) << err;
        EXPECT_EQ(e2e::matches(err, "(OpenGL ES)").size(), 1u) << err;
        EXPECT_EQ(e2e::readFile(sb.path("trace.jsonl"))
                      .rfind("{\"t\":0,\"ev\":\"run\",\"renderer\":\"software\"}\n", 0),
                  0u);
        EXPECT_TRUE(fs::exists(sb.path("a.png")));
    }
}

TEST(Player, AKeyOutsideTheCatalogueIsRefusedNamingTheClosestKeys) {
    Sandbox sb;
    struct Case {
        std::string key, line;
    };
    const Case cases[] = {
        {"zubi01_01", "unknown content key 'zubi01_01'; did you mean 'Zubi01_01'?"},
        {"Aesop_grap", "unknown content key 'Aesop_grap'; did you mean 'Aesop_grape'?"},
        {"Zubi01_0",
         "unknown content key 'Zubi01_0'; did you mean 'Zubi01_01', 'Zubi01_02' or "
         "'Zubi01_03'?"},
        {"Kitoki03_6_EN", "unknown content key 'Kitoki03_6_EN'; did you mean 'Kitoki03_06_EN'?"},
        {"Little_red_hood", "unknown content key 'Little_red_hood'; --list-keys shows every key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        int rc = e2e::run(player(sb, {"--key", c.key, "--script", sb.script("wait 1\n")}),
                          sb.path("out"), 20, sb.path("err"));
        std::string err = e2e::readFile(sb.path("err"));
        EXPECT_EQ(rc, 2);
        EXPECT_EQ(err, "playnest-player: " + c.line + " (--any-key plays it as a new story)\n");
    }
    // --any-key plays it as the router does: a story of that name, whose pages are not there.
    int rc =
        e2e::run(player(sb, {"--key", "zubi01_01", "--any-key", "--script", sb.script("wait 4\n")}),
                 sb.path("out"), 30, sb.path("err"));
    std::string err = e2e::readFile(sb.path("err"));
    EXPECT_EQ(rc, 0) << err;
    EXPECT_NE(err.find("gameKey === zubi01_01"), std::string::npos) << err;
    std::string trace = e2e::readFile(sb.path("trace.jsonl"));
    EXPECT_NE(trace.find("\"ev\":\"scene\",\"class\":\"StoryMainScene\""), std::string::npos)
        << trace;
}
