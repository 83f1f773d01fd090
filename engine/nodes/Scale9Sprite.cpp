/*
 * Draws a sprite frame as up to nine pieces, so that the corners keep their size while the edges
 * stretch along one axis and the centre along both. caps turns the stored cap rectangle into four
 * inset widths within _originalSize; getPieces pairs the source bands they make with bands of the
 * current content size, and draw emits a textured quad for each pair. Pieces are worked out anew
 * at each draw, so a changed size or inset needs no refresh call. Cap rectangles count y from the
 * top of the frame, pieces from the bottom.
 */
#include "nodes/Scale9Sprite.h"

#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "core/Director.h"
#include "core/Renderer.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrame.h"
#include "nodes/SpriteFrameCache.h"
#include "nodes/Texture2D.h"
#include "nodes/TextureCache.h"

namespace pn {

// Without a frame getPieces is empty and draw does nothing. A later setSpriteFrame leaves the
// content size alone, so the caller sets that separately.
Scale9Sprite* Scale9Sprite::create() {
    auto* s = new (std::nothrow) Scale9Sprite();
    if (s && s->init()) {
        s->setAnchorPoint(Vec2(0.5f, 0.5f));
        s->autorelease();
        return s;
    }
    delete s;
    return nullptr;
}

Scale9Sprite* Scale9Sprite::create(const std::string& file) {
    return create(file, Rect::ZERO);
}

Scale9Sprite* Scale9Sprite::create(const std::string& file, const Rect& capInsets) {
    auto* s = new (std::nothrow) Scale9Sprite();
    if (s && s->initWithFile(file, capInsets)) {
        s->autorelease();
        return s;
    }
    delete s;
    return nullptr;
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name) {
    return createWithSpriteFrameName(name, Rect::ZERO);
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrameName(const std::string& name,
                                                      const Rect& capInsets) {
    auto* s = new (std::nothrow) Scale9Sprite();
    if (s && s->initWithSpriteFrameName(name, capInsets)) {
        s->autorelease();
        return s;
    }
    delete s;
    return nullptr;
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    return createWithSpriteFrame(frame, Rect::ZERO);
}

Scale9Sprite* Scale9Sprite::createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    auto* s = new (std::nothrow) Scale9Sprite();
    if (s && s->initWithSpriteFrame(frame, capInsets)) {
        s->autorelease();
        return s;
    }
    delete s;
    return nullptr;
}

bool Scale9Sprite::initWithFile(const std::string& file, const Rect& capInsets) {
    Texture2D* tex = TextureCache::getInstance()->addImage(file);
    if (!tex) {
        log("Scale9Sprite: can not load %s", file.c_str());
        return false;
    }
    Rect whole(0, 0, static_cast<float>(tex->getPixelsWide()),
               static_cast<float>(tex->getPixelsHigh()));
    // A plain file becomes a frame covering the whole picture, in pixels, and then takes the same
    // path as a named frame.
    return initWithSpriteFrame(SpriteFrame::createWithTexture(tex, whole), capInsets);
}

bool Scale9Sprite::initWithSpriteFrameName(const std::string& name, const Rect& capInsets) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    if (!frame) {
        log("Scale9Sprite: no sprite frame %s", name.c_str());
        return false;
    }
    return initWithSpriteFrame(frame, capInsets);
}

bool Scale9Sprite::initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    if (!frame || !Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    if (!setSpriteFrame(frame, capInsets)) return false;
    // Relies on setSpriteFrame having just set _originalSize. Starting at the frame's own size,
    // the pieces are unstretched until the node is resized.
    setContentSize(_originalSize);
    return true;
}

Scale9Sprite::~Scale9Sprite() {
    safeRelease(_sprite);
    safeRelease(_frame);
}

// Builds the new sprite before touching any field, so a failure leaves the old frame in use. The
// insets are replaced together with the frame, because they are measured against its size.
bool Scale9Sprite::setSpriteFrame(SpriteFrame* frame, const Rect& capInsets) {
    if (!frame) return false;
    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    if (!sprite) return false;
    // Both are retained before the old ones are released, so passing the current frame again does
    // not destroy it.
    frame->retain();
    sprite->retain();
    safeRelease(_frame);
    safeRelease(_sprite);
    _frame = frame;
    _sprite = sprite;
    _originalSize = frame->getRect().size;
    _capInsets = capInsets;
    return true;
}

