#include "raster/ShadedTriangles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pn::raster {

namespace {

// The columns [lo, hi] (pixel centres x + 0.5) of row centre `cy` inside the triangle grown by
// `grow`; false when none.
bool rowSpan(const ShadedTriangle& t, double orient, double cy, double grow, double* lo,
             double* hi) {
    *lo = -1e300;
    *hi = 1e300;
    for (int i = 0; i < 3; ++i) {
        int j = (i + 1) % 3;
        double ex = t.x[j] - t.x[i], ey = t.y[j] - t.y[i];
        double len = std::sqrt(ex * ex + ey * ey);
        if (len <= 0) return false;
        // Distance inside the edge: (ex (y - yi) - ey (x - xi)) * orient / len >= -grow.
        double a = -ey * orient / len;
        double b = (ex * (cy - t.y[i]) + ey * t.x[i]) * orient / len + grow;
        if (a > 0)
            *lo = std::max(*lo, -b / a);
        else if (a < 0)
            *hi = std::min(*hi, -b / a);
        else if (b < 0)
            return false;
    }
    return *lo <= *hi;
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
        // Each channel as an affine function of the device position.
        double gx[4], gy[4];
        for (int c = 0; c < 4; ++c) {
            double d1 = t.color[1][c] - t.color[0][c], d2 = t.color[2][c] - t.color[0][c];
            gx[c] = (d1 * dy2 - d2 * dy1) / det;
            gy[c] = (d2 * dx1 - d1 * dx2) / det;
        }
        double ymin = std::min({t.y[0], t.y[1], t.y[2]}) - grow;
        double ymax = std::max({t.y[0], t.y[1], t.y[2]}) + grow;
        int row0 = std::max(out.y0, static_cast<int>(std::floor(ymin - 0.5)));
        int row1 = std::min(out.y0 + out.height - 1, static_cast<int>(std::ceil(ymax - 0.5)));
        for (int y = row0; y <= row1; ++y) {
            double cy = y + 0.5, lo, hi;
            if (!rowSpan(t, orient, cy, grow, &lo, &hi)) continue;
            int x0 = std::max(out.x0, static_cast<int>(std::ceil(lo - 0.5)));
            int x1 = std::min(out.x0 + out.width - 1, static_cast<int>(std::floor(hi - 0.5)));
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
            double fx = x0 + 0.5 - t.x[0], fy = cy - t.y[0];
            for (int i = 0; i < n; ++i, fx += 1) {
                uint32_t c[4];
                for (int ch = 0; ch < 4; ++ch) {
                    double v = t.color[0][ch] + gx[ch] * fx + gy[ch] * fy;
                    c[ch] = static_cast<uint32_t>(std::clamp(v, 0.0, 255.0) + 0.5);
                }
                for (int ch = 0; ch < 3; ++ch)
                    c[ch] = std::min(c[ch], c[3]);
                uint32_t px;
                if (texture) {
                    uint32_t tx = texels[static_cast<size_t>(i)];
                    auto mul = [](uint32_t a, uint32_t b) { return (a * b + 127) / 255; };
                    px = (mul(channel(tx, 24), c[3]) << 24) | (mul(channel(tx, 16), c[0]) << 16) |
                         (mul(channel(tx, 8), c[1]) << 8) | mul(channel(tx, 0), c[2]);
                } else {
                    px = (c[3] << 24) | (c[0] << 16) | (c[1] << 8) | c[2];
                }
                row[x0 + i] = px;
            }
        }
    }
}

ShadeScratch::~ShadeScratch() {
    if (_surface) cairo_surface_destroy(_surface);
}

cairo_surface_t* ShadeScratch::cleared(int w, int h) {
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
    }
    cairo_surface_flush(_surface);
    unsigned char* data = cairo_image_surface_get_data(_surface);
    int stride = cairo_image_surface_get_stride(_surface);
    for (int y = 0; y < h; ++y)
        std::memset(data + static_cast<long>(y) * stride, 0, static_cast<size_t>(w) * 4);
    cairo_surface_mark_dirty(_surface);
    return _surface;
}

}  // namespace pn::raster
