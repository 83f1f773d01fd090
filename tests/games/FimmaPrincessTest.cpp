// The princess game on the demo content: the title's hover, the pick, the host's video and its
// end (also with no scene left), the first scene, both choices and the English key.
#include <gtest/gtest.h>

#include <thread>

#include "../framework/GameTest.h"
#include "core/Director.h"
#include "games/GameFimmaPrincess.h"
#include "nodes/Menu.h"
#include "platform/HostBridge.h"

using namespace pn;
using frame_test::GameTest;

namespace {

// The path has no language suffix, and the English test below relies on that: with the _EN key it
// still expects its voices here.
std::string voice(const std::string& name) {
    return "minigame_assets/sound/character/" + name + ".mp3";
}

// The tests drive the game by touches and waits, then read the outcome from its state, the
// recorded sounds and the calls made to the host. A full round is startTitle, pickAndWatch,
// untilChoice, choose, in that order, because each helper needs the step that the one before it
// leaves behind.
class FimmaPrincessTest : public GameTest<GameFimmaPrincess> {
  protected:
    const GameFimmaPrincess::State& s() const { return game->state(); }
    GameFimmaPrincess* startTitle(const std::string& key = "FimmaPrincess") {
        start(key);
        wait(0.1);
        EXPECT_TRUE(game->canPlay());
        return game;
    }
    // The title figure of a letter (a to f), or null.
    SkeletonAnimation* figure(char letter) const {
        // The list holds the figures of the current step, so the title's names are found only
        // while the title shows. at() uses the result unchecked and must not be called in a later
        // step.
        for (SkeletonAnimation* f : s().skeletons)
            if (f->getName() == std::string("op_") + letter) return f;
        return nullptr;
    }
    static Vec2 centre(Node* n) {
        // The zero-length update refreshes the node without moving its animation on. The box is in
        // the parent's space, so it is the parent that converts its middle to world space, and the
        // node must have one.
        n->update(0);
        const Rect box = n->getBoundingBox();
        return n->getParent()->convertToWorldSpace(Vec2(box.getMidX(), box.getMidY()));
    }
    Vec2 at(char letter) const { return centre(figure(letter)); }
    // Picks the figure, lets the 2 s pass, and ends the host's video from the host's side.
    void pickAndWatch(char letter) {
        tap(at(letter));
        wait(2.1);
        // A failed ASSERT leaves only this helper, not the calling test, so later failures in a
        // test may just follow from this one.
        ASSERT_EQ(s().step, GameFimmaPrincess::kVideo);
        HostBridge::nativeCppEndVideo();
        wait(3.1);  // the first scene after 1 s, touches after 2 s more
        ASSERT_EQ(s().step, GameFimmaPrincess::kFirstScene);
        ASSERT_TRUE(game->canPlay());
    }
    // Stops at the first frame of the choice. The bound is 60 * 30 = 1800 frames, 30 s at 60
    // frames a second, so a narration that never ends fails the test instead of hanging it.
    void untilChoice() {
        for (int f = 0; f < 60 * 30 && s().step != GameFimmaPrincess::kChoice; ++f)
            harness->frames(1);
        ASSERT_EQ(s().step, GameFimmaPrincess::kChoice);
    }
    void choose(int tag) {
        ASSERT_NE(s().choiceMenu, nullptr);
        tapNode(s().choiceMenu->getChildByTag(tag));
    }
    // Lists the requested videos in call order. A call without arguments becomes an empty name, so
    // it still shows up in a comparison.
    std::vector<std::string> videos() const {
        std::vector<std::string> out;
        for (const auto& c : host.callsOf("makeVideoView"))
            out.push_back(c.args.empty() ? "" : c.args[0]);
        return out;
    }
};

// The finger goes down once and stays down through the whole table, so each row starts from the
// hover the row before it left. Reordering rows changes what they mean.
TEST_F(FimmaPrincessTest, HoverFollowsTheFingerAndNeverReactsTwice) {
    startTitle();
    struct Step {
        const char* what;
        char moveTo;  // letter of the figure the finger moves onto; 0: empty ground
        int hovered;  // letter hovered after the move, 0 none
    };
    // Empty ground: the left edge at mid-height holds no figure.
    const Step table[] = {
        {"enter c", 'c', 'c'},
        {"stay on c", 'c', 'c'},
        {"move to d leaves c", 'd', 0},
        {"a later move picks d", 'd', 'd'},
        {"onto ground", 0, 0},
        {"figure a never reacts", 'a', 0},
        {"still a", 'a', 0},
        {"enter e", 'e', 'e'},
    };
    const Vec2 ground(20, 300);
    down(ground);
    EXPECT_EQ(s().hovered, -1);
    for (const Step& st : table) {
        // One move changes the hover by one stage: going from c to d first clears c, and only the
        // next move picks up d. The position is worked out anew for each row, as a hovered figure
        // is scaled.
        move(st.moveTo ? at(st.moveTo) : ground);
        harness->frames(1);
        // The hover is an index into the skeletons, -1 for none. The name turns it into a letter:
        // "op_c" has 'c' at position 3.
        const char hovered =
            s().hovered < 0 ? 0 : s().skeletons.at(static_cast<size_t>(s().hovered))->getName()[3];
        EXPECT_EQ(hovered, st.hovered) << st.what;
        for (char l = 'a'; l <= 'f'; ++l)
            EXPECT_FLOAT_EQ(figure(l)->getScale(), l == st.hovered ? 1.2f : 1.0f)
                << st.what << ", figure " << l;
    }
    up(at('e'));
    // The selection numbers the characters, not the letters: e gives 3 here, and c gives 1 in the
    // fade test.
    EXPECT_EQ(s().selected, 3);  // e is wabo
    EXPECT_EQ(effects(voice("wabo_yaho")), 1u);
    EXPECT_FALSE(game->canPlay());
}

TEST_F(FimmaPrincessTest, ATouchEndingWithoutAHoverDoesNothing) {
    startTitle();
    down(Vec2(20, 300));
    up(Vec2(20, 300));
    tap(at('a'));
    // Longer than the 2 s between a pick and its video, so a wrong pick would have shown by now.
    wait(2.5);
    EXPECT_EQ(s().step, GameFimmaPrincess::kTitle);
    EXPECT_EQ(s().selected, -1);
    EXPECT_TRUE(game->canPlay());
    EXPECT_TRUE(videos().empty());
}

TEST_F(FimmaPrincessTest, BadThenGoodWithAnotherCharacter) {
    startTitle();
    pickAndWatch('c');  // kitoki
    EXPECT_EQ(videos(), std::vector<std::string>{"kitoki"});
    EXPECT_FALSE(Director::getInstance()->isPaused());
    untilChoice();
    choose(GameFimmaPrincess::kBad);
    EXPECT_EQ(effects(voice("kitoki_cry")), 1u);
    EXPECT_FALSE(s().choiceMenu->isEnabled());
    wait(2.1);
    EXPECT_EQ(s().step, GameFimmaPrincess::kTitle);
    wait(2.1);  // the title's fade
    ASSERT_TRUE(game->canPlay());

    // Zubi brings wumba's voice along, started first.
    const size_t before = effectsPlayed().size();
    // The first round has already played effects, so only the two that follow this count are
    // compared, in order.
    pickAndWatch('b');
    const std::vector<std::string> played = effectsPlayed();
    ASSERT_GE(played.size(), before + 2);
    std::vector<std::string> yaho(played.begin() + static_cast<long>(before),
                                  played.begin() + static_cast<long>(before) + 2);
    EXPECT_EQ(yaho, (std::vector<std::string>{voice("wumba_yaho"), voice("zubi_yaho")}));
    EXPECT_EQ(videos(), (std::vector<std::string>{"kitoki", "zubi"}));
    untilChoice();
    choose(GameFimmaPrincess::kGood);
    EXPECT_EQ(effects(voice("zubi_thanks")), 1u);
    wait(3.1);
    ASSERT_TRUE(game->isEnding());
    // A reverse search limited to position 0 gives 0 only when the text starts with the name. An
    // empty name would match too, hence the next check.
    EXPECT_EQ(game->getEdText().rfind(game->text("zubi"), 0), 0u) << game->getEdText();
    EXPECT_FALSE(game->text("zubi").empty());
    wait(1.6);
    const auto narration = played2d();
    EXPECT_NE(
        std::find(narration.begin(), narration.end(), game->getGameDirectory() + "narr_zubi_3.mp3"),
        narration.end());
}

TEST_F(FimmaPrincessTest, NothingIsPickedWhileTheTitleFadesInAfterABadChoice) {
    startTitle();
    pickAndWatch('c');  // kitoki
    untilChoice();
    choose(GameFimmaPrincess::kBad);
    EXPECT_FALSE(game->canPlay());  // from the bad item on
    wait(2.1);
    ASSERT_EQ(s().step, GameFimmaPrincess::kTitle);
    wait(0.3);  // 0.4 s into the title's 2 s fade
    // Counted just before the tap, so that the checks below see only what this tap adds.
    const size_t yahos = effects(voice("tusko_yaho"));
    tap(at('d'));
    // Ends the fade (0.4 + 2.1 = 2.5 s of 2 s) and also outlasts the 2 s after which a wrongly
    // accepted pick would ask for its video.
    wait(2.1);
    EXPECT_EQ(s().selected, 1) << "still kitoki: the tap in the fade picked nothing";
    EXPECT_EQ(effects(voice("tusko_yaho")), yahos);
    ASSERT_EQ(s().step, GameFimmaPrincess::kTitle);
    EXPECT_EQ(videos(), std::vector<std::string>{"kitoki"});
    ASSERT_TRUE(game->canPlay());  // the fade has ended
    // The same tap now works, which shows that the fade refused the earlier one and not a missed
    // figure.
    tap(at('d'));
    EXPECT_EQ(effects(voice("tusko_yaho")), yahos + 1);
}

TEST_F(FimmaPrincessTest, TheEndingSaysTheCharactersLineThenItsOwnNarration) {
    startTitle();
    pickAndWatch('c');  // kitoki
    untilChoice();
    choose(GameFimmaPrincess::kGood);
    wait(3.1);
    ASSERT_TRUE(game->isEnding());
    const std::string line = game->getGameDirectory() + "narr_kitoki_3.mp3";
    const std::string ending = game->getGameDirectory() + "narr_ed.mp3";
    const double endAt = harness->time();
    wait(1.6);
    ASSERT_EQ(calls("play2d", line).size(), 1u);
    const AudioCall said = calls("play2d", line).at(0);
    // The wait of 3.1 s may run slightly past the start of the ending, so the line can come up to
    // 0.1 s early against endAt.
    EXPECT_NEAR(said.time, endAt + 1.5, 0.1);
    EXPECT_TRUE(calls("play2d", ending).empty()) << "not over the character's line";
    const double length = AudioMonitor::sound(said.id)->duration;
    // The check for silence above means something only if the line is still playing about 0.1 s
    // after its start.
    ASSERT_GT(length, 0.2);
    wait(length + 0.2);
    ASSERT_EQ(calls("play2d", ending).size(), 1u);
    EXPECT_NEAR(calls("play2d", ending).at(0).time, said.time + length, 0.05);
}

TEST_F(FimmaPrincessTest, TappingAFigureInTheFirstSceneAnimatesItAndSmiles) {
    startTitle();
    pickAndWatch('b');  // zubi
    ASSERT_EQ(s().skeletons.size(), 1u);
    SkeletonAnimation* zubi = s().skeletons.at(0);
    tap(centre(zubi));
    ASSERT_NE(zubi->getCurrent(1), nullptr);
    EXPECT_EQ(calls("play2d", voice("zubi_smile")).size(), 1u);
    EXPECT_EQ(calls("play2d", voice("wumba_smile")).size(), 1u);
    const int first = s().smileSound;
    EXPECT_NE(first, -1);
    tap(centre(zubi));
    // A second tap must stop the running smile before it starts its own; the id changes because it
    // is a new sound.
    EXPECT_EQ(AudioMonitor::state(first), SoundState::Stopped);
    EXPECT_NE(s().smileSound, first);
    // Once "2" has played the figure loops "1" on track 0 again.
    wait(1.5);
    EXPECT_EQ(zubi->getCurrent(1), nullptr);
    ASSERT_NE(zubi->getCurrent(0), nullptr);
}

TEST_F(FimmaPrincessTest, AFirstSceneNarrationThatDoesNotPlayStillLeadsToTheChoice) {
    // Set before the scene is reached. The choice must then come by itself, not wait for the end
    // of a sound that never started.
    AudioMonitor::setUnplayable("minigame_assets/game_FimmaPrincess/narr_tusko_1.mp3");
    startTitle();
    pickAndWatch('d');  // tusko
    wait(2.5);          // the narration would start after 2 s
    EXPECT_EQ(s().step, GameFimmaPrincess::kChoice);
}

TEST_F(FimmaPrincessTest, AVideoEndWithNoPrincessSceneDoesNothing) {
    startTitle();
    EXPECT_EQ(GameFimmaPrincess::current(), game);
    harness->run(Scene::create());  // the princess scene goes
    harness->frames(2);
    // The game went with its scene, so the fixture's pointer must not be used again.
    game = nullptr;
    EXPECT_EQ(GameFimmaPrincess::current(), nullptr);
    // Paused by hand to show that a video end resumes the Director even with no game to receive
    // it.
    Director::getInstance()->pause();
    HostBridge::nativeCppEndVideo();
    harness->frames(2);
    EXPECT_FALSE(Director::getInstance()->isPaused());
}

TEST_F(FimmaPrincessTest, AVideoEndFromTheHostsThreadRunsOnTheMainThread) {
    startTitle();
    tap(at('f'));  // dalidali
    wait(2.1);
    ASSERT_EQ(s().step, GameFimmaPrincess::kVideo);
    Director::getInstance()->pause();  // as a host may while its video plays
    std::thread hostThread([] { HostBridge::nativeCppEndVideo(); });
    hostThread.join();
    // The join guarantees that the host's call has returned, and no frame has run since, so the
    // step can only have changed on the wrong thread.
    EXPECT_EQ(s().step, GameFimmaPrincess::kVideo);  // nothing ran on the host's thread
    // The handed-over work has to run while the Director is still paused, since it is what resumes
    // it.
    wait(1.1);
    EXPECT_FALSE(Director::getInstance()->isPaused());
    EXPECT_EQ(s().step, GameFimmaPrincess::kFirstScene);
}

TEST_F(FimmaPrincessTest, StrayAndRepeatedVideoEndsAreIgnored) {
    startTitle();
    HostBridge::nativeCppEndVideo();  // nothing asked for a video
    wait(1.5);
    EXPECT_EQ(s().step, GameFimmaPrincess::kTitle);
    tap(at('e'));
    wait(2.1);
    HostBridge::nativeCppEndVideo();
    // The second end arrives before any frame has run, so it must not start the first scene again.
    HostBridge::nativeCppEndVideo();
    wait(4);
    EXPECT_EQ(s().step, GameFimmaPrincess::kFirstScene);
}

TEST_F(FimmaPrincessTest, TheEnglishKeyUsesItsOwnDirectoryAndTheSameVoices) {
    startTitle("FimmaPrincess_EN");
    EXPECT_TRUE(game->isEnglish());
    pickAndWatch('f');  // dalidali: its voice files are named "dalidalie"
    EXPECT_EQ(effects(voice("dalidalie_yaho")), 1u);
    untilChoice();
    choose(GameFimmaPrincess::kGood);
    EXPECT_EQ(effects(voice("dalidalie_thanks")), 1u);
    wait(3.1);
    ASSERT_TRUE(game->isEnding());
    EXPECT_EQ(game->getGameDirectory(), "minigame_assets/game_FimmaPrincess_EN/");
    EXPECT_EQ(game->getEdText().rfind("Princess Dalidali", 0), 0u) << game->getEdText();
}

}  // namespace
