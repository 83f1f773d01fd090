/*
 * Builds the scenes behind the golden pictures and lists them in a table of PNG name, width,
 * height and builder function. A builder sets the Director's design resolution to the size in its
 * table row, then returns a node ready to be drawn, or null where it checks that a label or panel
 * could be made and it could not. Textures are computed pixel by pixel here, so the scenes need no
 * picture files. Most builders assemble a Scene; one returns a node that calls the renderer
 * directly, and the page turn drives the harness until a transition is part way through.
 */
#include "GoldenScenes.h"

#include "../fixtures/NodeFixtures.h"
#include "core/Director.h"
#include "core/Renderer.h"
#include "core/Scene.h"
#include "nodes/ClippingNode.h"
#include "nodes/DrawNode.h"
#include "nodes/Label.h"
#include "nodes/ProgressTimer.h"
#include "nodes/Scale9Sprite.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrame.h"
#include "nodes/SpriteFrameCache.h"

namespace pn::goldens {

using nodes_test::solidTexture;

// A small picture with a frame and a corner mark, so that turns and mirrors show.
Texture2D* cardTexture() {
    std::vector<uint8_t> px(32 * 32 * 4);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t* p = &px[(y * 32 + x) * 4];
            bool border = x < 2 || y < 2 || x >= 30 || y >= 30;
            bool mark = x >= 4 && x < 12 && y >= 4 && y < 12;  // top-left
            // The border is tested first, then the mark, then the gradient. Red grows with x and
            // green with y, so the inside differs in both directions: pixel (20, 10) is 160, 80,
            // 160. The largest product, 31 * 8 = 248, still fits a byte.
            p[0] = border ? 255 : mark ? 250 : static_cast<uint8_t>(x * 8);
            p[1] = border ? 255 : mark ? 200 : static_cast<uint8_t>(y * 8);
            p[2] = border ? 255 : mark ? 0 : 160;
            p[3] = 255;
        }
    auto* t = Texture2D::create();
    t->initWithData(px.data(), 32, 32);
    return t;
}

namespace {

// A 30 x 30 panel: dark 10-pixel border with a light inside, a mark in each corner.
Texture2D* panelTexture() {
    std::vector<uint8_t> px(30 * 30 * 4);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            uint8_t* p = &px[(y * 30 + x) * 4];
            bool edge = x < 10 || y < 10 || x >= 20 || y >= 20;
            bool corner = (x < 4 || x >= 26) && (y < 4 || y >= 26);
            // Corner pixels are also edge pixels, so the corner test has to come first or the
            // marks would vanish into the border. Pixel (2, 27) is a mark, (15, 2) is border and
            // (15, 15) is the light inside.
            p[0] = corner ? 255 : edge ? 60 : 230;
            p[1] = corner ? 200 : edge ? 90 : 230;
            p[2] = corner ? 0 : edge ? 160 : 210;
            p[3] = 255;
        }
    auto* t = Texture2D::create();
    t->initWithData(px.data(), 30, 30);
    return t;
}

// A 64 x 64 picture with stripes, so that clipping shows.
Texture2D* stripeTexture() {
    std::vector<uint8_t> px(64 * 64 * 4);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = &px[(y * 64 + x) * 4];
            // Integer division groups x + y into diagonal bands of 8: (3, 4) gives 7 / 8 = 0, a
            // stripe, and (4, 4) gives 8 / 8 = 1, the other colour.
            bool stripe = ((x + y) / 8) % 2 == 0;
            p[0] = stripe ? 240 : 30;
            p[1] = stripe ? 120 : 160;
            p[2] = stripe ? 40 : 90;
            p[3] = 255;
        }
    auto* t = Texture2D::create();
    t->initWithData(px.data(), 64, 64);
    return t;
}

