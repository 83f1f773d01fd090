// The kept-stencil cache on its own: which recorded stencil a kept picture serves and where,
// how long pictures are kept, and how many.
#include <gtest/gtest.h>

#include <cairo.h>

#include "../fixtures/NodeFixtures.h"
#include "nodes/Texture2D.h"
#include "raster/StencilCache.h"
#include "testing/Harness.h"

using namespace pn;
using namespace pn::raster;

namespace {

// A stencil of one quad of `texture` placed at (x, y) points, with one content quad, on a
// 100 x 80 target of one pixel a point.
StencilDrawing drawing(Texture2D* texture, float x, float y) {
    TexQuad q{{Vec2(0, 0), Vec2(0, 1)},
              {Vec2(20, 0), Vec2(1, 1)},
              {Vec2(0, 20), Vec2(0, 0)},
              {Vec2(20, 20), Vec2(1, 0)}};
    QuadCall call{AffineTransform{1, 0, 0, 1, x, y}, texture, texture->getVersion(),        true,
                  BlendFunc::ALPHA_PREMULTIPLIED,    {q},     {Color4B(255, 255, 255, 255)}};
    StencilDrawing d;
    d.width = 100, d.height = 80;
    d.threshold = 0.5f;
    d.stencilCalls = {call};
    d.contentCalls = {call};
    return d;
}

cairo_surface_t* picture() {
    return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 20);
}

}  // namespace

// Kept at (10, 40) points with its box at (10, 20) pixels (the target's y runs down): served
// in place and moved by whole pixels at the moved box, never off whole pixels, at another
// box, or when anything else about it differs.
TEST(StencilCache, ServesTheSameStencilInPlaceOrMovedByWholePixels) {
    test::Harness h;
    Texture2D* texture = nodes_test::solidTexture(4, 4, Color4B(255, 255, 255, 255));
    Texture2D* other = nodes_test::solidTexture(4, 4, Color4B(255, 255, 255, 255));
    StencilCache cache;
    cache.startFrame();
    cairo_surface_t* kept = picture();
    cache.keep(drawing(texture, 10, 40), kept, {10, 20, 20, 20});
    struct Case {
        const char* what;
        StencilDrawing d;
        PixelBox box;
        bool served;
    } cases[] = {
        {"in place", drawing(texture, 10, 40), {10, 20, 20, 20}, true},
        {"moved right and up", drawing(texture, 13, 42), {13, 18, 20, 20}, true},
        {"moved, asked at the old box", drawing(texture, 13, 42), {10, 20, 20, 20}, false},
        {"moved off whole pixels", drawing(texture, 13.5f, 42), {13, 18, 20, 20}, false},
        {"another texture", drawing(other, 10, 40), {10, 20, 20, 20}, false},
        {"another box size", drawing(texture, 10, 40), {10, 20, 21, 20}, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cache.serve(c.d, c.box), c.served ? kept : nullptr);
    }
    auto changed = [&](auto change) {
        StencilDrawing d = drawing(texture, 10, 40);
        change(d);
        return cache.serve(d, {10, 20, 20, 20});
    };
    EXPECT_EQ(changed([](StencilDrawing& d) { d.threshold = 0.25f; }), nullptr) << "threshold";
    EXPECT_EQ(changed([](StencilDrawing& d) { d.width = 101; }), nullptr) << "target size";
    EXPECT_EQ(changed([](StencilDrawing& d) { d.sy = 2; }), nullptr) << "target scale";
    EXPECT_EQ(changed([](StencilDrawing& d) { d.contentCalls[0].colors[0].g = 250; }), nullptr)
        << "content tinted";
    EXPECT_EQ(changed([](StencilDrawing& d) { d.contentCalls.clear(); }), nullptr)
        << "content left out";
    EXPECT_EQ(changed([](StencilDrawing& d) { d.stencilCalls[0].version += 1; }), nullptr)
        << "the stencil's pixels changed";
    EXPECT_EQ(cache.shown(), 2u) << "every picture served counts";
}

