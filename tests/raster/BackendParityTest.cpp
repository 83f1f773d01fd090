// Every golden scene drawn by every backend built, through the renderer interface alone: into
// a render target of the scene's size, whose pixels are read back. Each picture must match the
// reviewed golden within the golden tests' tolerance and the software renderer's own frame
// within the backend's stated tolerance. A new backend adds its row to kBackends; the figures
// of each picture against the software renderer's are printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "GoldenScenes.h"
#include "core/Director.h"
#include "core/Scene.h"
#include "nodes/DrawNode.h"
#include "nodes/Texture2D.h"
#include "raster/CairoRenderer.h"
#include "raster/RenderDrivers.h"
#include "testing/Harness.h"
#include "testing/Snapshot.h"

using namespace pn;

namespace {

struct Backend {
    const char* driver;  // its name among the render drivers
    // Against the software renderer's frame: the largest difference of a channel, the mean
    // absolute difference of the channels, and the share of pixels with a channel more than
    // kFar levels off.
    int maxDelta;
    double meanDelta;
    double shareFar;
    // Golden scenes it cannot draw within its tolerance yet, and why: their figures are
    // printed, not held to it.
    std::vector<std::pair<const char*, const char*>> notYet;
};
constexpr int kFar = 16;

// The software renderer drawing into a render target must give its frame exactly; a GPU
// backend samples and covers edges its own way, within a level on average.
const Backend kBackends[] = {
    {"software", 0, 0, 0, {}},
#ifdef PLAYNEST_HAVE_GLES
    {"gles", 255, 1.0, 0.005, {}},
#endif
};

const char* notYetReason(const Backend& b, const char* file) {
    for (const auto& [f, why] : b.notYet)
        if (std::string(f) == file) return why;
    return nullptr;
}

// Prints the figures of `drawn` against `reference` and holds them to the backend's tolerance.
void expectWithin(const Backend& b, const char* file, const Image& drawn, const Image& reference,
                  const char* against) {
    ImageDiff d = compareImages(drawn, reference, kFar);
    double share = static_cast<double>(d.pixelsOver) / (drawn.width * drawn.height);
    const char* notYet = notYetReason(b, file);
    std::printf("[parity] %-8s %-13s vs %-8s max %3d  mean %.3f  over %d: %ld (%.3f %%)%s%s\n",
                b.driver, file, against, d.maxChannelDelta, d.meanDelta, kFar, d.pixelsOver,
                share * 100, notYet ? "  not yet: " : "", notYet ? notYet : "");
    if (notYet) return;
    EXPECT_TRUE(d.sameSize) << "against the " << against;
    EXPECT_LE(d.maxChannelDelta, b.maxDelta) << "against the " << against;
    EXPECT_LE(d.meanDelta, b.meanDelta) << "against the " << against;
    EXPECT_LE(share, b.shareFar) << "against the " << against;
}

// The driver's own renderer, without the fallback createRenderer gives.
std::unique_ptr<Renderer> madeBy(const char* driver, int w, int h, std::string& why) {
    for (const RenderDriver& d : renderDrivers())
        if (std::string(d.name) == driver) return d.create(w, h, Size::ZERO, why);
    why = "no such driver";
    return nullptr;
}

// The golden tests' tolerance: channels within 10 levels, up to 40 pixels beyond.
constexpr int kGoldenTolerance = 10;
constexpr long kGoldenPixelsOver = 40;

// The node drawn through `r` into a texture of w x h pixels, read back, in straight alpha.
Image drawnThrough(Renderer& r, Node* node, int w, int h) {
    Texture2D* target = Texture2D::create();
    target->initWithData(nullptr, w, h);
    r.beginFrame();
    r.pushRenderTarget(target);
    r.clear(Color4B(0, 0, 0, 0));
    Node* parent = node->getParent();
    node->visit(&r, parent ? parent->getNodeToWorldTransform() : AffineTransform::IDENTITY);
    r.popRenderTarget();
    r.endFrame();
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Color4B p = target->getPixel(x, y);
            if (p.a != 0 && p.a != 255)
                for (uint8_t* c : {&p.r, &p.g, &p.b})
                    *c = static_cast<uint8_t>(std::min(255, (*c * 255 + p.a / 2) / p.a));
            uint8_t* out = &img.rgba[(static_cast<size_t>(y) * w + x) * 4];
            out[0] = p.r, out[1] = p.g, out[2] = p.b, out[3] = p.a;
        }
    return img;
}

}  // namespace

