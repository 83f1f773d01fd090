// A node showing a sprite frame: a picture, part of a picture, or a frame of a sheet. Its
// content size is the frame's original (untrimmed) size; a trimmed frame is drawn at its
// offset inside that box. An empty sprite has no texture, content size 0 and draws nothing
// until it gets a frame (by setSpriteFrame or an animation).
#pragma once

#include <string>

#include "core/Node.h"
#include "core/Renderer.h"

namespace pn {

class SpriteFrame;
class Texture2D;

class Sprite : public Node {
  public:
    static Sprite* create();
    // A picture file through the texture cache; null when it cannot be loaded.
    static Sprite* create(const std::string& file);
    // Part of a picture: `rect` in image pixels from the image's top-left corner.
    static Sprite* create(const std::string& file, const Rect& rect);
    static Sprite* createWithSpriteFrameName(const std::string& name);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Sprite* createWithTexture(Texture2D* texture);
    static Sprite* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    // Plain construction is allowed (subclasses, owners that call an init themselves).
    Sprite() = default;
    ~Sprite() override;

    bool init() override;
    virtual bool initWithFile(const std::string& file);
    virtual bool initWithFile(const std::string& file, const Rect& rect);
    virtual bool initWithTexture(Texture2D* texture);
    virtual bool initWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);
    virtual bool initWithSpriteFrame(SpriteFrame* frame);
    virtual bool initWithSpriteFrameName(const std::string& name);

    std::string getDescription() const override { return "Sprite"; }

    // A missing frame name is logged (through the frame cache) and leaves the sprite as it is.
    void setSpriteFrame(const std::string& name);
    virtual void setSpriteFrame(SpriteFrame* frame);
    // The frame shown (null for an empty sprite).
    SpriteFrame* getSpriteFrame() const { return _frame; }
    // The name of the frame shown ("" when it has none).
    std::string getSpriteFrameName() const;
    bool isFrameDisplayed(SpriteFrame* frame) const { return frame && frame == _frame; }

    Texture2D* getTexture() const { return _texture; }
    // Shows the whole texture.
    void setTexture(Texture2D* texture);
    void setTexture(const std::string& file);
    // Shows part of the current texture (pixels from its top-left).
    void setTextureRect(const Rect& rectInPixels, bool rotated = false);
    Rect getTextureRect() const;

    void setFlippedX(bool f) { _flipX = f; }
    void setFlippedY(bool f) { _flipY = f; }
    bool isFlippedX() const { return _flipX; }
    bool isFlippedY() const { return _flipY; }

    void setBlendFunc(const BlendFunc& b) { _blend = b; }
    const BlendFunc& getBlendFunc() const { return _blend; }

    // The quad drawn, in node space, with its texture coordinates (empty sprite: all zero).
    TexQuad getQuad() const;

    void draw(Renderer* renderer, const AffineTransform& transform) override;

  protected:
    Texture2D* _texture = nullptr;
    SpriteFrame* _frame = nullptr;
    bool _flipX = false, _flipY = false;
    BlendFunc _blend = BlendFunc::ALPHA_PREMULTIPLIED;
};

// Many sprites of one texture. Children are ordinary sprites (usually of the batch's texture);
// the capacity is only a hint, more children are accepted.
class SpriteBatchNode : public Node {
  public:
    static SpriteBatchNode* create(const std::string& file, long capacity = 29);
    static SpriteBatchNode* createWithTexture(Texture2D* texture, long capacity = 29);
    ~SpriteBatchNode() override;
    std::string getDescription() const override { return "SpriteBatchNode"; }
    Texture2D* getTexture() const { return _texture; }
    void setBlendFunc(const BlendFunc& b) { _blend = b; }
    const BlendFunc& getBlendFunc() const { return _blend; }
    long getCapacity() const { return _capacity; }

  protected:
    SpriteBatchNode() = default;
    bool initWithTexture(Texture2D* texture, long capacity);
    Texture2D* _texture = nullptr;
    long _capacity = 29;
    BlendFunc _blend = BlendFunc::ALPHA_PREMULTIPLIED;
};

}  // namespace pn
