// Spot the difference: finds in either picture, the bottom frame, the two-minute fuse with its
// hurry, explosion, dark pause and fresh start, and a completion that defuses it.
#include <gtest/gtest.h>

#include <array>

#include "ActivityFixture.h"
#include "framework/FindWrongLayer.h"
#include "nodes/Label.h"
#include "nodes/ProgressTimer.h"

using namespace pn;
using namespace activity_test;

namespace {

class FindWrongLayerTest : public ActivityTest {
  protected:
    FindWrongLayer* make(const std::vector<std::array<float, 3>>& places) {
        // Places are given in the left picture's coordinates. Each picture is 512 wide, so the
        // matching spot in the right one is 512 further along x.
        RefVector<PointNode> circles;
        for (const auto& p : places)
            circles.pushBack(PointNode::createWithCircle(p[0], p[1], p[2]));
        layer = embed(FindWrongLayer::create(solidSprite(512, 614, Color4B(200, 220, 160, 255)),
                                             solidSprite(512, 614, Color4B(200, 210, 160, 255)),
                                             circles));
        return layer;
    }
    FindWrongLayer* started(const std::vector<std::array<float, 3>>& places) {
        make(places);
        // Enabling play does not light the fuse; startFindWrong does. t0 is taken right after it,
        // and the tests measure their deadlines from there.
        layer->setPlayEnable(true, true);
        layer->startFindWrong();
        t0 = harness->time();
        return layer;
    }
    bool touch(float x, float y) {
        Touch t;
        // The container stays at the origin here, so layer and screen coordinates agree.
        t.setTouchInfo(0, Vec2(x, y), true);
        return layer->onTouchBegan(&t, nullptr);
    }
    std::string remaining() const { return layer->getRemainingLabel()->getString(); }

