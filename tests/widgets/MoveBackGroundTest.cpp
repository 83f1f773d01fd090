/*
 * Checks a background strip built from two copies of one 64-point picture that scrolls in a loop.
 * The first test puts the widget in the running scene, steps it frame by frame in both directions
 * and judges the motion from the copies' world positions, so a reset of the strip passes only if
 * it cannot be seen. The other tests call the reset directly and try a missing picture and a zero
 * duration.
 */
#include <cmath>

#include "WidgetFixture.h"
#include "nodes/ParallaxNode.h"
#include "nodes/Sprite.h"
#include "widgets/MoveBackGround.h"

using namespace pn;
using widgets_test::WidgetTest;

namespace {

class MoveBackGroundTest : public WidgetTest {};

std::vector<float> copiesX(MoveBackGround* bg) {
    std::vector<float> xs;
    for (Node* c : bg->getStrip()->getChildren())
        xs.push_back(c->convertToWorldSpace(Vec2::ZERO).x);
    // The second copy lies right of the first when scrolling leftward and left of it when
    // scrolling rightward; after the sort, index 0 is the left copy in both cases.
    std::sort(xs.begin(), xs.end());
    return xs;
}

TEST_F(MoveBackGroundTest, ScrollsForeverWithoutAVisibleJump) {
    constexpr float kDuration = 1.0f;
    for (bool leftward : {true, false}) {
        SCOPED_TRACE(leftward ? "leftward" : "rightward");
        MoveBackGround* bg =
            MoveBackGround::create("minigame_assets/strip.png", leftward, kDuration);
        ASSERT_NE(bg, nullptr);
        scene->addChild(bg);
        EXPECT_EQ(bg->leftward, leftward);
        const float W = bg->getPictureWidth();
        ASSERT_FLOAT_EQ(W, 64);
        ParallaxNode* strip = bg->getStrip();
        ASSERT_EQ(bg->getChildrenCount(), 1u);
        ASSERT_EQ(strip->getChildrenCount(), 2u);
        EXPECT_EQ(strip->getAnchorPoint(), Vec2::ZERO);
        EXPECT_EQ(strip->getPosition(), Vec2::ZERO);
        Node* first = strip->getChildren().at(0);
        Node* second = strip->getChildren().at(1);
        EXPECT_EQ(first->getAnchorPoint(), Vec2::ZERO);
        EXPECT_EQ(strip->getRatio(second), Vec2(1, 1));
        EXPECT_EQ(strip->getOffset(first), Vec2::ZERO);
        // The second copy waits on the side the strip moves away from.
        EXPECT_EQ(strip->getOffset(second), Vec2(leftward ? W : -W, 0));

        // Both copies show the same picture, so what is on screen depends only on where the
        // picture repeats: its phase (a copy's x modulo W). Between frames the phase must move
        // by exactly one frame's scroll, reset or not.
        const float perFrame = W / kDuration / 60.0f;
        // fmod keeps the sign of its first argument, so a negative x is lifted by W into the range
        // from 0 to W: -70 gives -6 and then 58.
        auto phase = [&](const std::vector<float>& xs) {
            float p = std::fmod(xs[0], W);
            return p < 0 ? p + W : p;
        };
        float previous = phase(copiesX(bg));
        float minX = 0, maxX = 0;
        for (int f = 0; f < 150; ++f) {  // two and a half passes
            harness->frames(1);
            const std::vector<float> now = copiesX(bg);
            float step = phase(now) - previous;
            // A phase that wraps looks like a jump of almost W. Going leftward from 0.5 it lands
            // near 63.43, a raw step of 62.93, which becomes -1.07, the 64 / 60 of one frame.
            if (step > W / 2) step -= W;
            if (step < -W / 2) step += W;
            EXPECT_NEAR(step, leftward ? -perFrame : perFrame, 1e-3) << "frame " << f;
            // The picture's width at the origin is always covered.
            EXPECT_LE(now[0], 0.01f);
            EXPECT_GE(now[1] + W, W - 0.01f);
            EXPECT_FLOAT_EQ(now[1] - now[0], W);
            const float sx = strip->getPositionX();
            minX = std::min(minX, sx);
            maxX = std::max(maxX, sx);
            previous = phase(now);
        }
        if (leftward) {
            EXPECT_GE(minX, -W - 0.01f);
            EXPECT_FLOAT_EQ(maxX, 0);
            // Catches a strip that resets too early: it has to get past 57.6 of its 64 points
            // first.
            EXPECT_LT(minX, -W * 0.9f);
        } else {
            EXPECT_LE(maxX, W + 0.01f);
            EXPECT_FLOAT_EQ(minX, 0);
            EXPECT_GT(maxX, W * 0.9f);
        }
        // Half a pass after the second reset.
        EXPECT_NEAR(strip->getPositionX(), leftward ? -W / 2 : W / 2, perFrame * 1.01f);
        bg->removeFromParent();
    }
}

TEST_F(MoveBackGroundTest, BgChangePutsTheStripBackAtZero) {
    MoveBackGround* bg = MoveBackGround::create("minigame_assets/strip.png", true, 1.0f);
    ASSERT_NE(bg, nullptr);
    bg->getStrip()->setPosition(-40, 7);
    bg->bgChange(bg->getStrip());
    // Only x goes back to 0; the y of 7 is kept.
    EXPECT_EQ(bg->getStrip()->getPosition(), Vec2(0, 7));
}

TEST_F(MoveBackGroundTest, MissingPictureOrNoDurationIsSafe) {
    EXPECT_EQ(MoveBackGround::create("minigame_assets/no_such_strip.png", true, 1.0f), nullptr);
    EXPECT_EQ(MoveBackGround::create(nullptr, true, 1.0f), nullptr);
    MoveBackGround* still = MoveBackGround::create("minigame_assets/strip.png", true, 0);
    ASSERT_NE(still, nullptr);
    scene->addChild(still);
    harness->frames(10);
    // Unlike a missing picture, a zero duration still yields a widget, but its strip stays at 0
    // and the reason is logged.
    EXPECT_EQ(still->getStrip()->getPositionX(), 0);
    EXPECT_TRUE(harness->logged("does not scroll"));
}

}  // namespace
