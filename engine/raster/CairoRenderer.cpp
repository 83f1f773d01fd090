#include "raster/CairoRenderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "base/Log.h"
#include "core/Director.h"
#include "core/Node.h"
#include "core/Scene.h"
#include "nodes/Texture2D.h"
#include "raster/MeshSeams.h"
#include "raster/RenderDrivers.h"
#include "raster/ShadedTriangles.h"
#include "raster/StencilCache.h"
#include "raster/SurfacePool.h"
#include "raster/TexturedShape.h"
#include "raster/TextureSurfaces.h"

namespace pn {

namespace {

// -1: draw nothing.
int operatorFor(const BlendFunc& b) {
    using F = BlendFunc;
    if (b.src == F::ZERO && b.dst == F::ONE) return -1;
    if (b.src == F::ZERO && b.dst == F::ONE_MINUS_SRC_ALPHA) return CAIRO_OPERATOR_DEST_OUT;
    if (b.dst == F::ONE) return CAIRO_OPERATOR_ADD;
    if (b.src == F::ONE && b.dst == F::ZERO) return CAIRO_OPERATOR_SOURCE;
    if (b.src == F::DST_COLOR) return CAIRO_OPERATOR_MULTIPLY;
    if (b.src == F::ONE && b.dst == F::ONE_MINUS_SRC_COLOR) return CAIRO_OPERATOR_SCREEN;
    return CAIRO_OPERATOR_OVER;
}

cairo_matrix_t toCairo(const AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

}  // namespace

struct CairoRenderer::Target {
    enum Kind { FRAME, TEXTURE, STENCIL, CONTENT };
    Kind kind = FRAME;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    int width = 0, height = 0;
    double sx = 1, sy = 1;  // points to pixels
    Texture2D* texture = nullptr;
    float threshold = 1;
    bool inverted = false;
    cairo_surface_t* mask = nullptr;
    int clips = 0;
    // The device pixels drawing can have touched (inkAll: anywhere), kept for stencils and
    // bounded content.
    bool inkAll = false;
    double inkX0 = 1e300, inkY0 = 1e300, inkX1 = -1e300, inkY1 = -1e300;
    // A content target whose stencil has ink only in this box of whole pixels: the rest of it
    // does not show.
    bool bounded = false;
    int boxX = 0, boxY = 0, boxW = 0, boxH = 0;
    bool tracksInk() const { return kind == STENCIL || (kind == CONTENT && bounded); }
    // A content target's stencil, not yet made its mask (its ink box is the content's box).
    std::unique_ptr<Target> pendingStencil;

    // Draws into `reuse` as it stands when given (its pixels are wanted, or it is clean
    // already), else into a new surface.
    Target(Kind k, int w, int h, double sx_, double sy_, cairo_surface_t* reuse = nullptr)
        : kind(k), width(w), height(h), sx(sx_), sy(sy_) {
        surface =
            reuse ? reuse
                  : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, w), std::max(1, h));
        cr = cairo_create(surface);
    }
    void addInk(double x0, double y0, double x1, double y1) {
        inkX0 = std::min(inkX0, x0);
        inkY0 = std::min(inkY0, y0);
        inkX1 = std::max(inkX1, x1);
        inkY1 = std::max(inkY1, y1);
    }
    ~Target() {
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
        if (mask) cairo_surface_destroy(mask);
        safeRelease(texture);
    }
    cairo_matrix_t pointMatrix() const {
        cairo_matrix_t m;
        cairo_matrix_init(&m, sx, 0, 0, -sy, 0, height);
        return m;
    }
    void apply(const AffineTransform& t) const {
        cairo_matrix_t n = toCairo(t), p = pointMatrix(), full;
        cairo_matrix_multiply(&full, &n, &p);
        cairo_set_matrix(cr, &full);
    }
};

CairoRenderer::CairoRenderer(int pixelsWide, int pixelsHigh, Size designSize)
    : _width(std::max(1, pixelsWide)),
      _height(std::max(1, pixelsHigh)),
      _designSize(designSize),
      _shapes(std::make_unique<raster::TexturedShapes>()),
      _clean(std::make_unique<raster::SurfacePool>(4)),
      _stencils(std::make_unique<raster::StencilCache>()),
      _shade(std::make_unique<raster::ShadeScratch>()) {
    if (_designSize.width <= 0 || _designSize.height <= 0)
        _designSize = Director::getInstance()->getVisibleSize();
    if (_designSize.width <= 0 || _designSize.height <= 0) _designSize = Size(1024, 614);
    _targets.push_back(std::make_unique<Target>(
        Target::FRAME, _width, _height, _width / _designSize.width, _height / _designSize.height));
    Texture2D::setPreferredLayout(raster::kSurfaceLayout);
    // The frame's memory is mapped on its first write; writing it here keeps those page faults
    // (about 1.5 ms at 1024 x 614) out of the first frame. Cleared after: clearing a surface
    // that was never drawn on writes nothing.
    clear(Color4B(0, 0, 0, 255));
    clear(Color4B(0, 0, 0, 0));
}

namespace {
template <class T>
void inkBox(const T& t, int w, int h, int* x0, int* y0, int* x1, int* y1);
}  // namespace

// What the stencil being drawn (or its content) has drawn so far, while a kept picture may
// still serve it.
struct CairoRenderer::StencilRecord {
    Target* stencil = nullptr;  // while the stencil is drawn
    Target* content = nullptr;  // then while its content is
    bool keepable = true;
    bool holding = false;  // the content's quads wait for endStencil
    // The stencil's quads wait too, undrawn while a kept picture may serve instead.
    bool stencilHeld = false;
    raster::StencilDrawing drawing;
};

