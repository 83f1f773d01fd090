// Turned pictures sampled by the renderer itself (raster/Bilinear.h) against Cairo sampling
// them, the path they replace; and the sampler's vector code against its plain code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "../fixtures/NodeFixtures.h"
#include "core/Scene.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrame.h"
#include "nodes/Texture2D.h"
#include "raster/Bilinear.h"
#include "raster/CairoRenderer.h"
#include "testing/Harness.h"

using namespace pn;

namespace {

// Sharp detail and every kind of alpha: a grid of hard-edged cells, some see-through, some
// clear, so that a sample a weight apart shows.
std::vector<uint8_t> detailPixels(int w, int h) {
    // Straight RGBA bytes, four a texel, rows packed without padding. The size is widened to
    // size_t before it is multiplied.
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            // Cells are 3 by 3 texels and run diagonally through five kinds. At x = 9, y = 0 the
            // cell is 3, so red is 180, green 210 and alpha 120. Kind 4 is clear but keeps red
            // 240, so a sampler that mixed straight colours would bleed red into its neighbours.
            int cell = (x / 3 + y / 3) % 5;
            p[0] = static_cast<uint8_t>(cell * 60);
            // In a texture wider than 52 texels this wraps: x = 52 gives -5, stored as 251, one
            // more sharp edge in the sheet.
            p[1] = static_cast<uint8_t>(255 - x * 5);
            p[2] = static_cast<uint8_t>(y * 6);
            p[3] = cell == 4 ? 0 : cell == 3 ? 120 : 255;
        }
    return px;
}

// Levels are compared as drawn: a straight colour of a nearly clear pixel magnifies them.
Image premultiplied(Image img) {
    // Adding 127 rounds the division to nearest: level 240 at alpha 120 is 28927 / 255 = 113.
    // Alpha itself stays as it is.
    for (size_t i = 0; i < img.rgba.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            img.rgba[i + c] = static_cast<uint8_t>((img.rgba[i + c] * img.rgba[i + 3] + 127) / 255);
    return img;
}

Texture2D* detailTexture(int w, int h) {
    std::vector<uint8_t> px = detailPixels(w, h);
    auto* t = Texture2D::create();
    t->initWithData(px.data(), w, h, false);
    return t;
}

}  // namespace

