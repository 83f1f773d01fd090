/*
 * Drives node updates, keyed timers and functions queued from other threads. Each update call
 * walks the node entries first and the timers second, by index, because the code it calls may add
 * or remove entries on the way. Removal during the walk therefore only sets a dead flag, and the
 * flagged entries are erased once both walks are over. The function queue is separate: it has its
 * own mutex and is emptied by runMainThreadFunctions, while the other lists have no lock.
 */
#include "core/Scheduler.h"

#include <algorithm>

#include "core/Node.h"

namespace pn {

void Scheduler::scheduleUpdate(Node* target, bool paused) {
    // A dead entry does not count as a match, so a node unscheduled and scheduled again within one
    // walk gets a new entry at the end.
    for (auto& e : _updates)
        if (e.target == target && !e.dead) {
            e.paused = paused;
            return;
        }
    _updates.push_back({target, paused, false});
}

void Scheduler::unscheduleUpdate(Node* target) {
    for (auto& e : _updates)
        if (e.target == target) e.dead = true;
    // Erasing during a walk would shift later entries under the index and skip one, so update does
    // it afterwards.
    if (!_updating)
        _updates.erase(std::remove_if(_updates.begin(), _updates.end(),
                                      [](const UpdateEntry& e) { return e.dead; }),
                       _updates.end());
}

void Scheduler::schedule(const Callback& callback, void* target, float interval, int repeat,
                         float delay, bool paused, const std::string& key) {
    for (auto& t : _timers)
        if (!t.dead && t.target == target && t.key == key) {
            t.interval = interval;  // rescheduling a key only changes its interval
            return;
        }
    Timer t;
    t.callback = callback;
    t.target = target;
    t.key = key;
    t.interval = std::max(0.0f, interval);
    t.elapsed = 0;
    // The first run may have its own wait; a delay of 0 makes the timer due at the next update
    // that reaches it unpaused.
    t.nextFire = delay >= 0 ? delay : t.interval;
    // Counts total runs, not repeats: a repeat of 2 gives 3 runs, and 0 gives one.
    t.remaining = repeat < 0 ? -1 : repeat + 1;
    t.paused = paused || isTargetPaused(target);
    t.dead = false;
    _timers.push_back(std::move(t));
}

void Scheduler::unschedule(const std::string& key, void* target) {
    // Only flagged here, even outside a walk; the entry goes at the end of the next update, and
    // isScheduled ignores it until then.
    for (auto& t : _timers)
        if (t.target == target && t.key == key) t.dead = true;
}

void Scheduler::unscheduleAllForTarget(void* target) {
    for (auto& t : _timers)
        if (t.target == target) t.dead = true;
    unscheduleUpdate(static_cast<Node*>(target));
    _pausedTargets.erase(target);
}

bool Scheduler::isScheduled(const std::string& key, void* target) const {
    for (auto& t : _timers)
        if (!t.dead && t.target == target && t.key == key) return true;
    return false;
}

void Scheduler::pauseTarget(void* target) {
    // Remembered per target so that timers scheduled during the pause start paused too.
    _pausedTargets[target] = true;
    for (auto& e : _updates)
        if (e.target == target) e.paused = true;
    for (auto& t : _timers)
        if (t.target == target) t.paused = true;
}

void Scheduler::resumeTarget(void* target) {
    _pausedTargets.erase(target);
    for (auto& e : _updates)
        if (e.target == target) e.paused = false;
    for (auto& t : _timers)
        if (t.target == target) t.paused = false;
}

bool Scheduler::isTargetPaused(void* target) const {
    return _pausedTargets.count(target) != 0;
}

void Scheduler::performFunctionInMainThread(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(_queueMutex);
    _queue.push_back(std::move(fn));
}

void Scheduler::runMainThreadFunctions() {
    // The batch is swapped out under the lock and run without it, so a queued function may queue
    // another without deadlock; that one waits for the next call.
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(_queueMutex);
        batch.swap(_queue);
    }
    for (auto& fn : batch)
        fn();
}

size_t Scheduler::pendingMainThreadFunctions() const {
    std::lock_guard<std::mutex> lock(_queueMutex);
    return _queue.size();
}

void Scheduler::update(float dt) {
    _updating = true;
    // Entries added during the walk start next frame; removed ones are skipped at once.
    size_t n = _updates.size();
    for (size_t i = 0; i < n && i < _updates.size(); ++i) {
        if (_updates[i].dead || _updates[i].paused) continue;
        Node* target = _updates[i].target;
        // Keeps the node alive while its own update runs, even if that update drops the last other
        // reference.
        target->retain();
        target->update(dt);
        target->release();
    }
    size_t m = _timers.size();
    for (size_t i = 0; i < m && i < _timers.size(); ++i) {
        if (_timers[i].dead || _timers[i].paused) continue;
        _timers[i].elapsed += dt;
        // A timer whose interval is shorter than a frame fires once per frame.
        while (i < _timers.size() && !_timers[i].dead && !_timers[i].paused &&
               _timers[i].elapsed >= _timers[i].nextFire - 1e-9) {
            Timer& t = _timers[i];
            // A timer with an interval reports that interval, even for a first run that waited for
            // a different delay; an every-frame timer reports the time really elapsed.
            float passed = static_cast<float>(t.interval > 0 ? t.interval : t.elapsed);
            if (t.interval <= 0) {
                t.elapsed = 0;
                t.nextFire = 0;
            } else {
                // The remainder is carried over, so timing does not drift. With an interval of 0.1
                // and a frame of 0.25, the loop runs twice and leaves about 0.05.
                t.elapsed -= t.nextFire;
                t.nextFire = t.interval;
            }
            if (t.remaining > 0 && --t.remaining == 0) t.dead = true;
            Callback cb = t.callback;  // the callback may unschedule itself
            // Read before the call, because a callback that schedules a timer can reallocate the
            // vector and leave `t` dangling. The loop condition checks the index and flags afresh
            // for the same reason.
            bool once = t.interval <= 0;
            cb(passed);
            if (once) break;
        }
    }
    _updating = false;
    _updates.erase(std::remove_if(_updates.begin(), _updates.end(),
                                  [](const UpdateEntry& e) { return e.dead; }),
                   _updates.end());
    _timers.erase(
        std::remove_if(_timers.begin(), _timers.end(), [](const Timer& t) { return t.dead; }),
        _timers.end());
}

void Scheduler::removeAll() {
    _updates.clear();
    _timers.clear();
    _pausedTargets.clear();
    std::lock_guard<std::mutex> lock(_queueMutex);
    _queue.clear();
}

}  // namespace pn
