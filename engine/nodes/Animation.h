// Frame animations: a list of sprite frames shown one after another, a delay per frame and a
// loop count; the animation cache; and the Animate action that plays one on a sprite.
//
// An Animate takes the animation's frames, delay and loops when it is created: changing a cached
// animation later (e.g. a faster delay) affects the Animates created after the change, not those
// already running. A sprite keeps the last frame shown when the Animate ends or is stopped,
// unless the animation asks to restore the original frame.
#pragma once

#include <string>
#include <vector>

#include "base/RefContainers.h"
#include "core/Action.h"
#include "nodes/SpriteFrame.h"

namespace pn {

class Animation : public Ref {
  public:
    static constexpr int LOOP_FOREVER = -1;

    static Animation* create();
    // `loops` < 0: without end.
    static Animation* createWithSpriteFrames(const std::vector<SpriteFrame*>& frames,
                                             float delayPerUnit = 0, int loops = 1);
    static Animation* createWithSpriteFrames(const RefVector<SpriteFrame>& frames,
                                             float delayPerUnit = 0, int loops = 1);

    // Null frames are ignored.
    void addSpriteFrame(SpriteFrame* frame);
    // The whole picture of a file as a frame; a missing file is logged and skipped.
    void addSpriteFrameWithFile(const std::string& file);
    // By name from the frame cache; a missing name is logged and skipped.
    void addSpriteFrameWithName(const std::string& name);
    const RefVector<SpriteFrame>& getFrames() const { return _frames; }

    void setDelayPerUnit(float d) { _delay = d < 0 ? 0 : d; }
    float getDelayPerUnit() const { return _delay; }
    // Number of plays: 1 by default, a fixed number, or < 0 for without end.
    void setLoops(int loops) { _loops = loops; }
    int getLoops() const { return _loops; }
    // One play of all frames.
    float getDuration() const { return _delay * static_cast<float>(_frames.size()); }
    void setRestoreOriginalFrame(bool r) { _restore = r; }
    bool getRestoreOriginalFrame() const { return _restore; }

    Animation* clone() const;

  private:
    Animation() = default;
    RefVector<SpriteFrame> _frames;
    float _delay = 0;
    int _loops = 1;
    bool _restore = false;
};

class AnimationCache {
  public:
    static AnimationCache* getInstance();
    static void destroyInstance();
    void addAnimation(Animation* animation, const std::string& name);
    // The animation, or null; a miss is logged once and reported as "animation".
    Animation* getAnimation(const std::string& name);
    void removeAnimation(const std::string& name);
    void removeAll();
    size_t getAnimationCount() const { return _animations.size(); }

  private:
    RefMap<Animation> _animations;
};

// Plays an animation on a sprite (also on an empty one). Endless when the animation's loops
// are < 0; then the action never finishes. A null or frameless animation does nothing.
class Animate : public ActionInterval {
  public:
    static Animate* create(Animation* animation);
    ~Animate() override;
    Animation* getAnimation() const { return _animation; }
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    void update(float t) override;
    void stop() override;
    bool isDone() const override;
    // Index of the frame shown last (-1 before the first).
    int getCurrentFrameIndex() const { return _currentFrame; }

  private:
    void showFrameAt(double seconds);
    Animation* _animation = nullptr;
    RefVector<SpriteFrame> _frames;
    float _delay = 0;
    int _loops = 1;
    bool _restore = false;
    SpriteFrame* _original = nullptr;
    int _currentFrame = -1;
};

}  // namespace pn
