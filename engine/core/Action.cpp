/*
 * Changes a node's properties over time through small action objects. An action is bound to a node
 * by startWithTarget(), advanced by step() with seconds, and ended by stop(). The basic step()
 * turns elapsed time into a progress value and passes it to update(), which does the visible work.
 * Sequences, spawns, repeats and eases retain inner actions and drive them through update(), so an
 * inner action must give the right result from progress alone. Any update may run a callback that
 * stops the outer action, and the container loops detect this by comparing _target with the node
 * they began with.
 */
#include "core/Action.h"

#include <algorithm>
#include <cmath>

#include "core/Node.h"

namespace pn {

namespace {
// Boundaries are compared with a little slack so that float frame steps that add up to a
// duration reach it in that frame rather than the next.
constexpr double kSlack = 1e-5;

// Hands the creation reference to the autorelease pool, so whoever receives an action from a
// create() has to retain it to keep it.
template <class T>
T* autoreleased(T* p) {
    p->autorelease();
    return p;
}
}  // namespace

// --- base -------------------------------------------------------------------------------------
void Action::startWithTarget(Node* target) {
    // _originalTarget keeps the node after stop() clears _target. The node is not retained here.
    _originalTarget = _target = target;
}
void Action::stop() {
    // A null target is also the signal that makes the container loops leave early.
    _target = nullptr;
}

void ActionInstant::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _done = false;
}
void ActionInstant::step(float) {
    // Marked before the update, because the callback may release this action and no member should
    // be touched afterwards.
    _done = true;
    update(1);
}

bool ActionInterval::initWithDuration(float d) {
    // Negative durations become 0, which step() treats as finished on the first call.
    _duration = std::max(0.0f, d);
    return true;
}
void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _elapsed = 0;
    _started = true;
}
void ActionInterval::step(float dt) {
    _elapsed += dt;
    // A zero duration would divide by zero, so it maps straight to full progress.
    float t =
        _duration <= 0 ? 1.0f : static_cast<float>(std::min(1.0, _elapsed / _duration + kSlack));
    // Snaps to exactly 1 at the end so that end values are reached without rounding. With a
    // duration of 1, an elapsed 0.999995 plus the slack of 0.00001 already counts as complete.
    if (t > 0.99999f && _elapsed + kSlack >= _duration) {
        t = 1;
        _elapsed = std::max<double>(_elapsed, _duration);
    } else if (t > 1) {
        t = 1;
    }
    update(t);
}

// --- instants ---------------------------------------------------------------------------------
CallFunc* CallFunc::create(const std::function<void()>& fn) {
    auto* a = new CallFunc();
    a->_fn = fn;
    return autoreleased(a);
}
void CallFunc::update(float) {
    // Runs on every update, so the containers must deliver a single update per pass. Unlike
    // CallFuncN, it also fires without a target.
    if (_fn) _fn();
}
CallFuncN* CallFuncN::create(const std::function<void(Node*)>& fn) {
    auto* a = new CallFuncN();
    a->_fn = fn;
    return autoreleased(a);
}
void CallFuncN::update(float) {
    if (_fn && _target) _fn(_target);
}
Show* Show::create() {
    return autoreleased(new Show());
}
void Show::update(float) {
    if (_target) _target->setVisible(true);
}
Hide* Hide::create() {
    return autoreleased(new Hide());
}
void Hide::update(float) {
    if (_target) _target->setVisible(false);
}
ToggleVisibility* ToggleVisibility::create() {
    return autoreleased(new ToggleVisibility());
}
void ToggleVisibility::update(float) {
    if (_target) _target->setVisible(!_target->isVisible());
}
RemoveSelf* RemoveSelf::create(bool cleanup) {
    auto* a = new RemoveSelf();
    a->_cleanup = cleanup;
    return autoreleased(a);
}
void RemoveSelf::update(float) {
    if (_target) _target->removeFromParentAndCleanup(_cleanup);
}
Place* Place::create(const Vec2& p) {
    auto* a = new Place();
    a->_pos = p;
    return autoreleased(a);
}
void Place::update(float) {
    if (_target) _target->setPosition(_pos);
}

// --- intervals --------------------------------------------------------------------------------
DelayTime* DelayTime::create(float d) {
    auto* a = new DelayTime();
    a->initWithDuration(d);
    return autoreleased(a);
}

