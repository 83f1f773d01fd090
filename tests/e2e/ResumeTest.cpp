// The player resuming a package: a start without a network keeps the partial on disk, the next
// start online asks for the rest and plays the content.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "Nginx.h"
#include "Process.h"
#include "testing/TestFiles.h"

namespace fs = std::filesystem;

namespace {
// Zubi01_01's demo package, and its partial in the writable folder as an earlier start left it.
struct Partial {
    std::string whole =
        e2e::readFile(std::string(PN_DEMO) + "/server/Interactive_data/game_Zubi01_01.zip");
    std::string path;
    explicit Partial(const std::string& writable) : path(writable + "/game_Zubi01_01.zip") {
        fs::create_directories(writable);
    }
    void keep(size_t length) const {
        std::ofstream(path, std::ios::binary) << whole.substr(0, length);
    }
};

// A headless run of Zubi01_01 from `server` that plays `script`.
std::vector<std::string> playerArgs(const std::string& writable, const std::string& server,
                                    const std::string& script, const std::string& trace) {
    return {PN_PLAYER, "--headless", "--assets", PN_DEMO, "--writable", writable,
            "--key",   "Zubi01_01",  "--server", server,  "--script",   script,
            "--trace", trace,        "--seed",   "7"};
}
}  // namespace

TEST(PlayerResume, StartsOfflineWithAPartialThenCompletesOnline) {
    pn::test::TempDir tmp("playnest-resume");
    const std::string dir = tmp.path();
    const std::string writable = dir + "/w";
    const Partial start(writable);
    ASSERT_GT(start.whole.size(), 1000u);
    const size_t half = start.whole.size() / 2;
    start.keep(half);
    const std::string& partial = start.path;
    const std::string script = tmp.write("script.txt", "wait 3\nquit\n");
    auto player = [&](const std::string& server, const std::string& trace) {
        return playerArgs(writable, server, script, trace);
    };

    // Nothing listens on the port: the download fails and the partial stays as it was.
    const std::string offline = "http://127.0.0.1:" + std::to_string(pn::test::freePort());
    e2e::run(player(offline, dir + "/offline.jsonl"), dir + "/offline.out", 60);
    const std::string first = e2e::readFile(dir + "/offline.jsonl");
    EXPECT_NE(first.find("error when download package"), std::string::npos) << first;
    ASSERT_TRUE(fs::exists(partial));
    EXPECT_EQ(fs::file_size(partial), half);

    e2e::Nginx nginx(dir);
    ASSERT_TRUE(nginx.up()) << e2e::readFile(nginx.prefix + "/error.log");
    int rc = e2e::run(player(nginx.root(), dir + "/online.jsonl"), dir + "/online.out", 60);
    EXPECT_EQ(rc, 0) << e2e::readFile(dir + "/online.out");
    const std::string second = e2e::readFile(dir + "/online.jsonl");
    EXPECT_NE(
        nginx.accessLog().find("game_Zubi01_01.zip \"bytes=" + std::to_string(half) + "-\" 206"),
        std::string::npos)
        << nginx.accessLog();
    EXPECT_NE(second.find("\"key\":\"Zubi01_01\",\"type\":\"bool\",\"value\":\"true\""),
              std::string::npos)
        << "the downloaded flag is stored";
    EXPECT_NE(second.find("gameKey === Zubi01_01"), std::string::npos);
    EXPECT_TRUE(fs::exists(writable + "/game_Zubi01_01/strings.json"));
    EXPECT_FALSE(fs::exists(partial));
}

