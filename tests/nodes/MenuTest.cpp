// Menus and menu items driven through real touches of the harness.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Action.h"
#include "core/Input.h"
#include "nodes/Menu.h"
#include "testing/Harness.h"

using namespace pn;

namespace {

// An item that records its press steps, the way game items override and chain to them.
class RecordingItem : public MenuItem {
  public:
    // Returns an autoreleased item, which stays alive past the next pool drain only if a parent or
    // the caller holds it. The log is borrowed and must outlive the item. The overrides below use
    // `_log` without a null test, so it has to be set here before any step can run.
    static RecordingItem* create(std::vector<std::string>* log, const Callback& cb) {
        auto* i = new RecordingItem();
        i->initWithCallback(cb);
        i->_log = log;
        i->autorelease();
        return i;
    }
    void selected() override {
        MenuItem::selected();
        _log->push_back("selected");
    }
    void unselected() override {
        MenuItem::unselected();
        _log->push_back("unselected");
    }
    // Logs first because the base call runs the callback, which may take the item out of its menu.
    // This way the entry comes before anything the callback does, and the override touches no
    // member afterwards.
    void activate() override {
        _log->push_back("activate");
        MenuItem::activate();
    }

  private:
    std::vector<std::string>* _log = nullptr;
};

// Members are initialised in declaration order, so the harness is up before Scene::create() runs.
// The raw pointers own nothing: once SetUp() is done, the scene keeps the menu alive and the menu
// keeps the item.
struct MenuFixture : ::testing::Test {
    test::Harness h;
    Scene* scene = Scene::create();
    std::vector<std::string> steps;
    int pressed = 0;
    Ref* sender = nullptr;
    RecordingItem* item = nullptr;
    Menu* menu = nullptr;

    void SetUp() override {
        h.run(scene);
        h.frames(1);
        // A 100 x 50 item centred on (200, 300).
        item = RecordingItem::create(&steps, [this](Ref* s) {
            ++pressed;
            sender = s;
        });
        // With its anchor in the middle and the menu at the origin, the item covers x 150..250 and
        // y 275..325 in scene coordinates. The touch points in the tests are chosen against these
        // edges.
        item->setContentSize(Size(100, 50));
        item->setPosition(200, 300);
        menu = Menu::create(item, nullptr);
        scene->addChild(menu, 1);
    }
};

}  // namespace

TEST_F(MenuFixture, ActivatesOnReleaseInsideOnlyWithTheItemAsSender) {
    struct Case {
        Vec2 down, up;
        int expected;
    } cases[] = {
        {{200, 300}, {200, 300}, 1},  // tap in the middle
        {{151, 276}, {249, 324}, 1},  // corners of the 100 x 50 box
        {{200, 300}, {400, 300}, 0},  // released outside
        {{100, 300}, {200, 300}, 0},  // began outside: not claimed at all
    };
    for (const auto& c : cases) {
        // The fixture's counter is shared by all the cases, so it starts again for each.
        pressed = 0;
        h.down(c.down.x, c.down.y);
        h.frames(1);
        h.move(c.up.x, c.up.y);
        h.up(c.up.x, c.up.y);
        // In the third case the move to x 400 unselects the item, so the release finds nothing to
        // activate. In the fourth the touch starts at x 100, left of the edge at 150, and sliding
        // onto the item later does not make it a press.
        EXPECT_EQ(pressed, c.expected) << "down " << c.down.x << "," << c.down.y;
        EXPECT_FALSE(item->isSelected());
    }
    h.tap(200, 300);
    EXPECT_EQ(sender, item);
}

TEST_F(MenuFixture, SelectionFollowsTheFingerOnAndOffTheItem) {
    h.down(200, 300);
    EXPECT_TRUE(item->isSelected());
    h.move(210, 305);  // still over it: no new step
    h.move(400, 300);
    EXPECT_FALSE(item->isSelected());
    h.move(420, 300);
    h.move(220, 290);
    EXPECT_TRUE(item->isSelected());
    h.up(220, 290);
    // The moves to (210, 305) and (420, 300) cross no edge and add nothing. On release the item is
    // unselected before it is activated, so a callback finds it already back in its normal state.
    EXPECT_EQ(steps, (std::vector<std::string>{"selected", "unselected", "selected", "unselected",
                                               "activate"}));
    EXPECT_EQ(pressed, 1);
}

