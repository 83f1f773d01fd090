// The page turn: the turning page peels from its lower-right corner, its back (paper with the
// picture showing faintly through) folds over the page, and the page underneath is shaded near
// the fold. A backward turn runs the same peel in reverse with the new page.
//
// Drawn through the renderer interface alone: the top page into a render target of the frame's
// size (kept for the whole turn), the page underneath where it can show, then triangles: the
// flat part of the top page from the render target, the shade beyond the fold (black, its
// alpha falling away from the fold), the flap (the page mirrored about the fold) with paper and
// light over it as colours per corner, and a thin line along the flap's edge.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "core/Renderer.h"
#include "core/Scene.h"
#include "nodes/Texture2D.h"

namespace pn {

namespace {

// The geometry is worked out in the frame's pixels, y down from the top edge.
struct P {
    double x, y;
};
using Poly = std::vector<P>;

// Mirror of point q about the line through a with unit direction u.
P mirror(P q, P a, P u) {
    double dx = q.x - a.x, dy = q.y - a.y;
    double d = dx * u.x + dy * u.y;
    return {a.x + 2 * d * u.x - dx, a.y + 2 * d * u.y - dy};
}

// Clips a convex polygon to one side of the directed line a->b.
Poly clipHalf(const Poly& poly, P a, P b, bool keepLeft) {
    auto side = [&](P p) {
        double s = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        return keepLeft ? s : -s;
    };
    Poly out;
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

// The part of a convex polygon where f(p) = (p - o) . d lies within [lo, hi].
Poly between(const Poly& poly, P o, P d, double lo, double hi) {
    P along{-d.y, d.x};  // the left of a line along `along` is where f is smaller
    P a{o.x + d.x * lo, o.y + d.y * lo};
    Poly part = clipHalf(poly, a, {a.x + along.x, a.y + along.y}, false);
    P b{o.x + d.x * hi, o.y + d.y * hi};
    return clipHalf(part, b, {b.x + along.x, b.y + along.y}, true);
}

// Whole pixels around a polygon, `margin` more on each side, within w x h: x0, y0, x1, y1.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
    void add(const Box& o) {
        if (o.empty()) return;
        if (empty()) {
            *this = o;
            return;
        }
        x0 = std::min(x0, o.x0), y0 = std::min(y0, o.y0);
        x1 = std::max(x1, o.x1), y1 = std::max(y1, o.y1);
    }
};

Box boxOf(const Poly& poly, int w, int h, int margin) {
    Box b;
    if (poly.size() < 3) return b;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const P& p : poly) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    b.x0 = std::max(0, static_cast<int>(std::floor(x0)) - margin);
    b.y0 = std::max(0, static_cast<int>(std::floor(y0)) - margin);
    b.x1 = std::min(w, static_cast<int>(std::ceil(x1)) + margin);
    b.y1 = std::min(h, static_cast<int>(std::ceil(y1)) + margin);
    return b;
}

// Rows of a convex polygon in this many bands, each clipped to its own columns, for the page
// underneath: a band costs one more visit of the page, and the boxes follow the slant of the
// fold more closely than one box would.
const int kUnderBands = 2;

std::vector<Box> bandBoxes(const Poly& poly, int w, int h, int margin) {
    std::vector<Box> out;
    Box all = boxOf(poly, w, h, margin);
    if (all.empty()) return out;
    int rows = all.y1 - all.y0;
    for (int i = 0; i < kUnderBands; ++i) {
        int y0 = all.y0 + rows * i / kUnderBands, y1 = all.y0 + rows * (i + 1) / kUnderBands;
        if (y0 >= y1) continue;
        Poly band = clipHalf(clipHalf(poly, {0, static_cast<double>(y0 - margin)},
                                      {1, static_cast<double>(y0 - margin)}, true),
                             {0, static_cast<double>(y1 + margin)},
                             {1, static_cast<double>(y1 + margin)}, false);
        Box b = boxOf(band, w, h, margin);
        b.y0 = std::max(b.y0, y0), b.y1 = std::min(b.y1, y1);
        if (!b.empty()) out.push_back(b);
    }
    return out;
}

// The light on the curl and the paper under it, along the light's gradient (0: in the crease,
// 1: at its reach and beyond): light over paper, premultiplied, alpha last.
struct Premultiplied {
    double r, g, b, a;
};

Premultiplied backAt(double t) {
    const double paper[4] = {0.82, 0.96, 0.94, 0.9};  // alpha, then straight r, g, b
    // Darker in the crease, brighter toward the free edge, a faint shade at its reach.
    const double stops[3][5] = {
        {0, 0.3, 0, 0, 0}, {0.5, 0.15, 1, 1, 1}, {1, 0.08, 0, 0, 0}};  // at, a, r, g, b
    t = std::clamp(t, 0.0, 1.0);
    int k = t <= 0.5 ? 0 : 1;
    double f = (t - stops[k][0]) / (stops[k + 1][0] - stops[k][0]);
    double light[4];
    for (int c = 0; c < 4; ++c)
        light[c] = stops[k][c + 1] + (stops[k + 1][c + 1] - stops[k][c + 1]) * f;
    double la = light[0], pa = paper[0];
    auto over = [&](int c) { return la * light[c] + (1 - la) * pa * paper[c]; };
    return {over(1), over(2), over(3), la + (1 - la) * pa};
}

Color4B straight(const Premultiplied& c) {
    auto level = [](double v) {
        return static_cast<uint8_t>(std::clamp(std::lround(v * 255), 0L, 255L));
    };
    if (c.a <= 0) return Color4B(0, 0, 0, 0);
    return Color4B(level(c.r / c.a), level(c.g / c.a), level(c.b / c.a), level(c.a));
}

// The light's gradient is cut at these steps so that colours interpolated between corners
// follow it closely (light over paper is not linear within a stop).
const int kBackSteps = 4;

// Draws through a renderer the target's pixels, y down, map into points of the target.
struct Canvas {
    Renderer* r;
    double sx, sy, h;  // pixels per point, the target's height in pixels
    Vec2 point(P p) const {
        return Vec2(static_cast<float>(p.x / sx), static_cast<float>((h - p.y) / sy));
    }
    Rect rect(const Box& b) const {
        return Rect(static_cast<float>(b.x0 / sx), static_cast<float>((h - b.y1) / sy),
                    static_cast<float>((b.x1 - b.x0) / sx), static_cast<float>((b.y1 - b.y0) / sy));
    }
    // A convex polygon as a fan of triangles.
    void fan(const Poly& poly, std::vector<TexVertex>& v, std::vector<uint16_t>& idx) const {
        if (poly.size() < 3) return;
        auto base = static_cast<uint16_t>(v.size());
        for (size_t i = 1; i + 1 < poly.size(); ++i)
            for (size_t k : {size_t(0), i, i + 1})
                idx.push_back(static_cast<uint16_t>(base + k));
        for (const P& p : poly)
            v.push_back({point(p), Vec2(0, 0)});
    }
};

bool normalBlend(const BlendFunc& b) {
    return (b.src == BlendFunc::ONE || b.src == BlendFunc::SRC_ALPHA) &&
           b.dst == BlendFunc::ONE_MINUS_SRC_ALPHA;
}

// Whether drawing with a blend can lower the alpha of what is there (erasing, replacing).
bool lowersAlpha(const BlendFunc& b) {
    return b.dst == BlendFunc::ZERO || (b.src == BlendFunc::ZERO && b.dst != BlendFunc::ONE);
}

// Looks at how a scene draws: whether its first drawing covers the whole target (`page`, in
// target points) with opaque colour — a fill, or an opaque picture drawn unturned — and nothing
// after it erases, replaces or clears. Then nothing under the page can show through it.
class OpaqueProbe : public Renderer {
  public:
    explicit OpaqueProbe(Rect page) : _page(page) {}
    bool opaque() const { return _opaque; }

