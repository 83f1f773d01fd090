#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "../fixtures/NodeFixtures.h"
#include "nodes/Label.h"
#include "nodes/Texture2D.h"
#include "core/Director.h"
#include "core/Scene.h"
#include "testing/Harness.h"
#include "testing/Snapshot.h"

using namespace pn;
using nodes_test::kFont;

TEST(Label, MeasuresWithTheRealFontDeterministically) {
    test::Harness h;
    auto* a = Label::createWithTTF("Hello 안녕", kFont, 24);
    auto* b = Label::createWithTTF("Hello 안녕", kFont, 24);
    ASSERT_NE(a, nullptr);
    Size s = a->getContentSize();
    EXPECT_EQ(s, b->getContentSize());
    EXPECT_GT(s.width, 60);
    EXPECT_LT(s.width, 200);
    EXPECT_EQ(s.height, a->getLineHeight());
    EXPECT_GT(a->getLineHeight(), 24 * 0.9f);
    EXPECT_LT(a->getLineHeight(), 24 * 2.0f);
    // Bigger font, wider text; a Hangul syllable is wider than a Latin "i".
    EXPECT_GT(Label::createWithTTF("Hello 안녕", kFont, 48)->getContentSize().width,
              s.width * 1.8f);
    EXPECT_GT(Label::createWithTTF("가", kFont, 24)->getContentSize().width,
              Label::createWithTTF("i", kFont, 24)->getContentSize().width);
    EXPECT_EQ(Label::createWithTTF("", kFont, 24)->getContentSize(), Size::ZERO);
}

TEST(Label, EffectsAndKerningChangeTheSizeAsDocumented) {
    test::Harness h;
    auto* plain = Label::createWithTTF("abcd", kFont, 30);
    Size base = plain->getContentSize();
    struct Case {
        const char* name;
        std::function<void(Label*)> apply;
        float dw, dh;
    } cases[] = {
        {"outline 5", [](Label* l) { l->enableOutline(Color4B::BLACK, 5); }, 10, 10},
        {"shadow", [](Label* l) { l->enableShadow(Color4B::BLACK, Size(0, -3), 1); }, 0, 0},
        {"kerning -2", [](Label* l) { l->setAdditionalKerning(-2); }, -6, 0},  // 3 pairs
        {"kerning 4", [](Label* l) { l->setAdditionalKerning(4); }, 12, 0},
        {"line height", [](Label* l) { l->setLineHeight(50); }, 0, 0},  // set below
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* l = Label::createWithTTF("abcd", kFont, 30);
        c.apply(l);
        Size s = l->getContentSize();
        EXPECT_FLOAT_EQ(s.width, base.width + c.dw);
        float wantHeight = std::string(c.name) == "line height" ? 50 : base.height + c.dh;
        EXPECT_FLOAT_EQ(s.height, wantHeight);
    }
    // The drawn texture covers the measured box (plus room for ink and the shadow).
    auto* l = Label::createWithTTF("abcd", kFont, 30);
    l->enableOutline(Color4B::BLACK, 5);
    l->enableShadow(Color4B::BLACK, Size(0, -3), 1);
    Texture2D* t = l->getTexture();
    ASSERT_NE(t, nullptr);
    EXPECT_GE(t->getPixelsWide(), static_cast<int>(l->getContentSize().width));
    EXPECT_GE(t->getPixelsHigh(), static_cast<int>(l->getContentSize().height) + 3);
}

TEST(Label, WrapsAtTheWidthIncludingHangulWithoutSpaces) {
    test::Harness h;
    struct Case {
        const char* text;
        float width;
        int minLines;
    } cases[] = {
        {"The little bear found a big red apple under the old tree", 200, 3},
        {"가나다라마바사아자차카타파하가나다라마바사", 150, 3},  // no spaces at all
        {"Supercalifragilisticexpialidocious", 80, 3},           // one long word
        {"첫째 줄\n둘째 줄", 0, 2},                              // explicit new line
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto* l = Label::createWithTTF(c.text, kFont, 24, Size(c.width, 0), TextHAlignment::CENTER);
        ASSERT_NE(l, nullptr);
        int lines = l->getStringNumLines();
        EXPECT_GE(lines, c.minLines);
        if (c.width > 0) {
            EXPECT_EQ(l->getContentSize().width, c.width);
        }
        EXPECT_FLOAT_EQ(l->getContentSize().height, lines * l->getLineHeight());
        // No line is wider than the width: narrower than the unwrapped text by the lines.
        auto* unwrapped = Label::createWithTTF(c.text, kFont, 24);
        if (c.width > 0) {
            EXPECT_GT(unwrapped->getContentSize().width, c.width);
        }
    }
    // Width set later; height grows, a fixed height stays.
    auto* l = Label::createWithTTF("one two three four five six", kFont, 24);
    float oneLine = l->getContentSize().height;
    l->setDimensions(80, 0);
    EXPECT_GT(l->getContentSize().height, oneLine * 2.5f);
    l->setDimensions(80, 40);
    EXPECT_EQ(l->getContentSize(), Size(80, 40));
}

