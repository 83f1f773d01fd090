// The seam between the scene graph and a renderer: the director owns the renderer it is given
// (made by name), render textures draw through it, a frame is drawn between beginFrame and
// endFrame, a render target's pixels are read back only when read, and each backend keeps its
// own slot in a texture.
#include <gtest/gtest.h>

#include "../fixtures/NodeFixtures.h"
#include "core/Director.h"
#include "core/Scene.h"
#include "nodes/DrawNode.h"
#include "nodes/RenderTexture.h"
#include "nodes/Sprite.h"
#include "nodes/Texture2D.h"
#include "raster/CairoRenderer.h"
#include "raster/RenderDrivers.h"
#include "testing/Harness.h"
#include "testing/RecordingRenderer.h"

using namespace pn;

namespace {

// A recording renderer that says when it goes.
class Watched : public test::RecordingRenderer {
  public:
    explicit Watched(bool* gone) : _gone(gone) {}
    ~Watched() override { *_gone = true; }

  private:
    bool* _gone;
};

// The software renderer, writing down where its frames begin and end and what is drawn.
class FrameWatch : public CairoRenderer {
  public:
    FrameWatch() : CairoRenderer(32, 32, Size(32, 32)) {}
    std::vector<std::string> seen;
    void beginFrame() override {
        seen.push_back("begin");
        CairoRenderer::beginFrame();
    }
    void endFrame() override {
        seen.push_back("end");
        CairoRenderer::endFrame();
    }
    void fillRect(const AffineTransform& t, const Rect& r, const Color4B& c,
                  const BlendFunc& b) override {
        seen.push_back("fillRect");
        CairoRenderer::fillRect(t, r, c, b);
    }
};

const Color4B kRed(255, 0, 0, 255);

}  // namespace

// Render textures draw through the renderer the director was given, also one given after the
// harness's; a renderer given later replaces (and deletes) the one before; a reset keeps it.
TEST(RendererSeam, RenderTexturesDrawThroughTheDirectorsRenderer) {
    test::Harness h;
    bool gone = false;
    auto owned = std::make_unique<Watched>(&gone);
    Watched* recorder = owned.get();
    Director::getInstance()->setRenderer(std::move(owned));
    RenderTexture* rt = RenderTexture::create(16, 16);
    ASSERT_NE(rt, nullptr);
    rt->retain();  // it outlives the reset below, which drains what was autoreleased
    auto* dot = DrawNode::create();
    dot->drawDot(Vec2(8, 8), 4, Color4F(1, 0, 0, 1));
    rt->beginWithClear(0, 0, 0, 0);
    rt->visitNode(dot);
    rt->end();
    EXPECT_EQ(recorder->names(), (std::vector<std::string>{"pushRenderTarget", "clear", "drawDot",
                                                           "popRenderTarget"}));
    EXPECT_EQ(recorder->calls[0].texture, rt->getSprite()->getTexture());
    Director::getInstance()->reset();
    EXPECT_EQ(Director::getInstance()->getRenderer(), recorder) << "kept through a reset";
    EXPECT_FALSE(gone);
    Director::getInstance()->setRenderer(nullptr);
    EXPECT_TRUE(gone) << "owned by the director";
    rt->begin();  // no renderer: skipped with a log line
    rt->end();
    EXPECT_TRUE(h.logged("the director has no renderer"));
    rt->release();
    ensureDirectorRenderer();
    EXPECT_NE(dynamic_cast<CairoRenderer*>(Director::getInstance()->getRenderer()), nullptr);
}

// Drivers are chosen by name; an empty name is the default (the first), an unknown one none.
TEST(RendererSeam, RenderersAreMadeByTheirDriversName) {
    test::Harness h;
    ASSERT_FALSE(renderDrivers().empty());
    EXPECT_STREQ(renderDrivers().front().name, "software");
    for (const RenderDriver& d : renderDrivers()) {
        SCOPED_TRACE(d.name);
        std::unique_ptr<Renderer> r = createRenderer(d.name, 8, 4);
        ASSERT_NE(r, nullptr);
        r->beginFrame();
        r->clear(kRed);
        r->endFrame();
    }
    std::unique_ptr<Renderer> byDefault = createRenderer("", 8, 4);
    EXPECT_NE(dynamic_cast<CairoRenderer*>(byDefault.get()), nullptr);
    EXPECT_EQ(createRenderer("no such backend", 8, 4), nullptr);
}