    void fillRect(const AffineTransform& t, const Rect& rect, const Color4B& color,
                  const BlendFunc& blend) override {
        Vec2 c[4] = {rect.origin, Vec2(rect.getMaxX(), rect.getMinY()),
                     Vec2(rect.getMinX(), rect.getMaxY()), Vec2(rect.getMaxX(), rect.getMaxY())};
        see(blend, [&] { return color.a == 255 && normalBlend(blend) && covers(t, c); });
    }
    void drawQuad(const AffineTransform& t, Texture2D* texture, const TexQuad& quad,
                  const Color4B& color, const BlendFunc& blend) override {
        Vec2 c[4] = {quad.bl.position, quad.br.position, quad.tl.position, quad.tr.position};
        see(blend, [&] {
            return texture && color.a == 255 && normalBlend(blend) && covers(t, c) &&
                   texture->isKnownOpaque();
        });
    }
    void drawQuads(const AffineTransform&, Texture2D*, const TexQuad*, const Color4B*, size_t,
                   const BlendFunc& blend) override {
        see(blend);
    }
    void drawTriangles(const AffineTransform&, Texture2D*, const TexVertex*, size_t,
                       const uint16_t*, size_t, const Color4B&, const BlendFunc& blend) override {
        see(blend);
    }
    void drawPolygon(const AffineTransform&, const Vec2*, size_t, const Color4B&, float,
                     const Color4B&, const BlendFunc& blend) override {
        see(blend);
    }
    void drawDot(const AffineTransform&, const Vec2&, float, const Color4B&,
                 const BlendFunc& blend) override {
        see(blend);
    }
    void drawSegment(const AffineTransform&, const Vec2&, const Vec2&, float, const Color4B&,
                     const BlendFunc& blend) override {
        see(blend);
    }
    void clear(const Color4B&) override { _decided = true, _opaque = false; }
    void pushRenderTarget(Texture2D*) override { _decided = true, _opaque = false; }
    void pushClipRect(const AffineTransform&, const Rect&) override { see(BlendFunc{}); }
    void beginStencil(float, bool) override { see(BlendFunc{}); }

