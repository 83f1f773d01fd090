/*
 * Shows a sprite frame as one textured quad, and builds the frame itself when given only a file, a
 * texture or a rectangle. The file, texture and frame inits all lead to
 * setSpriteFrame(SpriteFrame*), the one place that swaps the held frame and texture and sets the
 * content size. getQuad works out corners and texture coordinates from that frame at draw time, so
 * a changed flip flag shows on the next draw. The sprite and the batch node each keep their own
 * reference to the texture until they are destroyed.
 */
#include "nodes/Sprite.h"

#include <new>
#include <utility>

#include "base/Log.h"
#include "core/Director.h"
#include "nodes/SpriteFrame.h"
#include "nodes/SpriteFrameCache.h"
#include "nodes/Texture2D.h"
#include "nodes/TextureCache.h"

namespace pn {

namespace {
// Shared by the create functions: `init` picks the init to run. A failed allocation or init gives
// null, with the half-built sprite deleted. A good sprite comes back autoreleased, so a caller
// that keeps it must retain it or give it an owner that does.
template <class F>
Sprite* make(F&& init) {
    auto* s = new (std::nothrow) Sprite();
    if (s && init(s)) {
        s->autorelease();
        return s;
    }
    delete s;
    return nullptr;
}
}  // namespace

Sprite* Sprite::create() {
    return make([](Sprite* s) { return s->init(); });
}
Sprite* Sprite::create(const std::string& file) {
    return make([&](Sprite* s) { return s->initWithFile(file); });
}
Sprite* Sprite::create(const std::string& file, const Rect& rect) {
    return make([&](Sprite* s) { return s->initWithFile(file, rect); });
}
Sprite* Sprite::createWithSpriteFrameName(const std::string& name) {
    return make([&](Sprite* s) { return s->initWithSpriteFrameName(name); });
}
Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    return make([&](Sprite* s) { return s->initWithSpriteFrame(frame); });
}
Sprite* Sprite::createWithTexture(Texture2D* texture) {
    return make([&](Sprite* s) { return s->initWithTexture(texture); });
}
Sprite* Sprite::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    return make([&](Sprite* s) { return s->initWithTexture(texture, rect, rotated); });
}

Sprite::~Sprite() {
    safeRelease(_frame);
    safeRelease(_texture);
}

bool Sprite::init() {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    return true;
}

bool Sprite::initWithFile(const std::string& file) {
    Texture2D* t = TextureCache::getInstance()->addImage(file);
    if (!t) return false;  // the cache logged and reported it
    return initWithTexture(t);
}

bool Sprite::initWithFile(const std::string& file, const Rect& rect) {
    Texture2D* t = TextureCache::getInstance()->addImage(file);
    if (!t) return false;
    return initWithTexture(t, rect);
}

bool Sprite::initWithTexture(Texture2D* texture) {
    if (!texture) return false;
    // The rectangle is in pixels, not points, because frames store pixels; the conversion to
    // points happens when sizes are read.
    return initWithTexture(texture, Rect(Vec2::ZERO, texture->getContentSizeInPixels()));
}

bool Sprite::initWithTexture(Texture2D* texture, const Rect& rect, bool rotated) {
    if (!texture || !init()) return false;
    // Passing rect.size as the original size with a zero offset makes an untrimmed frame. The new
    // frame is autoreleased, and setSpriteFrame takes the reference that keeps it.
    setSpriteFrame(SpriteFrame::createWithTexture(texture, rect, rotated, Vec2::ZERO, rect.size));
    return true;
}

bool Sprite::initWithSpriteFrame(SpriteFrame* frame) {
    if (!frame || !init()) return false;
    setSpriteFrame(frame);
    return true;
}

bool Sprite::initWithSpriteFrameName(const std::string& name) {
    SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!f) return false;
    return initWithSpriteFrame(f);
}

void Sprite::setSpriteFrame(const std::string& name) {
    if (SpriteFrame* f = SpriteFrameCache::getInstance()->getSpriteFrameByName(name))
        setSpriteFrame(f);
}

// Null is ignored and the old frame stays. Passing the current frame again is still useful: its
// texture and original size are read afresh, so edits made to the frame object since then are
// taken over.
void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) return;
    if (frame != _frame) {
        // Retain comes before release, so the new frame cannot die if the old one held the last
        // path to it.
        frame->retain();
        safeRelease(_frame);
        _frame = frame;
    }
    Texture2D* t = frame->getTexture();
    if (t != _texture) {
        safeRetain(t);
        safeRelease(_texture);
        _texture = t;
    }
    setContentSize(frame->getOriginalSize());
}

std::string Sprite::getSpriteFrameName() const {
    return _frame ? _frame->getName() : std::string();
}

void Sprite::setTexture(Texture2D* texture) {
    if (!texture) return;
    setSpriteFrame(SpriteFrame::createWithTexture(
        texture, Rect(Vec2::ZERO, texture->getContentSizeInPixels())));
}

// When the file cannot be loaded the texture is null, and the sprite keeps what it shows.
void Sprite::setTexture(const std::string& file) {
    setTexture(TextureCache::getInstance()->addImage(file));
}