MoveBy* MoveBy::create(float d, const Vec2& delta) {
    auto* a = new MoveBy();
    a->initWithDuration(d);
    a->_delta = delta;
    return autoreleased(a);
}
void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // _start is the base of the path and _previous the last position written; their use in
    // update() depends on both being equal at the start.
    _previous = _start = target->getPosition();
}
void MoveBy::update(float t) {
    if (!_target) return;
    // Another action may have moved the node since the last step: carry that along.
    Vec2 current = _target->getPosition();
    // With a start of (0,0) and a delta of (100,0), t = 0.5 writes (50,0). If another action then
    // lifts the node to (50,20), the base becomes (0,20) and t = 0.6 writes (60,20).
    _start += current - _previous;
    Vec2 p = _start + _delta * t;
    _target->setPosition(p);
    _previous = p;
}
MoveTo* MoveTo::create(float d, const Vec2& pos) {
    auto* a = new MoveTo();
    a->initWithDuration(d);
    a->_end = pos;
    return autoreleased(a);
}
void MoveTo::startWithTarget(Node* target) {
    MoveBy::startWithTarget(target);
    // Worked out at start, not at creation, so the move begins wherever the node is by then.
    // Movement added by other actions meanwhile shifts the final position away from _end by the
    // same amount.
    _delta = _end - target->getPosition();
}

JumpBy* JumpBy::create(float d, const Vec2& delta, float height, int jumps) {
    auto* a = new JumpBy();
    a->initWithDuration(d);
    a->_delta = delta;
    a->_height = height;
    a->_jumps = jumps;
    return autoreleased(a);
}
void JumpBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _previous = _start = target->getPosition();
}
void JumpBy::update(float t) {
    if (!_target) return;
    float y = 0;
    if (_jumps > 0 && t < 1) {
        // frac is the progress within the current jump, and 4 * frac * (1 - frac) is a parabola
        // that is 0 at both ends and 1 in the middle. With 2 jumps of height 40, t = 0.25 gives
        // frac 0.5 and y = 40, and t = 0.5 is back on the ground.
        float frac = std::fmod(t * static_cast<float>(_jumps), 1.0f);
        y = _height * 4 * frac * (1 - frac);
    }
    Vec2 current = _target->getPosition();
    _start += current - _previous;
    Vec2 p = _start + Vec2(_delta.x * t, _delta.y * t + y);
    _target->setPosition(p);
    _previous = p;
}
JumpTo* JumpTo::create(float d, const Vec2& pos, float height, int jumps) {
    auto* a = new JumpTo();
    a->initWithDuration(d);
    a->_end = pos;
    a->_height = height;
    a->_jumps = jumps;
    return autoreleased(a);
}
void JumpTo::startWithTarget(Node* target) {
    JumpBy::startWithTarget(target);
    _delta = _end - target->getPosition();
}

namespace {
// Cubic Bezier along one axis: a and d are the ends, b and c the control values. The four weights
// add up to 1 at every t.
float bezierAt(float a, float b, float c, float d, float t) {
    float u = 1 - t;
    return u * u * u * a + 3 * t * u * u * b + 3 * t * t * u * c + t * t * t * d;
}
}  // namespace
BezierBy* BezierBy::create(float d, const BezierConfig& c) {
    auto* a = new BezierBy();
    a->initWithDuration(d);
    a->_config = c;
    return autoreleased(a);
}
void BezierBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _previous = _start = target->getPosition();
}
void BezierBy::update(float t) {
    if (!_target) return;
    // The curve starts at 0, so the control points and end are offsets from the node's starting
    // position.
    float x =
        bezierAt(0, _config.controlPoint_1.x, _config.controlPoint_2.x, _config.endPosition.x, t);
    float y =
        bezierAt(0, _config.controlPoint_1.y, _config.controlPoint_2.y, _config.endPosition.y, t);
    Vec2 current = _target->getPosition();
    _start += current - _previous;
    Vec2 p = _start + Vec2(x, y);
    _target->setPosition(p);
    _previous = p;
}
BezierTo* BezierTo::create(float d, const BezierConfig& c) {
    auto* a = new BezierTo();
    a->initWithDuration(d);
    a->_to = c;
    return autoreleased(a);
}
void BezierTo::startWithTarget(Node* target) {
    BezierBy::startWithTarget(target);
    Vec2 s = target->getPosition();
    // _to keeps the absolute points and _config is rebuilt from it on each start, so a restart
    // from elsewhere still aims at the same end.
    _config.controlPoint_1 = _to.controlPoint_1 - s;
    _config.controlPoint_2 = _to.controlPoint_2 - s;
    _config.endPosition = _to.endPosition - s;
}

