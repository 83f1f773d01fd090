// What the drawing nodes put on screen, checked on rendered pixels: render textures (erasing),
// clipping (plain and inverted), draw nodes, progress timers, nine-slice sprites and table
// clipping; also image menu items made from picture files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../fixtures/NodeFixtures.h"
#include "core/Action.h"
#include "nodes/ClippingNode.h"
#include "nodes/DrawNode.h"
#include "nodes/MenuItem.h"
#include "nodes/ProgressTimer.h"
#include "nodes/RenderTexture.h"
#include "nodes/Scale9Sprite.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrame.h"
#include "nodes/TableView.h"
#include "nodes/Texture2D.h"
#include "nodes/TextureCache.h"
#include "testing/Harness.h"
#include "testing/Snapshot.h"
#include "testing/TestFiles.h"

using namespace pn;

namespace {

// Pictures made in the test: a solid colour, a disc, and a framed square.
using nodes_test::solidTexture;

// An opaque white disc of radius n/2 on transparent pixels.
Texture2D* discTexture(int n) {
    std::vector<uint8_t> px(static_cast<size_t>(n) * n * 4, 0);
    float r = n / 2.0f;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float dx = x + 0.5f - r, dy = y + 0.5f - r;
            if (dx * dx + dy * dy <= r * r)
                for (int k = 0; k < 4; ++k)
                    px[(static_cast<size_t>(y) * n + x) * 4 + k] = 255;
        }
    auto* t = Texture2D::create();
    t->initWithData(px.data(), n, n, true);
    return t;
}

// 30 x 30: a 10-pixel red frame around a blue middle.
Texture2D* framedTexture() {
    const int n = 30;
    std::vector<uint8_t> px(static_cast<size_t>(n) * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            bool edge = x < 10 || x >= 20 || y < 10 || y >= 20;
            uint8_t* p = &px[(static_cast<size_t>(y) * n + x) * 4];
            p[0] = edge ? 255 : 0;
            p[1] = 0;
            p[2] = edge ? 0 : 255;
            p[3] = 255;
        }
    auto* t = Texture2D::create();
    t->initWithData(px.data(), n, n, true);
    return t;
}

// A rendered frame of the design area, read at design points (y up).
struct Frame {
    Image img;
    Color4B at(float x, float y) const {
        return img.at(static_cast<int>(x), img.height - 1 - static_cast<int>(y));
    }
};

Frame render(Node* root) {
    return Frame{test::renderToImage(root)};
}

// Set PLAYNEST_KEEP_PICTURES=1 to look at what a test rendered.
void keep(const Frame& f, const std::string& name) {
    const char* k = std::getenv("PLAYNEST_KEEP_PICTURES");
    if (k && std::string(k) == "1") f.img.savePng(name);
}

}  // namespace

// --- render texture ------------------------------------------------------------------------------

TEST(RenderTextureTest, EraseStrokeLeavesATransparentBandTwiceTheRadius) {
    test::Harness h;
    auto* scene = Scene::create();
    h.run(scene);
    // The sketch canvas: a cover drawn once, then erased along a stroke of radius 27.
    auto* rt = RenderTexture::create(400, 200);
    ASSERT_NE(rt, nullptr);
    rt->setPosition(512, 307);
    scene->addChild(rt);
    auto* cover = Sprite::createWithTexture(solidTexture(400, 200, Color4B(0, 0, 255, 255)));
    cover->setPosition(200, 100);
    rt->begin();
    rt->visitNode(cover);
    rt->end();
    EXPECT_EQ(rt->getPixel(10, 10), Color4B(0, 0, 255, 255));

    const float r = 27;
    auto* pen = DrawNode::create();
    pen->setBlendFunc(BlendFunc::ERASE);
    pen->drawSegment(Vec2(100, 100), Vec2(200, 100), r, Color4F::RED);
    pen->drawSegment(Vec2(200, 100), Vec2(300, 100), r, Color4F::RED);  // joins the first
    rt->begin();
    rt->visitNode(pen);
    rt->end();

    // Column x = 200: transparent for 2r rows around y = 100, the cover elsewhere.
    int clear = 0;
    for (int y = 0; y < 200; ++y)
        if (rt->getPixel(200, y).a == 0) ++clear;
    EXPECT_NEAR(clear, 2 * r, 1.5);
    EXPECT_EQ(rt->getPixel(200, 100).a, 0);
    EXPECT_EQ(rt->getPixel(200, 100 + 30).a, 255);
    EXPECT_EQ(rt->getPixel(200, 100 - 30).a, 255);
    // Round ends reach r past the end points, but no further.
    EXPECT_EQ(rt->getPixel(100 - 20, 100).a, 0);
    EXPECT_EQ(rt->getPixel(100 - 30, 100).a, 255);
    EXPECT_EQ(rt->getPixel(300 + 20, 100).a, 0);
    EXPECT_EQ(rt->getPixel(100 - 20, 100 + 20).a, 255);  // the corner is rounded off

    // Opening again keeps the content; the screen shows the hole.
    rt->begin();
    rt->end();
    EXPECT_EQ(rt->getPixel(200, 100).a, 0);
    EXPECT_EQ(rt->getPixel(10, 10).a, 255);
    Frame f = render(scene);
    keep(f, "rt_erase.png");
    // Canvas lower-left at (312, 207): canvas point (200, 100) is screen (512, 307).
    EXPECT_EQ(f.at(512, 307).a, 0);
    EXPECT_EQ(f.at(512, 307 + 40), Color4B(0, 0, 255, 255));
    EXPECT_EQ(f.at(320, 215), Color4B(0, 0, 255, 255));
    EXPECT_EQ(f.at(300, 307).a, 0);  // outside the canvas

    // Clearing to (0,0,0,0) leaves nothing at all.
    rt->clear(0, 0, 0, 0);
    EXPECT_EQ(rt->getPixel(10, 10), Color4B(0, 0, 0, 0));
    EXPECT_EQ(render(scene).at(320, 215).a, 0);
}