// The fitting loop of the name box and button captions: shrink the size until it fits.
TEST(Label, FontSizeChangesAfterMeasuring) {
    test::Harness h;
    auto* l = Label::createWithTTF("아주아주 긴 이름의 주인공", kFont, 30);
    ASSERT_NE(l, nullptr);
    float panel = 200;
    float w = l->getContentSize().width;
    ASSERT_GT(w, panel - 20);
    int size = std::min(30, static_cast<int>(30 * std::min(1.0f, (panel - 20) / w)));
    l->setFontSize(static_cast<float>(size));
    EXPECT_EQ(l->getFontSize(), size);
    EXPECT_LE(l->getContentSize().width, panel - 20 + 2);  // whole-pixel advances round a bit
    EXPECT_GT(l->getContentSize().width, (panel - 20) * 0.8f);
    TTFConfig c = l->getTTFConfig();
    c.fontSize = 40;
    EXPECT_TRUE(l->setTTFConfig(c));
    EXPECT_GT(l->getContentSize().width, w);
}

TEST(Label, MissingFontGivesNull) {
    test::Harness h;
    nodes_test::resetCaches();
    nodes_test::makeDir();
    EXPECT_EQ(Label::createWithTTF("x", "minigame_assets/nofont.ttf", 20), nullptr);
    EXPECT_TRUE(nodes_test::audited("font", "minigame_assets/nofont.ttf"));
    auto* l = Label::createWithTTF("x", kFont, 20);
    EXPECT_FALSE(l->setTTFConfig(TTFConfig("nofont2.ttf", 20)));
    EXPECT_EQ(l->getTTFConfig().fontFilePath, kFont);  // unchanged
    // A file that is not a font.
    std::string dir = nodes_test::makeDir();
    nodes_test::writeFile(dir + "/fake.ttf", "garbage");
    EXPECT_EQ(Label::createWithTTF("x", "fake.ttf", 20), nullptr);
    EXPECT_TRUE(nodes_test::audited("font", "fake.ttf"));
}

namespace {

// What a label looks like on a 2340 x 1080 screen: its ink's bounding box (pixels) and how
// sharp its edges are (the mean step between neighbouring pixels of a row, over the ink).
struct OnScreen {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    double sharpness = 0;
};

OnScreen drawnOnAPhone(Label* l) {
    Scene* scene = Scene::create();
    l->setPosition(Vec2(512, 307));
    scene->addChild(l);
    Image img = test::renderToImage(scene, 2340, 1080, Color4B::BLACK);
    OnScreen o;
    long steps = 0, ink = 0;
    for (int y = 0; y < img.height; ++y)
        for (int x = 1; x < img.width; ++x) {
            int v = img.at(x, y).r, left = img.at(x - 1, y).r;
            if (v == 0 && left == 0) continue;
            o.x0 = std::min(o.x0, x), o.y0 = std::min(o.y0, y);
            o.x1 = std::max(o.x1, x), o.y1 = std::max(o.y1, y);
            steps += std::abs(v - left);
            ++ink;
        }
    o.sharpness = ink ? static_cast<double>(steps) / static_cast<double>(ink) : 0;
    return o;
}

}  // namespace

// On a screen with more pixels than the design size the text is rasterised at the screen's
// density instead of being stretched up: sharper edges, the ink where it was, and the same
// layout (content size, line breaks) that the scenes see.
TEST(Label, RasterisesAtTheScreensDensityWithTheSameLayout) {
    test::Harness h;
    auto make = [] {
        auto* l = Label::createWithTTF("Hello 안녕 wrapped\ntext", kFont, 24, Size(150, 0),
                                       TextHAlignment::CENTER, TextVAlignment::TOP);
        l->enableOutline(Color4B::BLACK, 2);
        l->setTextColor(Color4B::WHITE);
        return l;
    };
    Label* stretched = make();
    Size layout = stretched->getContentSize();
    OnScreen before = drawnOnAPhone(stretched);
    ASSERT_GT(before.x1, before.x0);
    // The denser axis of 2340 x 1080 over 1024 x 614, and more.
    for (float density : {2340.0f / 1024.0f, 3.0f}) {
        SCOPED_TRACE(density);
        h.director()->setTextDensity(density);
        Label* sharp = make();
        EXPECT_EQ(sharp->getContentSize(), layout);
        ASSERT_NE(sharp->getTexture(), nullptr);
        EXPECT_GE(sharp->getTexture()->getPixelsWide(), static_cast<int>(layout.width * density));
        OnScreen after = drawnOnAPhone(sharp);
        EXPECT_GT(after.sharpness, before.sharpness * 1.3);
        for (auto [a, b] : {std::pair{after.x0, before.x0},
                            {after.x1, before.x1},
                            {after.y0, before.y0},
                            {after.y1, before.y1}})
            EXPECT_NEAR(a, b, 4);
        h.director()->setTextDensity(1);
    }
    // A label drawn before the screen changed is rasterised again for the new one.
    int wide = stretched->getTexture()->getPixelsWide();
    h.director()->setTextDensity(2);
    EXPECT_GT(stretched->getTexture()->getPixelsWide(), wide * 3 / 2);
}