ScaleTo* ScaleTo::create(float d, float s) {
    return create(d, s, s);
}
ScaleTo* ScaleTo::create(float d, float sx, float sy) {
    auto* a = new ScaleTo();
    a->initWithDuration(d);
    a->_endX = sx;
    a->_endY = sy;
    return autoreleased(a);
}
void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _startX = target->getScaleX();
    _startY = target->getScaleY();
    _deltaX = _endX - _startX;
    _deltaY = _endY - _startY;
}
void ScaleTo::update(float t) {
    if (!_target) return;
    // Writes absolute values, so unlike the moves it overrides scale changes made by others since
    // the last step.
    _target->setScaleX(_startX + _deltaX * t);
    _target->setScaleY(_startY + _deltaY * t);
}
ScaleBy* ScaleBy::create(float d, float s) {
    return create(d, s, s);
}
ScaleBy* ScaleBy::create(float d, float sx, float sy) {
    auto* a = new ScaleBy();
    a->initWithDuration(d);
    a->_endX = sx;
    a->_endY = sy;
    return autoreleased(a);
}
void ScaleBy::startWithTarget(Node* target) {
    float fx = _endX, fy = _endY;
    ActionInterval::startWithTarget(target);
    _startX = target->getScaleX();
    _startY = target->getScaleY();
    // The end fields hold factors here: a scale of 2 with factor 1.5 gives a delta of 2 * 1.5 - 2
    // = 1. They stay untouched, so each restart multiplies the scale reached by then.
    _deltaX = _startX * fx - _startX;
    _deltaY = _startY * fy - _startY;
}

RotateTo* RotateTo::create(float d, float angle) {
    auto* a = new RotateTo();
    a->initWithDuration(d);
    a->_to = angle;
    return autoreleased(a);
}
void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Turn the short way round, as a rotation to an absolute angle is expected to.
    _start = std::fmod(target->getRotation(), 360.0f);
    // From 350 to 10 the difference is -340, which becomes +20, so the node turns forward and
    // finishes at 370 instead of 10.
    _diff = _to - _start;
    if (_diff > 180) _diff -= 360;
    if (_diff < -180) _diff += 360;
}
void RotateTo::update(float t) {
    if (_target) _target->setRotation(_start + _diff * t);
}
RotateBy* RotateBy::create(float d, float angle) {
    auto* a = new RotateBy();
    a->initWithDuration(d);
    a->_angle = angle;
    return autoreleased(a);
}
void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getRotation();
}
void RotateBy::update(float t) {
    // The angle is not reduced, so 720 makes two full turns.
    if (_target) _target->setRotation(_start + _angle * t);
}

FadeTo* FadeTo::create(float d, uint8_t opacity) {
    auto* a = new FadeTo();
    a->initWithDuration(d);
    a->_to = opacity;
    return autoreleased(a);
}
void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _from = target->getOpacity();
}
void FadeTo::update(float t) {
    if (!_target) return;
    float v = static_cast<float>(_from) + (static_cast<float>(_to) - static_cast<float>(_from)) * t;
    // Eases such as backOut pass progress above 1 and backIn below 0; without the clamp the result
    // could leave the range of a byte. Going from 0 to 255 at t = 1.08 would give about 275.
    _target->setOpacity(static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f))));
}
FadeIn* FadeIn::create(float d) {
    auto* a = new FadeIn();
    a->initWithDuration(d);
    // Just the end value is set; the fade does not begin by forcing the opacity to 0.
    a->_to = 255;
    return autoreleased(a);
}
FadeOut* FadeOut::create(float d) {
    auto* a = new FadeOut();
    a->initWithDuration(d);
    a->_to = 0;
    return autoreleased(a);
}

