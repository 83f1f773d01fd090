// The state both players share: every playing sound, the music, the volumes, the records and
// the test switches, advanced by a director frame hook. Internal to engine/audio.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/AudioBackend.h"
#include "audio/AudioMonitor.h"

namespace pn::audio {

using FinishCallback = std::function<void(int, const std::string&)>;

// One object serves both players: effects of the simple player and sounds of the id-based engine
// are the same Instance type in one map, told apart by the player field. The getters written out
// here call sync() before they read, so none of them is const and a plain read can do work first.
class System {
  public:
    static System& get();

    // --- simple player ---
    unsigned int playEffect(const std::string& path, bool loop, float pitch, float pan, float gain);
    // The caller supplies op as the name of the operation; SimpleAudioEngine passes "stopEffect".
    void stopEffect(int id, const char* op);
    void stopAllEffects();
    void pauseEffect(int id);
    void pauseAllEffects();
    void resumeEffect(int id);
    void resumeAllEffects();
    void pauseLoopingEffects();
    void resumeLoopingEffects();
    void preloadEffect(const std::string& path);
    void unloadEffect(const std::string& path);
    void playMusic(const std::string& path, bool loop);
    void preloadMusic(const std::string& path);
    void stopMusic(bool releaseData);
    void pauseMusic();
    void resumeMusic();
    void rewindMusic();
    bool isMusicPlaying();
    // Not const, because sync() runs before the field is read.
    float musicVolume() {
        sync();
        return _musicVolume;
    }
    float effectsVolume() {
        sync();
        return _effectsVolume;
    }
    void setMusicVolume(float v);
    void setEffectsVolume(float v);
    void endSimple();

    // --- id-based engine ---
    bool initEngine();
    int play2d(const std::string& path, bool loop, float volume);
    void stop(int id);
    void stopAll();
    void pause(int id);
    void pauseAll();
    void resume(int id);
    void resumeAll();
    void setVolume(int id, float volume);
    float getVolume(int id);
    float getDuration(int id);
    float getCurrentTime(int id);
    int getState(int id);  // AudioEngine::AudioState as int
    void setFinishCallback(int id, const FinishCallback& cb);
    void preload(const std::string& path);
    void uncache(const std::string& path);
    void uncacheAll();
    void endEngine();

    // --- back-end ---
    void setBackend(std::unique_ptr<AudioBackend> backend);
    const char* backendName();

    // --- observation and control ---
    const std::vector<AudioCall>& calls() {
        sync();
        // Hands out the live vector, not a copy. Copy what you need before making further calls,
        // since an append can move the elements and leave old iterators or element references
        // dangling.
        return _calls;
    }
    const std::vector<AudioEvent>& events() {
        sync();
        return _events;
    }
    void clearHistory();
    int addListener(std::function<void(const AudioEvent&)> l);
    void removeListener(int id);
    std::vector<SoundInfo> activeSounds();
    std::optional<SoundInfo> sound(int id);
    SoundState state(int id);
    SoundInfo music();
    bool isPlaying(const std::string& path);
    void setDuration(const std::string& path, double seconds);
    void clearDurations();
    void setUnplayable(const std::string& path, bool on);
    void setDurationUnknown(const std::string& path, int queries);
    void reset(bool keepListeners);

  private:
    struct Instance {
        int id = 0;
        AudioPlayer player = AudioPlayer::Effects;
        std::string path, fullPath;
        bool loop = false;
        float volume = 1;
        double duration = 0;
        // For example, a sound of 3 seconds started at 10 ends at 13; paused from 11 to 15, its
        // start moves to 14 and its end to 17.
        double start = 0;  // moved forward by pauses, so that end = start + duration
        bool paused = false;
        double pausedAt = 0;
        FinishCallback onFinish;
    };
    // There is a single Music member, so it needs no id, and its volume lives in _musicVolume. A
    // SoundState takes the place of the paused flag that Instance has.
    struct Music {
        std::string path, fullPath;
        bool loop = false;
        double duration = 0;
        double start = 0;
        double pausedAt = 0;
        SoundState state = SoundState::None;
    };
    struct Prepared {
        std::string fullPath;
        double duration = 0;
        std::string failure;  // empty when playable
    };

    System() = default;
    // Virtual time; inside a finish callback, the finished sound's exact end.
    double now();
    void sync();
    void ensureDevice(AudioPlayer user);
    void closeDeviceIfIdle();
    AudioBackend& backend();
    Prepared prepare(const std::string& path, AudioPlayer player);
    AudioCall& record(AudioPlayer player, const char* op, const std::string& path = "");
    void emit(AudioEventType type, AudioPlayer player, const std::string& path, int id, bool loop,
              float volume, const std::string& detail = "");
    float effective(const Instance& in) const;
    // The iterator must point at an entry of _active, not at end(). In a std::map, erasing one
    // entry leaves iterators to the others valid.
    void endInstance(std::map<int, Instance>::iterator it, SoundState final, const char* detail);
    void endMusic(SoundState final, const char* detail);
    void pauseInstance(Instance& in);
    void resumeInstance(Instance& in);
    // Ids of both players share _active, so the player is part of the lookup and not just the id.
    Instance* find(int id, AudioPlayer player);
    SoundInfo info(const Instance& in);
    void tick();
    // NaN gives `fallback`; values outside 0 to 1 are clamped (both logged).
    static float clampVolume(float v, const char* what, float fallback);

    std::map<int, Instance> _active;  // by id, so oldest first
    // Kept apart from _active because an Instance carries only a paused flag and has no field for
    // a final state.
    std::unordered_map<int, SoundState> _ended;
    // Holds ids, not pointers, so an entry cannot dangle when its sound is gone.
    std::set<int> _loopsPausedTogether;  // what pauseLoopingEffects() paused, for its resume
    int _nextId = 1;
    Music _music;
    float _musicVolume = 1;
    float _effectsVolume = 1;

    std::vector<AudioCall> _calls;
    std::vector<AudioEvent> _events;
    std::map<int, std::function<void(const AudioEvent&)>> _listeners;
    int _nextListener = 1;

    // This map and the two containers after it are keyed by path, so a switch applies to a file
    // and not to one playing id.
    std::map<std::string, double> _durationOverride;
    std::set<std::string> _unplayable;
    std::map<std::string, int> _unknownQueries;

    // Owns the back-end handed to setBackend(). The silent one below is a plain member, so it
    // exists even while this pointer is null.
    std::unique_ptr<AudioBackend> _installed;
    SilentAudioBackend _silent;
    // Owns nothing, so it must be cleared or redirected before the back-end it points at is
    // destroyed.
    AudioBackend* _current = nullptr;  // set while the device is open
    // One flag per player, since both share the one open device but each has its own end call.
    bool _simpleInUse = false;
    bool _engineInUse = false;

    int _hookId = 0;
    // Optional, because 0 can be a real time and could not mean "not set". For example, when a
    // sound ends at 2.5 and a frame notices it at 2.516, its finish callback sees 2.5 from now().
    std::optional<double> _timeOverride;
};

}  // namespace pn::audio