void Scale9Sprite::caps(float& l, float& r, float& t, float& b) const {
    const Size& s = _originalSize;
    // An empty cap rectangle at the origin stands for the defaults, a third on each side: a 30 x
    // 60 frame gets 10 left and right, 20 top and bottom.
    if (_capInsets.size.width <= 0 && _capInsets.size.height <= 0 &&
        _capInsets.origin == Vec2::ZERO) {
        l = r = s.width / 3;
        t = b = s.height / 3;
        return;
    }
    // The rectangle is the stretchable centre. In a 40 x 40 frame, (10, 5, 20, 25) gives left 10,
    // top 5, right 40 - 30 = 10 and bottom 40 - 30 = 10. Right and bottom are limited to what left
    // and top leave over, so opposite insets never add up to more than the frame.
    l = std::clamp(_capInsets.origin.x, 0.0f, s.width);
    t = std::clamp(_capInsets.origin.y, 0.0f, s.height);
    r = std::clamp(s.width - _capInsets.getMaxX(), 0.0f, s.width - l);
    b = std::clamp(s.height - _capInsets.getMaxY(), 0.0f, s.height - t);
}

void Scale9Sprite::setCapInsets(const Rect& insets) {
    _capInsets = insets;
}

// Gives the centre in effect, not the stored rectangle: with the defaults a 30 x 30 frame returns
// (10, 10, 10, 10).
Rect Scale9Sprite::getCapInsets() const {
    float l, r, t, b;
    caps(l, r, t, b);
    return Rect(l, t, _originalSize.width - l - r, _originalSize.height - t - b);
}

// Like the other three getters, returns the resolved and clamped inset, so the defaults read as a
// third of the frame.
float Scale9Sprite::getInsetLeft() const {
    float l, r, t, b;
    caps(l, r, t, b);
    return l;
}
float Scale9Sprite::getInsetRight() const {
    float l, r, t, b;
    caps(l, r, t, b);
    return r;
}
float Scale9Sprite::getInsetTop() const {
    float l, r, t, b;
    caps(l, r, t, b);
    return t;
}
float Scale9Sprite::getInsetBottom() const {
    float l, r, t, b;
    caps(l, r, t, b);
    return b;
}

// With a 30 x 30 frame, insets 0, 30, 0, 30 would leave a 0 x 0 centre at the origin; widened to
// 0.001, the right inset reads back as about 29.999 instead of 10.
void Scale9Sprite::setInsetsLRTB(float l, float r, float t, float b) {
    // A zero-sized centre at the origin would read as "defaults"; keep it a real rectangle.
    _capInsets = Rect(l, t, std::max(0.001f, _originalSize.width - l - r),
                      std::max(0.001f, _originalSize.height - t - b));
}

// Resolves all four insets first, then stores them with one replaced. On a sprite with default
// insets this fixes the others at their present thirds: with a frame 30 wide, a left inset of 5
// keeps the right one at 10. The other single-inset setters work the same way.
void Scale9Sprite::setInsetLeft(float v) {
    float l, r, t, b;
    caps(l, r, t, b);
    setInsetsLRTB(v, r, t, b);
}
void Scale9Sprite::setInsetRight(float v) {
    float l, r, t, b;
    caps(l, r, t, b);
    setInsetsLRTB(l, v, t, b);
}
void Scale9Sprite::setInsetTop(float v) {
    float l, r, t, b;
    caps(l, r, t, b);
    setInsetsLRTB(l, r, v, b);
}
void Scale9Sprite::setInsetBottom(float v) {
    float l, r, t, b;
    caps(l, r, t, b);
    setInsetsLRTB(l, r, t, v);
}