TintTo* TintTo::create(float d, uint8_t r, uint8_t g, uint8_t b) {
    auto* a = new TintTo();
    a->initWithDuration(d);
    a->_to = Color3B(r, g, b);
    return autoreleased(a);
}
void TintTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _from = target->getColor();
}
void TintTo::update(float t) {
    if (!_target) return;
    // Goes through float and rounds to the nearest step: from 200 to 100 at t = 0.25 gives 175.
    auto mix = [t](uint8_t a, uint8_t b) {
        return static_cast<uint8_t>(std::lround(a + (static_cast<float>(b) - a) * t));
    };
    _target->setColor(Color3B(mix(_from.r, _to.r), mix(_from.g, _to.g), mix(_from.b, _to.b)));
}

Blink* Blink::create(float d, int times) {
    auto* a = new Blink();
    a->initWithDuration(d);
    a->_times = times;
    return autoreleased(a);
}
void Blink::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _originalVisible = target->isVisible();
}
void Blink::update(float t) {
    if (!_target) return;
    // One slice is one blink, hidden in its first half and visible in its second. With 2 blinks
    // the slice is 0.5, so t = 0.1 hides the node and t = 0.3 shows it. The max keeps a count of 0
    // from dividing by zero.
    float slice = 1.0f / static_cast<float>(std::max(1, _times));
    _target->setVisible(t >= 1 ? _originalVisible : std::fmod(t, slice) > slice / 2);
}
void Blink::stop() {
    // Restores the visibility when a blink is cut short; this has to come before the base stop,
    // which clears _target.
    if (_target) _target->setVisible(_originalVisible);
    ActionInterval::stop();
}

// --- sequence ---------------------------------------------------------------------------------
Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    auto* s = new Sequence();
    double total = 0;
    for (auto* a : actions) {
        if (!a) continue;
        a->retain();
        s->_actions.push_back(a);
        s->_starts.push_back(total);
        total += a->getDuration();
    }
    s->initWithDuration(static_cast<float>(total));
    return autoreleased(s);
}
Sequence::~Sequence() {
    for (auto* a : _actions)
        a->release();
}
void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // No child is started here. Each starts when its turn comes, so a MoveTo in second place reads
    // the position the first one left behind.
    _current = 0;
    _currentStarted = false;
    _finished = _actions.empty();
}
void Sequence::step(float dt) {
    _elapsed += dt;
    // Works in seconds instead of progress, so the children's boundaries are compared directly
    // with the elapsed time.
    advanceTo(_elapsed);
}
void Sequence::update(float t) {
    // Full progress is pushed one second past the end, so rounding cannot leave the last child
    // unfinished.
    advanceTo(t >= 1 ? _duration + 1.0 : t * _duration);
}
// Finishes every child whose end has been reached, in order, and then gives the current one its
// partial progress. With starts 0, 1 and 1 and a total of 3, time 1.5 completes the first two and
// hands the third (1.5 - 1) / 2 = 0.25. Children already finished are not rewound if time goes
// back.
void Sequence::advanceTo(double time) {
    Node* target = _target;
    retain();  // a step may stop and release this sequence
    while (!_finished && _target == target && target) {
        FiniteTimeAction* a = _actions[_current];
        if (!_currentStarted) {
            a->startWithTarget(target);
            _currentStarted = true;
        }
        double start = _starts[_current];
        double end = start + a->getDuration();
        if (time + kSlack >= end) {
            a->update(1);
            // Sequence::stop() has already stopped the child in this case, as _currentStarted was
            // still set.
            if (_target != target) break;  // stopped from inside the step
            a->stop();
            _currentStarted = false;
            if (++_current >= _actions.size()) _finished = true;
        } else {
            double local = (time - start) / a->getDuration();
            // Time can lie before the child's start when an ease sends progress backwards, hence
            // the lower clamp.
            a->update(static_cast<float>(std::clamp(local, 0.0, 1.0)));
            break;
        }
    }
    // May destroy this sequence, so no member can be used after it.
    release();
}
void Sequence::stop() {
    // Children before the current one were stopped on completion and later ones never started, so
    // just the running child needs it.
    if (_currentStarted && _current < _actions.size()) _actions[_current]->stop();
    _currentStarted = false;
    ActionInterval::stop();
}

