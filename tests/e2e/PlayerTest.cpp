#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Process.h"
#include "Sandbox.h"
#include "testing/TestFiles.h"

namespace fs = std::filesystem;

namespace {
using e2e::player;
using e2e::Sandbox;

// A local nginx serving the demo packages, with rate-limited locations.
struct Nginx {
    pid_t pid = -1;
    int port = 0;
    std::string prefix;
    explicit Nginx(const std::string& dir) : prefix(dir + "/nginx") {
        fs::create_directories(prefix + "/temp");
        port = pn::test::freePort();
        std::string conf = e2e::readFile(PN_NGINX_CONF);
        auto fill = [&](const std::string& key, const std::string& v) {
            for (size_t at; (at = conf.find(key)) != std::string::npos;)
                conf.replace(at, key.size(), v);
        };
        fill("@USER@", geteuid() == 0 ? "user root;" : "");
        fill("@PREFIX@", prefix);
        fill("@PORT@", std::to_string(port));
        fill("@ROOT@", std::string(PN_DEMO) + "/server");
        std::ofstream(prefix + "/nginx.conf") << conf;
        pid = e2e::spawn(
            {PN_NGINX, "-p", prefix, "-c", prefix + "/nginx.conf", "-e", prefix + "/error.log"},
            prefix + "/out.log");
        for (int i = 0; i < 200 && !up(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ~Nginx() { e2e::stop(pid); }
    bool up() const { return pn::test::portOpen(port); }
    std::string root(const std::string& location = "") const {
        return "http://127.0.0.1:" + std::to_string(port) + location;
    }
};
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
}

TEST(Player, TracesLaunchLoadingRoutingAndTheEngineEnd) {
    Sandbox sb;
    // Nothing listens on the server port: the download fails, and then the back key ends the
    // engine, as a child leaving the failed loading screen would.
    std::string dead = "http://127.0.0.1:" + std::to_string(pn::test::freePort());
    int rc = e2e::run(player(sb, {"--key", "Kitoki03_11_EN", "--server", dead, "--script",
                                  sb.script("wait 1\nsnapshot failed.png\nkey back\nwait 1\n")}),
                      sb.path("out"), 60);
    EXPECT_EQ(rc, 0) << e2e::readFile(sb.path("out"));
    std::string trace = e2e::readFile(sb.path("trace.jsonl"));
    size_t launch = trace.find("\"key\":\"face_path_basic\"");
    size_t scene = trace.find("\"ev\":\"scene\",\"class\":\"LoadingScene\"");
    size_t url = trace.find("downPath === " + dead + "/Interactive_data/game_Kitoki03_11_EN.zip");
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
    // The slow location keeps the loading screen up long enough to see the bar move.
    int rc = e2e::run(player(sb, {"--key", "Zubi01_01", "--server", nginx.root("/slow"), "--script",
                                  sb.script("wait 2\nsnapshot loading.png\nwait 30\nquit\n")}),
                      sb.path("out"), 90);
    EXPECT_EQ(rc, 0) << e2e::readFile(sb.path("out"));
    std::string trace = e2e::readFile(sb.path("trace.jsonl"));
    EXPECT_NE(trace.find("\"key\":\"Zubi01_01\",\"type\":\"bool\",\"value\":\"true\""),
              std::string::npos)
        << "the downloaded flag is stored";
    EXPECT_NE(trace.find("gameKey === Zubi01_01"), std::string::npos);
    EXPECT_TRUE(fs::exists(sb.path("w/game_Zubi01_01/strings.json")));
    EXPECT_FALSE(fs::exists(sb.path("w/game_Zubi01_01.zip")));
    EXPECT_TRUE(fs::exists(sb.path("loading.png")));
}

TEST(Player, OpensARealWindowOnADisplay) {
    if (access("/usr/bin/Xvfb", X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed";
    Sandbox sb;
    // A private X display for the window.
    int display = 100 + getpid() % 500;
    std::string name = ":" + std::to_string(display);
    pid_t x = e2e::spawn({"/usr/bin/Xvfb", name, "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
                         sb.path("xvfb.log"));
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
    for (int i = 0; i < 200 && !fs::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(socket)) << e2e::readFile(sb.path("xvfb.log"));
    setenv("DISPLAY", name.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<std::string> args = player(
        sb, {"--key", "Zubi01_01", "--script", sb.script("wait 1\nsnapshot window.png\nquit\n")});
    args.erase(args.begin() + 1);  // not headless
    int rc = e2e::run(args, sb.path("out"), 60);
    unsetenv("DISPLAY");
    e2e::stop(x);
    std::string out = e2e::readFile(sb.path("out"));
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out.find("running headless"), std::string::npos) << out;
    EXPECT_TRUE(fs::exists(sb.path("window.png")));
}
