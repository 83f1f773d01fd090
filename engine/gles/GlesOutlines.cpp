#include "gles/GlesOutlines.h"

namespace pn::gles {

namespace {

// Twice the signed area of the triangle (a, b, c): positive when it turns left.
double cross(const Vec2& a, const Vec2& b, const Vec2& c) {
    double abx = static_cast<double>(b.x) - a.x, aby = static_cast<double>(b.y) - a.y;
    double acx = static_cast<double>(c.x) - a.x, acy = static_cast<double>(c.y) - a.y;
    return abx * acy - aby * acx;
}

bool samePoint(const Vec2& a, const Vec2& b) {
    return a.x == b.x && a.y == b.y;
}

// Whether p lies inside the triangle (a, b, c) of turning sense `sense`, or on its edges;
// a point on one of its corners does not count (an outline touching itself there).
bool inside(const Vec2& p, const Vec2& a, const Vec2& b, const Vec2& c, double sense) {
    if (samePoint(p, a) || samePoint(p, b) || samePoint(p, c)) return false;
    return cross(a, b, p) * sense >= 0 && cross(b, c, p) * sense >= 0 &&
           cross(c, a, p) * sense >= 0;
}

// Fans the corners ring[0 .. n) (ring null: 0 .. n) from the first.
void fanFrom(const size_t* ring, size_t n, std::vector<uint16_t>& out) {
    for (size_t i = 1; i + 1 < n; ++i)
        for (size_t k : {size_t{0}, i, i + 1})
            out.push_back(static_cast<uint16_t>(ring ? ring[k] : k));
}

}  // namespace

bool isConvex(const Vec2* p, size_t n) {
    if (n < 4) return true;
    double sense = 0;
    int xFlips = 0;
    float lastDx = 0;
    for (size_t i = 0; i < n; ++i) {
        const Vec2 &a = p[i], &b = p[(i + 1) % n], &c = p[(i + 2) % n];
        double turn = cross(a, b, c);
        if (turn != 0) {
            if (sense != 0 && (turn > 0) != (sense > 0)) return false;
            sense = turn;
        }
        // Going round once, the outline's x direction turns back exactly twice.
        float dx = b.x - a.x;
        if (dx != 0) {
            if (lastDx != 0 && (dx > 0) != (lastDx > 0)) ++xFlips;
            lastDx = dx;
        }
    }
    // The flip between the last edge and the first is counted by going on to it.
    for (size_t i = 0; i < n; ++i) {
        float dx = p[(i + 1) % n].x - p[i].x;
        if (dx == 0) continue;
        if (lastDx != 0 && (dx > 0) != (lastDx > 0)) ++xFlips;
        break;
    }
    return xFlips <= 2;
}

void triangulate(const Vec2* p, size_t n, std::vector<uint16_t>& out) {
    if (n < 3) return;
    if (isConvex(p, n)) {
        fanFrom(nullptr, n, out);
        return;
    }
    std::vector<size_t> ring(n);
    for (size_t i = 0; i < n; ++i)
        ring[i] = i;
    double area = 0;
    for (size_t i = 0; i < n; ++i)
        area += cross(Vec2(0, 0), p[i], p[(i + 1) % n]);
    double sense = area >= 0 ? 1 : -1;
    // Cuts off one ear at a time: a corner turning the outline's way whose triangle holds no
    // other corner. A corner that does not turn (a straight run, a spike) goes without a
    // triangle.
    size_t misses = 0;
    for (size_t i = 0; ring.size() > 3 && misses < ring.size();) {
        size_t m = ring.size();
        size_t ia = ring[(i + m - 1) % m], ib = ring[i % m], ic = ring[(i + 1) % m];
        const Vec2 &a = p[ia], &b = p[ib], &c = p[ic];
        double turn = cross(a, b, c) * sense;
        bool ear = turn == 0;
        if (turn > 0) {
            ear = true;
            for (size_t k = 0; k < m && ear; ++k) {
                size_t j = ring[k];
                if (j == ia || j == ib || j == ic) continue;
                // Only a corner turning the other way can lie in an ear.
                const Vec2 &before = p[ring[(k + m - 1) % m]], &after = p[ring[(k + 1) % m]];
                if (cross(before, p[j], after) * sense > 0) continue;
                if (inside(p[j], a, b, c, sense)) ear = false;
            }
        }
        if (!ear) {
            i = (i + 1) % m;
            ++misses;
            continue;
        }
        if (turn > 0)
            for (size_t k : {ia, ib, ic})
                out.push_back(static_cast<uint16_t>(k));
        ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i % m));
        i = i % ring.size();
        misses = 0;
    }
    fanFrom(ring.data(), ring.size(), out);  // the last triangle, or what a crossing outline leaves
}

}  // namespace pn::gles
