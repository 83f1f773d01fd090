/*
 * Runs actions on nodes in a scene and checks the nodes after a chosen amount of harness time. A
 * table covers single actions, eases and composites; the tests after it cover order within a
 * frame, callbacks that stop or remove actions, timing over many loops, moves that overlap, and
 * nodes outside the scene. Time passes only through the harness's advance and frames calls, so an
 * action started in a test does its work in the next such call.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Action.h"
#include "core/ActionManager.h"
#include "core/Scene.h"
#include "testing/Harness.h"

using namespace pn;

namespace {
// The harness is the first member so that it exists before the scene and node are created. The
// node is added before the scene runs, which means actions given to it in a test start at once
// instead of waiting for it to enter. The two pointers own nothing.
struct Fixture {
    test::Harness h;
    Scene* scene = Scene::create();
    Node* node = Node::create();
    Fixture() {
        scene->addChild(node);
        h.run(scene);
    }
};
}  // namespace

// Each case: a fresh node at (100, 100), scale 1, rotation 0, opacity 255 runs the action;
// the property is read after `at` seconds.
TEST(Actions, KindsAndEasesAtChosenTimes) {
    using Make = std::function<Action*()>;
    using Read = std::function<float(Node*)>;
    Read x = [](Node* n) { return n->getPositionX(); };
    Read y = [](Node* n) { return n->getPositionY(); };
    Read scale = [](Node* n) { return n->getScaleX(); };
    Read scaleY = [](Node* n) { return n->getScaleY(); };
    Read rot = [](Node* n) { return n->getRotation(); };
    // Opacity is cast so that all the readers share one signature and fit the same table column.
    Read opacity = [](Node* n) { return static_cast<float>(n->getOpacity()); };
    struct Case {
        // The name also chooses the tolerance: a name that begins with "fade" allows a difference
        // of 1, any other 0.02. Renaming a fade row can therefore make it fail.
        std::string name;
        // A function and not a finished action, so that each action is created after the fixture
        // of its own case.
        Make make;
        double at;
        Read read;
        float expected;
    };
    // Expected values follow from the start state: half of a move by 60 gives 100 + 30 = 130, and
    // two jumps in one second put the first apex at 0.25 s. Half a fade from 255 is 127.5, read as
    // 128. Rows that compute their value with an ease function check how the ease is applied to
    // the action, not the shape of the curve.
    std::vector<Case> cases = {
        {"moveBy half", [] { return MoveBy::create(1, Vec2(60, 0)); }, 0.5, x, 130},
        {"moveBy end", [] { return MoveBy::create(1, Vec2(60, 0)); }, 2, x, 160},
        {"moveTo", [] { return MoveTo::create(2, Vec2(0, 300)); }, 1, y, 200},
        {"jumpBy apex", [] { return JumpBy::create(1, Vec2::ZERO, 40, 1); }, 0.5, y, 140},
        {"jumpBy in place returns", [] { return JumpBy::create(1, Vec2::ZERO, 40, 1); }, 1, y, 100},
        {"jumpBy negative height", [] { return JumpBy::create(1, Vec2::ZERO, -5, 1); }, 0.5, y, 95},
        {"jumpBy no jumps is straight", [] { return JumpBy::create(1, Vec2(0, 50), 80, 0); }, 0.5,
         y, 125},
        {"jumpTo own position", [] { return JumpTo::create(1, Vec2(100, 100), 30, 2); }, 0.25, y,
         130},
        {"bezierTo end",
         [] {
             // The last of the three points is the end, and it is absolute: x becomes 10, not 100
             // + 10.
             return BezierTo::create(1, {{0, 0}, {50, 50}, {10, 20}});
         },
         1, x, 10},
        {"scaleTo", [] { return ScaleTo::create(1, 3); }, 0.5, scale, 2},
        {"scaleTo per axis", [] { return ScaleTo::create(1, 1.0f, 0.9f); }, 1, scaleY, 0.9f},
        {"scaleBy", [] { return ScaleBy::create(0.5f, 0.5f); }, 1, scale, 0.5f},
        {"rotateBy", [] { return RotateBy::create(4, 360); }, 1, rot, 90},
        {"rotateBy negative large", [] { return RotateBy::create(1, -1080); }, 1, rot, -1080},
        {"rotateTo", [] { return RotateTo::create(1, -10); }, 0.5, rot, -5},
        {"fadeOut", [] { return FadeOut::create(1); }, 0.5, opacity, 128},
        {"fadeTo", [] { return FadeTo::create(1, 153); }, 1, opacity, 153},
        {"fadeOut zero duration", [] { return FadeOut::create(0); }, 1.0 / 60, opacity, 0},
        {"backOut overshoots", [] { return EaseBackOut::create(ScaleTo::create(1, 2)); }, 0.6,
         scale, 1 + ease::backOut(0.6f)},
        {"elasticOut", [] { return EaseElasticOut::create(ScaleTo::create(1, 2)); }, 0.5, scale,
         1 + ease::elasticOut(0.5f, 0.3f)},
        {"exponentialIn", [] { return EaseExponentialIn::create(MoveBy::create(1, Vec2(100, 0))); },
         0.5, x, 100 + 100 * ease::exponentialIn(0.5f)},
        {"bounceOut end", [] { return EaseBounceOut::create(MoveBy::create(1, Vec2(0, -50))); }, 1,
         y, 50},
        {"sineInOut middle", [] { return EaseSineInOut::create(MoveBy::create(1, Vec2(100, 0))); },
         0.5, x, 150},
        {"spawn move + rotate",
         [] { return Spawn::create(MoveBy::create(1, Vec2(20, 0)), RotateBy::create(2, 180)); }, 1,
         rot, 90},
        {"repeat 3", [] { return Repeat::create(MoveBy::create(0.5f, Vec2(10, 0)), 3); }, 5, x,
         130},
        // Composites drive their parts by progress: a repeat inside them must run too.
        {"delay then repeat, mid-loop",
         [] {
             // At 1.75 s the repeat has run for 0.75 s: one full loop adds 10 and half of the
             // second adds 5, giving 115.
             return Sequence::create(DelayTime::create(1),
                                     Repeat::create(MoveBy::create(0.5f, Vec2(10, 0)), 3));
         },
         1.75, x, 115},
        {"delay then repeat, done",
         [] {
             // The sequence lasts 1 + 3 * 0.5 = 2.5 s, so 3 s is past its end and all three loops
             // must count: 100 + 30.
             return Sequence::create(DelayTime::create(1),
                                     Repeat::create(MoveBy::create(0.5f, Vec2(10, 0)), 3));
         },
         3, x, 130},
        {"repeat in a spawn",
         [] {
             // The first loop takes the scale from 1 to 2 in 0.25 s. At 0.35 s the second is 0.1 /
             // 0.25 = 0.4 of the way from 2 to 4, which is 2.8. The second loop must start from
             // the scale the first one left.
             return Spawn::create(Repeat::create(ScaleBy::create(0.25f, 2), 2),
                                  RotateBy::create(1, 90));
         },
         0.35, scale, 2.8f},
        {"delay then place",
         [] { return Sequence::create(DelayTime::create(1), Place::create(Vec2(7, 7))); }, 1, x, 7},
    };
    // Each case gets a new fixture, so nothing an earlier action changed can reach it.
    for (const auto& c : cases) {
        Fixture f;
        f.node->setPosition(100, 100);
        f.node->runAction(c.make());
        f.h.advance(c.at);
        // Opacity is a byte, rounded.
        EXPECT_NEAR(c.read(f.node), c.expected, c.name.rfind("fade", 0) == 0 ? 1.0f : 0.02f)
            << c.name;
    }
}

TEST(Actions, ZeroDurationStepsRunInOneFrameInOrder) {
    Fixture f;
    std::vector<std::string> seen;
    // The callbacks look at the node between the steps: "h" shows that Hide has already taken
    // effect, and "0" that a fade of no duration has set its end value.
    f.node->runAction(Sequence::create(
        CallFunc::create([&] { seen.push_back("a"); }), DelayTime::create(0), Hide::create(),
        CallFunc::create([&] { seen.push_back(f.node->isVisible() ? "v" : "h"); }),
        FadeOut::create(0),
        CallFunc::create([&] { seen.push_back(std::to_string(f.node->getOpacity())); })));
    // One frame has to be enough. If each step without duration used up a frame, the list would be
    // short here.
    f.h.frames(1);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "h", "0"}));
}

TEST(Actions, CallbackMayRemoveItsOwnTargetAndStopActions) {
    Fixture f;
    auto* victim = Node::create();
    victim->retain();  // to look at it after it removed itself
    f.scene->addChild(victim);
    bool after = false;
    // The node leaves its parent from inside its own sequence, so the sequence must stop before
    // the callback that follows.
    victim->runAction(Sequence::create(DelayTime::create(0.5f),
                                       CallFuncN::create([](Node* n) { n->removeFromParent(); }),
                                       CallFunc::create([&] { after = true; })));
    // This one would run forever, so a count of zero at the end shows that removal drops the
    // node's other actions too.
    victim->runAction(RepeatForever::create(RotateBy::create(1, 360)));
    // The stop comes from a step of a sequence that it stops. The move started right after it is
    // new and must survive, which is why x reaches 10.
    f.node->runAction(Sequence::create(DelayTime::create(0.25f), CallFunc::create([&] {
                                           f.node->stopAllActions();
                                           f.node->runAction(MoveBy::create(1, Vec2(10, 0)));
                                       }),
                                       CallFunc::create([&] { after = true; })));
    f.h.advance(2);
    EXPECT_FALSE(after) << "steps after a stop or a removal do not run";
    EXPECT_EQ(victim->getParent(), nullptr);
    EXPECT_EQ(victim->getNumberOfRunningActions(), 0u);
    // Gives back the test's own hold. The node may be gone after this, so the checks on it come
    // first.
    victim->release();
    EXPECT_NEAR(f.node->getPositionX(), 10, 1e-3);

    // RemoveSelf inside a sequence.
    auto* n = Node::create();
    f.scene->addChild(n);
    n->runAction(Sequence::create(DelayTime::create(0.1f), RemoveSelf::create()));
    f.h.advance(0.2);
    // The node may already be freed here; the pointer is compared and not followed.
    EXPECT_EQ(f.scene->getChildren().contains(n), false);
}

TEST(Actions, RepeatForeverKeepsExactTimingOverAThousandLoops) {
    Fixture f;
    int loops = 0;
    double lastAt = 0;
    // Time left over when a loop ends has to carry into the next. Losing one frame in each loop
    // would make a loop 31 frames long, and 500 s would hold 967 loops instead of 1000.
    f.node->runAction(
        RepeatForever::create(Sequence::create(DelayTime::create(0.5f), CallFunc::create([&] {
                                                   ++loops;
                                                   lastAt = f.h.time();
                                               }))));
    f.h.advance(500);
    EXPECT_EQ(loops, 1000);
    EXPECT_NEAR(lastAt, 500.0, 1.0 / 60);
}

TEST(Actions, SequenceEndsAtTheSumOfItsDurations) {
    Fixture f;
    std::vector<double> at;
    // Notes the harness time of each callback; the delays before them add up to 0.5, 1.5, 2.5 and
    // 3.5 s.
    auto mark = [&] { at.push_back(f.h.time()); };
    f.node->runAction(Sequence::create(DelayTime::create(0.5f), CallFunc::create(mark),
                                       DelayTime::create(1), CallFunc::create(mark),
                                       DelayTime::create(1), CallFunc::create(mark),
                                       DelayTime::create(1), CallFunc::create(mark)));
    f.h.advance(5);
    ASSERT_EQ(at.size(), 4u);
    for (size_t i = 0; i < at.size(); ++i)
        EXPECT_NEAR(at[i], 0.5 + i, 1e-3);
}

TEST(Actions, RelativeMovesAddUpAndStartWhereTheNodeIs) {
    Fixture f;
    f.node->setPosition(0, 0);
    f.node->runAction(MoveBy::create(1, Vec2(100, 0)));
    // Both moves run at the same time, so each has to add its own share. If each wrote a position
    // worked out from its start, one would undo the other.
    f.node->runAction(MoveBy::create(1, Vec2(0, 50)));
    f.h.advance(1);
    EXPECT_NEAR(f.node->getPositionX(), 100, 1e-3);
    EXPECT_NEAR(f.node->getPositionY(), 50, 1e-3);
    // The node is moved by hand between actions, and the next move counts from there: 500 - 100 =
    // 400.
    f.node->setPosition(500, 0);
    f.node->runAction(MoveBy::create(1, Vec2(-100, 0)));
    f.h.advance(1);
    EXPECT_NEAR(f.node->getPositionX(), 400, 1e-3);
}

TEST(Actions, TagsAndActionsOnNodesNotYetRunning) {
    Fixture f;
    auto* n = Node::create();
    n->retain();  // not in the tree yet: keep it past the frame's autorelease drain
    n->runAction(MoveBy::create(1, Vec2(10, 0)))->setTag(654);
    auto* slow = n->runAction(RepeatForever::create(RotateBy::create(1, 10)));
    // Zero is a tag like any other here, and the action can be found and stopped by it.
    slow->setTag(0);
    f.h.advance(1);
    EXPECT_EQ(n->getPositionX(), 0) << "waits until the node enters";
    EXPECT_NE(n->getActionByTag(654), nullptr);
    // An action that is still waiting can be stopped before it has run at all.
    n->stopActionByTag(0);
    EXPECT_EQ(n->getActionByTag(0), nullptr);
    f.scene->addChild(n);
    // The scene holds the node from here on, so the test can give up its own hold; the other way
    // round the node could be freed before it is added.
    n->release();
    f.h.advance(1);
    // The move runs its full length after the node enters, so the second spent outside did not
    // count. The rotation of 0 shows that the stopped action did nothing.
    EXPECT_NEAR(n->getPositionX(), 10, 1e-3);
    EXPECT_EQ(n->getRotation(), 0);
}

TEST(Actions, ACallbackMayRemoveEveryActionOfEveryNode) {
    Fixture f;
    auto* other = Node::create();
    f.scene->addChild(other);
    other->runAction(RepeatForever::create(RotateBy::create(1, 90)));
    bool after = false;
    // All actions are removed while the manager is in the middle of running this one. The rest of
    // the sequence must not run, and the other node's endless action must go as well.
    f.node->runAction(Sequence::create(DelayTime::create(0.1f), CallFunc::create([&] {
                                           f.h.director()->getActionManager()->removeAllActions();
                                       }),
                                       CallFunc::create([&] { after = true; })));
    f.h.advance(1);
    EXPECT_FALSE(after);
    EXPECT_EQ(other->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(f.node->getNumberOfRunningActions(), 0u);
}
