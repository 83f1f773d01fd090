// Observation and control of both players, for tests and the player's trace: a record of every
// call, a stream of events (sound started, stopped, finished, music, volumes), the current
// state of every sound, and switches for durations and unplayable files.
//
// Director::reset() counts as the start of a new process for audio as well: at the next audio
// call or frame, sounds and music are dropped (no callbacks, no events), records, switches and
// overrides are forgotten, volumes return to 1 and ids start again at 1. Listeners stay (the
// trace writer subscribes once); a test that adds one removes it, or calls reset().
// Everything here is for the main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pn {

enum class AudioPlayer { Effects, Music, Engine };
enum class SoundState { None, Playing, Paused, Stopped, Finished };
enum class AudioEventType { Start, Stop, Finish, Pause, Resume, Fail, Volume };

const char* toString(AudioPlayer player);   // "effect", "music", "engine"
const char* toString(SoundState state);     // "none", "playing", "paused", "stopped", "finished"
const char* toString(AudioEventType type);  // "start", "stop", "finish", "pause", ...

// One call on a player. Fields that do not apply keep their defaults.
struct AudioCall {
    double time = 0;  // virtual time of the call
    AudioPlayer player = AudioPlayer::Effects;
    std::string op;    // the function's name: "playEffect", "play2d", "stopAll", ...
    std::string path;  // as given
    bool loop = false;
    float volume = -1;  // gain, volume or the new volume
    int id = -1;        // the id passed or returned
    double result = 0;  // getDuration's answer
    float pitch = 1;    // playEffect only
    float pan = 0;
};

struct AudioEvent {
    double time = 0;  // a finish carries the sound's exact natural end
    AudioEventType type = AudioEventType::Start;
    AudioPlayer player = AudioPlayer::Effects;
    std::string path;
    int id = -1;  // -1 for music and volume events
    bool loop = false;
    float volume = 0;    // effective volume; for Volume events the new volume
    std::string detail;  // Stop: "stop", "stopAll", "replaced", "end"; Fail: "missing", ...
};

struct SoundInfo {
    int id = -1;
    AudioPlayer player = AudioPlayer::Effects;
    std::string path;
    std::string fullPath;
    bool loop = false;
    float volume = 1;           // as requested (gain or volume)
    float effectiveVolume = 1;  // effects: gain times the effects volume
    double duration = -1;
    double startTime = 0;
    double elapsed = 0;  // played time, without pauses
    SoundState state = SoundState::None;
};

class AudioMonitor {
  public:
    static constexpr int FOREVER = -1;

    // The references stay valid until the next audio call.
    static const std::vector<AudioCall>& calls();
    static std::vector<AudioCall> calls(const std::string& op);
    static const std::vector<AudioEvent>& events();
    static std::vector<AudioEvent> events(AudioEventType type);
    // Forgets the calls and events recorded so far.
    static void clearHistory();

    // Listeners see every event as it happens (the trace writer subscribes here).
    static int addListener(std::function<void(const AudioEvent&)> listener);
    static void removeListener(int id);

    static float musicVolume();
    static float effectsVolume();
    // Playing and paused sounds of both players (not the music), oldest first.
    static std::vector<SoundInfo> activeSounds();
    static std::optional<SoundInfo> sound(int id);
    // None for an id never handed out.
    static SoundState state(int id);
    // The music that was played last and its state; state None before any music.
    static SoundInfo music();
    static bool isPlaying(const std::string& path);

    // The length a path plays for, instead of the file's.
    static void setDuration(const std::string& path, double seconds);
    static void clearDurations();
    // play2d returns the invalid id, the simple player plays nothing.
    static void setUnplayable(const std::string& path, bool unplayable = true);
    // getDuration answers "unknown" for the next `queries` questions about sounds of `path`
    // (FOREVER: always; 0: back to normal). An empty path means every path.
    static void setDurationUnknown(const std::string& path, int queries);

    // The decoded length of a file in seconds (nothing when missing or not decodable).
    static std::optional<double> fileDuration(const std::string& path);

    // Stops everything without callbacks or events and forgets calls, events, listeners,
    // switches and overrides; volumes go back to 1 and ids start again.
    static void reset();
};

}  // namespace pn
