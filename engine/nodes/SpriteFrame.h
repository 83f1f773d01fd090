// A picture inside a texture: its rectangle in texture pixels, whether the sheet stores it
// rotated, and how it sits in its original (untrimmed) picture.
//
// `rotated` follows the sheets texture packers write: the picture is stored turned 90 degrees
// clockwise, so it occupies rect.height x rect.width pixels of the texture while `rect.size`
// stays the upright size. The offset is the trimmed picture's centre minus the original's
// centre, x to the right and y up.
#pragma once

#include <string>

#include "base/Ref.h"
#include "base/Types.h"

namespace pn {

class Texture2D;

class SpriteFrame : public Ref {
  public:
    // A frame of a picture file (through the texture cache); `rect` in pixels from the top-left.
    static SpriteFrame* create(const std::string& file, const Rect& rect);
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect);
    static SpriteFrame* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated,
                                          const Vec2& offset, const Size& originalSize);
    ~SpriteFrame() override;

    Texture2D* getTexture() const { return _texture; }
    void setTexture(Texture2D* texture);

    // Pixels in the texture, origin at its top-left corner (upright size when rotated).
    const Rect& getRectInPixels() const { return _rect; }
    void setRectInPixels(const Rect& r) { _rect = r; }
    // The same in points.
    Rect getRect() const;
    bool isRotated() const { return _rotated; }
    void setRotated(bool r) { _rotated = r; }
    const Vec2& getOffsetInPixels() const { return _offset; }
    void setOffsetInPixels(const Vec2& o) { _offset = o; }
    Vec2 getOffset() const;
    const Size& getOriginalSizeInPixels() const { return _originalSize; }
    void setOriginalSizeInPixels(const Size& s) { _originalSize = s; }
    // The untrimmed size in points: what a sprite showing the frame takes as content size.
    Size getOriginalSize() const;

    // The name the frame was first registered under in the frame cache ("" if none).
    const std::string& getName() const { return _name; }
    void setName(const std::string& n) { _name = n; }

    SpriteFrame* clone() const;

  private:
    SpriteFrame() = default;
    Texture2D* _texture = nullptr;
    Rect _rect;
    bool _rotated = false;
    Vec2 _offset;
    Size _originalSize;
    std::string _name;
};

}  // namespace pn