CairoRenderer::~CairoRenderer() = default;

CairoRenderer::Target& CairoRenderer::top() const {
    return *_targets.back();
}

cairo_surface_t* CairoRenderer::surfaceOf(Texture2D* texture) {
    return texture ? raster::plainSurface(texture) : nullptr;
}

void CairoRenderer::noteInk(const AffineTransform& transform, const Vec2* points, size_t n,
                            double pad) const {
    Target& t = top();
    if (!t.tracksInk() || t.inkAll) return;
    cairo_matrix_t m = toCairo(transform), p = t.pointMatrix(), full;
    cairo_matrix_multiply(&full, &m, &p);
    // A disc of `pad` points spans at most this much on each device axis; antialiasing, filtering
    // and the seams pushed out between triangles reach a few pixels further.
    double px = pad * (std::fabs(full.xx) + std::fabs(full.xy)) + 4;
    double py = pad * (std::fabs(full.yx) + std::fabs(full.yy)) + 4;
    for (size_t i = 0; i < n; ++i) {
        double x = points[i].x, y = points[i].y;
        cairo_matrix_transform_point(&full, &x, &y);
        if (!std::isfinite(x) || !std::isfinite(y)) {
            t.inkAll = true;
            return;
        }
        t.addInk(x - px, y - py, x + px, y + py);
    }
}

void CairoRenderer::pushTarget(std::unique_ptr<Target> t) {
    _targets.push_back(std::move(t));
}

std::unique_ptr<CairoRenderer::Target> CairoRenderer::popTarget() {
    if (_targets.size() <= 1) return nullptr;
    auto t = std::move(_targets.back());
    _targets.pop_back();
    while (t->clips > 0) {  // clips left open inside the target end with it
        cairo_restore(t->cr);
        --t->clips;
    }
    return t;
}

bool CairoRenderer::geometryOnly() const {
    const Target& t = top();
    return t.kind == Target::STENCIL && t.threshold >= 1;
}

void CairoRenderer::render(Node* node, const Color4B& background) {
    renderFrame(*this, node, background);
}

void CairoRenderer::beginFrame() {
    if (_targets.size() > 1) {
        log("CairoRenderer: %zu targets left pushed; dropped", _targets.size() - 1);
        while (_targets.size() > 1)
            popTarget();
    }
    _record.reset();
    _stencils->startFrame();
    Target& f = top();
    while (f.clips > 0) {
        cairo_restore(f.cr);
        --f.clips;
    }
}

void CairoRenderer::drawNode(Node* node, const AffineTransform& parentTransform) {
    if (node) node->visit(this, parentTransform);
}

Image CairoRenderer::toImage() const {
    cairo_surface_t* s = _targets.front()->surface;
    cairo_surface_flush(s);
    Image img(_width, _height);
    raster::surfaceToRgba(s, img.rgba.data());
    img.unpremultiply();
    return img;
}

bool CairoRenderer::writePng(const std::string& path) const {
    cairo_surface_t* s = _targets.front()->surface;
    cairo_surface_flush(s);
    cairo_status_t st = cairo_surface_write_to_png(s, path.c_str());
    if (st != CAIRO_STATUS_SUCCESS) {
        log("CairoRenderer: cannot write \"%s\": %s", path.c_str(), cairo_status_to_string(st));
        return false;
    }
    return true;
}

// --- drawing --------------------------------------------------------------------------------

void CairoRenderer::fillRect(const AffineTransform& transform, const Rect& rect,
                             const Color4B& color, const BlendFunc& blend) {
    Vec2 pts[4] = {rect.origin, Vec2(rect.getMaxX(), rect.getMinY()),
                   Vec2(rect.getMaxX(), rect.getMaxY()), Vec2(rect.getMinX(), rect.getMaxY())};
    drawPolygon(transform, pts, 4, color, 0, Color4B(0, 0, 0, 0), blend);
}

namespace {
void setColor(cairo_t* cr, const Color4B& c, bool geometry) {
    if (geometry)
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
    else
        cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}
}  // namespace

unsigned CairoRenderer::keptStencilsShown() const {
    return _stencils->shown();
}

void CairoRenderer::setOneShapeQuads(bool on) {
    _shapes->oneShape = on;
}

void CairoRenderer::setSampleTurnedPictures(bool on) {
    _shapes->sampleTurned = on;
}

// Saves the state and sets the node transform and operator for one or more shapes.
void CairoRenderer::beginTextured(const AffineTransform& transform, int op) {
    Target& t = top();
    cairo_save(t.cr);
    t.apply(transform);
    cairo_set_operator(t.cr, static_cast<cairo_operator_t>(op));
}

void CairoRenderer::drawQuad(const AffineTransform& transform, Texture2D* texture,
                             const TexQuad& quad, const Color4B& color, const BlendFunc& blend) {
    if (!_shapes->oneShape) {
        TexVertex v[4] = {quad.bl, quad.br, quad.tr, quad.tl};
        static const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
        drawTriangles(transform, texture, v, 4, idx, 6, color, blend);
        return;
    }
    drawQuads(transform, texture, &quad, &color, 1, blend);
}

