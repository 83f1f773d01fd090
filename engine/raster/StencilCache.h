// The kept-stencil cache of the software renderer. A stencil drawn at the top level with
// nothing in it but textured quads is kept as the picture it composites (its content through
// its mask, over the box of its ink). While a later stencil draws the very same quads on a
// target of the same size, in place or moved by whole pixels, that picture is composited again
// at the stencil's place, and neither the stencil's quads nor the content's (both held back
// until they are known to differ) are drawn at all. A picture cut by the target's edges serves
// only in place. The renderer records what a stencil draws and asks the cache to serve it; when
// nothing serves, it draws the stencil and keeps the picture.
#pragma once

#include <cstddef>
#include <vector>

#include "core/Renderer.h"

typedef struct _cairo_surface cairo_surface_t;

namespace pn::raster {

// One drawQuads call, as a stencil or its content made it.
struct QuadCall {
    AffineTransform transform;
    Texture2D* texture = nullptr;
    unsigned long version = 0;
    bool smooth = false;
    BlendFunc blend;
    std::vector<TexQuad> quads;
    std::vector<Color4B> colors;
    bool operator==(const QuadCall& o) const;
    // The same call but for where it is placed: the device offset from `o` (on a target of
    // `sx` x `sy` pixels a point, y flipped), which must be whole pixels.
    bool movedFrom(const QuadCall& o, double sx, double sy, long* dx, long* dy) const;
};

// What a stencil and its content drew, on a target of what size.
struct StencilDrawing {
    int width = 0, height = 0;
    double sx = 1, sy = 1;
    float threshold = 1;
    std::vector<QuadCall> stencilCalls, contentCalls;
    // Drawn as `o` was, moved by whole pixels (dx, dy) on the target (0, 0: in place); the
    // content is compared too when `withContent`.
    bool movedFrom(const StencilDrawing& o, bool withContent, long* dx, long* dy) const;
};

// A box of whole device pixels.
struct PixelBox {
    int x = 0, y = 0, w = 0, h = 0;
};

class StencilCache {
  public:
    // At most this many pictures are kept; past it, the one unused longest goes.
    static constexpr size_t kMost = 64;

    StencilCache();
    ~StencilCache();
    StencilCache(const StencilCache&) = delete;
    StencilCache& operator=(const StencilCache&) = delete;

    // A new frame: pictures that served in neither of the last two frames go.
    void startFrame();
    // Pictures composited in the frame begun last.
    unsigned shown() const { return _shown; }
    size_t size() const;

    // Asked when the stencil is drawn (its quads alone are known): the box a kept picture would
    // be composited at, one in place before any moved one. False: none can serve.
    bool foretell(const StencilDrawing& drawing, PixelBox* box) const;
    // Asked at the end of the content: the kept picture that serves `drawing` (stencil and
    // content) composited at `box`, counted as shown; null when none does.
    cairo_surface_t* serve(const StencilDrawing& drawing, const PixelBox& box);
    // Keeps `picture` (taken over) as what `drawing` composites at `box`; the drawing's
    // textures are retained while it is kept.
    void keep(StencilDrawing drawing, cairo_surface_t* picture, const PixelBox& box);

  private:
    struct Kept;
    std::vector<Kept> _kept;
    unsigned _frameNo = 0;
    unsigned _shown = 0;
};

}  // namespace pn::raster
