// The hide-and-seek game: peeks, escapes and catches, taps that must not count, the flight to
// the seeker and the hand-over timings, then the find-the-hidden picture and the sketch to the
// ending.
#include <gtest/gtest.h>

#include <string>

#include "../framework/GameTest.h"
#include "framework/FindHiidenLayer.h"
#include "framework/SketchLayer.h"
#include "games/GameKitoki03_05.h"
#include "nodes/Sprite.h"
#include "skeleton/SkeletonAnimation.h"

using namespace pn;

namespace {

// Heard once at each catch and once more when the hider lands at the seeker, so three catches give
// 3 and then 4.
constexpr const char* kTuskoCry = "minigame_assets/sound/character/tusko_cry.mp3";

// The hider's sprite frame tells the tests which phase it is in: hiding_1_a_1.png while it peeks,
// a_2 once caught, a_3 when it escapes. The game keeps one layer per step and drops it after the
// hand-over, so the helpers look things up in the state at each call.
class Kitoki03_05Test : public frame_test::GameTest<GameKitoki03_05> {
  protected:
    Sprite* hider() const { return game->state().hider; }
    // Runs frames until the hider shows `frame` (at most `limit` seconds).
    bool waitForFrame(const std::string& frame, double limit = 10) {
        // The frame is checked before time moves on, so a frame already showing returns at once.
        // After a catch the hider shows a_2, which is why waiting for a_1 finds the next peek and
        // not the old one.
        double until = harness->time() + limit;
        while (harness->time() < until) {
            if (hider() && hider()->isVisible() && hider()->getSpriteFrameName() == frame)
                return true;
            harness->frames(1);
        }
        return false;
    }
    // Waits for the next peek and taps the hider once it can be caught.
    void catchNext() {
        ASSERT_TRUE(waitForFrame("hiding_1_a_1.png"));
        // The peeking frame appears while the hider is still on its way out; a tap counts only
        // once this flag is set.
        while (!game->state().isCatchable)
            harness->frames(1);
        tap(hider()->getPosition());
    }
    template <class A>
    A* activity(int step) const {
        // Null has two meanings: the step's layer is gone, or its activity is not built yet. The
        // English test uses the second to time the sketch.
        Node* layer = game->state().stepLayers[step];
        return layer ? layer->getChildByTag<A*>(GameKitoki03_05::kActivityTag) : nullptr;
    }
};

TEST_F(Kitoki03_05Test, SetUpHasThePlacesTheCirclesAndTheCheckpoints) {
    auto* g = start("Kitoki03_05");
    EXPECT_EQ(g->getItemSlotCount(), 0);
    EXPECT_FALSE(Util::getInstance()->isEnglish);
    const auto& s = g->state();
    EXPECT_EQ(s.stepLayers[0]->getPositionX(), 0);
    // Later steps wait one screen width to the right and slide to 0 when their turn comes.
    EXPECT_EQ(s.stepLayers[1]->getPositionX(), 1024);
    EXPECT_EQ(s.stepLayers[2]->getPositionX(), 1024);
    ASSERT_EQ(s.hiddenPoints.size(), 5u);
    EXPECT_EQ(s.hiddenPoints.at(0)->circle.centre(), Vec2(613, 164));  // absolute y
    EXPECT_EQ(s.hiddenPoints.at(1)->circle.radius, 70);
    ASSERT_EQ(s.sketchPoints.size(), 69u);
    // Sketch points are flipped against a height of 614, so 142 becomes 472, while the hidden
    // circles above keep their y as given.
    EXPECT_EQ(s.sketchPoints.at(0)->pos, Vec2(102, 614 - 142));  // h - y
    EXPECT_EQ(s.sketchPoints.at(68)->pos, Vec2(794, 614 - 501));
    ASSERT_NE(s.seekerSkeleton, nullptr);
    EXPECT_EQ(s.seekerSkeleton->getPosition(), Vec2(465, 614 - 480));
    EXPECT_EQ(s.seekerSkeleton->getCurrent(100)->getAnimationName(), "1");

    EXPECT_FALSE(g->isPlayEnabled());
    advanceTo(1.05);
    EXPECT_TRUE(g->isPlayEnabled());
    EXPECT_EQ(calls("play2d", gameDir + "narr_1.mp3").size(), 1u);
    // Two frames either side of 7 s bracket the first peek, without depending on the exact frame.
    advanceTo(7 - 2.0 / 60);
    EXPECT_EQ(effects(gameDir + "snd_appear.mp3"), 0u);
    advanceTo(7 + 2.0 / 60);
    EXPECT_TRUE(hider()->isVisible());
    int place = hider()->getTag();
    // The tag carries the place, 0 to 3, and picks the rotation here and the peek position in the
    // next test.
    ASSERT_GE(place, 0);
    ASSERT_LT(place, 4);
    EXPECT_EQ(hider()->getSpriteFrameName(), "hiding_1_a_1.png");
    EXPECT_FLOAT_EQ(hider()->getRotation(), GameKitoki03_05::placeRotation(place));
    EXPECT_EQ(effects(gameDir + "snd_appear.mp3"), 1u);
}

TEST_F(Kitoki03_05Test, ATapBeforeTheHiderHasArrivedDoesNotCount) {
    start("Kitoki03_05");
    ASSERT_TRUE(waitForFrame("hiding_1_a_1.png"));
    ASSERT_FALSE(game->state().isCatchable);
    tap(hider()->getPosition());  // still on its way out
    EXPECT_EQ(game->state().catchCount, 0);
    EXPECT_EQ(effects(kTuskoCry), 0u);
    while (!game->state().isCatchable)
        harness->frames(1);
    EXPECT_EQ(hider()->getPosition(), GameKitoki03_05::peekPosition(hider()->getTag()));
    tap(hider()->getPosition() + Vec2(200, 0));  // a miss
    EXPECT_EQ(game->state().catchCount, 0);
    tap(hider()->getPosition());
    EXPECT_EQ(game->state().catchCount, 1);
    EXPECT_EQ(effects(kTuskoCry), 1u);
    EXPECT_EQ(hider()->getSpriteFrameName(), "hiding_1_a_2.png");
    EXPECT_EQ(effects("minigame_assets/sound/character/kitoki_smile.mp3"), 1u);
    EXPECT_EQ(game->state().seekerSkeleton->getCurrent(100)->getAnimationName(), "2");
}

TEST_F(Kitoki03_05Test, AnEscapedHiderCriesAndComesBackAfterTheSeekersCry) {
    start("Kitoki03_05");
    // The first peek comes at 7 s, so the default limit of 10 s leaves about 3 s for the hider to
    // peek and escape.
    ASSERT_TRUE(waitForFrame("hiding_1_a_3.png"));  // not tapped: it escapes
    EXPECT_FALSE(game->state().isCatchable);
    EXPECT_EQ(effects("minigame_assets/sound/character/kitoki_cry.mp3"), 1u);
    SkeletonAnimation* seeker = game->state().seekerSkeleton;
    // The cry runs on track 13, apart from the seeking on track 100, so an empty track 13 marks
    // its end.
    ASSERT_NE(seeker->getCurrent(13), nullptr);
    EXPECT_EQ(seeker->getCurrent(13)->getAnimationName(), "3");
    // When the cry ends the seeker seeks again and the hider peeks 0.5 s later.
    while (seeker->getCurrent(13))
        harness->frames(1);
    double ended = harness->time();
    EXPECT_EQ(seeker->getCurrent(100)->getAnimationName(), "1");
    ASSERT_TRUE(waitForFrame("hiding_1_a_1.png", 2));
    EXPECT_NEAR(harness->time() - ended, 0.5, 2.0 / 60);
    EXPECT_EQ(game->state().catchCount, 0);
}

TEST_F(Kitoki03_05Test, TheThirdCatchHandsOverAfterTheFlightAndTheSlide) {
    start("Kitoki03_05");
    catchNext();
    catchNext();
    ASSERT_EQ(game->state().catchCount, 2);
    ASSERT_TRUE(waitForFrame("hiding_1_a_1.png"));
    while (!game->state().isCatchable)
        harness->frames(1);
    Vec2 at = hider()->getPosition();
    // Done by hand instead of through catchNext, because the timings below count from the moment
    // of the touch and need the hider's position at that moment.
    harness->down(at.x, at.y);
    double caught = harness->time();
    harness->frames(1);
    harness->up(at.x, at.y);
    ASSERT_EQ(game->state().catchCount, 3);
    EXPECT_FALSE(game->isPlayEnabled());
    EXPECT_EQ(game->state().stepIndex, 1);
    EXPECT_EQ(effects("minigame_assets/sound/character/kitoki_yaho.mp3"), 1u);
    // The flight covers 500 points a second, so a hider 250 away takes 0.5 s. With the 1.5 s
    // before take-off it would land 2 s after the catch.
    float d = game->state().seekerSkeleton->getPosition().distance(at) / 500;

    // Further taps are ignored.
    tap(hider()->getPosition());
    EXPECT_EQ(game->state().catchCount, 3);
    EXPECT_EQ(effects(kTuskoCry), 3u);

    // The next activity is already built at the third catch, off screen, and stays disabled until
    // its layer has slid in.
    auto* find = activity<FindHiidenLayer>(1);
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find->getDelegate(), game);
    double landing = caught + 1.5 + d;
    advanceTo(landing + 2.0 / 60);
    EXPECT_EQ(effects("minigame_assets/sound/snd_jump.mp3"), 1u);
    EXPECT_EQ(effects(kTuskoCry), 4u);
    EXPECT_EQ(hider()->getLocalZOrder(), 2);
    // The slide starts 2 s after the landing and takes 1 s; then the activity speaks.
    advanceTo(landing + 2 + 0.5);
    // Halfway through the 1 s slide the layer is at 1024 / 2 = 512. One frame moves it about 17,
    // so the tolerance of 20 allows for one frame.
    EXPECT_NEAR(game->state().stepLayers[1]->getPositionX(), 512, 20);
    EXPECT_FALSE(find->isPlayEnabled());
    advanceTo(landing + 3 - 2.0 / 60);
    EXPECT_FALSE(find->isPlayEnabled());
    advanceTo(landing + 3 + 2.0 / 60);
    EXPECT_TRUE(find->isPlayEnabled());
    EXPECT_EQ(game->state().stepLayers[1]->getPositionX(), 0);
    EXPECT_EQ(game->state().stepLayers[0], nullptr);  // the hide-and-seek step is gone
    EXPECT_EQ(effects("minigame_assets/sound/narr/hidden.mp3"), 1u);
}