// Shapes, a picture through a round stencil and its inverse, and a clipped dot, drawn
// straight through the renderer's calls.
class Shapes : public Node {
  public:
    static Shapes* create() {
        auto* s = new Shapes();
        s->init();
        s->autorelease();
        s->_card = cardTexture();
        // The node keeps its own reference, given back in the destructor, because draw uses the
        // card long after create has returned.
        s->_card->retain();
        return s;
    }
    ~Shapes() override { safeRelease(_card); }
    // The node's own transform is ignored: shapes are placed in fixed coordinates, so moving the
    // node would not move them. The clear has to stay first, since it wipes whatever was drawn
    // before it.
    void draw(Renderer* r, const AffineTransform&) override {
        r->clear(Color4B(40, 40, 48, 255));
        AffineTransform id;
        Vec2 tri[3] = {Vec2(10, 10), Vec2(70, 10), Vec2(40, 60)};
        r->drawPolygon(id, tri, 3, Color4B(255, 200, 0, 255), 3, Color4B(0, 0, 0, 255),
                       BlendFunc::ALPHA_PREMULTIPLIED);
        r->drawSegment(id, Vec2(90, 20), Vec2(160, 60), 6, Color4B(0, 120, 255, 200),
                       BlendFunc::ALPHA_NON_PREMULTIPLIED);
        // The two additive dots overlap from x 195 to 220 along their centre line (215 - 20 and
        // 200 + 20), where red and green add up.
        r->drawDot(id, Vec2(200, 40), 20, Color4B(255, 0, 0, 128), BlendFunc::ADDITIVE);
        r->drawDot(id, Vec2(215, 40), 20, Color4B(0, 255, 0, 128), BlendFunc::ADDITIVE);
        // A picture seen through a round stencil, and its inverse beside it.
        Texture2D* card = _card;
        // Positions run upwards while texture rows run downwards, so the bottom corners take v = 1
        // and the top ones v = 0. Swapped, the card would stand on its head.
        TexQuad q{{Vec2(0, 0), Vec2(0, 1)},
                  {Vec2(60, 0), Vec2(1, 1)},
                  {Vec2(0, 60), Vec2(0, 0)},
                  {Vec2(60, 60), Vec2(1, 0)}};
        for (int i = 0; i < 2; ++i) {
            // The transform alone tells the two copies apart: x is 20 for the first and 120 for
            // the second.
            AffineTransform at{1, 0, 0, 1, 20.0f + i * 100, 80};
            // The order matters: what is drawn after beginStencil forms the mask, what follows
            // beginStencilContent is cut by it, and endStencil closes the pair before the next one
            // begins. The second round passes true, for the inverse.
            r->beginStencil(1, i == 1);
            // Radius 22 about the middle of the 60 x 60 card leaves 8 free on each side, so the
            // inverse has a rim to show as well as the corners.
            r->drawDot(at, Vec2(30, 30), 22, Color4B::WHITE, BlendFunc::ALPHA_PREMULTIPLIED);
            r->beginStencilContent();
            r->drawQuad(at, card, q, Color4B::WHITE, BlendFunc::ALPHA_PREMULTIPLIED);
            r->endStencil();
        }
        // The dot spans x 190 to 250 and the clip x 200 to 240, so 10 is cut from each side. Its
        // height, 80 to 140, matches the clip exactly.
        r->pushClipRect(id, Rect(200, 80, 40, 60));
        r->drawDot(id, Vec2(220, 110), 30, Color4B(120, 0, 160, 255),
                   BlendFunc::ALPHA_PREMULTIPLIED);
        r->popClipRect();
    }

  private:
    Texture2D* _card = nullptr;
};