// A frame is drawn between beginFrame and endFrame, each called once.
TEST(RendererSeam, AFrameIsDrawnBetweenItsBeginAndEnd) {
    test::Harness h;
    Director::getInstance()->setDesignResolutionSize(32, 32);
    auto* scene = Scene::create();
    scene->addChild(LayerColor::create(kRed));
    FrameWatch r;
    r.render(scene);
    EXPECT_EQ(r.seen, (std::vector<std::string>{"begin", "fillRect", "end"}));
}

// After a render target is popped, the texture has changed (its version) but its pixels stay
// with the renderer until something reads them; then they are the drawn ones. Drawing into it
// again, or drawing it, starts from those pixels.
TEST(RendererSeam, ARenderTargetsPixelsAreReadBackWhenRead) {
    test::Harness h;
    Renderer* r = Director::getInstance()->getRenderer();
    Texture2D* canvas = nodes_test::solidTexture(8, 8, Color4B(255, 255, 255, 255));
    const unsigned long before = canvas->getVersion();
    r->pushRenderTarget(canvas);
    r->fillRect(AffineTransform(), Rect(0, 0, 4, 8), kRed, BlendFunc::ALPHA_PREMULTIPLIED);
    r->popRenderTarget();
    EXPECT_NE(canvas->getVersion(), before);
    EXPECT_TRUE(canvas->arePixelsHeld()) << "not copied at the pop";
    r->pushRenderTarget(canvas);  // starts from the held pixels
    r->fillRect(AffineTransform(), Rect(0, 0, 8, 2), Color4B(0, 0, 255, 255),
                BlendFunc::ALPHA_PREMULTIPLIED);
    r->popRenderTarget();
    EXPECT_EQ(canvas->getPixel(1, 3), kRed);
    EXPECT_FALSE(canvas->arePixelsHeld());
    EXPECT_EQ(canvas->getPixel(6, 3), Color4B(255, 255, 255, 255));
    EXPECT_EQ(canvas->getPixel(6, 7), Color4B(0, 0, 255, 255)) << "the bottom rows";
    // Made anew, the texture forgets what a renderer held.
    r->pushRenderTarget(canvas);
    r->popRenderTarget();
    ASSERT_TRUE(canvas->arePixelsHeld());
    canvas->initWithData(nullptr, 8, 8);
    EXPECT_FALSE(canvas->arePixelsHeld());
    EXPECT_EQ(canvas->getPixel(1, 3).a, 0);
}

// Another backend's slot in a texture stays when the software renderer makes its own.
TEST(RendererSeam, EachBackendKeepsItsOwnSlotInATexture) {
    test::Harness h;
    struct Other : Texture2D::BackendData {
        int marker = 7;
    };
    static const char otherKey = 0;
    Texture2D* picture = nodes_test::solidTexture(4, 4, kRed);
    picture->setBackendData(&otherKey, std::make_unique<Other>());
    Texture2D::BackendData* other = picture->getBackendData(&otherKey);
    Director::getInstance()->setDesignResolutionSize(4, 4);
    auto* s = Sprite::createWithTexture(picture);
    s->setAnchorPoint(Vec2::ZERO);
    CairoRenderer r(4, 4, Size(4, 4));
    r.render(s);
    EXPECT_EQ(r.toImage().at(1, 1), kRed);
    ASSERT_EQ(picture->getBackendData(&otherKey), other);
    EXPECT_EQ(static_cast<Other*>(other)->marker, 7);
}

