// What the software renderer draws, checked pixel by pixel where the rule is simple (y up,
// anchors, clockwise rotation, blending, targets, stencils) and against reviewed golden pictures
// for whole fixture scenes. Refresh goldens on purpose with PLAYNEST_UPDATE_GOLDEN=1, look at
// them, and commit them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "../fixtures/NodeFixtures.h"
#include "core/Scene.h"
#include "nodes/ClippingNode.h"
#include "nodes/DrawNode.h"
#include "nodes/Label.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrameCache.h"
#include "nodes/Texture2D.h"
#include "raster/CairoRenderer.h"
#include "testing/Harness.h"
#include "testing/Snapshot.h"
#include "GoldenScenes.h"

using namespace pn;

namespace {

const std::string kGolden = std::string(PLAYNEST_TEST_DATA) + "/raster/golden/";

using goldens::cardTexture;
using nodes_test::solidTexture;

// A 40 x 10 bar: left half red, right half blue.
Texture2D* barTexture() {
    std::vector<uint8_t> px(40 * 10 * 4);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x) {
            uint8_t* p = &px[(y * 40 + x) * 4];
            p[0] = x < 20 ? 255 : 0;
            p[2] = x < 20 ? 0 : 255;
            p[3] = 255;
        }
    auto* t = Texture2D::create();
    t->initWithData(px.data(), 40, 10);
    return t;
}

bool near(Color4B a, Color4B b, int tol = 3) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
           std::abs(a.a - b.a) <= tol;
}

::testing::AssertionResult golden(const Image& img, const std::string& name) {
    auto r = test::matchGolden(img, kGolden + name, 10, 40);
    if (r.ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << name << ": " << r.message;
}

}  // namespace

TEST(Raster, DesignSpaceIsYUpAndRotationIsClockwise) {
    test::Harness h;
    Director::getInstance()->setDesignResolutionSize(100, 60);
    auto* scene = Scene::create();
    auto* corner = Sprite::createWithTexture(solidTexture(10, 10, Color4B(0, 255, 0, 255)));
    corner->setAnchorPoint(Vec2::ZERO);
    corner->setPosition(0, 0);
    scene->addChild(corner);
    auto* bar = Sprite::createWithTexture(barTexture());
    bar->setPosition(60, 30);
    bar->setRotation(90);
    scene->addChild(bar);
    auto* topRight = Sprite::createWithTexture(solidTexture(4, 4, Color4B(255, 255, 0, 255)));
    topRight->setAnchorPoint(Vec2(1, 1));
    topRight->setPosition(100, 60);
    scene->addChild(topRight);

    // Twice the design size: every point is 2 x 2 pixels.
    Image img = test::renderToImage(scene, 200, 120);
    EXPECT_TRUE(near(img.at(5, 115), Color4B(0, 255, 0, 255)));  // lower-left in design space
    EXPECT_TRUE(near(img.at(25, 115), Color4B(0, 0, 0, 0)));
    EXPECT_TRUE(near(img.at(195, 3), Color4B(255, 255, 0, 255)));
    // Turned clockwise by 90: the left (red) half points up, the right (blue) half down.
    EXPECT_TRUE(near(img.at(120, 40), Color4B(255, 0, 0, 255)));  // design (60, 40)
    EXPECT_TRUE(near(img.at(120, 80), Color4B(0, 0, 255, 255)));  // design (60, 20)
}

