// The skate runner on the demo content: what each obstacle does in and out of fever, the combo,
// the speeds of the track, swallowed taps, the marker's course and the finish.
#include <gtest/gtest.h>

#include "../framework/GameTest.h"
#include "games/GameKitoki04_06.h"
#include "nodes/ParticleSystem.h"

using namespace pn;
using frame_test::GameTest;

namespace {

using G = GameKitoki04_06;

// Runs the skate game frame by frame and checks what a collision does to the skater, the track,
// the combo and the sounds. Obstacles come at random, so a test rides with the track cleared until
// one is listed, retags it to the kind it needs and places it so that the next frame's scroll
// brings it onto the skater. Tests start with play(), and most then ride four seconds to get past
// the countdown. A hit made in one state, such as fever, changes what the next hit does, so the
// order of hits within a test matters.
class Kitoki04_06Test : public GameTest<G> {
  protected:
    const G::State& s() const { return game->state(); }
    std::string snd(const char* name) const { return game->getGameDirectory() + name; }

    G* play(const std::string& key = "Kitoki04_06") {
        start(key);
        wait(0.1);
        EXPECT_NE(s().gameLayer, nullptr);
        return game;
    }
    // Every obstacle out of the character's way (they stay on their pieces and lists).
    void clearTrack() const {
        // Only the height changes, so the obstacles go on scrolling with their pieces and leave
        // the lists in the usual way.
        for (const auto& list : s().obstacles)
            for (Sprite* o : list)
                o->setPositionY(-2000);
    }
    // Frames with a clear track.
    void ride(double seconds) {
        const double until = harness->time() + seconds;
        while (harness->time() < until) {
            clearTrack();
            harness->frames(1);
        }
    }
    // An obstacle on a list, riding on (track cleared) until there is one, made of `kind`
    // (the kind is the obstacle's tag; the picture does not matter to a hit).
    Sprite* obstacleOf(int kind) {
        // Rides for at most thirty seconds of game time, then gives null. The first piece carries
        // no obstacles, so a call early in the run has to wait for a refilled one.
        for (int f = 0; f < 60 * 30; ++f) {
            for (const auto& list : s().obstacles)
                if (!list.empty()) {
                    // The obstacle may be on a piece that is not on the screen yet; hitWith()
                    // moves it relative to its own layer, so this does not matter.
                    list.back()->setTag(kind);
                    return list.back();
                }
            ride(1.0 / 60);
        }
        return nullptr;
    }
    // Puts `o` where its hit box starts at `boxLeft` (screen x) after the next frame's scroll,
    // at height `y`, then runs that frame.
    void hitWith(Sprite* o, float boxLeft, float y) {
        // The same factors as the game's track: half speed in a slide, double in fever. At 400
        // points a second that is 3.33, 13.33 or normally 6.67 points a frame.
        const float f = s().isSliding ? 0.5f : s().isFever ? 2.0f : 1.0f;
        const float nextLayerX = o->getParent()->getPositionX() - f * 400.0f / 60;
        // The hit box starts 0.3 of the width to the right of the obstacle's x. For a width of
        // 100, a layer at 100 and a box wanted at 170, the layer will be at 93.33, so x is 170 -
        // 30 - 93.33 = 46.67; on the screen that is 140, with the box at 170.
        o->setPosition(boxLeft - 0.3f * o->getContentSize().width - nextLayerX, y);
        harness->frames(1);
    }
    static bool listed(const G::State& st, Sprite* o) {
        return st.obstacles[0].contains(o) || st.obstacles[1].contains(o);
    }
    // The skater box runs from x 148.5 to 223.5 on the ground; the character stands at x 186.
    static constexpr float kOnTheCharacter = 170;  // landing: the box starts left of it
    // Both 170 and 205 lie within the skater's box, so both hit. Which side of the character's x
    // of 186 the obstacle's box starts on decides between landing and crash.
    static constexpr float kAheadOfIt = 205;       // crash: the box starts right of it
};

// --- collisions --------------------------------------------------------------------------------

struct HitCase {
    const char* name;
    int kind;
    float boxLeft;
    // Whether the case first takes a star, so that its own obstacle is met in fever.
    bool fever;
};

TEST_F(Kitoki04_06Test, EachObstacleInAndOutOfFever) {
    const HitCase cases[] = {
        {"banana", G::kBanana, kOnTheCharacter, false},
        {"block landed on", G::kBlock, kOnTheCharacter, false},
        {"block crashed into", G::kBlock, kAheadOfIt, false},
        {"star", G::kStar, kOnTheCharacter, false},
        {"banana in fever", G::kBanana, kOnTheCharacter, true},
        {"block in fever", G::kBlock, kAheadOfIt, true},
        {"star in fever", G::kStar, kOnTheCharacter, true},
    };
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new harness and game, so sound counts, combo and fever do not carry
        // over from the case before.
        TearDown();
        SetUp();
        play();
        ride(4);  // past the countdown
        // One jump first, so the combo shows whether a hit keeps it.
        tap(Vec2(100, 300));
        ride(1.1);
        ASSERT_FALSE(s().isJumping);
        ASSERT_EQ(s().jumpCount, 1);
        if (c.fever) {
            hitWith(obstacleOf(G::kStar), kOnTheCharacter, 120);
            ASSERT_TRUE(s().isFever);
            ride(0.2);
        }
        // In the fever cases the star that started the fever has already sounded, so the checks
        // below compare with this count and not with zero.
        const size_t feverSounds = effects(snd("snd_zubi_fever.mp3"));
        Sprite* o = obstacleOf(c.kind);
        ASSERT_NE(o, nullptr);
        // The hit takes the obstacle off its list and later off its layer. This reference keeps
        // the pointer valid for the getParent() checks after that.
        o->retain();
        hitWith(o, c.boxLeft, c.kind == G::kStar ? 120 : 110);
        EXPECT_FALSE(listed(s(), o)) << "a hit obstacle leaves its list at once";
        // In fever a banana or a block is kicked away, without a slide or crash and without losing
        // the combo.
        const bool kicked = c.fever && c.kind != G::kStar;
        EXPECT_EQ(effects(snd("snd_zubi_kick.mp3")), kicked ? 1u : 0u);
        if (c.fever) {
            EXPECT_FALSE(s().isSliding || s().isStuck);
            EXPECT_EQ(s().jumpCount, 1);
            EXPECT_EQ(effects(snd("snd_zubi_fever.mp3")), feverSounds) << "no second fever";
            // A kicked obstacle is gone at once; a star stays on the track for a second.
            EXPECT_EQ(o->getParent() != nullptr, c.kind == G::kStar);
            ride(1.1);
            EXPECT_EQ(o->getParent(), nullptr);
        } else if (c.kind == G::kBanana) {
            EXPECT_EQ(effects(snd("snd_zubi_slidding.mp3")), 1u);
            EXPECT_EQ(effects(snd("snd_banana.mp3")), 1u);
            EXPECT_TRUE(s().isSliding);
            EXPECT_EQ(s().jumpCount, 0);
            EXPECT_EQ(s().starTrail->getTotalParticles(), 0);
            EXPECT_NE(o->getParent(), nullptr) << "it fades out first";
            // The fade is over before the slide is: the banana is gone after 0.6 s, while the
            // slide is checked at 1.1 s.
            ride(0.6);
            EXPECT_EQ(o->getParent(), nullptr);
            ride(0.5);
            EXPECT_FALSE(s().isSliding);
        } else if (c.kind == G::kBlock && c.boxLeft == kOnTheCharacter) {
            EXPECT_EQ(effects(snd("snd_zubi_stuck_jump.mp3")), 1u);
            EXPECT_EQ(effects(snd("snd_zubi_stuck.mp3")), 0u);
            EXPECT_TRUE(s().isJumping);
            EXPECT_EQ(s().jumpCount, 1) << "landing on a block keeps the combo";
            // The bounce off a block counts as a jump, but a short one that is over within 0.4 s.
            ride(0.4);
            EXPECT_FALSE(s().isJumping);
        } else if (c.kind == G::kBlock) {
            EXPECT_EQ(effects(snd("snd_zubi_stuck.mp3")), 1u);
            EXPECT_EQ(effects(snd("snd_zubi_stuck2.mp3")), 1u);
            EXPECT_TRUE(s().isStuck);
            EXPECT_EQ(s().jumpCount, 0);
            const float x = s().backgrounds[0]->getPositionX();
            const float marker = s().progressMarker->getPositionX();
            // Stays inside the 2 s stop, so neither the background nor the marker may move at all;
            // the 0.6 s that follow carry the ride past its end.
            ride(1.5);
            EXPECT_EQ(s().backgrounds[0]->getPositionX(), x) << "the world stops in a crash";
            EXPECT_EQ(s().progressMarker->getPositionX(), marker);
            ride(0.6);
            EXPECT_FALSE(s().isStuck) << "the stop lasts 2 s";
        } else {
            EXPECT_EQ(effects(snd("snd_zubi_fever.mp3")), feverSounds + 1);
            EXPECT_EQ(effects("minigame_assets/sound/character/zubi_yaho.mp3"), 1u);
            EXPECT_TRUE(s().isFever);
            // A star gives the trail its full 200 particles at once, as many as a combo of ten
            // does, though the combo here is only 1.
            EXPECT_EQ(s().starTrail->getTotalParticles(), 200);
            EXPECT_EQ(s().starTrail->getStartSize(), 20);
            EXPECT_EQ(o->getParent(), nullptr) << "the star itself goes at once, a copy hops";
            ride(4.9);
            EXPECT_TRUE(s().isFever);
            ride(0.2);
            EXPECT_FALSE(s().isFever) << "five seconds of fever";
        }
        o->release();
    }
}

