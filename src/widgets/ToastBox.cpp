/*
 * Builds a complete dialog in the constructor: a dim layer holds the touch shields and the panel,
 * and the panel holds the message and a menu of buttons. The message is measured first, because
 * the panel's size and then the button positions follow from it. Each button carries its index as
 * its tag, which menuButtonCallback() reads back and passes to the delegate before it removes the
 * box. Util's activeToast points to the newest box until that box is pressed or destroyed.
 */
#include "widgets/ToastBox.h"

#include <algorithm>
#include <cmath>

#include "audio/SimpleAudioEngine.h"
#include "base/Log.h"
#include "core/Action.h"
#include "core/Director.h"
#include "nodes/Label.h"
#include "nodes/Menu.h"
#include "nodes/MenuItem.h"
#include "nodes/Scale9Sprite.h"
#include "nodes/Sprite.h"
#include "common/Util.h"

namespace pn {

namespace {
constexpr const char* kFont = "minigame_assets/myfont1.ttf";
constexpr const char* kPanelFrame = "box_7.png";
constexpr const char* kButtonFrame = "box_12.png";
constexpr const char* kClickSound = "sound/ui_base_2.mp3";
constexpr int kShieldCount = 8;

Size sizeOf(const Node* n) {
    return n ? n->getContentSize() : Size::ZERO;
}

// Creates the label at full size to measure it, then shrinks it if captionSizeFor() finds it too
// wide. Returns null when no label can be made.
Label* makeCaption(const std::string& text, Node* picture, float itemWidth) {
    Label* label = Label::createWithTTF(text, kFont, ToastBox::kCaptionSize);
    if (!label) return nullptr;
    const int size = ToastBox::captionSizeFor(itemWidth, label->getContentSize().width);
    if (size != static_cast<int>(ToastBox::kCaptionSize)) label->setFontSize(size);
    const Size ps = sizeOf(picture);
    label->setAnchorPoint(Vec2(0.5f, 0.5f));
    label->setPosition(ps.width / 2, ps.height / 2);
    return label;
}
}  // namespace

int ToastBox::captionSizeFor(float itemWidth, float captionWidth) {
    // An empty caption has no width to divide by, so it keeps the full size.
    if (!(captionWidth > 0)) return static_cast<int>(kCaptionSize);
    // Leaves 20 points free across the button. A caption 240 wide on a 200 wide button gives 180 /
    // 240 = 0.75, so 22.5, cut to 22. A button narrower than 20 gives a negative size, which the
    // minimum below lifts to 8.
    const float fit = std::min(1.0f, (itemWidth - 20) / captionWidth);
    const int size = static_cast<int>(kCaptionSize * fit);
    return std::max(size, kMinCaptionSize);
}

ToastBox::ToastBox(const char* message, const char* firstButtonText, const char* secondButtonText) {
    Layer::init();
    autorelease();
    Util::getInstance()->activeToast = this;

    const std::string text = message ? message : "";
    const std::string first = firstButtonText ? firstButtonText : "";
    const std::string second = secondButtonText ? secondButtonText : "";
    const bool twoButtons = !second.empty();

    LayerColor* dim = LayerColor::create(Color4B(0, 0, 0, 100));
    addChild(dim);
    const Size dimSize = dim->getContentSize();

    // Shield items as large as the screen take every touch that reaches the box.
    for (int i = 0; i < kShieldCount; ++i) {
        MenuItem* shield = MenuItem::create([](Ref*) {});
        shield->setContentSize(dimSize);
        shield->setPosition(dimSize.width / 2, dimSize.height / 2);
        Menu* menu = Menu::create(shield, nullptr);
        menu->setPosition(0, 0);
        dim->addChild(menu);
    }

    _message = Label::createWithTTF(text, kFont, 30, Size::ZERO, TextHAlignment::CENTER,
                                    TextVAlignment::TOP);
    if (_message) {
        _message->setTextColor(Color4B::WHITE);
        // Only long messages get a fixed width, so short ones keep their natural width. This must
        // come before the size is read below, as wrapping changes both width and height.
        if (_message->getContentSize().width > kWrapWidth) _message->setDimensions(kWrapWidth, 0);
        _message->setColor(Color3B(100, 100, 100));
    } else {
        log("ToastBox: no message label (font %s)", kFont);
    }
    const Size ls = sizeOf(_message);

    // A one-button box with a 300 wide message stays at 450, since 300 + 60 is less; a 500 wide
    // message widens it to 560.
    const float panelWidth =
        std::max(twoButtons ? kTwoButtonWidth : kOneButtonWidth, ls.width + 60);
    const float panelHeight = ls.height + 121;
    Scale9Sprite* nine = Scale9Sprite::createWithSpriteFrameName(kPanelFrame);
    if (nine) {
        _panel = nine;
    } else {
        // Keep the box usable (and its buttons touchable) without the picture.
        log("ToastBox: panel frame %s missing", kPanelFrame);
        _panel = Node::create();
        _panel->setAnchorPoint(Vec2(0.5f, 0.5f));
    }
    _panel->setContentSize(Size(panelWidth, panelHeight));
    _panel->setPosition(dimSize.width / 2, dimSize.height / 2);
    // Starts small and grows to full size; the easing overshoots a little before it settles.
    _panel->setScale(0.7f);
    _panel->runAction(EaseBackOut::create(ScaleTo::create(0.3f, 1.0f)));
    // Added after the shields, so that the buttons lie above them and are offered a touch first.
    dim->addChild(_panel);

    if (_message) {
        // For a 40 high message the panel is 161 high and y is 161 - 20 - 15 = 126, which leaves
        // the lower part free for the buttons at y = 50.
        _message->setPosition(panelWidth / 2, panelHeight - ls.height / 2 - 15);
        _panel->addChild(_message, 2);
    }

    Menu* buttons = Menu::create();
    buttons->setPosition(0, 0);
    _panel->addChild(buttons, 3);

    _buttons[0] = makeButton(first, 0);
    if (twoButtons) _buttons[1] = makeButton(second, 1);
    _buttonCount = twoButtons ? 2 : 1;
    if (twoButtons) {
        // The first button goes on the right and the second on the left: x = 394 and 118 on a 512
        // wide panel.
        _buttons[0]->setPosition(panelWidth - 118, 50);
        _buttons[1]->setPosition(118, 50);
    } else {
        _buttons[0]->setPosition(panelWidth / 2, 50);
    }
    for (int i = 0; i < _buttonCount; ++i)
        buttons->addChild(_buttons[i]);
}

ToastBox::~ToastBox() {
    // A box closed by its creator (not through a button) must not stay "active".
    Util* util = Util::getInstance();
    // A newer box may have taken the slot since, so only this box's own entry is cleared.
    if (util->activeToast == this) util->activeToast = nullptr;
}

MenuItemSprite* ToastBox::getButton(int index) const {
    return index >= 0 && index < _buttonCount ? _buttons[index] : nullptr;
}

MenuItemSprite* ToastBox::makeButton(const std::string& caption, int index) {
    Sprite* normal = Sprite::createWithSpriteFrameName(kButtonFrame);
    Sprite* pressed = Sprite::createWithSpriteFrameName(kButtonFrame);
    MenuItemSprite* item = MenuItemSprite::create(
        normal, pressed, [this](Ref* sender) { menuButtonCallback(sender); });
    item->setScale(1.4f);
    item->setTag(index);
    const Size is = item->getContentSize();
    if (pressed) {
        // Grows about the item's centre when pressed.
        pressed->setScale(1.05f);
        // Shifts by half of the 5% growth: a 200 wide picture becomes 210 wide and starts at x =
        // -5, so 5 stick out on each side.
        pressed->setPosition(-0.025f * is.width, -0.025f * is.height);
    }
    // Each picture needs its own caption, because the label is a child of the picture and is
    // shown, hidden and scaled with it.
    for (Node* picture : {static_cast<Node*>(normal), static_cast<Node*>(pressed)}) {
        if (!picture) continue;
        if (Label* label = makeCaption(caption, picture, is.width)) picture->addChild(label);
    }
    return item;
}

void ToastBox::menuButtonCallback(Ref* sender) {
    SimpleAudioEngine::getInstance()->playEffect(kClickSound, false, 1.0f, 0.0f, 1.0f);
    Util* util = Util::getInstance();
    // Cleared before the delegate runs, so that a new box opened from the delegate keeps its own
    // entry.
    if (util->activeToast == this) util->activeToast = nullptr;

    auto* item = dynamic_cast<Node*>(sender);
    const int index = item ? item->getTag() : 0;
    // The delegate may remove the box itself; keep it (and the pressed item)
    // alive until the frame ends so that neither this call nor the menu touches a
    // destroyed node.
    retain();
    if (delegate) {
        delegate->clickedButtonAtIndex(this, index);
    } else {
        log("ToastBox: button %d pressed with no delegate", index);
    }
    // The delegate may have removed the box already, in which case there is no parent left.
    if (getParent()) removeFromParentAndCleanup(true);
    // Balances the retain() above, but only when the autorelease pool is drained.
    autorelease();
}

}  // namespace pn