TEST(Raster, BlendFunctionsOpacityAndTint) {
    test::Harness h;
    Director::getInstance()->setDesignResolutionSize(40, 10);
    CairoRenderer r(40, 10);
    r.clear(Color4B(0, 0, 0, 255));
    AffineTransform id;
    Texture2D* red = solidTexture(10, 10, Color4B(255, 0, 0, 255));
    Texture2D* halfWhite = solidTexture(10, 10, Color4B(255, 255, 255, 128));
    TexQuad q{{Vec2(0, 0), Vec2(0, 1)},
              {Vec2(10, 0), Vec2(1, 1)},
              {Vec2(0, 10), Vec2(0, 0)},
              {Vec2(10, 10), Vec2(1, 0)}};
    auto at = [](TexQuad quad, float dx) {
        for (TexVertex* v : {&quad.bl, &quad.br, &quad.tl, &quad.tr})
            v->position.x += dx;
        return quad;
    };
    // 0..10: premultiplied texture at half opacity over black.
    r.drawQuad(id, red, q, Color4B(255, 255, 255, 128), BlendFunc::ALPHA_PREMULTIPLIED);
    // 10..20: additive red, then additive red tinted half: red adds up, clamped at 255; the
    // blue tint of the second draw takes red to nothing, so it adds nothing.
    r.drawQuad(id, red, at(q, 10), Color4B(255, 255, 255, 128), BlendFunc::ADDITIVE);
    r.drawQuad(id, red, at(q, 10), Color4B(255, 255, 255, 128), BlendFunc::ADDITIVE);
    r.drawQuad(id, red, at(q, 10), Color4B(0, 0, 255, 255), BlendFunc::ADDITIVE);
    // 20..30: a straight half-alpha colour rectangle with the non-premultiplied blend.
    r.fillRect(id, Rect(20, 0, 10, 10), Color4B(0, 0, 255, 128),
               BlendFunc::ALPHA_NON_PREMULTIPLIED);
    // 30..40: white, then erased by a half-transparent texture.
    r.fillRect(id, Rect(30, 0, 10, 10), Color4B::WHITE, BlendFunc::ALPHA_PREMULTIPLIED);
    r.drawQuad(id, halfWhite, at(q, 30), Color4B::WHITE, BlendFunc::ERASE);
    Image img = r.toImage();
    EXPECT_TRUE(near(img.at(5, 5), Color4B(128, 0, 0, 255)));
    EXPECT_TRUE(near(img.at(15, 5), Color4B(255, 0, 0, 255), 4));
    EXPECT_TRUE(near(img.at(25, 5), Color4B(0, 0, 128, 255)));
    // Erasing half the alpha of opaque white leaves white at half alpha.
    EXPECT_TRUE(near(img.at(35, 5), Color4B(255, 255, 255, 127), 2));
}

// A picture drawn in a few tints is tinted exactly; drawn in hundreds (particles whose colour
// changes as they live) it stays within a level, also for a tint asked for again after many.
TEST(Raster, ManyTintsOfOnePictureStayWithinALevel) {
    test::Harness h;
    Director::getInstance()->setDesignResolutionSize(8, 8);
    CairoRenderer r(8, 8);
    Texture2D* picture = solidTexture(8, 8, Color4B(200, 150, 100, 255));
    TexQuad q{{Vec2(0, 0), Vec2(0, 1)},
              {Vec2(8, 0), Vec2(1, 1)},
              {Vec2(0, 8), Vec2(0, 0)},
              {Vec2(8, 8), Vec2(1, 0)}};
    auto tintOf = [](int i) {
        return Color4B(static_cast<uint8_t>(255 - i % 61), static_cast<uint8_t>(254 - i % 43),
                       static_cast<uint8_t>(130 + i % 125), 255);
    };
    auto drawn = [&](const Color4B& tint) {
        r.clear(Color4B(0, 0, 0, 255));
        r.drawQuad(AffineTransform(), picture, q, tint, BlendFunc::ALPHA_PREMULTIPLIED);
        return r.toImage().at(4, 4);
    };
    auto expected = [](const Color4B& tint) {
        auto mul = [](int c, int t) { return static_cast<uint8_t>((c * t + 127) / 255); };
        return Color4B(mul(200, tint.r), mul(150, tint.g), mul(100, tint.b), 255);
    };
    for (int i = 0; i < 400; ++i) {
        Color4B tint = tintOf(i);
        EXPECT_TRUE(near(drawn(tint), expected(tint), i < 16 ? 0 : 1)) << "tint " << i;
    }
    for (int i : {0, 5, 399})
        EXPECT_TRUE(near(drawn(tintOf(i)), expected(tintOf(i)), 1)) << "again, tint " << i;
}

