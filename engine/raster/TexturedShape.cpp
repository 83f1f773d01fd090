#include "raster/TexturedShape.h"

#include <algorithm>
#include <cmath>

#include "raster/Bilinear.h"

namespace pn::raster {

cairo_matrix_t toCairo(const TexelMap& m) {
    cairo_matrix_t c;
    cairo_matrix_init(&c, m.xx, m.yx, m.xy, m.yy, m.x0, m.y0);
    return c;
}

void fillAt(cairo_t* cr, uint8_t alpha) {
    if (alpha == 255) {
        cairo_fill(cr);
        return;
    }
    cairo_save(cr);
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, alpha / 255.0);
    cairo_restore(cr);
}

bool quadShape(const TexQuad& q, double tw, double th, Vec2* out, cairo_matrix_t* m) {
    TexelMap map;
    if (!texelMap(q.bl, q.br, q.tl, tw, th, &map)) return false;
    *m = toCairo(map);
    out[0] = q.bl.position;
    out[1] = q.br.position;
    out[2] = q.tr.position;
    out[3] = q.tl.position;
    return true;
}

namespace {
// A map from device pixels to texels with less turn than this in it is sampled as unturned
// (Cairo's own sampling holds the map to 16 fraction bits).
constexpr double kUnturned = 1e-5;
// The span of device columns a convex outline can touch in the row of pixels [y, y + 1): the
// pieces of its edges inside the row bound it.
void rowSpan(const double (&px)[4], const double (&py)[4], int y, double* lo, double* hi) {
    *lo = 1e300;
    *hi = -1e300;
    for (int i = 0; i < 4; ++i) {
        int j = (i + 1) % 4;
        double ya = py[i], yb = py[j], xa = px[i], xb = px[j];
        if (ya > yb) {
            std::swap(ya, yb);
            std::swap(xa, xb);
        }
        if (yb < y || ya > y + 1) continue;
        double y0 = std::max(ya, double(y)), y1 = std::min(yb, double(y + 1));
        for (double at : {y0, y1}) {
            double x = yb - ya > 1e-9 ? xa + (xb - xa) * (at - ya) / (yb - ya) : at == y0 ? xa : xb;
            *lo = std::min(*lo, x);
            *hi = std::max(*hi, x);
        }
    }
}
}  // namespace

TexturedShapes::~TexturedShapes() {
    if (_scratch) cairo_surface_destroy(_scratch);
}