TEST(RenderTextureTest, ErasingSpriteCutsItsPictureAndOpacityFadesTheCanvas) {
    test::Harness h;
    auto* scene = Scene::create();
    h.run(scene);
    auto* rt = RenderTexture::create(100, 100);
    rt->setPosition(50, 50);
    scene->addChild(rt);
    rt->beginWithClear(0, 1, 0, 1);
    auto* hole = Sprite::createWithTexture(discTexture(40));
    hole->setBlendFunc(BlendFunc::ERASE);
    hole->setPosition(50, 50);
    rt->visitNode(hole);
    rt->end();
    EXPECT_EQ(rt->getPixel(50, 50).a, 0);
    EXPECT_EQ(rt->getPixel(50, 80).a, 255);  // outside the disc
    EXPECT_EQ(rt->getPixel(33, 33).a, 255);  // inside the square, outside the disc

    rt->runAction(FadeTo::create(1, 0));
    h.advance(1.1);
    EXPECT_EQ(rt->getSprite()->getOpacity(), 0);
    EXPECT_EQ(render(scene).at(90, 90).a, 0);
}

namespace {
// A picture file big enough that its decoding on a worker is still going on when a test has
// made its texture and drawn with it: left half red, right half blue, opaque.
std::string bigPicture(const test::TempDir& dir) {
    Image img(1600, 1200);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
            p[0] = x < 800 ? 255 : static_cast<uint8_t>(x % 7);
            p[1] = static_cast<uint8_t>(y % 5);
            p[2] = x < 800 ? 0 : 255;
            p[3] = 255;
        }
    std::string path = dir.file("big.png");
    EXPECT_TRUE(img.savePng(path));
    return path;
}
}  // namespace

