// The jigsaw, feeding and sketch game on the demo content: the friend's line at the ninth piece,
// the dishes and their bites, the hand-overs, the pause box over a held food and a whole game.
#include <gtest/gtest.h>

#include "../framework/GameTest.h"
#include "framework/Jigsaw_PuzzleLayer.h"
#include "framework/PlayKit.h"
#include "framework/SketchLayer.h"
#include "games/GameKitoki04_22.h"
#include "skeleton/SkeletonAnimation.h"

using namespace pn;
using frame_test::GameTest;

namespace {

// Drives the jigsaw, the feeding and the start of the sketch with simulated touches, then checks
// the game through its state, the sounds played and the harness clock. The tests share a path:
// start the game, wait out the fade-in, place the pieces, run frames until the feeding takes
// touches. The dish and food helpers read the feeding step's state, so they are for use after that
// point. A failed ASSERT in a helper leaves that helper alone, not the test that called it.
class Kitoki04_22Test : public GameTest<GameKitoki04_22> {
  protected:
    // Gives the step's activity, the child tagged 0, as the asked type. The result is null when
    // the step's layer is gone or the child is of another type, so callers assert on it first.
    template <class Layer>
    Layer* activity(int step) const {
        Node* layer = game->state().stepLayers[step];
        return layer ? dynamic_cast<Layer*>(layer->getChildByTag(0)) : nullptr;
    }
    // Places the pieces one by one, each from the tray's top cell.
    void solveJigsaw(int pieces = Jigsaw_PuzzleLayer::kPieceCount) {
        auto* puzzle = activity<Jigsaw_PuzzleLayer>(GameKitoki04_22::kJigsaw);
        ASSERT_NE(puzzle, nullptr);
        for (int placed = 0; placed < pieces; ++placed) {
            // Index 0 is read anew each round, which relies on a placed piece leaving the tray
            // list. For the same reason a second call goes on with the pieces that are left.
            Sprite* piece = puzzle->getTrayPieces().at(0);
            // Targets are numbered one above the piece tags: the piece tagged 0 belongs at target
            // 1.
            drag(onScreen(piece),
                 puzzle->convertToWorldSpace(puzzle->getTarget(piece->getTag() + 1)), 0.3);
            wait(0.1);
        }
    }
    void untilFeeding() {
        // Gives up after 900 frames, so a game that gets stuck fails the asserts below instead of
        // hanging. The loop watches canPlay alone; the step is checked afterwards, in case touches
        // were still on in the jigsaw.
        for (int f = 0; f < 60 * 15 && !game->canPlay(); ++f)
            harness->frames(1);
        ASSERT_EQ(game->state().stepIndex, GameKitoki04_22::kFeeding);
        ASSERT_TRUE(game->canPlay());
    }
    void toFeeding(const std::string& key = "Kitoki04_22") {
        start(key);
        wait(2.2);  // past the scene's fade-in
        solveJigsaw();
        untilFeeding();
    }
    Sprite* dish(int i) const { return game->state().dishes.at(static_cast<size_t>(i)); }
    Vec2 dishOnScreen(int i) const {
        // The box is in the parent's coordinates, hence the parent does the conversion. Its middle
        // hits the dish whatever the sprite's anchor point is.
        const Rect box = dish(i)->getBoundingBox();
        return dish(i)->getParent()->convertToWorldSpace(Vec2(box.getMidX(), box.getMidY()));
    }
    Vec2 eaterOnScreen() const { return onScreen(game->state().eaterSkeleton); }
    void feed(int i) {
        drag(dishOnScreen(i), eaterOnScreen(), 0.3);
        wait(0.1);
    }
    std::string cold() const { return game->getGameDirectory() + "snd_cold.mp3"; }
};

TEST_F(Kitoki04_22Test, TheColdLinePlaysOnceAtTheNinthPiece) {
    start("Kitoki04_22");
    wait(2.2);
    solveJigsaw(8);
    EXPECT_EQ(game->state().pieceCount, 8);
    EXPECT_EQ(effects(cold()), 0u);
    // Places the one piece left from the call above, so the line is tied to the ninth piece and
    // not to an earlier one.
    solveJigsaw(1);
    EXPECT_EQ(game->state().pieceCount, 9);
    EXPECT_EQ(effects(cold()), 1u);
    // Runs on through the hand-over to show that the line is not repeated there.
    untilFeeding();
    EXPECT_EQ(effects(cold()), 1u);
}

TEST_F(Kitoki04_22Test, TheColdLineIsNeverPlayedInEnglish) {
    start("Kitoki04_22_EN");
    wait(2.2);
    solveJigsaw();
    EXPECT_EQ(game->state().pieceCount, 9);
    untilFeeding();
    EXPECT_EQ(effects(cold()), 0u);
    // The literal path also covers the directory without the language suffix, in case cold()
    // points elsewhere for this key.
    EXPECT_EQ(effects("minigame_assets/game_Kitoki04_22/snd_cold.mp3"), 0u);
}

TEST_F(Kitoki04_22Test, TheFeedingIsEnabledTwoSecondsAfterTheJigsawReports) {
    start("Kitoki04_22");
    wait(2.2);
    solveJigsaw();
    double reported = 0;
    for (int f = 0; f < 60 * 10 && game->state().stepIndex == GameKitoki04_22::kJigsaw; ++f) {
        harness->frames(1);
        // Read after each frame, so it ends as the time of the frame in which the step changed.
        // That is exact to one frame, and the 0.05 s margins below are three frames at 60 per
        // second.
        reported = harness->time();
    }
    ASSERT_EQ(game->state().stepIndex, GameKitoki04_22::kFeeding);
    EXPECT_EQ(game->state().dishes.size(), 5u);
    EXPECT_FALSE(game->isPlayEnabled());
    advanceTo(reported + 1.95);
    EXPECT_FALSE(game->isPlayEnabled());
    advanceTo(reported + 2.05);
    EXPECT_TRUE(game->isPlayEnabled());
    EXPECT_EQ(effects(game->getGameDirectory() + "narr_2.mp3"), 1u);
    EXPECT_EQ(game->state().stepLayers[GameKitoki04_22::kJigsaw], nullptr);
}

TEST_F(Kitoki04_22Test, AFoodCarriedToTheFriendIsABiteAndAReleaseElsewhereLosesIt) {
    toFeeding();
    // Picked: the food shows under the finger, and the moves of that touch arrive.
    down(dishOnScreen(0));
    wait(0.05);
    EXPECT_TRUE(game->state().food->isVisible());
    EXPECT_EQ(game->state().food->getTag(), 0);
    EXPECT_EQ(game->state().food->getSpriteFrameName(), "c.png");
    // This is 388 points from (512, 300), which the table in the next test puts 65 from the
    // friend. The food is thus at least 323 away, well beyond the reach of 100.
    move(Vec2(900, 300));
    wait(0.05);
    up(Vec2(900, 300));
    wait(0.05);
    EXPECT_FALSE(game->state().food->isVisible());
    EXPECT_EQ(game->state().food->getTag(), GameKitoki04_22::kNoFood);
    // A bite is taken from the dish on eating, not on picking up, so a lost food leaves the dish
    // full.
    EXPECT_EQ(dish(0)->getTag(), GameKitoki04_22::kDishFull);

    const std::string eat = game->getGameDirectory() + "snd_eat.mp3";
    feed(0);
    // The tag starts at 1 for a full dish and rises by one per bite. The picture is named by the
    // dish's index plus one, then the tag: dish 0 after one bite shows 1_2.png.
    EXPECT_EQ(dish(0)->getTag(), 2);
    EXPECT_EQ(dish(0)->getSpriteFrameName(), "1_2.png");
    EXPECT_EQ(effects(eat), 1u);
    EXPECT_NE(game->state().eaterSkeleton->getCurrent(GameKitoki04_22::kBiteTrack), nullptr);
    feed(0);
    EXPECT_EQ(effects(eat), 2u);
    // The earlier eating sound was cut off for the new one.
    EXPECT_FALSE(calls("stopEffect").empty());
}

// The play script's drags, as it makes them: a straight line from the first dish in 0.4 s. A
// food that comes within 100 points of the friend on the way is eaten, so only a line that
// stays out of reach loses the bite.
TEST_F(Kitoki04_22Test, ADragThatNeverComesWithinReachLosesTheBite) {
    const struct {
        Vec2 to;
        bool eaten;
    } cases[] = {
        {{250, 40}, false},   // the script's lost bite
        {{900, 120}, false},  // over another dish: still lost
        {{512, 300}, true},   // 65 points from the friend: a bite after all
    };
    toFeeding();
    const std::string eat = game->getGameDirectory() + "snd_eat.mp3";
    // Carries over from case to case because the dish is not refilled: the expected tags after the
    // three drags are 1, 1 and 2.
    int bites = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.to.x << ", " << c.to.y);
        const int before = dish(0)->getTag();
        drag(dishOnScreen(0), c.to, 0.4);
        wait(0.2);
        if (c.eaten) ++bites;
        EXPECT_EQ(dish(0)->getTag(), GameKitoki04_22::kDishFull + bites);
        EXPECT_EQ(dish(0)->getTag() != before, c.eaten);
        EXPECT_EQ(effects(eat), static_cast<size_t>(bites));
        EXPECT_FALSE(game->state().food->isVisible());
    }
}

