// Find the hidden things: the bar and its things, finds and misses as a table, rings, the
// fade and report after the last find, and lists of unequal length.
#include <gtest/gtest.h>

#include "ActivityFixture.h"
#include "framework/FindHiidenLayer.h"
#include "widgets/BlingBling.h"

using namespace pn;
using namespace activity_test;

namespace {

// The centre and radius of a circle, in the layer's own coordinates.
struct Place {
    float x, y, r;
};

class FindHiidenLayerTest : public ActivityTest {
  protected:
    // Things 100, 60 and 140 wide (one per place) in a bar of colour (71, 122, 243).
    FindHiidenLayer* make(const std::vector<Place>& places, size_t things, Vec2 at = Vec2()) {
        // The number of things is passed apart from the places, so that a test can make the two
        // lists unequal.
        RefVector<Sprite> pictures;
        const int widths[] = {100, 60, 140, 80, 80, 80};
        // The widths differ on purpose: equal gaps can then be told from equal spacing of left
        // edges. The index wraps after six things.
        for (size_t i = 0; i < things; ++i)
            pictures.pushBack(solidSprite(widths[i % 6], 70, Color4B(250, 250, 250, 255)));
        RefVector<PointNode> circles;
        for (const Place& p : places)
            circles.pushBack(PointNode::createWithCircle(p.x, p.y, p.r));
        layer = embed(FindHiidenLayer::create(solidSprite(1024, 614, Color4B(90, 160, 90, 255)),
                                              Color4B(71, 122, 243, 255), pictures, circles),
                      at);
        return layer;
    }
    FindHiidenLayer* enabled(const std::vector<Place>& places, size_t things, Vec2 at = Vec2()) {
        make(places, things, at)->setPlayEnable(true, false);
        return layer;
    }
    // Offers a touch to the layer alone: whether it claimed it.
    bool touch(float x, float y) {
        Touch t;
        // Callers give layer coordinates; adding the container's position turns them into the
        // screen position a real touch would carry. The handler is called directly, so its return
        // value can be checked.
        t.setTouchInfo(0, Vec2(x, y) + container->getPosition(), true);
        return layer->onTouchBegan(&t, nullptr);
    }
    FindHiidenLayer* layer = nullptr;
};

TEST_F(FindHiidenLayerTest, TheBarHoldsTheThingsWithEqualGaps) {
    make({{613, 164, 50}, {131, 239, 70}, {87, 483, 50}}, 3);
    EXPECT_EQ(layer->getKind(), GameFormatLayer::kHidden);
    EXPECT_EQ(layer->getGoal(), 3);
    LayerColor* bar = layer->getBar();
    EXPECT_EQ(bar->getContentSize(), Size(1024, 120));
    EXPECT_EQ(bar->getPosition(), Vec2(0, 0));
    EXPECT_EQ(bar->getColor(), Color3B(71, 122, 243));
    // Gap (1024 - 300) / 4 = 181.
    const float xs[] = {181, 181 + 100 + 181, 181 + 100 + 181 + 60 + 181};
    for (size_t i = 0; i < 3; ++i) {
        Sprite* thing = layer->getThings().at(i);
        EXPECT_EQ(thing->getParent(), bar);
        EXPECT_EQ(thing->getAnchorPoint(), Vec2(0, 0.5f));
        EXPECT_EQ(thing->getPosition(), Vec2(xs[i], 60));
        // Tag 0 marks a thing as not yet found; a find changes it to kFoundTag.
        EXPECT_EQ(thing->getTag(), 0);
    }
    EXPECT_FALSE(layer->getWrongMark()->isVisible());
    EXPECT_FALSE(touch(613, 164));  // play is off: refused, so it reaches what lies below
}

TEST_F(FindHiidenLayerTest, TouchesFindMissOrFallOnTheBar) {
    struct Case {
        const char* what;
        std::vector<Vec2> touches;  // the last one is judged
        int found;                  // index of the place found by the last touch, -1 none
        bool wrong;                 // the last touch shows the cross
    };
    // Places 0 and 1 overlap around (400, 300); place 2 sits just above the bar.
    const std::vector<Place> places = {{400, 300, 50}, {420, 300, 50}, {700, 160, 40}};
    // (450, 300) lies exactly 50 from place 0 and 30 from place 1, so it shows both that the edge
    // counts and that list order beats nearness. (700, 120) is exactly 40 from place 2 and would
    // be a find on distance alone, so only the bar explains why nothing happens; half a unit
    // higher the same place is found.
    const Case cases[] = {
        {"distance equal to the radius", {{450, 300}}, 0, false},
        {"radius + 0.01 away", {{700, 160 + 40.01f}}, -1, true},
        {"in both circles: the earlier one", {{410, 300}}, 0, false},
        {"the same place again: the later one", {{410, 300}, {410, 300}}, 1, false},
        {"a place already found", {{700, 160}, {700, 160}}, -1, true},
        {"on the bar at y = 120", {{700, 120}}, -1, false},
        {"just above the bar", {{700, 120.5f}}, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Finds stay with a layer, so each case gets a new one and removes its container at the
        // end.
        enabled(places, 3);
        AudioMonitor::clearHistory();
        std::vector<int> before;
        // Plays all touches but the last, which set up the state; each must be claimed.
        for (size_t i = 0; i + 1 < c.touches.size(); ++i)
            EXPECT_TRUE(touch(c.touches[i].x, c.touches[i].y));
        // The tags are noted after the lead-in touches, so that earlier finds count as unchanged
        // below.
        for (Sprite* t : layer->getThings())
            before.push_back(t->getTag());
        size_t rings = layer->getRings().size();
        EXPECT_TRUE(touch(c.touches.back().x, c.touches.back().y));
        // Checks every thing, not only the expected one, so a touch that marks a second thing
        // fails too. With found at -1 no index matches and all tags must stay as they were.
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(layer->getThings().at(i)->getTag(),
                      static_cast<int>(i) == c.found ? FindHiidenLayer::kFoundTag : before[i]);
        // A find adds two rings, one on the place and one on its thing in the bar.
        EXPECT_EQ(layer->getRings().size(), rings + (c.found >= 0 ? 2 : 0));
        EXPECT_EQ(layer->getWrongMark()->isVisible(), c.wrong);
        EXPECT_EQ(effectCount(GameFormatLayer::kWrongSound), c.wrong ? 1u : 0u);
        container->removeFromParent();
    }
}

TEST_F(FindHiidenLayerTest, AFindRingsThePlaceAndTheThingAndBursts) {
    // The container is shifted by 300 to show that rings and burst are placed in layer
    // coordinates, not screen ones.
    enabled({{613, 164, 50}, {131, 239, 70}}, 2, Vec2(300, 0));
    // The touch is 30 off the centre but within the radius of 70; the ring must still sit on the
    // circle's centre.
    EXPECT_TRUE(touch(131, 239 + 30));
    ASSERT_EQ(layer->getCount(), 1);
    ASSERT_EQ(layer->getRings().size(), 2u);
    Sprite* place = layer->getRings().at(0);
    Sprite* inBar = layer->getRings().at(1);
    EXPECT_EQ(place->getPosition(), Vec2(131, 239));
    Sprite* thing = layer->getThings().at(1);
    // Thing 1 is 60 wide and anchored at its left edge, so its middle is 30 further right.
    EXPECT_EQ(inBar->getPosition(), Vec2(thing->getPositionX() + 30, 60));
    EXPECT_EQ(place->getLocalZOrder(), 2);
    // The ring starts transparent and must be fully opaque 0.6 s later.
    EXPECT_EQ(place->getOpacity(), 0);
    wait(0.6);
    EXPECT_EQ(place->getOpacity(), 255);
    EXPECT_EQ(inBar->getOpacity(), 255);
    auto bursts = harness->findAllType<BlingBling>(layer);
    ASSERT_EQ(bursts.size(), 1u);
    EXPECT_EQ(bursts[0]->getPosition(), Vec2(131, 239));
    EXPECT_EQ(bursts[0]->getContentSize(), Size(100, 100));
}

TEST_F(FindHiidenLayerTest, ACrossShowsAtTheMissAndFades) {
    enabled({{613, 164, 50}}, 1);
    harness->tap(300, 400);
    Sprite* cross = layer->getWrongMark();
    EXPECT_TRUE(cross->isVisible());
    EXPECT_EQ(cross->getPosition(), Vec2(300, 400));
    // The cross is still opaque after half a second and gone by 1.6 s.
    wait(0.5);
    EXPECT_EQ(cross->getOpacity(), 255);
    wait(1.1);
    EXPECT_FALSE(cross->isVisible());
    // A find hides a cross still showing.
    harness->tap(300, 400);
    // No wait separates the two taps, so the fade cannot be what hides the cross.
    harness->tap(613, 164);
    EXPECT_FALSE(cross->isVisible());
}

TEST_F(FindHiidenLayerTest, TheLastFindFadesTheBarAndReportsFourSecondsLater) {
    enabled({{613, 164, 50}, {131, 239, 70}}, 2);
    EXPECT_TRUE(touch(613, 164));
    // The clock stands still during a direct touch, so this is the moment of completion for all
    // the deadlines below.
    double done = harness->time();
    EXPECT_FALSE(touch(131, 239));  // the completing touch is not claimed
    EXPECT_FALSE(layer->isPlayEnabled());
    EXPECT_FALSE(touch(131, 239));
    wait(1.0);
    EXPECT_EQ(layer->getBar()->getOpacity(), 255);
    // One frame before and one frame after the two-second mark pin down the end of the fade, which
    // is also when isEnded turns true.
    advanceTo(done + 2 - 1.0 / 60);
    EXPECT_FALSE(layer->isEnded());
    advanceTo(done + 2 + 1.0 / 60);
    EXPECT_EQ(layer->getBar()->getOpacity(), 0);
    for (Sprite* s : layer->getRings())
        EXPECT_EQ(s->getOpacity(), 0);
    for (Sprite* s : layer->getThings())
        EXPECT_EQ(s->getOpacity(), 0);
    EXPECT_TRUE(layer->isEnded());
    // The delegate hears of the end two seconds after isEnded turns true. The tolerance of one and
    // a half frames allows for the report landing on a frame boundary.
    advanceTo(done + 4 + 2.0 / 60);
    ASSERT_EQ(recorder.endedAt.size(), 1u);
    EXPECT_NEAR(recorder.endedAt[0] - done, 4.0, 1.5 / 60);
}

TEST_F(FindHiidenLayerTest, UnequalListsUseTheShorterOne) {
    enabled({{613, 164, 50}, {131, 239, 70}, {87, 483, 50}, {472, 270, 50}}, 2);
    EXPECT_TRUE(harness->logged("2 things and 4 circles"));
    EXPECT_EQ(layer->getGoal(), 2);
    // The two surplus circles are dropped from the layer, not just left out of the goal.
    EXPECT_EQ(layer->getCircles().size(), 2u);
    EXPECT_TRUE(touch(472, 270));  // a place without its thing: a miss
    EXPECT_TRUE(layer->getWrongMark()->isVisible());
    // Two finds complete the layer although four places were given; the second returns false
    // because a completing touch is not claimed.
    EXPECT_TRUE(touch(613, 164));
    EXPECT_FALSE(touch(131, 239));
    EXPECT_FALSE(layer->isPlayEnabled());

    container->removeFromParent();
    // The opposite case: with three things and one place, the surplus things go.
    enabled({{613, 164, 50}}, 3);
    EXPECT_EQ(layer->getGoal(), 1);
    EXPECT_EQ(layer->getThings().size(), 1u);
}

TEST_F(FindHiidenLayerTest, NothingToFindCompletesAsSoonAsPlayStarts) {
    make({}, 0);
    EXPECT_TRUE(harness->logged("nothing to find"));
    // Three idle seconds with play off must not report anything, even though the goal is already
    // met.
    wait(3);
    EXPECT_TRUE(recorder.ended.empty());
    double start = harness->time();
    layer->setPlayEnable(true, true);
    // Enabling play completes the layer within the same call, so play is off again at once and the
    // usual four seconds to the report start here.
    EXPECT_FALSE(layer->isPlayEnabled());
    wait(4.1);
    ASSERT_EQ(recorder.endedAt.size(), 1u);
    EXPECT_NEAR(recorder.endedAt[0] - start, 4.0, 1.5 / 60);
}

}  // namespace