TEST_F(Kitoki04_06Test, TheTrackRunsAtItsSpeedInEachState) {
    play();
    ride(4);
    auto moved = [this](double seconds) {
        const float x = s().backgrounds[s().frontIndex]->getPositionX();
        // Keeps the index of the piece being measured, because frontIndex may change during the
        // ride.
        const int piece = s().frontIndex;
        ride(seconds);
        float d = x - s().backgrounds[piece]->getPositionX();
        // A piece that goes round jumps right by two widths. With a width of 1000, one at -950
        // that moves 100 ends at 950, so d is -1900, and adding 2000 gives 100 again.
        if (d < 0) d += 2 * s().pieceWidth;  // the piece went round to the right meanwhile
        return d;
    };
    EXPECT_NEAR(moved(0.25), 100, 1);
    // The slide is measured before the fever, because a banana met in fever is kicked and starts
    // no slide.
    hitWith(obstacleOf(G::kBanana), kOnTheCharacter, 110);
    ASSERT_TRUE(s().isSliding);
    EXPECT_NEAR(moved(0.25), 50, 1);
    ride(1);
    ASSERT_FALSE(s().isSliding);
    hitWith(obstacleOf(G::kStar), kOnTheCharacter, 120);
    ASSERT_TRUE(s().isFever);
    EXPECT_NEAR(moved(0.25), 200, 1);
}

