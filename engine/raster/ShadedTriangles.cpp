#include "raster/ShadedTriangles.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdint>

#include "base/Log.h"

namespace pn::raster {

namespace {

// A triangle grown by `grow` as three half-planes a x + b y + c >= 0 (a, b: the edge's inward
// unit normal).
struct Grown {
    double a[3], b[3], c[3], inv[3];  // inv: -1 / a
    bool ok = true;
    Grown(const ShadedTriangle& t, double orient, double grow) {
        for (int i = 0; i < 3; ++i) {
            int j = (i + 1) % 3;
            double ex = t.x[j] - t.x[i], ey = t.y[j] - t.y[i];
            double len = std::sqrt(ex * ex + ey * ey);
            if (!(len > 0)) {
                ok = false;
                return;
            }
            // Distance inside the edge: (ex (y - yi) - ey (x - xi)) * orient / len.
            a[i] = -ey * orient / len;
            b[i] = ex * orient / len;
            c[i] = (ey * t.x[i] - ex * t.y[i]) * orient / len + grow;
            inv[i] = a[i] != 0 ? -1 / a[i] : 0;
        }
    }
    // The pixel centres' x within the row of centre `cy`: [lo, hi]; false when none.
    bool span(double cy, double* lo, double* hi) const {
        *lo = -1e300;
        *hi = 1e300;
        for (int i = 0; i < 3; ++i) {
            double k = b[i] * cy + c[i];
            if (a[i] > 0)
                *lo = std::max(*lo, k * inv[i]);
            else if (a[i] < 0)
                *hi = std::min(*hi, k * inv[i]);
            else if (k < 0)
                return false;
        }
        return *lo <= *hi;
    }
};

// v in 16.16 fixed point, rounded (|v| well under 2^40).
int64_t fixed(double v) {
    double x = v * 65536 + 0.5;
    auto i = static_cast<int64_t>(x);
    return x < static_cast<double>(i) ? i - 1 : i;
}

// floor(v) for |v| < 2^31.
int floorInt(double v) {
    auto i = static_cast<int>(v);
    return v < static_cast<double>(i) ? i - 1 : i;
}

int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Narrows [*i0, *i1) to the i where lo <= f + d i <= hi.
void keepWithin(int64_t f, int64_t d, int64_t lo, int64_t hi, int* i0, int* i1) {
    int64_t from = *i0, to = *i1;
    if (from >= to) return;
    // Linear: within at both ends is within all along (the common case, without a division).
    int64_t a = f + d * from, b = f + d * (to - 1);
    if (a >= lo && a <= hi && b >= lo && b <= hi) return;
    if (d == 0) {
        if (f < lo || f > hi) to = from;
    } else if (d > 0) {
        from = std::max(from, -floorDiv(f - lo, d));  // i >= (lo - f) / d, rounded up
        to = std::min(to, floorDiv(hi - f, d) + 1);
    } else {
        from = std::max(from, -floorDiv(hi - f, -d));  // i >= (f - hi) / -d, rounded up
        to = std::min(to, floorDiv(f - lo, -d) + 1);
    }
    *i0 = static_cast<int>(from);
    *i1 = static_cast<int>(std::max(from, to));
}

uint32_t channel(uint32_t texel, int shift) {
    return (texel >> shift) & 0xffu;
}

}  // namespace

void shadeTriangles(const ShadedTriangle* triangles, size_t count, const SourcePixels* texture,
                    bool smooth, const ShadePicture& out, double grow) {
    std::vector<uint32_t> texels(static_cast<size_t>(std::max(0, out.width)));
    for (size_t k = 0; k < count; ++k) {
        const ShadedTriangle& t = triangles[k];
        double dx1 = t.x[1] - t.x[0], dy1 = t.y[1] - t.y[0];
        double dx2 = t.x[2] - t.x[0], dy2 = t.y[2] - t.y[0];
        double det = dx1 * dy2 - dx2 * dy1;
        if (!(std::fabs(det) > 1e-12)) continue;
        double orient = det > 0 ? 1 : -1;
        const Grown grown(t, orient, grow);
        if (!grown.ok) continue;
        // Each channel as an affine function of the device position, in 16.16 fixed point:
        // at the centre of pixel (x, y), base + perX x + perY y (half a level added, so that
        // the integer part is rounded).
        int64_t base[4], perX[4], perY[4];
        for (int c = 0; c < 4; ++c) {
            double d1 = t.color[1][c] - t.color[0][c], d2 = t.color[2][c] - t.color[0][c];
            double gx = std::clamp((d1 * dy2 - d2 * dy1) / det, -1e4, 1e4);
            double gy = std::clamp((d2 * dx1 - d1 * dx2) / det, -1e4, 1e4);
            perX[c] = fixed(gx);
            perY[c] = fixed(gy);
            double at0 = t.color[0][c] + gx * (0.5 - t.x[0]) + gy * (0.5 - t.y[0]);
            base[c] = fixed(std::clamp(at0, -1e9, 1e9)) + 32768;
        }
        double ymin = std::min({t.y[0], t.y[1], t.y[2]}) - grow;
        double ymax = std::max({t.y[0], t.y[1], t.y[2]}) + grow;
        int row0 = std::max(out.y0, static_cast<int>(std::floor(ymin - 0.5)));
        int row1 = std::min(out.y0 + out.height - 1, static_cast<int>(std::ceil(ymax - 0.5)));
        for (int y = row0; y <= row1; ++y) {
            double cy = y + 0.5, lo, hi;
            if (!grown.span(cy, &lo, &hi)) continue;
            // Pixels of the picture only (which keeps the bounds within int).
            lo = std::max(lo, out.x0 + 0.5), hi = std::min(hi, out.x0 + out.width - 0.5);
            if (lo > hi) continue;
            int x0 = -floorInt(0.5 - lo), x1 = floorInt(hi - 0.5);
            if (x0 > x1) continue;
            int n = x1 - x0 + 1;
            if (texture) {
                if (smooth) {
                    sampleRow(*texture, t.texels, Outside::Clamp, x0, y, n, texels.data());
                } else {
                    const PixelMap& m = t.texels;
                    for (int i = 0; i < n; ++i) {
                        double cx = x0 + i + 0.5;
                        double u = m.xx * cx + m.xy * cy + m.x0;
                        double v = m.yx * cx + m.yy * cy + m.y0;
                        int tu = std::clamp(static_cast<int>(std::floor(u)), 0, texture->width - 1);
                        int tv =
                            std::clamp(static_cast<int>(std::floor(v)), 0, texture->height - 1);
                        texels[static_cast<size_t>(i)] =
                            texture->data[static_cast<long>(tv) * texture->stride + tu];
                    }
                }
            }
            uint32_t* row = out.data + static_cast<long>(y - out.y0) * out.stride - out.x0;
            int64_t first[4], step[4];
            for (int ch = 0; ch < 4; ++ch) {
                first[ch] = base[ch] + perX[ch] * x0 + perY[ch] * y;
                step[ch] = perX[ch];
            }
            // Pixels [i0, i1) of the row hold levels and no colour above alpha as they stand
            // (inside the triangle they all do); the others are clamped.
            int i0 = 0, i1 = n;
            if (texture) i1 = 0;
            for (int ch = 0; ch < 4; ++ch)
                keepWithin(first[ch], step[ch], 0, (int64_t(256) << 16) - 1, &i0, &i1);
            for (int ch = 0; ch < 3; ++ch)
                keepWithin(first[ch] - first[3], step[ch] - step[3], INT64_MIN / 4, 0, &i0, &i1);
            uint32_t* px = row + x0;
            auto clamped = [&](int from, int to) {
                int64_t at[4];
                for (int ch = 0; ch < 4; ++ch)
                    at[ch] = first[ch] + step[ch] * from;
                auto level = [](int64_t v) {
                    return static_cast<uint32_t>(std::clamp<int64_t>(v >> 16, 0, 255));
                };
                for (int i = from; i < to; ++i) {
                    uint32_t a = level(at[3]);
                    uint32_t r = std::min(level(at[0]), a), g = std::min(level(at[1]), a),
                             b = std::min(level(at[2]), a);
                    for (int ch = 0; ch < 4; ++ch)
                        at[ch] += step[ch];
                    if (texture) {
                        uint32_t tx = texels[static_cast<size_t>(i)];
                        auto mul = [](uint32_t x, uint32_t y) { return (x * y + 127) / 255; };
                        px[i] = (mul(channel(tx, 24), a) << 24) | (mul(channel(tx, 16), r) << 16) |
                                (mul(channel(tx, 8), g) << 8) | mul(channel(tx, 0), b);
                    } else {
                        px[i] = (a << 24) | (r << 16) | (g << 8) | b;
                    }
                }
            };
            if (i0 >= i1) {
                clamped(0, n);
                continue;
            }
            clamped(0, i0);
            // Every value here is a level in 16.16 fixed point: 32 bits hold it.
            auto r = static_cast<int32_t>(first[0] + step[0] * i0),
                 g = static_cast<int32_t>(first[1] + step[1] * i0),
                 bl = static_cast<int32_t>(first[2] + step[2] * i0),
                 al = static_cast<int32_t>(first[3] + step[3] * i0);
            auto dr = static_cast<int32_t>(step[0]), dg = static_cast<int32_t>(step[1]),
                 db = static_cast<int32_t>(step[2]), da = static_cast<int32_t>(step[3]);
            for (int i = i0; i < i1; ++i) {
                px[i] = (static_cast<uint32_t>(al >> 16) << 24) |
                        (static_cast<uint32_t>(r >> 16) << 16) |
                        (static_cast<uint32_t>(g >> 16) << 8) | static_cast<uint32_t>(bl >> 16);
                r += dr, g += dg, bl += db, al += da;
            }
            clamped(i1, n);
        }
    }
}

ShadeScratch::~ShadeScratch() {
    if (_surface) cairo_surface_destroy(_surface);
}

cairo_surface_t* ShadeScratch::atLeast(int w, int h) {
    w = std::max(1, w);
    h = std::max(1, h);
    if (!_surface || cairo_image_surface_get_width(_surface) < w ||
        cairo_image_surface_get_height(_surface) < h) {
        int nw = w, nh = h;
        if (_surface) {
            nw = std::max(nw, cairo_image_surface_get_width(_surface));
            nh = std::max(nh, cairo_image_surface_get_height(_surface));
            cairo_surface_destroy(_surface);
        }
        _surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, nw, nh);
        if (cairo_surface_status(_surface) != CAIRO_STATUS_SUCCESS) {
            log("ShadeScratch: no memory for a %d x %d picture; the triangles are not drawn", nw,
                nh);
            cairo_surface_destroy(_surface);
            _surface = nullptr;
            return nullptr;
        }
    }
    cairo_surface_flush(_surface);
    return _surface;
}

}  // namespace pn::raster
