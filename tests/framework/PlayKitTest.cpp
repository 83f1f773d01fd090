// The shared play mechanics on the smallest game: what the play listener forwards, and the
// timings of a celebration, a phase slide, wrong marks, pulses and a piece's way home.
#include <set>

#include "FrameFixture.h"
#include "core/Director.h"
#include "framework/PlayKit.h"
#include "nodes/Label.h"
#include "skeleton/SkeletonAnimation.h"
#include "nodes/Menu.h"
#include "nodes/Sprite.h"
#include "widgets/BlingBling.h"
#include "widgets/MyMenuItem.h"
#include "widgets/ToolTipNode.h"

using namespace pn;
using namespace frame_test;

namespace {

// Fixture for the tests that need a running game. They act through the harness, let a known time
// pass and then read the nodes, the recorded touches or the sound count. Most timed checks come in
// pairs, one just before the expected moment and one just after, so a timing that shifts by a few
// hundredths of a second fails.
class PlayKitTest : public FrameTest {
  protected:
    // Drops the place from each recorded touch and keeps the order, so a whole gesture compares
    // with one list. The record keeps growing, so a test clears game->touches before the gesture
    // it wants to look at.
    std::vector<PlayTouch> kinds() const {
        std::vector<PlayTouch> out;
        for (const auto& t : game->touches)
            out.push_back(t.first);
        return out;
    }
};

TEST_F(PlayKitTest, TheListenerForwardsTheFirstFingerWhilePlayIsOnAndAlwaysItsCancel) {
    TestGame* g = start();
    kit::listenForPlay(g);
    using K = PlayTouch;

    harness->down(100, 100);  // play is off: nothing, not even a star
    harness->up(100, 100);
    EXPECT_TRUE(g->touches.empty());

    g->setPlayEnable(true);
    harness->down(100, 100);
    // Finger 1 starts and ends while finger 0 is still down. Neither leaves an entry, so the list
    // below holds three kinds and not five.
    harness->touchDown(1, 300, 300);  // a second finger is refused
    harness->move(120, 110);
    harness->touchUp(1, 300, 300);
    harness->up(130, 120);
    EXPECT_EQ(kinds(), (std::vector<K>{K::kBegan, K::kMoved, K::kEnded}));
    EXPECT_EQ(g->touches.back().second, Vec2(130, 120));
    EXPECT_EQ(g->touchLocation(), Vec2(130, 120));

    // The pause box cuts a touch in progress: its cancel comes, later moves and ends do not.
    g->touches.clear();
    harness->down(200, 200);
    // The back key opens the pause box here with the finger still down, and the same key closes it
    // again further on. The touch must therefore be cancelled by the box itself, as the harness
    // sends no cancel.
    harness->keyBack();
    ASSERT_TRUE(g->isPaused());
    harness->move(210, 210);
    harness->up(210, 210);
    EXPECT_EQ(kinds(), (std::vector<K>{K::kBegan, K::kCancelled}));

    // A cancel while play is off still comes, so a held piece can go home.
    harness->keyBack();
    g->touches.clear();
    harness->down(200, 200);
    // Play goes off between the start and the cancel of the same touch. If the listener tested the
    // play switch for cancels too, the list would end at kBegan and a dragged piece would stay
    // where it was.
    g->setPlayEnable(false);
    harness->touchCancel(0, 200, 200);
    EXPECT_EQ(kinds(), (std::vector<K>{K::kBegan, K::kCancelled}));
}

TEST_F(PlayKitTest, AListenerWithAClaimRuleKeepsOnlyTheTouchesTheGameTook) {
    TestGame* g = start();
    // The rule captures this flag by reference, so the test changes the game's answer later
    // without registering a second listener.
    bool took = false;
    kit::PlayListen how;
    how.claimed = [&took] { return took; };
    kit::listenForPlay(g, how);
    g->setPlayEnable(true);
    // A layer under the game sees what the game leaves.
    auto* below = Layer::create();
    // Order -1 puts the layer behind the game, and scene graph priority offers a touch to the node
    // in front first. The layer's count thus tells whether the game swallowed the touch.
    g->getParent()->addChild(below, -1);
    int belowBegan = 0;
    auto* under = EventListenerTouchOneByOne::create();
    // The comma expression counts the start and then returns true, so this listener claims what
    // reaches it.
    under->onTouchBegan = [&belowBegan](Touch*, Event*) { return ++belowBegan, true; };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(under,
                                                                                          below);
    using K = PlayTouch;
    harness->down(100, 100);  // not taken: the game sees the start only
    harness->move(120, 120);
    harness->up(120, 120);
    EXPECT_EQ(kinds(), (std::vector<K>{K::kBegan}));
    EXPECT_EQ(belowBegan, 1);
    took = true;
    g->touches.clear();
    harness->down(100, 100);
    harness->move(120, 120);
    harness->up(120, 120);
    EXPECT_EQ(kinds(), (std::vector<K>{K::kBegan, K::kMoved, K::kEnded}));
    // Still 1 from the untaken touch: the second one was swallowed by the game and never got down
    // here.
    EXPECT_EQ(belowBegan, 1);
}

TEST_F(PlayKitTest, ACelebrationSoundsAndTwinklesAtItsDelayAndFadesTheTooltip) {
    TestGame* g = start();
    auto* layer = Layer::create();
    g->addChild(layer);
    auto* tip = ToolTipNode::create();
    tip->setStrings({"well", " done"}, {Color4B::BLACK, Color4B::BLACK});
    // Order 10 and tag 200. The tag is what celebrate is given below to find the tooltip, and the
    // twinkle is expected at the same order, 10.
    layer->addChild(tip, 10, 200);
    double t0 = harness->time();
    BlingBling* twinkle = kit::celebrate(*g, layer, 200);
    ASSERT_NE(twinkle, nullptr);
    EXPECT_EQ(twinkle->getParent(), layer);
    EXPECT_EQ(twinkle->getLocalZOrder(), 10);
    // The middle of a 1024 by 614 area; the size checked next is 80 percent of that area each way.
    EXPECT_EQ(twinkle->getPosition(), Vec2(512, 307));
    EXPECT_EQ(twinkle->getContentSize(), Size(0.8f * 1024, 0.8f * 614));

    advanceTo(t0 + 0.98);
    EXPECT_EQ(tip->getLabels()[0]->getOpacity(), 255);  // the tooltip waits 1 s, fades over 1 s
    advanceTo(t0 + 1.98);
    EXPECT_EQ(effects(kit::kSuccessSound), 0u);
    advanceTo(t0 + 2.02);
    EXPECT_EQ(effects(kit::kSuccessSound), 1u);
    // The fade runs from 1 s to 2 s, so at 2.02 s it is at its end. The bound of 10 leaves room
    // for a last frame that has not quite reached zero.
    EXPECT_LT(tip->getLabels()[0]->getOpacity(), 10);

    // Another delay, and a twinkle that goes by itself.
    kit::Celebration soon(-1, 0);
    soon.removeAfter = 1;
    BlingBling* quick = kit::celebrate(*g, layer, soon);
    ASSERT_NE(quick, nullptr);
    // The twinkle takes itself off the layer after 1 s, which would drop its last reference.
    // Holding one keeps the pointer valid for the getParent check; the release below pairs with
    // it.
    quick->retain();
    wait(0.05);
    EXPECT_EQ(effects(kit::kSuccessSound), 2u);
    wait(1);
    EXPECT_EQ(quick->getParent(), nullptr);
    quick->release();

    // A silent one: the twinkle without the sound.
    kit::Celebration silent(-1, 0);
    silent.successSound = false;
    EXPECT_NE(kit::celebrate(*g, layer, silent), nullptr);
    wait(0.1);
    // The sound count runs over the whole test: 1 from the first celebration, 2 from the quick
    // one, and unchanged by the silent one.
    EXPECT_EQ(effects(kit::kSuccessSound), 2u);
}

TEST_F(PlayKitTest, ASlideBuildsTheNextPhaseOffScreenThenMovesBothLayersLeft) {
    TestGame* g = start();
    auto* out = Layer::create();
    auto* in = Layer::create();
    in->setPositionX(1024);
    g->addChild(out);
    g->addChild(in);
    std::vector<std::string> steps;
    double t0 = harness->time();
    kit::slidePhases(
        *g, out, in, kit::Slide(), [&] { steps.push_back("build"); },
        [&] { steps.push_back("out done"); }, [&] { steps.push_back("in done"); });
    // Each row gives a time since the call, where both layers should be and how many callbacks
    // have run. The build comes at 1 s, the move runs from 5 s to 6 s, and at 5.5 s both layers
    // are halfway: -512 and 512.
    const struct {
        double at;
        float outX, inX;
        size_t steps;
    } cases[] = {{0.98, 0, 1024, 0},
                 {1.02, 0, 1024, 1},
                 {4.98, 0, 1024, 1},
                 {5.5, -512, 512, 1},
                 {6.02, -1024, 0, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        advanceTo(t0 + c.at);
        // The layers cover 1024 points in one second, so 12 points allow for about 0.012 s of
        // frame timing.
        EXPECT_NEAR(out->getPositionX(), c.outX, 12);
        EXPECT_NEAR(in->getPositionX(), c.inX, 12);
        EXPECT_EQ(steps.size(), c.steps);
    }
    // Both layers arrive together, but the incoming layer's callback runs before the outgoing
    // one's, although it is passed last. Code in these callbacks may depend on that order.
    EXPECT_EQ(steps, (std::vector<std::string>{"build", "in done", "out done"}));
}

TEST_F(PlayKitTest, WrongMarksPulsesAndTheWayHome) {
    TestGame* g = start();
    double t0 = harness->time();

    auto* mark = Sprite::create();
    mark->setVisible(false);
    g->addChild(mark);
    // Reuses a sprite the game owns: it is shown and placed at once, stays nearly opaque for the
    // first half second and is hidden again after 1 s, not removed. popWrongMark below makes its
    // own sprite and removes it.
    kit::flashWrongMark(mark, Vec2(300, 200));
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(mark->getPosition(), Vec2(300, 200));
    advanceTo(t0 + 0.5);
    EXPECT_GT(mark->getOpacity(), 240);
    advanceTo(t0 + 1.02);
    EXPECT_FALSE(mark->isVisible());

    Sprite* popped = kit::popWrongMark(g, Vec2(100, 100), 100);
    popped->retain();
    EXPECT_EQ(popped->getLocalZOrder(), 100);
    wait(0.95);
    EXPECT_EQ(popped->getParent(), g);
    wait(0.1);
    EXPECT_EQ(popped->getParent(), nullptr);
    popped->release();

    // The second of a row beats 3.1 s after it starts, for 0.2 s, every 5.2 s.
    auto* figure = Sprite::create();
    g->addChild(figure);
    // A fresh start time, because the beats count from the call to pulse and the marks above have
    // already used up about two seconds.
    double p0 = harness->time();
    kit::pulse(figure, 1);
    advanceTo(p0 + 3.08);
    EXPECT_FLOAT_EQ(figure->getScale(), 1.0f);
    // The beat lasts from 3.1 s to 3.3 s, so 3.2 s is its peak, at a scale of 1.1. One period
    // later the same peak falls at 5.2 + 3.2 = 8.4 s.
    advanceTo(p0 + 3.2);
    EXPECT_NEAR(figure->getScale(), 1.1f, 0.01f);
    advanceTo(p0 + 3.32);
    EXPECT_FLOAT_EQ(figure->getScale(), 1.0f);
    advanceTo(p0 + 5.2 + 3.2);
    EXPECT_NEAR(figure->getScale(), 1.1f, 0.01f);

    auto* piece = Sprite::create();
    g->addChild(piece);
    piece->setPosition(500, 500);
    // Works on a piece that no DragHold is holding. From 500 to 100 in 0.5 s, the piece passes x =
    // 300 at 0.25 s.
    kit::DragHold::goHome(piece, Vec2(100, 100), 0.5f);
    wait(0.25);
    EXPECT_NEAR(piece->getPositionX(), 300, 10);
    wait(0.3);
    EXPECT_EQ(piece->getPosition(), Vec2(100, 100));
}

TEST_F(PlayKitTest, AHoldTakesTheFirstAcceptedHitAndOnlyOneAtATime) {
    TestGame* g = start();
    RefVector<Sprite> pieces;
    // The first two pieces lie on the same spot, so that a refused hit has another piece to fall
    // through to; the third stands apart.
    for (float x : {100.0f, 100.0f, 300.0f}) {
        auto* p = Sprite::createWithSpriteFrameName("item_slot.png");
        ASSERT_NE(p, nullptr);
        p->setPosition(x, 100);
        g->addChild(p);
        pieces.pushBack(p);
    }
    kit::DragHold drag;
    // The first piece is not accepted: the one under it is taken.
    EXPECT_EQ(drag.pick(pieces, Vec2(100, 100), [&](Node* n) { return n != pieces.at(0); }), 1);
    EXPECT_EQ(drag.piece(), pieces.at(1));
    // The third piece does lie at this point and is free, so -1 can only come from the piece
    // already held.
    EXPECT_EQ(drag.pick(pieces, Vec2(300, 100)), -1);  // one at a time
    drag.follow(Vec2(400, 400));
    EXPECT_EQ(pieces.at(1)->getPosition(), Vec2(400, 400));
    EXPECT_EQ(drag.release(), 1);
    EXPECT_FALSE(drag.isHolding());
    EXPECT_EQ(drag.pick(pieces, Vec2(700, 100)), -1);

    RefVector<Node> spots;
    for (float x : {0.0f, 50.0f, 100.0f}) {
        auto* s = Node::create();
        s->setPosition(x, 0);
        spots.pushBack(s);
    }
    // From x = 60 the spots are 60, 10 and 40 away. The answer goes by list order, not by
    // distance: first gives 0 and last gives 2, though spot 1 is the nearest. With a reach of 59.9
    // spot 0 drops out and first gives 1.
    EXPECT_EQ(kit::firstWithin(spots, Vec2(60, 0), 60), 0);  // exactly at the reach counts
    EXPECT_EQ(kit::lastWithin(spots, Vec2(60, 0), 60), 2);
    EXPECT_EQ(kit::firstWithin(spots, Vec2(60, 0), 59.9f), 1);
    EXPECT_EQ(
        kit::firstWithin(spots, Vec2(60, 0), 60, [](Node* s) { return s->getPositionX() > 0; }), 1);
    EXPECT_EQ(kit::firstWithin(spots, Vec2(500, 0), 60), -1);

    // By centre: the first accepted within the reach, one at a time.
    kit::DragHold near;
    EXPECT_EQ(near.pickNear(spots, Vec2(60, 0), 60, [](Node* s) { return s->getPositionX() > 0; }),
              1);
    EXPECT_EQ(near.piece(), spots.at(1));
    // Spot 0 is exactly at this point, but spot 1 is still held, so nothing is picked.
    EXPECT_EQ(near.pickNear(spots, Vec2(0, 0), 60), -1);
    near.release();
    // Spot 2 at x = 100 is 60.01 away, just out of reach; from 160 it is exactly 60 away and is
    // taken.
    EXPECT_EQ(near.pickNear(spots, Vec2(160.01f, 0), 60), -1);
    EXPECT_EQ(near.pickNear(spots, Vec2(160, 0), 60), 2);

    // Picked by the game's own rule: held like any other, and still one at a time.
    kit::DragHold own;
    // An index of -1 means that the game's rule found nothing, and the hold stays empty even
    // though a node is passed along.
    own.hold(-1, spots.at(0));
    EXPECT_FALSE(own.isHolding());
    own.hold(2, spots.at(2));
    // Ignored, because spot 2 is already held. A second hold does not replace the first.
    own.hold(0, spots.at(0));
    EXPECT_EQ(own.held(), 2);
    EXPECT_EQ(own.piece(), spots.at(2));
    own.follow(Vec2(7, 8));
    EXPECT_EQ(spots.at(2)->getPosition(), Vec2(7, 8));
    EXPECT_EQ(own.release(), 2);
    EXPECT_EQ(own.piece(), nullptr);
}

TEST_F(PlayKitTest, AMissingSkeletonLeavesAnEmptyNodeInItsPlace) {
    start();
    Node* there = kit::skeletonOrEmpty("minigame_assets/game_Zubi01_06/length_d", 1);
    auto* skeleton = dynamic_cast<SkeletonAnimation*>(there);
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->currentAnimations().at(0), "1");
    // A skeleton that cannot be loaded gives a plain node and not null, so a caller can place it
    // and add it like the real one. The failed cast is what tells the two apart.
    Node* missing = kit::skeletonOrEmpty("minigame_assets/game_Zubi01_06/nobody", 1);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(dynamic_cast<SkeletonAnimation*>(missing), nullptr);

    // A backdrop lies from the origin, even when its picture is missing.
    auto* layer = Layer::create();
    Sprite* back = kit::backdrop(layer, "minigame_assets/game_Zubi01_06/nothing.jpg");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getParent(), layer);
    EXPECT_EQ(back->getAnchorPoint(), Vec2(0, 0));
    EXPECT_EQ(back->getPosition(), Vec2(0, 0));
}

}  // namespace