// --- the character -----------------------------------------------------------------------------

TEST_F(Kitoki04_06Test, TheComboGrowsTheJumpAndTheTrailAndStopsAtTen) {
    play();
    ride(4);
    float firstPeak = 0, lastPeak = 0;
    for (int n = 0; n < 12; ++n) {
        SCOPED_TRACE(n);
        tap(Vec2(100, 300));
        EXPECT_TRUE(s().isJumping);
        // The trail shows the combo as it was before this jump, while jumpCount already includes
        // it. The first jump has 0 particles and a count of 1, the fourth 60 and 4, the twelfth
        // 200 and 10.
        EXPECT_EQ(s().starTrail->getTotalParticles(), std::min(n, 10) * 20);
        EXPECT_EQ(s().jumpCount, std::min(n + 1, 10));
        float peak = 0;
        // Follows the jump for at most two seconds, so a jump that never lands fails the assertion
        // below instead of hanging the test.
        for (int f = 0; f < 120 && s().isJumping; ++f) {
            ride(1.0 / 60);
            peak = std::max(peak, s().skater->getPositionY());
        }
        ASSERT_FALSE(s().isJumping);
        if (n == 0) firstPeak = peak;
        if (n == 11) lastPeak = peak;
        if (n >= 1) {
            EXPECT_GT(s().starTrail->getParticleCount(), 0) << "the trail shows while raised";
            for (const auto& p : s().starTrail->getParticles())
                EXPECT_GT(p.timeToLive, 0);
        }
    }
    const float ground = 614 - 408;
    // The ground is at 614 - 408 = 206, so the first jump peaks near 386 and one at full combo
    // near 456. The peak is sampled once a frame, hence the tolerance of 2.
    EXPECT_NEAR(firstPeak - ground, 180, 2);
    EXPECT_NEAR(lastPeak - ground, 250, 2);
    // A particle's life varies around the mean by up to the variance. If the variance reached the
    // mean, some particles would be born already dead.
    EXPECT_GT(s().starTrail->getLife() - s().starTrail->getLifeVar(), 0);
}

