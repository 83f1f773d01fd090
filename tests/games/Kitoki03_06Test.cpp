// The apple flight on the demo content: the bar, the booster, poison and the protection after
// it, steering and its edges, the plane's box, the endless strips and a whole flight.
#include <gtest/gtest.h>

#include "../framework/GameTest.h"
#include "games/GameKitoki03_06.h"
#include "nodes/ProgressTimer.h"

using namespace pn;
using frame_test::GameTest;

namespace {

using G = GameKitoki03_06;

// Flies the real game frame by frame and checks its state and the sounds it played. The tests
// don't steer towards items that come up by chance: they pick an item still ahead of the screen,
// retag it to the kind they want and hold it on the plane until the game handles it. Between such
// meetings the remaining items are kept far below the plane, so nothing unplanned changes the
// count or the state. Call play() first, since the other helpers need a running flight.
class Kitoki03_06Test : public GameTest<G> {
  protected:
    const G::State& s() const { return game->state(); }
    std::string snd(const char* name) const { return game->getGameDirectory() + name; }

    // Starts the key and presses the opening's start button once it answers.
    G* play(const std::string& key = "Kitoki03_06") {
        start(key);
        advanceTo(3.1);
        tap(Vec2(512, 307));
        wait(0.1);
        EXPECT_TRUE(game->isPlayEnabled());
        return game;
    }
    // Every item still in play out of the plane's way (they keep their places along the row).
    void clearSky() const {
        // Only the height changes. The place along the row must stay, because itemAs() finds an
        // item ahead of the screen by its x.
        for (Node* item : s().itemLayer->getChildren())
            if (item->getTag() >= 0) item->setPositionY(-3000);
    }
    // Clears before each frame, not once, so items that join the layer during the flight are moved
    // away too.
    void fly(double seconds) {
        const double until = harness->time() + seconds;
        while (harness->time() < until) {
            clearSky();
            harness->frames(1);
        }
    }
    // An item ahead of the screen, made of `kind` (the kind is the item's tag).
    Sprite* itemAs(int kind) const {
        // An item's x is in layer coordinates, so subtracting scrollTotal gives its place on the
        // screen. Past 1200 it is well beyond the right edge at 1024 and can be moved without
        // having been met. The result is null when no item is that far ahead.
        for (Node* item : s().itemLayer->getChildren())
            if (item->getTag() >= 0 && item->getPositionX() - s().scrollTotal > 1200) {
                item->setTag(kind);
                return static_cast<Sprite*>(item);
            }
        return nullptr;
    }
    // Holds `item` on the plane, `beside` it, for twenty frames or until it is handled (a frame
    // in which a passed item is removed tests no other, and handled ones pile up to go).
    void meet(Sprite* item, float beside = 0) {
        const int kind = item->getTag();
        for (int f = 0; f < 20 && item->getTag() == kind; ++f) {
            // The speed is read again on each pass, because meeting a booster switches the flight
            // from 250 to 680 points a second.
            const float speed = s().isFever ? 680.0f : 250.0f;
            const Vec2 p = s().plane->getPosition();
            // The frame scrolls before the item is tested, so that step is added in advance. With
            // the plane at x 300 and scrollTotal 1000, the item is put at 1304.17; the frame
            // scrolls 250 / 60 = 4.17 and leaves it at 300 on the screen.
            item->setPosition(p.x + beside + s().scrollTotal + speed / 60, p.y);
            harness->frames(1);
        }
    }
    // A failed assertion here leaves only this helper; the calling test goes on.
    void meetNew(int kind) {
        Sprite* item = itemAs(kind);
        ASSERT_NE(item, nullptr);
        meet(item);
    }
    float bar() const { return s().progressBar->getPercentage(); }
};

// --- the bar -----------------------------------------------------------------------------------

TEST_F(Kitoki03_06Test, TheBarStartsAtSevenSoTheFirstAppleShowsTwentyPercent) {
    play();
    fly(0.5);
    // The count is already 7 of 40, but the bar is set only when an apple is taken. That apple
    // makes it 8 / 40 = 20 percent, and the next 9 / 40 = 22.5.
    EXPECT_EQ(bar(), 0);
    Sprite* apple = itemAs(G::kApple);
    ASSERT_NE(apple, nullptr);
    meet(apple);
    EXPECT_EQ(s().appleCount, 8);
    EXPECT_FLOAT_EQ(bar(), 20);
    EXPECT_EQ(apple->getTag(), G::kHandled);
    EXPECT_EQ(effects("minigame_assets/sound/game_base_2.mp3"), 1u);
    fly(0.2);
    meetNew(G::kApple);
    EXPECT_FLOAT_EQ(bar(), 22.5f) << "a share of forty, not a whole number";
}

// --- booster, poison, protection ---------------------------------------------------------------

TEST_F(Kitoki03_06Test, TheBoosterSpeedsTheFlightForFourSecondsThenProtects) {
    play();
    fly(0.5);
    meetNew(G::kBooster);
    ASSERT_TRUE(s().isFever);
    EXPECT_EQ(effects(snd("game_fly_3.mp3")), 1u);
    float from = s().scrollTotal;
    fly(0.5);
    // Half a second at 680 points a second is 340. The tolerance of 12 allows for one frame more
    // or less, 11.3 points.
    EXPECT_NEAR(s().scrollTotal - from, 340, 12);
    EXPECT_NEAR(s().plane->getScale(), 1.5f, 0.01f);
    meetNew(G::kBooster);  // a second booster in fever is not taken
    EXPECT_EQ(effects(snd("game_fly_3.mp3")), 1u);
    // With the half second above and the meeting before this, more than the four seconds of fever
    // have passed, but less than the protection that follows.
    fly(3.6);
    EXPECT_FALSE(s().isFever);
    EXPECT_TRUE(s().isProtected);
    EXPECT_NEAR(s().plane->getScale(), 1, 0.01f);
    from = s().scrollTotal;
    fly(0.5);
    // Protection does not keep the speed: half a second at the normal 250 gives 125.
    EXPECT_NEAR(s().scrollTotal - from, 125, 6);
    fly(1.6);
    EXPECT_FALSE(s().isProtected);
    // The blinking must end with the plane fully opaque, not at whatever opacity its last blink
    // had.
    EXPECT_EQ(s().plane->getOpacity(), 255);
}

TEST_F(Kitoki03_06Test, PoisonMakesThePlaneStuckAndApplesMetMeanwhileStay) {
    play();
    fly(0.5);
    meetNew(G::kPoison);
    ASSERT_TRUE(s().isStuck);
    EXPECT_EQ(effects(snd("game_fly_2.mp3")), 1u);
    EXPECT_EQ(calls("setBackgroundMusicVolume").back().volume, 0.5f);
    Sprite* apple = itemAs(G::kApple);
    ASSERT_NE(apple, nullptr);
    // The tag never changes here, so the apple is held on the plane for the full twenty frames, a
    // third of a second.
    meet(apple);
    EXPECT_EQ(apple->getTag(), G::kApple) << "it stays in play";
    EXPECT_EQ(s().appleCount, 7);
    // The untaken apple still lies on the plane and would be picked up once the plane is free, so
    // it is moved away first.
    clearSky();
    // Poison met while stuck only sounds.
    meetNew(G::kPoison);
    EXPECT_EQ(effects(snd("game_fly_5.mp3")), 1u);
    fly(2.1);
    EXPECT_FALSE(s().isStuck);
    EXPECT_TRUE(s().isProtected);
    EXPECT_EQ(calls("setBackgroundMusicVolume").back().volume, 0.8f);
    // Protected: poison is not handled at all.
    Sprite* poison = itemAs(G::kPoison);
    meet(poison);
    EXPECT_EQ(poison->getTag(), G::kPoison);
    EXPECT_FALSE(s().isStuck);
    // The two sounds are those of the first poison and of the one met while stuck; a protected
    // plane adds neither.
    EXPECT_EQ(effects(snd("game_fly_2.mp3")) + effects(snd("game_fly_5.mp3")), 2u);
    fly(2.1);
    EXPECT_FALSE(s().isProtected);
    meetNew(G::kPoison);
    EXPECT_TRUE(s().isStuck) << "after the blinking poison works again";
}

TEST_F(Kitoki03_06Test, PoisonInFeverOnlySounds) {
    play();
    fly(0.5);
    meetNew(G::kBooster);
    ASSERT_TRUE(s().isFever);
    Sprite* poison = itemAs(G::kPoison);
    meet(poison);
    EXPECT_EQ(poison->getTag(), G::kHandled) << "it fades away with its cloud";
    EXPECT_EQ(effects(snd("game_fly_5.mp3")), 1u);
    EXPECT_EQ(effects(snd("game_fly_2.mp3")), 0u);
    EXPECT_FALSE(s().isStuck);
    EXPECT_TRUE(s().isFever);
}

// --- steering ----------------------------------------------------------------------------------

TEST_F(Kitoki03_06Test, ThePlaneFollowsTheFingerAndStaysOnTheScreen) {
    play();
    fly(0.5);
    const Vec2 home = s().plane->getPosition();
    // The plane moves by the finger's difference, (50, -40), and does not jump to the finger,
    // which starts away from it.
    drag(Vec2(500, 300), Vec2(550, 260));
    EXPECT_EQ(s().plane->getPosition(), home + Vec2(50, -40)) << "moved by the finger's way";
    struct Edge {
        const char* name;
        Vec2 by;
        Vec2 expected;  // -1: the coordinate is not checked
    };
    // Each way is longer than the screen, 1024 by 614, so the plane reaches the edge wherever the
    // case before left it. It is the plane's position that is held in range, so part of its
    // picture may hang over the edge.
    const Edge edges[] = {{"left", {-1500, 0}, {0, -1}},
                          {"right", {3000, 0}, {1024, -1}},
                          {"bottom", {0, -1500}, {-1, 0}},
                          {"top", {0, 3000}, {-1, 614}}};
    for (const Edge& e : edges) {
        SCOPED_TRACE(e.name);
        down(Vec2(512, 307));
        fly(0.05);
        move(Vec2(512, 307) + e.by);
        fly(0.05);
        up(Vec2(512, 307) + e.by);
        const Vec2 p = s().plane->getPosition();
        if (e.expected.x >= 0) {
            EXPECT_EQ(p.x, e.expected.x);
        }
        if (e.expected.y >= 0) {
            EXPECT_EQ(p.y, e.expected.y);
        }
        // Covers the coordinate that the case leaves out as -1 as well.
        EXPECT_TRUE(p.x >= 0 && p.x <= 1024 && p.y >= 0 && p.y <= 614);
    }
}

TEST_F(Kitoki03_06Test, WhileStuckTheFingerIsNotFollowedThenTheWholeWayIsApplied) {
    play();
    fly(0.5);
    down(Vec2(500, 300));
    fly(0.05);
    meetNew(G::kPoison);
    ASSERT_TRUE(s().isStuck);
    fly(0.3);  // the shake is over
    const Vec2 stuckAt = s().plane->getPosition();
    move(Vec2(560, 300));
    fly(0.05);
    EXPECT_EQ(s().plane->getPosition(), stuckAt);
    fly(1.8);
    ASSERT_FALSE(s().isStuck);
    const Vec2 after = s().plane->getPosition();
    // Moves ignored while stuck do not update the finger's last followed place. It is still 500,
    // so going to 570 moves the plane by 70, not by the 10 since the last move.
    move(Vec2(570, 300));
    fly(0.05);
    EXPECT_EQ(s().plane->getPosition(), after + Vec2(70, 0)) << "from where the finger was";
    up(Vec2(570, 300));
}

TEST_F(Kitoki03_06Test, ThePlanesBoxLeavesOutItsMarginsAndNeverTurnsInsideOut) {
    play();
    const Rect whole = s().plane->getBoundingBox();
    const Rect box = game->planeBox();
    EXPECT_FLOAT_EQ(box.origin.x, whole.origin.x + 110);
    EXPECT_FLOAT_EQ(box.origin.y, whole.origin.y + 50);
    EXPECT_FLOAT_EQ(box.size.width, whole.size.width - 220);
    EXPECT_FLOAT_EQ(box.size.height, whole.size.height - 100);
    // Taking 220 and 100 off such a small frame would give a negative size. The box must shrink to
    // a point at the plane's centre instead.
    s().plane->setScale(0.25f);  // a frame smaller than the margins
    const Rect small = game->planeBox();
    EXPECT_EQ(small.size.width, 0);
    EXPECT_EQ(small.size.height, 0);
    EXPECT_FLOAT_EQ(small.getMidX(), s().plane->getPositionX());
    EXPECT_FLOAT_EQ(small.getMidY(), s().plane->getPositionY());
    // An apple beside the small plane is not taken.
    fly(0.5);
    Sprite* apple = itemAs(G::kApple);
    meet(apple, 150);
    EXPECT_EQ(apple->getTag(), G::kApple);
}

// --- the strips --------------------------------------------------------------------------------

TEST_F(Kitoki03_06Test, TheStripsFollowEachOtherWithoutAGap) {
    play();
    // Twelve seconds at 250 points a second is 3000 points, nearly three strips of 1023, so pieces
    // go round more than once. Checking after each single frame catches a gap that lasts only for
    // the frame of a change.
    for (int f = 0; f < 60 * 12; ++f) {
        fly(1.0 / 60);
        const float a = s().skyPieces[0]->getPositionX(), b = s().skyPieces[1]->getPositionX();
        // The two pieces swap sides whenever one goes round, so they are ordered by position and
        // not by index.
        const float left = std::min(a, b), right = std::max(a, b);
        ASSERT_LE(left, 0) << "the screen's left edge is covered";
        ASSERT_EQ(right - left, 1023) << "the right strip starts where the left one ends";
        ASSERT_EQ(s().groundPieces[0]->getPositionX(), a);
        ASSERT_EQ(s().groundPieces[1]->getPositionX(), b);
    }
    EXPECT_EQ(s().cloudLayer->getPositionX(), -s().scrollTotal);
}

// --- a whole flight ----------------------------------------------------------------------------

TEST_F(Kitoki03_06Test, ThirtyThreeApplesFillTheBarAndThePlaneFliesAway) {
    play("Kitoki03_06_EN");
    EXPECT_TRUE(game->isEnglish());
    fly(0.5);
    // Starting from 7, the 33rd apple brings the count to 40, which is the full bar.
    for (int n = 0; n < 33; ++n) {
        if (n) fly(0.1);
        meetNew(G::kApple);
    }
    EXPECT_EQ(s().appleCount, 40);
    EXPECT_FLOAT_EQ(bar(), 100);
    EXPECT_FALSE(game->isPlayEnabled());
    // Taken in the frame of the last apple; the times of the finish below all count from here.
    const double finished = harness->time();
    const float flown = s().scrollTotal;
    for (Node* item : s().itemLayer->getChildren())
        EXPECT_EQ(item->getPositionY(), -1000);
    wait(0.5);
    EXPECT_EQ(s().scrollTotal, flown) << "the flight stops";
    advanceTo(finished + 1.1);
    EXPECT_EQ(effects("minigame_assets/sound/game_base_9.mp3"), 1u);
    advanceTo(finished + 3.05);
    // The plane must have left through the bottom before the ending starts, about a second later.
    EXPECT_EQ(s().plane->getPosition(), Vec2(1000, -500));
    EXPECT_FALSE(game->isEnding());
    advanceTo(finished + 4.1);
    EXPECT_TRUE(game->isEnding());
}

TEST_F(Kitoki03_06Test, ThePauseBoxHoldsTheFlight) {
    play();
    fly(0.5);
    keyBack();
    wait(0.1);
    ASSERT_TRUE(game->isPaused());
    const float flown = s().scrollTotal;
    wait(1);
    EXPECT_EQ(s().scrollTotal, flown);
    keyBack();
    wait(0.5);
    // Half a second of flight is 125 points; asking for 100 leaves some room for the box to close.
    EXPECT_GT(s().scrollTotal, flown + 100);
}

}  // namespace