namespace {

TEST_F(PlayKitTest, QuizAnswersPutTheRightOneFirstAndThreeOthersAfterIt) {
    const std::vector<std::string> keys = {"a", "b", "c", "d", "e", "f", "g"};
    // Twenty rounds over seven keys make every key the right answer at least twice. The set's size
    // of 4 shows that no key was repeated; which three wrong ones were chosen is left open.
    for (int round = 0; round < 20; ++round) {
        auto answers = kit::quizAnswers(keys[static_cast<size_t>(round % 7)], keys);
        ASSERT_EQ(answers.size(), 4u);
        EXPECT_EQ(answers[0], keys[static_cast<size_t>(round % 7)]);
        EXPECT_EQ(std::set<std::string>(answers.begin(), answers.end()).size(), 4u);
    }
    // With fewer keys there are fewer answers, never a repeat of the right one.
    EXPECT_EQ(kit::quizAnswers("a", {"a", "b"}), (std::vector<std::string>{"a", "b"}));
}

TEST_F(PlayKitTest, AQuizMenuAndItsMarks) {
    TestGame* g = start();
    std::vector<int> pressed;
    // The first list holds the columns' x and the second the rows' y, taken as they are from the
    // bottom. A button's tag is the index of its picture.
    Menu* menu = kit::quizMenu({"item_slot.png", "item_slot.png", "item_slot.png", "item_slot.png"},
                               {{100, 300}, {500, 200}},
                               [&](Ref* s) { pressed.push_back(static_cast<Node*>(s)->getTag()); });
    g->addChild(menu, 5);
    // The menu starts disabled, so the game has to enable it before a button can be pressed, as
    // the test does further down.
    EXPECT_FALSE(menu->isEnabled());
    // Collected as a set because the place of a given button is not fixed. What must hold is that
    // the four buttons fill the four crossings, one each.
    std::set<std::pair<float, float>> spots;
    for (int i = 0; i < 4; ++i) {
        auto* item = dynamic_cast<MyMenuItem*>(menu->getChildByTag(i));
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isSoundEnable());
        spots.insert({item->getPositionX(), item->getPositionY()});
    }
    EXPECT_EQ(spots,
              (std::set<std::pair<float, float>>{{100, 500}, {100, 200}, {300, 500}, {300, 200}}));
    // Buttons 0 and 1 share a column, 0 and 2 a row.
    EXPECT_EQ(menu->getChildByTag(0)->getPositionX(), menu->getChildByTag(1)->getPositionX());
    EXPECT_EQ(menu->getChildByTag(0)->getPositionY(), menu->getChildByTag(2)->getPositionY());
    menu->setEnabled(true);
    Vec2 at = menu->getChildByTag(2)->getPosition();
    harness->tap(at.x, at.y);
    EXPECT_EQ(pressed, std::vector<int>{2});

