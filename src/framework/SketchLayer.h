// The tracing sketch: a cover picture lies on a screen-sized canvas over the finished picture;
// every stroke erases the cover along a band 54 points wide. Hidden checkpoints lie along the
// lines to trace; a stroke that passes within 27 points of one ticks it off, and when the goal
// number is reached the whole cover vanishes and the activity completes. A looping scratch
// sound plays while a finger draws.
#pragma once

#include <string>

#include "base/RefContainers.h"
#include "framework/GameFormatLayer.h"
#include "framework/PointNode.h"

namespace pn {
class RenderTexture;
class Sprite;
}  // namespace pn

class SketchLayer : public GameFormatLayer {
  public:
    // `background` lies at the origin; `finished` is centred on `centre` under the canvas;
    // `cover` is drawn once into the canvas at `centre` (not added). Of each checkpoint only
    // the point is used; `goal` checkpoints complete the activity.
    static SketchLayer* create(pn::Sprite* background, pn::Sprite* finished, pn::Sprite* cover,
                               const pn::Vec2& centre, const pn::RefVector<PointNode>& checkpoints,
                               int goal);
    bool initWithInfo(pn::Sprite* background, pn::Sprite* finished, pn::Sprite* cover,
                      const pn::Vec2& centre, const pn::RefVector<PointNode>& checkpoints,
                      int goal);
    std::string getDescription() const override { return "SketchLayer"; }

    // Draws the queued stroke segments into the canvas.
    void update(float dt) override;
    void onExit() override;

    bool onTouchBegan(pn::Touch* touch, pn::Event* event);
    void onTouchMoved(pn::Touch* touch, pn::Event* event);
    void onTouchEnded(pn::Touch* touch, pn::Event* event);
    void onTouchCancelled(pn::Touch* touch, pn::Event* event);

    // For tests and the player.
    int getGoal() const { return _goal; }
    bool isDrawing() const { return _isDrawing; }
    int getPaintSound() const { return _paintSound; }
    const pn::Rect& getDrawRect() const { return _drawRect; }
    pn::RenderTexture* getCanvas() const { return _canvas; }
    const pn::RefVector<PointNode>& getCheckpoints() const { return _checkpoints; }
    const pn::RefVector<PointNode>& getQueuedSegments() const { return _segments; }
    const pn::Vec2& getLastPoint() const { return _lastPoint; }

    static constexpr float kStrokeRadius = 27;
    static constexpr const char* kPaintSound = "minigame_assets/sound/snd_paint.mp3";

  protected:
    SketchLayer() = default;
    void playEnableChanged(bool enabled) override;

  private:
    // A stroke to `p` (layer space) from the last point: queues it and ticks off checkpoints.
    void strokeTo(const pn::Vec2& p);
    void complete();
    void stopPaintSound();
    // The drawing touch is over (ended, cancelled, or lost while the layer was paused).
    void finishStroke();

    pn::Vec2 _lastPoint;
    bool _isDrawing = false;
    bool _isBusy = false;
    int _goal = 0;
    int _paintSound = -1;
    float _radius = kStrokeRadius;
    pn::Rect _drawRect;
    pn::RenderTexture* _canvas = nullptr;
    pn::RefVector<PointNode> _segments;
    pn::RefVector<PointNode> _checkpoints;
};
