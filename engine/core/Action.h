// Actions: timed changes of a node's properties, instant steps, composites and eases.
#pragma once

#include <functional>
#include <vector>

#include "base/Ref.h"
#include "base/Types.h"

namespace pn {

class Node;

// ActionManager drives an action in a fixed order: startWithTarget when it is added, then step
// once per frame with isDone checked after it, and stop just before the manager drops its
// reference. Actions are reference counted, and the manager holds one reference while the action
// is listed.
class Action : public Ref {
  public:
    // Tag lookups in ActionManager compare for plain equality, so searching for this value finds
    // the first untagged action rather than nothing.
    static constexpr int INVALID_TAG = -1;
    // Runs after the action has joined the node's list. An override must leave getOriginalTarget()
    // returning the node, because ActionManager::removeAction finds the list through it.
    virtual void startWithTarget(Node* target);
    // Reached both when the action has finished and when it is removed early, so an override
    // cannot assume that the last update was at t = 1.
    virtual void stop();
    // With this default, a subclass that does not override isDone is dropped after its first step.
    virtual bool isDone() const { return true; }
    // Advances by dt seconds (called once per frame by the action manager).
    virtual void step(float dt) {}
    // Applies progress t in [0, 1].
    virtual void update(float t) {}
    Node* getTarget() const { return _target; }
    Node* getOriginalTarget() const { return _originalTarget; }
    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }

  protected:
    Node* _target = nullptr;
    // Lookup key for ActionManager::removeAction: while it is null, removal finds no list and
    // returns without doing anything.
    Node* _originalTarget = nullptr;
    int _tag = INVALID_TAG;
};

class FiniteTimeAction : public Action {
  public:
    float getDuration() const { return _duration; }
    // ActionInterval::isDone reads the duration afresh, so a change takes effect on a running
    // action: with 1 s elapsed, lowering 2 to 0.5 makes it done at once.
    void setDuration(float d) { _duration = d; }

  protected:
    float _duration = 0;
};

// An instant step: done at its first step.
class ActionInstant : public FiniteTimeAction {
  public:
    bool isDone() const override { return _done; }
    void startWithTarget(Node* target) override;
    void step(float dt) override;

  protected:
    bool _done = false;
};

class ActionInterval : public FiniteTimeAction {
  public:
    // A zero duration satisfies 0 >= 0 before anything has run, so _started keeps such an action
    // from counting as done until it has begun. With a duration of 2, an elapsed 1.99 is not done
    // and 2.0 is.
    bool isDone() const override { return _elapsed >= _duration && _started; }
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    double getElapsed() const { return _elapsed; }

  protected:
    bool initWithDuration(float d);
    double _elapsed = 0;
    bool _started = false;
};

// --- instant steps ---------------------------------------------------------------------------
class CallFunc : public ActionInstant {
  public:
    static CallFunc* create(const std::function<void()>& fn);
    void update(float t) override;

  private:
    std::function<void()> _fn;
};
class CallFuncN : public ActionInstant {
  public:
    static CallFuncN* create(const std::function<void(Node*)>& fn);
    void update(float t) override;

  private:
    std::function<void(Node*)> _fn;
};
class Show : public ActionInstant {
  public:
    static Show* create();
    void update(float t) override;
};
class Hide : public ActionInstant {
  public:
    static Hide* create();
    void update(float t) override;
};
class ToggleVisibility : public ActionInstant {
  public:
    static ToggleVisibility* create();
    void update(float t) override;
};
class RemoveSelf : public ActionInstant {
  public:
    static RemoveSelf* create(bool cleanup = true);
    void update(float t) override;

  private:
    bool _cleanup = true;
};
class Place : public ActionInstant {
  public:
    static Place* create(const Vec2& p);
    void update(float t) override;

  private:
    Vec2 _pos;
};

// --- interval actions --------------------------------------------------------------------------
class DelayTime : public ActionInterval {
  public:
    static DelayTime* create(float d);
};

// Relative moves add up when several run on the same node at once.
class MoveBy : public ActionInterval {
  public:
    static MoveBy* create(float d, const Vec2& delta);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  protected:
    Vec2 _delta, _start, _previous;
};
// The inherited MoveBy::update cannot see the private _end, so startWithTarget has to turn it into
// _delta once the node's position is known: a node at (10, 0) sent to (50, 20) needs a delta of
// (40, 20).
class MoveTo : public MoveBy {
  public:
    static MoveTo* create(float d, const Vec2& pos);
    void startWithTarget(Node* target) override;