TEST(RenderTextureTest, DrawingThatWaitsForItsPictureIsDoneBeforeAnyUseOfTheCanvas) {
    test::Harness h;
    test::TempDir dir;
    std::string path = bigPicture(dir);
    auto* scene = Scene::create();
    h.run(scene);
    auto* cache = TextureCache::getInstance();
    // Each way of using the canvas first must find the picture drawn into it, at (0,0)-(100,75)
    // of a 200 x 150 canvas (the picture at a sixteenth of its size, its red half on the left).
    enum Use { Update, Read, Save, Open, Draw, Clear };
    for (Use use : {Update, Read, Save, Open, Draw, Clear}) {
        SCOPED_TRACE(use);
        cache->removeAllTextures();
        auto* rt = RenderTexture::create(200, 150);
        rt->setPosition(100, 75);
        scene->addChild(rt);
        Texture2D* tex = cache->addImage(path);
        ASSERT_NE(tex, nullptr);
        auto* picture = Sprite::createWithTexture(tex);
        picture->setAnchorPoint(Vec2(0, 0));
        picture->setScale(1.0f / 16);
        rt->visitNodeWhenDecoded(picture);
        ASSERT_TRUE(rt->hasWaitingDrawings());
        ASSERT_TRUE(tex->isDecodePending());  // making the scene waited for nothing
        // Drawn over by a later drawing: a green square on the red half.
        auto* green = Sprite::createWithTexture(solidTexture(10, 10, Color4B(0, 255, 0, 255)));
        green->setPosition(20, 20);
        // The picture's channels vary by a few levels (so that it does not pack too small).
        auto red = [](Color4B c) { return c.r == 255 && c.g < 8 && c.b == 0 && c.a == 255; };
        auto blue = [](Color4B c) { return c.r < 8 && c.g < 8 && c.b == 255 && c.a == 255; };
        switch (use) {
            case Update:
                for (int i = 0; i < 600 && rt->hasWaitingDrawings(); ++i) {
                    h.frames(1);
                    if (rt->hasWaitingDrawings())
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                EXPECT_FALSE(rt->hasWaitingDrawings());
                break;
            case Read:
                EXPECT_TRUE(red(rt->getPixel(10, 10)));
                break;
            case Save: {
                ASSERT_TRUE(rt->saveToFile(dir.file("saved.png")));
                Image saved = Image::loadPng(dir.file("saved.png"));
                EXPECT_TRUE(red(saved.at(10, 140)));  // rows from the top
                EXPECT_TRUE(blue(saved.at(90, 140)));
                break;
            }
            case Open:
                rt->visitNode(green);
                EXPECT_EQ(rt->getPixel(20, 20), Color4B(0, 255, 0, 255));
                break;
            case Draw: {
                Frame f = render(scene);
                EXPECT_TRUE(red(f.at(10, 10)));
                EXPECT_TRUE(blue(f.at(90, 70)));
                EXPECT_EQ(f.at(150, 100).a, 0);
                break;
            }
            case Clear:
                rt->clear(0, 0, 0, 0);
                EXPECT_FALSE(rt->hasWaitingDrawings());
                EXPECT_EQ(rt->getPixel(10, 10), Color4B(0, 0, 0, 0));
                rt->removeFromParent();
                continue;
        }
        EXPECT_FALSE(rt->hasWaitingDrawings());
        EXPECT_TRUE(red(rt->getPixel(10, 10)));
        EXPECT_TRUE(blue(rt->getPixel(90, 70)));
        EXPECT_EQ(rt->getPixel(150, 100).a, 0);
        rt->removeFromParent();
    }
    cache->removeAllTextures();
    EXPECT_TRUE(h.logs().empty());
}

// --- clipping ------------------------------------------------------------------------------------

namespace {
struct ClipCase {
    bool inverted;
    float threshold;
    bool centre, squareCorner, outside;  // is green drawn there?
};
}  // namespace

TEST(ClippingNodeTest, ChildrenShowOnlyInsideOrOutsideTheStencil) {
    const ClipCase cases[] = {
        {false, 0, true, false, false},  // cut along the disc
        {false, 1, true, true, false},   // the stencil's whole rectangle counts
        {true, 0, false, true, true},    // a hole where the disc is
    };
    for (const auto& c : cases) {
        test::Harness h;
        auto* scene = Scene::create();
        h.run(scene);
        auto* stencil = Sprite::createWithTexture(discTexture(100));
        stencil->setPosition(200, 200);
        auto* clip = ClippingNode::create(stencil);
        clip->setInverted(c.inverted);
        clip->setAlphaThreshold(c.threshold);
        clip->addChild(LayerColor::create(Color4B(0, 255, 0, 255)));
        scene->addChild(clip);
        Frame f = render(scene);
        keep(f, "clip_" + std::to_string(c.inverted) + "_" + std::to_string(c.threshold) + ".png");
        EXPECT_EQ(f.at(200, 200).g == 255, c.centre) << c.inverted << " " << c.threshold;
        EXPECT_EQ(f.at(155, 155).g == 255, c.squareCorner) << c.inverted << " " << c.threshold;
        EXPECT_EQ(f.at(400, 400).g == 255, c.outside) << c.inverted << " " << c.threshold;
    }
}

TEST(ClippingNodeTest, StencilRunsActionsWithTheClippingNodeAndTheMaskFollowsIt) {
    test::Harness h;
    auto* scene = Scene::create();
    h.run(scene);
    // The shadow-screen wipe: inverted, the stencil rises by its own height over 2 s.
    auto* stencil = Sprite::createWithTexture(solidTexture(200, 100, Color4B::WHITE));
    stencil->setAnchorPoint(Vec2::ZERO);
    stencil->setPosition(100, 0);
    auto* clip = ClippingNode::create(stencil);
    clip->setInverted(true);
    clip->setAlphaThreshold(0);
    auto* screen = LayerColor::create(Color4B(80, 80, 80, 255), 200, 100);
    screen->setPosition(100, 100);
    clip->addChild(screen);
    stencil->runAction(MoveBy::create(2, Vec2(0, 100)));
    EXPECT_FALSE(stencil->isRunning());
    scene->addChild(clip);
    EXPECT_TRUE(stencil->isRunning());

    EXPECT_EQ(render(scene).at(200, 150).r, 80);  // stencil still below the screen
    h.advance(1);
    Frame mid = render(scene);
    EXPECT_EQ(mid.at(200, 140).a, 0);   // wiped
    EXPECT_EQ(mid.at(200, 160).r, 80);  // still there
    h.advance(1.1);
    EXPECT_EQ(stencil->getPosition(), Vec2(100, 100));
    EXPECT_EQ(render(scene).at(200, 190).a, 0);

    clip->retain();
    clip->removeFromParent();
    EXPECT_FALSE(stencil->isRunning());
    EXPECT_EQ(stencil->getNumberOfRunningActions(), 0u);
    clip->release();
}

// The stencil is no child, so pausing the clipping node must reach it (and what it holds).
TEST(ClippingNodeTest, PausingTheNodePausesItsStencil) {
    test::Harness h;
    auto* scene = Scene::create();
    h.run(scene);
    auto* stencil = Node::create();
    auto* part = Node::create();
    stencil->addChild(part);
    auto* clip = ClippingNode::create(stencil);
    scene->addChild(clip);
    stencil->runAction(MoveBy::create(2, Vec2(0, 100)));
    part->runAction(MoveBy::create(2, Vec2(100, 0)));
    int ticks = 0;
    stencil->schedule([&](float) { ++ticks; }, "tick");
    h.frames(6);
    clip->pause();
    const Vec2 at = stencil->getPosition(), partAt = part->getPosition();
    const int ticked = ticks;
    h.advance(0.5);
    EXPECT_EQ(stencil->getPosition(), at);
    EXPECT_EQ(part->getPosition(), partAt);
    EXPECT_EQ(ticks, ticked);
    clip->resume();
    h.advance(0.5);
    EXPECT_GT(stencil->getPositionY(), at.y);
    EXPECT_GT(part->getPositionX(), partAt.x);
    EXPECT_GT(ticks, ticked);
}

TEST(ClippingNodeTest, WithoutAStencilNothingOrEverythingShows) {
    test::Harness h;
    auto* scene = Scene::create();
    h.run(scene);
    auto* clip = ClippingNode::create();
    clip->addChild(LayerColor::create(Color4B(0, 255, 0, 255)));
    scene->addChild(clip);
    EXPECT_EQ(render(scene).at(10, 10).a, 0);
    clip->setInverted(true);
    EXPECT_EQ(render(scene).at(10, 10).g, 255);
}

// --- draw node -----------------------------------------------------------------------------------

TEST(DrawNodeTest, SegmentsDotsAndPolygonsDrawAndClearForgetsThem) {
    test::Harness h;
    auto* scene = Scene::create();
    h.run(scene);
    auto* d = DrawNode::create();
    scene->addChild(d);
    d->drawSegment(Vec2(100, 100), Vec2(300, 100), 7, Color4F(1, 0, 0, 1));
    d->drawDot(Vec2(500, 100), 20, Color4F(0, 1, 0, 1));
    Vec2 square[4] = {{600, 300}, {700, 300}, {700, 400}, {600, 400}};
    d->drawPolygon(square, 4, Color4F(0, 0, 1, 1), 4, Color4F(1, 1, 1, 1));
    d->drawSolidRect(Vec2(800, 300), Vec2(900, 350), Color4F(1, 1, 0, 1));
    Frame f = render(scene);
    keep(f, "drawnode.png");
    EXPECT_EQ(f.at(200, 100), Color4B(255, 0, 0, 255));
    EXPECT_EQ(f.at(200, 105).r, 255);
    EXPECT_EQ(f.at(200, 110).a, 0);
    EXPECT_EQ(f.at(95, 100).r, 255);  // round end
    EXPECT_EQ(f.at(500, 115), Color4B(0, 255, 0, 255));
    EXPECT_EQ(f.at(650, 350), Color4B(0, 0, 255, 255));
    EXPECT_EQ(f.at(650, 300), Color4B(255, 255, 255, 255));  // border on the outline
    EXPECT_EQ(f.at(850, 325), Color4B(255, 255, 0, 255));

    d->setOpacity(0);
    EXPECT_EQ(render(scene).at(200, 100).a, 0);
    d->setOpacity(255);
    d->clear();
    EXPECT_EQ(d->getShapeCount(), 0u);
    EXPECT_EQ(render(scene).at(200, 100).a, 0);
}

// --- progress timer ------------------------------------------------------------------------------

TEST(ProgressTimerTest, BarFromTheLeftShowsItsShareOfTheSprite) {
    test::Harness h;
    auto* scene = Scene::create();
    h.run(scene);
    auto* bar =
        ProgressTimer::create(Sprite::createWithTexture(solidTexture(100, 20, Color4B::WHITE)));
    bar->setType(ProgressTimer::Type::BAR);
    bar->setMidpoint(Vec2(0, 0));
    bar->setBarChangeRate(Vec2(1, 0));
    bar->setPosition(200, 100);  // centred: covers 150..250 x 90..110
    scene->addChild(bar);
    EXPECT_EQ(bar->getContentSize(), Size(100, 20));
    EXPECT_EQ(render(scene).at(160, 100).a, 0);  // 0 % at first

    bar->setPercentage(40);
    EXPECT_EQ(bar->getBarRect(), Rect(0, 0, 40, 20));
    Frame f = render(scene);
    keep(f, "progress40.png");
    EXPECT_EQ(f.at(150.5f, 100).a, 255);
    EXPECT_EQ(f.at(189, 100).a, 255);
    EXPECT_EQ(f.at(191, 100).a, 0);
    EXPECT_EQ(f.at(170, 109).a, 255);

    bar->setPercentage(250);
    EXPECT_EQ(bar->getPercentage(), 100);
    EXPECT_EQ(render(scene).at(249, 100).a, 255);

    // Other midpoints and rates: a bar growing upwards from the middle of the bottom edge.
    bar->setMidpoint(Vec2(0.5f, 0));
    bar->setBarChangeRate(Vec2(0, 1));
    bar->setPercentage(25);
    EXPECT_EQ(bar->getBarRect(), Rect(0, 0, 100, 5));
}

TEST(ProgressTimerTest, ProgressActionsRunOnTheClock) {
    test::Harness h;
    auto* scene = Scene::create();
    h.run(scene);
    auto* fuse =
        ProgressTimer::create(Sprite::createWithTexture(solidTexture(10, 10, Color4B::WHITE)));
    fuse->setType(ProgressTimer::Type::BAR);
    scene->addChild(fuse);
    fuse->runAction(ProgressFromTo::create(120, 100, 5));
    h.advance(60);
    EXPECT_NEAR(fuse->getPercentage(), 52.5, 0.1);
    h.advance(61);
    EXPECT_FLOAT_EQ(fuse->getPercentage(), 5);

    fuse->runAction(ProgressTo::create(1, 45));
    h.advance(0.5);
    EXPECT_NEAR(fuse->getPercentage(), 25, 0.5);
    h.advance(0.6);
    EXPECT_FLOAT_EQ(fuse->getPercentage(), 45);

    // A progress action on another kind of node only logs.
    auto* plain = Node::create();
    scene->addChild(plain);
    plain->runAction(ProgressTo::create(0.1f, 10));
    h.advance(0.2);
    EXPECT_TRUE(h.logged("not a progress timer"));
}

// --- nine-slice ----------------------------------------------------------------------------------

TEST(Scale9SpriteTest, StretchesEdgesAndCentreButKeepsCorners) {
    test::Harness h;
    auto* scene = Scene::create();
    h.run(scene);
    auto* frame = SpriteFrame::createWithTexture(framedTexture(), Rect(0, 0, 30, 30));
    auto* nine = Scale9Sprite::createWithSpriteFrame(frame);
    ASSERT_NE(nine, nullptr);
    EXPECT_EQ(nine->getContentSize(), Size(30, 30));
    EXPECT_EQ(nine->getCapInsets(), Rect(10, 10, 10, 10));  // thirds by default
    nine->setContentSize(Size(300, 70));
    nine->setPosition(512, 307);  // centred: 362..662 x 272..342
    EXPECT_EQ(nine->getBoundingBox(), Rect(362, 272, 300, 70));
    auto* label = Node::create();
    nine->addChild(label);
    scene->addChild(nine);
    Frame f = render(scene);
    keep(f, "nine.png");
    EXPECT_EQ(f.at(367, 307), Color4B(255, 0, 0, 255));  // left edge, stretched
    EXPECT_EQ(f.at(512, 337), Color4B(255, 0, 0, 255));  // top edge
    EXPECT_EQ(f.at(512, 307), Color4B(0, 0, 255, 255));  // centre
    EXPECT_EQ(f.at(374, 284), Color4B(0, 0, 255, 255));  // just inside both 10-point caps
    EXPECT_EQ(f.at(370, 280), Color4B(255, 0, 0, 255));  // corner keeps its size
    EXPECT_EQ(f.at(360, 307).a, 0);

    // Scaled and faded like any node.
    nine->setScale(0.5f);
    nine->setOpacity(0);
    EXPECT_EQ(render(scene).at(512, 307).a, 0);

    // Smaller than the two caps: corners share the room, the middle disappears.
    nine->setPreferredSize(Size(12, 12));
    auto pieces = nine->getPieces();
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[0].dest, Rect(0, 0, 6, 6));
    EXPECT_EQ(pieces[3].dest, Rect(6, 6, 6, 6));
}