std::vector<Scale9Sprite::Piece> Scale9Sprite::getPieces() const {
    std::vector<Piece> out;
    if (!_frame) return out;
    float l, r, t, b;
    caps(l, r, t, b);
    const Size& s = _originalSize;
    const Size& c = _contentSize;
    // Destination bands; corners shrink together when there is no room for both.
    auto bands = [](float first, float last, float total, float out[4]) {
        // With 20 + 20 in a total of 30, k is 0.75, both ends become 15 and the middle band is
        // empty. The second test avoids dividing by zero when the total is negative and both ends
        // are 0.
        float k = first + last > total && first + last > 0 ? total / (first + last) : 1.0f;
        out[0] = 0;
        out[1] = first * k;
        out[2] = total - last * k;
        out[3] = total;
    };
    float dx[4], dy[4];
    bands(l, r, c.width, dx);
    // Bottom comes first because y runs upwards here; sy below must use the same order.
    bands(b, t, c.height, dy);
    // Source bands are not scaled by k, so a corner that lacks room is squeezed rather than
    // cropped.
    float sx[4] = {0, l, s.width - r, s.width};
    float sy[4] = {0, b, s.height - t, s.height};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            Rect dest(dx[i], dy[j], dx[i + 1] - dx[i], dy[j + 1] - dy[j]);
            Rect src(sx[i], sy[j], sx[i + 1] - sx[i], sy[j + 1] - sy[j]);
            // A zero inset or a squeezed-out middle leaves an empty band, which would give a quad
            // without area.
            if (dest.size.width <= 0 || dest.size.height <= 0 || src.size.width <= 0 ||
                src.size.height <= 0)
                continue;
            out.push_back({dest, src});
        }
    return out;
}

void Scale9Sprite::draw(Renderer* renderer, const AffineTransform& transform) {
    if (!_sprite || !_sprite->getTexture()) return;
    TexQuad q = _sprite->getQuad();
    const Size& s = _originalSize;
    // texAt divides by both sizes.
    if (s.width <= 0 || s.height <= 0) return;
    // Texture coordinates are affine over the frame's quad; `p` in picture points.
    auto texAt = [&](float x, float y) {
        // Following the quad's corner coordinates, instead of assuming that u runs along x, also
        // holds when the frame lies turned in its texture.
        float u = x / s.width, v = y / s.height;
        return q.bl.texCoord + (q.br.texCoord - q.bl.texCoord) * u +
               (q.tl.texCoord - q.bl.texCoord) * v;
    };
    Color3B col = getDisplayedColor();
    Color4B color(col.r, col.g, col.b, getDisplayedOpacity());
    // Smooth filtering of a stretched piece would pull in the neighbouring piece's texels
    // along its inner edges; sample from half a texel inside them instead.
    const float half = 0.5f / Director::getInstance()->getContentScaleFactor();
    auto inset = [&](float& lo, float& hi, float destLen, float full) {
        // Pieces drawn at their own length need no inset. A source no more than one texel long is
        // left alone as well, since taking half a texel from both ends would leave nothing or turn
        // it round.
        if (std::fabs(destLen - (hi - lo)) < 0.01f || hi - lo <= 2 * half) return;
        // Only edges shared with another piece move; the frame's outer edges stay. At scale 1 a
        // middle band 10..20 stretched to 50 is sampled from 10.5 to 19.5.
        if (lo > 0) lo += half;
        if (hi < full) hi -= half;
    };
    for (const Piece& p : getPieces()) {
        const Rect& d = p.dest;
        float sx0 = p.source.getMinX(), sx1 = p.source.getMaxX();
        float sy0 = p.source.getMinY(), sy1 = p.source.getMaxY();
        // Only the source shrinks; the destination keeps its bounds, so neighbouring pieces still
        // meet without a gap.
        inset(sx0, sx1, d.size.width, s.width);
        inset(sy0, sy1, d.size.height, s.height);
        const Rect r(sx0, sy0, sx1 - sx0, sy1 - sy0);
        TexQuad piece{{Vec2(d.getMinX(), d.getMinY()), texAt(r.getMinX(), r.getMinY())},
                      {Vec2(d.getMaxX(), d.getMinY()), texAt(r.getMaxX(), r.getMinY())},
                      {Vec2(d.getMinX(), d.getMaxY()), texAt(r.getMinX(), r.getMaxY())},
                      {Vec2(d.getMaxX(), d.getMaxY()), texAt(r.getMaxX(), r.getMaxY())}};
        // Blending comes from this node's _blend, not from the inner sprite, which supplies just
        // the texture and its coordinates.
        renderer->drawQuad(transform, _sprite->getTexture(), piece, color, _blend);
    }
}

}  // namespace pn
