/*
 * Tests a modal message box: how its panel is sized around the message, how captions shrink to fit
 * the buttons, how it pops in, and what a button press sets off. Boxes are created through the
 * fixture's helper, which connects them to a recording delegate and adds them above the rest of
 * the scene. Tests that press a button first let the pop-in finish, since the panel's scale moves
 * the buttons, and then tap the button's centre in world coordinates. The box currently shown is
 * also tracked in the shared Util object, which several tests read.
 */
#include <functional>

#include "WidgetFixture.h"
#include "core/Input.h"
#include "nodes/Label.h"
#include "nodes/Menu.h"
#include "nodes/MenuItem.h"
#include "widgets/ToastBox.h"

using namespace pn;
using widgets_test::WidgetTest;

namespace {

// The click is recorded before onClick runs, so it is counted even when the callback removes the
// box. onClick may be left empty. The list is not cleared between boxes, so a second click in the
// same test is entry 1.
struct RecordingDelegate : ToastBoxDelegate {
    std::vector<std::pair<ToastBox*, int>> clicks;
    std::function<void(ToastBox*, int)> onClick;
    void clickedButtonAtIndex(ToastBox* box, int index) override {
        clicks.emplace_back(box, index);
        if (onClick) onClick(box, index);
    }
};

// The centre of a node in world coordinates.
Vec2 worldCentre(const Node* n) {
    // The content size is unscaled, and the conversion to world space applies the scales of the
    // node and its parents. Half the plain size is therefore the true centre even for buttons
    // drawn at 1.4.
    const Size s = n->getContentSize();
    return n->convertToWorldSpace(Vec2(s.width / 2, s.height / 2));
}

const char* const kLongMessage =
    "이 이야기를 그만 보고 처음 화면으로 돌아갈까요? 지금까지 읽은 곳은 "
    "저장되지 않아요. "
    "다음에 다시 처음부터 읽을 수 있어요.";

class ToastBoxTest : public WidgetTest {
  protected:
    ToastBox* show(const char* message, const char* first, const char* second) {
        auto* box = new ToastBox(message, first, second);
        box->delegate = &delegate;
        scene->addChild(box, 100);
        return box;
    }
    // A fixture member rather than a local of show(), because boxes keep its address; it stays
    // valid until after TearDown.
    RecordingDelegate delegate;
};

TEST_F(ToastBoxTest, PanelWidthButtonsAndMessageLayout) {
    struct Case {
        const char* message;
        const char* second;
        float minWidth;
        int buttons;
    };
    const Case cases[] = {
        {"안녕", "", ToastBox::kOneButtonWidth, 1},
        {"안녕", "확인", ToastBox::kTwoButtonWidth, 2},
        // Wider than 450 + 60 but narrower than the wrap width: the message sets
        // the width.
        {"아주 긴 한 줄의 안내 문장입니다 하나 둘", "", ToastBox::kOneButtonWidth, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ToastBox* box = show(c.message, "취소", c.second);
        Label* label = box->getMessageLabel();
        ASSERT_NE(label, nullptr);
        const Size ls = label->getContentSize();
        ASSERT_LE(ls.width, ToastBox::kWrapWidth);
        EXPECT_EQ(label->getStringNumLines(), 1);
        const Size ps = box->getPanel()->getContentSize();
        // The panel leaves 60 points beside the message and never drops below the minimum for its
        // number of buttons. A message 600 wide would give 660.
        EXPECT_FLOAT_EQ(ps.width, std::max(c.minWidth, ls.width + 60));
        EXPECT_FLOAT_EQ(ps.height, ls.height + 121);
        EXPECT_EQ(box->getPanel()->getPosition(), Vec2(512, 307));
        // Puts the top of the message 15 points below the panel's top edge. Of the 121 points
        // added to the height, the other 106 stay free beneath the message for the buttons.
        EXPECT_EQ(label->getPosition(), Vec2(ps.width / 2, ps.height - ls.height / 2 - 15));
        EXPECT_EQ(label->getLocalZOrder(), 2);
        EXPECT_EQ(label->getColor(), Color3B(100, 100, 100));
        EXPECT_EQ(label->getTextColor(), Color4B::WHITE);
        EXPECT_FALSE(label->isOutlined());
        EXPECT_FALSE(label->isShadowEnabled());

        ASSERT_EQ(box->getButtonCount(), c.buttons);
        // An index equal to the count is already out of range and yields null.
        EXPECT_EQ(box->getButton(c.buttons), nullptr);
        if (c.buttons == 1) {
            EXPECT_EQ(box->getButton(0)->getPosition(), Vec2(ps.width / 2, 50));
        } else {
            // With two buttons, index 0 is the right one and index 1 the left, each 118 points in
            // from its edge.
            EXPECT_EQ(box->getButton(0)->getPosition(), Vec2(ps.width - 118, 50));
            EXPECT_EQ(box->getButton(1)->getPosition(), Vec2(118, 50));
        }
        for (int i = 0; i < c.buttons; ++i) {
            EXPECT_EQ(box->getButton(i)->getTag(), i);
            EXPECT_FLOAT_EQ(box->getButton(i)->getScale(), 1.4f);
        }
        box->removeFromParent();
    }
    // The message-sized case really was wider than the fixed width.
    ToastBox* box = show(cases[2].message, "취소", "");
    EXPECT_GT(box->getPanel()->getContentSize().width, ToastBox::kOneButtonWidth);
}

TEST_F(ToastBoxTest, LongMessageWrapsAtSixHundredAndPanelGrows) {
    ToastBox* box = show(kLongMessage, "취소", "확인");
    Label* label = box->getMessageLabel();
    ASSERT_NE(label, nullptr);
    // The height of 0 sets no limit, so only the width is fixed and the label grows downward with
    // its lines.
    EXPECT_EQ(label->getDimensions(), Size(600, 0));
    EXPECT_GE(label->getStringNumLines(), 2);
    const Size ls = label->getContentSize();
    EXPECT_FLOAT_EQ(ls.width, 600);
    const Size ps = box->getPanel()->getContentSize();
    EXPECT_FLOAT_EQ(ps.width, 660);
    EXPECT_FLOAT_EQ(ps.height, ls.height + 121);
    // The same text on one line is only as high as one line.
    Label* single = Label::createWithTTF("안녕", "minigame_assets/myfont1.ttf", 30);
    EXPECT_GT(ps.height, single->getContentSize().height + 121);
}

TEST_F(ToastBoxTest, PanelPopsInWithOvershoot) {
    ToastBox* box = show("안녕", "확인", "");
    Node* panel = box->getPanel();
    // Read before any frame has run: the box already starts out reduced, so it is never drawn at
    // full size first.
    EXPECT_FLOAT_EQ(panel->getScale(), 0.7f);
    float peak = 0;
    for (int f = 0; f < 18; ++f) {
        // Sampled after every frame, because the overshoot is brief and a check at the end would
        // see only the settled scale.
        harness->frames(1);
        peak = std::max(peak, panel->getScale());
    }
    EXPECT_GT(peak, 1.0f);
    harness->frames(2);
    EXPECT_FLOAT_EQ(panel->getScale(), 1.0f);
}

TEST_F(ToastBoxTest, CaptionSizeFitsTheButtonWithAFloor) {
    struct Case {
        float itemWidth, captionWidth;
        int size;
    };
    const Case cases[] = {
        {100, 50, 30},                           // fits: keeps 30
        {100, 80, 30},                           // exactly item width - 20
        {100, 160, 15},                          // int(30 * 80 / 160)
        {100, 170, 14},                          // int(14.1)
        {100, 2000, ToastBox::kMinCaptionSize},  // would be 1
        {10, 50, ToastBox::kMinCaptionSize},     // narrower than the margin: would be
                                                 // negative
        {100, 0, 30},                            // empty caption
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.itemWidth << " / " << c.captionWidth);
        // The room for a caption is the item width less 20. A caption that fits keeps size 30;
        // otherwise the size is 30 * room / caption width, cut to an integer and raised to the
        // minimum if lower. For 100 and 170 that is 30 * 80 / 170 = 14.1, so 14. For 10 and 50 the
        // room is -10 and the raw result -6, which the minimum replaces.
        EXPECT_EQ(ToastBox::captionSizeFor(c.itemWidth, c.captionWidth), c.size);
    }
}

TEST_F(ToastBoxTest, ButtonsCarryCaptionsOnBothPictures) {
    const char* longCaption = "다시 해 볼까요";
    ToastBox* box = show("안녕", "확인", longCaption);
    for (int i = 0; i < 2; ++i) {
        MenuItemSprite* item = box->getButton(i);
        const Size is = item->getContentSize();
        EXPECT_EQ(is, Size(100, 44));  // the frame's size
        Node* normal = item->getNormalImage();
        Node* pressed = item->getSelectedImage();
        ASSERT_TRUE(normal && pressed);
        EXPECT_FLOAT_EQ(pressed->getScale(), 1.05f);
        // At scale 1.05 a picture 100 wide gains 5 points, and moving it by -2.5 shares them
        // between both sides. The height of 44 gains 2.2 and moves by -1.1.
        EXPECT_EQ(pressed->getPosition(), Vec2(-0.025f * is.width, -0.025f * is.height));
        for (Node* picture : {normal, pressed}) {
            ASSERT_EQ(picture->getChildrenCount(), 1u);
            auto* caption = dynamic_cast<Label*>(picture->getChildren().at(0));
            ASSERT_NE(caption, nullptr);
            EXPECT_EQ(caption->getPosition(), Vec2(50, 22));
            if (i == 0) {
                EXPECT_EQ(caption->getString(), "확인");
                EXPECT_FLOAT_EQ(caption->getFontSize(), 30);
            } else {
                // Measured at 30 it would not fit inside the button.
                Label* at30 = Label::createWithTTF(longCaption, "minigame_assets/myfont1.ttf", 30);
                const int expected =
                    ToastBox::captionSizeFor(is.width, at30->getContentSize().width);
                // Makes sure this caption really needs shrinking; otherwise the size check below
                // would prove nothing.
                EXPECT_LT(expected, 30);
                EXPECT_FLOAT_EQ(caption->getFontSize(), static_cast<float>(expected));
                // One point of slack over the 80 available, as text width need not scale exactly
                // with the font size.
                EXPECT_LE(caption->getContentSize().width, is.width - 20 + 1);
            }
        }
    }
}

TEST_F(ToastBoxTest, ButtonTellsDelegateClearsActiveToastAndCloses) {
    ToastBox* box = show("안녕", "취소", "확인");
    EXPECT_EQ(Util::getInstance()->activeToast, box);
    harness->advance(0.5);
    bool activeClearedFirst = false;
    delegate.onClick = [&](ToastBox*, int) {
        // Sampled inside the callback, since a look after the tap could not tell whether
        // activeToast was cleared before or after the delegate was told.
        activeClearedFirst = Util::getInstance()->activeToast == nullptr;
    };
    const Vec2 at = worldCentre(box->getButton(1));
    harness->tap(at.x, at.y);
    ASSERT_EQ(delegate.clicks.size(), 1u);
    EXPECT_EQ(delegate.clicks[0].first, box);
    EXPECT_EQ(delegate.clicks[0].second, 1);
    EXPECT_TRUE(activeClearedFirst);
    EXPECT_EQ(effects("sound/ui_base_2.mp3").size(), 1u);
    harness->frames(1);
    EXPECT_EQ(harness->findType<ToastBox>(), nullptr);

    // Button 0 of another box, with the sound switched off: the click is still
    // asked for.
    Util::getInstance()->setIsBackground(false);
    box = show("안녕", "취소", "확인");
    harness->advance(0.5);
    const Vec2 at0 = worldCentre(box->getButton(0));
    harness->tap(at0.x, at0.y);
    // Clicks and effects add up over the whole test, so both counts are 2 here and not 1.
    ASSERT_EQ(delegate.clicks.size(), 2u);
    EXPECT_EQ(delegate.clicks[1].second, 0);
    EXPECT_EQ(effects("sound/ui_base_2.mp3").size(), 2u);
}

TEST_F(ToastBoxTest, DelegateThatRemovesTheBoxItselfIsSafe) {
    ToastBox* box = show("안녕", "확인", "");
    harness->advance(0.5);
    // Detaches the box while its own click is still being handled, so the box's closing step then
    // meets a box that has already left the scene.
    delegate.onClick = [](ToastBox* b, int) { b->removeFromParent(); };
    const Vec2 at = worldCentre(box->getButton(0));
    harness->tap(at.x, at.y);
    EXPECT_EQ(delegate.clicks.size(), 1u);
    harness->frames(2);
    EXPECT_EQ(harness->findType<ToastBox>(), nullptr);
    EXPECT_EQ(Util::getInstance()->activeToast, nullptr);
}

TEST_F(ToastBoxTest, DestroyedBoxNoLongerActive) {
    ToastBox* first = show("하나", "확인", "");
    first->removeFromParent();
    harness->frames(1);
    EXPECT_EQ(Util::getInstance()->activeToast, nullptr);

    // Removing an older box leaves the newer one active.
    ToastBox* older = show("하나", "확인", "");
    ToastBox* newer = show("둘", "확인", "");
    EXPECT_EQ(Util::getInstance()->activeToast, newer);
    older->removeFromParent();
    harness->frames(1);
    // A box that goes away may clear activeToast only if it is the active one itself; clearing it
    // regardless would lose track of the newer box.
    EXPECT_EQ(Util::getInstance()->activeToast, newer);
}

TEST_F(ToastBoxTest, TouchesBeneathTheBoxReachNothing) {
    int beneathTouches = 0, beneathButton = 0;
    auto* under = Layer::create();
    auto* listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [&](Touch*, Event*) {
        ++beneathTouches;
        // Returning true claims the touch, as a real layer would.
        return true;
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener,
                                                                                          under);
    auto* item = MenuItem::create([&](Ref*) { ++beneathButton; });
    item->setContentSize(Size(200, 200));
    item->setPosition(100, 100);
    under->addChild(Menu::create(item, nullptr));
    scene->addChild(under);

    ToastBox* box = show("안녕", "취소", "확인");
    harness->advance(0.5);
    // The first point lies on the button beneath, the third at the panel's centre and the other
    // two outside the panel. None is on one of the box's own buttons, so the delegate must stay
    // silent as well.
    for (Vec2 p : {Vec2(100, 100), Vec2(1000, 600), Vec2(512, 307), Vec2(10, 500)})
        harness->tap(p.x, p.y);
    EXPECT_EQ(beneathTouches, 0);
    EXPECT_EQ(beneathButton, 0);
    EXPECT_TRUE(delegate.clicks.empty());

    // Once the box is closed the layer beneath hears touches again.
    const Vec2 at = worldCentre(box->getButton(0));
    harness->tap(at.x, at.y);
    harness->frames(1);
    harness->tap(100, 100);
    harness->tap(600, 400);
    // One each: the tap at (100, 100) is taken by the menu, which is a child of the layer and so
    // comes first, and the tap at (600, 400) misses the item and reaches the layer.
    EXPECT_EQ(beneathTouches, 1);
    EXPECT_EQ(beneathButton, 1);
}

}  // namespace
