// Calls from the library to the host application (a Java activity) and the host's one call back.
//
// Every call names a host class, an instance method, its JNI signature and its string arguments.
// An implementation obtains the activity object through the host class's static
// "cppCall_logsth" ("()Ljava/lang/Object;"); when that is missing the call does nothing. A
// missing instance method is a logged no-op.
//
// Implementations: JniHostBridge (engine/jni, a real JVM) and RecordingHostBridge (tests, the
// desktop player). Until one is installed, get() returns a process-wide RecordingHostBridge.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pn {

// The host's Java package as a JNI path, and its classes.
inline constexpr const char* kHostPackage = "com/playnest/host/";
inline constexpr const char* kMiniGameActivity = "MiniGameActivity";
inline constexpr const char* kAppActivity = "AppActivity";
inline constexpr const char* kActivityGetter = "cppCall_logsth";
inline constexpr const char* kActivityGetterSignature = "()Ljava/lang/Object;";

struct HostCall {
    std::string hostClass;  // simple class name, e.g. "MiniGameActivity"
    std::string method;     // e.g. "makeVideoView"
    std::string signature;  // e.g. "(Ljava/lang/String;)V"
    std::vector<std::string> args;
    double time = 0;         // director's total (virtual) time when the call was made
    bool delivered = false;  // whether it reached the host (activity and method found)
};

class HostBridge {
  public:
    virtual ~HostBridge() = default;

    // MiniGameActivity.stopMusicJni()
    void stopMusicJni();
    // MiniGameActivity.makeVideoView(String path)
    void makeVideoView(const std::string& path);
    // AppActivity.sendAnalasticJni(String, String, String)
    void sendAnalasticJni(const std::string& a, const std::string& b, const std::string& c);

    // The one primitive: calls `method` on the activity object of `hostClass`. Returns whether
    // the call reached the host.
    virtual bool call(const std::string& hostClass, const std::string& method,
                      const std::string& signature, const std::vector<std::string>& args) = 0;

    // The installed bridge (not owned); nullptr restores the built-in recording bridge.
    static void setInstance(HostBridge* bridge);
    static HostBridge* get();

    // Observers of every call made through the bridge (the player's trace).
    using CallObserver = std::function<void(const HostCall&)>;
    static int addCallObserver(CallObserver observer);
    static void removeCallObserver(int id);

    // What the host's "video ended" report does besides resuming the director; set by the
    // princess game. The handler runs on the main thread, at the start of the next frame after
    // the report, with the director already resumed.
    static void setEndVideoHandler(std::function<void()> handler);
    // The native entry MiniGameActivity.nativeCppEndVideo without JNI: queues on the main thread
    // the director's resume and then the current handler (looked up when it runs; none: only
    // the resume). Thread-safe: the host calls it from its own thread.
    static void nativeCppEndVideo();

  private:
    void dispatch(const std::string& hostClass, const std::string& method,
                  const std::string& signature, const std::vector<std::string>& args);
};

// Records every call; tests and the player can answer them.
class RecordingHostBridge : public HostBridge {
  public:
    bool call(const std::string& hostClass, const std::string& method, const std::string& signature,
              const std::vector<std::string>& args) override;

    // Every call made, delivered or not, in order.
    const std::vector<HostCall>& calls() const { return _calls; }
    // Only the delivered calls of one method.
    std::vector<HostCall> callsOf(const std::string& method) const;
    void clear() { _calls.clear(); }

    // Pretends that cppCall_logsth is missing: calls are recorded as not delivered.
    void setActivityAvailable(bool available) { _activityAvailable = available; }
    // Pretends that the host class lacks an instance method.
    void setMethodMissing(const std::string& method, bool missing);

    // Runs for every delivered call, after it was recorded (e.g. to report a video's end).
    using Responder = std::function<void(const HostCall&)>;
    void setResponder(Responder responder) { _responder = std::move(responder); }

  private:
    std::vector<HostCall> _calls;
    std::vector<std::string> _missingMethods;
    bool _activityAvailable = true;
    Responder _responder;
};

}  // namespace pn