void CairoRenderer::drawQuads(const AffineTransform& transform, Texture2D* texture,
                              const TexQuad* quads, const Color4B* colors, size_t count,
                              const BlendFunc& blend) {
    if (_record && _record->keepable && _shapes->oneShape && texture && quads && colors && count) {
        StencilRecord& r = *_record;
        Target* t = &top();
        if (t == r.stencil || t == r.content) {
            raster::QuadCall q{transform,
                               texture,
                               texture->getVersion(),
                               texture->isAntiAlias(),
                               blend,
                               std::vector<TexQuad>(quads, quads + count),
                               std::vector<Color4B>(colors, colors + count)};
            if (t == r.content && r.holding) {
                r.drawing.contentCalls.push_back(std::move(q));
                return;
            }
            if (t == r.stencil) {
                r.drawing.stencilCalls.push_back(std::move(q));
                if (r.stencilHeld) return;
            }
        }
    }
    drawQuadsNow(transform, texture, quads, colors, count, blend);
}

void CairoRenderer::drawHeldStencil(StencilRecord& r) {
    if (!r.stencilHeld) return;
    r.stencilHeld = false;
    if (r.stencil) {  // still drawing the stencil: it is the top target
        for (const raster::QuadCall& q : r.drawing.stencilCalls)
            drawQuadsNow(q.transform, q.texture, q.quads.data(), q.colors.data(), q.quads.size(),
                         q.blend);
        return;
    }
    // The content is begun (the top target) and the stencil waits in it. The content was
    // clipped to the box the kept picture foretold; it is clipped to the stencil's own ink now
    // (nothing of the content is drawn yet).
    std::unique_ptr<Target> content = std::move(_targets.back());
    _targets.pop_back();
    pushTarget(std::move(content->pendingStencil));
    for (const raster::QuadCall& q : r.drawing.stencilCalls)
        drawQuadsNow(q.transform, q.texture, q.quads.data(), q.colors.data(), q.quads.size(),
                     q.blend);
    content->pendingStencil = std::move(_targets.back());
    _targets.pop_back();
    Target& st = *content->pendingStencil;
    cairo_surface_flush(st.surface);
    int w = cairo_image_surface_get_width(st.surface);
    int h = cairo_image_surface_get_height(st.surface);
    int x0 = 0, y0 = 0, x1 = w, y1 = h;
    if (!st.inkAll) inkBox(st, w, h, &x0, &y0, &x1, &y1);
    Target& c = *content;
    if (x0 != c.boxX || y0 != c.boxY || x1 - x0 != c.boxW || y1 - y0 != c.boxH) {
        c.boxX = x0, c.boxY = y0, c.boxW = x1 - x0, c.boxH = y1 - y0;
        cairo_reset_clip(c.cr);
        cairo_rectangle(c.cr, c.boxX, c.boxY, c.boxW, c.boxH);
        cairo_clip(c.cr);
    }
    pushTarget(std::move(content));
}

void CairoRenderer::stopRecording() {
    if (!_record || !_record->keepable) return;
    _record->keepable = false;
    drawHeldStencil(*_record);
    if (!_record->holding) return;
    _record->holding = false;
    std::vector<raster::QuadCall> held = std::move(_record->drawing.contentCalls);
    for (const raster::QuadCall& q : held)  // into the content target, the top one
        drawQuadsNow(q.transform, q.texture, q.quads.data(), q.colors.data(), q.quads.size(),
                     q.blend);
}

void CairoRenderer::drawQuadsNow(const AffineTransform& transform, Texture2D* texture,
                                 const TexQuad* quads, const Color4B* colors, size_t count,
                                 const BlendFunc& blend) {
    if (!_shapes->oneShape) {
        Renderer::drawQuads(transform, texture, quads, colors, count, blend);
        return;
    }
    bool geometry = geometryOnly();
    int op = geometry ? CAIRO_OPERATOR_OVER : operatorFor(blend);
    if (op < 0 || !texture || !quads || !colors || count == 0) return;
    if (texture->getPixelsWide() <= 0 || texture->getPixelsHigh() <= 0) return;
    raster::Shape sh;
    sh.tw = texture->getPixelsWide();
    sh.th = texture->getPixelsHigh();
    bool smooth = texture->isAntiAlias();
    bool begun = false;
    cairo_surface_t* src = nullptr;
    Color4B srcTint;
    for (size_t i = 0; i < count; ++i) {
        const Color4B& c = colors[i];
        if (c.a == 0 && op != CAIRO_OPERATOR_SOURCE && !geometry) continue;
        if (!raster::quadShape(quads[i], sh.tw, sh.th, sh.p, &sh.texels)) continue;
        const TexQuad& q = quads[i];
        sh.whole = q.bl.texCoord == Vec2(0, 1) && q.br.texCoord == Vec2(1, 1) &&
                   q.tl.texCoord == Vec2(0, 0) && q.tr.texCoord == Vec2(1, 0);
        if (!geometry && (!src || c.r != srcTint.r || c.g != srcTint.g || c.b != srcTint.b)) {
            src = raster::tintedSurface(texture, c);
            srcTint = c;
        }
        if (!begun) {
            beginTextured(transform, op);
            begun = true;
        }
        noteInk(transform, sh.p, 4, 0);
        _shapes->draw(top().cr, sh, geometry ? nullptr : src, smooth, geometry ? 255 : c.a);
    }
    if (begun) cairo_restore(top().cr);
}

namespace {
// Whether every vertex an index names carries one colour (set in `*one`); false when none does.
bool oneColour(const TexVertex* vertices, size_t vertexCount, const uint16_t* indices,
               size_t indexCount, Color4B* one) {
    bool any = false;
    for (size_t i = 0; i < indexCount; ++i) {
        if (indices[i] >= vertexCount) continue;
        const Color4B& c = vertices[indices[i]].color;
        if (!any) {
            *one = c;
            any = true;
        } else if (!(c == *one)) {
            return false;
        }
    }
    return any;
}
}  // namespace

