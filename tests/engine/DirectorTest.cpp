/*
 * Steps a director through scene changes, pausing and ending, and checks which scenes, callbacks,
 * touches and keys are served at each point. The tests request a change with replaceScene, run one
 * frame so that the transition is under way, and then advance past its length to see the new scene
 * alone. Two tests cover the queue for the main thread, which is also served while the director is
 * paused, and one covers the conversion from frame to design coordinates.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/Action.h"
#include "core/Input.h"
#include "core/Scene.h"
#include "core/Scheduler.h"
#include "testing/Harness.h"

using namespace pn;

TEST(Director, ReplaceWithFadeRunsBothScenesThenTheNewOne) {
    test::Harness h;
    auto* a = Scene::create();
    auto* b = Scene::create();
    h.run(a);
    std::vector<Scene*> seen;
    // The observer is added after the first scene is running, so it hears of two scenes: the
    // transition and then b.
    h.director()->addSceneObserver([&](Scene* s) { seen.push_back(s); });
    bool bActed = false;
    // Started before b is on the stage, so it waits and runs once the transition has brought b in.
    b->runAction(
        Sequence::create(DelayTime::create(0.5f), CallFunc::create([&] { bActed = true; })));
    h.director()->replaceScene(TransitionFade::create(2, b));
    h.frames(1);
    EXPECT_TRUE(h.director()->isInTransition());
    EXPECT_TRUE(a->isRunning());
    EXPECT_TRUE(b->isRunning());
    h.advance(1);
    EXPECT_TRUE(bActed) << "the incoming scene's actions run during the transition";
    // Together with the frame and the second before it, this passes the 2 s of the fade.
    h.advance(1.1);
    EXPECT_EQ(h.scene(), b);
    EXPECT_FALSE(h.director()->isInTransition());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen.back(), b);
}

TEST(Director, EndAfterTheFramesCallbacks) {
    test::Harness h;
    auto* s = Scene::create();
    h.run(s);
    int after = 0;
    // The end is asked for in the first callback and carried out after the frame, so the second
    // callback still counts.
    s->runAction(Sequence::create(CallFunc::create([&] { h.director()->end(); }),
                                  CallFunc::create([&] { ++after; })));
    bool ended = false;
    h.director()->setEndHook([&] { ended = true; });
    // Frames after the end must do nothing more, so the count stays at 1.
    h.frames(3);
    EXPECT_EQ(after, 1) << "the rest of the frame's callbacks still run";
    EXPECT_TRUE(ended);
    EXPECT_TRUE(h.director()->hasEnded());
    EXPECT_EQ(h.scene(), nullptr);
}

TEST(Director, MainThreadQueueFromAnotherThreadRunsNextFrameInOrder) {
    test::Harness h;
    h.run(Scene::create());
    std::vector<int> order;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            h.director()->getScheduler()->performFunctionInMainThread(
                [&order, i] { order.push_back(i); });
    });
    // All hundred are queued before a frame runs, and the empty list shows that queueing does not
    // call them on the worker.
    worker.join();
    EXPECT_TRUE(order.empty());
    h.frames(1);
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(Director, PauseStopsTheClockButNotTheQueue) {
    test::Harness h;
    auto* s = Scene::create();
    h.run(s);
    s->runAction(MoveBy::create(1, Vec2(60, 0)));
    h.director()->pause();
    bool ran = false;
    h.director()->getScheduler()->performFunctionInMainThread([&] { ran = true; });
    // A whole second passes while paused: the queued function runs, but the move does not start.
    h.advance(1);
    EXPECT_TRUE(ran);
    EXPECT_EQ(s->getPositionX(), 0);
    h.director()->resume();
    h.advance(1);
    EXPECT_NEAR(s->getPositionX(), 60, 1e-3);
    h.director()->stopAnimation();
    h.advance(1);
    // Three seconds were advanced, but only the one between resume and stopAnimation counts.
    EXPECT_NEAR(h.time(), 1.0, 1e-4);
}

TEST(Director, TouchesAreNotDeliveredDuringATransition) {
    test::Harness h;
    auto* a = Scene::create();
    h.run(a);
    int touches = 0;
    auto* b = Scene::create();
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch*, Event*) {
        ++touches;
        return true;
    };
    // The listener is on the incoming scene, which already runs during the fade; the transition
    // alone keeps the tap from it.
    h.director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, b);
    h.director()->replaceScene(TransitionFade::create(1, b));
    h.frames(1);
    h.tap(5, 5);
    EXPECT_EQ(touches, 0);
    h.advance(1.1);
    h.tap(5, 5);
    EXPECT_EQ(touches, 1);
}

// The back key pressed during a transition (however often) reaches the incoming scene once,
// when the transition ends; other keys are dropped, and a finished director forgets it.
TEST(Director, TheLastBackKeyOfATransitionReachesTheIncomingScene) {
    test::Harness h;
    auto* a = Scene::create();
    h.run(a);
    std::vector<std::string> heard;
    auto listen = [&](Scene* s, const std::string& name) {
        auto* l = EventListenerKeyboard::create();
        // The name is copied because the handler outlives this call; the list is shared by all the
        // scenes.
        l->onKeyPressed = [&heard, name](KeyCode k, Event*) {
            heard.push_back(name + (k == KeyCode::KEY_BACK ? " back" : " other") + " down");
        };
        l->onKeyReleased = [&heard, name](KeyCode k, Event*) {
            heard.push_back(name + (k == KeyCode::KEY_BACK ? " back" : " other") + " up");
        };
        h.director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, s);
    };
    listen(a, "a");
    auto* b = Scene::create();
    listen(b, "b");
    h.director()->replaceScene(TransitionFade::create(1, b));
    h.frames(1);
    auto* keys = h.director()->getEventDispatcher();
    h.keyBack();
    // This key falls between two back keys, so keeping whichever key came last would not be enough
    // to pass.
    keys->keyPressed(KeyCode::KEY_MENU);
    keys->keyReleased(KeyCode::KEY_MENU);
    h.keyBack();
    EXPECT_TRUE(heard.empty());
    h.advance(0.5);
    // Halfway through, the key is still held back.
    EXPECT_TRUE(heard.empty());
    h.advance(0.6);
    ASSERT_EQ(h.scene(), b);
    // Two presses and releases became one pair, and the outgoing scene a heard neither.
    EXPECT_EQ(heard, (std::vector<std::string>{"b back down", "b back up"}));

    // Only the release fell inside the next transition: only the release is held.
    heard.clear();
    auto* c = Scene::create();
    listen(c, "c");
    keys->keyPressed(KeyCode::KEY_BACK);
    h.director()->replaceScene(TransitionFade::create(1, c));
    h.frames(1);
    // The press went to b before the change; the release belongs to the transition and goes to c
    // when it ends.
    keys->keyReleased(KeyCode::KEY_BACK);
    h.advance(1.1);
    EXPECT_EQ(heard, (std::vector<std::string>{"b back down", "c back up"}));

    // A key held when the director is torn down is not handed to the next run.
    heard.clear();
    h.director()->replaceScene(TransitionFade::create(1, Scene::create()));
    h.frames(1);
    h.keyBack();
    // The reset comes in mid-transition, while a back key is waiting to be delivered.
    h.director()->reset();
    auto* d = Scene::create();
    listen(d, "d");
    h.run(d);
    h.frames(2);
    EXPECT_TRUE(heard.empty());
}

TEST(Director, ExactFitFrameToDesignConversion) {
    test::Harness h;
    h.director()->setFrameSize(2048, 1228);
    // Both axes are halved, and y is turned over: the top row of the frame, 0, becomes 1228 / 2 =
    // 614 in the design.
    Vec2 p = h.director()->convertFrameToDesign(Vec2(1024, 0));
    EXPECT_NEAR(p.x, 512, 1e-3);
    EXPECT_NEAR(p.y, 614, 1e-3);
}
