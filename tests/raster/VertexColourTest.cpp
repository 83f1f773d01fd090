// Triangle lists whose corners carry colours, drawn by the software renderer: untextured ones
// shade from corner to corner, textured ones multiply each texel by the interpolated colour, and
// a list whose corners all carry one colour draws as that colour does through the call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../fixtures/NodeFixtures.h"
#include "core/Director.h"
#include "nodes/Texture2D.h"
#include "raster/CairoRenderer.h"
#include "testing/Harness.h"
#include "testing/Snapshot.h"

using namespace pn;

namespace {

using nodes_test::solidTexture;

bool near(Color4B a, Color4B b, int tol) {
    return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
           std::abs(a.a - b.a) <= tol;
}

std::string str(Color4B c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," +
           std::to_string(c.a);
}

// A 64 x 64 renderer cleared to transparent, the design area one point a pixel (inside a
// test's harness).
struct Canvas {
    CairoRenderer r{64, 64, Size(64, 64)};
    Canvas() { r.clear(Color4B(0, 0, 0, 0)); }
    // Pixel (x, y) from the top, in straight alpha.
    Color4B at(int x, int y) const { return r.toImage().at(x, y); }
};

const uint16_t kQuad[6] = {0, 1, 2, 0, 2, 3};

}  // namespace

