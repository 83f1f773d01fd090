// The OpenGL ES renderer on a real headless context (EGL's surfaceless platform on Mesa): what
// it asks of the GPU (draw calls per run, uploads), render targets read back only when read,
// and its failure paths, each one log line and a safe fallback.
#ifdef PLAYNEST_HAVE_GLES
#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "core/Director.h"
#include "gles/GlesContext.h"
#include "gles/GlesPrograms.h"
#include "gles/GlesRenderer.h"
#include "../fixtures/NodeFixtures.h"
#include "core/Scene.h"
#include "nodes/Label.h"
#include "nodes/RenderTexture.h"
#include "nodes/Sprite.h"
#include "nodes/Texture2D.h"
#include "raster/CairoRenderer.h"
#include "raster/RenderDrivers.h"
#include "testing/Harness.h"

using namespace pn;

namespace {

Texture2D* solid(int w, int h, Color4B c) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4)
        px[i] = c.r, px[i + 1] = c.g, px[i + 2] = c.b, px[i + 3] = c.a;
    auto* t = Texture2D::create();
    t->initWithData(px.data(), w, h);
    return t;
}

TexQuad quadAt(float x, float y, float size) {
    return {{Vec2(x, y), Vec2(0, 1)},
            {Vec2(x + size, y), Vec2(1, 1)},
            {Vec2(x, y + size), Vec2(0, 0)},
            {Vec2(x + size, y + size), Vec2(1, 0)}};
}

std::unique_ptr<GlesRenderer> madeGles(int w, int h) {
    std::string why;
    std::unique_ptr<GlesRenderer> r = GlesRenderer::create(w, h, Size(w, h), why);
    EXPECT_NE(r, nullptr) << why;
    return r;
}

// The frame's pixel at (x, y), rows from the top.
Color4B pixelOf(GlesRenderer& r, int x, int y) {
    std::vector<uint8_t> px(static_cast<size_t>(r.getPixelsWide()) * r.getPixelsHigh() * 4);
    r.readFrame(px.data());
    const uint8_t* p = &px[(static_cast<size_t>(y) * r.getPixelsWide() + x) * 4];
    return Color4B(p[0], p[1], p[2], p[3]);
}

// A frame of black with `texture` drawn over its bottom-left size x size pixels.
void frameWithQuad(GlesRenderer& r, Texture2D* texture, float size) {
    r.beginFrame();
    r.clear(Color4B(0, 0, 0, 255));
    r.drawQuad(AffineTransform::IDENTITY, texture, quadAt(0, 0, size), Color4B::WHITE,
               BlendFunc::ALPHA_PREMULTIPLIED);
    r.endFrame();
}

long linesContaining(const test::Harness& h, const std::string& s) {
    std::vector<std::string> logs = h.logs();
    return std::count_if(logs.begin(), logs.end(),
                         [&](const std::string& l) { return l.find(s) != std::string::npos; });
}

}  // namespace

