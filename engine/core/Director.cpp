/*
 * Runs one scene at a time on a virtual clock. A scene change is parked in _nextScene with one
 * retain, and setNextScene later moves that retain to _runningScene, so the swap happens after the
 * frame's updates; only the first scene is entered at once. Ending is staged too: end() raises a
 * flag, and the frame finishes before purge() tears the scenes down. From then on mainLoop and
 * replaceScene return immediately until reset().
 */
#include "core/Director.h"

#include <algorithm>

#include "base/Log.h"
#include "base/Ref.h"
#include "core/ActionManager.h"
#include "core/Input.h"
#include "core/Scene.h"
#include "core/Scheduler.h"

namespace pn {

Director* Director::getInstance() {
    static Director* instance = new Director();
    return instance;
}

Director::Director()
    : _scheduler(new Scheduler()),
      _actionManager(new ActionManager()),
      _eventDispatcher(new EventDispatcher()) {}

// A transition that is still pending counts too, so this turns true as soon as replaceScene
// accepts one. With no scene the cast of null gives false.
bool Director::isInTransition() const {
    return dynamic_cast<TransitionScene*>(_runningScene) != nullptr ||
           dynamic_cast<TransitionScene*>(_nextScene) != nullptr;
}

void Director::setDesignResolutionSize(float width, float height) {
    _designSize = Size(width, height);
}

// With a 1024x614 design and a 2048x1228 frame both factors are 0.5, so frame point (512, 307)
// becomes (256, 614 - 153.5) = (256, 460.5). An axis of size zero uses factor 1 to avoid dividing
// by zero.
Vec2 Director::convertFrameToDesign(const Vec2& p) const {
    // Exact fit: each axis is scaled on its own; frame y grows downwards.
    float sx = _frameSize.width > 0 ? _designSize.width / _frameSize.width : 1;
    float sy = _frameSize.height > 0 ? _designSize.height / _frameSize.height : 1;
    return {p.x * sx, _designSize.height - p.y * sy};
}

void Director::runWithScene(Scene* scene) {
    if (!scene) return;
    if (_runningScene) {
        replaceScene(scene);
        return;
    }
    scene->retain();
    _nextScene = scene;
    setNextScene();
}

void Director::replaceScene(Scene* scene) {
    if (!scene || _ended) return;
    if (!_runningScene) {
        runWithScene(scene);
        return;
    }
    // The pending scene already holds its one retain; a second would never be released.
    if (scene == _nextScene) return;
    scene->retain();
    if (_nextScene) {
        log("Director: replacing a scene change that had not yet taken effect");
        _nextScene->release();
    }
    _nextScene = scene;
}

void Director::setNextScene() {
    bool runningIsTransition = dynamic_cast<TransitionScene*>(_runningScene) != nullptr;
    bool newIsTransition = dynamic_cast<TransitionScene*>(_nextScene) != nullptr;
    Scene* old = _runningScene;
    // A finished transition hands over a scene that is already running.
    bool alreadyRunning = runningIsTransition &&
                          static_cast<TransitionScene*>(_runningScene)->getInScene() == _nextScene;
    // When a transition comes in, the old scene gets no exit calls here, only the release below.
    if (old && !newIsTransition) {
        old->onExitTransitionDidStart();
        old->onExit();
        old->cleanup();
    }
    _runningScene = _nextScene;
    _nextScene = nullptr;
    _eventDispatcher->setEnabled(!newIsTransition);
    if (newIsTransition) _eventDispatcher->cancelAllTouches();
    if (!alreadyRunning && _runningScene) {
        _runningScene->onEnter();
        if (!newIsTransition) _runningScene->onEnterTransitionDidFinish();
    }
    if (old) old->release();
    // Iterating a copy lets an observer add or remove observers; one removed during the loop still
    // gets this call.
    auto observers = _sceneObservers;
    for (auto& o : observers)
        o.second(_runningScene);
    // A back key pressed during the transition is for the scene that follows it.
    if (!newIsTransition) _eventDispatcher->deliverHeldKeys();
}

void Director::pause() {
    _paused = true;
}
void Director::resume() {
    _paused = false;
}

void Director::end() {
    _endRequested = true;
}

void Director::mainLoop(float dt) {
    if (_ended) return;
    // While stopped, nothing advances: queued functions wait, and so does a requested end.
    if (!_animating) return;
    _inFrame = true;
    _scheduler->runMainThreadFunctions();
    // Tested after the queued functions, so a pause or end requested by one of them already skips
    // this frame's updates.
    if (!_paused && !_endRequested) {
        _totalTime.store(_totalTime.load(std::memory_order_relaxed) + dt,
                         std::memory_order_relaxed);
        _scheduler->update(dt);
        _actionManager->update(dt);
        auto hooks = _frameHooks;
        for (auto& h : hooks)
            h.second(dt);
    }
    // After an end request the pending scene is never entered; purge() just releases it.
    if (_nextScene && !_endRequested) setNextScene();
    if (!_endRequested && _runningScene && _drawHook) _drawHook(_runningScene);
    ++_totalFrames;
    AutoreleasePool::drain();
    _inFrame = false;
    if (_endRequested) purge();
}

void Director::purge() {
    _eventDispatcher->cancelAllTouches();
    _eventDispatcher->dropHeldKeys();
    if (_runningScene) {
        _runningScene->onExitTransitionDidStart();
        _runningScene->onExit();
        _runningScene->cleanup();
        _runningScene->release();
        _runningScene = nullptr;
    }
    if (_nextScene) {
        _nextScene->release();
        _nextScene = nullptr;
    }
    // Frees what the exit and cleanup callbacks autoreleased, since no later frame will drain the
    // pool.
    AutoreleasePool::drain();
    _ended = true;
    _endRequested = false;
    // The hook runs from a copy because it may call reset(), which clears _endHook. It already
    // sees hasEnded() as true.
    auto hook = _endHook;
    if (hook) hook();
}

int Director::addFrameHook(std::function<void(float)> hook) {
    // Frame hooks and scene observers share this counter, and reset() leaves it alone, so an old
    // id never matches a newer registration.
    int id = _nextHookId++;
    _frameHooks.push_back({id, std::move(hook)});
    return id;
}

void Director::removeFrameHook(int id) {
    _frameHooks.erase(std::remove_if(_frameHooks.begin(), _frameHooks.end(),
                                     [id](auto& p) { return p.first == id; }),
                      _frameHooks.end());
}

int Director::addSceneObserver(std::function<void(Scene*)> observer) {
    int id = _nextHookId++;
    _sceneObservers.push_back({id, std::move(observer)});
    return id;
}

void Director::removeSceneObserver(int id) {
    _sceneObservers.erase(std::remove_if(_sceneObservers.begin(), _sceneObservers.end(),
                                         [id](auto& p) { return p.first == id; }),
                          _sceneObservers.end());
}

void Director::setRenderer(std::unique_ptr<Renderer> r) {
    _renderer = std::move(r);
}

void Director::reset() {
    if (!_ended && (_runningScene || _nextScene)) {
        auto hook = _endHook;
        // Taken out so that purge() does not report a reset as an end.
        _endHook = nullptr;
        purge();
        _endHook = hook;
    }
    _actionManager->removeAllActions();
    _scheduler->removeAll();
    _eventDispatcher->removeAllEventListeners();
    // A reset in the middle of a transition would otherwise leave input disabled.
    _eventDispatcher->setEnabled(true);
    _eventDispatcher->dropHeldKeys();
    AutoreleasePool::drain();
    _ended = false;
    _endRequested = false;
    _paused = false;
    _animating = true;
    _totalTime = 0;
    _totalFrames = 0;
    _designSize = Size(1024, 614);
    _frameSize = Size(1024, 614);
    _contentScaleFactor = 1;
    _textDensity = 1;
    _animationInterval = 1.0 / 60;
    _drawHook = nullptr;
    _endHook = nullptr;
    // Services keep their frame hooks across a reset; observers belong to the old run.
    _sceneObservers.clear();
}

}  // namespace pn
