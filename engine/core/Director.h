// The director: runs scenes on a virtual clock, one frame per mainLoop(dt).
//
// Work within one frame, in order:
//  1. functions queued for the main thread (FIFO, also while the director is paused);
//  2. (unless paused) scheduled per-frame updates and keyed timers, then actions, then the
//     services' frame hooks (audio finish callbacks, ...), all with the frame's dt;
//  3. a pending scene replacement takes effect (when a transition ends, the back key held
//     through it is delivered to the new scene);
//  4. the frame is drawn when a draw hook is installed (window or recorder);
//  5. the autorelease pool is drained;
//  6. a requested end takes effect.
// Input is delivered between frames by the platform (window, player, harness).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Types.h"
#include "core/Renderer.h"

namespace pn {

class ActionManager;
class EventDispatcher;
class Scene;
class Scheduler;

class Director {
  public:
    static Director* getInstance();

    void runWithScene(Scene* scene);
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return _runningScene; }
    // True while a transition scene runs.
    bool isInTransition() const;

    void setDesignResolutionSize(float width, float height);
    Size getVisibleSize() const { return _designSize; }
    Vec2 getVisibleOrigin() const { return Vec2::ZERO; }
    Size getWinSize() const { return _designSize; }
    // The window (frame) size in pixels; the design area is stretched to it on each axis.
    void setFrameSize(float width, float height) { _frameSize = Size(width, height); }
    Size getFrameSize() const { return _frameSize; }
    Vec2 convertFrameToDesign(const Vec2& framePointTopLeft) const;
    float getContentScaleFactor() const { return _contentScaleFactor; }
    void setContentScaleFactor(float f) { _contentScaleFactor = f; }
    // Screen pixels per layout pixel that text is rasterised at (1 unless the screen has more
    // pixels than the design size), so that labels are as sharp on a larger screen. Drawing
    // only: layout, content sizes and game state never depend on it.
    void setTextDensity(float d) { _textDensity = d > 1 && d < 64 ? d : 1; }
    float getTextDensity() const { return _textDensity; }
    void setAnimationInterval(double seconds) { _animationInterval = seconds; }
    double getAnimationInterval() const { return _animationInterval; }

    void pause();
    void resume();
    bool isPaused() const { return _paused; }
    void stopAnimation() { _animating = false; }
    void startAnimation() { _animating = true; }
    bool isAnimating() const { return _animating; }
    // Ends the director after the current frame; then no more frames run.
    void end();
    bool hasEnded() const { return _ended; }
    bool isEndPending() const { return _endRequested; }

    // Runs one frame of dt seconds of virtual time.
    void mainLoop(float dt);
    // Virtual seconds played; may be read from any thread (a trace stamps a worker's log lines).
    double getTotalTime() const { return _totalTime.load(std::memory_order_relaxed); }
    unsigned long getTotalFrames() const { return _totalFrames; }

    Scheduler* getScheduler() const { return _scheduler; }
    ActionManager* getActionManager() const { return _actionManager; }
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher; }

    // The renderer of the process, owned from here on (the one before goes): it draws into
    // render textures whenever the game does, and may draw the frames (the window's). It stays
    // through reset(), as the window does. Null until one is given: render textures then skip
    // their drawing.
    void setRenderer(std::unique_ptr<Renderer> r);
    Renderer* getRenderer() const { return _renderer.get(); }
    // Called after the frame's scene replacement, to draw it (the window or a recorder).
    void setDrawHook(std::function<void(Scene*)> hook) { _drawHook = std::move(hook); }

    // Services that advance with the clock (audio, skeleton caches, ...) register here.
    int addFrameHook(std::function<void(float dt)> hook);
    void removeFrameHook(int id);
    // Observers of scene changes (trace) and of the end.
    int addSceneObserver(std::function<void(Scene*)> observer);
    void removeSceneObserver(int id);
    void setEndHook(std::function<void()> hook) { _endHook = std::move(hook); }

    // Tears everything down and returns to the state of a new process (tests, the player).
    void reset();

  private:
    Director();
    void setNextScene();
    void purge();

    Scene* _runningScene = nullptr;
    Scene* _nextScene = nullptr;
    Scheduler* _scheduler;
    ActionManager* _actionManager;
    EventDispatcher* _eventDispatcher;
    std::unique_ptr<Renderer> _renderer;
    std::function<void(Scene*)> _drawHook;
    std::vector<std::pair<int, std::function<void(float)>>> _frameHooks;
    std::vector<std::pair<int, std::function<void(Scene*)>>> _sceneObservers;
    std::function<void()> _endHook;
    int _nextHookId = 1;
    Size _designSize{1024, 614};
    Size _frameSize{1024, 614};
    float _contentScaleFactor = 1;
    float _textDensity = 1;
    double _animationInterval = 1.0 / 60;
    bool _paused = false;
    bool _animating = true;
    bool _endRequested = false;
    bool _ended = false;
    bool _inFrame = false;
    std::atomic<double> _totalTime = 0;  // written on the main thread only
    unsigned long _totalFrames = 0;
};

}  // namespace pn
