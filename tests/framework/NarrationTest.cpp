// Narration chains: order and timing, the sound switch, the stop flag, stale chains, bad counts
// and files that do not play.
#include "FrameFixture.h"
#include "audio/AudioEngine.h"
#include "framework/NarrationChain.h"

using namespace pn;
using namespace frame_test;

namespace {

class NarrationTest : public FrameTest {
  protected:
    // Sounds are written under bare names, but the audio history records full paths, so expected
    // lists go through here to get the game directory put in front.
    std::vector<std::string> files(const std::vector<std::string>& names) {
        std::vector<std::string> out;
        for (const auto& n : names)
            out.push_back(gameDir + n);
        return out;
    }
};

// The three lengths differ so that a wrong time points at the step that caused it. With a at 0, b
// is due at 0.5, c at 0.5 + 1.25 = 1.75, and the end at 1.75 + 0.25 = 2.0.
TEST_F(NarrationTest, ChainPlaysEachFileAfterThePreviousAndReportsTheEndOnce) {
    writeSound("a.mp3", 0.5);
    writeSound("b.mp3", 1.25);
    writeSound("c.mp3", 0.25);
    TestGame* g = start();
    double t0 = harness->time();
    g->playEffects(files({"a.mp3", "b.mp3", "c.mp3"}), 3);
    advanceTo(t0 + 3);
    auto plays = calls("play2d");
    ASSERT_EQ(plays.size(), 3u);
    EXPECT_EQ(plays[0].path, gameDir + "a.mp3");
    // The tolerance is one frame of 1/60 s, plus a sliver for rounding.
    EXPECT_NEAR(plays[1].time, t0 + 0.5, 1.0 / 60 + 1e-6);
    EXPECT_NEAR(plays[2].time, t0 + 1.75, 1.0 / 60 + 1e-6);
    ASSERT_EQ(g->finishedAt.size(), 1u);
    EXPECT_NEAR(g->finishedAt[0], t0 + 2.0, 1.0 / 60 + 1e-6);
    for (const auto& p : plays)
        EXPECT_FLOAT_EQ(p.volume, 1.0f);
}

// The first file carries no number and the following ones start at _2, so a count of 3 gives
// narr_op, narr_op_2 and narr_op_3. The ending count of -1 still yields the one unnumbered file.
TEST_F(NarrationTest, OpeningAndEndingChainsNameTheirFilesByCount) {
    GameSetup s;
    s.opNarrations = 3;
    s.edNarrations = -1;
    TestGame* g = start(s);
    g->startNarration();
    advanceTo(4);
    EXPECT_EQ(played2d(), files({"narr_op.mp3", "narr_op_2.mp3", "narr_op_3.mp3"}));
    EXPECT_EQ(g->finishedAt.size(), 1u);
    // Without this the opening files would still be in the list that is compared after the ending
    // has played.
    AudioMonitor::clearHistory();
    // A name that is not "op" selects the ending chain.
    g->playNarration("anything but op");
    advanceTo(6);
    EXPECT_EQ(played2d(), files({"narr_ed.mp3"}));
    // narrPath belongs to the shared chain object, and the ending has overwritten slot 0, which
    // the opening used before.
    EXPECT_EQ(NarrationChain::get().narrPath[0], gameDir + "narr_ed.mp3");
}

TEST_F(NarrationTest, WithSoundOffNarrationPlaysNothingAndNeverReportsAnEnd) {
    GameSetup s;
    s.opNarrations = 2;
    TestGame* g = start(s);
    // This call is what switches the sound off here. It has to come before the narration calls,
    // which are expected to do nothing afterwards.
    Util::getInstance()->setIsBackground(false);
    g->playNarration("op");
    g->playNarration("ed");
    // The ending has its own entry point besides playNarration, and the switch must hold there
    // too.
    g->endingNarration();
    advanceTo(5);
    EXPECT_TRUE(played2d().empty());
    // A game that waits for the end report before going on would wait for good with the sound off.
    EXPECT_TRUE(g->finishedAt.empty());
}

TEST_F(NarrationTest, StopFlagSwallowsTheNextChainOnlyAndCanBeClearedByHand) {
    writeSound("a.mp3", 0.5);
    TestGame* g = start();
    g->playEffects(files({"a.mp3"}), 1);
    // Three frames are far less than the 0.5 s of a.mp3, so there is still a sounding file for the
    // stop to cut.
    harness->frames(3);
    // The stop does two things: it silences the running file and raises the flag that makes the
    // next playEffects call return without playing.
    g->stopEffects();
    EXPECT_FALSE(AudioMonitor::isPlaying(gameDir + "a.mp3"));
    g->playEffects(files({"a.mp3"}), 1);  // swallowed
    EXPECT_EQ(played2d().size(), 1u);
    // The swallowed call has used up the flag, which is why the call after it plays.
    EXPECT_FALSE(g->stopFlag());
    g->playEffects(files({"a.mp3"}), 1);  // plays
    EXPECT_EQ(played2d().size(), 2u);
    advanceTo(harness->time() + 1);
    EXPECT_EQ(g->finishedAt.size(), 1u);  // the stopped chain never reported

    g->stopEffects();
    // The flag can be assigned through stopFlag(). Lowering it before the next call means nothing
    // is swallowed, so the count goes from 2 straight to 3.
    g->stopFlag() = false;  // a game that knows better clears it itself
    g->playEffects(files({"a.mp3"}), 1);
    EXPECT_EQ(played2d().size(), 3u);
}

// old1 would end at 1.0, while new1 sounds from 0.5 to 1.5 and new2 from 1.5 to 2.5. If the end of
// old1 were taken for the end of new1, new2 would start half a second early, at 1.0.
TEST_F(NarrationTest, AnOlderChainsEndNeverAdvancesANewerOne) {
    writeSound("old1.mp3", 1.0);
    writeSound("old2.mp3", 1.0);
    writeSound("new1.mp3", 1.0);
    writeSound("new2.mp3", 1.0);
    TestGame* g = start();
    double t0 = harness->time();
    g->playEffects(files({"old1.mp3", "old2.mp3"}), 2);
    advanceTo(t0 + 0.5);
    // A new chain while old1 still sounds (nothing stops it).
    g->playEffects(files({"new1.mp3", "new2.mp3"}), 2);
    advanceTo(t0 + 4);
    EXPECT_EQ(played2d(), files({"old1.mp3", "new1.mp3", "new2.mp3"}));
    auto plays = calls("play2d");
    EXPECT_NEAR(plays[2].time, t0 + 1.5, 1.0 / 60 + 1e-6);
    // Only the newer chain reports; the replaced one neither plays old2 nor announces an end.
    ASSERT_EQ(g->finishedAt.size(), 1u);
    EXPECT_NEAR(g->finishedAt[0], t0 + 2.5, 1.0 / 60 + 1e-6);
}

TEST_F(NarrationTest, ReplayingAStepGoesOnFromThatStep) {
    writeSound("a.mp3", 0.5);
    writeSound("b.mp3", 0.5);
    writeSound("c.mp3", 0.5);
    TestGame* g = start();
    // This run fills narrPath, which the replay below depends on. Three files of 0.5 s end at 1.5,
    // so the 2 s wait lets the chain finish first.
    g->playEffects(files({"a.mp3", "b.mp3", "c.mp3"}), 3);
    advanceTo(harness->time() + 2);
    AudioMonitor::clearHistory();
    // The empty list makes the chain use the paths already stored. The index counts from zero, so
    // step 1 is b.mp3.
    g->playEffects2({}, 3, 1);  // from narrPath, step 1 onwards
    advanceTo(harness->time() + 2);
    EXPECT_EQ(played2d(), files({"b.mp3", "c.mp3"}));
    // Clearing the audio history does not touch finishedAt, so the two entries are the first run
    // and the replay.
    EXPECT_EQ(g->finishedAt.size(), 2u);
}

TEST_F(NarrationTest, BadCountsAndIndicesAreClampedOrRefused) {
    std::vector<std::string> twelve;
    // At 0.1 s each, ten files take 1 s, and the delayed case 0.2 + 1 = 1.2 s, so both fit in the
    // 2 s that each case is given.
    for (int i = 0; i < 12; ++i) {
        std::string n = "n" + std::to_string(i) + ".mp3";
        writeSound(n, 0.1);
        twelve.push_back(gameDir + n);
    }
    TestGame* g = start();
    struct Case {
        const char* what;
        std::function<void()> call;
        size_t plays;
        size_t finishes;
    };
    // A count that is too large is cut to ten or to the length of the list, and the chain still
    // reports its end. A count or index that leaves nothing to play is refused without a report.
    // For a count of 3 the valid indices are 0 to 2.
    const Case cases[] = {
        {"count above ten plays ten", [&] { g->playEffects(twelve, 12); }, 10, 1},
        {"count zero plays nothing", [&] { g->playEffects(twelve, 0); }, 0, 0},
        {"negative count plays nothing", [&] { g->playEffects(twelve, -3); }, 0, 0},
        {"count beyond the list plays the list", [&] { g->playEffects(files({"n0.mp3"}), 4); }, 1,
         1},
        {"index past the count plays nothing", [&] { g->playEffects2(twelve, 3, 3); }, 0, 0},
        {"negative index plays nothing", [&] { g->playEffects2(twelve, 3, -1); }, 0, 0},
        {"delayed chain above ten plays ten", [&] { g->playEffectsDelayed(twelve, 11, 0.2f); }, 10,
         1},
    };
    for (const auto& c : cases) {
        AudioMonitor::clearHistory();
        g->finishedAt.clear();
        c.call();
        advanceTo(harness->time() + 2);
        EXPECT_EQ(played2d().size(), c.plays) << c.what;
        EXPECT_EQ(g->finishedAt.size(), c.finishes) << c.what;
    }
    EXPECT_TRUE(harness->logged("at most 10"));
}

TEST_F(NarrationTest, AFileThatDoesNotPlayIsLoggedAndTheChainGoesOn) {
    writeSound("a.mp3", 0.5);
    writeSound("c.mp3", 0.5);
    TestGame* g = start();
    double t0 = harness->time();
    g->playEffects(files({"a.mp3", "missing.mp3", "c.mp3"}), 3);
    advanceTo(t0 + 2);
    // The history records the attempt, so the missing file appears in the list although it made no
    // sound.
    EXPECT_EQ(played2d(), files({"a.mp3", "missing.mp3", "c.mp3"}));
    EXPECT_TRUE(harness->logged("missing.mp3 does not play"));
    ASSERT_EQ(g->finishedAt.size(), 1u);
    // The missing file adds no playing time: 0.5 + 0.5 = 1.0. The tolerance is two frames here, as
    // skipping the failed file waits for a frame of its own.
    EXPECT_NEAR(g->finishedAt[0], t0 + 1.0, 2.0 / 60 + 1e-6);

    // A chain whose last file fails still ends, on a later frame, never inside the call.
    g->finishedAt.clear();
    // The file exists, but from here on it counts as one that fails to play.
    AudioMonitor::setUnplayable(gameDir + "c.mp3");
    g->playEffects(files({"c.mp3"}), 1);
    // A caller may still be in the middle of its own work when playEffects returns, so the end
    // must not be reported from inside the call.
    EXPECT_TRUE(g->finishedAt.empty());
    harness->frames(2);
    EXPECT_EQ(g->finishedAt.size(), 1u);

    // Stopping while the skip of a failed file waits for its frame ends that chain too.
    g->finishedAt.clear();
    AudioMonitor::reset();
    writeSound("a.mp3", 0.5);
    g->playEffects(files({"missing.mp3", "a.mp3"}), 2);
    // No frame has run since the failure, so the step to a.mp3 is still pending. The stop has to
    // cancel it, or a.mp3 would play after the stop.
    g->stopEffects();
    harness->frames(3);
    EXPECT_EQ(played2d(), files({"missing.mp3"}));
    EXPECT_TRUE(g->finishedAt.empty());
}

TEST_F(NarrationTest, DelayedChainKeepsItsOwnFilesWhenAnotherChainRunsMeanwhile) {
    writeSound("late.mp3", 0.5);
    writeSound("now.mp3", 0.5);
    TestGame* g = start();
    g->playEffectsDelayed(files({"late.mp3"}), 1, 1.0f);
    // The shared paths are filled when the call is made, not when the delay is over. The next
    // chain can therefore overwrite them, and the delayed one must keep its own list to play
    // late.mp3 at 1.0.
    EXPECT_EQ(NarrationChain::get().narrPath[0], gameDir + "late.mp3");
    g->playEffects(files({"now.mp3"}), 1);
    advanceTo(harness->time() + 2);
    EXPECT_EQ(played2d(), files({"now.mp3", "late.mp3"}));
    EXPECT_EQ(g->finishedAt.size(), 2u);
}

TEST_F(NarrationTest, ASceneGoneAwayHearsNothingOfItsChain) {
    writeSound("a.mp3", 0.5);
    writeSound("b.mp3", 0.5);
    TestGame* g = start();
    g->playEffects(files({"a.mp3", "b.mp3"}), 2);
    harness->frames(2);
    // The running scene is replaced and destroyed while a.mp3 still sounds.
    harness->director()->replaceScene(Scene::create());
    harness->frames(2);
    // The fixture's pointer refers to the destroyed scene, so it is cleared before more time
    // passes.
    game = nullptr;
    advanceTo(harness->time() + 2);
    EXPECT_EQ(played2d(), files({"a.mp3"}));
}

}  // namespace