// --- spawn ------------------------------------------------------------------------------------
Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    auto* s = new Spawn();
    float longest = 0;
    for (auto* a : actions) {
        if (!a) continue;
        a->retain();
        s->_actions.push_back(a);
        // The spawn lasts as long as its longest child; shorter ones finish early.
        longest = std::max(longest, a->getDuration());
    }
    s->initWithDuration(longest);
    return autoreleased(s);
}
Spawn::~Spawn() {
    for (auto* a : _actions)
        a->release();
}
void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // Reset on each start so that a spawn inside a repeat runs all its children again.
    _done.assign(_actions.size(), false);
    for (auto* a : _actions)
        a->startWithTarget(target);
}
void Spawn::update(float t) {
    Node* target = _target;
    double time = static_cast<double>(t) * _duration;
    for (size_t i = 0; i < _actions.size() && _target == target; ++i) {
        if (_done[i]) continue;
        auto* a = _actions[i];
        // Progress is rescaled to the child's own length. With children of 1 and 4 seconds, t =
        // 0.25 is 1 second: the first is finished and the second gets 0.25.
        double local = a->getDuration() <= 0 ? 1.0 : time / a->getDuration();
        if (t >= 1 || local + kSlack >= 1) {
            // Later updates skip this child, so an instant action inside a spawn fires once per
            // start.
            _done[i] = true;
            a->update(1);
            if (_target == target) a->stop();
        } else {
            a->update(static_cast<float>(local));
        }
    }
}
void Spawn::stop() {
    for (size_t i = 0; i < _actions.size(); ++i)
        if (i < _done.size() && !_done[i]) _actions[i]->stop();
    ActionInterval::stop();
}

// --- repeat -----------------------------------------------------------------------------------
Repeat* Repeat::create(FiniteTimeAction* action, unsigned int times) {
    auto* r = new Repeat();
    // The action must not be null; it is used here and in the destructor unchecked.
    action->retain();
    r->_inner = action;
    r->_times = times;
    r->initWithDuration(action->getDuration() * static_cast<float>(times));
    return autoreleased(r);
}
Repeat::~Repeat() {
    _inner->release();
}
void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _loop = 0;
    // With zero repeats the inner action is never started, and stop() then leaves it alone.
    _finished = _times == 0;
    if (!_finished) _inner->startWithTarget(target);
}
void Repeat::step(float dt) {
    _elapsed += dt;
    advanceTo(_elapsed);
}
// A sequence or a spawn drives its parts by progress, not by steps.
void Repeat::update(float t) {
    advanceTo(t >= 1 ? _duration + 1.0 : static_cast<double>(t) * _duration);
}
void Repeat::advanceTo(double time) {
    Node* target = _target;
    double d = _inner->getDuration();
    retain();
    while (!_finished && _target == target) {
        // Loop ends are computed from the beginning, not by subtracting, so rounding does not
        // build up. With d = 0.5, time 1.2 closes the loops ending at 0.5 and 1.0 and gives the
        // third (1.2 - 1.0) / 0.5 = 0.4.
        double loopEnd = d * (_loop + 1);
        // An inner action without duration runs all its remaining repeats within this one call.
        if (d <= 0 || time + kSlack >= loopEnd) {
            _inner->update(1);
            if (_target != target) break;
            _inner->stop();
            if (++_loop >= _times) {
                _finished = true;
                break;
            }
            // Restarting makes the inner action read the node's state again, so a repeated MoveBy
            // continues from where the last loop ended.
            _inner->startWithTarget(target);
        } else {
            _inner->update(static_cast<float>((time - d * _loop) / d));
            break;
        }
    }
    release();
}
void Repeat::stop() {
    if (!_finished) _inner->stop();
    ActionInterval::stop();
}

