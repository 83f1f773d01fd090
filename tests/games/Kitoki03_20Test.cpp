// The sticker, deflating and sketch game on the demo content: presses that hit the friend and
// those that do not, the stages after three and four taps, touches off during each shrink, and
// the hand-over to the sketch.
#include <gtest/gtest.h>

#include "../framework/GameTest.h"
#include "framework/SketchLayer.h"
#include "framework/StickerLayer.h"
#include "games/GameKitoki03_20.h"

using namespace pn;
using frame_test::GameTest;
using G = GameKitoki03_20;

namespace {

const char* const kPressSound = "minigame_assets/sound/game_base_8.mp3";
const char* const kReleaseSound = "minigame_assets/sound/game_base_10.mp3";

class Kitoki03_20Test : public GameTest<G> {
  protected:
    // Plays the stickers and waits until the friend is uncovered and takes touches.
    G* reachFriend(const std::string& key = "Kitoki03_20") {
        start(key);
        advanceTo(2.1);
        for (int i = 0; i < 4; ++i) {
            drag(game->state().stickerStartPoints.at(i)->pos,
                 game->state().stickerTargetPoints.at(i)->pos);
            wait(0.1);
        }
        for (int f = 0;
             f < 60 * 15 && !(game->state().stepIndex == G::kBalloon && game->isPlayEnabled()); ++f)
            harness->frames(1);
        EXPECT_TRUE(game->isPlayEnabled());
        return game;
    }
    Node* friendNow() const { return game->state().balloonSkeleton; }
    Vec2 friendAt() const { return onScreen(friendNow()); }
    // Sounds of a press or a release (the friend's own ones included).
    size_t pressAndReleaseSounds() const {
        return effects(kPressSound) + effects(kReleaseSound) +
               effects(game->getGameDirectory() + "snd_wabo2.mp3") +
               effects(game->getGameDirectory() + "snd_wabo3.mp3");
    }
    void tapFriend() {
        tap(friendAt());
        wait(0.6);  // the shrink, then touches are on again
    }
};

TEST_F(Kitoki03_20Test, APressFartherThanTwoHundredPointsDoesNothingAtAll) {
    reachFriend();
    ASSERT_NE(friendNow(), nullptr);
    const size_t before = pressAndReleaseSounds();
    down(friendAt() + Vec2(201, 0));
    wait(0.1);
    EXPECT_FLOAT_EQ(friendNow()->getScale(), 1);
    up(friendAt() + Vec2(201, 0));
    wait(0.6);
    EXPECT_EQ(pressAndReleaseSounds(), before);
    EXPECT_FLOAT_EQ(friendNow()->getScale(), 1);
    EXPECT_TRUE(game->isPlayEnabled());

    // Within reach it inflates at once.
    down(friendAt() + Vec2(199, 0));
    EXPECT_FLOAT_EQ(friendNow()->getScale(), G::kInflate);
    EXPECT_EQ(effects(kPressSound), 1u);
    up(friendAt());
    wait(0.6);
    EXPECT_NEAR(friendNow()->getScale(), G::kInflate * G::kDeflate, 1e-4);
    EXPECT_EQ(effects(kReleaseSound), 1u);
}

// After one press on the friend, a touch elsewhere must not shrink it at its release.
TEST_F(Kitoki03_20Test, AfterAPressOnTheFriendATouchElsewhereDoesNotShrinkIt) {
    reachFriend();
    tapFriend();
    const float scale = friendNow()->getScale();
    EXPECT_FALSE(game->state().isPressed);
    tap(Vec2(60, 60));
    wait(0.6);
    EXPECT_FLOAT_EQ(friendNow()->getScale(), scale);
    EXPECT_EQ(effects(kReleaseSound), 1u);
    EXPECT_TRUE(game->isPlayEnabled());
}

TEST_F(Kitoki03_20Test, ThreeTapsThenFourMoveTheFriendThroughItsStages) {
    reachFriend();
    Node* first = friendNow();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getTag(), G::kFirstStageTag);
    tapFriend();
    tapFriend();
    EXPECT_EQ(friendNow(), first);
    tapFriend();
    Node* second = friendNow();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getParent(), game->state().stepLayers[G::kBalloon]);  // a new skeleton
    EXPECT_EQ(second->getTag(), G::kLaterStageTag);
    EXPECT_FLOAT_EQ(second->getScale(), 1);
    EXPECT_EQ(effects(game->getGameDirectory() + "snd_wabo1.mp3"), 1u);
    for (int i = 0; i < 3; ++i) {
        tapFriend();
        EXPECT_EQ(friendNow(), second);
    }
    tapFriend();
    Node* last = friendNow();
    ASSERT_NE(last, nullptr);
    EXPECT_FLOAT_EQ(last->getScale(), 1);  // a new skeleton
    EXPECT_EQ(effects(game->getGameDirectory() + "snd_wabo1.mp3"), 2u);
    // The last stage takes no touches: it floats away and the sketch is uncovered.
    EXPECT_FALSE(game->isPlayEnabled());
    tap(friendAt());
    EXPECT_FLOAT_EQ(last->getScale(), 1);
    wait(2.1 + 4.1);
    EXPECT_EQ(game->state().stepIndex, G::kSketch);
    EXPECT_EQ(game->state().stepLayers[G::kBalloon], nullptr);
    EXPECT_EQ(game->state().balloonSkeleton, nullptr);
    auto* sketch =
        dynamic_cast<SketchLayer*>(game->state().stepLayers[G::kSketch]->getChildByTag(0));
    ASSERT_NE(sketch, nullptr);
    EXPECT_TRUE(sketch->isPlayEnabled());
    EXPECT_EQ(sketch->getGoal(), 77);
    wait(8);  // the step sound, then the instruction
    EXPECT_EQ(calls("play2d", "minigame_assets/sound/narr/sketch.mp3").size() +
                  calls("play2d", game->getGameDirectory() + "narr_3.mp3").size(),
              2u);
}

