// The OpenGL ES 2 renderer (it runs on ES 3 contexts too), headless on EGL's surfaceless
// platform: the frame is a framebuffer object whose pixels readFrame gives.
//
// Everything is a textured triangle drawn by one program (gles/GlesPrograms.h); shapes draw with
// a white texel, as triangles whose edges get a fringe a pixel wide fading to the outside.
// Triangles are held in one batch while texture and blend stay the same, so the quads of a sprite
// sheet are one draw call; a change of texture, blend, target, clip or stencil draws the batch.
// Tints and opacity are premultiplied vertex colours. Blend pairs are mapped as the software
// renderer maps them (textures are premultiplied, colours straight, so each pair means the same for
// either): normal, additive, erase, replace, multiply, screen, nothing. On ES 3 contexts every
// target is drawn multisampled and resolved into its texture when read or popped, so edges are
// covered much as the software renderer covers them; on ES 2 they are aliased. Clip rectangles are
// the scissor box (their bounds in whole pixels); stencils use one bit of the stencil buffer per
// level, the alpha threshold a discard in the shader. Render textures are framebuffer objects
// drawing into the texture's GL texture; their pixels are read back only when read
// (Texture2D::holdPixels).
//
// Polygons are filled as the software renderer fills them: convex ones as fans, concave and
// self-touching ones cut into triangles by ear clipping (an outline that crosses itself is not
// cut right). Each frame starts by checking the context (gles::keepCurrent): after a loss the
// renderer makes its objects again in the new context, or stops drawing (lostBecause).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Renderer.h"
#include "gles/GlesTextures.h"

namespace pn {

namespace gles {
struct Context;
}

class GlesRenderer : public Renderer {
  public:
    // A renderer of a w x h frame showing `designSize` points (zero: the director's visible
    // size); null with the reason in `why` when it cannot run (no context, shaders that do not
    // compile, a frame the driver cannot make).
    static std::unique_ptr<GlesRenderer> create(int pixelsWide, int pixelsHigh, Size designSize,
                                                std::string& why);
    ~GlesRenderer() override;
    GlesRenderer(const GlesRenderer&) = delete;
    GlesRenderer& operator=(const GlesRenderer&) = delete;

    int getPixelsWide() const { return _width; }
    int getPixelsHigh() const { return _height; }
    // The frame's pixels, premultiplied RGBA rows from the top (4 * w * h bytes).
    void readFrame(uint8_t* rgba);
    // Copies the frame, stretched, onto `framebuffer` of the context (0: the one it shows, a
    // window's, rows from the bottom) of width x height pixels, and leaves it bound; the caller
    // swaps it. Drawing goes on with the next beginFrame.
    void present(unsigned framebuffer, int width, int height);

    // What the GPU was asked to do. State changes count the calls that set it, whether or not
    // the value differs from the one before.
    struct Counters {
        unsigned long drawCalls = 0;
        // Runs of one texture and blend the scenes drew (the least number of draw calls).
        unsigned long runs = 0;
        gles::UploadCounters textures;
        unsigned long programBinds = 0;
        unsigned long blendChanges = 0;
        unsigned long textureBinds = 0;
        unsigned long scissorChanges = 0;  // the scissor box set, or the test turned off
        unsigned long stencilChanges = 0;  // stencil test, mask, function and operation
        // Framebuffers bound to draw into or read from (targets, resolves, frame reads).
        unsigned long framebufferSwitches = 0;
        unsigned long stateChanges() const {
            return programBinds + blendChanges + textureBinds + scissorChanges + stencilChanges;
        }
        Counters operator-(const Counters& since) const;
    };
    // Since the renderer was made.
    const Counters& counters() const { return _counters; }
    // Since the last beginFrame: the frame's drawing, and whatever was drawn into render
    // textures after it.
    Counters frameCounters() const { return _counters - _frameStart; }
    // The driver's largest texture side.
    int maxTextureSize() const;
    // Empty while the renderer draws. When its context was lost, it goes on in a new one made
    // at the next frame (gles::keepCurrent); when none can be made, this says why, the renderer
    // draws nothing more (readFrame gives clear pixels), and its owner takes the software
    // renderer.
    const std::string& lostBecause() const { return _lost; }