  private:
    Vec2 _end;
};

class JumpBy : public ActionInterval {
  public:
    static JumpBy* create(float d, const Vec2& delta, float height, int jumps);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  protected:
    Vec2 _delta, _start, _previous;
    float _height = 0;
    int _jumps = 1;
};
class JumpTo : public JumpBy {
  public:
    static JumpTo* create(float d, const Vec2& pos, float height, int jumps);
    void startWithTarget(Node* target) override;

  private:
    Vec2 _end;
};

struct BezierConfig {
    Vec2 controlPoint_1, controlPoint_2, endPosition;
};
class BezierBy : public ActionInterval {
  public:
    static BezierBy* create(float d, const BezierConfig& c);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  protected:
    BezierConfig _config;
    Vec2 _start, _previous;
};
class BezierTo : public BezierBy {
  public:
    static BezierTo* create(float d, const BezierConfig& c);
    void startWithTarget(Node* target) override;

  private:
    // The points as the caller gave them, kept apart from the inherited _config so that a second
    // start, for instance inside a Repeat, can derive relative points again instead of shifting
    // ones already shifted.
    BezierConfig _to;
};

class ScaleTo : public ActionInterval {
  public:
    static ScaleTo* create(float d, float s);
    static ScaleTo* create(float d, float sx, float sy);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  protected:
    float _startX = 1, _startY = 1, _endX = 1, _endY = 1, _deltaX = 0, _deltaY = 0;
};
class ScaleBy : public ScaleTo {
  public:
    static ScaleBy* create(float d, float s);
    static ScaleBy* create(float d, float sx, float sy);
    void startWithTarget(Node* target) override;
};

class RotateTo : public ActionInterval {
  public:
    static RotateTo* create(float d, float angle);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    float _to = 0, _start = 0, _diff = 0;
};
class RotateBy : public ActionInterval {
  public:
    static RotateBy* create(float d, float angle);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    float _angle = 0, _start = 0;
};

class FadeTo : public ActionInterval {
  public:
    static FadeTo* create(float d, uint8_t opacity);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  protected:
    uint8_t _to = 255, _from = 255;
};
class FadeIn : public FadeTo {
  public:
    static FadeIn* create(float d);
};
class FadeOut : public FadeTo {
  public:
    static FadeOut* create(float d);
};

class TintTo : public ActionInterval {
  public:
    static TintTo* create(float d, uint8_t r, uint8_t g, uint8_t b);
    void startWithTarget(Node* target) override;
    void update(float t) override;

  private:
    Color3B _to, _from;
};

class Blink : public ActionInterval {
  public:
    static Blink* create(float d, int times);
    void startWithTarget(Node* target) override;
    void update(float t) override;
    // Overridden because a blink can be removed midway, while the node is hidden; _originalVisible
    // is the state to go back to.
    void stop() override;

  private:
    int _times = 1;
    bool _originalVisible = true;
};

// --- composites --------------------------------------------------------------------------------
// Runs its steps one after another; leftover time of a frame carries into the next step, and
// zero-duration steps run in the frame they are reached, in order.
class Sequence : public ActionInterval {
  public:
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    // Accepts typed pointers, so a closing nullptr in the argument list does not compile: it has
    // no pointee type to deduce.
    template <class... A>
    static Sequence* create(A*... actions) {
        return create(std::vector<FiniteTimeAction*>{actions...});
    }
    static Sequence* createWithTwoActions(FiniteTimeAction* a, FiniteTimeAction* b) {
        return create(std::vector<FiniteTimeAction*>{a, b});
    }
    ~Sequence() override;
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    void update(float t) override;
    void stop() override;
    // A flag of its own instead of the elapsed-time test: a sequence made only of instant steps
    // lasts 0 s, where time cannot tell whether the steps have run.
    bool isDone() const override { return _finished; }

  private:
    // Moves the steps forward to time `time` (seconds since the start).
    void advanceTo(double time);
    std::vector<FiniteTimeAction*> _actions;
    // Start times in seconds from the start of the sequence. Durations 1, 0 and 2 give 0, 1 and 1,
    // so at time 1.5 the third step is 0.5 s in.
    std::vector<double> _starts;
    size_t _current = 0;
    bool _currentStarted = false;
    bool _finished = false;
};

// Runs its actions side by side; done when the longest is.
class Spawn : public ActionInterval {
  public:
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    template <class... A>
    static Spawn* create(A*... actions) {
        return create(std::vector<FiniteTimeAction*>{actions...});
    }
    ~Spawn() override;
    void startWithTarget(Node* target) override;
    void update(float t) override;
    void stop() override;

