/*
 * Sends touches and back keys through the harness and checks which listeners hear them and in what
 * order. Touch listeners made by the helper write to one shared list, so each test that uses them
 * clears it first and then compares the whole list, which also catches calls that should not have
 * come. The cases cover drawing order, claiming and swallowing, two fingers, paused nodes and a
 * node that removes itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Input.h"
#include "core/Scene.h"
#include "testing/Harness.h"

using namespace pn;

namespace {
std::vector<std::string> g_events;

// Claim is what the began handler returns, and a listener that does not claim a touch hears
// nothing more of it. Swallow keeps a claimed touch from the listeners below. The finger's number
// is recorded for began alone.
EventListenerTouchOneByOne* listen(Node* node, const std::string& name, bool claim, bool swallow) {
    auto* l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(swallow);
    l->onTouchBegan = [name, claim](Touch* t, Event*) {
        g_events.push_back(name + ":began" + std::to_string(t->getID()));
        return claim;
    };
    l->onTouchMoved = [name](Touch*, Event*) { g_events.push_back(name + ":moved"); };
    l->onTouchEnded = [name](Touch*, Event*) { g_events.push_back(name + ":ended"); };
    l->onTouchCancelled = [name](Touch*, Event*) { g_events.push_back(name + ":cancelled"); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, node);
    return l;
}
using V = std::vector<std::string>;
}  // namespace

TEST(Input, TopmostFirstClaimingAndSwallowing) {
    test::Harness h;
    g_events.clear();
    auto* scene = Scene::create();
    auto* bottom = Layer::create();
    auto* top = Layer::create();
    auto* child = Node::create();
    scene->addChild(bottom, 0);
    scene->addChild(top, 1);
    bottom->addChild(child);  // drawn above `bottom`, below `top`
    listen(bottom, "bottom", true, false);
    listen(child, "child", true, false);
    // It hears the touch first but does not claim it, so it gets no ended call and the touch goes
    // on to the layers below.
    auto* topListener = listen(top, "top", false, false);
    h.run(scene);
    h.tap(10, 10);
    EXPECT_EQ(g_events,
              (V{"top:began0", "child:began0", "bottom:began0", "child:ended", "bottom:ended"}));

    g_events.clear();
    h.director()->getEventDispatcher()->removeEventListener(topListener);
    // Claims and swallows, so neither the child nor the bottom layer hears even the began.
    listen(top, "shield", true, true);
    h.tap(10, 10);
    EXPECT_EQ(g_events, (V{"shield:began0", "shield:ended"}));
}

TEST(Input, SecondFingerAndMoves) {
    test::Harness h;
    g_events.clear();
    auto* scene = Scene::create();
    listen(scene, "s", true, true);
    h.run(scene);
    h.touchDown(0, 1, 1);
    // The second finger comes down while the first is still held; the listener claims each finger
    // by itself.
    h.touchDown(1, 2, 2);
    h.touchMove(1, 3, 3);
    h.touchUp(0, 1, 1);
    h.touchUp(1, 3, 3);
    EXPECT_EQ(g_events, (V{"s:began0", "s:began1", "s:moved", "s:ended", "s:ended"}));
}

TEST(Input, PausedNodesListenersAreSkippedAndResume) {
    test::Harness h;
    g_events.clear();
    auto* scene = Scene::create();
    auto* layer = Layer::create();
    scene->addChild(layer);
    listen(layer, "l", true, true);
    h.run(scene);
    // Pausing the layer silences its listener without removing it, so resume is enough to bring it
    // back.
    layer->pause();
    h.tap(5, 5);
    EXPECT_TRUE(g_events.empty());
    layer->resume();
    h.tap(5, 5);
    EXPECT_EQ(g_events, (V{"l:began0", "l:ended"}));
}

TEST(Input, ListenerNodeRemovedDuringItsOwnHandler) {
    test::Harness h;
    g_events.clear();
    auto* scene = Scene::create();
    auto* layer = Layer::create();
    scene->addChild(layer);
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [layer](Touch*, Event*) {
        // The layer may be freed by this, so the handler must not use it afterwards.
        layer->removeFromParent();
        return true;
    };
    h.director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, layer);
    listen(scene, "below", true, false);
    h.run(scene);
    h.tap(1, 1);  // must not crash; the scene listener still hears the touch
    EXPECT_EQ(g_events, (V{"below:began0", "below:ended"}));
}

TEST(Input, BackKeyReachesKeyboardListeners) {
    test::Harness h;
    auto* scene = Scene::create();
    int backs = 0;
    auto* k = EventListenerKeyboard::create();
    k->onKeyReleased = [&](KeyCode c, Event*) {
        if (c == KeyCode::KEY_BACK) ++backs;
    };
    h.director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(k, scene);
    h.run(scene);
    h.keyBack();
    // Pressing the back key includes one release, so the count also shows that it is not delivered
    // twice.
    EXPECT_EQ(backs, 1);
}