TEST(Raster, RenderTargetsDrawIntoTexturesYUp) {
    test::Harness h;
    Texture2D* canvas = solidTexture(20, 10, Color4B(255, 255, 255, 255));
    Renderer* r = Director::getInstance()->getRenderer();
    ASSERT_NE(r, nullptr);  // the harness gives the director one
    r->pushRenderTarget(canvas);
    r->fillRect(AffineTransform(), Rect(0, 0, 5, 5), Color4B(255, 0, 0, 255),
                BlendFunc::ALPHA_PREMULTIPLIED);
    // Erase a round hole: the sketch cover's rubbing.
    r->drawDot(AffineTransform(), Vec2(15, 5), 3, Color4B::WHITE, BlendFunc::ERASE);
    r->popRenderTarget();
    EXPECT_EQ(canvas->getPixel(1, 9), Color4B(255, 0, 0, 255));  // bottom-left rows
    EXPECT_EQ(canvas->getPixel(1, 0), Color4B(255, 255, 255, 255));
    EXPECT_EQ(canvas->getPixel(15, 5).a, 0);
    EXPECT_EQ(canvas->getPixel(19, 5).a, 255);
    // Drawing the canvas afterwards shows the new pixels.
    Director::getInstance()->setDesignResolutionSize(20, 10);
    auto* s = Sprite::createWithTexture(canvas);
    s->setAnchorPoint(Vec2::ZERO);
    Image img = test::renderToImage(s, 20, 10);
    EXPECT_TRUE(near(img.at(1, 9), Color4B(255, 0, 0, 255)));
    EXPECT_EQ(img.at(15, 5).a, 0);
}

TEST(Raster, StencilsClipInvertAndTestAlpha) {
    test::Harness h;
    Director::getInstance()->setDesignResolutionSize(30, 10);
    // A stencil texture whose left half is faint (alpha 60) and right half strong (alpha 200).
    std::vector<uint8_t> px(10 * 10 * 4);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            px[(y * 10 + x) * 4 + 3] = x < 5 ? 60 : 200;
    auto* stencilTex = Texture2D::create();
    stencilTex->initWithData(px.data(), 10, 10, false);
    Texture2D* green = solidTexture(10, 10, Color4B(0, 255, 0, 255));
    TexQuad q{{Vec2(0, 0), Vec2(0, 1)},
              {Vec2(10, 0), Vec2(1, 1)},
              {Vec2(0, 10), Vec2(0, 0)},
              {Vec2(10, 10), Vec2(1, 0)}};
    struct Case {
        float threshold;
        bool inverted;
        bool faint, strong;  // green shows over the faint / strong half
    } cases[] = {{0.5f, false, false, true},
                 {0.1f, false, true, true},
                 {1.0f, false, true, true},
                 {0.5f, true, true, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "threshold " << c.threshold << " inverted " << c.inverted);
        CairoRenderer r(30, 10);
        r.clear(Color4B(0, 0, 0, 255));
        AffineTransform shift{1, 0, 0, 1, 10, 0};
        r.beginStencil(c.threshold, c.inverted);
        r.drawQuad(shift, stencilTex, q, Color4B::WHITE, BlendFunc::ALPHA_PREMULTIPLIED);
        r.beginStencilContent();
        r.fillRect(AffineTransform(), Rect(0, 0, 30, 10), Color4B(0, 255, 0, 255),
                   BlendFunc::ALPHA_PREMULTIPLIED);
        r.endStencil();
        Image img = r.toImage();
        auto shows = [&](int x) { return img.at(x, 5).g > 200; };
        EXPECT_EQ(shows(12), c.faint);
        EXPECT_EQ(shows(17), c.strong);
        EXPECT_EQ(shows(2), c.inverted);  // outside the stencil
    }
    (void)green;
}

