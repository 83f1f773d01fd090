/*
 * Checks a hint bubble that lays coloured text segments side by side in one row and dresses up
 * those whose colour differs from the default. Each test adds a fresh node to the running scene,
 * sets its text as one string or as parallel lists of strings and colours, and compares labels and
 * bubble with the expected layout. The size and place of the bubble are checked by one shared
 * function that needs only the total width of the labels.
 */
#include "widgets/ToolTipNode.h"
#include "WidgetFixture.h"
#include "nodes/Label.h"

using namespace pn;
using widgets_test::WidgetTest;

namespace {

class ToolTipNodeTest : public WidgetTest {
  protected:
    ToolTipNode* make() {
        ToolTipNode* tip = ToolTipNode::create();
        scene->addChild(tip);
        return tip;
    }
    std::vector<Label*> labelsUnder(Node* root) { return harness->findAllType<Label>(root); }
};

// The width is the labels plus 28 points of padding on each side, and the height is fixed at 60. A
// failed ASSERT in here leaves only this function, so the calling test carries on.
void expectBubble(ToolTipNode* tip, float labelsWidth) {
    Node* bubble = tip->getBubble();
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->getContentSize(), Size(labelsWidth + 56, 60));
    EXPECT_EQ(bubble->getAnchorPoint(), Vec2(0, 1));
    // The anchor is the top-left corner and y counts upward, so 28 points below the top of a
    // 614-high screen is 586.
    EXPECT_EQ(bubble->getPosition(), Vec2(28, 614 - 28));
    EXPECT_EQ(tip->getContentSize(), bubble->getContentSize());
    // Its top-left corner is 28 points from the screen's top-left corner.
    const Vec2 topLeft = bubble->convertToWorldSpace(Vec2(0, 60));
    EXPECT_EQ(topLeft, Vec2(28, 586));
}

TEST_F(ToolTipNodeTest, SingleStringIsOnePlainDarkGreySegment) {
    ToolTipNode* tip = make();
    tip->setString("빨간 사과를 찾아 주세요");
    ASSERT_EQ(tip->getLabels().size(), 1u);
    Label* label = tip->getLabels()[0];
    EXPECT_EQ(label->getString(), "빨간 사과를 찾아 주세요");
    EXPECT_EQ(label->getTextColor(), Color4B(54, 54, 54, 255));
    EXPECT_EQ(label->getTTFConfig().fontFilePath, "minigame_assets/myfont1.ttf");
    EXPECT_FLOAT_EQ(label->getFontSize(), 24);
    EXPECT_FALSE(label->isOutlined());
    EXPECT_FALSE(label->isShadowEnabled());
    EXPECT_FLOAT_EQ(label->getAdditionalKerning(), 0);
    EXPECT_EQ(label->getAnchorPoint(), Vec2(0, 0.5f));
    // 28 is the left padding and 30 half the bubble's height; with the anchor at mid-height, the
    // text is centred vertically.
    EXPECT_EQ(label->getPosition(), Vec2(28, 30));
    EXPECT_EQ(label->getParent(), tip->getBubble());
    EXPECT_EQ(label->getLocalZOrder(), 10);
    EXPECT_GT(label->getContentSize().width, 100);
    expectBubble(tip, label->getContentSize().width);
}

TEST_F(ToolTipNodeTest, SegmentsSitSideBySideAndOnlyHighlightedOnesGlow) {
    ToolTipNode* tip = make();
    const std::string segments[] = {"여기서 ", "빨간색", " 을 찾아요"};
    const Color4B colours[] = {ToolTipNode::kDefaultColor, Color4B(230, 40, 40, 255),
                               ToolTipNode::kDefaultColor};
    tip->setStrings(segments, colours, 3);
    const auto& labels = tip->getLabels();
    ASSERT_EQ(labels.size(), 3u);
    // x follows the expected left edge of the next label, starting after the padding, while total
    // leaves the padding out because expectBubble adds it.
    float x = 28, total = 0;
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Label* l = labels[i];
        EXPECT_EQ(l->getString(), segments[i]);
        EXPECT_EQ(l->getTextColor(), colours[i]);
        EXPECT_EQ(l->getPosition(), Vec2(x, 30));
        x += l->getContentSize().width;
        total += l->getContentSize().width;
        // Only the middle segment differs from the default colour, so it alone gets the outline,
        // the shadow and the tighter letter spacing.
        const bool lit = i == 1;
        EXPECT_EQ(l->isOutlined(), lit);
        EXPECT_EQ(l->isShadowEnabled(), lit);
        EXPECT_FLOAT_EQ(l->getAdditionalKerning(), lit ? -2.0f : 0.0f);
        if (lit) {
            EXPECT_EQ(l->getOutlineSize(), 2);
        }
    }
    expectBubble(tip, total);
}

TEST_F(ToolTipNodeTest, HighlightComparesColourNotAlpha) {
    struct Case {
        Color4B colour;
        bool lit;
    };
    // One step in a single channel is enough to highlight, while the default colour with alpha 0
    // still counts as default.
    const Case cases[] = {{{54, 54, 54, 255}, false}, {{54, 54, 54, 0}, false},
                          {{55, 54, 54, 255}, true},  {{54, 53, 54, 255}, true},
                          {{54, 54, 200, 255}, true}, {{0, 0, 0, 255}, true}};
    for (const Case& c : cases)
        EXPECT_EQ(ToolTipNode::isHighlighted(c.colour), c.lit)
            << int(c.colour.r) << "," << int(c.colour.g) << "," << int(c.colour.b) << ","
            << int(c.colour.a);
}

TEST_F(ToolTipNodeTest, SecondCallReplacesTheFirst) {
    ToolTipNode* tip = make();
    const std::string first[] = {"하나 ", "둘", " 셋"};
    const Color4B colours[] = {ToolTipNode::kDefaultColor, Color4B(0, 120, 255, 255),
                               ToolTipNode::kDefaultColor};
    tip->setStrings(first, colours, 3);
    tip->setString("다음 문제");
    EXPECT_EQ(tip->getChildrenCount(), 1u);
    // Searches the node tree instead of asking getLabels(), so labels left over from the first
    // call would be found even if the list had forgotten them.
    const auto labels = labelsUnder(tip);
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_EQ(labels[0]->getString(), "다음 문제");
    expectBubble(tip, labels[0]->getContentSize().width);
}

TEST_F(ToolTipNodeTest, EmptyOrBrokenInputGivesAnEmptyBubble) {
    ToolTipNode* tip = make();
    tip->setStrings(nullptr, nullptr, 0);
    expectBubble(tip, 0);
    // Ensures that the message looked for below comes from the next call and not from the empty
    // one above.
    harness->clearLogs();
    // Null arrays with a count of 2 must not be read: the call logs a message and leaves an empty
    // bubble, 56 x 60.
    tip->setStrings(nullptr, nullptr, 2);
    EXPECT_TRUE(harness->logged("ToolTipNode"));
    EXPECT_TRUE(tip->getLabels().empty());
    expectBubble(tip, 0);
    // Vectors of different lengths use the common part.
    tip->setStrings(std::vector<std::string>{"가", "나"},
                    std::vector<Color4B>{ToolTipNode::kDefaultColor});
    // Two strings but one colour give one label; the second string is dropped.
    EXPECT_EQ(tip->getLabels().size(), 1u);
}

}  // namespace
