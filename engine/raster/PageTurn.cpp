// The page turn: the turning page peels from its lower-right corner, its back (paper with the
// picture showing faintly through) folds over the page, and the page underneath is shaded near
// the fold. A backward turn runs the same peel in reverse with the new page.
#include <cairo.h>

#include <algorithm>
#include <cmath>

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
// Keeps the part of a convex polygon where (p - o) . n <= limit.
std::vector<P> clipBelow(const std::vector<P>& poly, P o, P n, double limit) {
    auto over = [&](P p) { return (p.x - o.x) * n.x + (p.y - o.y) * n.y - limit; };
    std::vector<P> out;
    for (size_t i = 0; i < poly.size(); ++i) {
        P p = poly[i], q = poly[(i + 1) % poly.size()];
        double sp = over(p), sq = over(q);
        if (sp <= 0) out.push_back(p);
        if ((sp <= 0) != (sq <= 0)) {
            double t = sp / (sp - sq);
            out.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
        }
    }
    return out;
}

// Whether every pixel of a layer is opaque.
bool opaque(cairo_surface_t* s) {
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<long>(y) * stride);
        uint32_t all = 0xffffffffu;
        for (int x = 0; x < w; ++x)
            all &= row[x];
        if ((all >> 24) != 0xff) return false;
    }
    return true;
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
    if (!cairo || !over || q <= 0 || q >= 1) {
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

    cairo->pushLayer();
    over->visit(renderer, parentTransform);
    cairo_surface_t* page = cairo->popLayer();
    if (!page) {
        if (under) under->visit(renderer, parentTransform);
        return;
    }
    cairo_t* cr = cairo->context();
    double W = cairo_image_surface_get_width(page), H = cairo_image_surface_get_height(page);

    // The fold line runs from the top edge to the bottom edge and sweeps right to left; its
    // bottom end leads, so the lower-right corner lifts first.
    double e = 1 - q;
    P bottom{e * 1.2 * W, H}, top{e * 1.2 * W + 0.35 * W * e, 0};
    double len = std::hypot(top.x - bottom.x, top.y - bottom.y);
    P u{(top.x - bottom.x) / len, (top.y - bottom.y) / len};
    P n{u.y, -u.x};  // normal of the fold, pointing to the lifted side
    if (n.x < 0) n = {-n.x, -n.y};

    std::vector<P> pageRect{{0, 0}, {W, 0}, {W, H}, {0, H}};
    {
        // `flat`: the part of the page still lying down (on the side of the left edge).
        P probe{0, H / 2};
        double s =
            (top.x - bottom.x) * (probe.y - bottom.y) - (top.y - bottom.y) * (probe.x - bottom.x);
        std::vector<P> flat = clipHalf(pageRect, bottom, top, s >= 0);
        std::vector<P> lifted = clipHalf(pageRect, bottom, top, s < 0);

        // The page underneath shows only where the top page has lifted, unless the top page
        // lets it through somewhere: then all of it is drawn.
        if (under && !opaque(page)) {
            under->visit(renderer, parentTransform);
        } else if (under && lifted.size() >= 3) {
            double x0 = W, y0 = H, x1 = 0, y1 = 0;
            for (const P& p : lifted) {
                x0 = std::min(x0, p.x);
                y0 = std::min(y0, p.y);
                x1 = std::max(x1, p.x);
                y1 = std::max(y1, p.y);
            }
            x0 = std::max(0.0, std::floor(x0) - 1);
            y0 = std::max(0.0, std::floor(y0) - 1);
            cairo_save(cr);
            cairo_identity_matrix(cr);
            cairo_rectangle(cr, x0, y0, std::ceil(x1) + 1 - x0, std::ceil(y1) + 1 - y0);
            cairo_clip(cr);
            under->visit(renderer, parentTransform);
            cairo_restore(cr);
        }

        cairo_save(cr);
        cairo_identity_matrix(cr);
        // The page still lying flat.
        cairo_set_source_surface(cr, page, 0, 0);
        fillPolygon(cr, flat);
        if (lifted.size() >= 3) {
            // Shade on the uncovered page just beyond the fold: only the band it reaches.
            P mid{(top.x + bottom.x) / 2, (top.y + bottom.y) / 2};
            double reach = 0.08 * W + 40 * q;
            cairo_pattern_t* g =
                cairo_pattern_create_linear(mid.x, mid.y, mid.x + n.x * reach, mid.y + n.y * reach);
            cairo_pattern_add_color_stop_rgba(g, 0, 0, 0, 0, 0.45);
            cairo_pattern_add_color_stop_rgba(g, 1, 0, 0, 0, 0);
            cairo_set_source(cr, g);
            fillPolygon(cr, clipBelow(lifted, mid, n, reach));
            cairo_pattern_destroy(g);

            // The back of the lifted part, folded over onto the page.
            std::vector<P> flap;
            for (auto& p : lifted)
                flap.push_back(mirror(p, bottom, u));
            // Mirror about the fold: the linear part is 2uu^T - I, fixed at `bottom`; a mirror
            // is its own inverse, so it also maps the flap back onto the page.
            cairo_matrix_t m;
            double xx = 2 * u.x * u.x - 1, xy = 2 * u.x * u.y, yy = 2 * u.y * u.y - 1;
            cairo_matrix_init(&m, xx, xy, xy, yy, bottom.x - (xx * bottom.x + xy * bottom.y),
                              bottom.y - (xy * bottom.x + yy * bottom.y));
            cairo_pattern_t* back = cairo_pattern_create_for_surface(page);
            cairo_pattern_set_matrix(back, &m);
            // Under the paper a fifth of it shows: nearest texels halve the cost of the flap.
            cairo_pattern_set_filter(back, CAIRO_FILTER_FAST);
            cairo_set_source(cr, back);
            fillPolygon(cr, flap);
            cairo_pattern_destroy(back);
            cairo_set_source_rgba(cr, 0.96, 0.94, 0.9, 0.82);  // paper
            fillPolygon(cr, flap);
            // Light falls on the curl: darker in the crease, brighter toward the free edge, and
            // an even faint shade beyond the gradient's reach.
            double reach2 = 0.25 * W * e + 20;
            P away{-n.x, -n.y};
            cairo_pattern_t* s2 = cairo_pattern_create_linear(mid.x, mid.y, mid.x - n.x * reach2,
                                                              mid.y - n.y * reach2);
            cairo_pattern_add_color_stop_rgba(s2, 0, 0, 0, 0, 0.3);
            cairo_pattern_add_color_stop_rgba(s2, 0.5, 1, 1, 1, 0.15);
            cairo_pattern_add_color_stop_rgba(s2, 1, 0, 0, 0, 0.08);
            cairo_set_source(cr, s2);
            fillPolygon(cr, clipBelow(flap, mid, away, reach2));
            cairo_pattern_destroy(s2);
            cairo_set_source_rgba(cr, 0, 0, 0, 0.08);
            fillPolygon(cr, clipBelow(flap, mid, n, -reach2));
            // A thin edge line along the flap's free border.
            polygon(cr, flap);
            cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
        }
        cairo_restore(cr);
    }
    cairo->recycleLayer(page);
}

}  // namespace pn