    FindWrongLayer* layer = nullptr;
    double t0 = 0;
    static constexpr const char* kBomb = "minigame_assets/sound/snd_bomb.mp3";
    static constexpr const char* kHurry = "minigame_assets/sound/snd_time.mp3";
};

// The third circle reaches down to exactly y = 120, the lowest height at which a touch is still
// tested against the places.
const std::vector<std::array<float, 3>> kThree = {{100, 300, 40}, {300, 400, 30}, {420, 160, 40}};

TEST_F(FindWrongLayerTest, SetUpBuildsBothPicturesTheFrameAndAFullFuse) {
    make(kThree);
    EXPECT_EQ(layer->getKind(), GameFormatLayer::kWrong);
    EXPECT_FALSE(layer->isPlayEnabled());
    EXPECT_EQ(layer->getCircles().size(), 3u);
    EXPECT_EQ(remaining(), "3");
    EXPECT_EQ(layer->getRemainingLabel()->getPosition(), Vec2(224, 58));
    ProgressTimer* fuse = layer->getFuse();
    EXPECT_FLOAT_EQ(fuse->getPercentage(), 100);
    // The heights are written as 614 minus a distance from the top, 614 being the picture height;
    // this one comes to 43.
    EXPECT_EQ(fuse->getPosition(), Vec2(636, 614 - 571));
    EXPECT_EQ(fuse->getMidpoint(), Vec2(0, 0));
    EXPECT_EQ(fuse->getBarChangeRate(), Vec2(1, 0));
    EXPECT_EQ(layer->getWalker()->getPosition(), Vec2(937, 614 - 557));
    EXPECT_EQ(layer->getBomb()->getParent(), fuse);
    EXPECT_EQ(layer->getBomb()->getPosition(), Vec2(0, 45));
    EXPECT_FALSE(layer->getWrongMark()->isVisible());
    EXPECT_NE(AnimationCache::getInstance()->getAnimation("kitoki_animation"), nullptr);
    EXPECT_NE(AnimationCache::getInstance()->getAnimation("bomb_animation"), nullptr);
    // 130 s is longer than the whole 120 s fuse, so a fuse lit too early would have exploded by
    // now.
    wait(130);  // nothing burns before the start
    EXPECT_FLOAT_EQ(fuse->getPercentage(), 100);
    EXPECT_EQ(effectCount(kBomb), 0u);
    EXPECT_FALSE(touch(100, 300));
}

TEST_F(FindWrongLayerTest, EitherPictureFindsTheDifferenceAndMarksBoth) {
    struct Case {
        const char* what;
        Vec2 at;
        bool found;
    };
    // (140, 300) is exactly 40 from the first centre, so the edge counts. 612 is 100 + 512, the
    // same centre in the right picture. 652.01 - 512 = 140.01 falls just outside, and (420, 120)
    // touches the third circle's edge.
    const Case cases[] = {
        {"left picture, on the edge", Vec2(140, 300), true},
        {"mirrored place in the right picture", Vec2(612, 300), true},
        {"right picture, radius + 0.01", Vec2(652.01f, 300), false},
        {"y = 120 is tested", Vec2(420, 120), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        started(kThree);
        AudioMonitor::clearHistory();
        EXPECT_TRUE(touch(c.at.x, c.at.y));
        EXPECT_EQ(layer->getCount(), c.found ? 1 : 0);
        // Above the frame a touch either finds or misses, so the cross is the opposite of a find.
        EXPECT_EQ(layer->getWrongMark()->isVisible(), !c.found);
        EXPECT_EQ(effectCount(GameFormatLayer::kWrongSound), c.found ? 0u : 1u);
        if (c.found) {
            EXPECT_EQ(remaining(), "2");
            ASSERT_EQ(layer->getRings().size(), 2u);
            // The left ring comes first whichever picture was touched, and its twin lies 512 to
            // the right.
            Vec2 left = layer->getRings().at(0)->getPosition();
            EXPECT_EQ(layer->getRings().at(1)->getPosition(), left + Vec2(512, 0));
        }
        container->removeFromParent();
    }
}

TEST_F(FindWrongLayerTest, TheFrameTakesTouchesBelow120AndAFoundPlaceIsAMiss) {
    // The circle reaches down to y = 100, so a touch at 119.9 lies inside it, yet the frame takes
    // the touch without a find or a cross.
    started({{420, 150, 50}});
    EXPECT_TRUE(touch(420, 119.9f));
    EXPECT_EQ(layer->getCount(), 0);
    EXPECT_FALSE(layer->getWrongMark()->isVisible());
    // A second layer is embedded beside the first; touch goes straight to the newest one, so the
    // old one does not interfere.
    started(kThree);
    EXPECT_TRUE(touch(100, 300));
    // This is the right-hand twin of the place just found: the count stays at 1 and the cross
    // appears where the touch was.
    EXPECT_TRUE(touch(612, 300));
    EXPECT_EQ(layer->getCount(), 1);
    EXPECT_TRUE(layer->getWrongMark()->isVisible());
    EXPECT_EQ(layer->getWrongMark()->getPosition(), Vec2(612, 300));
}

TEST_F(FindWrongLayerTest, ATimeOutExplodesDarkensAndStartsAgainWithEverythingUnfound) {
    started(kThree);
    EXPECT_TRUE(touch(100, 300));
    EXPECT_EQ(remaining(), "2");
    advanceTo(t0 + 60);
    // The fuse burns 95% of its length in 120 s, so halfway it shows 100 - 47.5 = 52.5.
    EXPECT_NEAR(layer->getFuse()->getPercentage(), 52.5, 0.2);
    // The walker keeps pace with the burning end: it moves left by the same 47.5% of the fuse's
    // width.
    float walked = 937 - layer->getWalker()->getPositionX();
    EXPECT_NEAR(walked, 0.95f * 0.5f * layer->getFuse()->getContentSize().width, 1.0);

    // The hurry sound and the explosion are each checked one frame before and one frame after they
    // are due, at 110 s and 120 s.
    advanceTo(t0 + 110 - 1.0 / 60);
    EXPECT_EQ(effectCount(kHurry), 0u);
    advanceTo(t0 + 110 + 1.0 / 60);
    EXPECT_EQ(effectCount(kHurry), 1u);
    advanceTo(t0 + 120 - 1.0 / 60);
    EXPECT_EQ(effectCount(kBomb), 0u);
    EXPECT_TRUE(layer->isPlayEnabled());
    advanceTo(t0 + 120 + 1.0 / 60);
    EXPECT_EQ(effectCount(kBomb), 1u);
    EXPECT_FALSE(layer->isPlayEnabled());
    // The explosion empties the fuse, including the 5% that does not burn away.
    EXPECT_FLOAT_EQ(layer->getFuse()->getPercentage(), 0);
    EXPECT_FALSE(layer->getWalker()->isVisible());
    EXPECT_FALSE(touch(300, 400));
    advanceTo(t0 + 120.6);
    EXPECT_EQ(effectCount("minigame_assets/sound/character/kitoki_bomb.mp3"), 1u);

    advanceTo(t0 + 123 + 1.0 / 60);
    // The darkness is the only colour layer below this one, so finding by type is enough to spot
    // it.
    auto dark = harness->findAllType<LayerColor>(layer);
    ASSERT_EQ(dark.size(), 1u);
    EXPECT_TRUE(dark[0]->isVisible());
    EXPECT_EQ(dark[0]->getLocalZOrder(), 100);
    EXPECT_EQ(effectCount("minigame_assets/sound/snd_replay.mp3"), 1u);
    EXPECT_FALSE(layer->isPlayEnabled());

    // One second of darkness later the round starts afresh: count, rings and remaining number are
    // reset.
    advanceTo(t0 + 124 + 2.0 / 60);
    EXPECT_TRUE(harness->findAllType<LayerColor>(layer).empty());
    EXPECT_TRUE(layer->isPlayEnabled());
    EXPECT_EQ(layer->getCount(), 0);
    EXPECT_EQ(remaining(), "3");
    EXPECT_TRUE(layer->getRings().empty());
    EXPECT_TRUE(layer->getWalker()->isVisible());
    // The new fuse has already burned for a frame or two, hence the tolerances.
    EXPECT_NEAR(layer->getWalker()->getPosition().x, 937, 1);
    EXPECT_NEAR(layer->getFuse()->getPercentage(), 100, 0.1);
    // What was found before must be found again.
    EXPECT_TRUE(touch(100, 300));
    EXPECT_EQ(layer->getCount(), 1);
    // And the new fuse runs out in its own 120 s.
    double restart = t0 + 124;
    advanceTo(restart + 120 + 2.0 / 60);
    // Two in total, because the first explosion is still in the history.
    EXPECT_EQ(effectCount(kBomb), 2u);
}

TEST_F(FindWrongLayerTest, AFindAt119SecondsThenCompletionCancelsTheTimeOut) {
    started({{100, 300, 40}, {300, 400, 30}});
    EXPECT_TRUE(touch(100, 300));
    advanceTo(t0 + 119);
    double done = harness->time();
    // 812 is 300 + 512, so the last find is made in the right picture, one second before the
    // explosion is due.
    EXPECT_TRUE(touch(812, 400));
    EXPECT_FALSE(layer->isPlayEnabled());
    EXPECT_EQ(remaining(), "0");
    // Sampled at completion and compared again after the 120 s mark: the fuse must stop where it
    // was, not burn on or empty.
    float fuse = layer->getFuse()->getPercentage();
    advanceTo(t0 + 125);
    EXPECT_EQ(effectCount(kBomb), 0u);
    EXPECT_FLOAT_EQ(layer->getFuse()->getPercentage(), fuse);
    EXPECT_TRUE(harness->findAllType<LayerColor>(layer).empty());
    ASSERT_EQ(recorder.endedAt.size(), 1u);
    // This layer reports three seconds after completion, so the report has come well before t0 +
    // 125.
    EXPECT_NEAR(recorder.endedAt[0] - done, 3.0, 1.5 / 60);
    // Long enough for another whole fuse, which shows that neither a new round nor a second report
    // follows.
    wait(200);
    EXPECT_EQ(effectCount(kBomb), 0u);
    EXPECT_EQ(recorder.ended.size(), 1u);
}

TEST_F(FindWrongLayerTest, ASecondStartLeavesOnlyOneFusePending) {
    started(kThree);
    advanceTo(t0 + 50);
    layer->startFindWrong();
    double second = harness->time();
    // The first fuse would have hurried at 110 s and exploded at 120 s; silence here means that
    // the second start cancelled both.
    advanceTo(t0 + 121);
    EXPECT_EQ(effectCount(kHurry), 0u);
    EXPECT_EQ(effectCount(kBomb), 0u);
    EXPECT_TRUE(layer->isPlayEnabled());
    // Counted from the restart at 50 s, the explosion falls at 170 s, and each sound must have
    // played exactly once.
    advanceTo(second + 120 + 2.0 / 60);
    EXPECT_EQ(effectCount(kHurry), 1u);
    EXPECT_EQ(effectCount(kBomb), 1u);
}

}  // namespace