// The demo content over HTTPS from scripts/serve-content.sh --tls: the player trusts the
// script's own authority only with --ca-file; without it the download fails as a network
// error and the partial stays for the next start.
TEST(PlayerResume, HttpsFromTheContentScriptNeedsItsCaFile) {
    pn::test::TempDir tmp("playnest-tls");
    const std::string dir = tmp.path();
    const std::string writable = dir + "/w";
    const Partial start(writable);
    ASSERT_GT(start.whole.size(), 1000u);
    start.keep(1000);
    const std::string& partial = start.path;

    const std::string port = std::to_string(pn::test::freePort());
    const std::string serve = std::string(PLAYNEST_SOURCE_DIR) + "/scripts/serve-content.sh";
    auto script = [&](std::vector<std::string> args) {
        std::vector<std::string> all = {"/usr/bin/env", "TMPDIR=" + dir, "bash", serve};
        all.insert(all.end(), args.begin(), args.end());
        return e2e::run(all, dir + "/serve.out", 60);
    };
    ASSERT_EQ(script({"--background", "--tls", port, std::string(PN_DEMO) + "/server"}), 0)
        << e2e::readFile(dir + "/serve.out");
    // Stopped however the test ends.
    struct Stop {
        std::function<void()> stop;
        ~Stop() { stop(); }
    } stopServer{[&] { script({"stop", port}); }};
    const std::string served = e2e::readFile(dir + "/serve.out");
    EXPECT_NE(served.find("https://127.0.0.1:" + port + "/Interactive_data/"), std::string::npos)
        << served;
    const std::string caFile =
        dir + "/playnest-serve-" + std::to_string(geteuid()) + "-" + port + "/ca.crt";
    ASSERT_TRUE(fs::exists(caFile)) << served;

    const std::string steps = tmp.write("script.txt", "wait 3\nquit\n");
    auto player = [&](const std::string& trace, std::vector<std::string> extra) {
        auto args = playerArgs(writable, "https://127.0.0.1:" + port, steps, trace);
        args.insert(args.end(), extra.begin(), extra.end());
        return e2e::run(args, trace + ".out", 60);
    };
    player(dir + "/untrusted.jsonl", {});
    const std::string untrusted = e2e::readFile(dir + "/untrusted.jsonl");
    EXPECT_NE(untrusted.find("error when download package"), std::string::npos) << untrusted;
    EXPECT_NE(untrusted.find("SSL certificate problem"), std::string::npos) << untrusted;
    ASSERT_TRUE(fs::exists(partial));
    EXPECT_EQ(fs::file_size(partial), 1000u);

    int rc = player(dir + "/trusted.jsonl", {"--ca-file", caFile});
    const std::string trusted = e2e::readFile(dir + "/trusted.jsonl");
    EXPECT_EQ(rc, 0) << e2e::readFile(dir + "/trusted.jsonl.out");
    EXPECT_NE(trusted.find("gameKey === Zubi01_01"), std::string::npos) << trusted;
    EXPECT_TRUE(fs::exists(writable + "/game_Zubi01_01/strings.json"));
    EXPECT_FALSE(fs::exists(partial));
}

// What an earlier run or another app left at the package's own name is never written through:
// a link to an outside file, a second name of one, a folder; the player downloads afresh.
TEST(PlayerResume, PlantedThingsAtThePackagePathAreReplaced) {
    pn::test::TempDir tmp("playnest-planted");
    const std::string dir = tmp.path();
    e2e::Nginx nginx(dir);
    ASSERT_TRUE(nginx.up()) << e2e::readFile(nginx.prefix + "/error.log");
    const std::string script = tmp.write("script.txt", "wait 3\nquit\n");
    const std::string outside = dir + "/outside.txt";
    const struct {
        const char* name;
        std::function<void(const std::string&)> plant;
    } cases[] = {
        {"link", [&](const std::string& at) { fs::create_symlink(outside, at); }},
        {"hard link", [&](const std::string& at) { fs::create_hard_link(outside, at); }},
        {"folder",
         [&](const std::string& at) {
             fs::create_directories(at);
             fs::create_symlink(outside, at + "/out");
         }},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string writable = dir + "/w" + std::to_string(++run);
        std::ofstream(outside, std::ios::binary | std::ios::trunc) << "outside\n";
        const Partial start(writable);
        c.plant(start.path);
        const std::string trace = dir + "/" + std::to_string(run) + ".jsonl";
        int rc = e2e::run(playerArgs(writable, nginx.root(), script, trace), trace + ".out", 60);
        EXPECT_EQ(rc, 0) << e2e::readFile(trace + ".out");
        EXPECT_EQ(e2e::readFile(outside), "outside\n") << "nothing written through it";
        EXPECT_NE(e2e::readFile(trace).find("not a file of our own"), std::string::npos);
        EXPECT_TRUE(fs::exists(writable + "/game_Zubi01_01/strings.json"));
        EXPECT_FALSE(fs::exists(start.path));
    }
}