  private:
    // One drawing: the first decides (by `covering`; nothing else covers), any may undo it.
    void see(const BlendFunc& blend, const std::function<bool()>& covering = nullptr) {
        if (!_decided) {
            _decided = true;
            _opaque = covering && covering();
        }
        if (lowersAlpha(blend)) _opaque = false;
    }
    // Whether the four corners (bl, br, tl, tr) under `t` make an upright rectangle holding the
    // page.
    bool covers(const AffineTransform& t, const Vec2 (&c)[4]) const {
        Vec2 bl = t.apply(c[0]), br = t.apply(c[1]), tl = t.apply(c[2]), tr = t.apply(c[3]);
        bool upright = bl.y == br.y && tl.y == tr.y && bl.x == tl.x && br.x == tr.x;
        if (!upright) return false;
        float x0 = std::min(bl.x, br.x), x1 = std::max(bl.x, br.x);
        float y0 = std::min(bl.y, tl.y), y1 = std::max(bl.y, tl.y);
        return x0 <= _page.getMinX() && x1 >= _page.getMaxX() && y0 <= _page.getMinY() &&
               y1 >= _page.getMaxY();
    }
    Rect _page;
    bool _decided = false, _opaque = false;
};

}  // namespace

TransitionPageTurn::~TransitionPageTurn() {
    safeRelease(_page);
}

void TransitionPageTurn::onExit() {
    TransitionScene::onExit();
    safeRelease(_page);
}

