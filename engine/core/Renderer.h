// The drawing interface nodes draw through. The engine core knows only this interface; the
// software renderer (raster/) implements it, and a phone build would put a GPU renderer behind it.
// The director owns the renderer of the process (Director::setRenderer; raster/RenderDrivers.h
// makes one by name), which draws the frames and whatever the game draws into render textures
// between them. A batching backend may hold calls back: it must have drawn them by endFrame, by
// the pop of the render target they went to, and before a texture's pixels are read (it holds
// the pixels of a render target with Texture2D::holdPixels and reads them back when asked).
//
// Conventions for every call:
//  - `transform` maps the node space of the caller (y up, points) to the current target's space;
//    nodes pass the transform they get in draw().
//  - Colours are straight (not premultiplied) RGBA; the alpha byte is the node's opacity.
//  - Textures hold premultiplied RGBA. Texture coordinates are normalised, (0,0) at the top-left
//    texel corner of the image and (1,1) at the bottom-right.
//  - Blend functions follow the usual source/destination factor pairs; a renderer supports at
//    least normal blending (ONE or SRC_ALPHA with ONE_MINUS_SRC_ALPHA), additive (x, ONE), erase
//    (ZERO, ONE_MINUS_SRC_ALPHA) and replace (ONE, ZERO).
// Every call beyond fillRect has a do-nothing default so that recording renderers in tests only
// implement what they look at (testing/RecordingRenderer.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Types.h"

namespace pn {

class Texture2D;

// One corner of a textured quad or mesh: a node-space position, its texture coordinate and its
// colour (straight RGBA; white leaves the texels as they are).
struct TexVertex {
    Vec2 position;
    Vec2 texCoord;
    Color4B color = Color4B::WHITE;
};

// A textured quad: four corners in the order bottom-left, bottom-right, top-left, top-right.
// The corners must form a parallelogram whose texture mapping is affine (sprites, nine-slice
// pieces, particles, progress bars all are). A quad takes its colour from the call that draws
// it; its corners' colours stay white.
struct TexQuad {
    TexVertex bl, br, tl, tr;
};

class Renderer {
  public:
    virtual ~Renderer() = default;

    // --- frames --------------------------------------------------------------------------
    // Around the drawing of one frame of the scene; a batching backend flushes at the end.
    // Drawing into render targets may also come between frames.
    virtual void beginFrame() {}
    virtual void endFrame() {}

    // Fills `rect` (node space) mapped to the target by `transform`.
    virtual void fillRect(const AffineTransform& transform, const Rect& rect, const Color4B& color,
                          const BlendFunc& blend) = 0;

    // --- textures ------------------------------------------------------------------------
    // Draws a textured quad, the texels multiplied by `color` (tint and opacity).
    virtual void drawQuad(const AffineTransform& transform, Texture2D* texture, const TexQuad& quad,
                          const Color4B& color, const BlendFunc& blend) {}
    // Draws `count` quads of one texture and blend, each with its own colour (particles), in
    // order: the triangle list whose corners carry the quad's colour. The default draws them one
    // by one.
    virtual void drawQuads(const AffineTransform& transform, Texture2D* texture,
                           const TexQuad* quads, const Color4B* colors, size_t count,
                           const BlendFunc& blend) {
        for (size_t i = 0; i < count; ++i)
            drawQuad(transform, texture, quads[i], colors[i], blend);
    }
    // Draws a textured triangle list: `indices` holds three vertex indices per triangle.
    // Skeleton meshes and region attachments draw through this. Each texel is multiplied by its
    // vertices' colours, interpolated across the triangle (premultiplied), times `color`; a null
    // texture draws the colours alone (a white texel). A list whose vertices all carry one
    // colour draws as that colour times `color` over the whole list.
    virtual void drawTriangles(const AffineTransform& transform, Texture2D* texture,
                               const TexVertex* vertices, size_t vertexCount,
                               const uint16_t* indices, size_t indexCount, const Color4B& color,
                               const BlendFunc& blend) {}

    // --- shapes (draw nodes) -------------------------------------------------------------
    // A closed polygon, filled with `fill` and stroked with a border of `borderWidth` points
    // (centred on the outline; 0 = no border). Either colour may be fully transparent.
    virtual void drawPolygon(const AffineTransform& transform, const Vec2* points, size_t count,
                             const Color4B& fill, float borderWidth, const Color4B& border,
                             const BlendFunc& blend) {}
    // A filled disc.
    virtual void drawDot(const AffineTransform& transform, const Vec2& center, float radius,
                         const Color4B& color, const BlendFunc& blend) {}
    // A thick line from a to b, `radius` points to each side, with round caps.
    virtual void drawSegment(const AffineTransform& transform, const Vec2& a, const Vec2& b,
                             float radius, const Color4B& color, const BlendFunc& blend) {}

    // --- targets -------------------------------------------------------------------------
    // The current target's pixels per point on each axis: a render target of a size in points
    // times these lands its texels on the target's pixels.
    virtual Vec2 pixelsPerPoint() const { return Vec2(1, 1); }
    // Sets every pixel of the current target to `color` (no blending).
    virtual void clear(const Color4B& color) {}
    // Redirects drawing into `texture` until the matching popRenderTarget. While it is pushed,
    // the target space is the texture's own: points, origin at its lower-left corner, y up,
    // `getContentSize()` wide. The texture's version changes at the pop; its pixels in memory
    // may be read back later, when something reads them (Texture2D::holdPixels). Pushes nest.
    virtual void pushRenderTarget(Texture2D* texture) {}
    virtual void popRenderTarget() {}

    // --- clipping ------------------------------------------------------------------------
    // Rectangular clip in node space, intersected with any clip already in force.
    virtual void pushClipRect(const AffineTransform& transform, const Rect& rect) {}
    virtual void popClipRect() {}
    // Clipping through a drawn stencil, in three steps:
    //   beginStencil(threshold, inverted); ...draw the stencil subtree...;
    //   beginStencilContent(); ...draw the clipped children...; endStencil();
    // A stencil pixel counts where the stencil drawing's alpha is greater than `alphaThreshold`
    // (0..1); with a threshold of 1 or more the drawn shapes count whole, transparent texels
    // included. `inverted` shows the content only outside the stencil. Stencils nest.
    virtual void beginStencil(float alphaThreshold, bool inverted) {}
    virtual void beginStencilContent() {}
    virtual void endStencil() {}
};

}  // namespace pn