// Each stencil keeps to its own shape: wide strokes and dots reach as far as they are drawn, a
// stencil leaves nothing behind for the next one (in the frame or the frame after), and one
// inside another's content sees only what both let through.
TEST(Raster, StencilsInTurnKeepToTheirOwnShapes) {
    test::Harness h;
    Director::getInstance()->setDesignResolutionSize(200, 100);
    CairoRenderer r(200, 100);
    const AffineTransform id;
    const BlendFunc blend = BlendFunc::ALPHA_PREMULTIPLIED;
    const Color4B green(0, 255, 0, 255), red(255, 0, 0, 255), blue(0, 0, 255, 255);
    auto through = [&](const std::function<void()>& stencil, const Color4B& colour,
                       bool inverted = false) {
        r.beginStencil(1, inverted);
        stencil();
        r.beginStencilContent();
        r.fillRect(id, Rect(0, 0, 200, 100), colour, blend);
        r.endStencil();
    };
    auto at = [&](int x, int yUp) { return r.toImage().at(x, 99 - yUp); };
    auto same = [](const Color4B& a, const Color4B& b) {
        return std::abs(a.r - b.r) < 8 && std::abs(a.g - b.g) < 8 && std::abs(a.b - b.b) < 8;
    };
    const Color4B black(0, 0, 0, 255);

    r.render(nullptr);
    through([&] { r.drawDot(id, Vec2(40, 50), 30, green, blend); }, green);
    through([&] { r.drawSegment(id, Vec2(120, 20), Vec2(180, 20), 12, green, blend); }, red);
    // A stencil inside the content of another: the left half, and a dot across its edge.
    r.beginStencil(1, false);
    r.fillRect(id, Rect(0, 0, 100, 100), green, blend);
    r.beginStencilContent();
    through([&] { r.drawDot(id, Vec2(100, 85), 10, green, blend); }, blue);
    r.endStencil();
    EXPECT_TRUE(same(at(40, 50), green));
    EXPECT_TRUE(same(at(40, 77), green)) << "the dot's rim, 27 of its 30 points out";
    EXPECT_TRUE(same(at(13, 50), green));
    EXPECT_TRUE(same(at(150, 30), red)) << "the wide stroke's edge, 10 of its 12 points out";
    EXPECT_TRUE(same(at(122, 20), red));
    EXPECT_TRUE(same(at(95, 85), blue));
    EXPECT_TRUE(same(at(105, 85), black)) << "outside the outer stencil";
    EXPECT_TRUE(same(at(150, 50), black));
    EXPECT_TRUE(same(at(5, 5), black));

    // The next frame: one stencil elsewhere; nothing of the last frame's stencils is left.
    r.render(nullptr);
    through([&] { r.drawDot(id, Vec2(40, 50), 5, green, blend); }, red);
    EXPECT_TRUE(same(at(40, 50), red));
    EXPECT_TRUE(same(at(40, 58), black)) << "where the last frame's big dot was";
    r.render(nullptr);
    through([&] { r.drawDot(id, Vec2(150, 60), 20, green, blend); }, red);
    EXPECT_TRUE(same(at(150, 75), red));
    EXPECT_TRUE(same(at(40, 50), black));
    EXPECT_TRUE(same(at(95, 85), black));
    EXPECT_TRUE(same(at(150, 20), black));
    through([&] { r.drawDot(id, Vec2(150, 60), 5, green, blend); }, blue, true);
    EXPECT_TRUE(same(at(40, 50), blue)) << "the inverted stencil shows everywhere else";
    EXPECT_TRUE(same(at(150, 75), blue));
    EXPECT_TRUE(same(at(150, 60), red)) << "only the small dot is kept from blue";
}

namespace {
// A scene of a clipping node at (60, 40) whose stencil is a turned white box 24 points wide
// and `high` high, holding `picture` scaled and turned the other way.
struct TurnedClip {
    Scene* scene;
    ClippingNode* clip;
    Sprite* inside;
};
TurnedClip turnedClip(Texture2D* picture, int high, float threshold) {
    auto* scene = Scene::create();
    auto* stencil = Sprite::createWithTexture(solidTexture(24, high, Color4B(255, 255, 255, 255)));
    stencil->setRotation(20);
    auto* clip = ClippingNode::create(stencil);
    clip->setAlphaThreshold(threshold);
    clip->setPosition(60, 40);
    auto* inside = Sprite::createWithTexture(picture);
    inside->setScale(2.5f);
    inside->setRotation(-15);
    clip->addChild(inside);
    scene->addChild(clip);
    return {scene, clip, inside};
}
}  // namespace

