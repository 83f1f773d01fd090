// Reviewed pictures of the nodes built on the renderer: a nine-slice panel at three sizes, a
// sprite clipped by a stencil (plain and inverted) and a progress bar at 40 %.
#include <gtest/gtest.h>

#include "../nodes_a/Fixtures.h"
#include "core/Scene.h"
#include "nodes/ClippingNode.h"
#include "nodes/DrawNode.h"
#include "nodes/ProgressTimer.h"
#include "nodes/Scale9Sprite.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrame.h"
#include "nodes/SpriteFrameCache.h"
#include "nodes/Texture2D.h"
#include "testing/Harness.h"
#include "testing/Snapshot.h"

using namespace pn;

namespace {
// The closing slash matters, since file names are appended to this directly.
const std::string kGolden = std::string(PLAYNEST_TEST_DATA) + "/nodes_a/golden/";

// A 30 x 30 panel: dark 10-pixel border with a light inside, a mark in each corner.
Texture2D* panelTexture() {
    std::vector<uint8_t> px(30 * 30 * 4);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            uint8_t* p = &px[(y * 30 + x) * 4];
            bool edge = x < 10 || y < 10 || x >= 20 || y >= 20;
            // The marks are 4 x 4 and lie inside the 10-pixel border, so the colour choice below
            // tests the corner before the edge; otherwise the border colour would cover them.
            bool corner = (x < 4 || x >= 26) && (y < 4 || y >= 26);
            p[0] = corner ? 255 : edge ? 60 : 230;
            p[1] = corner ? 200 : edge ? 90 : 230;
            p[2] = corner ? 0 : edge ? 160 : 210;
            p[3] = 255;
        }
    auto* t = Texture2D::create();
    t->initWithData(px.data(), 30, 30);
    return t;
}

// A 64 x 64 picture with stripes, so that clipping shows.
Texture2D* stripeTexture() {
    std::vector<uint8_t> px(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = &px[(y * 64 + x) * 4];
            // Integer division makes diagonal bands: x + y from 0 to 7 gives orange, 8 to 15
            // green, 16 to 23 orange again.
            bool stripe = ((x + y) / 8) % 2 == 0;
            p[0] = stripe ? 240 : 30;
            p[1] = stripe ? 120 : 160;
            p[2] = stripe ? 40 : 90;
            p[3] = 255;
        }
    auto* t = Texture2D::create();
    t->initWithData(px.data(), 64, 64);
    return t;
}

::testing::AssertionResult golden(const Image& img, const std::string& name) {
    auto r = test::matchGolden(img, kGolden + name, 10, 40);
    if (r.ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << name << ": " << r.message;
}
}  // namespace

TEST(NodeGolden, NineSliceClippedSpriteAndProgressBar) {
    test::Harness h;
    fixtures::resetCaches();
    // The same size as the image rendered at the end, so one design point is one pixel.
    Director::getInstance()->setDesignResolutionSize(320, 160);
    auto* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(250, 250, 250, 255)));

    auto* frame = SpriteFrame::createWithTexture(panelTexture(), Rect(0, 0, 30, 30));
    // The panels below look their frame up by this name, so it has to be registered before the
    // loop.
    SpriteFrameCache::getInstance()->addSpriteFrame(frame, "panel.png");
    Size sizes[] = {{30, 30}, {90, 40}, {60, 100}};
    // Left edge of the next panel. With 8 points between them the panels start at 10, 48 and 146;
    // the last ends at 206, clear of the clipped pictures at 220.
    float x = 10;
    for (const Size& s : sizes) {
        auto* panel = Scale9Sprite::createWithSpriteFrameName("panel.png");
        ASSERT_NE(panel, nullptr);
        panel->setAnchorPoint(Vec2(0, 0));
        panel->setContentSize(s);
        panel->setPosition(x, 50);
        scene->addChild(panel);
        x += s.width + 8;
    }

    // The stripes through a round stencil, and beside them the stripes with the circle cut out.
    for (int i = 0; i < 2; ++i) {
        auto* stencil = DrawNode::create();
        // The circle spans 8 to 56 of the 64-point picture, so the inverted clip has stripes left
        // to show on every side.
        stencil->drawDot(Vec2(32, 32), 24, Color4F(1, 1, 1, 1));
        auto* clip = ClippingNode::create(stencil);
        clip->setInverted(i == 1);
        clip->setContentSize(Size(64, 64));
        // Both share the column at x 220; the inverted one sits 80 points higher, from y 88 to
        // 152, within the 160-point height.
        clip->setPosition(220 + i * 0.0f, 8 + i * 80.0f);
        auto* picture = Sprite::createWithTexture(stripeTexture());
        // With its lower-left corner on the clip's origin, the picture shares the stencil's
        // coordinates and the circle falls on its centre.
        picture->setAnchorPoint(Vec2(0, 0));
        clip->addChild(picture);
        scene->addChild(clip);
    }

    auto* bar =
        ProgressTimer::create(Sprite::createWithTexture(stripeTexture(), Rect(0, 0, 64, 16)));
    bar->setType(ProgressTimer::Type::BAR);
    // Together with the change rate of 1 across and 0 up, this fills the bar from its left end at
    // full height.
    bar->setMidpoint(Vec2(0, 0));
    bar->setBarChangeRate(Vec2(1, 0));
    bar->setPercentage(40);
    bar->setAnchorPoint(Vec2(0, 0));
    bar->setPosition(10, 10);
    scene->addChild(bar);

    EXPECT_TRUE(golden(test::renderToImage(scene, 320, 160), "nodes.png"));
    // The picture comparison has a tolerance, so the filled width is checked by number too: 40 %
    // of 64 is 25.6 points, give or take half a point.
    EXPECT_NEAR(bar->getBarRect().size.width, 64 * 0.4f, 0.5f);
}