TEST_F(Kitoki03_05Test, TheEnglishGameFindsTheHiddenThingsAndSketchesToTheEnding) {
    auto* g = start("Kitoki03_05_EN");
    EXPECT_TRUE(Util::getInstance()->isEnglish);
    for (int i = 0; i < 3; ++i)
        catchNext();
    EXPECT_EQ(effects("minigame_assets/sound/character_EN/kitoki_yaho.mp3"), 1u);
    auto* find = activity<FindHiidenLayer>(1);
    ASSERT_NE(find, nullptr);
    while (!find->isPlayEnabled())
        harness->frames(1);
    EXPECT_EQ(effects("minigame_assets/sound/narr_EN/hidden.mp3"), 1u);
    for (PointNode* c : g->state().hiddenPoints)
        tap(c->circle.centre());
    EXPECT_EQ(find->getCount(), 5);

    // The report comes 4 s after the last find and builds the sketch; 1 s later it slides in
    // for 1 s.
    double found = harness->time();
    advanceTo(found + 4 - 2.0 / 60);
    EXPECT_EQ(activity<SketchLayer>(2), nullptr);
    advanceTo(found + 4 + 2.0 / 60);
    auto* sketch = activity<SketchLayer>(2);
    ASSERT_NE(sketch, nullptr);
    EXPECT_FALSE(sketch->isPlayEnabled());
    // The sum is 4 s to the report, 1 s of pause and 1 s of slide, so touches open 6 s after the
    // last find.
    advanceTo(found + 6 - 2.0 / 60);
    EXPECT_FALSE(sketch->isPlayEnabled());
    advanceTo(found + 6 + 2.0 / 60);
    EXPECT_TRUE(sketch->isPlayEnabled());
    EXPECT_EQ(sketch->getGoal(), 67);
    EXPECT_EQ(sketch->getBlingPosition(), Vec2(523, 614 - 310));
    EXPECT_EQ(effects("minigame_assets/sound/narr_EN/sketch.mp3"), 1u);
    EXPECT_EQ(g->state().stepLayers[1], nullptr);
    // Ten strokes across the picture, 50 apart, from y = 555 down to 105, cover enough points to
    // reach the goal.
    for (int r = 0; r < 10; ++r) {
        float y = 555 - 50.0f * static_cast<float>(r);
        drag(Vec2(60, y), Vec2(950, y), 0.2);
    }
    // At least, not exactly: a stroke can colour several points at once and pass the goal of 67.
    EXPECT_GE(sketch->getCount(), 67);
    EXPECT_FALSE(g->isEnding());
    wait(4.1);  // 1 s to the sketch's end, 2 s to its report, 1 s to the ending
    EXPECT_TRUE(g->isEnding());
    EXPECT_EQ(g->state().stepLayers[2], nullptr);
}

}  // namespace
