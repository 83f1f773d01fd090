// The page turn: the turning page peels from its lower-right corner, its back (paper with the
// picture showing faintly through) folds over the page, and the page underneath is shaded near
// the fold. A backward turn runs the same peel in reverse with the new page.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Scene.h"
#include "raster/CairoRenderer.h"

namespace pn {

namespace {
struct P {
    double x, y;
};

// Mirror of point q about the line through a with unit direction u.
P mirror(P q, P a, P u) {
    double dx = q.x - a.x, dy = q.y - a.y;
    double d = dx * u.x + dy * u.y;
    return {a.x + 2 * d * u.x - dx, a.y + 2 * d * u.y - dy};
}

void polygon(cairo_t* cr, const std::vector<P>& pts) {
    cairo_new_path(cr);
    for (size_t i = 0; i < pts.size(); ++i)
        i == 0 ? cairo_move_to(cr, pts[i].x, pts[i].y) : cairo_line_to(cr, pts[i].x, pts[i].y);
    cairo_close_path(cr);
}

// Clips a convex polygon to the half-plane on the left of the directed line a->b (device space).
std::vector<P> clipHalf(const std::vector<P>& poly, P a, P b, bool keepLeft) {
    auto side = [&](P p) {
        double s = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        return keepLeft ? s : -s;
    };
    std::vector<P> out;
    for (size_t i = 0; i < poly.size(); ++i) {
        P p = poly[i], q = poly[(i + 1) % poly.size()];
        double sp = side(p), sq = side(q);
        if (sp >= 0) out.push_back(p);
        if ((sp >= 0) != (sq >= 0)) {
            double t = sp / (sp - sq);
            out.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
        }
    }
    return out;
}
// The pixels of an image surface (ARGB32, premultiplied, native byte order).
struct Pixels {
    unsigned char* data;
    int w, h, stride;
    uint32_t* row(int y) const {
        return reinterpret_cast<uint32_t*>(data + static_cast<long>(y) * stride);
    }
};

Pixels pixelsOf(cairo_surface_t* s) {
    cairo_surface_flush(s);
    return {cairo_image_surface_get_data(s), cairo_image_surface_get_width(s),
            cairo_image_surface_get_height(s), cairo_image_surface_get_stride(s)};
}

// Columns x0 <= x < x1 of a band of rows; x0 >= x1 is none.
struct Span {
    int x0 = 0, x1 = 0;
    bool empty() const { return x0 >= x1; }
    void add(int a, int b) {
        if (a >= b) return;
        if (empty()) {
            x0 = a;
            x1 = b;
        } else {
            x0 = std::min(x0, a);
            x1 = std::max(x1, b);
        }
    }
};

// The page underneath is drawn in bands of this many rows.
const int kBand = 8;

// Per band of rows: the columns, among `where` (per band), where the layer lets what is under
// it show through (not opaque).
std::vector<Span> seeThrough(const Pixels& px, const std::vector<Span>& where) {
    std::vector<Span> bands(where.size());
    for (int y = 0; y < px.h; ++y) {
        Span look = where[static_cast<size_t>(y / kBand)];
        if (look.empty()) continue;
        const uint32_t* row = px.row(y) + look.x0;
        int w = look.x1 - look.x0;
        // Eight pixels a step in four independent words; the tail one by one.
        uint64_t all[4] = {~0ull, ~0ull, ~0ull, ~0ull};
        int x = 0;
        for (; x + 8 <= w; x += 8)
            for (int k = 0; k < 4; ++k) {
                uint64_t two;
                std::memcpy(&two, row + x + 2 * k, sizeof two);
                all[k] &= two;
            }
        uint64_t both = all[0] & all[1] & all[2] & all[3];
        uint32_t one = static_cast<uint32_t>(both) & static_cast<uint32_t>(both >> 32);
        for (; x < w; ++x)
            one &= row[x];
        if ((one >> 24) == 0xff) continue;
        int from = 0, to = w;
        while ((row[from] >> 24) == 0xff)
            ++from;
        while ((row[to - 1] >> 24) == 0xff)
            --to;
        bands[static_cast<size_t>(y / kBand)].add(look.x0 + from, look.x0 + to);
    }
    return bands;
}

// The columns a convex polygon touches within the rows y0 <= y <= y1, one pixel wider on each
// side so that its smoothed edge is inside.
Span rowExtent(const std::vector<P>& poly, double y0, double y1) {
    double lo = 1e300, hi = -1e300;
    for (size_t i = 0; i < poly.size(); ++i) {
        P p = poly[i], q = poly[(i + 1) % poly.size()];
        if (std::max(p.y, q.y) < y0 || std::min(p.y, q.y) > y1) continue;
        if (p.y == q.y) {
            lo = std::min({lo, p.x, q.x});
            hi = std::max({hi, p.x, q.x});
            continue;
        }
        for (double y : {std::clamp(y0, std::min(p.y, q.y), std::max(p.y, q.y)),
                         std::clamp(y1, std::min(p.y, q.y), std::max(p.y, q.y))}) {
            double x = p.x + (q.x - p.x) * (y - p.y) / (q.y - p.y);
            lo = std::min(lo, x);
            hi = std::max(hi, x);
        }
    }
    Span s;
    if (lo <= hi) s.add(static_cast<int>(std::floor(lo)) - 1, static_cast<int>(std::ceil(hi)) + 1);
    return s;
}

// rowExtent per band of rows, `margin` more pixels on each side, within columns 0 <= x < w.
std::vector<Span> bandExtents(const std::vector<P>& poly, int w, int h, int margin = 0) {
    std::vector<Span> out(static_cast<size_t>((h + kBand - 1) / kBand));
    if (poly.size() < 3) return out;
    for (size_t b = 0; b < out.size(); ++b) {
        int y0 = static_cast<int>(b) * kBand;
        Span s = rowExtent(poly, y0, std::min(h, y0 + kBand));
        s.x0 = std::max(s.x0 - margin, 0);
        s.x1 = std::min(s.x1 + margin, w);
        if (!s.empty()) out[b] = s;
    }
    return out;
}

// Adds a rectangle per band and span (none for an empty one) to the path; false if none.
bool bandRects(cairo_t* cr, const std::vector<Span>& a, const std::vector<Span>& b, int h) {
    bool any = false;
    for (size_t i = 0; i < a.size(); ++i) {
        int y0 = static_cast<int>(i) * kBand, y1 = std::min(h, y0 + kBand);
        Span s = a[i], t = i < b.size() ? b[i] : Span{};
        // One rectangle when the two touch.
        if (!s.empty() && !t.empty() && s.x0 <= t.x1 && t.x0 <= s.x1) {
            s.add(t.x0, t.x1);
            t = Span{};
        }
        for (Span r : {s, t}) {
            if (r.empty()) continue;
            cairo_rectangle(cr, r.x0, y0, r.x1 - r.x0, y1 - y0);
            any = true;
        }
    }
    return any;
}

// The colour of the folded back, as a table over the light's gradient (0: in the crease, 1:
// at its reach and beyond): paper (a fifth of the page shows through) with the light over it.
// Each entry is `base + keep * page texel` per channel in 8.8 fixed point, two channels a word
// (alpha and green, red and blue); both parts are rounded down so that no sum passes 255.
struct BackShade {
    static const int kSteps = 256;
    struct Entry {
        uint32_t ag, rb, keep;
    } at[kSteps];
    BackShade() {
        const double paper[4] = {0.82, 0.96, 0.94, 0.9};  // alpha, then straight r, g, b
        // Light on the curl (straight colours, interpolated as the gradients of the renderer):
        // darker in the crease, brighter toward the free edge, a faint shade at its reach.
        const double stops[3][5] = {
            {0, 0.3, 0, 0, 0}, {0.5, 0.15, 1, 1, 1}, {1, 0.08, 0, 0, 0}};  // at, a, r, g, b
        for (int i = 0; i < kSteps; ++i) {
            double t = static_cast<double>(i) / (kSteps - 1);
            int k = t <= 0.5 ? 0 : 1;
            double f = (t - stops[k][0]) / (stops[k + 1][0] - stops[k][0]);
            double light[4];
            for (int c = 0; c < 4; ++c)
                light[c] = stops[k][c + 1] + (stops[k + 1][c + 1] - stops[k][c + 1]) * f;
            double la = light[0], pa = paper[0];
            auto over = [&](int c) { return fixed(la * light[c] + (1 - la) * pa * paper[c]); };
            at[i] = {(fixed(la + (1 - la) * pa) << 16) | over(2), (over(1) << 16) | over(3),
                     static_cast<uint32_t>((1 - la) * (1 - pa) * 256)};
        }
    }
    static uint32_t fixed(double v) { return static_cast<uint32_t>(v * 255 * 256); }
};

// Writes the folded back into `dst` over every pixel the flap touches: the page mirrored by `m`
// (device to page pixels, nearest texel), under the paper and the light, whose gradient runs
// from `mid` along `away` over `reach` pixels.
void paintBack(const Pixels& page, const Pixels& dst, const std::vector<P>& flap,
               const cairo_matrix_t& m, P mid, P away, double reach) {
    static const BackShade shade;
    double ymin = 1e300, ymax = -1e300;
    for (const P& p : flap) {
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
    }
    int y0 = std::max(0, static_cast<int>(std::floor(ymin)) - 1);
    int y1 = std::min(dst.h, static_cast<int>(std::ceil(ymax)) + 1);
    const double steps = BackShade::kSteps - 1;
    for (int y = y0; y < y1; ++y) {
        Span s = rowExtent(flap, y, y + 1);
        int x0 = std::max(0, s.x0), x1 = std::min(dst.w, s.x1);
        if (x0 >= x1) continue;
        // Fixed point (16.16) along the row: the page texel and the step of the light.
        double cx = x0 + 0.5, cy = y + 0.5;
        int64_t sx = std::llround((m.xx * cx + m.xy * cy + m.x0) * 65536);
        int64_t sy = std::llround((m.yx * cx + m.yy * cy + m.y0) * 65536);
        int64_t dsx = std::llround(m.xx * 65536), dsy = std::llround(m.yx * 65536);
        int64_t t =
            std::llround(((cx - mid.x) * away.x + (cy - mid.y) * away.y) / reach * steps * 65536);
        int64_t dt = std::llround(away.x / reach * steps * 65536);
        uint32_t* out = dst.row(y);
        for (int x = x0; x < x1; ++x, sx += dsx, sy += dsy, t += dt) {
            // Texels beyond the page (in the smoothed edge) repeat its border.
            int64_t px = std::clamp<int64_t>(sx >> 16, 0, page.w - 1);
            int64_t py = std::clamp<int64_t>(sy >> 16, 0, page.h - 1);
            uint32_t texel = page.row(static_cast<int>(py))[px];
            int64_t i = std::clamp<int64_t>((t + 32768) >> 16, 0, BackShade::kSteps - 1);
            const BackShade::Entry& b = shade.at[i];
            uint32_t ag =
                (((texel >> 8) & 0x00ff00ffu) * b.keep + b.ag + 0x00800080u) & 0xff00ff00u;
            uint32_t rb =
                (((texel & 0x00ff00ffu) * b.keep + b.rb + 0x00800080u) >> 8) & 0x00ff00ffu;
            out[x] = ag | rb;
        }
    }
}

// Darkens `dst` just beyond the fold (pixel rows x0 <= x < x1, y0 <= y < y1 at most): black
// from `alpha` at the fold line through `mid` to nothing `reach` pixels along `n` (n.x > 0),
// smoothed where a pixel straddles the fold.
void shadeBeyondFold(const Pixels& dst, int x0, int y0, int x1, int y1, P mid, P n, double reach,
                     double alpha) {
    double perPixel = 1 / reach;
    for (int y = y0; y < y1; ++y) {
        double cy = y + 0.5;
        // Pixel centres at signed distance -0.5 < d < reach from the fold.
        double base = (cy - mid.y) * n.y - mid.x * n.x;  // d = (x + 0.5) * n.x + base
        int from = std::max(x0, static_cast<int>(std::floor((-0.5 - base) / n.x - 0.5)));
        int to = std::min(x1, static_cast<int>(std::ceil((reach - base) / n.x - 0.5)) + 1);
        uint32_t* row = dst.row(y);
        double d = (from + 0.5) * n.x + base;
        for (int x = from; x < to; ++x, d += n.x) {
            if (d <= -0.5 || d >= reach) continue;
            double cover = std::min(1.0, d + 0.5);
            double t = std::max(0.0, d * perPixel);
            auto keep = static_cast<uint32_t>((1 - alpha * (1 - t) * cover) * 65536 + 0.5);
            uint32_t p = row[x];
            auto ch = [&](int shift) {
                return (((p >> shift) & 0xff) * keep + 32768) >> 16 << shift;
            };
            // Black over the pixel: its colour scaled, its alpha raised toward opaque.
            uint32_t a = ((p >> 24) * keep + 255 * (65536 - keep) + 32768) >> 16;
            row[x] = (a << 24) | ch(16) | ch(8) | ch(0);
        }
    }
}

// Fills a polygon (three points or more) with the current source.
void fillPolygon(cairo_t* cr, const std::vector<P>& pts) {
    if (pts.size() < 3) return;
    polygon(cr, pts);
    cairo_fill(cr);
}
}  // namespace

void paintPageTurn(TransitionPageTurn* tr, Renderer* renderer,
                   const AffineTransform& parentTransform) {
    float progress = tr->getProgress();
    bool back = tr->isBackwards();
    Scene* under = back ? tr->getOutScene() : tr->getInScene();
    Scene* over = back ? tr->getInScene() : tr->getOutScene();
    double q = back ? 1.0 - progress : progress;  // how far the top page has turned away
    auto* cairo = dynamic_cast<CairoRenderer*>(renderer);
    // At the very start (q = 0) the whole top page lies flat: drawn as below, the page under it
    // is drawn only where the top page lets it through.
    if (!cairo || !over || q < 0 || q >= 1) {
        if (under) under->visit(renderer, parentTransform);
        if (!over || q >= 1) return;
        if (!cairo) {  // another renderer: the page slides away
            AffineTransform shift{1, 0, 0, 1, static_cast<float>(-tr->getContentSize().width * q),
                                  0};
            over->visit(renderer, shift.concat(parentTransform));
            return;
        }
        over->visit(renderer, parentTransform);
        return;
    }

    cairo_t* cr = cairo->context();
    cairo_surface_t* target = cairo_get_target(cr);
    int w = cairo_image_surface_get_width(target), h = cairo_image_surface_get_height(target);
    double W = w, H = h;

    // The fold line runs from the top edge to the bottom edge and sweeps right to left; its
    // bottom end leads, so the lower-right corner lifts first.
    double e = 1 - q;
    P bottom{e * 1.2 * W, H}, top{e * 1.2 * W + 0.35 * W * e, 0};
    double len = std::hypot(top.x - bottom.x, top.y - bottom.y);
    P u{(top.x - bottom.x) / len, (top.y - bottom.y) / len};
    P n{u.y, -u.x};  // normal of the fold, pointing to the lifted side
    if (n.x < 0) n = {-n.x, -n.y};

    std::vector<P> pageRect{{0, 0}, {W, 0}, {W, H}, {0, H}};
    // `flat`: the part of the page still lying down (on the side of the left edge).
    P probe{0, H / 2};
    double side =
        (top.x - bottom.x) * (probe.y - bottom.y) - (top.y - bottom.y) * (probe.x - bottom.x);
    std::vector<P> flat = clipHalf(pageRect, bottom, top, side >= 0);
    std::vector<P> lifted = clipHalf(pageRect, bottom, top, side < 0);
    if (lifted.size() < 3) lifted.clear();
    // The back of the lifted part, folded over onto the page, and the part of the lifted page
    // that it shows on screen (the rest of the flap lies beyond the edges).
    std::vector<P> flap, shown = lifted;
    for (auto& p : lifted)
        flap.push_back(mirror(p, bottom, u));
    if (!lifted.empty()) {
        std::vector<P> screen;
        for (auto& p : pageRect)
            screen.push_back(mirror(p, bottom, u));
        P c = mirror({W / 2, H / 2}, bottom, u);
        for (size_t i = 0; i < screen.size() && shown.size() >= 3; ++i) {
            P a = screen[i], b = screen[(i + 1) % screen.size()];
            double inside = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
            shown = clipHalf(shown, a, b, inside >= 0);
        }
    }

    // The top page is drawn only where it is seen: lying flat, or through the back of the flap.
    std::vector<Span> flatBands = bandExtents(flat, w, h);
    cairo->pushLayer(false);
    cairo_t* layer = cairo->context();
    cairo_save(layer);
    cairo_identity_matrix(layer);
    cairo_new_path(layer);
    // The flap's smoothed edge reads texels a pixel or two past `shown`.
    bool drawn = bandRects(layer, flatBands, bandExtents(shown, w, h, 2), h);
    if (drawn) {
        cairo_clip(layer);
        cairo_set_operator(layer, CAIRO_OPERATOR_CLEAR);
        cairo_paint(layer);
        cairo_set_operator(layer, CAIRO_OPERATOR_OVER);
        over->visit(renderer, parentTransform);
    }
    cairo_restore(layer);
    cairo_surface_t* page = cairo->popLayer();
    if (!page) {
        if (under) under->visit(renderer, parentTransform);
        return;
    }
    Pixels pagePx = pixelsOf(page);

    // The page underneath shows where the top page has lifted and where the flat part lets it
    // through; only those bands of rows are drawn.
    std::vector<Span> through = seeThrough(pagePx, flatBands);
    bool opaquePage = std::all_of(through.begin(), through.end(), [](Span s) { return s.empty(); });
    if (under) {
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_new_path(cr);
        if (bandRects(cr, bandExtents(lifted, w, h), through, h)) {
            cairo_clip(cr);
            under->visit(renderer, parentTransform);
        }
        cairo_restore(cr);
    }

    cairo_save(cr);
    cairo_identity_matrix(cr);
    // The page still lying flat: a copy when nothing shows through it.
    if (opaquePage) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, page, 0, 0);
    fillPolygon(cr, flat);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    if (!lifted.empty()) {
        // Shade on the uncovered page just beyond the fold, straight into the target (inside
        // its clip).
        P mid{(top.x + bottom.x) / 2, (top.y + bottom.y) / 2};
        double cx0, cy0, cx1, cy1;
        cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
        Pixels frame = pixelsOf(target);
        shadeBeyondFold(frame, std::max(0, static_cast<int>(std::ceil(cx0))),
                        std::max(0, static_cast<int>(std::ceil(cy0))),
                        std::min(frame.w, static_cast<int>(std::floor(cx1))),
                        std::min(frame.h, static_cast<int>(std::floor(cy1))), mid, n,
                        0.08 * W + 40 * q, 0.45);
        cairo_surface_mark_dirty(target);

        // Mirror about the fold: the linear part is 2uu^T - I, fixed at `bottom`; a mirror
        // is its own inverse, so it also maps the flap back onto the page.
        cairo_matrix_t m;
        double xx = 2 * u.x * u.x - 1, xy = 2 * u.x * u.y, yy = 2 * u.y * u.y - 1;
        cairo_matrix_init(&m, xx, xy, xy, yy, bottom.x - (xx * bottom.x + xy * bottom.y),
                          bottom.y - (xy * bottom.x + yy * bottom.y));
        // Texel, paper and light in one pass into a scratch layer, then one fill through the
        // flap's outline (which smooths its edge).
        cairo_surface_t* scratch = cairo->scratchLayer();
        paintBack(pagePx, pixelsOf(scratch), flap, m, mid, {-n.x, -n.y}, 0.25 * W * e + 20);
        cairo_surface_mark_dirty(scratch);
        cairo_set_source_surface(cr, scratch, 0, 0);
        fillPolygon(cr, flap);
        // A thin edge line along the flap's free border.
        polygon(cr, flap);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        cairo->recycleLayer(scratch);
    }
    cairo_restore(cr);
    cairo->recycleLayer(page);
}

}  // namespace pn