// A render target pushed again while the software renderer holds its pixels is drawn on where
// they are, and drawn from as it is: nothing is read back until something reads the pixels.
TEST(RendererSeam, HeldPixelsAreDrawnOnAndFromWithoutAReadBack) {
    test::Harness h;
    Director::getInstance()->setDesignResolutionSize(8, 8);
    CairoRenderer r(8, 8, Size(8, 8));
    Texture2D* canvas = Texture2D::create();
    canvas->initWithData(nullptr, 8, 8);
    r.pushRenderTarget(canvas);
    r.fillRect(AffineTransform(), Rect(0, 0, 4, 8), kRed, BlendFunc::ALPHA_NON_PREMULTIPLIED);
    r.popRenderTarget();
    r.pushRenderTarget(canvas);
    r.fillRect(AffineTransform(), Rect(4, 0, 4, 8), Color4B(0, 0, 255, 255),
               BlendFunc::ALPHA_NON_PREMULTIPLIED);
    r.popRenderTarget();
    ASSERT_TRUE(canvas->arePixelsHeld());
    TexQuad whole{{Vec2(0, 0), Vec2(0, 1)},
                  {Vec2(8, 0), Vec2(1, 1)},
                  {Vec2(0, 8), Vec2(0, 0)},
                  {Vec2(8, 8), Vec2(1, 0)}};
    r.render(nullptr, Color4B(0, 0, 0, 255));
    r.drawQuad(AffineTransform(), canvas, whole, Color4B::WHITE, BlendFunc::ALPHA_PREMULTIPLIED);
    EXPECT_TRUE(canvas->arePixelsHeld()) << "drawn from where the renderer drew it";
    EXPECT_EQ(r.toImage().at(1, 4), kRed);
    EXPECT_EQ(r.toImage().at(6, 4), Color4B(0, 0, 255, 255));
    EXPECT_EQ(canvas->getPixel(1, 4), kRed) << "both drawings, read back";
    EXPECT_EQ(canvas->getPixel(6, 4), Color4B(0, 0, 255, 255));
}

// The page turn draws through the interface alone: the top page into a render target (one
// texture for the whole turn, let go at its end), the page underneath inside clips, the curl
// as triangles (from that texture, and in colours alone) and the flap's edge line.
TEST(RendererSeam, PageTurnDrawsThroughTheInterfaceAlone) {
    test::Harness h;
    Director::getInstance()->setDesignResolutionSize(64, 40);
    auto page = [](Color4B c) {
        auto* s = Scene::create();
        s->addChild(LayerColor::create(c));
        return s;
    };
    h.run(page(kRed));
    h.frames(1);
    auto* turn = TransitionPageTurn::create(1.0f, page(Color4B(0, 0, 255, 255)), false);
    Director::getInstance()->replaceScene(turn);
    Texture2D* target = nullptr;
    for (double at : {0.3, 0.6}) {
        h.advance(at - (at > 0.5 ? 0.3 : 0));
        ASSERT_EQ(Director::getInstance()->getRunningScene(), turn);
        SCOPED_TRACE(at);
        test::RecordingRenderer rec;
        turn->visit(&rec, AffineTransform::IDENTITY);
        int targets = 0, clips = 0, fromPage = 0, colours = 0, lines = 0;
        for (const auto& c : rec.calls) {
            if (c.name == "pushRenderTarget") {
                ++targets;
                ASSERT_NE(c.texture, nullptr);
                if (!target) target = c.texture;
                EXPECT_EQ(c.texture, target) << "one texture for the whole turn";
            }
            if (c.name == "popRenderTarget") --targets;
            if (c.name == "pushClipRect") ++clips;
            if (c.name == "popClipRect") --clips;
            ASSERT_GE(targets, 0);
            ASSERT_GE(clips, 0);
            if (c.name == "drawTriangles") ++(c.texture ? fromPage : colours);
            if (c.name == "drawTriangles" && c.texture) {
                EXPECT_EQ(c.texture, target);
            }
            if (c.name == "drawPolygon") ++lines;
        }
        EXPECT_EQ(targets, 0);
        EXPECT_EQ(clips, 0);
        EXPECT_EQ(fromPage, 2) << "the flat part and the flap";
        EXPECT_EQ(colours, 2) << "the shade and the light";
        EXPECT_EQ(lines, 1);
        // The page underneath is drawn inside a clip only.
        bool inClip = false;
        for (const auto& c : rec.calls) {
            if (c.name == "pushClipRect") inClip = true;
            if (c.name == "popClipRect") inClip = false;
            if (c.name == "fillRect" && !inClip) ADD_FAILURE() << "a page drawn unclipped";
        }
    }
    ASSERT_NE(target, nullptr);
    target->retain();
    h.advance(1);
    EXPECT_NE(Director::getInstance()->getRunningScene(), turn);
    EXPECT_EQ(target->getReferenceCount(), 1u) << "the turn let its texture go";
    target->release();
}