RepeatForever* RepeatForever::create(FiniteTimeAction* action) {
    auto* r = new RepeatForever();
    action->retain();
    r->_inner = action;
    return autoreleased(r);
}
RepeatForever::~RepeatForever() {
    _inner->release();
}
void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _innerElapsed = 0;
    _inner->startWithTarget(target);
}
void RepeatForever::step(float dt) {
    Node* target = _target;
    double d = _inner->getDuration();
    retain();
    if (d <= 0) {
        // A loop of instant steps runs once per frame rather than spinning.
        _inner->update(1);
        if (_target == target) {
            _inner->stop();
            _inner->startWithTarget(target);
        }
    } else {
        _innerElapsed += dt;
        // A long frame may cover several loops. With d = 0.5 and 1.1 seconds gathered, two loops
        // complete and the remaining 0.1 gives the next one a progress of 0.2.
        while (_target == target && _innerElapsed + kSlack >= d) {
            _inner->update(1);
            if (_target != target) break;
            _inner->stop();
            _innerElapsed -= d;
            // The slack can close a loop slightly early, leaving a tiny negative remainder.
            if (_innerElapsed < 0) _innerElapsed = 0;
            _inner->startWithTarget(target);
        }
        if (_target == target)
            _inner->update(static_cast<float>(std::clamp(_innerElapsed / d, 0.0, 1.0)));
    }
    release();
}
void RepeatForever::stop() {
    // The inner action stops first, while its own target is still set, so a Blink can restore
    // visibility.
    _inner->stop();
    Action::stop();
}

// --- eases ------------------------------------------------------------------------------------
namespace ease {
constexpr float kPi = 3.14159265358979323846f;
float quadIn(float t) {
    return t * t;
}
// Dips below 0 before rising: t = 0.5 gives about -0.088. The result is 1 at t = 1.
float backIn(float t) {
    const float s = 1.70158f;
    return t * t * ((s + 1) * t - s);
}
float backOut(float t) {
    const float s = 1.70158f;
    t -= 1;
    return t * t * ((s + 1) * t + s) + 1;
}
// Two half-size curves, one per half of the time, which meet at 0.5.
float backInOut(float t) {
    const float s = 1.70158f * 1.525f;
    t *= 2;
    if (t < 1) return (t * t * ((s + 1) * t - s)) / 2;
    t -= 2;
    return (t * t * ((s + 1) * t + s)) / 2 + 1;
}
float elasticIn(float t, float period) {
    // The ends are returned as they are, since the decaying power never quite reaches 0.
    if (t <= 0 || t >= 1) return t;
    // A quarter-period shift makes the sine -1 where the shifted t is 0, which brings the curve to
    // exactly 1 there. The period must not be 0.
    float s = period / 4;
    t -= 1;
    return -std::pow(2.0f, 10 * t) * std::sin((t - s) * kPi * 2 / period);
}
float elasticOut(float t, float period) {
    if (t <= 0 || t >= 1) return t;
    float s = period / 4;
    return std::pow(2.0f, -10 * t) * std::sin((t - s) * kPi * 2 / period) + 1;
}
float elasticInOut(float t, float period) {
    if (t <= 0 || t >= 1) return t;
    t = t * 2;
    float s = period / 4;
    // t now runs from -1 to 1, and both formulas give 0.5 at 0, so the halves join.
    t -= 1;
    if (t < 0) return -0.5f * std::pow(2.0f, 10 * t) * std::sin((t - s) * kPi * 2 / period);
    return std::pow(2.0f, -10 * t) * std::sin((t - s) * kPi * 2 / period) * 0.5f + 1;
}
float bounceTime(float t) {
    if (t < 1 / 2.75f) return 7.5625f * t * t;
    if (t < 2 / 2.75f) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}
float bounceOut(float t) {
    return t >= 1 ? 1 : bounceTime(t);
}
float bounceIn(float t) {
    // The bounce played backwards and upside down.
    return t >= 1 ? 1 : 1 - bounceTime(1 - t);
}
float bounceInOut(float t) {
    if (t >= 1) return 1;
    if (t < 0.5f) return (1 - bounceTime(1 - t * 2)) * 0.5f;
    return bounceTime(t * 2 - 1) * 0.5f + 0.5f;
}
float exponentialIn(float t) {
    // The power is about 0.00098 near t = 0, so subtracting 0.001 starts the curve close to 0. It
    // also makes t = 1 yield 0.999, which ActionEase::update() avoids by passing 1 itself.
    return t <= 0 ? 0 : std::pow(2.0f, 10 * (t - 1)) - 0.001f;
}
float exponentialOut(float t) {
    // The formula alone would stop at 1 - 1/1024, hence the separate end value.
    return t >= 1 ? 1 : -std::pow(2.0f, -10 * t) + 1;
}
float exponentialInOut(float t) {
    if (t <= 0 || t >= 1) return t;
    t *= 2;
    if (t < 1) return 0.5f * std::pow(2.0f, 10 * (t - 1));
    return 0.5f * (-std::pow(2.0f, -10 * (t - 1)) + 2);
}
float sineIn(float t) {
    return -std::cos(t * kPi / 2) + 1;
}
float sineOut(float t) {
    return std::sin(t * kPi / 2);
}
float sineInOut(float t) {
    return -0.5f * (std::cos(kPi * t) - 1);
}
}  // namespace ease