void CairoRenderer::drawTriangles(const AffineTransform& transform, Texture2D* texture,
                                  const TexVertex* vertices, size_t vertexCount,
                                  const uint16_t* indices, size_t indexCount, const Color4B& call,
                                  const BlendFunc& blend) {
    stopRecording();
    int op = geometryOnly() ? CAIRO_OPERATOR_OVER : operatorFor(blend);
    if (op < 0 || !vertices || !indices || indexCount < 3) return;
    if (texture && (texture->getPixelsWide() <= 0 || texture->getPixelsHigh() <= 0)) return;
    Color4B one;
    bool uniform = oneColour(vertices, vertexCount, indices, indexCount, &one);
    if (!texture || !uniform) {
        drawShadedTriangles(transform, texture, vertices, vertexCount, indices, indexCount, call,
                            op, uniform ? &one : nullptr);
        return;
    }
    // One colour over the list: the call's colour times it.
    const Color4B color = one == Color4B::WHITE ? call : modulate(call, one);
    if (color.a == 0 && op != CAIRO_OPERATOR_SOURCE && !geometryOnly()) return;
    Target& t = top();
    cairo_t* cr = t.cr;
    bool geometry = geometryOnly();
    double tw = texture->getPixelsWide(), th = texture->getPixelsHigh();

    // One shape per texture mapping, seams between them pushed out (see raster/MeshSeams.h).
    raster::Mesh mesh = raster::meshOf(vertices, vertexCount, indices, indexCount, tw, th);
    if (mesh.triangles.empty()) return;
    for (const raster::MeshTriangle& tri : mesh.triangles)
        noteInk(transform, tri.p, 3, 0);
    Vec2 outline[4];
    if (_shapes->oneShape && raster::quadOutline(mesh, outline)) {
        raster::Shape sh{{outline[0], outline[1], outline[2], outline[3]},
                         raster::toCairo(mesh.groups[0]),
                         tw,
                         th};
        beginTextured(transform, op);
        _shapes->draw(cr, sh, geometry ? nullptr : raster::tintedSurface(texture, color),
                      texture->isAntiAlias(), geometry ? 255 : color.a);
        cairo_restore(cr);
        return;
    }
    double det = std::fabs(transform.a * transform.d - transform.b * transform.c) * t.sx * t.sy;
    std::vector<raster::MeshTriangle> pushed = raster::pushedSeams(mesh, raster::seamGrowth(det));

    cairo_surface_t* src = geometry ? nullptr : raster::tintedSurface(texture, color);
    for (size_t g = 0; g < mesh.groups.size(); ++g) {
        cairo_save(cr);
        t.apply(transform);
        cairo_new_path(cr);
        for (const raster::MeshTriangle& tri : pushed) {
            if (tri.group != g) continue;
            const Vec2* ps = tri.p;
            cairo_move_to(cr, ps[0].x, ps[0].y);
            cairo_line_to(cr, ps[1].x, ps[1].y);
            cairo_line_to(cr, ps[2].x, ps[2].y);
            cairo_close_path(cr);
        }
        cairo_set_operator(cr, static_cast<cairo_operator_t>(op));
        if (geometry) {
            cairo_set_source_rgba(cr, 1, 1, 1, 1);
            cairo_fill(cr);
        } else {
            cairo_clip(cr);
            cairo_pattern_t* pat = cairo_pattern_create_for_surface(src);
            cairo_matrix_t texels = raster::toCairo(mesh.groups[g]);
            cairo_pattern_set_matrix(pat, &texels);
            cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(
                pat, texture->isAntiAlias() ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
            cairo_set_source(cr, pat);
            if (color.a == 255)
                cairo_paint(cr);
            else
                cairo_paint_with_alpha(cr, color.a / 255.0);
            cairo_pattern_destroy(pat);
        }
        cairo_restore(cr);
    }
}

void CairoRenderer::drawShadedTriangles(const AffineTransform& transform, Texture2D* texture,
                                        const TexVertex* vertices, size_t vertexCount,
                                        const uint16_t* indices, size_t indexCount,
                                        const Color4B& call, int op, const Color4B* one) {
    Target& t = top();
    cairo_t* cr = t.cr;
    bool geometry = geometryOnly();
    cairo_matrix_t m = toCairo(transform), p = t.pointMatrix(), full;
    cairo_matrix_multiply(&full, &m, &p);
    double tw = texture ? texture->getPixelsWide() : 1, th = texture ? texture->getPixelsHigh() : 1;
    std::vector<raster::ShadedTriangle> tris;
    double bx0 = 1e300, by0 = 1e300, bx1 = -1e300, by1 = -1e300;
    for (size_t i = 0; i + 2 < indexCount; i += 3) {
        const uint16_t* ix = indices + i;
        if (ix[0] >= vertexCount || ix[1] >= vertexCount || ix[2] >= vertexCount) continue;
        raster::ShadedTriangle tri;
        bool finite = true;
        for (int k = 0; k < 3; ++k) {
            const TexVertex& v = vertices[ix[k]];
            double x = v.position.x, y = v.position.y;
            cairo_matrix_transform_point(&full, &x, &y);
            finite = finite && std::isfinite(x) && std::isfinite(y);
            tri.x[k] = x, tri.y[k] = y;
            Color4B c = modulate(call, v.color);
            tri.color[k][3] = c.a;
            tri.color[k][0] = c.r * c.a / 255.0;
            tri.color[k][1] = c.g * c.a / 255.0;
            tri.color[k][2] = c.b * c.a / 255.0;
        }
        double det = (tri.x[1] - tri.x[0]) * (tri.y[2] - tri.y[0]) -
                     (tri.x[2] - tri.x[0]) * (tri.y[1] - tri.y[0]);
        if (!finite || !(std::fabs(det) > 1e-9)) continue;
        if (texture) {
            // Device pixel to texel: the inverse of the map from texels to device pixels given
            // by the three corners.
            const TexVertex &v0 = vertices[ix[0]], &v1 = vertices[ix[1]], &v2 = vertices[ix[2]];
            double u0 = v0.texCoord.x * tw, w0 = v0.texCoord.y * th;
            double du1 = v1.texCoord.x * tw - u0, dw1 = v1.texCoord.y * th - w0;
            double du2 = v2.texCoord.x * tw - u0, dw2 = v2.texCoord.y * th - w0;
            double dx1 = tri.x[1] - tri.x[0], dy1 = tri.y[1] - tri.y[0];
            double dx2 = tri.x[2] - tri.x[0], dy2 = tri.y[2] - tri.y[0];
            raster::PixelMap& pm = tri.texels;
            pm.xx = (du1 * dy2 - du2 * dy1) / det;
            pm.xy = (du2 * dx1 - du1 * dx2) / det;
            pm.yx = (dw1 * dy2 - dw2 * dy1) / det;
            pm.yy = (dw2 * dx1 - dw1 * dx2) / det;
            pm.x0 = u0 - pm.xx * tri.x[0] - pm.xy * tri.y[0];
            pm.y0 = w0 - pm.yx * tri.x[0] - pm.yy * tri.y[0];
        }
        for (int k = 0; k < 3; ++k) {
            bx0 = std::min(bx0, tri.x[k]), by0 = std::min(by0, tri.y[k]);
            bx1 = std::max(bx1, tri.x[k]), by1 = std::max(by1, tri.y[k]);
        }
        tris.push_back(tri);
    }
    if (tris.empty()) return;
    if (t.tracksInk()) t.addInk(bx0 - 4, by0 - 4, bx1 + 4, by1 + 4);
    // The outline: every triangle in one path, so that shared edges leave no seam.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, static_cast<cairo_operator_t>(op));
    cairo_new_path(cr);
    for (const raster::ShadedTriangle& tri : tris) {
        cairo_move_to(cr, tri.x[0], tri.y[0]);
        cairo_line_to(cr, tri.x[1], tri.y[1]);
        cairo_line_to(cr, tri.x[2], tri.y[2]);
        cairo_close_path(cr);
    }
    if (geometry || (one && !texture)) {
        Color4B c = one ? modulate(call, *one) : call;
        if (!geometry && c.a == 0 && op != CAIRO_OPERATOR_SOURCE) {
            cairo_restore(cr);
            return;
        }
        setColor(cr, c, geometry);
        cairo_fill(cr);
        cairo_restore(cr);
        return;
    }
    // The colours are painted over the device box the outline and the clip leave, a pixel
    // wider for the smoothed edge.
    double cx0, cy0, cx1, cy1;
    cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
    int x0 = static_cast<int>(std::floor(std::max({bx0 - 2, cx0, 0.0})));
    int y0 = static_cast<int>(std::floor(std::max({by0 - 2, cy0, 0.0})));
    int x1 = static_cast<int>(std::ceil(std::min({bx1 + 2, cx1, static_cast<double>(t.width)})));
    int y1 = static_cast<int>(std::ceil(std::min({by1 + 2, cy1, static_cast<double>(t.height)})));
    if (x0 >= x1 || y0 >= y1) {
        cairo_restore(cr);
        return;
    }
    // The target's size at once: shapes that grow frame by frame (a page turning) would
    // otherwise make a new scratch picture each time.
    cairo_surface_t* scratch =
        _shade->atLeast(std::max(x1 - x0, t.width), std::max(y1 - y0, t.height));
    if (!scratch) {
        cairo_restore(cr);
        return;
    }
    raster::ShadePicture pic{reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(scratch)),
                             x1 - x0,
                             y1 - y0,
                             cairo_image_surface_get_stride(scratch) / 4,
                             x0,
                             y0};
    raster::SourcePixels src{};
    if (texture) {
        cairo_surface_t* s = raster::plainSurface(texture);
        cairo_surface_flush(s);
        src = {reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s)),
               cairo_image_surface_get_width(s), cairo_image_surface_get_height(s),
               cairo_image_surface_get_stride(s) / 4};
    }
    raster::shadeTriangles(tris.data(), tris.size(), texture ? &src : nullptr,
                           texture && texture->isAntiAlias(), pic, 1.0);
    cairo_surface_mark_dirty(scratch);
    // Only the box is a source, however large the scratch is: what Cairo does with a source
    // depends on its extent.
    cairo_surface_t* box = cairo_surface_create_for_rectangle(scratch, 0, 0, x1 - x0, y1 - y0);
    cairo_set_source_surface(cr, box, x0, y0);
    cairo_surface_destroy(box);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_fill(cr);
    cairo_restore(cr);
}

