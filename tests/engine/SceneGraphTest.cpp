/*
 * Exercises the node tree: sibling order, child lookup, removal, bounding boxes, coordinate
 * conversion, opacity and layer placement. Each test sets up a harness before it creates nodes,
 * and those that need actions to progress also run a scene and advance the virtual clock. Nodes
 * taken out of the tree but still inspected are retained around the removal.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Action.h"
#include "core/Scene.h"
#include "testing/Harness.h"

using namespace pn;

namespace {
// Sorts explicitly before reading, so the result does not depend on a frame having run. The names
// come out from the lowest z-order to the highest.
std::string order(Node* parent) {
    parent->sortAllChildren();
    std::string s;
    for (auto* c : parent->getChildren())
        s += c->getName();
    return s;
}
void expectRect(const Rect& r, float x, float y, float w, float hgt) {
    EXPECT_NEAR(r.getMinX(), x, 1e-3);
    EXPECT_NEAR(r.getMinY(), y, 1e-3);
    EXPECT_NEAR(r.size.width, w, 1e-3);
    EXPECT_NEAR(r.size.height, hgt, 1e-3);
}
}  // namespace

TEST(SceneGraph, ZOrderKeepsInsertionOrderForEqualZ) {
    test::Harness h;
    auto* p = Node::create();
    const char* names[] = {"a", "b", "c", "d", "e"};
    int zs[] = {1, 0, 1, -1, 0};
    for (int i = 0; i < 5; ++i)
        p->addChild(Node::create(), zs[i], std::string(names[i]));
    // The -1 comes first (d), then the zeros in the order they were added (b, e), then the ones
    // (a, c).
    EXPECT_EQ(order(p), "dbeac");
    p->getChildByName("b")->setLocalZOrder(1);
    // Changing the z-order counts as a fresh arrival: b joins a and c at 1 and goes behind both.
    EXPECT_EQ(order(p), "deacb");
    p->reorderChild(p->getChildByName("a"), 1);  // re-ordering puts it last among equals
    EXPECT_EQ(order(p), "decba");
    p->addChild(Node::create(), 9999999, std::string("f"));
    // The large z-order must be kept whole. Cut to a signed 16-bit value, 9999999 would become
    // -27009 and f would sort first.
    EXPECT_EQ(order(p), "decbaf");
}

TEST(SceneGraph, LookupByTagAndNameFindsFirstDirectChild) {
    test::Harness h;
    auto* p = Node::create();
    auto* a = Node::create();
    auto* b = Node::create();
    p->addChild(a, 0, 7);
    p->addChild(b, 0, 7);
    auto* grandchild = Node::create();
    a->addChild(grandchild, 0, 8);
    EXPECT_EQ(p->getChildByTag(7), a);
    EXPECT_EQ(p->getChildByTag(8), nullptr);
    a->setName("toast");
    EXPECT_EQ(p->getChildByName("toast"), a);
    p->removeChildByTag(7);
    // Both children had tag 7, and the removal took just the first match, so b is still found.
    EXPECT_EQ(p->getChildByTag(7), b);
}

TEST(SceneGraph, RemovalWithCleanupStopsSubtreeActions) {
    test::Harness h;
    auto* scene = Scene::create();
    h.run(scene);
    auto* parent = Node::create();
    auto* child = Node::create();
    parent->addChild(child);
    scene->addChild(parent);
    child->runAction(MoveBy::create(1, Vec2(100, 0)));
    parent->runAction(MoveBy::create(1, Vec2(100, 0)));
    // Keeps the parent, and through it the child, alive after the scene lets go, so that the child
    // can still be examined below.
    parent->retain();
    parent->removeFromParentAndCleanup(true);
    EXPECT_EQ(child->getNumberOfRunningActions(), 0u);
    EXPECT_FALSE(child->isRunning());
    parent->release();

    // Without clean-up the actions wait and go on when the node enters again.
    auto* kept = Node::create();
    scene->addChild(kept);
    kept->runAction(MoveBy::create(1, Vec2(60, 0)));
    h.advance(0.5);
    kept->retain();
    scene->removeChild(kept, false);
    h.advance(1);
    // Half a second at 60 units per second gives 30; the further second spent outside the scene
    // adds nothing.
    EXPECT_NEAR(kept->getPositionX(), 30, 1e-3);
    scene->addChild(kept);
    // The scene owns the node again, so the extra reference taken before the removal can go.
    kept->release();
    h.advance(1);
    // The remaining half second of the move brings it to 60, and the rest of the advanced second
    // must not carry it further.
    EXPECT_NEAR(kept->getPositionX(), 60, 1e-3);
}

TEST(SceneGraph, BoundingBoxUnderScaleRotationAndAnchor) {
    test::Harness h;
    struct Case {
        Vec2 anchor;
        float sx, sy, rot;
        Rect expected;
    } cases[] = {
        {{0, 0}, 1, 1, 0, {100, 50, 40, 20}},         {{0.5f, 0.5f}, 1, 1, 0, {80, 40, 40, 20}},
        {{0.5f, 0.5f}, 2, 0.5f, 0, {60, 45, 80, 10}}, {{0.5f, 0.5f}, 1, 1, 90, {90, 30, 20, 40}},
        {{0, 0}, 1, 1, 90, {100, 10, 20, 40}},  // clockwise: the box swings below the anchor
        {{0.5f, 0}, -1, 1, 0, {80, 50, 40, 20}},
    };
    // The node is 40 by 20 at (100, 50). With a centred anchor the box starts at 100 - 20 = 80 and
    // 50 - 10 = 40; scaled by 2 and 0.5 it is 80 by 10 and starts at (60, 45). A quarter turn
    // swaps width and height, and a negative scale must still give a positive width.
    for (const auto& c : cases) {
        auto* n = Node::create();
        n->setContentSize(Size(40, 20));
        n->setPosition(100, 50);
        n->setAnchorPoint(c.anchor);
        n->setScale(c.sx, c.sy);
        n->setRotation(c.rot);
        expectRect(n->getBoundingBox(), c.expected.getMinX(), c.expected.getMinY(),
                   c.expected.size.width, c.expected.size.height);
    }
}

TEST(SceneGraph, CoordinateConversionRoundTrips) {
    test::Harness h;
    auto* outer = Node::create();
    outer->setPosition(200, 100);
    outer->setRotation(30);
    outer->setScale(2);
    auto* inner = Node::create();
    inner->setContentSize(Size(50, 50));
    inner->setAnchorPoint(Vec2(0.5f, 0.5f));
    inner->setPosition(10, 20);
    outer->addChild(inner);
    Vec2 world(321, 123);
    Vec2 local = inner->convertToNodeSpace(world);
    Vec2 back = inner->convertToWorldSpace(local);
    EXPECT_NEAR(back.x, world.x, 1e-3);
    EXPECT_NEAR(back.y, world.y, 1e-3);
    // The anchor of `inner` sits at its position in the parent.
    Vec2 anchorWorld = inner->convertToWorldSpaceAR(Vec2::ZERO);
    // (10, 20) is the position of the inner node in the outer one's space, so both routes must
    // reach the same world point through the outer rotation and scale.
    Vec2 expected = outer->convertToWorldSpace(Vec2(10, 20));
    EXPECT_NEAR(anchorWorld.x, expected.x, 1e-3);
    EXPECT_NEAR(anchorWorld.y, expected.y, 1e-3);
}

TEST(SceneGraph, OpacityCascadesOnlyWhenEnabled) {
    test::Harness h;
    auto* p = Node::create();
    auto* c = Node::create();
    p->addChild(c);
    p->setOpacity(100);
    EXPECT_EQ(c->getDisplayedOpacity(), 255);
    p->setCascadeOpacityEnabled(true);
    EXPECT_EQ(c->getDisplayedOpacity(), 100);
    c->setOpacity(51);
    // The displayed value is the product of both opacities: 51 * 100 / 255 = 20.
    EXPECT_EQ(c->getDisplayedOpacity(), 20);
}

TEST(SceneGraph, LayerPositionIsItsLowerLeftCorner) {
    test::Harness h;
    auto* l = LayerColor::create(Color4B(0, 0, 0, 150), 200, 100);
    l->setPosition(10, 20);
    expectRect(l->getBoundingBox(), 10, 20, 200, 100);
    EXPECT_EQ(l->getOpacity(), 150);
    auto* full = LayerColor::create(Color4B(0, 0, 0, 255));
    // Without a size the layer takes the full 1024 by 614 of the harness's screen.
    EXPECT_EQ(full->getContentSize(), Size(1024, 614));
}