TEST_F(Kitoki04_22Test, AnEmptyDishGivesNothingAndFifteenBitesEmptyAllFive) {
    toFeeding();
    for (int bite = 0; bite < 3; ++bite)
        feed(2);
    EXPECT_EQ(dish(2)->getTag(), GameKitoki04_22::kDishEmpty);
    EXPECT_EQ(dish(2)->getSpriteFrameName(), "3_4.png");
    EXPECT_EQ(game->state().emptyDishCount, 1);
    EXPECT_EQ(effects(game->getGameDirectory() + "snd_good.mp3"), 1u);
    // effects() counts since the start of the game, so the press is judged by the difference from
    // this number.
    const size_t clicks = effects(kit::kClickSound);
    down(dishOnScreen(2));
    wait(0.05);
    EXPECT_FALSE(game->state().food->isVisible());
    EXPECT_EQ(effects(kit::kClickSound), clicks);
    // Carries the touch on to the friend, to show that an empty dish yields no bite and is not
    // counted as empty a second time.
    move(eaterOnScreen());
    up(eaterOnScreen());
    wait(0.1);
    EXPECT_EQ(dish(2)->getTag(), GameKitoki04_22::kDishEmpty);
    EXPECT_EQ(game->state().emptyDishCount, 1);

    for (int i : {0, 1, 3, 4})
        for (int bite = 0; bite < 3; ++bite) {
            EXPECT_EQ(game->state().stepIndex, GameKitoki04_22::kFeeding);
            // Stops after fourteen bites, three from dish 2 and eleven here. The last one is made
            // by hand below so that its moment can be timed.
            if (i == 4 && bite == 2) break;
            feed(i);
        }
    const size_t successes = effects(kit::kSuccessSound);
    down(dishOnScreen(4));
    wait(0.05);
    move(eaterOnScreen());  // the fifteenth bite
    // Taken right after the move, because the bite happens when the food comes within reach, not
    // at the release.
    const double lastBite = harness->time();
    up(eaterOnScreen());
    EXPECT_EQ(game->state().emptyDishCount, 5);
    EXPECT_EQ(game->state().stepIndex, GameKitoki04_22::kSketch);
    EXPECT_FALSE(game->isPlayEnabled());
    EXPECT_NE(game->state().feedTwinkle, nullptr);
    EXPECT_EQ(effects(kit::kSuccessSound), successes + 1);
    auto* sketch = activity<SketchLayer>(GameKitoki04_22::kSketch);
    ASSERT_NE(sketch, nullptr);
    EXPECT_EQ(sketch->getCheckpoints().size(), 57u);
    // Two fewer than the 57 checkpoints, so a drawing may miss two and still count as done.
    EXPECT_EQ(sketch->getGoal(), 55);
    advanceTo(lastBite + 3.95);  // 3 s, then the 1 s slide
    EXPECT_FALSE(sketch->isPlayEnabled());
    advanceTo(lastBite + 4.05);
    EXPECT_TRUE(sketch->isPlayEnabled());
    EXPECT_EQ(game->state().stepLayers[GameKitoki04_22::kFeeding], nullptr);
    EXPECT_EQ(calls("play2d", game->getGameDirectory() + "narr_3.mp3").size(), 1u);
}