// One shape: a plain copy when it lands on whole pixels unscaled and unturned, else one pattern
// fill (opaque) or one clip painted with the opacity.
void TexturedShapes::draw(cairo_t* cr, const Shape& sh, cairo_surface_t* source, bool smooth,
                          uint8_t alpha) {
    if (!source) {  // a stencil's geometry
        cairo_new_path(cr);
        cairo_move_to(cr, sh.p[0].x, sh.p[0].y);
        for (int i = 1; i < 4; ++i)
            cairo_line_to(cr, sh.p[i].x, sh.p[i].y);
        cairo_close_path(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_fill(cr);
        return;
    }
    cairo_matrix_t ctm, inv, dev;
    cairo_get_matrix(cr, &ctm);
    inv = ctm;
    bool invertible = cairo_matrix_invert(&inv) == CAIRO_STATUS_SUCCESS;
    cairo_matrix_multiply(&dev, &inv, &sh.texels);  // device pixels to texels
    if (oneShape && invertible) {
        const double e = 1e-6;
        bool unscaled = std::fabs(dev.xx - 1) < e && std::fabs(dev.yy - 1) < e &&
                        std::fabs(dev.xy) < e && std::fabs(dev.yx) < e &&
                        nearInteger(dev.x0, 1e-4) && nearInteger(dev.y0, 1e-4);
        if (unscaled) {
            double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
            bool whole = true;
            for (const Vec2& p : sh.p) {
                double x = p.x, y = p.y;
                cairo_matrix_transform_point(&ctm, &x, &y);
                whole = whole && nearInteger(x, 1e-3) && nearInteger(y, 1e-3);
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
            // An axis-aligned box has every corner on two of its sides.
            int onSides = 0;
            for (const Vec2& p : sh.p) {
                double x = p.x, y = p.y;
                cairo_matrix_transform_point(&ctm, &x, &y);
                bool sx = std::fabs(x - x0) < 1e-3 || std::fabs(x - x1) < 1e-3;
                bool sy = std::fabs(y - y0) < 1e-3 || std::fabs(y - y1) < 1e-3;
                onSides += sx && sy;
            }
            double ox = std::round(dev.x0), oy = std::round(dev.y0);
            x0 = std::round(x0), y0 = std::round(y0), x1 = std::round(x1), y1 = std::round(y1);
            bool inside = x0 + ox >= 0 && y0 + oy >= 0 && x1 + ox <= sh.tw && y1 + oy <= sh.th;
            if (whole && onSides == 4 && inside) {
                if (x1 <= x0 || y1 <= y0) return;
                cairo_save(cr);
                cairo_identity_matrix(cr);
                cairo_set_source_surface(cr, source, -ox, -oy);
                cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
                cairo_new_path(cr);
                cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
                fillAt(cr, alpha);
                cairo_restore(cr);
                return;
            }
        }
    }
    // The whole picture at its own size (turned or off whole pixels): painted with nothing
    // around it, the filtering at its own edges is the outline's antialiasing. Magnified, the
    // edges would blur; shrunk, they would lose their antialiasing.
    auto texelsPerPixel = [&](double x, double y) {
        double tx = x, ty = y;
        cairo_matrix_transform_distance(&dev, &tx, &ty);
        return std::hypot(tx, ty);
    };
    const bool turned = std::fabs(dev.xy) > kUnturned || std::fabs(dev.yx) > kUnturned;
    if (oneShape && sh.whole && invertible && std::fabs(texelsPerPixel(1, 0) - 1) < 1e-3 &&
        std::fabs(texelsPerPixel(0, 1) - 1) < 1e-3) {
        if (turned && smooth && drawSampled(cr, sh, source, ctm, dev, alpha, false)) return;
        cairo_pattern_t* pat = cairo_pattern_create_for_surface(source);
        cairo_pattern_set_matrix(pat, &sh.texels);
        cairo_pattern_set_filter(pat, smooth ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
        cairo_set_source(cr, pat);
        cairo_paint_with_alpha(cr, alpha / 255.0);
        cairo_pattern_destroy(pat);
        return;
    }
    if (oneShape && invertible && turned && smooth &&
        drawSampled(cr, sh, source, ctm, dev, alpha, true))
        return;
    cairo_new_path(cr);
    cairo_move_to(cr, sh.p[0].x, sh.p[0].y);
    for (int i = 1; i < 4; ++i)
        cairo_line_to(cr, sh.p[i].x, sh.p[i].y);
    cairo_close_path(cr);
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(source);
    cairo_pattern_set_matrix(pat, &sh.texels);
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pat, smooth ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
    cairo_set_source(cr, pat);
    fillAt(cr, alpha);
    cairo_pattern_destroy(pat);
}

// A turned picture sampled into the scratch surface over the device pixels it can touch (see
// raster/Bilinear.h), then composited from there: through its outline (a region, whose edge
// texels are padded out), or over that box (a whole picture, whose edges its own filtering
// makes). The source's own sampling and the coverage of the outline are as Cairo's. False when
// Cairo must draw it.
bool TexturedShapes::drawSampled(cairo_t* cr, const Shape& sh, cairo_surface_t* source,
                                 const cairo_matrix_t& toDevice, const cairo_matrix_t& toTexels,
                                 uint8_t alpha, bool outline) {
    if (!sampleTurned || cairo_image_surface_get_format(source) != CAIRO_FORMAT_ARGB32)
        return false;
    // A whole picture painted with the source operator clears all around it.
    if (!outline && cairo_get_operator(cr) == CAIRO_OPERATOR_SOURCE) return false;
    double px[4], py[4];
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (int i = 0; i < 4; ++i) {
        px[i] = sh.p[i].x;
        py[i] = sh.p[i].y;
        cairo_matrix_transform_point(&toDevice, &px[i], &py[i]);
        if (!std::isfinite(px[i]) || !std::isfinite(py[i])) return false;
        x0 = std::min(x0, px[i]);
        y0 = std::min(y0, py[i]);
        x1 = std::max(x1, px[i]);
        y1 = std::max(y1, py[i]);
    }
    // The filtering of a whole picture reaches half a texel (here a pixel) past its edges.
    const double pad = outline ? 1 : 2;
    double cx0, cy0, cx1, cy1;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    cairo_restore(cr);
    if (x0 - pad < -1e6 || y0 - pad < -1e6 || x1 + pad > 1e6 || y1 + pad > 1e6) return false;
    int bx0 = static_cast<int>(std::max(std::floor(x0 - pad), std::floor(cx0)));
    int by0 = static_cast<int>(std::max(std::floor(y0 - pad), std::floor(cy0)));
    int bx1 = static_cast<int>(std::min(std::ceil(x1 + pad), std::ceil(cx1)));
    int by1 = static_cast<int>(std::min(std::ceil(y1 + pad), std::ceil(cy1)));
    if (bx1 <= bx0 || by1 <= by0) return true;  // none of it shows
    // A map beyond the sampler's fixed point (thousands of texels a pixel, positions far off
    // any picture): left to Cairo.
    for (double term : {toTexels.xx, toTexels.yx, toTexels.xy, toTexels.yy})
        if (!(std::fabs(term) < 16384)) return false;
    if (!(std::fabs(toTexels.x0) < 6e7) || !(std::fabs(toTexels.y0) < 6e7)) return false;
    if (bx0 < -32767 || by0 < -32767 || bx1 > 32767 || by1 > 32767) return false;
    const int bw = bx1 - bx0, bh = by1 - by0;
    if (!_scratch || cairo_image_surface_get_width(_scratch) < bw ||
        cairo_image_surface_get_height(_scratch) < bh) {
        // Grown in steps of 256 pixels, so that a picture growing frame by frame does not
        // make a new scratch surface each time.
        int w = (bw + 255) / 256 * 256, h = (bh + 255) / 256 * 256;
        if (_scratch) {
            w = std::max(w, cairo_image_surface_get_width(_scratch));
            h = std::max(h, cairo_image_surface_get_height(_scratch));
            cairo_surface_destroy(_scratch);
        }
        _scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    }
    if (cairo_surface_status(_scratch) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(_scratch);
        _scratch = nullptr;
        return false;
    }
    cairo_surface_flush(source);
    cairo_surface_flush(_scratch);
    const raster::SourcePixels src{
        reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(source)),
        cairo_image_surface_get_width(source), cairo_image_surface_get_height(source),
        cairo_image_surface_get_stride(source) / 4};
    const raster::PixelMap map{toTexels.xx, toTexels.yx, toTexels.xy,
                               toTexels.yy, toTexels.x0, toTexels.y0};
    const auto outside = outline ? raster::Outside::Clamp : raster::Outside::Clear;
    unsigned char* data = cairo_image_surface_get_data(_scratch);
    const int stride = cairo_image_surface_get_stride(_scratch);
    for (int y = by0; y < by1; ++y) {
        int xs = bx0, xe = bx1;
        if (outline) {  // pixels the outline does not reach are never read
            double lo, hi;
            rowSpan(px, py, y, &lo, &hi);
            if (hi < lo) continue;
            xs = std::max(bx0, static_cast<int>(std::floor(lo)) - 1);
            xe = std::min(bx1, static_cast<int>(std::ceil(hi)) + 1);
            if (xe <= xs) continue;
        }
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<long>(y - by0) * stride);
        raster::sampleRow(src, map, outside, xs, y, xe - xs, row + (xs - bx0));
    }
    cairo_surface_mark_dirty(_scratch);

    cairo_save(cr);
    cairo_new_path(cr);
    if (outline) {  // under the shape's own transform, as Cairo would fill it
        cairo_move_to(cr, sh.p[0].x, sh.p[0].y);
        for (int i = 1; i < 4; ++i)
            cairo_line_to(cr, sh.p[i].x, sh.p[i].y);
        cairo_close_path(cr);
        cairo_identity_matrix(cr);
    } else {
        cairo_identity_matrix(cr);
        cairo_rectangle(cr, bx0, by0, bw, bh);
    }
    // Only the box is a source, however large the scratch has grown: what Cairo does with a
    // source depends on its extent.
    cairo_surface_t* box = cairo_surface_create_for_rectangle(_scratch, 0, 0, bw, bh);
    cairo_set_source_surface(cr, box, bx0, by0);
    cairo_surface_destroy(box);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    fillAt(cr, alpha);
    cairo_restore(cr);
    return true;
}

}  // namespace pn::raster