Node* sprites(test::Harness&) {
    nodes_test::resetCaches();
    Director::getInstance()->setDesignResolutionSize(256, 154);
    auto* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(40, 60, 90, 255)));
    Texture2D* card = cardTexture();
    // Each row mixes placement with opacity, tint or mirroring. Anchor (1, 1) at (248, 146) puts
    // the 32-pixel card 8 short of the top right corner of 256 x 154; the last row, doubled and
    // hung from its top left at (190, 100), covers x 190 to 254 and y 36 to 100.
    struct Placed {
        Vec2 anchor, pos;
        float rotation, scale;
        uint8_t opacity;
        Color3B tint;
        bool flipX;
    } placed[] = {
        {{0, 0}, {8, 8}, 0, 1, 255, Color3B::WHITE, false},
        {{0.5f, 0.5f}, {80, 77}, 30, 1.5f, 255, Color3B::WHITE, false},
        {{1, 1}, {248, 146}, 0, 1, 128, Color3B::WHITE, false},
        {{0.5f, 0}, {150, 20}, -45, 1, 255, Color3B(255, 120, 120), true},
        {{0, 1}, {190, 100}, 0, 2, 200, Color3B(120, 255, 120), false},
    };
    for (auto& p : placed) {
        auto* s = Sprite::createWithTexture(card);
        s->setAnchorPoint(p.anchor);
        s->setPosition(p.pos);
        s->setRotation(p.rotation);
        s->setScale(p.scale);
        s->setOpacity(p.opacity);
        s->setColor(p.tint);
        s->setFlippedX(p.flipX);
        scene->addChild(s);
    }
    // A sub-rectangle (the top-left quarter with the mark), and a child that follows its parent.
    auto* part = Sprite::createWithTexture(card, Rect(0, 0, 16, 16));
    part->setPosition(30, 120);
    auto* child = Sprite::createWithTexture(solidTexture(6, 6, Color4B(255, 0, 255, 255)));
    // The position is in the parent's space: (16, 16) is the far corner of the 16 x 16 piece,
    // where the parent's turn moves the child visibly.
    child->setPosition(16, 16);
    part->addChild(child);
    part->setRotation(15);
    scene->addChild(part);
    return scene;
}

Node* labels(test::Harness&) {
    Director::getInstance()->setDesignResolutionSize(256, 154);
    auto* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(250, 230, 180, 255)));
    auto* title = Label::createWithTTF("Page 3", nodes_test::kFont, 28);
    // Without the title there is no scene to compare, so the caller gets null and must check for
    // it.
    if (!title) return nullptr;
    title->enableOutline(Color4B::BLACK, 3);
    title->enableShadow(Color4B(0, 0, 0, 255), Size(0, -3), 1);
    title->setPosition(128, 125);
    scene->addChild(title);
    auto* wrapped =
        Label::createWithTTF("곰돌이가 숲속에서 커다란 사과를 찾았어요", nodes_test::kFont, 16,
                             Size(150, 0), TextHAlignment::CENTER);
    wrapped->setTextColor(Color4B(232, 63, 130, 255));
    wrapped->setPosition(128, 60);
    scene->addChild(wrapped);
    auto* tinted = Label::createWithTTF("grey tint", nodes_test::kFont, 14);
    // White text leaves the tint set next as the source of the grey.
    tinted->setTextColor(Color4B::WHITE);
    tinted->setColor(Color3B(100, 100, 100));
    // Anchored at the middle of its left edge, the text starts at x 6 however wide it comes out.
    tinted->setAnchorPoint(Vec2(0, 0.5f));
    tinted->setPosition(6, 12);
    scene->addChild(tinted);
    return scene;
}

Node* shapes(test::Harness&) {
    Director::getInstance()->setDesignResolutionSize(256, 154);
    return Shapes::create();
}

Node* pageTurn(test::Harness& h) {
    Director::getInstance()->setDesignResolutionSize(256, 154);
    auto page = [](Color4B bg, const char* text) {
        auto* s = Scene::create();
        s->addChild(LayerColor::create(bg));
        auto* l = Label::createWithTTF(text, nodes_test::kFont, 40);
        l->setPosition(128, 77);
        l->setTextColor(Color4B::BLACK);
        s->addChild(l);
        return s;
    };
    // A transition needs a page to turn away from, so the first scene is run and given a frame
    // before it is replaced. The turn lasts 1 second and the clock moves 0.45, which leaves it
    // under half done; the transition itself is returned, since it holds both pages.
    h.run(page(Color4B(180, 220, 255, 255), "1"));
    h.frames(1);
    auto* turn = TransitionPageTurn::create(1.0f, page(Color4B(255, 210, 170, 255), "2"), false);
    Director::getInstance()->replaceScene(turn);
    h.advance(0.45);
    return turn;
}