TEST_F(Kitoki04_22Test, ThePauseBoxDropsAHeldFood) {
    toFeeding();
    down(dishOnScreen(1));
    wait(0.05);
    move(Vec2(400, 300));
    wait(0.05);
    keyBack();  // ends the touch as cancelled
    wait(0.1);
    EXPECT_EQ(game->state().food->getTag(), GameKitoki04_22::kNoFood);
    EXPECT_FALSE(game->state().food->isVisible());
    keyBack();
    wait(0.1);
    feed(1);
    // One bite above full: had the cancelled touch cost a bite as well, the tag would be 3.
    EXPECT_EQ(dish(1)->getTag(), 2);
}

TEST_F(Kitoki04_22Test, AWholeGameEndsInTheEnding) {
    toFeeding("Kitoki04_22_EN");
    for (int i = 0; i < 5; ++i)
        for (int bite = 0; bite < 3; ++bite)
            feed(i);
    auto* sketch = activity<SketchLayer>(GameKitoki04_22::kSketch);
    ASSERT_NE(sketch, nullptr);
    // The sketch takes touches about 4 s after the last bite, so 360 frames leave room to spare.
    for (int f = 0; f < 60 * 6 && !sketch->isPlayEnabled(); ++f)
        harness->frames(1);
    ASSERT_TRUE(sketch->isPlayEnabled());
    // Row by row through the checkpoint grid.
    down(Vec2(170, 533));
    for (int r = 0; r < 8; ++r) {
        const float y = 533 - 56.0f * r;
        // Even rows run from 170 to 954 and odd ones back, so one unbroken touch covers the eight
        // rows from y 533 down to 141.
        const float from = r % 2 ? 954 : 170, to = r % 2 ? 170 : 954;
        // Steps of 20 points, one per frame, end at 950 in row 0. The move after the loop covers
        // the rest and drops 56 points to the start of the next row, (954, 477).
        for (float x = from; r % 2 ? x >= to : x <= to; x += r % 2 ? -20 : 20) {
            move(Vec2(x, y));
            harness->frames(1);
        }
        move(Vec2(to, y - 56));
        harness->frames(1);
    }
    up(Vec2(170, 141));
    EXPECT_TRUE(sketch->getCount() >= 55);
    EXPECT_FALSE(game->isEnding());
    wait(1 + 2 + 1 + 0.2);  // the frame's end 1 s later, its report 2 s after, 1 s to the ending
    EXPECT_TRUE(game->isEnding());
    EXPECT_EQ(game->state().stepLayers[GameKitoki04_22::kSketch], nullptr);
    EXPECT_EQ(game->state().stepLayers[GameKitoki04_22::kFeeding], nullptr);
}

}  // namespace
