// The skeleton as a scene-graph node: its own per-frame update, drawing with slot and node
// colours, child nodes in its coordinates, and a rendered frame.
#include <gtest/gtest.h>

#include "Fixture.h"
#include "core/Renderer.h"
#include "raster/CairoRenderer.h"
#include "testing/Harness.h"

using namespace pn;
using namespace skeltest;

namespace {

struct DrawCall {
    Texture2D* texture;
    std::vector<Vec2> points;  // in the target's space
    std::vector<Vec2> uvs;
    Color4B color;
};

class RecordingRenderer : public Renderer {
  public:
    void fillRect(const AffineTransform& t, const Rect& r, const Color4B&,
                  const BlendFunc&) override {
        rects.push_back(t.applyToRect(r));
    }
    void drawTriangles(const AffineTransform& t, Texture2D* tex, const TexVertex* v, size_t n,
                       const uint16_t* idx, size_t ni, const Color4B& color,
                       const BlendFunc&) override {
        DrawCall c{tex, {}, {}, color};
        for (size_t i = 0; i < n; ++i) {
            c.points.push_back(t.apply(v[i].position));
            c.uvs.push_back(v[i].texCoord);
        }
        for (size_t i = 0; i < ni; ++i)
            EXPECT_LT(idx[i], n);
        calls.push_back(c);
    }
    std::vector<DrawCall> calls;
    std::vector<Rect> rects;
};

// A child that draws a 1x1 rectangle at its origin.
class Marker : public Node {
  public:
    static Marker* create() {
        auto* m = new Marker();
        m->init();
        m->autorelease();
        return m;
    }
    void draw(Renderer* r, const AffineTransform& t) override {
        r->fillRect(t, Rect(0, 0, 1, 1), Color4B::WHITE, BlendFunc::ALPHA_PREMULTIPLIED);
    }
};

Rect boundsOf(const DrawCall& c) {
    float x0 = c.points[0].x, x1 = x0, y0 = c.points[0].y, y1 = y0;
    for (auto& p : c.points) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

}  // namespace

TEST(SkeletonNode, PlaysOnTheDirectorsClockOnceRunning) {
    test::Harness h;
    auto* scene = Scene::create();
    scene->retain();  // kept across frames before it runs
    auto* node = figure();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getDescription(), "SkeletonAnimation");
    node->setAnimation(0, "idle", true);
    node->setAnimation(2, "wave", false);
    scene->addChild(node);
    h.advance(0.5);  // not running yet: nothing moves
    EXPECT_EQ(node->getCurrent(0)->getTrackTime(), 0);
    int completes = 0;
    node->setCompleteListener([&](TrackEntry* e) {
        if (e->getTrackIndex() == 0) ++completes;
    });
    h.run(scene);
    h.advance(2.0);
    EXPECT_EQ(completes, 2);
    EXPECT_EQ(node->currentAnimations(), (std::map<int, std::string>{{0, "idle"}}));
    EXPECT_NEAR(node->getCurrent(0)->getTrackTime(), 2.0, 1.5 / 60);
    // Found by type like any node.
    EXPECT_EQ(h.findType<SkeletonAnimation>(), node);
    scene->release();
}