TEST(BackendParity, EveryGoldenSceneByEveryBackend) {
    // The goldens are the software renderer's frames; no other drawing writes them.
    if (std::getenv("PLAYNEST_UPDATE_GOLDEN")) GTEST_SKIP() << "goldens being written";
    for (const Backend& b : kBackends)
        for (const goldens::GoldenScene& g : goldens::scenes()) {
            SCOPED_TRACE(std::string(b.driver) + " drawing " + g.file);
            test::Harness h;
            Node* node = g.build(h);
            ASSERT_NE(node, nullptr);
            std::string why;
            std::unique_ptr<Renderer> backend = madeBy(b.driver, g.width, g.height, why);
            ASSERT_NE(backend, nullptr) << why;
            Image drawn = drawnThrough(*backend, node, g.width, g.height);
            if (b.maxDelta == 0) {  // the software renderer itself: the golden tests' check
                test::GoldenResult r = test::matchGolden(drawn, goldens::goldenPath(g.file),
                                                         kGoldenTolerance, kGoldenPixelsOver);
                EXPECT_TRUE(r.ok) << r.message;
            } else {
                expectWithin(b, g.file, drawn, Image::loadPng(goldens::goldenPath(g.file)),
                             "golden");
            }
            CairoRenderer software(g.width, g.height);
            software.render(node, Color4B(0, 0, 0, 0));
            expectWithin(b, g.file, drawn, software.toImage(), "software");
        }
}

// Outlines that are not convex, filled and stroked through a draw node, side by side in one
// picture: each backend fills what the software renderer fills, within its tolerance. A fan
// from the first corner fills the notch of the L and the U, the gaps between the star's points
// and the teeth of the comb, and a corner beside the touching squares.
TEST(BackendParity, ConcaveOutlinesByEveryBackend) {
    if (std::getenv("PLAYNEST_UPDATE_GOLDEN")) GTEST_SKIP() << "goldens being written";
    std::vector<Vec2> star;
    for (int i = 0; i < 10; ++i) {
        float a = 3.14159265f * (0.5f + 0.2f * static_cast<float>(i));
        float r = i % 2 ? 17.0f : 44.0f;
        star.emplace_back(48 + r * std::cos(a), 48 + r * std::sin(a));
    }
    struct Outline {
        std::vector<Vec2> points;  // in a cell of 96 x 96
        float border;
    };
    const Outline outlines[] = {
        {star, 0},                                                          // turning left
        {{{10, 10}, {86, 10}, {86, 34}, {36, 34}, {36, 86}, {10, 86}}, 0},  // an L
        // A U turning right, with a border.
        {{{10, 86}, {34, 86}, {34, 34}, {62, 34}, {62, 86}, {86, 86}, {86, 10}, {10, 10}}, 3},
        // Two squares touching at a corner.
        {{{8, 8}, {48, 8}, {48, 48}, {88, 48}, {88, 88}, {48, 88}, {48, 48}, {8, 48}}, 0},
        // A comb of teeth a few pixels wide.
        {{{8, 8},
          {88, 8},
          {88, 88},
          {80, 88},
          {80, 30},
          {72, 30},
          {72, 88},
          {64, 88},
          {64, 30},
          {56, 30},
          {56, 88},
          {48, 88},
          {48, 30},
          {40, 30},
          {40, 88},
          {8, 88}},
         0},
    };
    constexpr int kCell = 96;
    const int w = kCell * static_cast<int>(std::size(outlines)), h = kCell;
    for (const Backend& b : kBackends) {
        if (b.maxDelta == 0) continue;  // the software renderer is the reference
        SCOPED_TRACE(std::string(b.driver) + " filling concave outlines");
        test::Harness harness;
        Director::getInstance()->setDesignResolutionSize(w, h);
        // On an opaque ground: edge pixels compare by colour, not by straight alpha.
        Node* node = LayerColor::create(Color4B(40, 40, 48, 255));
        DrawNode* shapes = DrawNode::create();
        for (size_t i = 0; i < std::size(outlines); ++i) {
            std::vector<Vec2> moved = outlines[i].points;
            for (Vec2& p : moved)
                p.x += static_cast<float>(kCell * i);
            shapes->drawPolygon(moved, Color4F(1.0f, 0.6f, 0.1f, 1.0f), outlines[i].border,
                                Color4F(0.1f, 0.2f, 0.7f, 1.0f));
        }
        node->addChild(shapes);
        std::string why;
        std::unique_ptr<Renderer> backend = madeBy(b.driver, w, h, why);
        ASSERT_NE(backend, nullptr) << why;
        Image drawn = drawnThrough(*backend, node, w, h);
        CairoRenderer software(w, h);
        software.render(node, Color4B(0, 0, 0, 0));
        expectWithin(b, "concave", drawn, software.toImage(), "software");
    }
}