void TransitionPageTurn::drawScenes(Renderer* renderer, const AffineTransform& parentTransform) {
    float progress = getProgress();
    Scene* under = _backwards ? _outScene : _inScene;
    Scene* over = _backwards ? _inScene : _outScene;
    double q = _backwards ? 1.0 - progress : progress;  // how far the top page has turned away
    Vec2 density = renderer ? renderer->pixelsPerPoint() : Vec2(1, 1);
    const Size& size = _contentSize;
    int w = static_cast<int>(std::lround(size.width * density.x));
    int h = static_cast<int>(std::lround(size.height * density.y));
    // At the very start (q = 0) the whole top page lies flat: drawn as below, the page under it
    // shows only where the top page lets it through.
    if (!renderer || !over || q < 0 || q >= 1 || w <= 0 || h <= 0 || w > 16384 || h > 16384) {
        if (under) under->visit(renderer, parentTransform);
        if (over && q < 1) over->visit(renderer, parentTransform);
        return;
    }
    const double W = w, H = h;

    // The fold line runs from the top edge to the bottom edge and sweeps right to left; its
    // bottom end leads, so the lower-right corner lifts first.
    double e = 1 - q;
    P bottom{e * 1.2 * W, H}, top{e * 1.2 * W + 0.35 * W * e, 0};
    double len = std::hypot(top.x - bottom.x, top.y - bottom.y);
    P u{(top.x - bottom.x) / len, (top.y - bottom.y) / len};
    P n{u.y, -u.x};  // normal of the fold, pointing to the lifted side
    if (n.x < 0) n = {-n.x, -n.y};

    const Poly pageRect{{0, 0}, {W, 0}, {W, H}, {0, H}};
    // `flat`: the part of the page still lying down (on the side of the left edge).
    P probe{0, H / 2};
    double side =
        (top.x - bottom.x) * (probe.y - bottom.y) - (top.y - bottom.y) * (probe.x - bottom.x);
    Poly flat = clipHalf(pageRect, bottom, top, side >= 0);
    Poly lifted = clipHalf(pageRect, bottom, top, side < 0);
    if (flat.size() < 3) flat.clear();
    if (lifted.size() < 3) lifted.clear();
    // The back of the lifted part, folded over onto the page, and the part of the lifted page
    // that it shows on screen (the rest of the flap lies beyond the edges).
    Poly flap, shown = lifted;
    for (const P& p : lifted)
        flap.push_back(mirror(p, bottom, u));
    if (!lifted.empty()) {
        Poly screen;
        for (const P& p : pageRect)
            screen.push_back(mirror(p, bottom, u));
        P c = mirror({W / 2, H / 2}, bottom, u);
        for (size_t i = 0; i < screen.size() && shown.size() >= 3; ++i) {
            P a = screen[i], b = screen[(i + 1) % screen.size()];
            double inside = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
            shown = clipHalf(shown, a, b, inside >= 0);
        }
    }

    // The top page, drawn only where it is seen: lying flat, or through the back of the flap
    // (whose smoothed edge reads texels a pixel or two past `shown`).
    if (!_page || _page->getPixelsWide() != w || _page->getPixelsHigh() != h) {
        safeRelease(_page);
        _page = new Texture2D();
        _page->initWithData(nullptr, w, h);
    }
    const Canvas canvas{renderer, density.x, density.y, H};
    Box seen = boxOf(flat, w, h, 1);
    seen.add(boxOf(shown, w, h, 2));
    // The render target's points: its pixels over the content scale (the frame's may differ).
    Size rt = _page->getContentSize();
    double kx = rt.width / size.width, ky = rt.height / size.height;
    const Canvas inPage{renderer, w / rt.width, h / rt.height, H};
    AffineTransform toPage = parentTransform;
    if (kx != 1 || ky != 1)
        toPage = parentTransform.concat(
            AffineTransform{static_cast<float>(kx), 0, 0, static_cast<float>(ky), 0, 0});
    // Whether the top page covers everything under it: then nothing of the last frame's
    // picture is left to clear, and the page underneath need not show through the flat part.
    OpaqueProbe probePage(Rect(0, 0, size.width, size.height));
    over->visit(&probePage, parentTransform);
    const bool opaque = probePage.opaque();
    renderer->pushRenderTarget(_page);
    if (!seen.empty()) {
        Rect r = inPage.rect(seen);
        renderer->pushClipRect(AffineTransform::IDENTITY, r);
        if (!opaque)
            renderer->fillRect(AffineTransform::IDENTITY, r, Color4B(0, 0, 0, 0),
                               BlendFunc{BlendFunc::ONE, BlendFunc::ZERO});
        over->visit(renderer, toPage);
        renderer->popClipRect();
    }
    renderer->popRenderTarget();

    // The page underneath shows where the top page has lifted, and where the flat part lets it
    // through unless the top page is known to cover it all.
    if (under) {
        std::vector<Box> where = bandBoxes(lifted, w, h, 1);
        if (!opaque && !flat.empty()) where = {boxOf(pageRect, w, h, 0)};
        for (const Box& b : where) {
            renderer->pushClipRect(AffineTransform::IDENTITY, canvas.rect(b));
            under->visit(renderer, parentTransform);
            renderer->popClipRect();
        }
    }

    std::vector<TexVertex> v;
    std::vector<uint16_t> idx;
    // Texture coordinates of corners that show the page pixel `at`.
    auto texel = [&](size_t from, const Poly& at) {
        for (size_t i = 0; i < at.size(); ++i)
            v[from + i].texCoord =
                Vec2(static_cast<float>(at[i].x / W), static_cast<float>(at[i].y / H));
    };
    // The page still lying flat.
    canvas.fan(flat, v, idx);
    texel(0, flat);
    if (!idx.empty())
        renderer->drawTriangles(AffineTransform::IDENTITY, _page, v.data(), v.size(), idx.data(),
                                idx.size(), Color4B::WHITE, BlendFunc::ALPHA_PREMULTIPLIED);
    if (lifted.empty() || flap.size() < 3) return;

    // Shade on the uncovered page just beyond the fold: black, its alpha falling to nothing
    // `reach` pixels along the fold's normal.
    P mid{(top.x + bottom.x) / 2, (top.y + bottom.y) / 2};
    double reach = 0.08 * W + 40 * q;
    const double shade = 0.45;
    v.clear();
    idx.clear();
    Poly strip = between(pageRect, mid, n, 0, reach);
    canvas.fan(strip, v, idx);
    for (size_t i = 0; i < strip.size(); ++i) {
        double d = (strip[i].x - mid.x) * n.x + (strip[i].y - mid.y) * n.y;
        double a = shade * (1 - std::clamp(d / reach, 0.0, 1.0));
        v[i].color = Color4B(0, 0, 0, static_cast<uint8_t>(std::lround(a * 255)));
    }
    if (!idx.empty())
        renderer->drawTriangles(AffineTransform::IDENTITY, nullptr, v.data(), v.size(), idx.data(),
                                idx.size(), Color4B::WHITE, BlendFunc::ALPHA_NON_PREMULTIPLIED);

    // The flap: the page mirrored about the fold (a mirror is its own inverse, so a corner of
    // the flap shows the page where the corner lies mirrored back).
    // A triangle goes as four corners, the midpoint of an edge added: one four-cornered
    // outline of one mapping, which a renderer may draw as one shape.
    Poly flapCorners = flap, liftedCorners = lifted;
    if (flap.size() == 3) {
        auto half = [](P a, P b) { return P{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
        flapCorners.insert(flapCorners.begin() + 2, half(flap[1], flap[2]));
        liftedCorners.insert(liftedCorners.begin() + 2, half(lifted[1], lifted[2]));
    }
    v.clear();
    idx.clear();
    canvas.fan(flapCorners, v, idx);
    texel(0, liftedCorners);
    renderer->drawTriangles(AffineTransform::IDENTITY, _page, v.data(), v.size(), idx.data(),
                            idx.size(), Color4B::WHITE, BlendFunc::ALPHA_PREMULTIPLIED);
    // Paper and light over it, in steps of the light's gradient, which runs from the fold
    // into the flap over `lightReach` pixels. With C the light over the paper, C over the
    // mirrored page is the light over the paper over the page.
    double lightReach = 0.25 * W * e + 20;
    P away{-n.x, -n.y};
    v.clear();
    idx.clear();
    for (int k = 1; k <= kBackSteps + 1; ++k) {
        // The last step is the flap beyond the light's reach.
        double lo = k == 1 ? -1e9 : static_cast<double>(k - 1) / kBackSteps * lightReach;
        double hi = k > kBackSteps ? 1e9 : static_cast<double>(k) / kBackSteps * lightReach;
        Poly part = between(flap, mid, away, lo, hi);
        if (part.size() < 3) continue;
        size_t from = v.size();
        canvas.fan(part, v, idx);
        for (size_t i = 0; i < part.size(); ++i) {
            double t = ((part[i].x - mid.x) * away.x + (part[i].y - mid.y) * away.y) / lightReach;
            v[from + i].color = straight(backAt(t));
        }
    }
    if (!idx.empty())
        renderer->drawTriangles(AffineTransform::IDENTITY, nullptr, v.data(), v.size(), idx.data(),
                                idx.size(), Color4B::WHITE, BlendFunc::ALPHA_NON_PREMULTIPLIED);
    // A thin edge line along the flap's border.
    std::vector<Vec2> edge;
    for (const P& p : flap)
        edge.push_back(canvas.point(p));
    renderer->drawPolygon(AffineTransform::IDENTITY, edge.data(), edge.size(), Color4B(0, 0, 0, 0),
                          static_cast<float>(1 / density.x), Color4B(0, 0, 0, 64),
                          BlendFunc::ALPHA_NON_PREMULTIPLIED);
}

}  // namespace pn