    // The wrong answer's mark: done after 1 s, then gone; the jiggle ends where it began.
    bool done = false;
    Sprite* mark = kit::flashQuizMark(g, "x.png", Vec2(50, 50), [&] { done = true; });
    mark->retain();
    auto* shaken = Node::create();
    shaken->setPosition(10, 10);
    g->addChild(shaken);
    kit::jiggle(shaken);
    harness->advance(0.03);
    EXPECT_EQ(shaken->getPosition(), Vec2(10, 13));
    // Brings the time since the mark was shown to 0.96 s, still short of its 1 s; the next step of
    // 0.1 s passes it.
    harness->advance(0.93);
    EXPECT_FALSE(done);
    EXPECT_EQ(mark->getParent(), g);
    harness->advance(0.1);
    EXPECT_TRUE(done);
    EXPECT_EQ(mark->getParent(), nullptr);
    EXPECT_EQ(shaken->getPosition(), Vec2(10, 10));
    mark->release();
}

TEST_F(PlayKitTest, AQuizRoundPutsItsButtonsOnTheGridFromTheTopAndAnswersBothWays) {
    TestGame* g = start();
    auto* back = Node::create();
    g->addChild(back);
    // Builds the answers and the disabled menu in one go and adds the menu to the given node.
    // Unlike quizMenu above, the row heights here count down from the top, hence kHeight - 100 and
    // kHeight - 300 below.
    kit::QuizRound round = kit::quizRound(back, "slot", {"a", "slot", "b", "c", "d"}, "item_",
                                          {{100, 300}, {100, 300}}, [](Ref*) {});
    ASSERT_EQ(round.answers.size(), 4u);
    EXPECT_EQ(round.answers[0], "slot");
    ASSERT_NE(round.menu, nullptr);
    EXPECT_EQ(round.menu->getParent(), back);
    EXPECT_FALSE(round.menu->isEnabled());
    auto* right = dynamic_cast<MyMenuItem*>(round.menu->getChildByTag(0));
    ASSERT_NE(right, nullptr);
    std::set<float> rows;
    for (int i = 0; i < 4; ++i)
        rows.insert(round.menu->getChildByTag(i)->getPositionY());
    EXPECT_EQ(rows, (std::set<float>{design::kHeight - 100, design::kHeight - 300}));

    const size_t wrongBefore = effects(kit::kWrongSound);
    bool done = false;
    kit::wrongQuizAnswer(*g, back, nullptr, "x.png", Vec2(40, 40), [&] { done = true; });
    EXPECT_EQ(effects(kit::kWrongSound), wrongBefore + 1);
    Sprite* mark = kit::rightQuizMark(back, "item_slot.png", Vec2(70, 80));
    EXPECT_EQ(mark->getParent(), back);
    EXPECT_EQ(mark->getPosition(), Vec2(70, 80));
    // The right mark starts invisible and has faded in fully by the check after 1.1 s, whereas the
    // wrong answer reports through its callback in the same time.
    EXPECT_EQ(mark->getOpacity(), 0);
    harness->advance(1.1);
    EXPECT_TRUE(done);
    EXPECT_EQ(mark->getOpacity(), 255);
}