TEST_F(Kitoki04_06Test, TapsDuringAJumpASlideOrACrashDoNothing) {
    play();
    ride(4);
    const std::string jump = snd("snd_zubi_jump.mp3");
    tap(Vec2(100, 300));
    ride(0.3);
    tap(Vec2(100, 300));
    harness->touchDown(1, 600, 300);  // a second finger never jumps either
    harness->touchUp(1, 600, 300);
    EXPECT_EQ(effects(jump), 1u);
    EXPECT_EQ(s().jumpCount, 1);
    ride(1);
    ASSERT_FALSE(s().isJumping);

    hitWith(obstacleOf(G::kBanana), kOnTheCharacter, 110);
    ASSERT_TRUE(s().isSliding);
    tap(Vec2(100, 300));
    EXPECT_EQ(effects(jump), 1u);
    // Waits until the slide is over, so that the block below meets a skater back in the normal
    // ride.
    ride(1.1);
    ASSERT_FALSE(s().isSliding);

    hitWith(obstacleOf(G::kBlock), kAheadOfIt, 110);
    ASSERT_TRUE(s().isStuck);
    tap(Vec2(100, 300));
    EXPECT_EQ(effects(jump), 1u);
    EXPECT_TRUE(s().isStuck);
    ride(2.1);
    tap(Vec2(100, 300));
    EXPECT_EQ(effects(jump), 2u) << "back on the board, a tap jumps again";
}

TEST_F(Kitoki04_06Test, FeverRidesFasterWithoutChangingTheCachedAnimation) {
    play();
    ride(4);
    hitWith(obstacleOf(G::kStar), kOnTheCharacter, 120);
    ASSERT_TRUE(s().isFever);
    EXPECT_EQ(s().skater->getSpriteFrameName(), "skate_a_1.png");
    ride(0.15);
    EXPECT_EQ(s().skater->getSpriteFrameName(), "skate_a_2.png") << "0.125 s a frame in fever";
    // The cache hands out one shared animation. If fever shortened the delay on that object, later
    // rides would stay fast, so it must still be 0.25 s here and after the fever.
    Animation* cached = AnimationCache::getInstance()->getAnimation("skate_move");
    ASSERT_NE(cached, nullptr);
    EXPECT_FLOAT_EQ(cached->getDelayPerUnit(), 0.25f);
    ride(5);
    ASSERT_FALSE(s().isFever);
    tap(Vec2(100, 300));
    EXPECT_TRUE(s().isJumping);
    for (int f = 0; f < 90 && s().isJumping; ++f)
        ride(1.0 / 60);  // the ride after the jump is a normal one again
    ASSERT_FALSE(s().isJumping);
    EXPECT_EQ(s().skater->getSpriteFrameName(), "skate_a_1.png");
    // At 0.15 s the normal ride still shows its first picture, where the fever ride had already
    // changed to the second. The next 0.15 s pass the 0.25 s mark.
    ride(0.15);
    EXPECT_EQ(s().skater->getSpriteFrameName(), "skate_a_1.png");
    ride(0.15);
    EXPECT_EQ(s().skater->getSpriteFrameName(), "skate_a_2.png");
    EXPECT_FLOAT_EQ(cached->getDelayPerUnit(), 0.25f);
}

// --- the course and the finish -----------------------------------------------------------------

TEST_F(Kitoki04_06Test, TheFirstPieceIsEmptyAndRefilledPiecesCarryTwoOrThree) {
    play();
    EXPECT_EQ(s().itemLayers[0]->getChildrenCount(), 0u);
    int changes = 0, seen = s().segmentCount;
    while (s().segmentCount < 12) {
        ride(1.0 / 60);
        if (s().segmentCount == seen) continue;
        seen = s().segmentCount;
        ++changes;
        // When a piece goes round to the right and is refilled, the other one becomes the front
        // piece, so the refilled one is the index that is not in front.
        const int refilled = 1 - s().frontIndex;
        const size_t n = s().obstacles[refilled].size();
        EXPECT_TRUE(n == 2 || n == 3) << n;
        EXPECT_EQ(s().obstacleShadows[refilled].size(), n);
    }
    // Twelve changes for a count of twelve: it is expected to start at 0 and to rise by one at a
    // time.
    EXPECT_EQ(changes, 12);
}