  private:
    std::vector<FiniteTimeAction*> _actions;
    // Shorter actions end before the whole does. With durations 1 and 3, an overall progress of
    // 0.5 is 1.5 s: the first action is past its end and must not be finished again, the second is
    // halfway.
    std::vector<bool> _done;
};

class Repeat : public ActionInterval {
  public:
    static Repeat* create(FiniteTimeAction* action, unsigned int times);
    ~Repeat() override;
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    void update(float t) override;
    void stop() override;
    bool isDone() const override { return _finished; }

  private:
    // Moves the loops forward to time `time` (seconds since the start).
    void advanceTo(double time);
    FiniteTimeAction* _inner = nullptr;
    unsigned int _times = 1;
    unsigned int _loop = 0;
    bool _finished = false;
};

// Not a FiniteTimeAction, since it has no end: the compiler therefore rejects it as a part of a
// Sequence, Spawn or Repeat.
class RepeatForever : public Action {
  public:
    static RepeatForever* create(FiniteTimeAction* action);
    ~RepeatForever() override;
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    void stop() override;
    bool isDone() const override { return false; }

  private:
    FiniteTimeAction* _inner = nullptr;
    double _innerElapsed = 0;
};

// --- eases ---------------------------------------------------------------------------------------
namespace ease {
float quadIn(float t);
// Back and elastic curves by nature leave [0, 1] on the way, so an inner action can be handed a
// progress such as 1.1. For a fade from 0 to 255 that asks for 280.5, more than a uint8_t can
// hold.
float backIn(float t);
float backOut(float t);
float backInOut(float t);
float elasticIn(float t, float period);
float elasticOut(float t, float period);
float elasticInOut(float t, float period);
float bounceIn(float t);
float bounceOut(float t);
float bounceInOut(float t);
float exponentialIn(float t);
float exponentialOut(float t);
float exponentialInOut(float t);
float sineIn(float t);
float sineOut(float t);
float sineInOut(float t);
}  // namespace ease

// Wraps one interval action and remaps its progress.
class ActionEase : public ActionInterval {
  public:
    static ActionEase* create(ActionInterval* inner, std::function<float(float)> curve);
    ~ActionEase() override;
    void startWithTarget(Node* target) override;
    // step is not overridden: time advances evenly in ActionInterval::step, and the curve bends
    // only the progress passed on from here.
    void update(float t) override;
    void stop() override;
    ActionInterval* getInnerAction() const { return _inner; }

  protected:
    bool initWithAction(ActionInterval* inner, std::function<float(float)> curve);
    ActionInterval* _inner = nullptr;
    std::function<float(float)> _curve;
};

// The generated struct is just a holder for create; the object made is a plain ActionEase, so the
// ease cannot be recognised later by its type.
#define PN_DECLARE_EASE(Name)                         \
    struct Name {                                     \
        static ActionEase* create(ActionInterval* a); \
    };
#define PN_DECLARE_EASE_RATE(Name)                                \
    struct Name {                                                 \
        static ActionEase* create(ActionInterval* a, float rate); \
    };
PN_DECLARE_EASE_RATE(EaseIn)
PN_DECLARE_EASE_RATE(EaseOut)
PN_DECLARE_EASE_RATE(EaseInOut)
PN_DECLARE_EASE(EaseBackIn)
PN_DECLARE_EASE(EaseBackOut)
PN_DECLARE_EASE(EaseBackInOut)
PN_DECLARE_EASE(EaseBounceIn)
PN_DECLARE_EASE(EaseBounceOut)
PN_DECLARE_EASE(EaseBounceInOut)
PN_DECLARE_EASE(EaseExponentialIn)
PN_DECLARE_EASE(EaseExponentialOut)
PN_DECLARE_EASE(EaseExponentialInOut)
PN_DECLARE_EASE(EaseSineIn)
PN_DECLARE_EASE(EaseSineOut)
PN_DECLARE_EASE(EaseSineInOut)
struct EaseElasticIn {
    static ActionEase* create(ActionInterval* a, float period = 0.3f);
};
struct EaseElasticOut {
    static ActionEase* create(ActionInterval* a, float period = 0.3f);
};
struct EaseElasticInOut {
    static ActionEase* create(ActionInterval* a, float period = 0.3f);
};
#undef PN_DECLARE_EASE
#undef PN_DECLARE_EASE_RATE

}  // namespace pn