// Quads of one texture and blend are one draw call however many; each change of texture or
// blend starts a run, and a run is one call.
TEST(GlesRenderer, DrawsOneCallPerRunOfTextureAndBlend) {
    test::Harness h;
    auto r = madeGles(64, 64);
    ASSERT_NE(r, nullptr);
    Texture2D* a = solid(4, 4, Color4B(255, 0, 0, 255));
    Texture2D* b = solid(4, 4, Color4B(0, 0, 255, 255));
    struct Case {
        const char* name;
        std::vector<std::pair<Texture2D*, BlendFunc>> draws;
        unsigned long calls;
    } cases[] = {
        {"ten quads of a sheet", std::vector(10, std::pair{a, BlendFunc::ALPHA_PREMULTIPLIED}), 1},
        {"two textures in turn",
         {{a, BlendFunc::ALPHA_PREMULTIPLIED},
          {b, BlendFunc::ALPHA_PREMULTIPLIED},
          {a, BlendFunc::ALPHA_PREMULTIPLIED}},
         3},
        {"one texture, blend changed",
         {{a, BlendFunc::ALPHA_PREMULTIPLIED},
          {a, BlendFunc::ALPHA_PREMULTIPLIED},
          {a, BlendFunc::ADDITIVE}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned long calls = r->counters().drawCalls;
        unsigned long runs = r->counters().runs;
        r->beginFrame();
        float x = 0;
        for (auto& [texture, blend] : c.draws) {
            r->drawQuad(AffineTransform::IDENTITY, texture, quadAt(x, 0, 4), Color4B::WHITE, blend);
            x += 5;
        }
        r->endFrame();
        EXPECT_EQ(r->counters().drawCalls - calls, c.calls);
        EXPECT_EQ(r->counters().runs - runs, c.calls);
    }
}

// A texture goes to the GPU when first drawn and again only when its pixels change.
TEST(GlesRenderer, UploadsATextureOnceUntilItsPixelsChange) {
    test::Harness h;
    auto r = madeGles(16, 16);
    ASSERT_NE(r, nullptr);
    Texture2D* t = solid(8, 8, Color4B(255, 0, 0, 255));
    auto frame = [&] { frameWithQuad(*r, t, 8); };
    unsigned long before = r->counters().textures.uploads;
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(r->counters().textures.uploads - before, 1u);
    EXPECT_EQ(pixelOf(*r, 2, 13), Color4B(255, 0, 0, 255));  // y up: the bottom rows
    Texture2D::storePixel(t->getMutablePixels(), Color4B(0, 255, 0, 255), t->getPixelLayout());
    t->markDirty();
    frame();
    frame();
    EXPECT_EQ(r->counters().textures.uploads - before, 2u);
    EXPECT_EQ(pixelOf(*r, 0, 8), Color4B(0, 255, 0, 255));  // its top-left texel
}

// In a scene drawn frame after frame a texture goes to the GPU again only when its pixels
// changed: sprites of one sheet, a label, a render texture drawn into between the frames (its
// pixels are made on the GPU), each drawn again untouched, uploads nothing; a changed text or
// picture uploads its texture once. The frame's own counters start at its beginFrame.
TEST(GlesRenderer, ASceneDrawnAgainUploadsOnlyWhatChanged) {
    test::Harness h;
    h.director()->setRenderer(madeGles(128, 64));
    auto* r = dynamic_cast<GlesRenderer*>(h.director()->getRenderer());
    ASSERT_NE(r, nullptr);
    Scene* scene = Scene::create();
    Texture2D* sheet = solid(16, 16, Color4B(200, 40, 40, 255));
    for (int i = 0; i < 4; ++i) {
        Sprite* s = Sprite::createWithTexture(sheet, Rect(4.0f * i, 0, 4, 4));
        s->setPosition(Vec2(10.0f + 6 * i, 10));
        scene->addChild(s);
    }
    Label* label = Label::createWithTTF("score 1", nodes_test::kFont, 12);
    ASSERT_NE(label, nullptr);
    label->setPosition(Vec2(60, 40));
    scene->addChild(label);
    RenderTexture* canvas = RenderTexture::create(16, 16);
    ASSERT_NE(canvas, nullptr);
    canvas->setPosition(Vec2(100, 20));
    scene->addChild(canvas);
    Sprite* brush = Sprite::createWithTexture(solid(2, 2, Color4B::WHITE));
    brush->retain();
    // All the frame's work: what came between the frames and the frame's drawing.
    auto frame = [&](const std::function<void()>& between) {
        GlesRenderer::Counters before = r->counters();
        between();
        canvas->begin();  // a stroke each frame, as a drawing game paints
        canvas->visitNode(brush);
        canvas->end();
        renderFrame(*r, scene);
        return r->counters() - before;
    };
    auto nothing = [] {};
    EXPECT_EQ(frame(nothing).textures.uploads, 4u);  // canvas and brush, then sheet and label
    EXPECT_EQ(r->frameCounters().textures.uploads, 2u);
    struct Case {
        const char* name;
        std::function<void()> between;
        unsigned long uploads;
    } cases[] = {
        {"nothing changed", nothing, 0},
        {"again", nothing, 0},
        {"the label's text", [&] { label->setString("score 2"); }, 1},
        {"the sheet's pixels",
         [&] {
             Texture2D::storePixel(sheet->getMutablePixels(), Color4B(0, 0, 255, 255),
                                   sheet->getPixelLayout());
             sheet->markDirty();
         },
         1},
        {"nothing changed after changes", nothing, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlesRenderer::Counters f = frame(c.between);
        EXPECT_EQ(f.textures.uploads, c.uploads);
        // Whatever was uploaded, its bytes; the frame's own draws are counted in it too.
        EXPECT_EQ(f.textures.bytes == 0, c.uploads == 0);
        EXPECT_GE(f.drawCalls, 1u);
        EXPECT_LE(f.drawCalls, f.runs);
        EXPECT_GE(f.framebufferSwitches, 1u);
    }
    brush->release();
    h.director()->setRenderer(nullptr);
}

// Drawing into a texture leaves its pixels on the GPU; reading one reads them back, tinted
// and blended as drawn.
TEST(GlesRenderer, ReadsARenderTargetBackOnlyWhenItsPixelsAreRead) {
    test::Harness h;
    auto r = madeGles(16, 16);
    ASSERT_NE(r, nullptr);
    Texture2D* target = Texture2D::create();
    target->initWithData(nullptr, 8, 8);
    Texture2D* white = solid(2, 2, Color4B::WHITE);
    unsigned long version = target->getVersion();
    r->beginFrame();
    r->pushRenderTarget(target);
    r->clear(Color4B(0, 0, 255, 255));
    r->drawQuad(AffineTransform::IDENTITY, white, quadAt(0, 0, 4), Color4B(255, 0, 0, 128),
                BlendFunc::ALPHA_PREMULTIPLIED);
    r->popRenderTarget();
    r->endFrame();
    EXPECT_TRUE(target->arePixelsHeld());
    EXPECT_NE(target->getVersion(), version);
    Color4B blended = target->getPixel(1, 6);  // the quad's corner, at the bottom left
    EXPECT_FALSE(target->arePixelsHeld());
    EXPECT_NEAR(blended.r, 128, 1);
    EXPECT_NEAR(blended.b, 127, 1);
    EXPECT_EQ(target->getPixel(6, 1), Color4B(0, 0, 255, 255));
}

// Each way the renderer cannot run gives one log line that says why, and the caller draws with
// the software renderer.
TEST(GlesRenderer, FailingToRunIsOneLogLineAndTheSoftwareRenderer) {
    struct Case {
        const char* name;
        std::function<void(bool)> arrange;  // on, then off again
        const char* reason;
    } cases[] = {
        {"a shader that does not compile",
         [](bool on) {
             gles::Programs::setFragmentSourceForTest(on ? "void main() { gl_FragColor = oops; }"
                                                         : nullptr);
         },
         "fragment shader does not compile: "},
        {"no context to be had", [](bool on) { gles::failContextForTest(on); },
         "no OpenGL ES context: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Harness h;
        c.arrange(true);
        std::unique_ptr<Renderer> r = createRenderer("gles", 8, 4);
        c.arrange(false);
        EXPECT_NE(dynamic_cast<CairoRenderer*>(r.get()), nullptr);
        EXPECT_EQ(h.logs().size(), 1u);
        EXPECT_EQ(linesContaining(h, std::string("renderer \"gles\" cannot run: ") + c.reason), 1);
        EXPECT_TRUE(h.logged("drawing with \"software\" instead"));
        // The renderer runs again once the cause is gone.
        EXPECT_NE(dynamic_cast<GlesRenderer*>(createRenderer("gles", 8, 4).get()), nullptr);
    }
}

// A texture larger than the driver allows is logged once and drawn from a copy shrunk to fit:
// in its place and size, each half its own colour. A render target as large draws shrunk and
// reads back at its full size. Mesa allows any texture the engine makes (16384 pixels a side),
// so the driver is taken as a phone's of 64 pixels; the uploads and draws are the driver's own.
TEST(GlesRenderer, ATextureTooLargeForTheDriverIsLoggedOnceAndDrawnShrunk) {
    const Color4B red(255, 0, 0, 255), blue(0, 0, 255, 255);
    struct Case {
        const char* name;
        int extra;  // pixels of width beyond the limit
        int height;
    } cases[] = {
        {"twice the maximum each way", 64, 128},
        {"one pixel wider than the maximum, one row high", 1, 1},
        {"three pixels wider", 3, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Harness h;
        auto r = madeGles(16, 16);
        ASSERT_NE(r, nullptr);
        gles::limitTextureSizeForTest(64);
        int w = r->maxTextureSize() + c.extra;
        // Left half red, right half blue.
        std::vector<uint8_t> px(static_cast<size_t>(w) * c.height * 4);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < w; ++x)
                Texture2D::storePixel(&px[(static_cast<size_t>(y) * w + x) * 4],
                                      x < w / 2 ? red : blue, PixelLayout::RGBA);
        Texture2D* huge = Texture2D::create();
        huge->initWithData(px.data(), w, c.height);
        huge->setPath("huge.png");
        auto frame = [&] { frameWithQuad(*r, huge, 16); };
        for (int i = 0; i < 3; ++i)
            frame();
        huge->markDirty();  // new pixels upload shrunk again, without a new line
        frame();
        EXPECT_EQ(r->counters().textures.uploads, 2u);
        EXPECT_EQ(linesContaining(h, "\"huge.png\" of " + std::to_string(w) + " x " +
                                         std::to_string(c.height) +
                                         " is larger than the driver's maximum"),
                  1);
        EXPECT_TRUE(h.logged("drawn from a copy shrunk to " + std::to_string(r->maxTextureSize())));
        EXPECT_EQ(pixelOf(*r, 2, 8), red);
        EXPECT_EQ(pixelOf(*r, 13, 8), blue);

        Texture2D* target = Texture2D::create();
        target->initWithData(nullptr, w, c.height);
        r->beginFrame();
        r->pushRenderTarget(target);
        r->clear(blue);
        Texture2D* white = solid(2, 2, Color4B::WHITE);
        Size pts = target->getContentSize();
        TexQuad left{{Vec2(0, 0), Vec2(0, 1)},
                     {Vec2(pts.width / 2, 0), Vec2(1, 1)},
                     {Vec2(0, pts.height), Vec2(0, 0)},
                     {Vec2(pts.width / 2, pts.height), Vec2(1, 0)}};
        r->drawQuad(AffineTransform::IDENTITY, white, left, red, BlendFunc::ALPHA_PREMULTIPLIED);
        r->popRenderTarget();
        r->endFrame();
        gles::limitTextureSizeForTest(0);
        EXPECT_EQ(target->getPixel(1, c.height - 1), red);
        EXPECT_EQ(target->getPixel(w / 2 - 3, 0), red);
        EXPECT_EQ(target->getPixel(w / 2 + 2, 0), blue);
        EXPECT_EQ(target->getPixel(w - 1, c.height - 1), blue);
    }
}

// The context lost under a renderer (destroyed by someone else, as a phone's driver drops it
// when the app goes to the background): one log line, and the next frame draws in a new
// context, its textures uploaded again, as a renderer made afresh draws it. When no new
// context can be had it says so once, draws nothing, and a renderer asked for then is the
// software one.
TEST(GlesRenderer, ALostContextIsOneLogLineAndANewContextOrTheSoftwareRenderer) {
    Texture2D* card = nullptr;
    auto scene = [&](GlesRenderer& r) {
        r.beginFrame();
        r.clear(Color4B(20, 30, 40, 255));
        r.drawQuad(AffineTransform::IDENTITY, card, quadAt(2, 2, 20), Color4B(255, 255, 255, 200),
                   BlendFunc::ALPHA_PREMULTIPLIED);
        Vec2 ell[6] = {Vec2(4, 26),  Vec2(30, 26), Vec2(30, 18),
                       Vec2(12, 18), Vec2(12, 6),  Vec2(4, 6)};
        r.drawPolygon(AffineTransform::IDENTITY, ell, 6, Color4B(0, 200, 80, 255), 1,
                      Color4B(255, 255, 0, 255), BlendFunc::ALPHA_PREMULTIPLIED);
        r.endFrame();
        std::vector<uint8_t> px(32 * 32 * 4);
        r.readFrame(px.data());
        return px;
    };
    auto destroyTheContext = [] {
        EGLDisplay display = eglGetCurrentDisplay();
        EGLContext context = eglGetCurrentContext();
        ASSERT_NE(context, EGL_NO_CONTEXT);
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        EXPECT_TRUE(eglDestroyContext(display, context));
    };
    struct Case {
        const char* name;
        bool newContext;  // whether one can be made
    } cases[] = {{"a new context to be had", true}, {"no new context", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Harness h;
        card = solid(8, 8, Color4B(200, 60, 10, 255));
        auto r = madeGles(32, 32);
        ASSERT_NE(r, nullptr);
        std::vector<uint8_t> before = scene(*r);
        unsigned long uploads = r->counters().textures.uploads;
        destroyTheContext();
        gles::failContextForTest(!c.newContext);
        std::vector<uint8_t> after = scene(*r);
        std::vector<uint8_t> again = scene(*r);
        std::unique_ptr<Renderer> next = createRenderer("gles", 32, 32, Size(32, 32));
        gles::failContextForTest(false);
        EXPECT_EQ(linesContaining(h, "the OpenGL ES context was lost (eglMakeCurrent failed"), 1);
        if (c.newContext) {
            EXPECT_TRUE(r->lostBecause().empty());
            EXPECT_EQ(h.logs().size(), 1u);
            EXPECT_EQ(r->counters().textures.uploads, uploads + 1);
            EXPECT_TRUE(after == before);
            EXPECT_TRUE(again == before);
            ASSERT_NE(dynamic_cast<GlesRenderer*>(next.get()), nullptr);
            EXPECT_TRUE(scene(*static_cast<GlesRenderer*>(next.get())) == before);
        } else {
            EXPECT_FALSE(r->lostBecause().empty());
            EXPECT_TRUE(h.logged("no new one can be made"));
            EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](uint8_t v) { return v == 0; }));
            EXPECT_TRUE(again == after);
            EXPECT_NE(dynamic_cast<CairoRenderer*>(next.get()), nullptr);
            EXPECT_EQ(linesContaining(h, "drawing with \"software\" instead"), 1);
            EXPECT_EQ(h.logs().size(), 2u);  // the loss once, not once a frame
        }
        r.reset();
        next.reset();
        // Renderers made later draw again, in a context made again.
        auto fresh = madeGles(32, 32);
        ASSERT_NE(fresh, nullptr);
        EXPECT_TRUE(scene(*fresh) == before);
    }
}

#endif  // PLAYNEST_HAVE_GLES