TEST_F(Kitoki04_06Test, TheMarkerTravelsItsCourseAndTheEndingFollowsTheFinish) {
    play("Kitoki04_06_EN");
    EXPECT_TRUE(game->isEnglish());
    const float from = 87;  // where the marker starts
    // The limit of 120 s ends the loop if the course never finishes; the assertion after it then
    // reports that.
    while (s().segmentCount < G::kPieces && harness->time() < 120)
        ride(1.0 / 60);
    ASSERT_EQ(s().segmentCount, G::kPieces);
    const double finished = harness->time();
    // The marker's whole way is 331 points, from 87 to 418, and it must be covered exactly when
    // the last piece change comes.
    EXPECT_NEAR(s().progressMarker->getPositionX() - from, 331, 1);
    EXPECT_FALSE(game->isPlayEnabled());
    Sprite* line = spriteOfFrame("skate_e.png");
    ASSERT_NE(line, nullptr);
    // The finish runs in steps counted from here: the line comes in by 3 s, the final sound is
    // played by 4 s, the skater rides off by 7 s and the ending starts by 8 s.
    advanceTo(finished + 3.1);
    EXPECT_NEAR(line->getPositionX(), 800, 1);
    advanceTo(finished + 4.1);
    EXPECT_EQ(effects(snd("snd_zubi_end.mp3")), 1u);
    EXPECT_FALSE(game->isEnding());
    advanceTo(finished + 7.1);
    EXPECT_NEAR(s().skater->getPositionX(), 1300, 1);
    advanceTo(finished + 8.1);
    EXPECT_TRUE(game->isEnding());
}

TEST_F(Kitoki04_06Test, NoObstacleTakenAwayByTheFinishIsHitInItsLastFrame) {
    play();
    // Ride to the frame that brings the fourteenth change; the piece then on screen holds an
    // obstacle right on the character.
    Sprite* planted = nullptr;
    while (s().segmentCount < G::kPieces && harness->time() < 120) {
        // Has to come before the planting below, or it would move the planted obstacle off the
        // track again before the frame runs.
        clearTrack();
        const float step = 400.0f / 60;
        // The step above is that of the normal speed, so the planting is left out in fever or a
        // slide, where the frame would scroll by another distance.
        if (s().segmentCount == G::kPieces - 1 && !s().isFever && !s().isSliding) {
            for (int k = 0; k < 2; ++k) {
                // Finds the frame in which piece k leaves the screen. With a width of 1000 and the
                // piece at -995, the step of 6.67 takes it to -1001.67, so the change comes now
                // and the obstacle goes on the other piece.
                if (-(s().backgrounds[k]->getPositionX() - step) < s().pieceWidth) continue;
                ASSERT_FALSE(s().obstacles[1 - k].empty()) << "piece 13 returns with its own";
                planted = s().obstacles[1 - k].at(0);
                // The finish removes the obstacle from its layer in the coming frame; the
                // reference keeps it alive for the check after the loop.
                planted->retain();
                const float layerX = s().itemLayers[1 - k]->getPositionX() - step;
                planted->setPosition(
                    kOnTheCharacter - 0.3f * planted->getContentSize().width - layerX,
                    planted->getTag() == G::kStar ? 120 : 110);
            }
        }
        harness->frames(1);
    }
    ASSERT_NE(planted, nullptr);
    ASSERT_EQ(s().segmentCount, G::kPieces);
    EXPECT_EQ(planted->getParent(), nullptr);
    EXPECT_TRUE(s().obstacles[s().frontIndex].empty());
    EXPECT_TRUE(s().obstacleShadows[s().frontIndex].empty());
    // The planted obstacle overlapped the skater in that very frame, so silence here shows that
    // the finish empties the lists before hits are tested.
    for (const char* hit : {"snd_zubi_slidding.mp3", "snd_zubi_stuck.mp3",
                            "snd_zubi_stuck_jump.mp3", "snd_zubi_fever.mp3"})
        EXPECT_EQ(effects(snd(hit)), 0u) << hit;
    EXPECT_FALSE(s().isStuck || s().isSliding || s().isJumping);
    planted->release();
    wait(8.1);
    EXPECT_TRUE(game->isEnding());
}

TEST_F(Kitoki04_06Test, ThePauseBoxHoldsTheRun) {
    play();
    ride(4);
    tap(Vec2(100, 300));
    // Opens the box right after the tap, while the skater is still in the air, so that the jump is
    // held along with the track.
    keyBack();
    wait(0.1);
    ASSERT_TRUE(game->isPaused());
    const float x = s().backgrounds[0]->getPositionX();
    const float y = s().skater->getPositionY();
    wait(1);
    EXPECT_EQ(s().backgrounds[0]->getPositionX(), x);
    EXPECT_EQ(s().skater->getPositionY(), y) << "the jump waits too";
    keyBack();
    wait(0.3);
    // Tests only for a difference, because a piece that goes round meanwhile would have a larger x
    // and not a smaller one.
    EXPECT_NE(s().backgrounds[0]->getPositionX(), x);
}

}  // namespace