TEST_F(MenuFixture, SwallowsSoNothingBelowHearsTheTouch) {
    int below = 0;
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&](Touch*, Event*) {
        ++below;
        // Returning true claims the touch, as a real listener below the menu would.
        return true;
    };
    auto* under = Layer::create();
    scene->addChild(under, 0);
    // The priority follows drawing order: the layer has z-order 0 and the menu 1, so the menu is
    // offered the touch first.
    h.director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(l, under);
    h.tap(200, 300);
    EXPECT_EQ(below, 0);
    EXPECT_EQ(pressed, 1);
    h.tap(600, 300);  // not on an item: the menu lets it through
    EXPECT_EQ(below, 1);
}

TEST_F(MenuFixture, DisabledHiddenOrUnderAHiddenParentIsNotPressed) {
    auto tapCount = [&] {
        pressed = 0;
        steps.clear();
        h.tap(200, 300);
        return pressed;
    };
    item->setEnabled(false);
    EXPECT_EQ(tapCount(), 0);
    // A disabled item is not even selected, so no step at all is recorded.
    EXPECT_TRUE(steps.empty());
    item->setEnabled(true);

    menu->setEnabled(false);
    EXPECT_EQ(tapCount(), 0);
    menu->setEnabled(true);

    item->setVisible(false);
    EXPECT_EQ(tapCount(), 0);
    item->setVisible(true);

    auto* holder = Node::create();
    // The scene holds the last reference to the menu. Without this retain, removing it could
    // destroy it before the holder takes its own reference.
    menu->retain();
    menu->removeFromParent();
    holder->addChild(menu);
    menu->release();
    scene->addChild(holder);
    // The item and the menu are still visible themselves, so the check has to walk up through the
    // ancestors.
    holder->setVisible(false);
    EXPECT_EQ(tapCount(), 0);
    holder->setVisible(true);
    EXPECT_EQ(tapCount(), 1);
}

TEST_F(MenuFixture, ItemEnabledLaterByAnActionStartsAccepting) {
    item->setEnabled(false);
    // Being disabled stops touches but not actions, so the item can enable itself. The first tap
    // comes at 2.9 s, before the 3 s delay ends, and the second at 3.1 s, after it.
    item->runAction(Sequence::create(DelayTime::create(3), CallFuncN::create([](Node* n) {
                                         static_cast<MenuItem*>(n)->setEnabled(true);
                                     })));
    h.advance(2.9);
    h.tap(200, 300);
    EXPECT_EQ(pressed, 0);
    h.advance(0.2);
    h.tap(200, 300);
    EXPECT_EQ(pressed, 1);
}

TEST_F(MenuFixture, DisabledWhilePressedIsNotActivated) {
    h.down(200, 300);
    // The press began on an enabled item, so the enabled state has to count at release too.
    item->setEnabled(false);
    h.up(200, 300);
    EXPECT_EQ(pressed, 0);
}

TEST_F(MenuFixture, CallbackMayRemoveTheMenuOrTheItemOrDisableItself) {
    // The callback removes the whole menu (the last reference to menu and item).
    item->setCallback([this](Ref* s) {
        static_cast<MenuItem*>(s)->setEnabled(false);
        // The item and its callback must survive until this call returns, since the lambda goes on
        // to use its captured `this`. The objects are let go when later frames drain the pool, and
        // the fixture's `menu` and `item` must not be used after that.
        menu->removeFromParent();
        ++pressed;
    });
    h.tap(200, 300);
    EXPECT_EQ(pressed, 1);
    h.frames(2);  // drains the pool: menu and item are gone
    h.tap(200, 300);
    EXPECT_EQ(pressed, 1);

    // A second menu whose item removes only itself.
    auto* other = MenuItem::create();
    other->setContentSize(Size(40, 40));
    other->setPosition(500, 100);
    int otherPressed = 0;
    other->setCallback([&](Ref* s) {
        ++otherPressed;
        static_cast<Node*>(s)->removeFromParent();
    });
    auto* m2 = Menu::create(other, nullptr);
    scene->addChild(m2);
    h.tap(500, 100);
    h.frames(2);
    EXPECT_EQ(otherPressed, 1);
    // The menu itself stays in the scene, now empty, so the next tap checks that it kept no hold
    // on the removed item.
    EXPECT_EQ(m2->getChildrenCount(), 0u);
    h.tap(500, 100);
    EXPECT_EQ(otherPressed, 1);
}

TEST_F(MenuFixture, MenuLeavingTheTreeMidTouchUnselectsAndForgets) {
    h.down(200, 300);
    EXPECT_TRUE(item->isSelected());
    // Removing the menu drops the last other reference to the item, which is still read below.
    item->retain();
    menu->removeFromParent();
    // The press ends as the menu leaves the tree, without waiting for the finger to lift. The
    // release that follows then finds nothing to activate.
    EXPECT_FALSE(item->isSelected());
    h.up(200, 300);
    EXPECT_EQ(pressed, 0);
    h.frames(1);
    item->release();
}

