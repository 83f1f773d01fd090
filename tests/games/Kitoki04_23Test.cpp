// The sticker and odd-one-out game on the demo content: the picture that belongs stays, four
// removals end a stage, the voices of each stage and language, and a whole game.
#include <gtest/gtest.h>

#include "../framework/GameTest.h"
#include "framework/PlayKit.h"
#include "framework/StickerLayer.h"
#include "games/GameKitoki04_23.h"

using namespace pn;
using frame_test::GameTest;

namespace {

// Builds the path of a shared character voice: "kitoki", "cry" and true give
// minigame_assets/sound/character_EN/kitoki_cry.mp3.
std::string voice(const std::string& who, const std::string& what, bool english = false) {
    return "minigame_assets/sound/character" + std::string(english ? "_EN" : "") + "/" + who + "_" +
           what + ".mp3";
}

// Fixture for a game that alternates stickers and pictures twice. The sticker helpers take a step,
// and the picture helpers work on whatever findPictures holds at the moment.
class Kitoki04_23Test : public GameTest<GameKitoki04_23> {
  protected:
    StickerLayer* stickers(int step) const {
        Node* layer = game->state().stepLayers[step];
        return layer ? dynamic_cast<StickerLayer*>(layer->getChildByTag(0)) : nullptr;
    }
    // The step chooses the layer that must exist and the set chooses the points, so the two have
    // to match: kStickersA goes with set 0, kStickersB with set 1. The points are passed to drag
    // unconverted, as screen positions.
    void placeAll(int step, int set) {
        StickerLayer* layer = stickers(step);
        ASSERT_NE(layer, nullptr);
        for (int i = 0; i < 5; ++i)
            drag(game->state().stickerStartPoints[set].at(i)->pos,
                 game->state().stickerTargetPoints[set].at(i)->pos);
    }
    // Runs until the step's pictures can be tapped.
    void untilStage(int step) {
        // Both conditions are needed: the step index can move on while touches are still disabled,
        // as it does after the fourth removal. Gives up after 1200 frames.
        for (int f = 0; f < 60 * 20 && !(game->state().stepIndex == step && game->canPlay()); ++f)
            harness->frames(1);
        ASSERT_EQ(game->state().stepIndex, step);
        ASSERT_TRUE(game->canPlay());
    }
    // Finds a picture by its name, such as find_b for 'b', and returns null when the list no
    // longer holds it.
    Sprite* picture(char letter) const {
        for (Sprite* p : game->state().findPictures)
            if (p->getName() == std::string("find_") + letter) return p;
        return nullptr;
    }
    void tapPicture(char letter) {
        // Looked up at the time of the tap, so tapping a picture that was already removed fails
        // the test with its letter.
        Sprite* p = picture(letter);
        ASSERT_NE(p, nullptr) << letter;
        const Rect box = p->getBoundingBox();
        tap(p->getParent()->convertToWorldSpace(Vec2(box.getMidX(), box.getMidY())));
    }
    void toStageA(const std::string& key = "Kitoki04_23") {
        start(key);
        wait(0.1);
        placeAll(GameKitoki04_23::kStickersA, 0);
        untilStage(GameKitoki04_23::kPicturesA);
    }
};

TEST_F(Kitoki04_23Test, ThePictureThatBelongsIsNeverRemoved) {
    toStageA();
    // Repeated to show that a refused tap changes nothing lasting: after three, five pictures
    // remain, none counts as removed and taps are still accepted.
    for (int i = 0; i < 3; ++i) {
        tapPicture('a');
        wait(0.6);
    }
    ASSERT_NE(picture('a'), nullptr);
    EXPECT_EQ(picture('a')->getTag(), GameKitoki04_23::kBelongs);
    EXPECT_EQ(game->state().findPictures.size(), 5u);
    EXPECT_EQ(game->state().removedCount, 0);
    EXPECT_EQ(effects(voice("kitoki", "cry")), 3u);
    EXPECT_EQ(effects(kit::kWrongSound), 3u);
    EXPECT_TRUE(game->canPlay());
}

TEST_F(Kitoki04_23Test, FourRemovalsEndAStageAndLeadToTheSecondStickers) {
    toStageA();
    tap(Vec2(40, 300));  // the background
    EXPECT_EQ(effects("minigame_assets/sound/game_base_5.mp3"), 1u);
    // Tapped without waiting in between: the count and the voices must follow at the tap itself,
    // not after an animation.
    for (char letter : {'b', 'c', 'd'})
        tapPicture(letter);
    EXPECT_EQ(game->state().removedCount, 3);
    EXPECT_EQ(effects(voice("kitoki", "smile")), 3u);
    const size_t successes = effects(kit::kSuccessSound);  // the stickers' end played it once
    // The fourth removal ends the stage within the same tap, so the checks below run before any
    // further time passes. Play is off and the step index already names the next stickers.
    tapPicture('e');
    EXPECT_EQ(game->state().removedCount, 4);
    EXPECT_FALSE(game->isPlayEnabled());
    EXPECT_EQ(effects(kit::kSuccessSound), successes + 1);
    EXPECT_EQ(effects(voice("kitoki", "yaho")), 1u);
    EXPECT_EQ(game->state().stepIndex, GameKitoki04_23::kStickersB);
    ASSERT_NE(game->state().findPictures.size(), 0u);
    EXPECT_EQ(game->state().findPictures.at(0)->getName(), "find_a");

    StickerLayer* next = stickers(GameKitoki04_23::kStickersB);
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(next->isPlayEnabled());
    wait(3 + 1 + 0.05);  // 3 s, then the 1 s slide
    EXPECT_TRUE(next->isPlayEnabled());
    EXPECT_EQ(calls("play2d", game->getGameDirectory() + "narr_3.mp3").size(), 1u);
}

TEST_F(Kitoki04_23Test, TheSecondStageSpeaksWithTheSecondCharacterAndTheGameEnds) {
    toStageA();
    for (char letter : {'b', 'c', 'd', 'e'})
        tapPicture(letter);
    // Just over the 3 s pause and 1 s slide; before that the new stickers are not enabled and the
    // drags would come too early.
    wait(4.1);
    placeAll(GameKitoki04_23::kStickersB, 1);
    untilStage(GameKitoki04_23::kPicturesB);
    // The wrong picture first, then the removals, so that each kind of voice is checked for the
    // second character.
    tapPicture('a');
    EXPECT_EQ(effects(voice("zubi", "cry")), 1u);
    for (char letter : {'b', 'c', 'd'})
        tapPicture(letter);
    EXPECT_EQ(effects(voice("zubi", "smile")), 3u);
    EXPECT_EQ(effects(voice("kitoki", "smile")), 3u);  // from stage A only
    tapPicture('e');
    EXPECT_EQ(effects(voice("zubi", "yaho")), 1u);
    // The last removal does not end the game at once; the ending has come 4.1 s later.
    EXPECT_FALSE(game->isEnding());
    wait(3 + 1 + 0.1);
    EXPECT_TRUE(game->isEnding());
}

TEST_F(Kitoki04_23Test, TheEnglishKeySpeaksEnglish) {
    toStageA("Kitoki04_23_EN");
    tapPicture('a');
    tapPicture('b');
    EXPECT_EQ(effects(voice("kitoki", "cry", true)), 1u);
    EXPECT_EQ(effects(voice("kitoki", "smile", true)), 1u);
    // The plain path must stay unused, which shows that the English voice replaces the other one
    // and is not played on top of it.
    EXPECT_EQ(effects(voice("kitoki", "smile")), 0u);
}

}  // namespace