TEST_F(Kitoki03_20Test, TouchesAreOffDuringEachShrink) {
    reachFriend();
    tap(friendAt());
    wait(0.25);
    EXPECT_FALSE(game->isPlayEnabled());
    const float midway = friendNow()->getScale();
    tap(friendAt());  // not heard
    EXPECT_EQ(effects(kPressSound), 1u);
    wait(0.3);
    EXPECT_TRUE(game->isPlayEnabled());
    EXPECT_LT(friendNow()->getScale(), midway);
    EXPECT_NEAR(friendNow()->getScale(), G::kInflate * G::kDeflate, 1e-4);
}

// The pause box cancels a press in progress: its air goes out as at a release, once.
TEST_F(Kitoki03_20Test, APressCancelledByThePauseBoxShrinksOnceAfterTheBox) {
    reachFriend();
    down(friendAt());
    wait(0.1);
    keyBack();
    wait(0.2);
    EXPECT_FALSE(game->state().isPressed);
    keyBack();
    wait(0.7);
    EXPECT_NEAR(friendNow()->getScale(), G::kInflate * G::kDeflate, 1e-4);
    EXPECT_EQ(effects(kReleaseSound), 1u);
    EXPECT_TRUE(game->isPlayEnabled());
}

// Without its skeletons the friend is an empty stand-in at its place: the step still plays out.
TEST_F(Kitoki03_20Test, AMissingSkeletonStillLetsTheStepBePlayedToItsEnd) {
    useKey("Kitoki03_20");
    writeGameFile("wabo_c.json", "{ not a skeleton");
    reachFriend();
    for (int i = 0; i < 7; ++i)
        tapFriend();
    EXPECT_EQ(effects(game->getGameDirectory() + "snd_wabo1.mp3"), 2u);
    wait(2.1 + 4.1);
    EXPECT_EQ(game->state().stepIndex, G::kSketch);
}

TEST_F(Kitoki03_20Test, AWholeEnglishGameEndsAfterTheSketch) {
    reachFriend("Kitoki03_20_EN");
    for (int i = 0; i < 7; ++i)
        tapFriend();
    for (int f = 0; f < 60 * 15 && game->state().stepIndex != G::kSketch; ++f)
        harness->frames(1);
    wait(4.2);
    auto* sketch =
        dynamic_cast<SketchLayer*>(game->state().stepLayers[G::kSketch]->getChildByTag(0));
    ASSERT_NE(sketch, nullptr);
    EXPECT_EQ(calls("play2d", "minigame_assets/sound/narr_EN/sticker.mp3").size(), 1u);
    sketch->endGame2();
    wait(1.1);
    EXPECT_TRUE(game->isEnding());
}

}  // namespace