// A stencil drawn alike in frame after frame is composited from the picture kept of it: the
// frames are those a renderer drawing it anew makes, also after the picture inside is tinted,
// faded, moved or has its pixels changed.
TEST(Raster, KeptStencilsDrawWhatDrawingAnewDoes) {
    test::Harness h;
    Director::getInstance()->setDesignResolutionSize(120, 80);
    Texture2D* picture = barTexture();
    TurnedClip fixture = turnedClip(picture, 24, 0.5f);
    Scene* scene = fixture.scene;
    ClippingNode* clip = fixture.clip;
    Sprite* inside = fixture.inside;
    CairoRenderer kept(120, 80);
    auto same = [&](const char* what) {
        SCOPED_TRACE(what);
        kept.render(scene);
        CairoRenderer anew(120, 80);
        anew.render(scene);
        EXPECT_TRUE(kept.toImage().rgba == anew.toImage().rgba);
    };
    same("the first frame");
    same("the same again");
    inside->setColor(Color3B(200, 255, 120));
    same("tinted");
    inside->setOpacity(128);
    same("faded");
    clip->setPositionX(61.5f);
    same("moved");
    uint8_t* px = picture->getMutablePixels();
    for (int i = 0; i < 40 * 10 * 4; i += 4)
        px[i] = px[i + 1] = px[i + 2] = px[i + 3];  // white where it was opaque
    picture->markDirty();
    same("its pixels changed");
}

// A stencil moved by whole pixels (a jigsaw piece shifting one tray cell) is composited from
// the picture kept where it was drawn, at its new place; the frames are those drawing it anew
// makes: moved along either axis (the target's y runs down), moved off whole pixels (drawn
// anew), moved partly off the frame, back and off again (a picture cut at the edge serves only
// where it was), and with its content changed while the stencil stayed (the stencil is drawn then,
// also when the content draws something other than quads).
TEST(Raster, StencilsMovedByWholePixelsDrawWhatDrawingAnewDoes) {
    test::Harness h;
    Director::getInstance()->setDesignResolutionSize(120, 80);
    TurnedClip fixture = turnedClip(barTexture(), 16, 0);
    Scene* scene = fixture.scene;
    ClippingNode* clip = fixture.clip;
    Sprite* inside = fixture.inside;
    CairoRenderer kept(120, 80);
    auto same = [&](const char* what, unsigned shown) {
        SCOPED_TRACE(what);
        kept.render(scene);
        CairoRenderer anew(120, 80);
        anew.render(scene);
        EXPECT_TRUE(kept.toImage().rgba == anew.toImage().rgba);
        EXPECT_EQ(kept.keptStencilsShown(), shown) << "from a kept picture";
    };
    same("the first frame", 0);
    struct Step {
        const char* what;
        Vec2 pos;
        unsigned shown;
    } steps[] = {
        {"in place", Vec2(60, 40), 1},
        {"right", Vec2(63, 40), 1},
        {"up", Vec2(63, 45), 1},
        {"left and down", Vec2(50, 33), 1},
        {"off whole pixels", Vec2(50.5f, 33), 0},
        {"partly off the left", Vec2(4.5f, 33), 0},
        {"back in", Vec2(40.5f, 33), 1},
        {"partly off again, where it was", Vec2(4.5f, 33), 1},
        {"further off", Vec2(2.5f, 33), 0},
    };
    for (const Step& s : steps) {
        clip->setPosition(s.pos);
        same(s.what, s.shown);
    }
    inside->setColor(Color3B(200, 255, 120));
    same("the content tinted", 0);
    auto* dot = DrawNode::create();
    dot->drawDot(Vec2(0, 0), 6, Color4F(0, 0, 1, 1));
    clip->addChild(dot);
    same("a dot in the content", 0);
    clip->setPosition(44, 30);
    same("the dot moved too", 0);
}

