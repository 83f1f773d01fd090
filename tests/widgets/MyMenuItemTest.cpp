/*
 * Drives a menu item built from a single sprite frame name with touches sent by the harness, and
 * checks its two pictures, its click sound and its callback. The item sits in a menu at (300,
 * 200), and its callback appends the sender to a list that the tests count.
 */
#include "WidgetFixture.h"
#include "nodes/Menu.h"
#include "widgets/MyMenuItem.h"

using namespace pn;
using widgets_test::WidgetTest;

namespace {

class MyMenuItemTest : public WidgetTest {
  protected:
    MyMenuItem* make(const std::string& frame) {
        auto* item = new MyMenuItem(frame, [this](Ref* sender) { pressedBy.push_back(sender); });
        item->setPosition(300, 200);
        // The menu has to take the item before a frame runs: the constructor autoreleases it, and
        // the next drain would otherwise free it.
        scene->addChild(Menu::create(item, nullptr));
        return item;
    }
    std::vector<Ref*> pressedBy;
};

TEST_F(MyMenuItemTest, PressedPictureIsTheNormalOneEnlargedAboutTheCentre) {
    MyMenuItem* item = make("box_12.png");
    harness->frames(1);  // the constructor's autorelease has been drained: the menu owns it
    EXPECT_EQ(item->getReferenceCount(), 1u);
    EXPECT_EQ(item->getContentSize(), Size(100, 44));
    Node* pressed = item->getSelectedImage();
    ASSERT_NE(pressed, nullptr);
    EXPECT_FLOAT_EQ(pressed->getScale(), 1.1f);
    EXPECT_EQ(pressed->getAnchorPoint(), Vec2(0.5f, 0.5f));
    // (50, 22) is half of 100 x 44, so the extra tenth of the size spreads evenly to all sides.
    EXPECT_EQ(pressed->getPosition(), Vec2(50, 22));
    EXPECT_FALSE(item->soundEnable);

    harness->down(300, 200);
    EXPECT_TRUE(item->isSelected());
    EXPECT_TRUE(pressed->isVisible());
    EXPECT_FALSE(item->getNormalImage()->isVisible());
    harness->frames(1);
    harness->up(300, 200);
    ASSERT_EQ(pressedBy.size(), 1u);
    EXPECT_EQ(pressedBy[0], item);
    EXPECT_TRUE(item->getNormalImage()->isVisible());
    EXPECT_FALSE(pressed->isVisible());
}

TEST_F(MyMenuItemTest, ClickSoundOnlyAfterSoundEnable) {
    make("box_12.png");
    harness->tap(300, 200);
    EXPECT_TRUE(effects("snd_click.mp3").empty());

    auto* item = harness->findType<MyMenuItem>();
    item->setSoundEnable(true);
    harness->tap(300, 200);
    harness->tap(300, 200);
    EXPECT_EQ(effects("snd_click.mp3").size(), 2u);
    // Pressing and sliding off still clicked once: the click belongs to the press.
    harness->down(300, 200);
    harness->move(900, 600);
    harness->up(900, 600);
    EXPECT_EQ(effects("snd_click.mp3").size(), 3u);
    // Three taps so far, the first of them silent; the press that slid off made a sound but adds
    // no callback.
    EXPECT_EQ(pressedBy.size(), 3u);

    item->setSoundEnable(false);
    harness->tap(300, 200);
    EXPECT_EQ(effects("snd_click.mp3").size(), 3u);
    EXPECT_EQ(pressedBy.size(), 4u);
}

TEST_F(MyMenuItemTest, MissingFrameGivesAnInertItem) {
    MyMenuItem* item = make("no_such_frame.png");
    EXPECT_EQ(item->getNormalImage(), nullptr);
    // Without a picture the size is zero, which leaves no area for the tap below to hit.
    EXPECT_EQ(item->getContentSize(), Size::ZERO);
    EXPECT_TRUE(harness->logged("no_such_frame.png"));
    harness->tap(310, 205);
    EXPECT_TRUE(pressedBy.empty());
}

}  // namespace
