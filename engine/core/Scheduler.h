// Per-frame updates, keyed timers and the main-thread queue, all driven by the virtual clock.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace pn {

class Node;

class Scheduler {
  public:
    using Callback = std::function<void(float)>;

    // Per-frame update(dt) of a node; calls run in the order the nodes were scheduled.
    void scheduleUpdate(Node* target, bool paused);
    void unscheduleUpdate(Node* target);
    // A keyed callback on a target every `interval` seconds (0: every frame). `repeat` extra
    // runs after the first (-1: for ever), first run after `delay` (or `interval` when delay<0).
    void schedule(const Callback& callback, void* target, float interval, int repeat, float delay,
                  bool paused, const std::string& key);
    void unschedule(const std::string& key, void* target);
    void unscheduleAllForTarget(void* target);
    bool isScheduled(const std::string& key, void* target) const;

    void pauseTarget(void* target);
    void resumeTarget(void* target);
    bool isTargetPaused(void* target) const;

    // Thread-safe: runs `fn` on the main thread at the start of the next frame (FIFO).
    void performFunctionInMainThread(std::function<void()> fn);
    // Runs every function queued so far (the director calls this at the start of a frame).
    void runMainThreadFunctions();
    size_t pendingMainThreadFunctions() const;

    // Advances updates and timers by dt.
    void update(float dt);
    void removeAll();

  private:
    struct UpdateEntry {
        Node* target;
        bool paused;
        bool dead;
    };
    struct Timer {
        Callback callback;
        void* target;
        std::string key;
        double interval;
        double elapsed;
        double nextFire;
        long remaining;  // -1 = for ever
        bool paused;
        bool dead;
    };
    std::vector<UpdateEntry> _updates;
    std::vector<Timer> _timers;
    std::unordered_map<void*, bool> _pausedTargets;
    bool _updating = false;

    mutable std::mutex _queueMutex;
    std::vector<std::function<void()>> _queue;
};

}  // namespace pn
