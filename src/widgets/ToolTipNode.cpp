/*
 * Rebuilds a bubble of coloured labels from scratch on each call. The other setters end in the
 * pointer version of setStrings(), which first creates and measures the labels, then sizes the
 * bubble to their total width, and last places them from left to right. The bubble is created even
 * for an empty or rejected list.
 */
#include "widgets/ToolTipNode.h"

#include "base/Log.h"
#include "core/Director.h"
#include "nodes/Label.h"
#include "nodes/Scale9Sprite.h"

namespace pn {

namespace {
constexpr const char* kFont = "minigame_assets/myfont1.ttf";
constexpr const char* kBubblePicture = "minigame_assets/tooltip.png";
constexpr Color4B kGlow{200, 200, 200, 255};
}  // namespace

ToolTipNode* ToolTipNode::create() {
    auto* node = new (std::nothrow) ToolTipNode();
    if (node && node->init()) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

bool ToolTipNode::init() {
    return Node::init();
}

bool ToolTipNode::isHighlighted(const Color4B& c) {
    return c.r != kDefaultColor.r || c.g != kDefaultColor.g || c.b != kDefaultColor.b;
}

void ToolTipNode::setString(const std::string& text) {
    setStrings(&text, &kDefaultColor, 1);
}

void ToolTipNode::setStrings(const std::vector<std::string>& segments,
                             const std::vector<Color4B>& colours) {
    if (segments.size() != colours.size())
        log("ToolTipNode: %zu segments but %zu colours", segments.size(), colours.size());
    // Surplus entries of the longer list are dropped: three segments with two colours show two
    // segments.
    const size_t n = std::min(segments.size(), colours.size());
    setStrings(segments.data(), colours.data(), static_cast<int>(n));
}

void ToolTipNode::setStrings(const std::string* segments, const Color4B* colours, int count) {
    // The old labels go with the bubble that holds them, so both raw references must be reset here
    // too or they would dangle.
    removeAllChildren();
    _bubble = nullptr;
    _labels.clear();
    // Null arrays are accepted with a count of 0, since an empty vector's data() may be null.
    if (count < 0 || (count > 0 && (!segments || !colours))) {
        log("ToolTipNode: bad segment list (count %d)", count);
        count = 0;
    }

    float total = 0;
    for (int i = 0; i < count; ++i) {
        Label* label =
            Label::createWithTTF(segments[i], kFont, 24, Size::ZERO, TextHAlignment::CENTER);
        if (!label) continue;  // missing font: logged by the label
        label->setTextColor(colours[i]);
        if (isHighlighted(colours[i])) {
            label->enableOutline(kGlow, 2);
            label->enableShadow(kGlow, Size(0, -2), 1);
            label->setAdditionalKerning(-2);
        }
        label->setAnchorPoint(Vec2(0, 0.5f));
        _labels.push_back(label);
        // Measured after the kerning is set, because tighter letters make the label narrower and
        // the layout loop below reads the same width.
        total += label->getContentSize().width;
    }

    // Segments 100 and 60 wide give 160 + 56 = 216, and their labels start at x = 28 and 128.
    const Size bubbleSize(total + 2 * kMargin, kHeight);
    _bubble = Scale9Sprite::create(kBubblePicture);
    if (!_bubble) {
        // Without the picture the text is still laid out where the bubble would be.
        _bubble = Node::create();
    }
    _bubble->setContentSize(bubbleSize);
    _bubble->setAnchorPoint(Vec2(0, 1));
    const Size visible = Director::getInstance()->getVisibleSize();
    // This position is relative to the node, so the bubble meets the screen's corner only while
    // the node itself sits at the screen's origin.
    _bubble->setPosition(kMargin, visible.height - kMargin);
    addChild(_bubble);

    float x = kMargin;
    for (Label* label : _labels) {
        label->setPosition(x, bubbleSize.height / 2);
        _bubble->addChild(label, 10);
        x += label->getContentSize().width;
    }
    setContentSize(bubbleSize);
}

}  // namespace pn
