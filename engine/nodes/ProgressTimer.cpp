/*
 * Shows part of a sprite by cutting its quad against a rectangle worked out from percentage,
 * midpoint and change rate. The setters for those three store clamped values; getBarRect turns
 * them into a rectangle at each draw, and draw intersects it with the sprite's quad and
 * interpolates the texture coordinates at the cut. The two actions at the end drive the same
 * percentage through setPercentage, so their results are clamped too.
 */
#include "nodes/ProgressTimer.h"

#include <algorithm>

#include "base/Log.h"
#include "core/Renderer.h"
#include "nodes/Sprite.h"

namespace pn {

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
    auto* p = new (std::nothrow) ProgressTimer();
    if (p && p->initWithSprite(sprite)) {
        p->autorelease();
        return p;
    }
    delete p;
    return nullptr;
}

bool ProgressTimer::initWithSprite(Sprite* sprite) {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _type = Type::RADIAL;
    _percentage = 0;
    _midpoint = Vec2(0.5f, 0.5f);
    _barChangeRate = Vec2(1, 1);
    if (!sprite) log("ProgressTimer: no sprite; nothing is drawn");
    // A null sprite equals the initial null _sprite, so setSprite returns at once; init still
    // succeeds and draw skips.
    setSprite(sprite);
    return true;
}

ProgressTimer::~ProgressTimer() {
    safeRelease(_sprite);
}

void ProgressTimer::setSprite(Sprite* sprite) {
    if (sprite == _sprite) return;
    // Retained before the old sprite is released, so that a new sprite kept alive only by the old
    // one survives the swap.
    if (sprite) sprite->retain();
    safeRelease(_sprite);
    _sprite = sprite;
    if (_sprite) {
        setContentSize(_sprite->getContentSize());
        // The base setters are named explicitly because the overrides would write the values
        // straight back to the sprite they were read from.
        Node::setOpacity(_sprite->getOpacity());
        Node::setColor(_sprite->getColor());
    } else {
        setContentSize(Size::ZERO);
    }
}

void ProgressTimer::setType(Type t) {
    if (t == Type::RADIAL && _type != Type::RADIAL) log("ProgressTimer: radial type drawn as bar");
    _type = t;
}

void ProgressTimer::setMidpoint(const Vec2& m) {
    _midpoint = Vec2(std::clamp(m.x, 0.0f, 1.0f), std::clamp(m.y, 0.0f, 1.0f));
}

void ProgressTimer::setBarChangeRate(const Vec2& r) {
    _barChangeRate = Vec2(std::clamp(r.x, 0.0f, 1.0f), std::clamp(r.y, 0.0f, 1.0f));
}

void ProgressTimer::setPercentage(float p) {
    _percentage = std::clamp(p, 0.0f, 100.0f);
}

void ProgressTimer::setOpacity(uint8_t o) {
    Node::setOpacity(o);
    if (_sprite) _sprite->setOpacity(o);
}

void ProgressTimer::setColor(const Color3B& c) {
    Node::setColor(c);
    if (_sprite) _sprite->setColor(c);
}

Rect ProgressTimer::getBarRect() const {
    float alpha = _percentage / 100.0f;
    // Half extents of the shown part, in fractions of the box.
    Vec2 half(((1 - _barChangeRate.x) + alpha * _barChangeRate.x) * 0.5f,
              ((1 - _barChangeRate.y) + alpha * _barChangeRate.y) * 0.5f);
    // A rate of 0 leaves an axis at full extent (half 0.5), a rate of 1 scales it with the
    // percentage. At 25 % with rate (1, 0) and midpoint (0, 0), half is (0.125, 0.5), x runs from
    // -0.125 to 0.125, and the shift below moves it to 0..0.25.
    Vec2 min = _midpoint - half, max = _midpoint + half;
    if (min.x < 0) {
        max.x -= min.x;
        min.x = 0;
    }
    // The span is at most 1 wide, so shifting it back from one edge does not push it out at the
    // other.
    if (max.x > 1) {
        min.x -= max.x - 1;
        max.x = 1;
    }
    if (min.y < 0) {
        max.y -= min.y;
        min.y = 0;
    }
    if (max.y > 1) {
        min.y -= max.y - 1;
        max.y = 1;
    }
    // A change rate of (0, 0) gives the full box at every percentage, so 0 % has to be emptied
    // explicitly.
    if (alpha <= 0) max = min;
    float w = _contentSize.width, h = _contentSize.height;
    return Rect(min.x * w, min.y * h, (max.x - min.x) * w, (max.y - min.y) * h);
}

