// A nine-slice sprite: a picture cut by its cap insets into corners, edges and a centre, drawn
// stretched to the node's content size. Corners keep their size, edges stretch along one axis,
// the centre along both; when the size is smaller than the two corners together, the corners
// shrink proportionally and the middle disappears.
//
// Cap insets are the centre rectangle of the picture in points, from the picture's top-left
// corner (as sheets give frame rectangles). Rect::ZERO (the default) means the middle third of
// each side: every corner is one third of the picture wide and high. Trimmed frames are sliced
// as their stored rectangle (trim margins ignored).
//
// Anchor (0.5, 0.5); the content size starts as the picture's size. Opacity and colour apply
// to all nine pieces; children are drawn over the pieces like any node's.
#pragma once

#include <string>
#include <vector>

#include "core/Node.h"

namespace pn {

class Sprite;
class SpriteFrame;

class Scale9Sprite : public Node {
  public:
    static Scale9Sprite* create();
    // A picture file; null (and a log line) when it cannot be loaded.
    static Scale9Sprite* create(const std::string& file);
    static Scale9Sprite* create(const std::string& file, const Rect& capInsets);
    // A frame of the sprite-frame cache; null when the cache has no such frame.
    static Scale9Sprite* createWithSpriteFrameName(const std::string& name);
    static Scale9Sprite* createWithSpriteFrameName(const std::string& name, const Rect& capInsets);
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Scale9Sprite* createWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets);
    bool initWithFile(const std::string& file, const Rect& capInsets = Rect::ZERO);
    bool initWithSpriteFrame(SpriteFrame* frame, const Rect& capInsets = Rect::ZERO);
    bool initWithSpriteFrameName(const std::string& name, const Rect& capInsets = Rect::ZERO);
    ~Scale9Sprite() override;
    std::string getDescription() const override { return "Scale9Sprite"; }

    // Changes the picture, keeping the content size.
    bool setSpriteFrame(SpriteFrame* frame, const Rect& capInsets = Rect::ZERO);
    SpriteFrame* getSpriteFrame() const { return _frame; }

    // The preferred size is the content size.
    void setPreferredSize(const Size& s) { setContentSize(s); }
    Size getPreferredSize() const { return _contentSize; }
    // The picture's own size in points.
    Size getOriginalSize() const { return _originalSize; }

    void setCapInsets(const Rect& insets);
    // The insets in force (the default third when none were given).
    Rect getCapInsets() const;
    float getInsetLeft() const;
    float getInsetRight() const;
    float getInsetTop() const;
    float getInsetBottom() const;
    void setInsetLeft(float v);
    void setInsetRight(float v);
    void setInsetTop(float v);
    void setInsetBottom(float v);

    void setBlendFunc(const BlendFunc& b) { _blend = b; }
    const BlendFunc& getBlendFunc() const { return _blend; }

    // One piece: where it is drawn (node space) and which part of the picture it shows
    // (picture points, origin lower-left). Empty pieces are left out.
    struct Piece {
        Rect dest, source;
    };
    // The pieces for the current size, row by row from the bottom.
    std::vector<Piece> getPieces() const;

    void draw(Renderer* renderer, const AffineTransform& transform) override;

  protected:
    Scale9Sprite() = default;
    // Left, right, top, bottom caps in picture points.
    void caps(float& l, float& r, float& t, float& b) const;
    void setInsetsLRTB(float l, float r, float t, float b);
    SpriteFrame* _frame = nullptr;
    Sprite* _sprite = nullptr;  // shows the whole frame; its quad gives texture coordinates
    Size _originalSize;
    Rect _capInsets;  // ZERO = thirds
    BlendFunc _blend = BlendFunc::ALPHA_PREMULTIPLIED;
};

}  // namespace pn