TEST(SkeletonNode, DrawsSlotsInOrderWithSlotAndNodeColours) {
    test::Harness h;
    auto* node = figure();
    ASSERT_NE(node, nullptr);
    node->setPosition(100, 50);
    node->setOpacity(128);
    node->setColor(Color3B(255, 0, 255));
    node->findSlot("shadow")->color = Color4F(1, 1, 1, 0.5f);
    auto* child = Marker::create();
    child->setPosition(0, 70);  // at the end of the body, in skeleton coordinates
    node->addChild(child);
    auto* under = Marker::create();
    node->addChild(under, -1);

    RecordingRenderer r;
    node->visit(&r, AffineTransform::IDENTITY);
    ASSERT_EQ(r.calls.size(), 4u);
    // shadow, body, arm, face0: the file's slot order.
    expectRect(boundsOf(r.calls[0]), 80, 46, 120, 54);
    expectRect(boundsOf(r.calls[1]), 90, 70, 110, 120);
    expectRect(boundsOf(r.calls[2]), 100, 115, 120, 125);
    for (auto& c : r.calls)
        EXPECT_NE(c.texture, nullptr);
    EXPECT_EQ(r.calls[1].color, Color4B(255, 0, 255, 128));
    EXPECT_EQ(r.calls[0].color.a, 64);  // slot alpha x node opacity
    // The body's uv rectangle on the page.
    EXPECT_FLOAT_EQ(r.calls[1].uvs[0].x, 0);
    EXPECT_FLOAT_EQ(r.calls[1].uvs[0].y, 50 / 128.f);
    // Children: the negative one under the skeleton, the other on top, both in its space.
    ASSERT_EQ(r.rects.size(), 2u);
    expectRect(r.rects[0], 100, 50, 101, 51);
    expectRect(r.rects[1], 100, 120, 101, 121);

    // Hidden slots and fully transparent ones draw nothing; a hidden node nothing at all.
    r.calls.clear();
    node->setAttachment("arm", "");
    node->findSlot("face0")->color.a = 0;
    node->draw(&r, AffineTransform::IDENTITY);
    EXPECT_EQ(r.calls.size(), 2u);
    r.calls.clear();
    node->setVisible(false);
    node->visit(&r, AffineTransform::IDENTITY);
    EXPECT_TRUE(r.calls.empty());
}

TEST(SkeletonNode, RendersThePicture) {
    test::Harness h;
    auto* scene = Scene::create();
    auto* node = figure();
    ASSERT_NE(node, nullptr);
    node->setPosition(512, 200);
    node->setScale(3);
    scene->addChild(node);
    h.run(scene);
    h.frames(1);
    CairoRenderer r(1024, 614);
    r.render(scene, Color4B(40, 40, 60, 255));
    std::string out = std::string(PLAYNEST_BINARY_DIR) + "/skeleton_figure.png";
    EXPECT_TRUE(r.writePng(out));
    Image img = r.toImage();
    auto at = [&](float x, float y) {
        // design point to pixel (same size, y flipped)
        return img.at(static_cast<int>(x), static_cast<int>(613 - y));
    };
    // Body (red) at the middle of its rectangle: x 512, y 200 + 3 * 45.
    Color4B body = at(512, 200 + 135);
    EXPECT_GT(body.r, 200);
    EXPECT_LT(body.g, 60);
    // Arm (green) to the right of the arm bone: 200 + 3 * 70, x 512 + 3 * 15.
    Color4B arm = at(512 + 45, 200 + 210);
    EXPECT_GT(arm.g, 200);
    EXPECT_LT(arm.r, 60);
    // Face placeholder (blue) on the body at 3 * 60.
    Color4B face = at(512, 200 + 180);
    EXPECT_GT(face.b, 200);
    // Background beside the figure.
    Color4B bg = at(512 + 100, 200 + 135);
    EXPECT_EQ(bg.r, 40);

    // Image orientation, plain and packed turned: the flag's top half is white, its bottom
    // half cyan, wherever the region lies on the page.
    Atlas* atlas = node->getSkeletonData()->getAtlas();
    for (const char* name : {"flag", "flag_rot"}) {
        SCOPED_TRACE(name);
        auto* flag = new RegionAttachment(name);
        flag->setRegion(atlas->findRegion(name));
        flag->x = 10;
        flag->width = 20;
        flag->height = 10;
        flag->updateOffset();
        node->findSlot("arm")->setAttachment(flag);
        flag->release();
        r.render(scene, Color4B(40, 40, 60, 255));
        Image pic = r.toImage();
        Color4B top = pic.at(542, 613 - 420), bottom = pic.at(542, 613 - 400);
        EXPECT_GT(top.r, 200);
        EXPECT_GT(top.g, 200);
        EXPECT_LT(bottom.r, 60);
        EXPECT_GT(bottom.b, 200);
    }
}
