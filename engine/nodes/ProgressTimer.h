// A progress timer shows a share of a sprite. Only the bar type is drawn: the shown part is
// the rectangle [min, max] of the sprite's content box (in fractions) that grows from the
// midpoint along the axes given by the bar change rate, shifted back inside the box where it
// would stick out. With midpoint (0, 0) and change rate (1, 0) the left `percentage` % of the
// sprite shows. The sprite is drawn in the timer's own space (its position is ignored); the
// timer's opacity and colour apply to it. Anchor (0.5, 0.5), content size = the sprite's.
#pragma once

#include <string>

#include "core/Action.h"
#include "core/Node.h"

namespace pn {

class Sprite;

class ProgressTimer : public Node {
  public:
    enum class Type { RADIAL, BAR };

    static ProgressTimer* create(Sprite* sprite);
    bool initWithSprite(Sprite* sprite);
    ~ProgressTimer() override;
    std::string getDescription() const override { return "ProgressTimer"; }

    // RADIAL is accepted but drawn as a bar (logged once).
    void setType(Type t);
    Type getType() const { return _type; }
    void setMidpoint(const Vec2& m);
    Vec2 getMidpoint() const { return _midpoint; }
    void setBarChangeRate(const Vec2& r);
    Vec2 getBarChangeRate() const { return _barChangeRate; }
    // 0..100; values outside are clamped.
    void setPercentage(float p);
    float getPercentage() const { return _percentage; }
    void setReverseDirection(bool r) { _reverse = r; }
    bool isReverseDirection() const { return _reverse; }

    Sprite* getSprite() const { return _sprite; }
    void setSprite(Sprite* sprite);

    // The shown part in node space (empty at 0 %).
    Rect getBarRect() const;

    void setOpacity(uint8_t o) override;
    void setColor(const Color3B& c) override;
    void draw(Renderer* renderer, const AffineTransform& transform) override;

  protected:
    ProgressTimer() = default;
    Sprite* _sprite = nullptr;
    Type _type = Type::RADIAL;
    Vec2 _midpoint{0.5f, 0.5f};
    Vec2 _barChangeRate{1, 1};
    float _percentage = 0;
    bool _reverse = false;
};

// Animates a progress timer's percentage from its current value to `to`.
class ProgressTo : public ActionInterval {
  public:
    static ProgressTo* create(float duration, float to);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  protected:
    float _from = 0, _to = 0;
};

// Animates a progress timer's percentage from `from` to `to`.
class ProgressFromTo : public ActionInterval {
  public:
    static ProgressFromTo* create(float duration, float from, float to);
    void update(float t) override;

  protected:
    float _from = 0, _to = 0;
};

}  // namespace pn
