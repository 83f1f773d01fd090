// The game template: a right drop, a missed one, a drag cancelled by the pause box, stray
// touches, the English key and a whole game to the ending.
#include <gtest/gtest.h>

#include <string>

#include "../framework/GameTest.h"
#include "games/GameTemplate.h"

using namespace pn;

namespace {

// Plays the template game with simulated touches and checks its state, sounds and ending. Each
// test first calls startPlaying, because touches only count once the game can be played, then aims
// with piece() and spot(). Both read live positions from the game's state, so a test that expects
// a return home saves the position before touching anything.
class TemplateTest : public frame_test::GameTest<GameTemplate> {
  protected:
    // Starts `key` and waits (at most 20 s) until the piece can be played.
    GameTemplate* startPlaying(const std::string& key = "Template") {
        GameTemplate* g = start(key);
        for (int frames = 0; g && !g->canPlay() && frames < 1200; ++frames)
            wait(1.0 / 60);
        EXPECT_TRUE(g && g->canPlay()) << "play never started";
        return g;
    }
    Vec2 piece() const { return game->state().pieces.at(0)->getPosition(); }
    Vec2 spot() const { return game->state().spots.at(0)->getPosition(); }
};

TEST_F(TemplateTest, APieceDroppedOnItsSpotStaysThere) {
    GameTemplate* g = startPlaying();
    // One point inside kReach, so the piece equals the spot below only if the game snaps it there.
    drag(piece(), spot() + Vec2(GameTemplate::kReach - 1, 0));
    EXPECT_EQ(g->state().placed, 1);
    EXPECT_EQ(piece(), spot());
    EXPECT_EQ(g->state().pieces.at(0)->getTag(), GameTemplate::kPlaced);
    EXPECT_EQ(effects(kit::kClickSound), 1u);
    EXPECT_FALSE(g->isPlayEnabled());
}

TEST_F(TemplateTest, APieceDroppedOutOfReachGoesHome) {
    GameTemplate* g = startPlaying();
    Vec2 home = piece();
    drag(home, spot() + Vec2(GameTemplate::kReach + 1, 0));
    EXPECT_EQ(g->state().placed, 0);
    EXPECT_EQ(piece(), home);
    EXPECT_EQ(effects(kit::kWrongSound), 1u);
    EXPECT_FALSE(g->state().drag.isHolding());
}

TEST_F(TemplateTest, ADragCancelledByThePauseBoxGoesHome) {
    GameTemplate* g = startPlaying();
    Vec2 home = piece();
    down(home);
    move(spot());
    // Opens the pause box while the piece is still held; the checks below allow no time for the
    // return home.
    keyBack();
    EXPECT_TRUE(g->isPaused());
    EXPECT_EQ(piece(), home);
    EXPECT_FALSE(g->state().drag.isHolding());
    keyBack();
    // Lifted over the spot: a hold that outlived the pause would count as placed here.
    up(spot());
    EXPECT_EQ(g->state().placed, 0);
}

TEST_F(TemplateTest, AReleaseWithNoStartDoesNothing) {
    GameTemplate* g = startPlaying();
    Vec2 home = piece();
    up(spot());
    EXPECT_EQ(piece(), home);
    // A missed drop would also end at home, so the silence tells the two apart.
    EXPECT_EQ(effects(kit::kWrongSound), 0u);
    EXPECT_EQ(g->state().placed, 0);
}

TEST_F(TemplateTest, TheEnglishKeyPlaysInEnglish) {
    GameTemplate* g = startPlaying("Template_EN");
    EXPECT_TRUE(g->isEnglish());
}

TEST_F(TemplateTest, TheEndingComesThreeSecondsAfterTheLastDrop) {
    GameTemplate* g = startPlaying();
    drag(piece(), spot());
    // Brackets the three seconds: no ending at 2.95 s, ending by 3.05 s.
    wait(2.95);
    EXPECT_FALSE(g->isEnding());
    wait(0.1);
    EXPECT_TRUE(g->isEnding());
}

}  // namespace