    // --- Renderer --------------------------------------------------------------------------
    void beginFrame() override;
    void endFrame() override;
    void fillRect(const AffineTransform& transform, const Rect& rect, const Color4B& color,
                  const BlendFunc& blend) override;
    void drawQuad(const AffineTransform& transform, Texture2D* texture, const TexQuad& quad,
                  const Color4B& color, const BlendFunc& blend) override;
    void drawQuads(const AffineTransform& transform, Texture2D* texture, const TexQuad* quads,
                   const Color4B* colors, size_t count, const BlendFunc& blend) override;
    void drawTriangles(const AffineTransform& transform, Texture2D* texture,
                       const TexVertex* vertices, size_t vertexCount, const uint16_t* indices,
                       size_t indexCount, const Color4B& color, const BlendFunc& blend) override;
    Vec2 pixelsPerPoint() const override;
    void drawPolygon(const AffineTransform& transform, const Vec2* points, size_t count,
                     const Color4B& fill, float borderWidth, const Color4B& border,
                     const BlendFunc& blend) override;
    void drawDot(const AffineTransform& transform, const Vec2& center, float radius,
                 const Color4B& color, const BlendFunc& blend) override;
    void drawSegment(const AffineTransform& transform, const Vec2& a, const Vec2& b, float radius,
                     const Color4B& color, const BlendFunc& blend) override;
    void clear(const Color4B& color) override;
    void pushRenderTarget(Texture2D* texture) override;
    void popRenderTarget() override;
    void pushClipRect(const AffineTransform& transform, const Rect& rect) override;
    void popClipRect() override;
    void beginStencil(float alphaThreshold, bool inverted) override;
    void beginStencilContent() override;
    void endStencil() override;

  private:
    struct Vertex {
        float x, y, u, v;
        uint8_t rgba[4];
    };
    struct Box {
        int x0, y0, x1, y1;  // pixels, rows from the top
    };
    struct Level {
        float threshold;
        bool inverted;
        bool content;  // drawing the clipped children (else the stencil)
    };
    struct Target {
        unsigned framebuffer = 0;  // the texture's (or the frame's)
        unsigned draw = 0;         // drawn into: multisampled, or the framebuffer itself
        int width = 0, height = 0;
        float sx = 1, sy = 1;  // points to pixels
        Texture2D* texture = nullptr;
        std::vector<Box> clips;
        std::vector<Level> stencils;
    };
    // How a blend pair draws: GL factors, or nothing at all.
    struct Blend {
        unsigned src = 0, dst = 0;
        bool draws = true;
        bool operator==(const Blend& o) const { return src == o.src && dst == o.dst; }
    };

    GlesRenderer(gles::Context* context, int w, int h, Size design);
    static bool compilePrograms(gles::Context* context, std::string& why);
    bool makeFrame(std::string& why);
    // Whether there is a context to draw in; after it was lost, the renderer's objects are
    // made again in the new one, or it stops drawing (lostBecause).
    bool ready();
    bool drawing() const { return _lost.empty(); }
    Target& top() { return _targets.back(); }
    Blend blendFor(const BlendFunc& b) const;
    // Starts (or goes on with) a batch of `texture` (0: the white texel) and `blend`; false
    // when nothing is to be drawn.
    bool begin(unsigned texture, const BlendFunc& blend, size_t vertices);
    void flush();
    void emit(const AffineTransform& t, const Vec2& p, const Vec2& uv, const uint8_t* rgba);
    // Fills an outline of points already in node space: convex ones as a fan, others cut into
    // triangles (gles/GlesOutlines.h).
    void fillOutline(const AffineTransform& t, const Vec2* points, size_t count,
                     const Color4B& color, const BlendFunc& blend);
    // Binds the top target and sets its viewport, scissor and stencil state.
    void applyTarget();
    // A multisampled target's samples into its texture.
    void resolveTarget(const Target& t);
    // Copies `texture` over the whole of the top target (its start when multisampled).
    void copyIn(unsigned texture);
    // Draws `texture` over the whole of the bound framebuffer, its top row at GL's row 0 (a
    // target's) or, `flipped`, at the top of the viewport (a window's).
    void cover(unsigned texture, bool flipped);
    void applyScissor();
    void applyStencil();
    float pixelScale(const AffineTransform& t);

    gles::Context* _context;
    unsigned long _generation;  // the context's the GL objects below were made in
    std::string _lost;
    int _width, _height;
    Size _designSize;
    unsigned _frameTexture = 0, _frameStencil = 0, _white = 0, _buffers[2] = {0, 0};
    unsigned _frameMs = 0, _frameMsColor = 0, _frameMsStencil = 0;
    std::vector<Target> _targets;  // [0] is the frame
    std::vector<Vertex> _vertices;
    std::vector<uint16_t> _indices;
    unsigned _batchTexture = 0;
    Blend _batchBlend;
    bool _batchOpen = false;
    Counters _counters;
    Counters _frameStart;  // _counters at the last beginFrame
};

}  // namespace pn