// Untextured: the corners' colours, interpolated premultiplied (a transparent corner adds no
// colour of its own), times the call's colour; two triangles of different colours meet without
// a seam.
TEST(VertexColours, UntexturedTrianglesShadeFromCornerToCorner) {
    test::Harness h;
    struct Probe {
        int x, y;  // pixel from the top
        Color4B want;
    };
    struct Case {
        const char* name;
        Color4B corners[4];  // bottom-left, bottom-right, top-right, top-left
        Color4B call;
        std::vector<Probe> probes;
    } cases[] = {
        {"red to blue, left to right",
         {{255, 0, 0, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}, {255, 0, 0, 255}},
         Color4B::WHITE,
         {{9, 32, {250, 0, 5, 255}}, {32, 32, {125, 0, 130, 255}}, {54, 32, {5, 0, 250, 255}}}},
        {"opaque red fading to transparent blue",
         {{255, 0, 0, 255}, {0, 0, 255, 0}, {0, 0, 255, 0}, {255, 0, 0, 255}},
         Color4B::WHITE,
         {{32, 32, {255, 0, 0, 125}}, {50, 20, {255, 0, 0, 27}}}},
        // Pixel row 31 from the top is the diagonal from the bottom-left to the top-right.
        {"four corners, halved by the call",
         {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}},
         Color4B(255, 255, 255, 128),
         {{32, 31, {125, 0, 130, 128}}, {9, 31, {250, 125, 130, 128}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas cv;
        // Corners at pixel centres 8.5 .. 55.5 from the left, y up.
        TexVertex v[4] = {{Vec2(8.5f, 8.5f), Vec2(0, 1), c.corners[0]},
                          {Vec2(55.5f, 8.5f), Vec2(1, 1), c.corners[1]},
                          {Vec2(55.5f, 55.5f), Vec2(1, 0), c.corners[2]},
                          {Vec2(8.5f, 55.5f), Vec2(0, 0), c.corners[3]}};
        cv.r.drawTriangles(AffineTransform(), nullptr, v, 4, kQuad, 6, c.call,
                           BlendFunc::ALPHA_NON_PREMULTIPLIED);
        Image img = cv.r.toImage();
        for (const Probe& p : c.probes) {
            Color4B got = img.at(p.x, p.y);
            EXPECT_TRUE(near(got, p.want, 3))
                << "at " << p.x << "," << p.y << ": " << str(got) << " for " << str(p.want);
        }
        // Inside, along the shared edge of the two triangles too: fully covered.
        if (c.call.a == 255 && c.corners[1].a == 255) {
            for (int y = 10; y < 54; ++y)
                for (int x = 10; x < 54; ++x)
                    ASSERT_EQ(img.at(x, y).a, 255) << "a seam at " << x << "," << y;
        }
        EXPECT_EQ(img.at(4, 4).a, 0) << "nothing outside";
    }
}

// Textured: each texel times its colour; the texture mapping is the one the plain path uses.
TEST(VertexColours, TexturedTrianglesMultiplyTexelsByTheirColour) {
    test::Harness h;
    Canvas grey;
    Texture2D* t = solidTexture(8, 8, Color4B(200, 200, 200, 255));
    TexVertex v[4] = {{Vec2(8, 8), Vec2(0, 1), Color4B(255, 0, 0, 255)},
                      {Vec2(56, 8), Vec2(1, 1), Color4B(0, 0, 255, 255)},
                      {Vec2(56, 56), Vec2(1, 0), Color4B(0, 0, 255, 255)},
                      {Vec2(8, 56), Vec2(0, 0), Color4B(255, 0, 0, 255)}};
    grey.r.drawTriangles(AffineTransform(), t, v, 4, kQuad, 6, Color4B::WHITE,
                         BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_TRUE(near(grey.at(9, 32), Color4B(194, 0, 6, 255), 3)) << str(grey.at(9, 32));
    EXPECT_TRUE(near(grey.at(32, 32), Color4B(98, 0, 102, 255), 3)) << str(grey.at(32, 32));
    EXPECT_TRUE(near(grey.at(54, 32), Color4B(6, 0, 194, 255), 3)) << str(grey.at(54, 32));
    grey.r.clear(Color4B(0, 0, 0, 0));
    grey.r.drawTriangles(AffineTransform(), t, v, 4, kQuad, 6, Color4B(255, 255, 255, 128),
                         BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_TRUE(near(grey.at(32, 32), Color4B(98, 0, 102, 128), 3)) << str(grey.at(32, 32));

    // A turned picture of four colours, once with one corner a level off white (the shaded
    // path) and once all white (the plain path): the same texels in the same places.
    std::vector<uint8_t> px(16 * 16 * 4);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = &px[(y * 16 + x) * 4];
            p[0] = x < 8 ? 255 : 0;
            p[1] = y < 8 ? 255 : 0;
            p[2] = (x + y) % 5 == 0 ? 255 : 0;
            p[3] = 255;
        }
    for (bool smooth : {true, false}) {
        SCOPED_TRACE(smooth ? "smooth" : "nearest");
        Texture2D* four = Texture2D::create();
        four->initWithData(px.data(), 16, 16);
        if (!smooth) four->setAliasTexParameters();
        TexVertex turned[4] = {{Vec2(20, 6), Vec2(0, 1)},
                               {Vec2(58, 20), Vec2(1, 1)},
                               {Vec2(44, 58), Vec2(1, 0)},
                               {Vec2(6, 44), Vec2(0, 0)}};
        Canvas plain, shaded;
        plain.r.drawTriangles(AffineTransform(), four, turned, 4, kQuad, 6, Color4B::WHITE,
                              BlendFunc::ALPHA_PREMULTIPLIED);
        turned[2].color = Color4B(255, 255, 254, 255);
        shaded.r.drawTriangles(AffineTransform(), four, turned, 4, kQuad, 6, Color4B::WHITE,
                               BlendFunc::ALPHA_PREMULTIPLIED);
        ImageDiff d = compareImages(plain.r.toImage(), shaded.r.toImage(), 3);
        // Edge pixels aside (the plain path smooths a whole picture's edge by its filtering),
        // the two agree within the sampler's two levels and the colour's one.
        EXPECT_LE(d.pixelsOver, 40);
        EXPECT_LT(d.meanDelta, 0.5);
        EXPECT_TRUE(near(plain.at(32, 32), shaded.at(32, 32), 3));
    }
}

// A list whose corners all carry one colour is that colour through the call, pixel for pixel,
// textured or not; untextured, it is the filled outline.
TEST(VertexColours, OneColourOnEveryCornerDrawsAsTheCallsColour) {
    test::Harness h;
    Texture2D* t = solidTexture(8, 8, Color4B(250, 240, 230, 255));
    const Color4B tint(200, 100, 50, 160);
    TexVertex v[4] = {{Vec2(8.25f, 6), Vec2(0, 1)},
                      {Vec2(50, 12.5f), Vec2(1, 1)},
                      {Vec2(57, 55), Vec2(1, 0)},
                      {Vec2(5, 50.75f), Vec2(0, 0)}};
    for (Texture2D* texture : {t, static_cast<Texture2D*>(nullptr)}) {
        SCOPED_TRACE(texture ? "textured" : "untextured");
        Canvas byCall, byCorners;
        byCall.r.clear(Color4B(20, 40, 60, 255));
        byCorners.r.clear(Color4B(20, 40, 60, 255));
        byCall.r.drawTriangles(AffineTransform(), texture, v, 4, kQuad, 6, tint,
                               BlendFunc::ALPHA_NON_PREMULTIPLIED);
        TexVertex coloured[4] = {v[0], v[1], v[2], v[3]};
        for (TexVertex& c : coloured)
            c.color = tint;
        byCorners.r.drawTriangles(AffineTransform(), texture, coloured, 4, kQuad, 6, Color4B::WHITE,
                                  BlendFunc::ALPHA_NON_PREMULTIPLIED);
        ImageDiff d = compareImages(byCall.r.toImage(), byCorners.r.toImage(), 0);
        EXPECT_EQ(d.maxChannelDelta, 0);
        if (!texture) {
            Canvas polygon;
            polygon.r.clear(Color4B(20, 40, 60, 255));
            Vec2 outline[4] = {v[0].position, v[1].position, v[2].position, v[3].position};
            polygon.r.drawPolygon(AffineTransform(), outline, 4, tint, 0, Color4B(0, 0, 0, 0),
                                  BlendFunc::ALPHA_NON_PREMULTIPLIED);
            ImageDiff p = compareImages(byCall.r.toImage(), polygon.r.toImage(), 1);
            EXPECT_LE(p.maxChannelDelta, 1);
        }
    }
}