TEST(Scale9SpriteTest, FromAPictureFileOrNullWhenItIsMissing) {
    test::Harness h;
    Image img(30, 24);
    for (size_t i = 0; i < img.rgba.size(); i += 4)
        img.rgba[i] = img.rgba[i + 3] = 255;
    std::string path = std::string(PLAYNEST_BINARY_DIR) + "/nodes_tooltip.png";
    ASSERT_TRUE(img.savePng(path));
    auto* nine = Scale9Sprite::create(path);
    ASSERT_NE(nine, nullptr);
    EXPECT_EQ(nine->getOriginalSize(), Size(30, 24));
    nine->setAnchorPoint(Vec2(0, 1));
    nine->setContentSize(Size(156, 60));
    nine->setPosition(10, 600);
    EXPECT_EQ(nine->getBoundingBox(), Rect(10, 540, 156, 60));
    EXPECT_EQ(Scale9Sprite::create("no/such/picture.png"), nullptr);
    EXPECT_EQ(Scale9Sprite::createWithSpriteFrameName("no_such_frame.png"), nullptr);
}

// --- menu item pictures from files, table clipping -----------------------------------------------

TEST(MenuItemImageTest, PicturesFromFilesAndNullForAMissingNormalPicture) {
    test::Harness h;
    Image img(40, 20);
    for (size_t i = 0; i < img.rgba.size(); i += 4)
        img.rgba[i + 1] = img.rgba[i + 3] = 255;
    std::string normal = std::string(PLAYNEST_BINARY_DIR) + "/nodes_button.png";
    ASSERT_TRUE(img.savePng(normal));
    int pressed = 0;
    auto* item = MenuItemImage::create(normal, normal, [&](Ref*) { ++pressed; });
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getContentSize(), Size(40, 20));
    ASSERT_NE(item->getSelectedImage(), nullptr);
    item->activate();
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(MenuItemImage::create("no/such/button.png", normal, [](Ref*) {}), nullptr);
}

