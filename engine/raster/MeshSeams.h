// The geometry the software renderer draws a textured triangle list with, on vertices and
// indices alone (no drawing): the triangles grouped by texture mapping, and the seams between
// groups pushed out.
//
// Triangles that share one texture mapping (a quad, a region) are drawn as one shape so that
// their shared edges leave no seam. Where triangles of different mappings meet (a bent mesh),
// each pushes that shared edge out by most of a pixel so that the two antialiased edges overlap
// instead of leaving a faint line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Renderer.h"

namespace pn::raster {

// An affine map from node space to texels, in the layout of cairo_matrix_t:
// u = xx x + xy y + x0, v = yx x + yy y + y0.
struct TexelMap {
    double xx = 1, yx = 0, xy = 0, yy = 1, x0 = 0, y0 = 0;
};

// Whether v lies within eps of a whole number.
bool nearInteger(double v, double eps);

// The map given by three corners on a texture of tw x th texels; false when they are in a line.
bool texelMap(const TexVertex& v0, const TexVertex& v1, const TexVertex& v2, double tw, double th,
              TexelMap* out);
// Equal but for rounding (a part in a thousand).
bool sameMap(const TexelMap& a, const TexelMap& b);

struct MeshTriangle {
    Vec2 p[3];  // counter-clockwise in node space
    size_t group;
};

// Triangles in the order of the index list; runs of one mapping make a group.
struct Mesh {
    std::vector<TexelMap> groups;
    std::vector<MeshTriangle> triangles;
};

// Triangles with an index past the vertices or no area are left out.
Mesh meshOf(const TexVertex* vertices, size_t vertexCount, const uint16_t* indices,
            size_t indexCount, double tw, double th);

// A mesh of two triangles of one mapping that share an edge: their outline, as four corners in
// order. False for any other mesh.
bool quadOutline(const Mesh& mesh, Vec2 (&out)[4]);

// The distance, in node points, that a seam is pushed out under a node-to-device map of
// determinant `det` (device pixels per square point): three quarters of a pixel.
double seamGrowth(double det);

// Each triangle's corners with every edge it shares with a triangle of another group pushed
// out by `grow` (a corner moves at most 4 * grow). One entry per triangle, in order.
std::vector<MeshTriangle> pushedSeams(const Mesh& mesh, double grow);

}  // namespace pn::raster
