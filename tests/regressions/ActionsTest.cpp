// Crashes the monkey soak found in the engine and the scenes.
#include <gtest/gtest.h>

#include <vector>

#include "core/Action.h"
#include "core/ActionManager.h"
#include "core/Scene.h"
#include "testing/Harness.h"

using namespace pn;

// Leaving a story clears every action at once; with three or more targets the walk over the
// targets read an element it had just deleted, and left some actions running.
TEST(MonkeyFindings, RemovingAllActionsOfManyTargets) {
    test::Harness h;
    auto* scene = Scene::create();
    std::vector<Node*> nodes;
    for (int i = 0; i < 5; ++i) {
        auto* n = Node::create();
        scene->addChild(n);
        n->runAction(RepeatForever::create(MoveBy::create(1, Vec2(10, 0))));
        if (i % 2) n->runAction(DelayTime::create(3));
        nodes.push_back(n);
    }
    h.run(scene);
    h.frames(2);
    h.director()->getActionManager()->removeAllActions();
    for (Node* n : nodes)
        EXPECT_EQ(n->getNumberOfRunningActions(), 0u);
    h.frames(2);
}
