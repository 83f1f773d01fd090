// The geometry of textured triangle lists, without drawing: texture maps from corners, the
// grouping by map, the one-outline quad and the seams pushed out between groups.
#include <gtest/gtest.h>

#include <cmath>

#include "raster/MeshSeams.h"

using namespace pn;
using namespace pn::raster;

namespace {

TexVertex v(float x, float y, float u, float w) {
    return TexVertex{Vec2(x, y), Vec2(u, w)};
}

// Where a map takes a node point, in texels.
Vec2 texelOf(const TexelMap& m, Vec2 p) {
    return Vec2(static_cast<float>(m.xx * p.x + m.xy * p.y + m.x0),
                static_cast<float>(m.yx * p.x + m.yy * p.y + m.y0));
}

bool same(Vec2 a, Vec2 b, double eps = 1e-4) {
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps;
}

// A strip of two quads side by side, each its own texture map (the right one shows the texture
// mirrored), so the edge x = 10 is a seam between two groups.
const TexVertex kStrip[6] = {v(0, 0, 0, 1),   v(10, 0, 1, 1), v(0, 10, 0, 0),
                             v(10, 10, 1, 0), v(20, 0, 0, 1), v(20, 10, 0, 0)};
const uint16_t kStripIndices[12] = {0, 1, 2, 1, 3, 2, 1, 4, 3, 4, 5, 3};

}  // namespace