TEST(Raster, TexturedTrianglesLeaveNoSeams) {
    test::Harness h;
    Director::getInstance()->setDesignResolutionSize(64, 64);
    Texture2D* t = solidTexture(8, 8, Color4B(200, 100, 50, 255));
    // A bent mesh: the centre vertex is moved, so each triangle has its own mapping.
    TexVertex v[5] = {{Vec2(4, 4), Vec2(0, 1)},
                      {Vec2(60, 4), Vec2(1, 1)},
                      {Vec2(60, 60), Vec2(1, 0)},
                      {Vec2(4, 60), Vec2(0, 0)},
                      {Vec2(40, 25), Vec2(0.5f, 0.5f)}};
    uint16_t idx[12] = {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4};
    CairoRenderer r(64, 64);
    r.clear(Color4B(0, 0, 0, 0));
    r.drawTriangles(AffineTransform(), t, v, 5, idx, 12, Color4B::WHITE,
                    BlendFunc::ALPHA_PREMULTIPLIED);
    Image img = r.toImage();
    int holes = 0;
    for (int y = 6; y < 58; ++y)
        for (int x = 6; x < 58; ++x)
            if (img.at(x, y).a < 250) ++holes;
    EXPECT_EQ(holes, 0);
    EXPECT_TRUE(near(img.at(40, 64 - 25), Color4B(200, 100, 50, 255)));
    // Indices out of range are skipped, not read.
    uint16_t bad[3] = {0, 1, 99};
    r.drawTriangles(AffineTransform(), t, v, 5, bad, 3, Color4B::WHITE,
                    BlendFunc::ALPHA_PREMULTIPLIED);
}

// Sprites and skeleton-style quads are drawn as one shape (or a plain copy when they land on
// whole pixels); the general triangle path is the reference they must match.
TEST(Raster, OneShapeQuadsMatchTheTrianglePath) {
    test::Harness h;
    Director::getInstance()->setDesignResolutionSize(128, 96);
    struct Case {
        const char* name;
        Vec2 pos;
        float scale, rotation;
        uint8_t opacity;
        bool tint;
    } cases[] = {
        {"whole pixels", Vec2(64, 48), 1, 0, 255, false},
        {"scaled", Vec2(64, 48), 1.37f, 0, 255, false},
        {"half pixel", Vec2(64.5f, 47.5f), 1, 0, 255, false},
        {"translucent", Vec2(64, 48), 1, 0, 120, false},
        {"translucent half pixel", Vec2(63.5f, 48.5f), 1, 0, 90, false},
        {"turned, translucent, tinted", Vec2(60.25f, 50.75f), 1, 33, 200, true},
        {"turned and scaled", Vec2(64, 48), 0.8f, -50, 255, false},
    };
    Texture2D* card = cardTexture();
    Texture2D* ground = barTexture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* scene = Scene::create();
        auto* back = Sprite::createWithTexture(ground);
        back->setAnchorPoint(Vec2::ZERO);
        back->setScale(3.2f, 9.6f);
        scene->addChild(back);
        auto* s = Sprite::createWithTexture(card);
        s->setPosition(c.pos);
        s->setScale(c.scale);
        s->setRotation(c.rotation);
        s->setOpacity(c.opacity);
        if (c.tint) s->setColor(Color3B(255, 180, 120));
        scene->addChild(s);
        h.run(scene);
        CairoRenderer oneShape(128, 96), triangles(128, 96);
        triangles.setOneShapeQuads(false);
        oneShape.render(scene);
        triangles.render(scene);
        Image a = oneShape.toImage(), b = triangles.toImage();
        // Only edge pixels may differ: the triangle path's coverage of a half-covered pixel is
        // a little short of one half (47 %), the one shape's is exact; a turned whole picture
        // takes its edge antialiasing from its own filtering.
        ImageDiff d = compareImages(a, b, 16);
        EXPECT_EQ(d.pixelsOver, 0);
        EXPECT_LT(d.meanDelta, 0.2);
        if (std::string(c.name) == "half pixel") {
            // The white frame's top row covers half of pixel row 32 over the red ground.
            EXPECT_TRUE(near(a.at(55, 32), Color4B(255, 128, 128, 255), 1));
        }
        // The sprite is there at all (its frame is white, the ground red or blue).
        EXPECT_FALSE(near(a.at(64, 48), b.at(4, 4), 10));
    }
    // A skeleton region: two triangles of one mapping through the triangle call.
    TexVertex v[4] = {{Vec2(20.5f, 10), Vec2(0, 1)},
                      {Vec2(70, 20.5f), Vec2(1, 1)},
                      {Vec2(60, 70), Vec2(1, 0)},
                      {Vec2(10.5f, 60), Vec2(0, 0)}};
    static const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    CairoRenderer oneShape(128, 96), triangles(128, 96);
    triangles.setOneShapeQuads(false);
    for (CairoRenderer* r : {&oneShape, &triangles}) {
        r->clear(Color4B(30, 60, 90, 255));
        r->drawTriangles(AffineTransform(), card, v, 4, idx, 6, Color4B(255, 255, 255, 170),
                         BlendFunc::ALPHA_PREMULTIPLIED);
    }
    ImageDiff d = compareImages(oneShape.toImage(), triangles.toImage(), 2);
    EXPECT_LE(d.maxChannelDelta, 2);
}

