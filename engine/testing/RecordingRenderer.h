// Renderers for tests that look at what is drawn rather than at pixels: the null renderer
// draws nothing; the recording renderer writes down each call by name, in order (with the
// texture and count where a call has them), and draws nothing either.
#pragma once

#include <string>
#include <vector>

#include "core/Renderer.h"

namespace pn::test {

class NullRenderer : public Renderer {
  public:
    void fillRect(const AffineTransform&, const Rect&, const Color4B&, const BlendFunc&) override {}
};

class RecordingRenderer : public Renderer {
  public:
    struct Call {
        std::string name;
        Texture2D* texture = nullptr;
        size_t count = 0;  // quads, indices or points
    };
    std::vector<Call> calls;
    // The names of the calls, in order.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Call& c : calls)
            out.push_back(c.name);
        return out;
    }

    void beginFrame() override { note("beginFrame"); }
    void endFrame() override { note("endFrame"); }
    void fillRect(const AffineTransform&, const Rect&, const Color4B&, const BlendFunc&) override {
        note("fillRect");
    }
    void drawQuad(const AffineTransform&, Texture2D* texture, const TexQuad&, const Color4B&,
                  const BlendFunc&) override {
        note("drawQuad", texture, 1);
    }
    void drawQuads(const AffineTransform&, Texture2D* texture, const TexQuad*, const Color4B*,
                   size_t count, const BlendFunc&) override {
        note("drawQuads", texture, count);
    }
    void drawTriangles(const AffineTransform&, Texture2D* texture, const TexVertex*, size_t,
                       const uint16_t*, size_t indexCount, const Color4B&,
                       const BlendFunc&) override {
        note("drawTriangles", texture, indexCount);
    }
    void drawPolygon(const AffineTransform&, const Vec2*, size_t count, const Color4B&, float,
                     const Color4B&, const BlendFunc&) override {
        note("drawPolygon", nullptr, count);
    }
    void drawDot(const AffineTransform&, const Vec2&, float, const Color4B&,
                 const BlendFunc&) override {
        note("drawDot");
    }
    void drawSegment(const AffineTransform&, const Vec2&, const Vec2&, float, const Color4B&,
                     const BlendFunc&) override {
        note("drawSegment");
    }
    void clear(const Color4B&) override { note("clear"); }
    void pushRenderTarget(Texture2D* texture) override { note("pushRenderTarget", texture); }
    void popRenderTarget() override { note("popRenderTarget"); }
    void pushClipRect(const AffineTransform&, const Rect&) override { note("pushClipRect"); }
    void popClipRect() override { note("popClipRect"); }
    void beginStencil(float, bool) override { note("beginStencil"); }
    void beginStencilContent() override { note("beginStencilContent"); }
    void endStencil() override { note("endStencil"); }

  private:
    void note(const char* name, Texture2D* texture = nullptr, size_t count = 0) {
        calls.push_back({name, texture, count});
    }
};

}  // namespace pn::test