TEST_F(PlayKitTest, AFinishedRoundBuildsTheNextThenFadesAndGoes) {
    TestGame* g = start();
    auto* round = Node::create();
    round->retain();  // held by the test, to see it leave its parent
    auto* picture = Sprite::create();
    round->addChild(picture);
    g->addChild(round);
    int built = 0;
    // The checks fall at 0.95, 1.05, 3.55 and 5.05 s after this call: not built, built once,
    // partly faded but still in the game, and gone. The opacity is read from the child picture, so
    // the fade has to reach the round's children.
    kit::handOverRound(round, [&] { ++built; });
    harness->advance(0.95);
    EXPECT_EQ(built, 0);
    harness->advance(0.1);
    EXPECT_EQ(built, 1);
    harness->advance(2.5);  // fading since 3 s
    EXPECT_LT(picture->getOpacity(), 255);
    EXPECT_EQ(round->getParent(), g);
    harness->advance(1.5);
    EXPECT_EQ(round->getParent(), nullptr);
    round->release();
}

TEST_F(PlayKitTest, TheLastRoundClosesThreeSecondsAfterItsAnswerAndTheOthersHandOver) {
    TestGame* g = start();
    // The round counter is shared by both calls: closeRound raises it itself and compares it with
    // the total of 2. The first call makes it 1 and hands over; the second makes it 2 and
    // finishes.
    int round = 0, built = 0, finished = 0;
    auto* first = Node::create();
    auto* last = Node::create();
    g->addChild(first);
    g->addChild(last);
    kit::closeRound(
        *g, first, Vec2(300, 200), round, 2, [&] { ++built; }, [&] { ++finished; });
    EXPECT_EQ(round, 1);
    ASSERT_NE(harness->findType<BlingBling>(first), nullptr);
    EXPECT_EQ(harness->findType<BlingBling>(first)->getLocalZOrder(), 10);
    harness->advance(1.05);
    EXPECT_EQ(built, 1);  // handed over: the next round is built 1 s later
    EXPECT_EQ(finished, 0);

    kit::closeRound(
        *g, last, Vec2(300, 200), round, 2, [&] { ++built; }, [&] { ++finished; });
    EXPECT_EQ(round, 2);
    // Stops 0.05 s before the 3 s are up; the next 0.1 s crosses them.
    harness->advance(2.95);
    EXPECT_EQ(finished, 0);
    harness->advance(0.1);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(built, 1);  // the last round builds nothing after it
    EXPECT_EQ(last->getParent(), g);
}

