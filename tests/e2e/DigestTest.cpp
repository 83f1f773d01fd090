// The seeded clock and the play scripts' digests, end to end: a seed fixes a whole run while each
// round draws anew, and a digest catches a run that drifts from it, naming the first event.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

#include "Process.h"
#include "Sandbox.h"

namespace fs = std::filesystem;

namespace {
using e2e::player;
using e2e::Sandbox;

std::string playScript(const std::string& key) {
    return std::string(PN_PLAY_SCRIPTS) + "/" + key + ".txt";
}
std::string digestOf(const std::string& key, int seed) {
    return std::string(PN_PLAY_SCRIPTS) + "/digests/" + key + ".seed" + std::to_string(seed) +
           ".digest";
}

// Plays a key's script headless with a seed; returns the exit code, standard error in `err`.
int play(const Sandbox& sb, const std::string& key, int seed, std::vector<std::string> extra,
         std::string& err) {
    auto args = player(sb, {"--key", key, "--script", playScript(key)});
    args[args.size() - 5] = std::to_string(seed);  // player() passes --seed 7
    args.insert(args.end(), extra.begin(), extra.end());
    int rc = e2e::run(args, sb.path("out"), 120, sb.path("err"));
    err = e2e::readFile(sb.path("err"));
    return rc;
}

}  // namespace

TEST(SeededClock, ASeedRepeatsTheRunByteForByteWhileEachRoundDrawsAnew) {
    // Zubi01_05 reseeds at every stage and draws the stage's question variant and where the
    // cards lie on the tray.
    Sandbox sb;
    std::string err, traces[3];
    const int seeds[3] = {7, 7, 1};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(play(sb, "Zubi01_05", seeds[i], {}, err), 0) << err;
        traces[i] = e2e::readFile(sb.path("trace.jsonl"));
    }
    EXPECT_TRUE(traces[0] == traces[1]) << "the same seed and script made another trace";

    // Each stage's narration names its variant (narr_STAGE_VARIANT); a clock frozen at the seed
    // gave every stage the same one.
    auto variants = e2e::matches(traces[0], "\"type\":\"start\"[^\\n]*narr_[0-9]_([0-9])\\.mp3");
    ASSERT_EQ(variants.size(), 4u) << traces[0];
    EXPECT_GT(std::set<std::string>(variants.begin(), variants.end()).size(), 1u)
        << "every stage drew the same question variant";

    // Another seed, another layout: the cards the script drags lie elsewhere.
    const std::string cards = "\"step\":\"drag @tag:100/[^\"]*\",\"at\":\\[(\\[[^\\]]*\\])";
    auto at7 = e2e::matches(traces[0], cards), at1 = e2e::matches(traces[2], cards);
    ASSERT_EQ(at7.size(), 8u);
    ASSERT_EQ(at1.size(), 8u);
    EXPECT_NE(at7, at1);
}

TEST(PlayScriptDigest, APlayScriptRunWithTheWrongSeedFailsNamingTheFirstDifferingEvent) {
    // The play test itself, as ctest runs it, given the digest of another seed.
    Sandbox sb;
    int rc = e2e::run({PN_CMAKE, "-DPLAYER=" + std::string(PN_PLAYER), "-DKEY=Zubi01_05",
                       "-DASSETS=" + std::string(PN_DEMO), "-DSCRIPT=" + playScript("Zubi01_05"),
                       "-DSEED=1234", "-DDIGEST=" + digestOf("Zubi01_05", 7),
                       "-DOUT=" + sb.path("run"), "-P", PN_RUN_PLAY_SCRIPT},
                      sb.path("out"), 120);
    std::string out = e2e::readFile(sb.path("out"));
    EXPECT_NE(rc, 0) << out;
    EXPECT_NE(out.find("the run differs from its digest"), std::string::npos) << out;
    // (cmake wraps the message's prose, not the events). The first difference is the first
    // thing the seed decides: the question variant of the first stage.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m,
                                  std::regex("event [0-9]+\\s+differs\\s+digest: (\\{.*\\})\n"
                                             "\\s+run:    (\\{.*\\})\n")))
        << out;
    EXPECT_NE(m[1].str(), m[2].str());
    EXPECT_NE(m[1].str().find("narr_"), std::string::npos) << out;
    EXPECT_NE(out.find("scripts/refresh-digests.sh"), std::string::npos) << out;

    // With its own seed the same run matches.
    rc = e2e::run({PN_CMAKE, "-DPLAYER=" + std::string(PN_PLAYER), "-DKEY=Zubi01_05",
                   "-DASSETS=" + std::string(PN_DEMO), "-DSCRIPT=" + playScript("Zubi01_05"),
                   "-DSEED=7", "-DDIGEST=" + digestOf("Zubi01_05", 7), "-DOUT=" + sb.path("run"),
                   "-P", PN_RUN_PLAY_SCRIPT},
                  sb.path("out"), 120);
    EXPECT_EQ(rc, 0) << e2e::readFile(sb.path("out"));
}

TEST(PlayScriptDigest, ALongerNarrationDelaysWhatFollowsAndBreaksTheDigest) {
    // The demo content again, as links, but Kitoki03_04's opening narration lasts longer: the
    // second narration, which starts when the first ends, comes later.
    Sandbox sb;
    const fs::path demo = PN_DEMO, copy = sb.path("content");
    for (const auto& e : fs::recursive_directory_iterator(demo)) {
        fs::path to = copy / fs::relative(e.path(), demo);
        if (e.is_directory())
            fs::create_directories(to);
        else
            fs::create_symlink(e.path(), to);
    }
    const fs::path game = copy / "minigame_assets/game_Kitoki03_04";
    // The ending narration is the longest of the game's voices.
    ASSERT_GT(fs::file_size(game / "narr_ed.mp3"), fs::file_size(game / "narr_op.mp3"));
    fs::remove(game / "narr_op.mp3");
    fs::copy_file(game / "narr_ed.mp3", game / "narr_op.mp3");

    std::string err;
    auto args = player(sb, {"--key", "Kitoki03_04", "--seed", "1", "--script",
                            playScript("Kitoki03_04"), "--digest", digestOf("Kitoki03_04", 1)});
    args[3] = copy.string();  // --assets
    int rc = e2e::run(args, sb.path("out"), 120, sb.path("err"));
    err = e2e::readFile(sb.path("err"));
    EXPECT_EQ(rc, 4) << err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        err, m, std::regex("the digest [^\n]*: event ([0-9]+) differs\n  digest: (.*)\n  run: ")))
        << err;
    EXPECT_NE(m[2].str().find("narr_op_2.mp3"), std::string::npos)
        << "the first event to differ is the narration that waited for the longer one:\n"
        << err;

    // The unchanged content matches the digest.
    args[3] = PN_DEMO;
    rc = e2e::run(args, sb.path("out"), 120, sb.path("err"));
    EXPECT_EQ(rc, 0) << e2e::readFile(sb.path("err"));
}