// Builds a fresh frame instead of editing the current one, which may be shared with the frame
// cache and other sprites.
void Sprite::setTextureRect(const Rect& rectInPixels, bool rotated) {
    if (!_texture) return;
    setSpriteFrame(SpriteFrame::createWithTexture(_texture, rectInPixels, rotated, Vec2::ZERO,
                                                  rectInPixels.size));
}

Rect Sprite::getTextureRect() const {
    return _frame ? _frame->getRectInPixels() : Rect::ZERO;
}

TexQuad Sprite::getQuad() const {
    TexQuad q{};
    if (!_frame || !_texture || _texture->getPixelsWide() <= 0 || _texture->getPixelsHigh() <= 0)
        return q;
    // Frame data is in pixels and node space in points; a factor of zero or less would break the
    // divisions below, so it counts as 1.
    float f = Director::getInstance()->getContentScaleFactor();
    if (f <= 0) f = 1;
    const Rect& r = _frame->getRectInPixels();
    Size orig = _frame->getOriginalSizeInPixels();
    Vec2 off = _frame->getOffsetInPixels();
    // The trimmed picture sits centred in the original box, moved by the offset (y up).
    float w = r.size.width / f, h = r.size.height / f;
    // Example: original 100x80, picture 60x40, offset (5,-10), factor 2. Width and height become
    // 30 and 20, x0 = (20 + 5) / 2 = 12.5 and y0 = (20 - 10) / 2 = 5.
    float x0 = ((orig.width - r.size.width) * 0.5f + off.x) / f;
    float y0 = ((orig.height - r.size.height) * 0.5f + off.y) / f;
    // Mirrors the position inside the whole original box, so trimmed margins change sides too. In
    // the example above x0 becomes 50 - 12.5 - 30 = 7.5.
    if (_flipX) x0 = orig.width / f - x0 - w;
    if (_flipY) y0 = orig.height / f - y0 - h;
    q.bl.position = Vec2(x0, y0);
    q.br.position = Vec2(x0 + w, y0);
    q.tl.position = Vec2(x0, y0 + h);
    q.tr.position = Vec2(x0 + w, y0 + h);

    float tw = static_cast<float>(_texture->getPixelsWide());
    float th = static_cast<float>(_texture->getPixelsHigh());
    if (_frame->isRotated()) {
        // Stored turned clockwise: the picture's left edge runs along the region's top.
        float left = r.origin.x / tw, right = (r.origin.x + r.size.height) / tw;
        // The region is rect.height wide and rect.width high. For a rectangle at (10,20) of size
        // 60x40 it spans x 10 to 50 and y 20 to 80, and the picture's lower-left corner is found
        // at (10,20).
        float top = r.origin.y / th, bottom = (r.origin.y + r.size.width) / th;
        q.bl.texCoord = Vec2(left, top);
        q.br.texCoord = Vec2(left, bottom);
        q.tl.texCoord = Vec2(right, top);
        q.tr.texCoord = Vec2(right, bottom);
    } else {
        float left = r.origin.x / tw, right = (r.origin.x + r.size.width) / tw;
        // Texture rows count downwards from the top while node y goes up, so the bottom corners
        // take the larger v.
        float top = r.origin.y / th, bottom = (r.origin.y + r.size.height) / th;
        q.bl.texCoord = Vec2(left, bottom);
        q.br.texCoord = Vec2(right, bottom);
        q.tl.texCoord = Vec2(left, top);
        q.tr.texCoord = Vec2(right, top);
    }
    // Swapping the coordinates between corners mirrors the image itself; the position was mirrored
    // above. Working on corners makes this right for rotated frames as well.
    if (_flipX) {
        std::swap(q.bl.texCoord, q.br.texCoord);
        std::swap(q.tl.texCoord, q.tr.texCoord);
    }
    if (_flipY) {
        std::swap(q.bl.texCoord, q.tl.texCoord);
        std::swap(q.br.texCoord, q.tr.texCoord);
    }
    return q;
}

void Sprite::draw(Renderer* renderer, const AffineTransform& transform) {
    if (!renderer || !_texture || !_frame) return;
    Color3B c = getDisplayedColor();
    renderer->drawQuad(transform, _texture, getQuad(), Color4B(c, getDisplayedOpacity()), _blend);
}

// --- batch node ------------------------------------------------------------------------------
SpriteBatchNode* SpriteBatchNode::create(const std::string& file, long capacity) {
    Texture2D* t = TextureCache::getInstance()->addImage(file);
    if (!t) return nullptr;
    return createWithTexture(t, capacity);
}

SpriteBatchNode* SpriteBatchNode::createWithTexture(Texture2D* texture, long capacity) {
    auto* b = new (std::nothrow) SpriteBatchNode();
    if (b && b->initWithTexture(texture, capacity)) {
        b->autorelease();
        return b;
    }
    delete b;
    return nullptr;
}

SpriteBatchNode::~SpriteBatchNode() {
    safeRelease(_texture);
}

// The texture is retained only after Node::init succeeds, so on failure _texture stays null and
// the destructor has nothing to give back.
bool SpriteBatchNode::initWithTexture(Texture2D* texture, long capacity) {
    if (!texture || !Node::init()) return false;
    texture->retain();
    _texture = texture;
    _capacity = capacity > 0 ? capacity : 29;
    return true;
}

}  // namespace pn
