/*
 * Splits an indexed triangle list into runs that share one affine texture map, then helps draw
 * them without visible joins. meshOf comes first: it solves each triangle's map, opens a group
 * when the map changes and makes the winding uniform. quadOutline and pushedSeams depend on that
 * winding, one to recognise a shared edge by its opposite directions, the other to know which side
 * of an edge is outside. They only read the mesh, and no state is kept between calls.
 */
#include "raster/MeshSeams.h"

#include <cmath>
#include <map>
#include <utility>

namespace pn::raster {

bool nearInteger(double v, double eps) {
    return std::fabs(v - std::round(v)) <= eps;
}

bool texelMap(const TexVertex& v0, const TexVertex& v1, const TexVertex& v2, double tw, double th,
              TexelMap* out) {
    double e1x = v1.position.x - v0.position.x, e1y = v1.position.y - v0.position.y;
    double e2x = v2.position.x - v0.position.x, e2y = v2.position.y - v0.position.y;
    double f1x = (v1.texCoord.x - v0.texCoord.x) * tw, f1y = (v1.texCoord.y - v0.texCoord.y) * th;
    double f2x = (v2.texCoord.x - v0.texCoord.x) * tw, f2y = (v2.texCoord.y - v0.texCoord.y) * th;
    double det = e1x * e2y - e2x * e1y;
    // Twice the signed area. Rejecting tiny values here protects the divisions below, and `out`
    // stays unwritten.
    if (std::fabs(det) < 1e-12) return false;
    // Inverse of the matrix with the two edges as columns; texel edges times this inverse give the
    // linear part. With edges (2, 0) and (0, 4) and u rising 10 texels along the first, a00 is 10
    // * 0.5 = 5 texels per point.
    double i00 = e2y / det, i01 = -e2x / det, i10 = -e1y / det, i11 = e1x / det;
    double a00 = f1x * i00 + f2x * i10, a01 = f1x * i01 + f2x * i11;
    double a10 = f1y * i00 + f2y * i10, a11 = f1y * i01 + f2y * i11;
    double tx = v0.texCoord.x * tw - (a00 * v0.position.x + a01 * v0.position.y);
    double ty = v0.texCoord.y * th - (a10 * v0.position.x + a11 * v0.position.y);
    *out = {a00, a10, a01, a11, tx, ty};
    return true;
}

bool sameMap(const TexelMap& a, const TexelMap& b) {
    auto near = [](double x, double y) { return std::fabs(x - y) <= 1e-3 * (1 + std::fabs(x)); };
    return near(a.xx, b.xx) && near(a.xy, b.xy) && near(a.yx, b.yx) && near(a.yy, b.yy) &&
           near(a.x0, b.x0) && near(a.y0, b.y0);
}

Mesh meshOf(const TexVertex* vertices, size_t vertexCount, const uint16_t* indices,
            size_t indexCount, double tw, double th) {
    Mesh mesh;
    for (size_t i = 0; i < indexCount / 3; ++i) {
        uint16_t ia = indices[i * 3], ib = indices[i * 3 + 1], ic = indices[i * 3 + 2];
        if (ia >= vertexCount || ib >= vertexCount || ic >= vertexCount) continue;
        TexelMap m;
        if (!texelMap(vertices[ia], vertices[ib], vertices[ic], tw, th, &m)) continue;
        // Only the latest group is compared, so mappings A, B, A make three groups. A group keeps
        // the map of its first triangle.
        if (mesh.groups.empty() || !sameMap(mesh.groups.back(), m)) mesh.groups.push_back(m);
        MeshTriangle tri{{vertices[ia].position, vertices[ib].position, vertices[ic].position},
                         mesh.groups.size() - 1};
        // Counter-clockwise in node space, so every outline winds the same way.
        double cross = (tri.p[1].x - tri.p[0].x) * (tri.p[2].y - tri.p[0].y) -
                       (tri.p[1].y - tri.p[0].y) * (tri.p[2].x - tri.p[0].x);
        if (cross < 0) std::swap(tri.p[1], tri.p[2]);
        mesh.triangles.push_back(tri);
    }
    return mesh;
}

bool quadOutline(const Mesh& mesh, Vec2 (&out)[4]) {
    if (mesh.groups.size() != 1 || mesh.triangles.size() != 2) return false;
    const MeshTriangle &a = mesh.triangles[0], &b = mesh.triangles[1];
    for (int e = 0; e < 3; ++e) {
        const Vec2 &p = a.p[e], &q = a.p[(e + 1) % 3];
        int opp = -1;
        for (int k = 0; k < 3; ++k) {
            const Vec2 &r = b.p[k], &s = b.p[(k + 1) % 3];
            if (r == q && s == p) opp = (k + 2) % 3;  // b runs the edge the other way
        }
        if (opp < 0) continue;
        // The shared edge becomes the diagonal, with the two unshared corners between its ends.
        // Triangles (0,0) (4,0) (4,4) and (0,0) (4,4) (0,4) give (4,4) (0,4) (0,0) (4,0).
        out[0] = p, out[1] = b.p[opp], out[2] = q, out[3] = a.p[(e + 2) % 3];
        return true;
    }
    return false;
}

double seamGrowth(double det) {
    // The root of the determinant is the linear scale: 4 means two pixels a point, so 0.375
    // points. A result of 0 makes pushedSeams move nothing.
    return det > 0 ? 0.75 / std::sqrt(det) : 0;
}

std::vector<MeshTriangle> pushedSeams(const Mesh& mesh, double grow) {
    std::vector<MeshTriangle> out = mesh.triangles;
    if (mesh.groups.size() <= 1) return out;
    // Edges keyed by their ends in 1/256 points, whichever way they run.
    using End = std::pair<long, long>;
    auto key = [](const Vec2& a, const Vec2& b) {
        // Rounding lets corners that differ by float noise share a key: 1.001 and 1.0 both become
        // 256.
        auto q = [](const Vec2& v) {
            return std::make_pair(std::lround(v.x * 256.0), std::lround(v.y * 256.0));
        };
        End ka = q(a), kb = q(b);
        return ka < kb ? std::make_pair(ka, kb) : std::make_pair(kb, ka);
    };
    std::map<std::pair<End, End>, std::vector<size_t>> edgeGroups;
    for (const MeshTriangle& tri : mesh.triangles)
        for (int e = 0; e < 3; ++e)
            edgeGroups[key(tri.p[e], tri.p[(e + 1) % 3])].push_back(tri.group);
    for (MeshTriangle& pushed : out) {
        const MeshTriangle tri = pushed;
        double d[3] = {0, 0, 0};
        for (int e = 0; e < 3; ++e)
            for (size_t other : edgeGroups[key(tri.p[e], tri.p[(e + 1) % 3])])
                if (other != tri.group) d[e] = grow;
        if (d[0] <= 0 && d[1] <= 0 && d[2] <= 0) continue;
        double nx[3], ny[3];
        for (int e = 0; e < 3; ++e) {  // outward normals of a counter-clockwise outline
            double dx = tri.p[(e + 1) % 3].x - tri.p[e].x;
            double dy = tri.p[(e + 1) % 3].y - tri.p[e].y;
            double len = std::hypot(dx, dy);
            nx[e] = len > 0 ? dy / len : 0;
            ny[e] = len > 0 ? -dx / len : 0;
        }
        for (int i = 0; i < 3; ++i) {
            int a = (i + 2) % 3, b = i;  // the edges ending and starting at vertex i
            // The offset o solves na . o = d[a] and nb . o = d[b], so each edge moves by its own
            // distance. Where d is 0 the corner slides along that edge, which keeps its line.
            double dd = nx[a] * ny[b] - ny[a] * nx[b];
            double ox, oy;
            // Nearly parallel edges have no usable crossing point, so the corner follows the
            // normal of edge b alone.
            if (std::fabs(dd) < 1e-6) {
                ox = nx[b] * d[b];
                oy = ny[b] * d[b];
            } else {
                ox = (d[a] * ny[b] - ny[a] * d[b]) / dd;
                oy = (nx[a] * d[b] - d[a] * nx[b]) / dd;
            }
            // The offset grows without bound as a corner sharpens; with both edges pushed, the cap
            // takes hold below about 29 degrees.
            double olen = std::hypot(ox, oy), cap = 4 * grow;
            if (olen > cap) {
                ox *= cap / olen;
                oy *= cap / olen;
            }
            pushed.p[i] =
                Vec2(static_cast<float>(tri.p[i].x + ox), static_cast<float>(tri.p[i].y + oy));
        }
    }
    return out;
}

}  // namespace pn::raster