TEST_F(MenuFixture, TopmostItemWinsAndScaledItemsHitTheirScaledBox) {
    int second = 0;
    auto* top = MenuItem::create([&](Ref*) { ++second; });
    top->setContentSize(Size(20, 20));
    top->setPosition(200, 300);
    top->setScale(3);  // covers 170..230
    menu->addChild(top, 5);
    // x 225 is 25 from the centre: outside the unscaled half width of 10, inside the scaled 30.
    // Both items lie under this point, and the one with the higher z-order takes the touch.
    h.tap(225, 300);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(pressed, 0);
    h.tap(240, 300);  // outside the scaled box, still on the first item
    EXPECT_EQ(pressed, 1);
}

TEST(MenuCreate, NullTerminatedAndVariadicFormsAndCallbacksBindingValues) {
    test::Harness h;
    auto* a = MenuItem::create();
    auto* b = MenuItem::create();
    auto* c = MenuItem::create();
    // The closing null ends the list and is not counted as a child.
    EXPECT_EQ(Menu::create(a, b, nullptr)->getChildrenCount(), 2u);
    EXPECT_EQ(Menu::create(c)->getChildrenCount(), 1u);
    EXPECT_EQ(Menu::create()->getChildrenCount(), 0u);
    auto* m = Menu::create();
    EXPECT_EQ(m->getPosition(), Vec2::ZERO);
    EXPECT_EQ(m->getContentSize(), h.director()->getVisibleSize());

    std::string got;
    std::string picture = "replay.png";
    // `picture` is captured by value, so the callback carries its own copy, while `got` is a
    // reference and must outlive the item. Calling activate() directly needs neither a touch nor a
    // menu.
    auto* item = MenuItem::create([&got, picture](Ref*) { got = picture; });
    item->setContentSize(Size(10, 10));
    item->activate();
    EXPECT_EQ(got, "replay.png");
    EXPECT_EQ(item->getAnchorPoint(), Vec2(0.5f, 0.5f));
}

TEST(MenuItemSprite, PicturesSwapWithStateAndTakeTheItemsOpacity) {
    test::Harness h;
    auto* normal = Node::create();
    normal->setContentSize(Size(80, 40));
    auto* pressed = Node::create();
    pressed->setContentSize(Size(80, 40));
    auto* item = MenuItemSprite::create(normal, pressed, nullptr);
    EXPECT_EQ(item->getContentSize(), Size(80, 40));
    EXPECT_EQ(item->getNormalImage(), normal);
    EXPECT_EQ(normal->getParent(), item);
    // A zero anchor puts the picture's lower left corner on the item's own, so the two boxes
    // coincide.
    EXPECT_EQ(normal->getAnchorPoint(), Vec2::ZERO);
    EXPECT_TRUE(normal->isVisible());
    EXPECT_FALSE(pressed->isVisible());
    item->selected();
    EXPECT_FALSE(normal->isVisible());
    EXPECT_TRUE(pressed->isVisible());
    item->unselected();
    EXPECT_TRUE(normal->isVisible());

    auto* disabled = Node::create();
    item->setDisabledImage(disabled);
    item->setEnabled(false);
    EXPECT_TRUE(disabled->isVisible());
    EXPECT_FALSE(normal->isVisible());
    item->setEnabled(true);

    item->setOpacity(150);
    EXPECT_EQ(normal->getOpacity(), 150);
    // The pressed picture is hidden at this point, but it takes the opacity as well, so a later
    // swap shows no jump.
    EXPECT_EQ(pressed->getOpacity(), 150);
    // The action is attached before the item is in a running scene and takes effect in the frames
    // run below. Opacity changed by an action must reach the pictures just as a direct call does.
    item->runAction(FadeOut::create(0));
    auto* s = Scene::create();
    h.run(s);
    s->addChild(item);
    h.frames(2);
    EXPECT_EQ(pressed->getOpacity(), 0);

    // Replacing a picture drops the old one.
    auto* other = Node::create();
    other->setContentSize(Size(30, 30));
    // Keeps the old picture alive after the item drops it, so that its parent can still be read.
    normal->retain();
    item->setNormalImage(other);
    EXPECT_EQ(normal->getParent(), nullptr);
    EXPECT_EQ(item->getNormalImage(), other);
    EXPECT_EQ(item->getContentSize(), Size(30, 30));
    normal->release();
}