void ProgressTimer::draw(Renderer* renderer, const AffineTransform& transform) {
    if (!_sprite || !_sprite->getTexture() || _percentage <= 0) return;
    Rect bar = getBarRect();
    TexQuad q = _sprite->getQuad();
    float x0 = q.bl.position.x, x1 = q.br.position.x;
    float y0 = q.bl.position.y, y1 = q.tl.position.y;
    // Also keeps the divisions in corner() from dividing by zero.
    if (x1 <= x0 || y1 <= y0) return;
    float cx0 = std::max(x0, bar.getMinX()), cx1 = std::min(x1, bar.getMaxX());
    float cy0 = std::max(y0, bar.getMinY()), cy1 = std::min(y1, bar.getMaxY());
    if (cx1 <= cx0 || cy1 <= cy0) return;
    // Texture coordinates are affine over the quad: interpolate them at the cut corners.
    auto corner = [&](float x, float y) {
        // For a quad from 0 to 100 cut at x = 25, u is 0.25: a quarter of the way from the
        // bottom-left to the bottom-right texture coordinate.
        float u = (x - x0) / (x1 - x0), v = (y - y0) / (y1 - y0);
        Vec2 tc = q.bl.texCoord + (q.br.texCoord - q.bl.texCoord) * u +
                  (q.tl.texCoord - q.bl.texCoord) * v;
        return TexVertex{Vec2(x, y), tc};
    };
    TexQuad cut{corner(cx0, cy0), corner(cx1, cy0), corner(cx0, cy1), corner(cx1, cy1)};
    Color3B c = getDisplayedColor();
    renderer->drawQuad(transform, _sprite->getTexture(), cut,
                       Color4B(c.r, c.g, c.b, getDisplayedOpacity()), _sprite->getBlendFunc());
}

// --- actions -----------------------------------------------------------------------------------
ProgressTo* ProgressTo::create(float duration, float to) {
    auto* a = new ProgressTo();
    a->initWithDuration(duration);
    a->_to = to;
    a->autorelease();
    return a;
}

// The start value is read when the action starts, not in create, so the change begins from what
// the timer shows at that moment.
void ProgressTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (auto* p = dynamic_cast<ProgressTimer*>(target))
        _from = p->getPercentage();
    else
        log("ProgressTo: the target is not a progress timer");
}

// From 20 to 80, t = 0.25 gives 35.
void ProgressTo::update(float t) {
    if (auto* p = dynamic_cast<ProgressTimer*>(_target))
        p->setPercentage(_from + (_to - _from) * t);
}

ProgressFromTo* ProgressFromTo::create(float duration, float from, float to) {
    auto* a = new ProgressFromTo();
    a->initWithDuration(duration);
    a->_from = from;
    a->_to = to;
    a->autorelease();
    return a;
}

// The start value is fixed in create, so nothing is read from the target at the start; a target of
// the wrong kind is reported once t reaches 1.
void ProgressFromTo::update(float t) {
    if (auto* p = dynamic_cast<ProgressTimer*>(_target))
        p->setPercentage(_from + (_to - _from) * t);
    else if (_target && t >= 1)
        log("ProgressFromTo: the target is not a progress timer");
}

}  // namespace pn
