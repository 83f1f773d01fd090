/*
 * Sends named calls to the host through whichever bridge is installed, and brings the host's
 * end-of-video report back to the main thread. Each named call goes through dispatch, which runs
 * the bridge's call() and then shows the outcome to the observers. A built-in recording bridge
 * stands in when none is installed; it keeps a list of calls and can imitate an absent activity or
 * method. One mutex guards the shared registrations and is released before observers or handlers
 * run.
 */
#include "platform/HostBridge.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "base/Log.h"
#include "core/Director.h"
#include "core/Scheduler.h"

namespace pn {

namespace {

struct BridgeState {
    std::mutex mutex;
    // Not owned: nothing here deletes it, so it must stay alive while installed or in use by a
    // caller of get(). Null selects the built-in bridge.
    HostBridge* installed = nullptr;
    std::map<int, HostBridge::CallObserver> observers;
    int nextObserverId = 1;
    std::function<void()> endVideoHandler;
};

BridgeState& state() {
    static BridgeState s;
    return s;
}

RecordingHostBridge& builtIn() {
    static RecordingHostBridge b;
    return b;
}

}  // namespace

void HostBridge::setInstance(HostBridge* bridge) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().installed = bridge;
}

HostBridge* HostBridge::get() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().installed ? state().installed : &builtIn();
}

int HostBridge::addCallObserver(CallObserver observer) {
    std::lock_guard<std::mutex> lock(state().mutex);
    // Ids only rise and are not reused, so removing an old id cannot hit a newer observer.
    int id = state().nextObserverId++;
    state().observers[id] = std::move(observer);
    return id;
}

void HostBridge::removeCallObserver(int id) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().observers.erase(id);
}

void HostBridge::dispatch(const std::string& hostClass, const std::string& method,
                          const std::string& signature, const std::vector<std::string>& args) {
    HostCall record{hostClass, method, signature, args, Director::getInstance()->getTotalTime(),
                    false};
    record.delivered = call(hostClass, method, signature, args);
    std::map<int, CallObserver> observers;
    {
        // The observers are copied so that they run without the mutex, which is not recursive: one
        // that adds or removes an observer would otherwise deadlock. An observer removed during a
        // dispatch may still get that call. They run in order of id, thus of registration.
        std::lock_guard<std::mutex> lock(state().mutex);
        observers = state().observers;
    }
    for (auto& [id, obs] : observers)
        if (obs) obs(record);
}

void HostBridge::stopMusicJni() {
    // The signature is in JNI form and must agree with the arguments: "()V" takes nothing and
    // returns nothing, and each Ljava/lang/String; stands for one string.
    dispatch(kMiniGameActivity, "stopMusicJni", "()V", {});
}

void HostBridge::makeVideoView(const std::string& path) {
    dispatch(kMiniGameActivity, "makeVideoView", "(Ljava/lang/String;)V", {path});
}

void HostBridge::sendAnalasticJni(const std::string& a, const std::string& b,
                                  const std::string& c) {
    dispatch(kAppActivity, "sendAnalasticJni",
             "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V", {a, b, c});
}

void HostBridge::setEndVideoHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(state().mutex);
    // Replaces the previous handler; an empty function leaves nobody waiting.
    state().endVideoHandler = std::move(handler);
}

void HostBridge::nativeCppEndVideo() {
    // The host reports from its own thread; the director and the handler belong to the main
    // thread, so both wait for its queue (which runs while the director is paused). The handler
    // is looked up then, so a scene gone in between is not called.
    Director::getInstance()->getScheduler()->performFunctionInMainThread([] {
        // Resumed here, not by the handler: without one the engine must not stay paused.
        Director::getInstance()->resume();
        std::function<void()> handler;
        {
            // The handler is copied out and called after the lock is gone, so it may itself call
            // setEndVideoHandler.
            std::lock_guard<std::mutex> lock(state().mutex);
            handler = state().endVideoHandler;
        }
        if (handler)
            handler();
        else
            log("HostBridge: video ended, nobody waiting for it");
    });
}

bool RecordingHostBridge::call(const std::string& hostClass, const std::string& method,
                               const std::string& signature, const std::vector<std::string>& args) {
    HostCall record{hostClass, method, signature, args, Director::getInstance()->getTotalTime(),
                    false};
    bool missing =
        std::find(_missingMethods.begin(), _missingMethods.end(), method) != _missingMethods.end();
    if (!_activityAvailable) {
        // Same as the host lacking cppCall_logsth: nothing happens.
    } else if (missing) {
        log("HostBridge: %s.%s%s not found", hostClass.c_str(), method.c_str(), signature.c_str());
    } else {
        record.delivered = true;
    }
    // Undelivered calls are recorded too. The record is stored before the responder runs, and the
    // responder gets the local copy, which stays valid if a nested call makes the list reallocate.
    _calls.push_back(record);
    if (record.delivered && _responder) _responder(record);
    return record.delivered;
}

std::vector<HostCall> RecordingHostBridge::callsOf(const std::string& method) const {
    std::vector<HostCall> out;
    // Calls that were tried but not delivered are left out.
    for (const auto& c : _calls)
        if (c.delivered && c.method == method) out.push_back(c);
    return out;
}

void RecordingHostBridge::setMethodMissing(const std::string& method, bool missing) {
    // A name is listed at most once, so one erase makes the method available again. Only the
    // method name counts, whatever the host class.
    auto it = std::find(_missingMethods.begin(), _missingMethods.end(), method);
    if (missing && it == _missingMethods.end()) _missingMethods.push_back(method);
    if (!missing && it != _missingMethods.end()) _missingMethods.erase(it);
}

}  // namespace pn