// Places handed to activities: grid checkpoints row by row, y counted down from the top.
TEST(PlayKitPlaces, GridsPlacesAndCirclesCountFromTheTopWhereAsked) {
    // A 1 marks a point and a 0 leaves a gap, so six cells give four points. The top row lies at
    // 614 - 50 = 564 and the next one 56 lower, at 508; columns are at 100, 156 and 212.
    RefVector<PointNode> grid = kit::gridPoints({{0, 1, 1}, {1, 0, 1}}, 100, 50, 56, 614);
    std::vector<Vec2> expected = {{156, 564}, {212, 564}, {100, 508}, {212, 508}};
    ASSERT_EQ(grid.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(grid.at(i)->pos, expected[i]) << i;
    RefVector<PointNode> places = kit::placesFromTop({{270, 555}, {10, 0}}, 614);
    EXPECT_EQ(places.at(0)->pos, Vec2(270, 59));
    EXPECT_EQ(places.at(1)->pos, Vec2(10, 614));
    for (bool fromTop : {true, false}) {
        RefVector<PointNode> c = kit::circles({{405, 182, 50}}, fromTop, 614);
        // With fromTop the centre's y becomes 614 - 182 = 432; without it 182 stays. The radius is
        // the same either way.
        EXPECT_EQ(c.at(0)->circle.centre(), Vec2(405, fromTop ? 432 : 182));
        EXPECT_EQ(c.at(0)->circle.radius, 50);
    }
    AutoreleasePool::drain();  // no frame runs here to drain the records
}

TEST(PlayKitNames, NumberedFillsEveryConversionAndKeepsTheWholeName) {
    struct Case {
        std::string got, want;
    };
    // The longest case comes to 127 characters, 120 of the stem and 7 of "_7.json", so a fixed
    // buffer of 64 would cut it short.
    const std::string longStem(120, 'a');  // past the 64 characters some games once allowed
    const Case cases[] = {
        {kit::numbered("a_%d.png", 3), "a_3.png"},
        {kit::numbered("2_c_%d_%d.png", 1, 12), "2_c_1_12.png"},
        {kit::numbered("color_%d_%c", 2, 'b'), "color_2_b"},
        {kit::numbered("%c.png", 'e'), "e.png"},
        {kit::numbered("snd_%d.mp3", -1), "snd_-1.mp3"},
        {kit::numbered("%s_%d.json", longStem.c_str(), 7), longStem + "_7.json"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(PlayKitPlaces, FromTopCountsDownFromTheTopOfTheDesignArea) {
    EXPECT_EQ(kit::fromTop(270, 555), Vec2(270, 59));
    EXPECT_EQ(kit::fromTop(10, 0), Vec2(10, design::kHeight));
    // Only y is turned over: a negative x passes through as it is, and a y of the full height
    // lands on 0.
    EXPECT_EQ(kit::fromTop(-5, design::kHeight), Vec2(-5, 0));
    // The same float subtraction as a layout written by hand, so a half point stays put.
    const float y = 359.5f;
    EXPECT_EQ(kit::fromTop(511, y).y, design::kHeight - y);
}

}  // namespace
