// Every content key with a script in scripts/play/ is played headless from launch to its end:
// the run must end the engine, within its script, with no missing asset.
#include <gtest/gtest.h>

#include <filesystem>

#include "Process.h"

namespace fs = std::filesystem;

namespace {
// Collects the play scripts and runs the player once for each, taking the content key from the
// file name without its extension. Each run gets its own temporary folder for output, trace and
// writable data, and its failures do not keep the later scripts from running.
std::vector<fs::path> scripts() {
    std::vector<fs::path> out;
    fs::path dir = fs::path(PLAYNEST_SOURCE_DIR) / "scripts" / "play";
    if (fs::exists(dir))
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".txt") out.push_back(e.path());
    // Directory iteration has no specified order; sorting keeps the runs in the same sequence.
    std::sort(out.begin(), out.end());
    return out;
}
}  // namespace

TEST(PlayScripts, EveryScriptPlaysItsKeyToTheEndWithNoMissingAsset) {
    auto all = scripts();
    if (all.empty()) GTEST_SKIP() << "no scripts in scripts/play yet";
    for (const auto& script : all) {
        std::string key = script.stem().string();
        // mkdtemp writes the chosen name over the X's, so this must be a writable array, made anew
        // for each script.
        char tmpl[] = "/tmp/playnest-play-XXXXXX";
        std::string dir = mkdtemp(tmpl);
        int rc = e2e::run({PN_PLAYER, "--headless", "--audit", "--seed", "1", "--assets", PN_DEMO,
                           "--writable", dir + "/w", "--key", key, "--script", script.string(),
                           "--snapshot-dir", dir, "--trace", dir + "/trace.jsonl"},
                          dir + "/out.txt", 240);
        std::string out = e2e::readFile(dir + "/out.txt");
        std::string trace = e2e::readFile(dir + "/trace.jsonl");
        EXPECT_EQ(rc, 0) << key << ":\n" << out;
        EXPECT_NE(out.find("audit: no missing asset"), std::string::npos) << key << ":\n" << out;
        EXPECT_NE(trace.find("\"ev\":\"end\""), std::string::npos)
            << key << ": the engine did not end within the script";
        std::error_code ec;
        // With an error code, a failed removal does not throw and end the loop.
        fs::remove_all(dir, ec);
    }
}
