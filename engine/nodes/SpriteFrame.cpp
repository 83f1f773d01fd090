/*
 * Keeps a frame's geometry in texture pixels together with a reference to its texture. The getters
 * for points divide by the director's content scale factor on every call, so they follow a later
 * change of that factor.
 */
#include "nodes/SpriteFrame.h"

#include "core/Director.h"
#include "nodes/Texture2D.h"
#include "nodes/TextureCache.h"

namespace pn {

namespace {
// A factor of zero or less counts as 1, which keeps the divisions below valid.
float scaleFactor() {
    float f = Director::getInstance()->getContentScaleFactor();
    return f > 0 ? f : 1;
}
}  // namespace

SpriteFrame* SpriteFrame::create(const std::string& file, const Rect& rect) {
    Texture2D* t = TextureCache::getInstance()->addImage(file);
    if (!t) return nullptr;
    return createWithTexture(t, rect);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect) {
    return createWithTexture(texture, rect, false, Vec2::ZERO, rect.size);
}

SpriteFrame* SpriteFrame::createWithTexture(Texture2D* texture, const Rect& rect, bool rotated,
                                            const Vec2& offset, const Size& originalSize) {
    if (!texture) return nullptr;
    auto* f = new SpriteFrame();
    f->setTexture(texture);
    f->_rect = rect;
    f->_rotated = rotated;
    f->_offset = offset;
    f->_originalSize = originalSize;
    // The caller gets an autoreleased frame and must retain it to keep it.
    f->autorelease();
    return f;
}

SpriteFrame::~SpriteFrame() {
    safeRelease(_texture);
}

void SpriteFrame::setTexture(Texture2D* texture) {
    if (texture == _texture) return;
    // Retaining first is the safe order when the old texture's release could free things; null is
    // accepted and just drops the old texture.
    safeRetain(texture);
    safeRelease(_texture);
    _texture = texture;
}

// With a factor of 2, pixels (10,20,60,40) become points (5,10,30,20).
Rect SpriteFrame::getRect() const {
    float f = scaleFactor();
    return Rect(_rect.origin.x / f, _rect.origin.y / f, _rect.size.width / f,
                _rect.size.height / f);
}

Vec2 SpriteFrame::getOffset() const {
    return _offset / scaleFactor();
}

Size SpriteFrame::getOriginalSize() const {
    return _originalSize * (1.0f / scaleFactor());
}

// The copy shares the texture and keeps the name; a frame without a texture gives null.
SpriteFrame* SpriteFrame::clone() const {
    SpriteFrame* f = createWithTexture(_texture, _rect, _rotated, _offset, _originalSize);
    if (f) f->_name = _name;
    return f;
}

}  // namespace pn
