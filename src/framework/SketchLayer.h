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

class SketchLayer : public GameFormatLayer {
  public:
    // `background` lies at the origin; `finished` is centred on `centre` under the canvas;
    // `cover` is drawn once into the canvas at `centre` (not added). Of each checkpoint only
    // the point is used; `goal` checkpoints complete the activity.
    static SketchLayer* create(Sprite* background, Sprite* finished, Sprite* cover,
                               const Vec2& centre, const RefVector<PointNode>& checkpoints,
                               int goal);
    bool initWithInfo(Sprite* background, Sprite* finished, Sprite* cover, const Vec2& centre,
                      const RefVector<PointNode>& checkpoints, int goal);
    std::string getDescription() const override { return "SketchLayer"; }

    // Draws the queued stroke segments into the canvas.
    void update(float dt) override;
    void onExit() override;

    bool onTouchBegan(Touch* touch, Event* event);
    void onTouchMoved(Touch* touch, Event* event);
    void onTouchEnded(Touch* touch, Event* event);
    void onTouchCancelled(Touch* touch, Event* event);

    // For tests and the player.
    int getGoal() const { return _goal; }
    bool isDrawing() const { return _isDrawing; }
    int getPaintSound() const { return _paintSound; }
    const Rect& getDrawRect() const { return _drawRect; }
    RenderTexture* getCanvas() const { return _canvas; }
    const RefVector<PointNode>& getCheckpoints() const { return _checkpoints; }
    const RefVector<PointNode>& getQueuedSegments() const { return _segments; }
    const Vec2& getLastPoint() const { return _lastPoint; }

    static constexpr float kStrokeRadius = 27;
    static constexpr const char* kPaintSound = "minigame_assets/sound/snd_paint.mp3";

  protected:
    SketchLayer() = default;
    void playEnableChanged(bool enabled) override;

  private:
    // A stroke to `p` (layer space) from the last point: queues it and ticks off checkpoints.
    void strokeTo(const Vec2& p);
    void complete();
    void stopPaintSound();
    // The drawing touch is over (ended, cancelled, or lost while the layer was paused).
    void finishStroke();

    Vec2 _lastPoint;
    bool _isDrawing = false;
    bool _isBusy = false;
    int _goal = 0;
    int _paintSound = -1;
    float _radius = kStrokeRadius;
    Rect _drawRect;
    RenderTexture* _canvas = nullptr;
    RefVector<PointNode> _segments;
    RefVector<PointNode> _checkpoints;
};

}  // namespace pn
