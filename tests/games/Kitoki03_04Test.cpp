// The sticker and jigsaw game on the demo content: the thanks voice, the dance, the slide to
// the jigsaw and a whole game to the ending.
#include <gtest/gtest.h>

#include "../framework/GameTest.h"
#include "framework/Jigsaw_PuzzleLayer.h"
#include "framework/StickerLayer.h"
#include "games/GameKitoki03_04.h"

using namespace pn;
using frame_test::GameTest;

namespace {

// Drives the game with simulated touches and stepped frames, then checks its state, sounds and
// screen positions. Tests begin with play(), which gets them past the opening. stickers() and
// jigsaw() look their layer up afresh through the step containers, so their result is null before
// a step is built and again once it is removed. The hand-over timings are measured from the frame
// in which the jigsaw first appears.
const char* const kThanks = "minigame_assets/sound/character/wumba_thanks.mp3";
const char* const kThanksEn = "minigame_assets/sound/character_EN/wumba_thanks.mp3";

class Kitoki03_04Test : public GameTest<GameKitoki03_04> {
  protected:
    // Starts the key and presses the opening's start button once it answers.
    GameKitoki03_04* play(const std::string& key = "Kitoki03_04") {
        start(key);
        advanceTo(3.1);
        tap(Vec2(512, 307));
        wait(0.1);
        return game;
    }
    StickerLayer* stickers() const {
        Node* step = game->state().stepLayers[GameKitoki03_04::kStickers];
        return step ? dynamic_cast<StickerLayer*>(step->getChildByTag(0)) : nullptr;
    }
    Jigsaw_PuzzleLayer* jigsaw() const {
        Node* step = game->state().stepLayers[GameKitoki03_04::kJigsaw];
        return step ? dynamic_cast<Jigsaw_PuzzleLayer*>(step->getChildByTag(0)) : nullptr;
    }
    Vec2 startOf(int i) const { return game->state().stickerStartPoints.at(i)->pos; }
    Vec2 placeOf(int i) const { return game->state().stickerTargetPoints.at(i)->pos; }
    void place(int i) { drag(startOf(i), placeOf(i)); }
};

TEST_F(Kitoki03_04Test, OnlyTheRightPlacementOfTheThirdStickerSpeaks) {
    play();
    ASSERT_NE(stickers(), nullptr);
    // kThanksSticker counts from 1, while the point lists count from 0.
    const int third = GameKitoki03_04::kThanksSticker - 1;
    drag(startOf(third), placeOf(0));  // the third sticker on the first one's place
    wait(0.3);
    // Neither the right sticker on a wrong place nor another sticker on its own place may trigger
    // the voice.
    place(0);
    wait(0.6);
    EXPECT_EQ(effects(kThanks), 0u);
    place(third);
    wait(0.1);
    EXPECT_EQ(effects(kThanks), 1u);
    // The misplaced drop added nothing: the two are sticker 0 and the later correct drop.
    EXPECT_EQ(stickers()->getCount(), 2);
}

TEST_F(Kitoki03_04Test, TheEnglishKeyThanksInEnglish) {
    play("Kitoki03_04_EN");
    place(GameKitoki03_04::kThanksSticker - 1);
    wait(0.1);
    EXPECT_EQ(effects(kThanksEn), 1u);
    EXPECT_EQ(effects(kThanks), 0u);
}

TEST_F(Kitoki03_04Test, TheDanceStartsOnceWithTheLastStickerAndLoops) {
    play();
    Sprite* friendOnPicture = game->state().thanksCharacter;
    ASSERT_NE(friendOnPicture, nullptr);
    for (int i = 0; i < 6; ++i) {
        place(i);  // 0.2 s apiece: the last two settle within 0.5 s of each other
        // This holds after the sixth drag too, because that sticker has been dropped but has not
        // settled yet.
        EXPECT_EQ(friendOnPicture->getNumberOfRunningActions(), 0u);
    }
    wait(0.6);
    // One action, not two: the last stickers settling close together must not start a second
    // dance.
    EXPECT_EQ(friendOnPicture->getNumberOfRunningActions(), 1u);
    // Samples at 0, 0.3 and 0.6 s must read first, other, first, which shows that the frames
    // change and come round again.
    const std::string first = friendOnPicture->getSpriteFrameName();
    wait(0.3);
    EXPECT_NE(friendOnPicture->getSpriteFrameName(), first);
    wait(0.3);
    EXPECT_EQ(friendOnPicture->getSpriteFrameName(), first);
    EXPECT_EQ(friendOnPicture->getNumberOfRunningActions(), 1u);
}

TEST_F(Kitoki03_04Test, TheJigsawIsEnabledTwoSecondsAfterTheStickersReport) {
    play();
    for (int i = 0; i < 6; ++i)
        place(i);
    // The report builds the jigsaw in its container, still off screen.
    double reported = 0;
    // Stops at the frame that builds the jigsaw, so reported is exact to one frame. The cap of 600
    // frames turns a report that does not come into a failed assertion instead of a hang.
    for (int f = 0; f < 60 * 10 && !jigsaw(); ++f) {
        harness->frames(1);
        reported = harness->time();
    }
    ASSERT_NE(jigsaw(), nullptr);
    EXPECT_TRUE(stickers()->isEnded());
    EXPECT_EQ(game->state().stepIndex, GameKitoki03_04::kJigsaw);
    Node* container = game->state().stepLayers[GameKitoki03_04::kJigsaw];
    EXPECT_EQ(container->getPositionX(), 1024);
    EXPECT_EQ(effects(game->getGameDirectory() + "narr_2.mp3"), 0u);

    // 1.95 s and 2.02 s bracket the 2 s hand-over: still locked just before it, playable and fully
    // slid in just after.
    advanceTo(reported + 1.95);
    EXPECT_FALSE(jigsaw()->isPlayEnabled());
    advanceTo(reported + 2.02);
    EXPECT_TRUE(jigsaw()->isPlayEnabled());
    EXPECT_EQ(container->getPositionX(), 0);
    EXPECT_EQ(calls("play2d", game->getGameDirectory() + "narr_2.mp3").size(), 1u);
    EXPECT_EQ(game->state().stepLayers[GameKitoki03_04::kStickers], nullptr);
}

TEST_F(Kitoki03_04Test, ThePauseBoxSendsAHeldStickerAndAHeldPieceBack) {
    play();
    down(startOf(0));
    wait(0.1);
    // Held 150 units to the right of its place, so the sticker is still in the hand when the pause
    // box opens.
    move(placeOf(0) + Vec2(150, 0));
    wait(0.1);
    keyBack();  // the pause box ends the touch as cancelled
    wait(0.2);
    EXPECT_EQ(stickers()->getSelected(), -1);
    EXPECT_FALSE(stickers()->getPlacedStickers().at(0)->isVisible());
    // The second back key closes the box; the sticker must then be back at its start in the bar.
    keyBack();
    wait(0.2);
    EXPECT_EQ(stickers()->getBarStickers().at(0)->getPosition(), startOf(0));
    for (int i = 0; i < 6; ++i)
        place(i);
    // jigsaw() is null until the stickers report, so it is tested before isPlayEnabled() is called
    // on it.
    for (int f = 0; f < 60 * 10 && !(jigsaw() && jigsaw()->isPlayEnabled()); ++f)
        harness->frames(1);
    Jigsaw_PuzzleLayer* puzzle = jigsaw();
    ASSERT_NE(puzzle, nullptr);
    Sprite* piece = puzzle->getTrayPieces().at(0);
    Vec2 from = onScreen(piece);
    down(from);
    wait(0.1);
    move(Vec2(700, 80));
    wait(0.1);
    ASSERT_EQ(puzzle->getSelected(), 0);
    keyBack();
    wait(0.2);
    EXPECT_EQ(puzzle->getSelected(), -1);
    EXPECT_TRUE(puzzle->getTray()->isTouchEnabled());
    keyBack();
    wait(0.3);
    EXPECT_TRUE(piece->isVisible());
    // A piece's tag is the index of its counterpart on the board, which must stay hidden because
    // the piece was not placed.
    EXPECT_FALSE(puzzle->getBoardPieces().at(static_cast<size_t>(piece->getTag()))->isVisible());
}

TEST_F(Kitoki03_04Test, AWholeGameEndsInTheEnding) {
    play();
    for (int i = 0; i < 6; ++i)
        place(i);
    for (int f = 0; f < 60 * 10 && !(jigsaw() && jigsaw()->isPlayEnabled()); ++f)
        harness->frames(1);
    Jigsaw_PuzzleLayer* puzzle = jigsaw();
    ASSERT_NE(puzzle, nullptr);
    for (int placed = 0; placed < 9; ++placed) {
        // A placed piece leaves the tray list, so index 0 yields the next one in each of the nine
        // rounds.
        Sprite* piece = puzzle->getTrayPieces().at(0);
        // getTarget() counts from 1, so the piece with tag 0 asks for target 1. The result is in
        // the layer's coordinates, while drag() needs a screen point.
        Vec2 target = puzzle->convertToWorldSpace(puzzle->getTarget(piece->getTag() + 1));
        drag(onScreen(piece), target, 0.3);
        wait(0.1);
    }
    EXPECT_EQ(puzzle->getCount(), 9);
    wait(1 + 1 + 2 + 1 + 0.2);  // the fade, the frame's 2 s, then 1 s to the ending
    EXPECT_TRUE(game->isEnding());
    EXPECT_EQ(game->state().stepLayers[GameKitoki03_04::kJigsaw], nullptr);
}

}  // namespace
