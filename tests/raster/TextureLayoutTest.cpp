// Textures kept in the renderer's own pixel layout: drawn straight from their pixels (no copy
// made at the first draw), and every layout gives the same pixels on screen as the other.
#include <gtest/gtest.h>

#include <cairo.h>

#include <vector>

#include "core/Scene.h"
#include "nodes/RenderTexture.h"
#include "nodes/Sprite.h"
#include "nodes/Texture2D.h"
#include "raster/CairoRenderer.h"
#include "testing/Harness.h"

using namespace pn;

namespace {

// Straight RGBA with every kind of alpha, so premultiplying and channel order both show.
std::vector<uint8_t> pattern(int w, int h) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(x * 9);
            p[1] = static_cast<uint8_t>(y * 13 + 7);
            p[2] = static_cast<uint8_t>((x ^ y) * 5);
            p[3] = static_cast<uint8_t>((x + y) % 4 == 0 ? 255 : (x * 31 + y * 17) % 256);
        }
    return px;
}

// Sets the layout new textures are made in, and puts back the one found.
struct PreferredLayout {
    PixelLayout saved = Texture2D::preferredLayout();
    explicit PreferredLayout(PixelLayout l) { Texture2D::setPreferredLayout(l); }
    ~PreferredLayout() { Texture2D::setPreferredLayout(saved); }
};

std::vector<Color4B> pixelsOf(Texture2D* t) {
    std::vector<Color4B> out;
    for (int y = 0; y < t->getPixelsHigh(); ++y)
        for (int x = 0; x < t->getPixelsWide(); ++x)
            out.push_back(t->getPixel(x, y));
    return out;
}

// The texture drawn plainly, tinted, and scaled off whole pixels, over a grey ground.
Image drawn(Texture2D* t) {
    auto* scene = Scene::create();
    auto* plain = Sprite::createWithTexture(t);
    plain->setPosition(30, 30);
    auto* tinted = Sprite::createWithTexture(t);
    tinted->setPosition(80, 30);
    tinted->setColor(Color3B(255, 120, 40));
    auto* scaled = Sprite::createWithTexture(t);
    scaled->setPosition(140.5f, 30.25f);
    scaled->setScale(1.7f);
    scene->addChild(plain);
    scene->addChild(tinted);
    scene->addChild(scaled);
    CairoRenderer r(200, 60, Size(200, 60));
    r.render(scene, Color4B(90, 90, 90, 255));
    return r.toImage();
}

}  // namespace

TEST(TextureLayout, EveryLayoutGivesTheSamePixelsAndTheRendererDrawsWithoutACopy) {
    test::Harness h;
    const int w = 23, hgt = 17;
    std::vector<uint8_t> px = pattern(w, hgt);
    std::vector<Color4B> firstPixels;
    Image firstDrawn;
    for (PixelLayout layout : {PixelLayout::RGBA, PixelLayout::ARGB32}) {
        SCOPED_TRACE(layout == PixelLayout::RGBA ? "RGBA" : "ARGB32");
        PreferredLayout preferred(layout);
        auto* t = Texture2D::create();
        ASSERT_TRUE(t->initWithData(px.data(), w, hgt, false));
        EXPECT_EQ(t->getPixelLayout(), layout);
        std::vector<Color4B> pixels = pixelsOf(t);
        EXPECT_EQ(pixels[7], Color4B(54, 6, 30, 217));  // (63, 7, 35) premultiplied
        Image img = drawn(t);
        // The renderer draws from the texture's own pixels; one made in another layout was
        // rearranged in place, and reads back the same.
        EXPECT_EQ(t->getPixelLayout(), PixelLayout::ARGB32);
        EXPECT_EQ(cairo_image_surface_get_data(CairoRenderer::surfaceOf(t)), t->getPixels());
        EXPECT_EQ(pixelsOf(t), pixels);
        if (firstPixels.empty()) {
            firstPixels = pixels;
            firstDrawn = img;
        } else {
            EXPECT_EQ(pixels, firstPixels);
            EXPECT_EQ(img.rgba, firstDrawn.rgba);
        }
        // Changed pixels are drawn from their next frame on.
        Texture2D::storePixel(t->getMutablePixels(), Color4B(0, 0, 255, 255), t->getPixelLayout());
        t->markDirty();
        EXPECT_EQ(t->getPixel(0, 0), Color4B(0, 0, 255, 255));
        EXPECT_NE(drawn(t).rgba, img.rgba);
    }
}