Node* nodes(test::Harness&) {
    nodes_test::resetCaches();
    Director::getInstance()->setDesignResolutionSize(320, 160);
    auto* scene = Scene::create();
    scene->addChild(LayerColor::create(Color4B(250, 250, 250, 255)));

    auto* frame = SpriteFrame::createWithTexture(panelTexture(), Rect(0, 0, 30, 30));
    // The panels below are made by this name, so the frame must be in the cache before the loop.
    SpriteFrameCache::getInstance()->addSpriteFrame(frame, "panel.png");
    // The frame's own size, then one mostly widened and one mostly heightened, so a border
    // stretched in either direction shows.
    Size sizes[] = {{30, 30}, {90, 40}, {60, 100}};
    float x = 10;
    for (const Size& s : sizes) {
        auto* panel = Scale9Sprite::createWithSpriteFrameName("panel.png");
        if (!panel) return nullptr;
        panel->setAnchorPoint(Vec2(0, 0));
        panel->setContentSize(s);
        panel->setPosition(x, 50);
        scene->addChild(panel);
        // Panels follow one another with a gap of 8: they start at x 10, 48 and 146, and the last
        // ends at 206, clear of the stripes at 220.
        x += s.width + 8;
    }

    // The stripes through a round stencil, and beside them the stripes with the circle cut out.
    for (int i = 0; i < 2; ++i) {
        auto* stencil = DrawNode::create();
        // A radius of 24 in a 64 x 64 picture leaves 8 around the circle, which the inverted copy
        // shows.
        stencil->drawDot(Vec2(32, 32), 24, Color4F(1, 1, 1, 1));
        auto* clip = ClippingNode::create(stencil);
        clip->setInverted(i == 1);
        clip->setContentSize(Size(64, 64));
        // The x term is multiplied by zero, so both stand at x 220. The y is 8, then 88, which
        // puts the inverted copy above the first with its top at 152 of 160.
        clip->setPosition(220 + i * 0.0f, 8 + i * 80.0f);
        auto* picture = Sprite::createWithTexture(stripeTexture());
        picture->setAnchorPoint(Vec2(0, 0));
        clip->addChild(picture);
        scene->addChild(clip);
    }

    auto* bar =
        ProgressTimer::create(Sprite::createWithTexture(stripeTexture(), Rect(0, 0, 64, 16)));
    bar->setType(ProgressTimer::Type::BAR);
    bar->setMidpoint(Vec2(0, 0));
    bar->setBarChangeRate(Vec2(1, 0));
    bar->setPercentage(40);
    bar->setAnchorPoint(Vec2(0, 0));
    bar->setPosition(10, 10);
    bar->setName("bar");
    scene->addChild(bar);

    return scene;
}

}  // namespace

// The table is built on the first call and kept for the rest of the program, so references into it
// stay valid. The sizes repeat the design resolutions set in the builders; change both together.
const std::vector<GoldenScene>& scenes() {
    static const std::vector<GoldenScene> all = {
        {"sprites.png", 256, 154, sprites}, {"labels.png", 256, 154, labels},
        {"shapes.png", 256, 154, shapes},   {"pageturn.png", 256, 154, pageTurn},
        {"nodes.png", 320, 160, nodes},
    };
    return all;
}

// A linear search by file name. An unknown name is not reported: it yields the first entry, the
// sprites scene.
const GoldenScene& scene(const std::string& file) {
    for (const GoldenScene& s : scenes())
        if (file == s.file) return s;
    return scenes().front();
}

// The name is appended as given, with no check that the file exists.
std::string goldenPath(const std::string& file) {
    return std::string(PLAYNEST_TEST_DATA) + "/raster/golden/" + file;
}

}  // namespace pn::goldens