void CairoRenderer::drawPolygon(const AffineTransform& transform, const Vec2* points, size_t count,
                                const Color4B& fill, float borderWidth, const Color4B& border,
                                const BlendFunc& blend) {
    stopRecording();
    int op = geometryOnly() ? CAIRO_OPERATOR_OVER : operatorFor(blend);
    if (op < 0 || !points || count < 2) return;
    Target& t = top();
    cairo_t* cr = t.cr;
    bool geometry = geometryOnly();
    noteInk(transform, points, count, borderWidth > 0 ? borderWidth / 2.0 : 0);
    cairo_save(cr);
    t.apply(transform);
    cairo_set_operator(cr, static_cast<cairo_operator_t>(op));
    cairo_new_path(cr);
    cairo_move_to(cr, points[0].x, points[0].y);
    for (size_t i = 1; i < count; ++i)
        cairo_line_to(cr, points[i].x, points[i].y);
    cairo_close_path(cr);
    if (count >= 3 && (fill.a > 0 || op == CAIRO_OPERATOR_SOURCE)) {
        setColor(cr, fill, geometry);
        if (borderWidth > 0 && border.a > 0)
            cairo_fill_preserve(cr);
        else
            cairo_fill(cr);
    }
    if (borderWidth > 0 && border.a > 0) {
        setColor(cr, border, geometry);
        cairo_set_line_width(cr, borderWidth);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void CairoRenderer::drawDot(const AffineTransform& transform, const Vec2& center, float radius,
                            const Color4B& color, const BlendFunc& blend) {
    stopRecording();
    int op = geometryOnly() ? CAIRO_OPERATOR_OVER : operatorFor(blend);
    if (op < 0 || !(radius > 0)) return;
    noteInk(transform, &center, 1, radius);
    Target& t = top();
    cairo_t* cr = t.cr;
    cairo_save(cr);
    t.apply(transform);
    cairo_set_operator(cr, static_cast<cairo_operator_t>(op));
    cairo_new_path(cr);
    cairo_arc(cr, center.x, center.y, radius, 0, 2 * M_PI);
    setColor(cr, color, geometryOnly());
    cairo_fill(cr);
    cairo_restore(cr);
}

void CairoRenderer::drawSegment(const AffineTransform& transform, const Vec2& a, const Vec2& b,
                                float radius, const Color4B& color, const BlendFunc& blend) {
    stopRecording();
    int op = geometryOnly() ? CAIRO_OPERATOR_OVER : operatorFor(blend);
    if (op < 0 || !(radius > 0)) return;
    if (a == b) {
        drawDot(transform, a, radius, color, blend);
        return;
    }
    const Vec2 ends[2] = {a, b};
    noteInk(transform, ends, 2, radius);
    Target& t = top();
    cairo_t* cr = t.cr;
    cairo_save(cr);
    t.apply(transform);
    cairo_set_operator(cr, static_cast<cairo_operator_t>(op));
    cairo_new_path(cr);
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_set_line_width(cr, 2.0 * radius);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    setColor(cr, color, geometryOnly());
    cairo_stroke(cr);
    cairo_restore(cr);
}

void CairoRenderer::clear(const Color4B& color) {
    stopRecording();
    if (top().tracksInk()) top().inkAll = true;
    cairo_t* cr = top().cr;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a / 255.0);
    cairo_paint(cr);
    cairo_restore(cr);
}

// --- targets -------------------------------------------------------------------------------------

Vec2 CairoRenderer::pixelsPerPoint() const {
    const Target& t = top();
    return Vec2(static_cast<float>(t.sx), static_cast<float>(t.sy));
}

void CairoRenderer::pushRenderTarget(Texture2D* texture) {
    stopRecording();
    int w = texture ? texture->getPixelsWide() : 0, h = texture ? texture->getPixelsHigh() : 0;
    Size pts = texture ? texture->getContentSize() : Size(1, 1);
    double sx = pts.width > 0 ? w / pts.width : 1, sy = pts.height > 0 ? h / pts.height : 1;
    // Pixels this renderer drew into the texture before and still holds are drawn on where
    // they are.
    cairo_surface_t* held = texture && w > 0 && h > 0 ? raster::heldSurface(texture) : nullptr;
    if (held) {
        auto t =
            std::make_unique<Target>(Target::TEXTURE, w, h, sx, sy, cairo_surface_reference(held));
        texture->retain();
        t->texture = texture;
        pushTarget(std::move(t));
        return;
    }
    auto t = std::make_unique<Target>(Target::TEXTURE, w, h, sx, sy);
    if (texture && w > 0 && h > 0) {
        texture->retain();
        t->texture = texture;
        // Start from the texture's pixels: drawing adds to what is there.
        cairo_surface_t* cur = raster::plainSurface(texture);
        cairo_save(t->cr);
        cairo_set_operator(t->cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(t->cr, cur, 0, 0);
        cairo_paint(t->cr);
        cairo_restore(t->cr);
    }
    pushTarget(std::move(t));
}

void CairoRenderer::popRenderTarget() {
    if (top().kind != Target::TEXTURE) {
        log("CairoRenderer: popRenderTarget without a pushed render target");
        return;
    }
    auto t = popTarget();
    if (!t || !t->texture) return;
    Texture2D* tex = t->texture;
    if (tex->getPixelsWide() != t->width || tex->getPixelsHigh() != t->height) {
        log("CairoRenderer: a render target's texture changed size while drawn into; dropped");
        return;
    }
    // Read back when something reads the pixels, not at every pop.
    cairo_destroy(t->cr);
    t->cr = nullptr;
    raster::holdSurface(tex, t->surface);
    t->surface = nullptr;
}

void CairoRenderer::pushClipRect(const AffineTransform& transform, const Rect& rect) {
    stopRecording();
    Target& t = top();
    cairo_save(t.cr);
    t.apply(transform);
    cairo_new_path(t.cr);
    cairo_rectangle(t.cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
    cairo_clip(t.cr);
    cairo_identity_matrix(t.cr);
    ++t.clips;
}

void CairoRenderer::popClipRect() {
    Target& t = top();
    if (t.clips <= 0) {
        log("CairoRenderer: popClipRect without a clip");
        return;
    }
    cairo_restore(t.cr);
    --t.clips;
}

namespace {
// A target's ink as whole pixels inside its w x h surface (empty when nothing was drawn).
template <class T>
void inkBox(const T& t, int w, int h, int* x0, int* y0, int* x1, int* y1) {
    if (t.inkX1 < t.inkX0) {
        *x0 = *y0 = *x1 = *y1 = 0;
        return;
    }
    auto clampTo = [](double v, int hi) {
        return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(hi)));
    };
    *x0 = clampTo(std::floor(t.inkX0), w);
    *y0 = clampTo(std::floor(t.inkY0), h);
    *x1 = std::max(*x0, clampTo(std::ceil(t.inkX1), w));
    *y1 = std::max(*y0, clampTo(std::ceil(t.inkY1), h));
}
}  // namespace

void CairoRenderer::beginStencil(float alphaThreshold, bool inverted) {
    stopRecording();  // a stencil inside the recorded one
    const Target& cur = top();
    cairo_surface_t* clean = _clean->take(cur.width, cur.height);
    auto t =
        std::make_unique<Target>(Target::STENCIL, cur.width, cur.height, cur.sx, cur.sy, clean);
    t->threshold = std::isfinite(alphaThreshold) ? alphaThreshold : 1;
    t->inverted = inverted;
    if (!_record && cur.kind != Target::STENCIL && cur.kind != Target::CONTENT) {
        _record = std::make_unique<StencilRecord>();
        _record->stencil = t.get();
        raster::StencilDrawing& d = _record->drawing;
        d.width = cur.width, d.height = cur.height;
        d.sx = cur.sx, d.sy = cur.sy;
        d.threshold = t->threshold;
        // Only a stencil shown through can be served by a kept picture.
        _record->stencilHeld = !inverted;
    }
    pushTarget(std::move(t));
}

// The stencil's mask over (mx, my, mw, mh), from its ink box (x0, y0)-(x1, y1); the stencil's
// surface goes back to the clean ones.
cairo_surface_t* CairoRenderer::stencilMask(Target& st, int x0, int y0, int x1, int y1, int mx,
                                            int my, int mw, int mh) {
    cairo_surface_t* mask =
        cairo_image_surface_create(CAIRO_FORMAT_A8, std::max(1, mw), std::max(1, mh));
    cairo_surface_flush(mask);
    unsigned char* src = cairo_image_surface_get_data(st.surface);
    unsigned char* dst = cairo_image_surface_get_data(mask);
    int ss = cairo_image_surface_get_stride(st.surface), ds = cairo_image_surface_get_stride(mask);
    bool geometry = st.threshold >= 1;
    unsigned limit = static_cast<unsigned>(std::clamp(st.threshold, 0.0f, 1.0f) * 255.0f);
    const unsigned char empty = st.inverted ? 255 : 0;
    for (int y = 0; y < mh; ++y) {
        unsigned char* out = dst + static_cast<long>(y) * ds;
        int sy = my + y;
        if (sy < y0 || sy >= y1) {
            std::memset(out, empty, static_cast<size_t>(mw));
            continue;
        }
        auto* row = reinterpret_cast<const uint32_t*>(src + static_cast<long>(sy) * ss);
        for (int x = 0; x < mw; ++x) {
            int sx = mx + x;
            if (sx < x0 || sx >= x1) {
                out[x] = empty;
                continue;
            }
            unsigned a = row[sx] >> 24;
            unsigned v = geometry ? a : (a > limit ? 255u : 0u);
            out[x] = static_cast<unsigned char>(st.inverted ? 255 - v : v);
        }
    }
    cairo_surface_mark_dirty(mask);
    _clean->keepWiped(st.cr, st.surface, x0, y0, x1 - x0, y1 - y0);
    return mask;
}

void CairoRenderer::beginStencilContent() {
    if (top().kind != Target::STENCIL) {
        log("CairoRenderer: beginStencilContent without beginStencil");
        return;
    }
    // A stencil drawn as a kept one was, in place or moved by whole pixels, is left undrawn
    // for now: its box is that picture's, and if the content turns out to differ, the stencil
    // is drawn then.
    raster::PixelBox foretold;
    bool served = false;
    if (_record && _record->stencil == &top() && _record->stencilHeld) {
        served = _stencils->foretell(_record->drawing, &foretold);
        if (!served) drawHeldStencil(*_record);
    }
    auto st = popTarget();
    cairo_surface_flush(st->surface);
    int w = cairo_image_surface_get_width(st->surface);
    int h = cairo_image_surface_get_height(st->surface);
    // The pixels the stencil can have drawn; outside them it is empty.
    int x0 = 0, y0 = 0, x1 = w, y1 = h;
    if (served)
        x0 = foretold.x, y0 = foretold.y, x1 = foretold.x + foretold.w,
        y1 = foretold.y + foretold.h;
    else if (!st->inkAll)
        inkBox(*st, w, h, &x0, &y0, &x1, &y1);
    // Shown through, only the ink matters: the mask and the content cover just that.
    bool bounded = !st->inkAll && !st->inverted;
    int mx = bounded ? x0 : 0, my = bounded ? y0 : 0;
    int mw = bounded ? x1 - x0 : w, mh = bounded ? y1 - y0 : h;
    const Target& cur = top();
    cairo_surface_t* clean = bounded ? _clean->take(cur.width, cur.height) : nullptr;
    auto content =
        std::make_unique<Target>(Target::CONTENT, cur.width, cur.height, cur.sx, cur.sy, clean);
    if (_record && _record->stencil == st.get()) {
        _record->stencil = nullptr;
        _record->content = content.get();
        _record->keepable = _record->keepable && bounded;
        _record->holding = _record->keepable;
    }
    // A stencil that may be composited from a kept picture is made a mask only if it is not.
    if (_record && _record->holding)
        content->pendingStencil = std::move(st);
    else
        content->mask = stencilMask(*st, x0, y0, x1, y1, mx, my, mw, mh);
    // Only the box shows, so the content is drawn inside it alone: a picture far larger than
    // the stencil (a jigsaw piece shows a part of the whole puzzle picture) costs what the box
    // does. The clip is the context's own, under every clip the content pushes.
    if (bounded) {
        content->bounded = true;
        content->boxX = mx, content->boxY = my, content->boxW = mw, content->boxH = mh;
        cairo_rectangle(content->cr, mx, my, mw, mh);
        cairo_clip(content->cr);
    }
    pushTarget(std::move(content));
}

void CairoRenderer::endStencil() {
    if (top().kind != Target::CONTENT) {
        log("CairoRenderer: endStencil without beginStencilContent");
        if (top().kind == Target::STENCIL) popTarget();
        return;
    }
    // The recorded stencil: composited from the picture kept when it was last drawn alike, else
    // its content's quads are drawn now and the picture is kept.
    cairo_surface_t* kept = nullptr;
    bool keep = false;
    std::unique_ptr<StencilRecord> record;
    if (_record && _record->content == &top()) record = std::move(_record);
    if (record && record->holding && (top().boxW == 0 || top().boxH == 0)) {
        // The stencil drew nothing on the target (it lies off it): nothing of the content shows.
        auto c = popTarget();
        if (c->pendingStencil) {
            Target& st = *c->pendingStencil;
            _clean->keepWiped(st.cr, st.surface, 0, 0, 0, 0);
        }
        _clean->keepWiped(c->cr, c->surface, 0, 0, 0, 0);
        return;
    }
    if (record && record->holding) {
        record->holding = false;
        const Target& ct = top();
        kept = _stencils->serve(record->drawing, {ct.boxX, ct.boxY, ct.boxW, ct.boxH});
        if (!kept) {
            drawHeldStencil(*record);
            for (const raster::QuadCall& q : record->drawing.contentCalls)
                drawQuadsNow(q.transform, q.texture, q.quads.data(), q.colors.data(),
                             q.quads.size(), q.blend);
            keep = true;
        }
    }
    if (Target& ct = top(); ct.pendingStencil) {
        Target& st = *ct.pendingStencil;
        int x1 = ct.boxX + ct.boxW, y1 = ct.boxY + ct.boxH;
        if (kept) {  // no mask needed; the stencil's surface is wiped if it was drawn on
            if (record->stencilHeld)
                _clean->keepWiped(st.cr, st.surface, 0, 0, 0, 0);
            else
                _clean->keepWiped(st.cr, st.surface, ct.boxX, ct.boxY, ct.boxW, ct.boxH);
        } else {
            ct.mask = stencilMask(st, ct.boxX, ct.boxY, x1, y1, ct.boxX, ct.boxY, ct.boxW, ct.boxH);
        }
        ct.pendingStencil.reset();
    }
    auto c = popTarget();
    cairo_surface_flush(c->surface);
    Target& t = top();
    cairo_t* cr = t.cr;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    if (kept) {
        // Masking and compositing in one step works in whole 8-bit steps as the kept picture
        // (masked alone) does, so the pixels are the same.
        cairo_set_source_surface(cr, kept, c->boxX, c->boxY);
        cairo_paint(cr);
    } else {
        cairo_set_source_surface(cr, c->surface, 0, 0);
        cairo_mask_surface(cr, c->mask, c->boxX, c->boxY);
    }
    cairo_restore(cr);
    if (keep && c->bounded && c->boxW > 0 && c->boxH > 0) {
        cairo_surface_t* picture =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, c->boxW, c->boxH);
        cairo_t* kc = cairo_create(picture);
        cairo_set_source_surface(kc, c->surface, -c->boxX, -c->boxY);
        cairo_mask_surface(kc, c->mask, 0, 0);
        cairo_destroy(kc);
        cairo_surface_flush(picture);
        _stencils->keep(std::move(record->drawing), picture, {c->boxX, c->boxY, c->boxW, c->boxH});
    }
    if (t.tracksInk()) {  // a stencil inside a stencil
        if (c->bounded)
            t.addInk(c->boxX, c->boxY, c->boxX + c->boxW, c->boxY + c->boxH);
        else
            t.inkAll = true;
    }
    if (c->bounded) {  // wiped where it was drawn, the surface serves the next stencil
        int w = cairo_image_surface_get_width(c->surface);
        int h = cairo_image_surface_get_height(c->surface);
        int x0 = 0, y0 = 0, x1 = w, y1 = h;
        if (!c->inkAll) inkBox(*c, w, h, &x0, &y0, &x1, &y1);
        // Nothing was drawn outside the box (the content is clipped to it).
        x0 = std::max(x0, c->boxX), y0 = std::max(y0, c->boxY);
        x1 = std::max(x0, std::min(x1, c->boxX + c->boxW));
        y1 = std::max(y0, std::min(y1, c->boxY + c->boxH));
        _clean->keepWiped(c->cr, c->surface, x0, y0, x1 - x0, y1 - y0);
    }
}

}  // namespace pn
