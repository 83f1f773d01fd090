// The toad song fire game on the demo content: the aim of the hose, the drops, the fire's
// strength over two fires, the refused touches once both are out, the jigsaw cut from a frame of
// the game's sheet, the hand-overs and a whole game.
#include <gtest/gtest.h>

#include <cmath>

#include "../framework/GameTest.h"
#include "framework/Jigsaw_PuzzleLayer.h"
#include "framework/PlayKit.h"
#include "framework/StickerLayer.h"
#include "games/GameSongToad.h"
#include "nodes/SpriteFrameCache.h"
#include "skeleton/SkeletonAnimation.h"

using namespace pn;
using frame_test::GameTest;

namespace {

class SongToadTest : public GameTest<GameSongToad> {
  protected:
    GameSongToad* play() {
        start("SongToad");
        wait(2.2);  // past the scene's fade-in
        return game;
    }
    Vec2 nozzle() const { return onScreen(game->state().nozzle); }
    // A point `degrees` from the nozzle's horizontal, `length` points away.
    Vec2 aimAt(float degrees, float length = 300) const {
        const float r = degrees * 3.14159265f / 180;
        return nozzle() + Vec2(std::cos(r), std::sin(r)) * length;
    }
    // Lands drops on the house directly, as many as asked.
    void hits(int n) {
        for (int i = 0; i < n; ++i)
            game->checkWater(nullptr, true);
    }
    std::string file(const char* name) const { return game->getGameDirectory() + name; }
    template <class Layer>
    Layer* activity(int step) const {
        Node* layer = game->state().stepLayers[step];
        return layer ? dynamic_cast<Layer*>(layer->getChildByTag(0)) : nullptr;
    }
};

TEST_F(SongToadTest, TheHoseSpraysOnlyInFrontOfTheNozzleWithinThirtyDegrees) {
    play();
    struct Case {
        const char* what;
        Vec2 offset;  // from the nozzle; zero: use the angle
        float degrees;
        bool sprays;
    };
    const Case cases[] = {
        {"level", {}, 0, true},
        {"29.9 up", {}, 29.9f, true},
        {"29.9 down", {}, -29.9f, true},
        {"30 up", {}, 30, false},
        {"30 down", {}, -30, false},
        {"behind, nearly level", {}, 175, false},
        {"behind and below", {}, -170, false},
        {"straight above", {0, 200}, 0, false},
        {"straight below", {0, -200}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Vec2 at = c.offset == Vec2() ? aimAt(c.degrees) : nozzle() + c.offset;
        const int before = game->state().drops;
        down(at);
        wait(0.2);
        EXPECT_EQ(game->state().spraying, c.sprays);
        EXPECT_EQ(game->state().drops > before, c.sprays);
        // Whatever the aim, the holders take the spraying pose at the start of a touch.
        EXPECT_EQ(game->state().holders[0]->getTag(), GameSongToad::kSpraying);
        if (c.sprays) {
            EXPECT_NEAR(game->state().nozzle->getRotation(), -c.degrees, 0.01f);
            EXPECT_TRUE(std::isfinite(game->state().nozzle->getRotation()));
        }
        up(at);
        wait(0.1);
        EXPECT_FALSE(game->state().spraying);
        EXPECT_EQ(game->state().holders[0]->getTag(), GameSongToad::kIdle);
    }
}

TEST_F(SongToadTest, MovingIntoRangeStartsTheJetAndItsSoundOnce) {
    play();
    const std::string spray = file("snd_fire1.mp3");
    down(nozzle() + Vec2(0, 200));  // straight above
    wait(0.1);
    EXPECT_EQ(effects(spray), 0u);
    move(aimAt(10));
    wait(0.1);
    move(aimAt(12));
    wait(0.1);
    EXPECT_TRUE(game->state().spraying);
    EXPECT_EQ(effects(spray), 1u);
    move(aimAt(60));
    wait(0.1);
    EXPECT_FALSE(game->state().spraying);
    EXPECT_EQ(game->state().spraySound, -1);
    EXPECT_EQ(game->state().holders[1]->getTag(), GameSongToad::kIdle);
    up(aimAt(60));
}

TEST_F(SongToadTest, TwoDropsEveryTwoHundredthsOfASecondFlyToTheAim) {
    play();
    const Vec2 house(730, 315);
    down(house);
    wait(0.5);
    up(house);
    const int drops = game->state().drops;
    // At 60 frames a second the timer passes 0.02 s every second frame.
    EXPECT_GE(drops, 28);
    EXPECT_LE(drops, 32);
    EXPECT_EQ(drops % 2, 0);
    wait(1);
    // Aimed at the middle of the house every drop lands on it (the spread is 5 points plus 5
    // per 50 points of distance), so each one weakened the fire.
    EXPECT_EQ(game->state().fireSkeleton->getTag(), GameSongToad::kFullFire - drops);
}

TEST_F(SongToadTest, EachFireTakesTwoHundredAndFiveHits) {
    play();
    hits(204);
    EXPECT_EQ(game->state().fireLevel, 1);
    EXPECT_EQ(game->state().fireSkeleton->getTag(), 51);
    EXPECT_EQ(game->state().fireSkeleton->getOpacity(), 51);
    hits(1);
    EXPECT_EQ(game->state().fireLevel, 2);
    EXPECT_EQ(game->state().fireSkeleton->getTag(), GameSongToad::kFullFire);
    EXPECT_EQ(game->state().fireSkeleton->getOpacity(), 255);
    EXPECT_EQ(game->state().firePicture->getSpriteFrameName(), "fire_b_2.png");
    EXPECT_EQ(calls("play2d", file("snd_fire2.mp3")).size(), 1u);
    hits(204);
    EXPECT_EQ(game->state().fireLevel, 2);
    // A miss splashes and leaves the fire as it is.
    game->checkWater(nullptr, false);
    EXPECT_EQ(game->state().fireSkeleton->getTag(), 51);
    hits(1);
    EXPECT_EQ(game->state().fireLevel, GameSongToad::kAllOut);
    EXPECT_EQ(game->state().step, GameSongToad::kJigsaw);
    EXPECT_EQ(game->state().firePicture->getSpriteFrameName(), "fire_b_3.png");
    // Further drops are splashes only.
    hits(3);
    EXPECT_EQ(game->state().fireSkeleton->getTag(), GameSongToad::kFullFire);
}

TEST_F(SongToadTest, TouchesAreRefusedOnceBothFiresAreOut) {
    play();
    hits(410);
    ASSERT_EQ(game->state().fireLevel, GameSongToad::kAllOut);
    const int drops = game->state().drops;
    down(Vec2(730, 315));
    wait(0.3);
    EXPECT_FALSE(game->state().spraying);
    EXPECT_EQ(game->state().drops, drops);
    EXPECT_EQ(game->state().holders[0]->getTag(), GameSongToad::kIdle);
    EXPECT_EQ(effects(file("snd_fire1.mp3")), 0u);
    up(Vec2(730, 315));
}

TEST_F(SongToadTest, TheJigsawIsCutFromItsFrameAndSlidesInFourSecondsAfterTheLastHit) {
    play();
    hits(410);
    const double out = harness->time();
    wait(1.9);
    EXPECT_EQ(effects(kit::kSuccessSound), 0u);
    wait(0.2);
    EXPECT_EQ(effects(kit::kSuccessSound), 1u);
    wait(1);  // 3 s: the jigsaw is built off screen
    auto* puzzle = activity<Jigsaw_PuzzleLayer>(GameSongToad::kJigsaw);
    ASSERT_NE(puzzle, nullptr);
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName("puzzle_a.png");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(puzzle->getPicture()->getContentSize(), frame->getOriginalSize());
    // The pieces show the frame's own part of the sheet, never the whole sheet.
    for (Sprite* piece : puzzle->getBoardPieces()) {
        Node* inside = findIn(piece, [&](Node* n) {
            auto* s = dynamic_cast<Sprite*>(n);
            return s && s != piece && s->getTexture() == frame->getTexture() &&
                   s->getContentSize() == frame->getOriginalSize();
        });
        EXPECT_NE(inside, nullptr);
    }
    EXPECT_FALSE(puzzle->isPlayEnabled());
    advanceTo(out + 4.95);
    EXPECT_FALSE(puzzle->isPlayEnabled());
    advanceTo(out + 5.05);
    EXPECT_TRUE(puzzle->isPlayEnabled());
    EXPECT_EQ(game->state().stepLayers[GameSongToad::kFire], nullptr);
}

TEST_F(SongToadTest, AWholeGameEndsInTheEnding) {
    play();
    hits(410);
    wait(5.2);
    auto* puzzle = activity<Jigsaw_PuzzleLayer>(GameSongToad::kJigsaw);
    ASSERT_NE(puzzle, nullptr);
    ASSERT_TRUE(puzzle->isPlayEnabled());
    for (int placed = 0; placed < 9; ++placed) {
        Sprite* piece = puzzle->getTrayPieces().at(0);
        drag(onScreen(piece), puzzle->convertToWorldSpace(puzzle->getTarget(piece->getTag() + 1)),
             0.3);
        wait(0.1);
    }
    EXPECT_EQ(puzzle->getCount(), 9);
    auto* stickers = activity<StickerLayer>(GameSongToad::kStickers);
    for (int f = 0; f < 60 * 10 && !stickers; ++f) {
        harness->frames(1);
        stickers = activity<StickerLayer>(GameSongToad::kStickers);
    }
    ASSERT_NE(stickers, nullptr);
    EXPECT_TRUE(stickers->isPlayEnabled());
    for (int f = 0; f < 60 * 5 && game->state().stepLayers[GameSongToad::kJigsaw]; ++f)
        harness->frames(1);
    EXPECT_EQ(game->state().stepLayers[GameSongToad::kStickers]->getPositionX(), 0);
    for (int i = 0; i < GameSongToad::kStickerCount; ++i) {
        drag(game->state().startPlaces.at(i)->pos, game->state().targetPlaces.at(i)->pos);
        wait(0.1);
    }
    EXPECT_EQ(stickers->getCount(), 6);
    wait(1 + 1 + 2 + 1 + 0.2);
    EXPECT_TRUE(game->isEnding());
    EXPECT_EQ(game->state().stepLayers[GameSongToad::kStickers], nullptr);
}

}  // namespace
