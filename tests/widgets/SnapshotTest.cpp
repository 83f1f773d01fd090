// What a child sees: a message box over a tooltip with a highlighted word and a twinkle in the
// middle of its fades, drawn by the software renderer and written as a PNG for review.
#include <filesystem>

#include "WidgetFixture.h"
#include "nodes/Label.h"
#include "nodes/MenuItem.h"
#include "nodes/Sprite.h"
#include "raster/CairoRenderer.h"
#include "widgets/BlingBling.h"
#include "widgets/ToastBox.h"
#include "widgets/ToolTipNode.h"

using namespace pn;
using widgets_test::WidgetTest;

namespace {

struct NoDelegate : ToastBoxDelegate {
    void clickedButtonAtIndex(ToastBox*, int) override {}
};

// Pixel of a design point (the image is 1024 x 614, rows from the top).
Color4B at(const Image& img, float x, float y) {
    return img.at(static_cast<int>(x), static_cast<int>(614 - y));
}

bool near(const Color4B& a, const Color4B& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

class WidgetSnapshotTest : public WidgetTest {};

TEST_F(WidgetSnapshotTest, ToastTooltipAndTwinkle) {
    // The generated demo content when it exists, the small fixtures otherwise.
    const std::string demo = std::string(PLAYNEST_BINARY_DIR) + "/demo/";
    if (std::filesystem::exists(demo + "minigame_assets/img_box.plist")) {
        auto* files = FileUtils::getInstance();
        files->setSearchPaths({demo, demo + "minigame_assets/"});
        files->setDefaultResourceRoot(demo);
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        TextureCache::getInstance()->removeAllTextures();
        SpriteFrameCache::getInstance()->addSpriteFramesWithFile("minigame_assets/img_box.plist");
    }

    const Color4B backdrop(180, 220, 160, 255);
    scene->addChild(LayerColor::create(backdrop));

    ToolTipNode* tip = ToolTipNode::create();
    const std::string segments[] = {"사과 나무에서 ", "빨간 사과", "를 찾아요"};
    const Color4B colours[] = {ToolTipNode::kDefaultColor, Color4B(230, 40, 40, 255),
                               ToolTipNode::kDefaultColor};
    tip->setStrings(segments, colours, 3);
    scene->addChild(tip, 5);

    BlingBling* twinkle = BlingBling::create(Size(300, 200), BlingBling::kTwinkle, 1.5f, 0, false);
    twinkle->setPosition(680, 60);
    scene->addChild(twinkle, 6);

    NoDelegate noDelegate;
    auto* box = new ToastBox("동화 읽기를 그만할까요?", "취소", "확인");
    box->delegate = &noDelegate;
    scene->addChild(box, 100);

    // The panel has popped in; the twinkle is half-way through its 35 stars.
    harness->advance(0.5);
    int fading = 0;
    for (Sprite* s : twinkle->getSparkles()) {
        if (s->getOpacity() > 0 && s->getOpacity() < 255) ++fading;
    }
    EXPECT_GT(fading, 5);
    ASSERT_GT(twinkle->getChildrenCount(), 10u);

    CairoRenderer renderer(1024, 614);
    renderer.render(scene);
    const Image img = renderer.toImage();
    const std::string dir = std::string(PLAYNEST_BINARY_DIR) + "/snapshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(renderer.writePng(dir + "/widgets_toast_tooltip_twinkle.png"));

    // The dim layer darkens everything beneath the box by 100/255.
    const float keep = 1 - 100.0f / 255;
    const Color4B dimmed(static_cast<uint8_t>(backdrop.r * keep),
                         static_cast<uint8_t>(backdrop.g * keep),
                         static_cast<uint8_t>(backdrop.b * keep), 255);
    EXPECT_TRUE(near(at(img, 5, 5), dimmed, 3));
    EXPECT_TRUE(near(at(img, 1015, 300), dimmed, 3));

    // The panel covers the centre, undimmed, and the buttons sit on it.
    Node* panel = box->getPanel();
    const Rect panelBox = panel->getBoundingBox();
    EXPECT_FALSE(near(at(img, 512, panelBox.getMaxY() - 60), dimmed, 10));
    const Vec2 button = box->getButton(0)->convertToWorldSpace(Vec2(10, 10));
    EXPECT_FALSE(near(at(img, button.x, button.y), dimmed, 10));

    // The bubble (dimmed, but drawn) spans its labels; the highlighted word is red with a
    // light outline around it.
    Node* bubble = tip->getBubble();
    const Vec2 bubbleMid = bubble->convertToWorldSpace(Vec2(10, 30));
    EXPECT_FALSE(near(at(img, bubbleMid.x, bubbleMid.y), dimmed, 10));
    Label* word = tip->getLabels()[1];
    const Vec2 w0 = word->convertToWorldSpace(Vec2::ZERO);
    const Size ws = word->getContentSize();
    int red = 0, light = 0;
    for (int y = static_cast<int>(w0.y); y < w0.y + ws.height; ++y)
        for (int x = static_cast<int>(w0.x); x < w0.x + ws.width; ++x) {
            const Color4B c = at(img, static_cast<float>(x), static_cast<float>(y));
            if (c.r > 110 && c.g < 60 && c.b < 60) ++red;
            if (near(c, Color4B(121, 121, 121, 255), 12)) ++light;  // (200,200,200) dimmed
        }
    EXPECT_GT(red, 20);
    EXPECT_GT(light, 20);

    // Stars show inside the twinkle's area.
    int starry = 0;
    for (int y = 60; y < 260; y += 2)
        for (int x = 680; x < 980; x += 2)
            if (!near(at(img, static_cast<float>(x), static_cast<float>(y)), dimmed, 12)) ++starry;
    EXPECT_GT(starry, 30);
}

}  // namespace