TEST(SampledPictures, MatchCairoSamplingThemWithinTwoLevels) {
    test::Harness h;
    Director::getInstance()->setDesignResolutionSize(128, 96);
    Texture2D* picture = detailTexture(40, 30);
    Texture2D* sheet = detailTexture(64, 48);  // a region of it, with neighbours around
    Texture2D* ground = nodes_test::solidTexture(4, 4, Color4B(20, 90, 160, 255));
    struct Case {
        const char* name;
        bool region;
        Vec2 pos;
        float scale, rotation;
        uint8_t opacity;
        Color3B tint;
        BlendFunc blend;
    } cases[] = {
        {"turned at its own size", false, Vec2(64.3f, 47.6f), 1, 33, 255, Color3B::WHITE,
         BlendFunc::ALPHA_PREMULTIPLIED},
        {"turned and scaled up", false, Vec2(60, 50), 1.6f, -21, 255, Color3B::WHITE,
         BlendFunc::ALPHA_PREMULTIPLIED},
        {"turned a little, shrunk, translucent and tinted", false, Vec2(64.5f, 48.25f), 0.9f, 1.5f,
         140, Color3B(255, 160, 90), BlendFunc::ALPHA_PREMULTIPLIED},
        {"a region of a sheet, turned and shrunk", true, Vec2(63.7f, 47.1f), 0.9f, 2, 255,
         Color3B::WHITE, BlendFunc::ALPHA_PREMULTIPLIED},
        {"a region, translucent", true, Vec2(70, 40), 1.3f, 75, 90, Color3B::WHITE,
         BlendFunc::ALPHA_PREMULTIPLIED},
        {"half off the frame's corner", false, Vec2(3.5f, 92.25f), 1.2f, 40, 255, Color3B::WHITE,
         BlendFunc::ALPHA_PREMULTIPLIED},
        {"added", false, Vec2(64, 48), 1, 120, 200, Color3B::WHITE, BlendFunc::ADDITIVE},
        {"replacing", false, Vec2(64, 48), 1, 10, 255, Color3B::WHITE,
         BlendFunc{BlendFunc::ONE, BlendFunc::ZERO}},
        {"erasing", true, Vec2(64, 48), 1.1f, -8, 255, Color3B::WHITE, BlendFunc::ERASE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* scene = Scene::create();
        // The ground is 4 by 4 texels, scaled by 32 and 24 to cover the 128 by 96 frame from its
        // corner. Being opaque, it gives adding and erasing something to act on.
        auto* back = Sprite::createWithTexture(ground);
        back->setAnchorPoint(Vec2::ZERO);
        back->setScale(32, 24);
        scene->addChild(back);
        // The region spans columns 11 to 46 and rows 7 to 33 of a 64 by 48 sheet, so there are
        // foreign texels on all four sides. Reading past its edge would bring them into the rim.
        Sprite* s = c.region ? Sprite::createWithSpriteFrame(
                                   SpriteFrame::createWithTexture(sheet, Rect(11, 7, 36, 27)))
                             : Sprite::createWithTexture(picture);
        s->setPosition(c.pos);
        s->setScale(c.scale);
        s->setRotation(c.rotation);
        s->setOpacity(c.opacity);
        s->setColor(c.tint);
        s->setBlendFunc(c.blend);
        scene->addChild(s);
        h.run(scene);
        // Both renderers are made anew for each case, so no pixels carry over. They draw the same
        // scene and differ in this one switch.
        CairoRenderer own(128, 96), cairo(128, 96);
        cairo.setSampleTurnedPictures(false);
        own.render(scene);
        cairo.render(scene);
        Image a = premultiplied(own.toImage()), b = premultiplied(cairo.toImage());
        ImageDiff d = compareImages(a, b, 2);
        EXPECT_EQ(d.pixelsOver, 0) << "largest difference " << d.maxChannelDelta;
        // The tolerance of two levels would let a small shift over the whole frame pass; the mean
        // catches that.
        EXPECT_LT(d.meanDelta, 0.05);
        // Drawn at all.
        long drawn = 0;
        // Two frames without the sprite would also match, so pixels whose blue is no longer the
        // ground's 160 are counted.
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 128; ++x)
                drawn += a.at(x, y).b != 160;
        EXPECT_GT(drawn, 150);
    }
    // A skeleton's region: two triangles of one mapping, turned, in every blend of a slot.
    TexVertex v[4] = {{Vec2(20.5f, 10), Vec2(0, 1)},
                      {Vec2(70, 20.5f), Vec2(1, 1)},
                      {Vec2(60, 70), Vec2(1, 0)},
                      {Vec2(10.5f, 60), Vec2(0, 0)}};
    // Both triangles share the diagonal from corner 0 to corner 2. Pixels there that one renderer
    // blends twice or leaves out would show as a line in the comparison.
    static const uint16_t idx[6] = {0, 1, 2, 2, 3, 0};
    for (const BlendFunc& blend :
         {BlendFunc::ALPHA_PREMULTIPLIED, BlendFunc::ADDITIVE,
          BlendFunc{BlendFunc::DST_COLOR, BlendFunc::ONE_MINUS_SRC_ALPHA}}) {
        CairoRenderer own(128, 96), cairo(128, 96);
        cairo.setSampleTurnedPictures(false);
        for (CairoRenderer* r : {&own, &cairo}) {
            // The ground must not be black: DST_COLOR multiplies the source by what lies beneath,
            // so on black that blend would give black whatever was sampled.
            r->clear(Color4B(30, 60, 90, 255));
            r->drawTriangles(AffineTransform(), picture, v, 4, idx, 6, Color4B(255, 255, 255, 170),
                             blend);
        }
        ImageDiff d =
            compareImages(premultiplied(own.toImage()), premultiplied(cairo.toImage()), 2);
        EXPECT_EQ(d.pixelsOver, 0) << "largest difference " << d.maxChannelDelta;
    }
}

// The processors the app ships on each sample with their own vector code, never by accident
// with the plain loop (which is several times slower).
TEST(SampledPictures, EachShippedProcessorSamplesWithItsVectorCode) {
#if defined(__x86_64__)
    // SSE2 belongs to the base instruction set of x86-64, as NEON does to 64-bit ARM, so the
    // expected name can be settled when compiling.
    EXPECT_STREQ(raster::sampleRowPath(), "SSE2");
#elif defined(__aarch64__)
    EXPECT_STREQ(raster::sampleRowPath(), "NEON");
#else
    GTEST_SKIP() << "no vector code for this processor: " << raster::sampleRowPath();
#endif
}