TEST(TextureLayout, RenderTargetsKeepTheirPixelsThroughDrawing) {
    test::Harness h;
    auto* rt = RenderTexture::create(20, 10);
    ASSERT_NE(rt, nullptr);
    rt->clear(1, 0, 0, 0.5f);  // closed: written into the pixels directly
    Color4B half = rt->getPixel(3, 3);
    EXPECT_TRUE(half.a == 127 || half.a == 128) << int(half.a);
    EXPECT_EQ(half, Color4B(half.a, 0, 0, half.a));
    rt->begin();  // drawing adds to those pixels
    auto* t = Texture2D::create();
    std::vector<uint8_t> blue(4 * 4 * 4, 0);
    for (size_t i = 0; i < blue.size(); i += 4)
        blue[i + 2] = blue[i + 3] = 255;
    t->initWithData(blue.data(), 4, 4);
    auto* s = Sprite::createWithTexture(t);
    s->setAnchorPoint(Vec2::ZERO);
    s->setPosition(0, 0);
    rt->visitNode(s);
    rt->end();
    EXPECT_EQ(rt->getPixel(1, 1), Color4B(0, 0, 255, 255));
    EXPECT_EQ(rt->getPixel(10, 5), half);
}

// Whether a texture is known opaque, in either layout: one translucent pixel anywhere makes it
// not; the answer follows the pixels as they change; pixels a renderer holds are not known
// until read back.
TEST(TextureLayout, OpacityIsKnownFromThePixelsInEveryLayout) {
    test::Harness h;
    for (PixelLayout layout : {PixelLayout::RGBA, PixelLayout::ARGB32}) {
        SCOPED_TRACE(layout == PixelLayout::RGBA ? "RGBA" : "ARGB32");
        PreferredLayout use(layout);
        struct Case {
            const char* name;
            int x, y;  // the one pixel made translucent (-1: none)
            uint8_t alpha;
            bool opaque;
        } cases[] = {
            {"all opaque", -1, 0, 255, true},
            {"the first pixel", 0, 0, 254, false},
            {"the last pixel", 6, 4, 0, false},
            {"one in the middle", 3, 2, 128, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::vector<uint8_t> px(7 * 5 * 4, 200);
            for (size_t i = 3; i < px.size(); i += 4)
                px[i] = 255;
            if (c.x >= 0) px[(static_cast<size_t>(c.y) * 7 + c.x) * 4 + 3] = c.alpha;
            Texture2D* t = Texture2D::create();
            t->initWithData(px.data(), 7, 5, false);
            ASSERT_EQ(t->getPixelLayout(), layout);
            EXPECT_EQ(t->isKnownOpaque(), c.opaque);
            // Made opaque in place: the next version is looked at anew.
            uint8_t* mem = t->getMutablePixels();
            for (size_t i = 0; i < px.size(); i += 4)
                Texture2D::storePixel(mem + i, Color4B(10, 20, 30, 255), layout);
            t->markDirty();
            EXPECT_TRUE(t->isKnownOpaque());
        }
    }
    // A render target: held by the renderer, not known; read back, known from its pixels.
    CairoRenderer r(8, 8, Size(8, 8));
    Texture2D* canvas = Texture2D::create();
    canvas->initWithData(nullptr, 8, 8);
    r.pushRenderTarget(canvas);
    r.clear(Color4B(0, 255, 0, 255));
    r.popRenderTarget();
    EXPECT_FALSE(canvas->isKnownOpaque());
    EXPECT_EQ(canvas->getPixel(0, 0), Color4B(0, 255, 0, 255));
    EXPECT_TRUE(canvas->isKnownOpaque());
}
