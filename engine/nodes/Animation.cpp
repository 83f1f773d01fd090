/*
 * Builds frame lists, keeps them by name and plays them on a sprite as a timed action. Finite runs
 * go through the base class's step, and update turns its progress fraction back into seconds;
 * endless runs keep their own clock in step. Both paths end in showFrameAt, which picks the frame
 * for a time and touches the sprite only when the index changes. startWithTarget has to come
 * first, since it resets that index and keeps the frame that stop may put back.
 */
#include "nodes/Animation.h"

#include <cmath>

#include "base/Log.h"
#include "core/Node.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrameCache.h"
#include "nodes/Texture2D.h"
#include "nodes/TextureCache.h"

namespace pn {

// --- Animation ---------------------------------------------------------------------------------
Animation* Animation::create() {
    auto* a = new Animation();
    a->autorelease();
    return a;
}

Animation* Animation::createWithSpriteFrames(const std::vector<SpriteFrame*>& frames,
                                             float delayPerUnit, int loops) {
    Animation* a = create();
    for (auto* f : frames)
        a->addSpriteFrame(f);
    a->setDelayPerUnit(delayPerUnit);
    a->setLoops(loops);
    return a;
}

Animation* Animation::createWithSpriteFrames(const RefVector<SpriteFrame>& frames,
                                             float delayPerUnit, int loops) {
    return createWithSpriteFrames(frames.raw(), delayPerUnit, loops);
}

void Animation::addSpriteFrame(SpriteFrame* frame) {
    _frames.pushBack(frame);  // ignores null
}

void Animation::addSpriteFrameWithFile(const std::string& file) {
    Texture2D* t = TextureCache::getInstance()->addImage(file);
    if (!t) return;
    addSpriteFrame(
        SpriteFrame::createWithTexture(t, Rect(Vec2::ZERO, t->getContentSizeInPixels())));
}

void Animation::addSpriteFrameWithName(const std::string& name) {
    addSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName(name));
}

// The copy has its own list but shares the SpriteFrame objects, so adding a frame to one leaves
// the other as it was. The restore flag is set separately because createWithSpriteFrames does not
// take it.
Animation* Animation::clone() const {
    Animation* a = createWithSpriteFrames(_frames, _delay, _loops);
    a->_restore = _restore;
    return a;
}

// --- AnimationCache ----------------------------------------------------------------------------
namespace {
AnimationCache* g_animationCache = nullptr;
}

AnimationCache* AnimationCache::getInstance() {
    if (!g_animationCache) g_animationCache = new AnimationCache();
    return g_animationCache;
}

void AnimationCache::destroyInstance() {
    delete g_animationCache;
    // Clearing the pointer lets the next getInstance build a new, empty cache; a cache pointer
    // obtained earlier is no longer valid.
    g_animationCache = nullptr;
}

void AnimationCache::addAnimation(Animation* animation, const std::string& name) {
    if (!animation) {
        log("AnimationCache: null animation for \"%s\" ignored", name.c_str());
        return;
    }
    _animations.insert(name, animation);
}

Animation* AnimationCache::getAnimation(const std::string& name) {
    Animation* a = _animations.at(name);
    if (!a) AssetAudit::reportMissing("animation", name);
    return a;
}

void AnimationCache::removeAnimation(const std::string& name) {
    _animations.erase(name);
}

void AnimationCache::removeAll() {
    _animations.clear();
}

// --- Animate -----------------------------------------------------------------------------------
Animate* Animate::create(Animation* animation) {
    auto* a = new Animate();
    if (animation) {
        animation->retain();
        a->_animation = animation;
        a->_frames = animation->getFrames();
        a->_delay = animation->getDelayPerUnit();
        a->_loops = animation->getLoops();
        a->_restore = animation->getRestoreOriginalFrame();
    } else {
        log("Animate: null animation");
    }
    // Four frames at 0.1 s played 3 times last 1.2 s. An endless run is given 0, because its step
    // and isDone do not use the duration.
    float once = a->_delay * static_cast<float>(a->_frames.size());
    a->initWithDuration(a->_loops < 0 ? 0 : once * static_cast<float>(a->_loops));
    a->autorelease();
    return a;
}

Animate::~Animate() {
    safeRelease(_animation);
    safeRelease(_original);
}

void Animate::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    // -1 equals no real index, so the first showFrameAt sets the sprite even when it picks frame
    // 0, also when the action is started again.
    _currentFrame = -1;
    safeRelease(_original);
    if (auto* s = dynamic_cast<Sprite*>(target)) {
        _original = s->getSpriteFrame();
        // Retained because the sprite may let go of this frame once others replace it, and stop
        // still needs it.
        safeRetain(_original);
    }
    if (_loops < 0) showFrameAt(0);
}

void Animate::showFrameAt(double seconds) {
    if (_frames.empty() || _loops == 0) return;
    auto* sprite = dynamic_cast<Sprite*>(_target);
    if (!sprite) return;
    size_t n = _frames.size();
    long index;
    if (_delay <= 0) {
        // Without a delay time cannot select a frame, so the last one is shown at once.
        index = static_cast<long>(n) - 1;
    } else {
        // A frame shows from its start time on; the small slack keeps exact multiples of the
        // delay from landing a frame late through float rounding.
        double units = seconds / _delay + 1e-6;
        long total = _loops < 0 ? -1 : static_cast<long>(n) * _loops;
        long u = static_cast<long>(std::floor(units));
        // At the very end u reaches total and the modulo would wrap to frame 0. With 4 frames at
        // 0.1 s played twice, 0.8 s gives u = 8, which is capped to 7, and 7 % 4 shows frame 3.
        if (total >= 0 && u >= total) u = total - 1;
        index = u % static_cast<long>(n);
    }
    if (index != _currentFrame) {
        _currentFrame = static_cast<int>(index);
        sprite->setSpriteFrame(_frames.at(static_cast<size_t>(index)));
    }
}

void Animate::step(float dt) {
    if (_loops >= 0) {
        ActionInterval::step(dt);
        return;
    }
    _elapsed += dt;
    // Endless: keep the clock inside one play so precision does not drift over long runs.
    double once = static_cast<double>(_delay) * static_cast<double>(_frames.size());
    // The remainder is kept instead of restarting at 0, so no time is lost: with a play of 0.4 s,
    // 0.45 becomes 0.05. The test for once > 0 keeps fmod from dividing by zero.
    if (once > 0 && _elapsed >= once) _elapsed = std::fmod(_elapsed, once);
    showFrameAt(_elapsed);
}

void Animate::update(float t) {
    if (_loops < 0) return;  // endless runs go through step
    showFrameAt(static_cast<double>(t) * _duration);
}

void Animate::stop() {
    // The frame is put back before the base class handles the stop, while _target can still be
    // read.
    if (_restore && _original)
        if (auto* s = dynamic_cast<Sprite*>(_target)) s->setSpriteFrame(_original);
    ActionInterval::stop();
}

bool Animate::isDone() const {
    if (_loops < 0) return false;
    return ActionInterval::isDone();
}

}  // namespace pn
