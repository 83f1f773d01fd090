// The software renderer: draws nodes with Cairo into an RGBA image.
//
// The frame covers the design area (y up, origin lower-left) stretched to the image's pixel size
// on each axis. Textures are drawn from Cairo surfaces that wrap their own pixels (the renderer
// asks for textures in Cairo's ARGB32 layout, so nothing is copied at a first draw), renewed
// when the pixels change; a tint other than white uses a tinted copy (cached).
// Blend functions map to Cairo operators:
//   (ONE|SRC_ALPHA, ONE_MINUS_SRC_ALPHA) -> over; (x, ONE) -> add; (ZERO, ONE_MINUS_SRC_ALPHA) ->
//   erase (destination out); (ONE, ZERO) -> replace; (DST_COLOR, x) -> multiply;
//   (ONE, ONE_MINUS_SRC_COLOR) -> screen; (ZERO, ONE) -> nothing; anything else -> over.
// Premultiplied and straight sources therefore blend alike: textures are always premultiplied and
// colours always straight, so the result is what each pair means for its own kind of input.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Renderer.h"
#include "raster/Image.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_matrix cairo_matrix_t;

namespace pn {

namespace raster {
class ShadeScratch;
class StencilCache;
class SurfacePool;
class TexturedShapes;
}  // namespace raster

class Node;
class Scene;

class CairoRenderer : public Renderer {
  public:
    // An image of `pixelsWide` x `pixelsHigh` showing `designSize` points (default: the
    // director's visible size).
    CairoRenderer(int pixelsWide, int pixelsHigh, Size designSize = Size::ZERO);
    ~CairoRenderer() override;
    CairoRenderer(const CairoRenderer&) = delete;
    CairoRenderer& operator=(const CairoRenderer&) = delete;

    int getPixelsWide() const { return _width; }
    int getPixelsHigh() const { return _height; }
    const Size& getDesignSize() const { return _designSize; }

    // One frame: clears the image and draws the node's subtree with the node placed in design
    // space by its own transform (a scene: the whole frame), between beginFrame and endFrame.
    void render(Node* node, const Color4B& background = Color4B::BLACK);
    // Draws a subtree with an explicit parent transform, on top of what is there.
    void drawNode(Node* node, const AffineTransform& parentTransform = AffineTransform::IDENTITY);
    Image toImage() const;
    bool writePng(const std::string& path) const;

    // --- Renderer --------------------------------------------------------------------------
    // Targets left pushed and clips left open by the last frame are dropped; kept stencils
    // that served in neither of the last two frames go.
    void beginFrame() override;
    void fillRect(const AffineTransform& transform, const Rect& rect, const Color4B& color,
                  const BlendFunc& blend) override;
    void drawQuad(const AffineTransform& transform, Texture2D* texture, const TexQuad& quad,
                  const Color4B& color, const BlendFunc& blend) override;
    void drawQuads(const AffineTransform& transform, Texture2D* texture, const TexQuad* quads,
                   const Color4B* colors, size_t count, const BlendFunc& blend) override;
    void drawTriangles(const AffineTransform& transform, Texture2D* texture,
                       const TexVertex* vertices, size_t vertexCount, const uint16_t* indices,
                       size_t indexCount, const Color4B& color, const BlendFunc& blend) override;
    // Quads (and two-triangle lists of one texture mapping) are drawn as one four-point shape,
    // pixel-aligned unscaled ones as a plain copy. Off: every quad goes through the general
    // triangle path, which the pixel tests and the benchmarks compare it with.
    void setOneShapeQuads(bool on);
    // Stencils of the frame drawn last (or being drawn) composited from kept pictures.
    unsigned keptStencilsShown() const;
    // Turned pictures drawn with smooth filtering are sampled by the renderer itself
    // (raster/Bilinear.h) into a scratch surface that Cairo composites; off: Cairo samples them,
    // the reference the pixel tests and the benchmarks compare with.
    void setSampleTurnedPictures(bool on);
    void drawPolygon(const AffineTransform& transform, const Vec2* points, size_t count,
                     const Color4B& fill, float borderWidth, const Color4B& border,
                     const BlendFunc& blend) override;
    void drawDot(const AffineTransform& transform, const Vec2& center, float radius,
                 const Color4B& color, const BlendFunc& blend) override;
    void drawSegment(const AffineTransform& transform, const Vec2& a, const Vec2& b, float radius,
                     const Color4B& color, const BlendFunc& blend) override;
    Vec2 pixelsPerPoint() const override;
    void clear(const Color4B& color) override;
    void pushRenderTarget(Texture2D* texture) override;
    void popRenderTarget() override;
    void pushClipRect(const AffineTransform& transform, const Rect& rect) override;
    void popClipRect() override;
    void beginStencil(float alphaThreshold, bool inverted) override;
    void beginStencilContent() override;
    void endStencil() override;

    // The Cairo surface the renderer draws a texture from (owned by the texture, wrapping its
    // pixels).
    static cairo_surface_t* surfaceOf(Texture2D* texture);

  private:
    struct Target;
    Target& top() const;
    void pushTarget(std::unique_ptr<Target> t);
    std::unique_ptr<Target> popTarget();
    bool geometryOnly() const;
    void beginTextured(const AffineTransform& transform, int op);
    // Widens the ink of the stencil being drawn, if one is, by `n` points under `transform`,
    // each grown by `pad` points.
    void noteInk(const AffineTransform& transform, const Vec2* points, size_t n, double pad) const;

    int _width, _height;
    Size _designSize;
    std::vector<std::unique_ptr<Target>> _targets;  // [0] is the frame
    std::unique_ptr<raster::TexturedShapes> _shapes;
    // Full-size surfaces of stencils and of their content, wiped after use and kept.
    std::unique_ptr<raster::SurfacePool> _clean;
    // Stencils of textured quads alone are recorded and served from kept pictures (see
    // raster/StencilCache.h).
    struct StencilRecord;
    void drawQuadsNow(const AffineTransform& transform, Texture2D* texture, const TexQuad* quads,
                      const Color4B* colors, size_t count, const BlendFunc& blend);
    // Anything but quads drawn into the recorded stencil or its content: nothing is kept, and
    // the content's quads held back are drawn now.
    void stopRecording();
    // Draws the recorded stencil's quads, held back while a kept picture might serve.
    void drawHeldStencil(StencilRecord& record);
    cairo_surface_t* stencilMask(Target& stencil, int x0, int y0, int x1, int y1, int mx, int my,
                                 int mw, int mh);
    std::unique_ptr<StencilRecord> _record;
    std::unique_ptr<raster::StencilCache> _stencils;
    // Triangles whose corners differ in colour (or untextured): drawn by the renderer's own code
    // (raster/ShadedTriangles.h), or filled with the one colour they share. `one`: that colour.
    void drawShadedTriangles(const AffineTransform& transform, Texture2D* texture,
                             const TexVertex* vertices, size_t vertexCount, const uint16_t* indices,
                             size_t indexCount, const Color4B& call, int op, const Color4B* one);
    std::unique_ptr<raster::ShadeScratch> _shade;
};

}  // namespace pn