// --- golden pictures --------------------------------------------------------------------------

TEST(RasterGolden, SpritesWithAnchorsRotationFlipOpacityAndTint) {
    test::Harness h;
    Node* scene = goldens::scene("sprites.png").build(h);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(golden(test::renderToImage(scene, 256, 154), "sprites.png"));
}

TEST(RasterGolden, OutlinedShadowedAndWrappedLabels) {
    test::Harness h;
    Node* scene = goldens::scene("labels.png").build(h);
    ASSERT_NE(scene, nullptr);
    EXPECT_TRUE(golden(test::renderToImage(scene, 256, 154), "labels.png"));
}

TEST(RasterGolden, ShapesTargetsAndStencil) {
    test::Harness h;
    Node* shapes = goldens::scene("shapes.png").build(h);
    CairoRenderer r(256, 154);
    r.drawNode(shapes);
    EXPECT_TRUE(golden(r.toImage(), "shapes.png"));
}

// Where the top page is transparent the page underneath shows, from the turn's first frame on;
// where the top page has lifted, the page underneath shows beyond the fold. A page whose
// opaque background has a hole erased in it counts as transparent there.
TEST(Raster, PageTurnShowsThePageUnderneathThroughAndBeyondTheTopPage) {
    const Color4B red(255, 0, 0, 255), blue(0, 0, 255, 255);
    struct Case {
        const char* name;
        std::function<Scene*()> top;  // blue, but clear at x 40..60
    } cases[] = {
        {"a gap between two layers",
         [&] {
             auto* top = Scene::create();
             top->addChild(LayerColor::create(blue, 40, 154));
             auto* right = LayerColor::create(blue, 196, 154);
             right->setPosition(60, 0);
             top->addChild(right);
             return top;
         }},
        {"a hole erased in an opaque page",
         [&] {
             auto* top = Scene::create();
             top->addChild(LayerColor::create(blue));
             auto* hole = LayerColor::create(Color4B(0, 0, 0, 255), 20, 154);
             hole->setPosition(40, 0);
             hole->setBlendFunc(BlendFunc::ERASE);
             top->addChild(hole);
             return top;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Harness h;
        Director::getInstance()->setDesignResolutionSize(256, 154);
        h.run(c.top());
        h.frames(1);
        auto* under = Scene::create();
        under->addChild(LayerColor::create(red));
        auto* turn = TransitionPageTurn::create(1.0f, under, false);
        Director::getInstance()->replaceScene(turn);
        for (double at : {0.02, 0.45}) {
            h.advance(at - (at > 0.1 ? 0.02 : 0));
            ASSERT_EQ(Director::getInstance()->getRunningScene(), turn);
            Image img = test::renderToImage(turn, 256, 154);
            SCOPED_TRACE(at);
            EXPECT_TRUE(near(img.at(50, 20), red));   // through the column, top
            EXPECT_TRUE(near(img.at(50, 140), red));  // and bottom
            EXPECT_TRUE(near(img.at(20, 77), blue));  // the flat page
            EXPECT_TRUE(near(img.at(100, 77), blue));
            if (at > 0.1) {
                EXPECT_TRUE(near(img.at(250, 150), red, 12));  // the lifted corner, a little shaded
            }
        }
    }
}

TEST(RasterGolden, PageTurnHalfway) {
    test::Harness h;
    Node* turn = goldens::scene("pageturn.png").build(h);
    ASSERT_EQ(Director::getInstance()->getRunningScene(), turn);
    EXPECT_TRUE(golden(test::renderToImage(turn, 256, 154), "pageturn.png"));
    std::string snap = std::string(PLAYNEST_BINARY_DIR) + "/pageturn_snapshot.png";
    EXPECT_TRUE(h.snapshot(snap));
    EXPECT_EQ(Image::loadPng(snap).width, 256);
}
