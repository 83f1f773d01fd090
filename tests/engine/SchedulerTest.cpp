/*
 * Checks when the scheduler delivers updates, timers and one-shots to nodes, by counting calls
 * while a harness steps virtual time. One harness second is 60 frames, so the expected counts are
 * exact. Nodes receive nothing until their scene has been handed to the harness and runs. The
 * later tests change the schedule from outside or from inside a callback.
 */
#include <gtest/gtest.h>

#include "core/Action.h"
#include "core/Director.h"
#include "core/Scene.h"
#include "core/Scheduler.h"
#include "testing/Harness.h"

using namespace pn;

namespace {
class Counter : public Node {
  public:
    static Counter* create() {
        auto* c = new Counter();
        c->init();
        c->autorelease();
        return c;
    }
    void update(float dt) override {
        ++updates;
        total += dt;
    }
    int updates = 0;
    double total = 0;
};
}  // namespace

TEST(Scheduler, UpdatesTimersAndOneShots) {
    test::Harness h;
    auto* scene = Scene::create();
    scene->retain();  // kept across frames before it runs
    auto* c = Counter::create();
    scene->addChild(c);
    c->scheduleUpdate();  // before running: waits
    int ticks = 0, once = 0;
    c->schedule([&](float) { ++ticks; }, 0.25f, "tick");
    c->scheduleOnce([&](float) { ++once; }, 1.0f, "once");
    h.advance(1);
    EXPECT_EQ(c->updates, 0);
    h.run(scene);
    scene->release();
    h.advance(1);
    EXPECT_EQ(c->updates, 60);
    EXPECT_NEAR(c->total, 1.0, 1e-4);
    // 1 s at 0.25 s a tick gives 4, with no extra tick made up for the second spent waiting before
    // the scene ran.
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(once, 1);
    c->unschedule("tick");
    h.advance(1);
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(c->isScheduled("once"));
}

TEST(Scheduler, PauseAndResumeOfOneTarget) {
    test::Harness h;
    auto* scene = Scene::create();
    auto* c = Counter::create();
    auto* other = Counter::create();
    scene->addChild(c);
    scene->addChild(other);
    h.run(scene);
    c->scheduleUpdate();
    other->scheduleUpdate();
    c->runAction(MoveBy::create(2, Vec2(100, 0)));
    h.advance(1);
    c->pause();
    h.advance(1);
    EXPECT_EQ(c->updates, 60);
    EXPECT_EQ(other->updates, 120);
    // The action freezes with the updates: 100 units over 2 s stands at 50 after one running
    // second, and the last running second takes it to 100.
    EXPECT_NEAR(c->getPositionX(), 50, 1e-3);
    c->resume();
    h.advance(1);
    EXPECT_EQ(c->updates, 120);
    EXPECT_NEAR(c->getPositionX(), 100, 1e-3);
}

TEST(Scheduler, UnscheduleFromInsideItsOwnCallback) {
    test::Harness h;
    auto* scene = Scene::create();
    h.run(scene);
    int n = 0;
    scene->schedule(
        [&](float) {
            // With no interval the timer runs every frame, so a removal that failed would leave n
            // at 60.
            if (++n == 3) scene->unschedule("self");
        },
        "self");
    h.advance(1);
    EXPECT_EQ(n, 3);
}

TEST(Scheduler, ATimerScheduledFromATimersCallbackWaitsForTheNextFrame) {
    // The narration chains rely on it: a zero-delay step scheduled by the step before runs one
    // frame later, not in the walk that scheduled it.
    test::Harness h;
    auto* scene = Scene::create();
    h.run(scene);
    auto frame = [] { return Director::getInstance()->getTotalFrames(); };
    unsigned long first = 0, once = 0, each = 0;
    float onceDt = 0;
    scene->scheduleOnce(
        [&](float) {
            first = frame();
            scene->scheduleOnce(
                [&](float dt) {
                    once = frame();
                    onceDt = dt;
                },
                0, "once");
            scene->schedule(
                [&](float) {
                    // Keeps only the first frame, since this timer fires again on each later one;
                    // 0 means not yet called.
                    if (!each) each = frame();
                },
                "each");
        },
        0.5f, "first");
    h.advance(1);
    ASSERT_GT(first, 0u);
    EXPECT_EQ(once, first + 1);
    EXPECT_EQ(each, first + 1);
    EXPECT_NEAR(onceDt, 1.0 / 60, 1e-6) << "one frame's time, not the frame it was made in";
}