// Before the content is drawn only the stencil is known: the cache foretells the box, in place
// rather than moved when both could serve, and says so even if the content differs later.
TEST(StencilCache, ForetellsTheBoxFromTheStencilAloneInPlaceFirst) {
    test::Harness h;
    Texture2D* texture = nodes_test::solidTexture(4, 4, Color4B(255, 255, 255, 255));
    StencilCache cache;
    cache.startFrame();
    // The moved one kept first, with a box of another width so that it shows which serves.
    cache.keep(drawing(texture, 13, 40), picture(), {13, 20, 22, 20});
    cache.keep(drawing(texture, 10, 40), picture(), {10, 20, 20, 20});
    PixelBox box;
    ASSERT_TRUE(cache.foretell(drawing(texture, 10, 40), &box));
    EXPECT_EQ(box.x, 10);
    EXPECT_EQ(box.y, 20);
    EXPECT_EQ(box.w, 20) << "the one in place";
    StencilDrawing tinted = drawing(texture, 12, 40);
    tinted.contentCalls[0].colors[0].b = 0;
    ASSERT_TRUE(cache.foretell(tinted, &box)) << "moved from either";
    EXPECT_EQ(box.x, 12);
    EXPECT_EQ(box.w, 22) << "the first that serves";
    EXPECT_FALSE(cache.foretell(drawing(texture, 10.25f, 40), &box));
}

// A picture cut by the target's edge (its box touches it) serves only where it was.
TEST(StencilCache, APictureAtTheEdgeServesOnlyInPlace) {
    test::Harness h;
    Texture2D* texture = nodes_test::solidTexture(4, 4, Color4B(255, 255, 255, 255));
    StencilCache cache;
    cache.startFrame();
    cairo_surface_t* kept = picture();
    cache.keep(drawing(texture, -5, 40), kept, {0, 20, 15, 20});
    EXPECT_EQ(cache.serve(drawing(texture, -5, 40), {0, 20, 15, 20}), kept);
    EXPECT_EQ(cache.serve(drawing(texture, -3, 40), {2, 20, 15, 20}), nullptr);
    PixelBox box;
    EXPECT_FALSE(cache.foretell(drawing(texture, -3, 40), &box));
}

// A picture that serves in no frame for two frames goes, with its hold on the textures; one
// that serves stays. Past the limit, the one unused longest goes.
TEST(StencilCache, PicturesUnusedForTwoFramesGoAndTheLimitDropsTheOldest) {
    test::Harness h;
    Texture2D* texture = nodes_test::solidTexture(4, 4, Color4B(255, 255, 255, 255));
    texture->retain();
    const unsigned before = texture->getReferenceCount();
    {
        StencilCache cache;
        cache.startFrame();
        cache.keep(drawing(texture, 10, 40), picture(), {10, 20, 20, 20});
        cache.keep(drawing(texture, 30, 40), picture(), {30, 20, 20, 20});
        EXPECT_EQ(texture->getReferenceCount(), before + 4) << "two calls in each";
        for (int frame = 0; frame < 3; ++frame) {
            cache.startFrame();
            EXPECT_NE(cache.serve(drawing(texture, 30, 40), {30, 20, 20, 20}), nullptr);
            EXPECT_EQ(cache.size(), frame < 2 ? 2u : 1u) << "frame " << frame;
        }
        EXPECT_EQ(texture->getReferenceCount(), before + 2);

        for (size_t i = 1; i < StencilCache::kMost; ++i)
            cache.keep(drawing(texture, 0, static_cast<float>(i)), picture(), {1, 1, 20, 20});
        ASSERT_EQ(cache.size(), StencilCache::kMost);
        cache.startFrame();
        ASSERT_NE(cache.serve(drawing(texture, 30, 40), {30, 20, 20, 20}), nullptr);
        // Of another texture, so that it is no moved copy of the one served.
        Texture2D* other = nodes_test::solidTexture(4, 4, Color4B(255, 255, 255, 255));
        cache.keep(drawing(other, 50, 40), picture(), {50, 20, 20, 20});
        EXPECT_EQ(cache.size(), StencilCache::kMost);
        EXPECT_NE(cache.serve(drawing(texture, 30, 40), {30, 20, 20, 20}), nullptr)
            << "served this frame: kept";
    }
    EXPECT_EQ(texture->getReferenceCount(), before) << "let go with the cache";
    texture->release();
}