ActionEase* ActionEase::create(ActionInterval* inner, std::function<float(float)> curve) {
    auto* e = new ActionEase();
    e->initWithAction(inner, std::move(curve));
    return autoreleased(e);
}
bool ActionEase::initWithAction(ActionInterval* inner, std::function<float(float)> curve) {
    // The inner action must not be null. The ease takes over its duration, so both cover the same
    // time span.
    inner->retain();
    _inner = inner;
    _curve = std::move(curve);
    return initWithDuration(inner->getDuration());
}
ActionEase::~ActionEase() {
    if (_inner) _inner->release();
}
void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
}
void ActionEase::update(float t) {
    // At the end the curve is bypassed, so the inner action gets exactly 1 and can complete.
    // Before that, curves such as backIn or elasticOut may pass values below 0 or above 1.
    _inner->update(t >= 1 ? 1 : _curve(t));
}
void ActionEase::stop() {
    _inner->stop();
    ActionInterval::stop();
}

// Defines create() for eases whose curve needs no setting; each returns a plain ActionEase that
// holds the named curve.
#define PN_EASE_IMPL(Name, fn)                    \
    ActionEase* Name::create(ActionInterval* a) { \
        return ActionEase::create(a, fn);         \
    }
PN_EASE_IMPL(EaseBackIn, ease::backIn)
PN_EASE_IMPL(EaseBackOut, ease::backOut)
PN_EASE_IMPL(EaseBackInOut, ease::backInOut)
PN_EASE_IMPL(EaseBounceIn, ease::bounceIn)
PN_EASE_IMPL(EaseBounceOut, ease::bounceOut)
PN_EASE_IMPL(EaseBounceInOut, ease::bounceInOut)
PN_EASE_IMPL(EaseExponentialIn, ease::exponentialIn)
PN_EASE_IMPL(EaseExponentialOut, ease::exponentialOut)
PN_EASE_IMPL(EaseExponentialInOut, ease::exponentialInOut)
PN_EASE_IMPL(EaseSineIn, ease::sineIn)
PN_EASE_IMPL(EaseSineOut, ease::sineOut)
PN_EASE_IMPL(EaseSineInOut, ease::sineInOut)
#undef PN_EASE_IMPL

ActionEase* EaseIn::create(ActionInterval* a, float rate) {
    // The rate is captured by value because the curve runs long after this call returns. Rate 2
    // turns t = 0.5 into 0.25.
    return ActionEase::create(a, [rate](float t) { return std::pow(t, rate); });
}
ActionEase* EaseOut::create(ActionInterval* a, float rate) {
    // The inverse power of EaseIn: rate 2 turns t = 0.25 into 0.5. The rate must not be 0.
    return ActionEase::create(a, [rate](float t) { return std::pow(t, 1 / rate); });
}
ActionEase* EaseInOut::create(ActionInterval* a, float rate) {
    return ActionEase::create(a, [rate](float t) {
        // Stretches t to 0..2 and uses one power curve per half, the second mirrored. With rate 2,
        // t = 0.75 becomes 1.5 and gives 1 - 0.5 * 0.25 = 0.875.
        t *= 2;
        if (t < 1) return 0.5f * std::pow(t, rate);
        return 1.0f - 0.5f * std::pow(2 - t, rate);
    });
}
ActionEase* EaseElasticIn::create(ActionInterval* a, float period) {
    // The lambda binds the period, since ActionEase accepts a curve with progress as its one
    // argument.
    return ActionEase::create(a, [period](float t) { return ease::elasticIn(t, period); });
}
ActionEase* EaseElasticOut::create(ActionInterval* a, float period) {
    return ActionEase::create(a, [period](float t) { return ease::elasticOut(t, period); });
}
ActionEase* EaseElasticInOut::create(ActionInterval* a, float period) {
    return ActionEase::create(a, [period](float t) { return ease::elasticInOut(t, period); });
}

}  // namespace pn