TEST(SampledPictures, TheVectorCodeEqualsThePlainCodeWhereverARunStarts) {
    // Odd sizes, so rows do not end on a multiple of a vector's width.
    const int w = 37, h = 23;
    std::vector<uint8_t> bytes = detailPixels(w, h);
    std::vector<uint32_t> texels(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < texels.size(); ++i) {  // premultiplied words, alpha on top
        const uint8_t* p = &bytes[i * 4];
        auto pm = [&](int c) { return static_cast<uint32_t>((c * p[3] + 127) / 255); };
        // The layout is Cairo's ARGB32. The texel at x = 9, y = 0 has alpha 120, red 180 and green
        // 210, which premultiply to 85 and 99, giving 0x78556300.
        texels[i] = (uint32_t(p[3]) << 24) | (pm(p[0]) << 16) | (pm(p[1]) << 8) | pm(p[2]);
    }
    const raster::SourcePixels src{texels.data(), w, h, w};
    // A map leads from target pixels to source texels, so small factors magnify: at 0.3 a step of
    // one pixel moves 0.3 texels. At 2.5 a run of 60 pixels crosses about 150 texels of a picture
    // 37 wide, so it passes the edges.
    const raster::PixelMap maps[] = {
        {0.93969, 0.34202, -0.34202, 0.93969, -3.3, 2.7},  // turned by 20 degrees
        {1.1, -0.4, 0.25, 0.8, 5.5, -4.25},                // turned, scaled and sheared
        {0.3, 0.05, -0.05, 0.3, 0.125, 0.5},               // magnified
        {2.5, 1.5, -1.5, 2.5, -20, 3},                     // shrunk, reaching far outside
    };
    for (const raster::PixelMap& m : maps)
        for (raster::Outside outside : {raster::Outside::Clamp, raster::Outside::Clear})
            for (int y = -6; y < 40; ++y) {
                std::vector<uint32_t> vec(60), plain(60), late(51);
                raster::sampleRow(src, m, outside, -10, y, 60, vec.data());
                raster::sampleRowPlain(src, m, outside, -10, y, 60, plain.data());
                // Starts nine pixels later and ends at the same pixel, 49. Nine is odd, so pixels
                // fall into other places of a vector, and a position summed up from the run's
                // start would round differently and show here.
                raster::sampleRow(src, m, outside, -1, y, 51, late.data());
                ASSERT_EQ(vec, plain) << "row " << y;
                ASSERT_TRUE(std::equal(late.begin(), late.end(), vec.begin() + 9)) << "row " << y;
            }
    // On a texel's centre the texel itself; halfway between four, their mean cut down.
    const raster::PixelMap unit{1, 0, 0, 1, 0, 0}, half{1, 0, 0, 1, 0.5, 0.5};
    uint32_t one = 0, mean = 0;
    raster::sampleRowPlain(src, unit, raster::Outside::Clamp, 5, 6, 1, &one);
    raster::sampleRowPlain(src, half, raster::Outside::Clamp, 5, 6, 1, &mean);
    EXPECT_EQ(one, texels[6 * w + 5]);
    for (int shift = 0; shift < 32; shift += 8) {
        auto c = [&](int x, int y) { return (texels[y * w + x] >> shift) & 0xff; };
        // The division cuts down as the sampler must. For red the four texels are 85, 0, 85 and 0,
        // so 170 / 4 gives 42, where rounding would give 43.
        EXPECT_EQ((mean >> shift) & 0xff, (c(5, 6) + c(6, 6) + c(5, 7) + c(6, 7)) / 4);
    }
    // Outside, clear: nothing; clamped: the corner texel.
    uint32_t far = 1, corner = 0;
    // The result starts at 1, so the zero expected below has to be written by the sampler; a pixel
    // merely skipped would fail.
    raster::sampleRowPlain(src, unit, raster::Outside::Clear, -5, -5, 1, &far);
    raster::sampleRowPlain(src, unit, raster::Outside::Clamp, -5, -5, 1, &corner);
    EXPECT_EQ(far, 0u);
    EXPECT_EQ(corner, texels[0]);
}
