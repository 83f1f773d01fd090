// The sticker and colouring game on the demo content: the friends' cheer at each placed sticker
// and none at completion, their own end listener, and the 4 s fade over the colouring.
#include <gtest/gtest.h>

#include "../framework/GameTest.h"
#include "framework/SketchLayer.h"
#include "framework/StickerLayer.h"
#include "games/GameKitoki03_03.h"
#include "skeleton/SkeletonAnimation.h"

using namespace pn;
using frame_test::GameTest;

namespace {

const char* const kYaho = "minigame_assets/sound/character/zubi_yaho.mp3";
const char* const kThanks = "minigame_assets/sound/character/wumba_thanks.mp3";
const char* const kYahoEn = "minigame_assets/sound/character_EN/zubi_yaho.mp3";

class Kitoki03_03Test : public GameTest<GameKitoki03_03> {
  protected:
    GameKitoki03_03* play(const std::string& key = "Kitoki03_03") {
        start(key);
        advanceTo(2.1);  // the scene's fade-in takes no touches
        return game;
    }
    StickerLayer* stickers() const {
        Node* step = game->state().stepLayers[GameKitoki03_03::kStickers];
        return step ? dynamic_cast<StickerLayer*>(step->getChildByTag(0)) : nullptr;
    }
    SketchLayer* colouring() const {
        Node* step = game->state().stepLayers[GameKitoki03_03::kColouring];
        return step ? dynamic_cast<SketchLayer*>(step->getChildByTag(0)) : nullptr;
    }
    void place(int i) {
        drag(game->state().stickerStartPoints.at(i)->pos,
             game->state().stickerTargetPoints.at(i)->pos);
        wait(0.1);
    }
    SkeletonAnimation* friendOf(int who) const { return game->state().cheerSkeletons[who]; }
};

TEST_F(Kitoki03_03Test, EachPlacedStickerCheersAndTheCompletionDoesNot) {
    play();
    ASSERT_NE(stickers(), nullptr);
    ASSERT_NE(friendOf(GameKitoki03_03::kFriendD), nullptr);
    ASSERT_NE(friendOf(GameKitoki03_03::kFriendE), nullptr);
    place(0);
    EXPECT_EQ(effects(kYaho), 1u);
    EXPECT_EQ(effects(kThanks), 1u);
    for (int who : {GameKitoki03_03::kFriendD, GameKitoki03_03::kFriendE}) {
        TrackEntry* cheer = friendOf(who)->getCurrent(GameKitoki03_03::kCheerTracks[who]);
        ASSERT_NE(cheer, nullptr);
        EXPECT_EQ(cheer->getAnimationName(), "2");
        EXPECT_EQ(friendOf(who)->getCurrent(0)->getAnimationName(), "1");
    }
    // The cheer's end leads to one "1" on the rest track.
    wait(1.2);
    for (int who : {GameKitoki03_03::kFriendD, GameKitoki03_03::kFriendE}) {
        EXPECT_EQ(friendOf(who)->getCurrent(GameKitoki03_03::kCheerTracks[who]), nullptr);
        TrackEntry* rest = friendOf(who)->getCurrent(GameKitoki03_03::kRestTrack);
        ASSERT_NE(rest, nullptr);
        EXPECT_EQ(rest->getAnimationName(), "1");
    }
    for (int i = 1; i < 6; ++i)
        place(i);
    wait(1);
    EXPECT_TRUE(stickers()->isComplete());
    EXPECT_EQ(effects(kYaho), 6u);  // six stickers, no seventh cheer for the completion
    EXPECT_EQ(effects(kThanks), 6u);
}

TEST_F(Kitoki03_03Test, TheEnglishKeyCheersInEnglish) {
    play("Kitoki03_03_EN");
    place(2);
    EXPECT_EQ(effects(kYahoEn), 1u);
    EXPECT_EQ(effects("minigame_assets/sound/character_EN/wumba_thanks.mp3"), 1u);
    EXPECT_EQ(effects(kYaho), 0u);
}

// The friends' track 0 loops under every cheer; an end there (here: "1" set again, which ends
// the entry it replaces) is no code of the game and must not start a hand-over.
TEST_F(Kitoki03_03Test, AnEndOnTrackZeroDoesNotHandOver) {
    play();
    SkeletonAnimation* d = friendOf(GameKitoki03_03::kFriendD);
    SkeletonAnimation* e = friendOf(GameKitoki03_03::kFriendE);
    ASSERT_NE(d, nullptr);
    d->setAnimation(0, "1", true);
    e->setAnimation(0, "1", true);
    wait(5);
    EXPECT_EQ(game->state().stepIndex, GameKitoki03_03::kStickers);
    EXPECT_EQ(colouring(), nullptr);
    EXPECT_NE(stickers(), nullptr);

    for (int i = 0; i < 6; ++i)
        place(i);
    for (int f = 0; f < 60 * 10 && !colouring(); ++f)
        harness->frames(1);
    ASSERT_NE(colouring(), nullptr);
    // During the fade, the same end again.
    d->setAnimation(0, "1", true);
    wait(5);
    EXPECT_EQ(game->state().stepIndex, GameKitoki03_03::kColouring);
    EXPECT_EQ(game->state().stepLayers[GameKitoki03_03::kColouring]->getChildrenCount(), 1u);
    EXPECT_EQ(calls("play2d", game->getGameDirectory() + "narr_2.mp3").size(), 1u);
}

TEST_F(Kitoki03_03Test, TheColouringShowsUnderTheFadeAndIsPlayableAfterFourSeconds) {
    play();
    for (int i = 0; i < 6; ++i)
        place(i);
    double reported = 0;
    for (int f = 0; f < 60 * 10 && !colouring(); ++f) {
        harness->frames(1);
        reported = harness->time();
    }
    SketchLayer* sketch = colouring();
    ASSERT_NE(sketch, nullptr);
    EXPECT_TRUE(sketch->isVisible());
    EXPECT_FALSE(sketch->isPlayEnabled());
    Node* stickerStep = game->state().stepLayers[GameKitoki03_03::kStickers];
    ASSERT_NE(stickerStep, nullptr);
    EXPECT_GT(stickerStep->getLocalZOrder(),
              game->state().stepLayers[GameKitoki03_03::kColouring]->getLocalZOrder());

    // A stroke during the hand-over colours nothing.
    advanceTo(reported + 3);
    const Vec2 first = game->state().sketchPoints.at(0)->pos;
    drag(first, first + Vec2(300, 0), 0.3);
    EXPECT_EQ(sketch->getCount(), 0);
    advanceTo(reported + 3.95);
    EXPECT_FALSE(sketch->isPlayEnabled());
    EXPECT_NE(game->state().stepLayers[GameKitoki03_03::kStickers], nullptr);
    advanceTo(reported + 4.05);
    EXPECT_TRUE(sketch->isPlayEnabled());
    EXPECT_EQ(game->state().stepLayers[GameKitoki03_03::kStickers], nullptr);
    EXPECT_EQ(game->state().cheerSkeletons[GameKitoki03_03::kFriendD], nullptr);
    EXPECT_EQ(calls("play2d", game->getGameDirectory() + "narr_2.mp3").size(), 1u);

    // The colouring ends the game 1 s after its report.
    sketch->endGame2();
    const double done = harness->time();
    advanceTo(done + 0.95);
    EXPECT_FALSE(game->isEnding());
    advanceTo(done + 1.05);
    EXPECT_TRUE(game->isEnding());
}

}  // namespace