// Every corner lands on its own texel, whatever the turn, scale or mirror of the corners.
TEST(MeshSeams, TheMapOfThreeCornersTakesEachToItsTexel) {
    struct Case {
        const char* what;
        TexVertex a, b, c;
    } cases[] = {
        {"unturned", v(0, 0, 0, 1), v(10, 0, 1, 1), v(0, 10, 0, 0)},
        {"moved and scaled", v(5, 7, 0.25f, 0.75f), v(25, 7, 0.75f, 0.75f), v(5, 17, 0.25f, 0.5f)},
        {"turned", v(0, 0, 0, 1), v(7, 7, 1, 1), v(-7, 7, 0, 0)},
        {"mirrored", v(10, 0, 0, 1), v(0, 0, 1, 1), v(10, 10, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TexelMap m;
        ASSERT_TRUE(texelMap(c.a, c.b, c.c, 32, 16, &m));
        for (const TexVertex& corner : {c.a, c.b, c.c})
            EXPECT_TRUE(same(texelOf(m, corner.position),
                             Vec2(corner.texCoord.x * 32, corner.texCoord.y * 16)));
    }
    TexelMap m;
    EXPECT_FALSE(texelMap(v(0, 0, 0, 0), v(5, 5, 1, 0), v(10, 10, 1, 1), 32, 16, &m))
        << "corners in a line";
}

// Triangles are kept in order, wound counter-clockwise, grouped while their maps agree; those
// with an index past the vertices or no area are left out.
TEST(MeshSeams, TrianglesAreGroupedByMapAndBadOnesLeftOut) {
    const uint16_t indices[] = {0, 2, 1,           // clockwise: turned round
                                1, 3, 2, 3, 1, 9,  // past the vertices
                                0, 1, 1,           // no area
                                1, 4, 3, 4, 5, 3};
    Mesh mesh = meshOf(kStrip, 6, indices, sizeof indices / sizeof indices[0], 32, 32);
    ASSERT_EQ(mesh.triangles.size(), 4u);
    ASSERT_EQ(mesh.groups.size(), 2u);
    const size_t groups[] = {0, 0, 1, 1};
    for (size_t i = 0; i < 4; ++i) {
        const MeshTriangle& t = mesh.triangles[i];
        EXPECT_EQ(t.group, groups[i]) << "triangle " << i;
        double cross = (t.p[1].x - t.p[0].x) * (t.p[2].y - t.p[0].y) -
                       (t.p[1].y - t.p[0].y) * (t.p[2].x - t.p[0].x);
        EXPECT_GT(cross, 0) << "triangle " << i << " counter-clockwise";
    }
    EXPECT_TRUE(same(mesh.triangles[0].p[1], Vec2(10, 0)));
}

// Two triangles of one map that share an edge are one four-cornered outline, in order around
// it; any other mesh is not.
TEST(MeshSeams, TwoTrianglesOfOneMapAreOneOutline) {
    Mesh quad = meshOf(kStrip, 6, kStripIndices, 6, 32, 32);
    Vec2 out[4];
    ASSERT_TRUE(quadOutline(quad, out));
    const Vec2 corners[4] = {Vec2(10, 0), Vec2(10, 10), Vec2(0, 10), Vec2(0, 0)};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(same(out[i], corners[i])) << "corner " << i;
    double area = 0;
    for (int i = 0; i < 4; ++i)
        area += out[i].x * out[(i + 1) % 4].y - out[(i + 1) % 4].x * out[i].y;
    EXPECT_GT(area, 0) << "counter-clockwise";

    EXPECT_FALSE(quadOutline(meshOf(kStrip, 6, kStripIndices, 12, 32, 32), out)) << "two maps";
    EXPECT_FALSE(quadOutline(meshOf(kStrip, 6, kStripIndices, 3, 32, 32), out)) << "one triangle";
    // One map, but the two triangles stand apart.
    const TexVertex apart[6] = {v(0, 0, 0, 1),  v(10, 0, 1, 1), v(0, 10, 0, 0),
                                v(20, 0, 2, 1), v(30, 0, 3, 1), v(20, 10, 2, 0)};
    const uint16_t both[6] = {0, 1, 2, 3, 4, 5};
    Mesh twoApart = meshOf(apart, 6, both, 6, 32, 32);
    ASSERT_EQ(twoApart.groups.size(), 1u);
    EXPECT_FALSE(quadOutline(twoApart, out)) << "no shared edge";
}

// Only the edges shared with another group move, outward by the growth; a mesh of one map is
// left as it is.
TEST(MeshSeams, OnlyEdgesBetweenGroupsArePushedOut) {
    Mesh strip = meshOf(kStrip, 6, kStripIndices, 12, 32, 32);
    const double grow = 0.5;
    std::vector<MeshTriangle> pushed = pushedSeams(strip, grow);
    ASSERT_EQ(pushed.size(), strip.triangles.size());
    // Triangle 1 (10,0) (10,10) (0,10) of the left quad has its edge on x = 10 pushed right;
    // its corner at (0, 10) is on no seam and stays.
    const MeshTriangle& t = pushed[1];
    EXPECT_TRUE(same(t.p[2], Vec2(0, 10)));
    EXPECT_NEAR(t.p[0].x, 10 + grow, 1e-5);
    EXPECT_NEAR(t.p[1].x, 10 + grow, 1e-5);
    // Triangle 0 touches the seam at one corner only, along no edge: unmoved.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(same(pushed[0].p[i], strip.triangles[0].p[i])) << "corner " << i;
    // The right quad's triangles push the same edge left.
    EXPECT_NEAR(pushed[2].p[0].x, 10 - grow, 1e-5);

    Mesh quad = meshOf(kStrip, 6, kStripIndices, 6, 32, 32);
    std::vector<MeshTriangle> alone = pushedSeams(quad, grow);
    for (size_t k = 0; k < alone.size(); ++k)
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(same(alone[k].p[i], quad.triangles[k].p[i]));
}

// A sharp corner between two pushed edges moves no further than four times the growth.
TEST(MeshSeams, APushedCornerMovesAtMostFourGrowths) {
    // A thin sliver whose two long edges are both seams with the triangles beside it.
    const TexVertex verts[] = {v(0, 0, 0, 1), v(100, 1, 1, 1), v(100, -1, 1, 0), v(0, 10, 0, 0),
                               v(0, -10, 1, 0)};
    const uint16_t indices[] = {0, 2, 1, 0, 1, 3, 0, 4, 2};
    Mesh mesh = meshOf(verts, 5, indices, 9, 32, 32);
    ASSERT_EQ(mesh.groups.size(), 3u);
    const double grow = 0.5;
    std::vector<MeshTriangle> pushed = pushedSeams(mesh, grow);
    for (int i = 0; i < 3; ++i) {
        double moved = std::hypot(pushed[0].p[i].x - mesh.triangles[0].p[i].x,
                                  pushed[0].p[i].y - mesh.triangles[0].p[i].y);
        EXPECT_LE(moved, 4 * grow + 1e-5) << "corner " << i;
    }
    EXPECT_DOUBLE_EQ(seamGrowth(4), 0.375) << "three quarters of a pixel at 2 pixels a point";
    EXPECT_EQ(seamGrowth(0), 0);
}