namespace {
// Cells that are wider than the view's height, drawn as solid colour.
struct ColourCells : TableViewDataSource {
    Size tableCellSizeForIndex(TableView*, ssize_t) override { return Size(100, 100); }
    ssize_t numberOfCellsInTableView(TableView*) override { return 20; }
    TableViewCell* tableCellAtIndex(TableView* t, ssize_t idx) override {
        TableViewCell* c = t->dequeueCell();
        if (!c) {
            c = TableViewCell::create();
            c->addChild(LayerColor::create(Color4B(255, 0, 0, 255), 100, 300));
        }
        return c;
    }
};
}  // namespace

TEST(TableViewDrawing, CellsAreClippedToTheViewRectangle) {
    test::Harness h;
    auto* scene = Scene::create();
    h.run(scene);
    ColourCells src;
    auto* t = TableView::create(&src, Size(300, 100));
    t->setDirection(ScrollView::Direction::HORIZONTAL);
    t->setPosition(100, 100);
    scene->addChild(t);
    t->reloadData();
    Frame f = render(scene);
    keep(f, "table_clip.png");
    EXPECT_EQ(f.at(150, 150).r, 255);  // inside the view
    EXPECT_EQ(f.at(150, 250).a, 0);    // the cell's picture above the view is cut off
    EXPECT_EQ(f.at(450, 150).a, 0);    // cells past the view's right edge
}
