/*
 * Runs the effects and music player and the id-based engine as bookkeeping on the director's
 * virtual clock, with a sound device driven alongside. A play call passes through sync(),
 * record(), prepare() and ensureDevice(), stores an Instance in the shared _active map (music has
 * one slot, _music), starts the back-end and emits an event. The frame hook tick() works out from
 * start and duration when a sound ends; the device is not asked. Stops and natural ends meet in
 * endInstance() and endMusic(). sync() comes before playback state is touched, because it drops
 * what belongs to a clock that was reset.
 */
#include "audio/AudioSystem.h"

#include <algorithm>
#include <cmath>

#include "audio/AudioDecoder.h"
#include "audio/AudioPaths.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/Scheduler.h"

namespace pn::audio {

namespace {

// A sound ends in the first frame whose time reaches its end; the margin absorbs the float
// steps of the frame clock.
constexpr double kEndMargin = 1e-6;
// Finishes handled in one frame, so that a callback that keeps restarting a sound of no length
// cannot hold the frame for ever.
constexpr int kMaxFinishesPerFrame = 1000;
// Records kept; the oldest half goes when the limit is reached (long player sessions).
constexpr size_t kHistoryLimit = 200000;
// The key of the idle timer whose disappearance tells that the director was reset.
const char* const kSentinelKey = "pn.audio.clock";

// Called before a push, so a history never grows past the limit. The erase moves the remaining
// entries, so references into the vector do not survive it.
template <class T>
void trim(std::vector<T>& v) {
    // At 200000 entries the first 100000 go at once, which spreads the cost of the shift over the
    // next 100000 records.
    if (v.size() >= kHistoryLimit) v.erase(v.begin(), v.begin() + kHistoryLimit / 2);
}

}  // namespace

// Created on first use and never deleted, so no destructor runs at program exit while other static
// objects may still call in.
System& System::get() {
    static System* s = new System();
    return *s;
}

// Director::reset() returns the engine to the state of a new process and clears the
// scheduler. The audio state belongs to that process too: sounds of a torn-down scene must not
// call back into it on the new clock. An idle timer marks the clock; when it is gone, the clock
// was reset.
void System::sync() {
    // The timer is looked up by key and target. While it is there, the clock is the one the
    // current state was built on and nothing needs doing.
    auto* director = Director::getInstance();
    auto* scheduler = director->getScheduler();
    if (scheduler->isScheduled(kSentinelKey, this)) return;
    // At the very first call nothing has been recorded and _nextId is still 1, so the reset is
    // skipped and only the hook and the timer are set up.
    bool stale = !_active.empty() || _music.state != SoundState::None || !_calls.empty() ||
                 !_events.empty() || _nextId != 1;
    // Listeners are kept here, since the trace writer subscribes once and has to outlive a
    // director reset.
    if (stale) reset(true);
    // The frame hook is registered again as well, in case the reset dropped it.
    if (_hookId) director->removeFrameHook(_hookId);
    _hookId = director->addFrameHook([this](float) { tick(); });
    // The callback is empty: the timer does no work, and only its presence under the key counts.
    scheduler->schedule([](float) {}, this, 1e9f, -1, 1e9f, true, kSentinelKey);
}

// While tick() handles a finish this is the sound's natural end instead of the frame's time, so
// events, records and new sounds made in a callback carry that exact moment.
double System::now() {
    if (_timeOverride) return *_timeOverride;
    return Director::getInstance()->getTotalTime();
}

// Falls back to the silent device while none is open, so callers need no null check. Code that
// should do nothing without an open device tests _current instead.
AudioBackend& System::backend() {
    return _current ? *_current : _silent;
}

// Music counts as use by the simple player. The flag is set before the early return, because a
// second player that finds the device already open must still be counted, or closeDeviceIfIdle()
// would close it too early.
void System::ensureDevice(AudioPlayer user) {
    if (user == AudioPlayer::Engine)
        _engineInUse = true;
    else
        _simpleInUse = true;
    if (_current) return;
    if (_installed) {
        if (_installed->open()) {
            _current = _installed.get();
            return;
        }
        log("audio: the %s sound device could not open; playing silently", _installed->name());
    }
    // Being set, the silent device also stops further attempts: a device that failed to open is
    // not tried again until _current is cleared by closeDeviceIfIdle() or setBackend().
    _current = &_silent;
}

// The device is shared, so it closes when neither player is in use any more. _installed is kept,
// and the next ensureDevice() opens it again.
void System::closeDeviceIfIdle() {
    if (_simpleInUse || _engineInUse || !_current) return;
    _current->unloadAll();
    _current->close();
    _current = nullptr;
}

// Brings 1.5 down to 1 and -0.2 up to 0. The setters pass the current value as fallback, so a NaN
// leaves the volume as it was; a play call passes 1.
float System::clampVolume(float v, const char* what, float fallback) {
    // NaN has to be caught first: both range comparisons below are false for it, and it would be
    // returned unchanged.
    if (std::isnan(v)) {
        log("audio: %s is not a number; using %.2f", what, static_cast<double>(fallback));
        return fallback;
    }
    if (v < 0 || v > 1) {
        log("audio: %s %.3f is outside 0 to 1; clamped", what, static_cast<double>(v));
        return std::clamp(v, 0.0f, 1.0f);
    }
    return v;
}

// Returns the stored entry so the caller can fill in the fields that apply. The reference holds
// until the next record, as a push may move the vector; callers therefore write to it at once or
// keep an index.
AudioCall& System::record(AudioPlayer player, const char* op, const std::string& path) {
    trim(_calls);
    AudioCall c;
    c.time = now();
    c.player = player;
    c.op = op;
    c.path = path;
    _calls.push_back(std::move(c));
    return _calls.back();
}

void System::emit(AudioEventType type, AudioPlayer player, const std::string& path, int id,
                  bool loop, float volume, const std::string& detail) {
    trim(_events);
    AudioEvent e;
    e.time = now();
    e.type = type;
    e.player = player;
    e.path = path;
    e.id = id;
    e.loop = loop;
    e.volume = volume;
    e.detail = detail;
    _events.push_back(e);
    // Iterates over a copy, so a listener may add or remove listeners while it is called. One
    // removed during this round still gets the current event.
    auto listeners = _listeners;
    for (auto& kv : listeners)
        kv.second(e);
}

// Checks shared by play and preload. A non-empty failure means the sound must not start, and its
// text becomes the detail of the Fail event; otherwise fullPath and duration are set.
System::Prepared System::prepare(const std::string& path, AudioPlayer player) {
    Prepared p;
    if (path.empty()) {
        log("audio: play with an empty path");
        p.failure = "missing";
        return p;
    }
    // Tested before the file search, so a path can be switched unplayable whether or not a file
    // exists for it. The second test below catches a switch that was set with the full path.
    if (_unplayable.count(path)) {
        log("audio: %s is switched unplayable", path.c_str());
        p.failure = "unplayable";
        return p;
    }
    p.fullPath = AudioPaths::resolve(path);
    if (p.fullPath.empty()) {
        AssetAudit::reportMissing("sound", path);
        p.failure = "missing";
        return p;
    }
    if (_unplayable.count(p.fullPath)) {
        p.failure = "unplayable";
        return p;
    }
    // An override for the path as given wins over one for the full path. Either one skips
    // decoding, so the file has to exist but its contents are not looked at.
    auto o = _durationOverride.find(path);
    if (o == _durationOverride.end()) o = _durationOverride.find(p.fullPath);
    if (o != _durationOverride.end()) {
        p.duration = o->second;
        return p;
    }
    auto d = AudioDecoder::duration(p.fullPath);
    if (!d) {
        log("audio: can not play %s", path.c_str());
        p.failure = "undecodable";
        return p;
    }
    p.duration = *d;
    return p;
}

// An effect with gain 0.5 under an effects volume of 0.4 plays at 0.2. Engine sounds ignore the
// effects volume.
float System::effective(const Instance& in) const {
    return in.player == AudioPlayer::Effects ? in.volume * _effectsVolume : in.volume;
}

// Both players draw ids from one counter and live in one map, so an id alone does not show the
// owner. The player test keeps a call on one player from touching a sound of the other.
System::Instance* System::find(int id, AudioPlayer player) {
    auto it = _active.find(id);
    if (it == _active.end() || it->second.player != player) return nullptr;
    return &it->second;
}

// Single exit for a sound, stopped or finished. It does not call onFinish; tick() does that
// itself, which is why a stop leaves the callback uncalled. The iterator is invalid afterwards.
void System::endInstance(std::map<int, Instance>::iterator it, SoundState final,
                         const char* detail) {
    // Moved out and erased before the event goes out, so a listener that asks for this id already
    // sees its final state. The local copy keeps the path alive for the event.
    Instance in = std::move(it->second);
    _active.erase(it);
    _ended[in.id] = final;
    backend().stop(in.id);
    emit(final == SoundState::Finished ? AudioEventType::Finish : AudioEventType::Stop, in.player,
         in.path, in.id, in.loop, effective(in), detail);
}

// Does nothing unless music is playing or paused, so it can be called without a check. Path and
// loop stay in _music, where music() still reports them with the final state.
void System::endMusic(SoundState final, const char* detail) {
    if (_music.state != SoundState::Playing && _music.state != SoundState::Paused) return;
    _music.state = final;
    backend().stopMusic();
    emit(final == SoundState::Finished ? AudioEventType::Finish : AudioEventType::Stop,
         AudioPlayer::Music, _music.path, -1, _music.loop, _musicVolume, detail);
}

void System::pauseInstance(Instance& in) {
    // A second pause must not overwrite pausedAt, or the time already spent paused would count as
    // played.
    if (in.paused) return;
    in.paused = true;
    in.pausedAt = now();
    backend().pause(in.id);
    emit(AudioEventType::Pause, in.player, in.path, in.id, in.loop, effective(in));
}

void System::resumeInstance(Instance& in) {
    if (!in.paused) return;
    in.paused = false;
    // Moving the start by the length of the pause keeps start + duration equal to the natural end.
    // Started at 10 with 5 seconds, paused at 12 and resumed at 20, the start becomes 18 and the
    // end 23, with 2 seconds played.
    in.start += now() - in.pausedAt;
    backend().resume(in.id);
    emit(AudioEventType::Resume, in.player, in.path, in.id, in.loop, effective(in));
}

// The frame hook: ends, in the order of their natural ends, every sound whose time has come.
// A finish callback runs "at" its sound's end, so a sound it starts begins exactly there.
void System::tick() {
    // Run here too, so that after a director reset old sounds are dropped in the next frame even
    // if no audio call comes.
    sync();
    double t = Director::getInstance()->getTotalTime();
    // Each round ends one sound and then searches afresh, because a callback may have started,
    // stopped or paused others. In a frame at 10.016, a sound ending at 10.0 whose callback starts
    // one of 0.01 seconds sees that one end at 10.01 in the same frame.
    for (int n = 0; n < kMaxFinishesPerFrame; ++n) {
        auto next = _active.end();
        for (auto it = _active.begin(); it != _active.end(); ++it) {
            const Instance& in = it->second;
            if (in.paused || in.loop || in.start + in.duration > t + kEndMargin) continue;
            // The strict comparison leaves the lower id first when two sounds end at the same
            // moment.
            if (next == _active.end() ||
                in.start + in.duration < next->second.start + next->second.duration)
                next = it;
        }
        bool musicDue = _music.state == SoundState::Playing && !_music.loop &&
                        _music.start + _music.duration <= t + kEndMargin;
        if (next == _active.end() && !musicDue) return;
        // Music that ends at the same moment as a sound goes before it.
        if (musicDue && (next == _active.end() || _music.start + _music.duration <=
                                                      next->second.start + next->second.duration)) {
            // The margin lets a sound end up to a microsecond before its time; min() then keeps
            // the reported moment from lying ahead of the frame's time.
            _timeOverride = std::min(t, _music.start + _music.duration);
            endMusic(SoundState::Finished, "");
            _timeOverride.reset();
            continue;
        }
        double end = std::min(t, next->second.start + next->second.duration);
        // Id, path and callback are copied because endInstance() erases the entry they come from.
        int id = next->first;
        std::string path = next->second.path;
        FinishCallback cb = next->second.onFinish;
        _timeOverride = end;
        endInstance(next, SoundState::Finished, "");
        // Called after the entry is gone and while the override is still set: state(id) already
        // answers Finished, and a play2d() in here starts at the exact end.
        if (cb) cb(id, path);
        _timeOverride.reset();
    }
    log("audio: more than %d sounds finished in one frame; the rest wait for the next",
        kMaxFinishesPerFrame);
}

// --- simple player -----------------------------------------------------------------------

unsigned int System::playEffect(const std::string& path, bool loop, float pitch, float pan,
                                float gain) {
    sync();
    // An id is used up even if the play fails below, since this player has no invalid id to
    // return. The failed id is then remembered as Stopped.
    int id = _nextId++;
    auto& c = record(AudioPlayer::Effects, "playEffect", path);
    c.loop = loop;
    c.volume = gain;
    c.pitch = pitch;
    c.pan = pan;
    c.id = id;
    // The record above keeps the gain as passed; playback uses the clamped one.
    gain = clampVolume(gain, "effect gain", 1);
    Prepared p = prepare(path, AudioPlayer::Effects);
    if (!p.failure.empty()) {
        _ended[id] = SoundState::Stopped;
        emit(AudioEventType::Fail, AudioPlayer::Effects, path, id, loop, 0, p.failure);
        return static_cast<unsigned int>(id);
    }
    ensureDevice(AudioPlayer::Effects);
    Instance in;
    in.id = id;
    in.player = AudioPlayer::Effects;
    in.path = path;
    in.fullPath = p.fullPath;
    in.loop = loop;
    in.volume = gain;
    in.duration = p.duration;
    in.start = now();
    // The reference stays good while other sounds are added, as inserting into a map does not move
    // its elements.
    auto& stored = _active[id] = std::move(in);
    backend().play(id, stored.fullPath, loop, effective(stored));
    emit(AudioEventType::Start, AudioPlayer::Effects, path, id, loop, effective(stored));
    return static_cast<unsigned int>(id);
}

// The op is the name the call is recorded under. An unknown id, or one of the engine's, is
// recorded and otherwise ignored.
void System::stopEffect(int id, const char* op) {
    sync();
    record(AudioPlayer::Effects, op).id = id;
    auto it = _active.find(id);
    if (it != _active.end() && it->second.player == AudioPlayer::Effects)
        endInstance(it, SoundState::Stopped, "stop");
}

void System::stopAllEffects() {
    sync();
    record(AudioPlayer::Effects, "stopAllEffects");
    for (auto it = _active.begin(); it != _active.end();) {
        // The iterator moves on before the erase, which invalidates only the iterator of the
        // erased element. The other loops that end sounds do the same.
        auto cur = it++;
        if (cur->second.player == AudioPlayer::Effects)
            endInstance(cur, SoundState::Stopped, "stopAll");
    }
}

void System::pauseEffect(int id) {
    sync();
    record(AudioPlayer::Effects, "pauseEffect").id = id;
    if (auto* in = find(id, AudioPlayer::Effects)) pauseInstance(*in);
}

void System::pauseAllEffects() {
    sync();
    record(AudioPlayer::Effects, "pauseAllEffects");
    for (auto& kv : _active)
        if (kv.second.player == AudioPlayer::Effects) pauseInstance(kv.second);
}

void System::resumeEffect(int id) {
    sync();
    record(AudioPlayer::Effects, "resumeEffect").id = id;
    if (auto* in = find(id, AudioPlayer::Effects)) resumeInstance(*in);
}

void System::resumeAllEffects() {
    sync();
    record(AudioPlayer::Effects, "resumeAllEffects");
    for (auto& kv : _active)
        if (kv.second.player == AudioPlayer::Effects) resumeInstance(kv.second);
}

void System::pauseLoopingEffects() {
    sync();
    record(AudioPlayer::Effects, "pauseLoopingEffects");
    _loopsPausedTogether.clear();
    for (auto& kv : _active) {
        Instance& in = kv.second;
        // Loops that were already paused are left out of the set, so resumeLoopingEffects() does
        // not wake them.
        if (in.player != AudioPlayer::Effects || !in.loop || in.paused) continue;
        pauseInstance(in);
        _loopsPausedTogether.insert(in.id);
    }
}

void System::resumeLoopingEffects() {
    sync();
    record(AudioPlayer::Effects, "resumeLoopingEffects");
    // Only what the pause put to sleep wakes; a loop stopped meanwhile is gone.
    for (int id : _loopsPausedTogether)
        if (auto* in = find(id, AudioPlayer::Effects)) resumeInstance(*in);
    _loopsPausedTogether.clear();
}

void System::preloadEffect(const std::string& path) {
    sync();
    record(AudioPlayer::Effects, "preloadEffect", path);
    Prepared p = prepare(path, AudioPlayer::Effects);
    if (!p.failure.empty()) return;
    ensureDevice(AudioPlayer::Effects);
    backend().preload(p.fullPath);
}

void System::unloadEffect(const std::string& path) {
    sync();
    record(AudioPlayer::Effects, "unloadEffect", path);
    std::string full = AudioPaths::resolve(path);
    // Uses _current rather than ensureDevice(): with no device open nothing has been loaded, and
    // opening one to unload a file would be pointless.
    if (!full.empty() && _current) _current->unload(full);
}

void System::playMusic(const std::string& path, bool loop) {
    sync();
    auto& c = record(AudioPlayer::Music, "playBackgroundMusic", path);
    c.loop = loop;
    c.volume = _musicVolume;
    // The old music ends before the new path is checked, so a play that fails still leaves silence
    // and not the previous piece.
    endMusic(SoundState::Stopped, "replaced");
    Prepared p = prepare(path, AudioPlayer::Music);
    // A fresh Music clears the previous timing. On failure it keeps the new path with state
    // Stopped, so music() reports the attempt.
    _music = Music{};
    _music.path = path;
    _music.loop = loop;
    if (!p.failure.empty()) {
        _music.state = SoundState::Stopped;
        emit(AudioEventType::Fail, AudioPlayer::Music, path, -1, loop, 0, p.failure);
        return;
    }
    ensureDevice(AudioPlayer::Music);
    _music.fullPath = p.fullPath;
    _music.duration = p.duration;
    _music.start = now();
    _music.state = SoundState::Playing;
    backend().playMusic(p.fullPath, loop, _musicVolume);
    emit(AudioEventType::Start, AudioPlayer::Music, path, -1, loop, _musicVolume);
}

// Runs the checks and the length lookup, which lets the decoder cache the length for a later play.
// No device is opened and nothing is loaded into one.
void System::preloadMusic(const std::string& path) {
    sync();
    record(AudioPlayer::Music, "preloadBackgroundMusic", path);
    prepare(path, AudioPlayer::Music);
}

void System::stopMusic(bool releaseData) {
    sync();
    record(AudioPlayer::Music, "stopBackgroundMusic");
    endMusic(SoundState::Stopped, "stop");
}

void System::pauseMusic() {
    sync();
    record(AudioPlayer::Music, "pauseBackgroundMusic");
    if (_music.state != SoundState::Playing) return;
    _music.state = SoundState::Paused;
    _music.pausedAt = now();
    backend().pauseMusic();
    emit(AudioEventType::Pause, AudioPlayer::Music, _music.path, -1, _music.loop, _musicVolume);
}

void System::resumeMusic() {
    sync();
    record(AudioPlayer::Music, "resumeBackgroundMusic");
    if (_music.state != SoundState::Paused) return;
    _music.state = SoundState::Playing;
    // Same shift as in resumeInstance(): the paused time is added to the start, so the natural end
    // moves back by as much.
    _music.start += now() - _music.pausedAt;
    backend().resumeMusic();
    emit(AudioEventType::Resume, AudioPlayer::Music, _music.path, -1, _music.loop, _musicVolume);
}

void System::rewindMusic() {
    sync();
    record(AudioPlayer::Music, "rewindBackgroundMusic");
    if (_music.state != SoundState::Playing && _music.state != SoundState::Paused) return;
    _music.start = now();
    // Paused music needs both times moved, so that its elapsed time is 0 and a resume adds only
    // the wait since the rewind. Rewound at 40 and resumed at 45, it starts at 45.
    _music.pausedAt = _music.start;
    // The device is rewound by starting the file again, so music that was paused has to be paused
    // again right after. No event is emitted.
    backend().playMusic(_music.fullPath, _music.loop, _musicVolume);
    if (_music.state == SoundState::Paused) backend().pauseMusic();
}

bool System::isMusicPlaying() {
    sync();
    record(AudioPlayer::Music, "isBackgroundMusicPlaying");
    return _music.state == SoundState::Playing;
}

void System::setMusicVolume(float v) {
    sync();
    record(AudioPlayer::Music, "setBackgroundMusicVolume").volume = v;
    _musicVolume = clampVolume(v, "music volume", _musicVolume);
    // Without an open device the value is just stored; playMusic() passes it on when it starts.
    if (_current) _current->setMusicVolume(_musicVolume);
    emit(AudioEventType::Volume, AudioPlayer::Music, "", -1, false, _musicVolume);
}

void System::setEffectsVolume(float v) {
    sync();
    record(AudioPlayer::Effects, "setEffectsVolume").volume = v;
    _effectsVolume = clampVolume(v, "effects volume", _effectsVolume);
    // Effects already playing follow the new volume too.
    if (_current)
        for (auto& kv : _active)
            if (kv.second.player == AudioPlayer::Effects)
                _current->setVolume(kv.first, effective(kv.second));
    emit(AudioEventType::Volume, AudioPlayer::Effects, "", -1, false, _effectsVolume);
}

void System::endSimple() {
    sync();
    record(AudioPlayer::Effects, "end");
    for (auto it = _active.begin(); it != _active.end();) {
        auto cur = it++;
        if (cur->second.player == AudioPlayer::Effects)
            endInstance(cur, SoundState::Stopped, "end");
    }
    endMusic(SoundState::Stopped, "end");
    // Cleared after the sounds have ended, while the device is still there to stop them. If the
    // engine is in use the device stays open.
    _simpleInUse = false;
    closeDeviceIfIdle();
}

// --- id-based engine ---------------------------------------------------------------------

bool System::initEngine() {
    sync();
    ensureDevice(AudioPlayer::Engine);
    return true;
}

int System::play2d(const std::string& path, bool loop, float volume) {
    sync();
    auto& c = record(AudioPlayer::Engine, "play2d", path);
    c.loop = loop;
    c.volume = volume;
    // The id is not known yet, so the entry's index is kept to fill it in later; unlike a
    // reference, an index still holds if the vector reallocates.
    size_t callIndex = _calls.size() - 1;
    volume = clampVolume(volume, "sound volume", 1);
    Prepared p = prepare(path, AudioPlayer::Engine);
    // A failed play takes no id from the counter, unlike playEffect(), and its event carries -1.
    if (!p.failure.empty()) {
        emit(AudioEventType::Fail, AudioPlayer::Engine, path, -1, loop, 0, p.failure);
        return -1;
    }
    ensureDevice(AudioPlayer::Engine);
    int id = _nextId++;
    _calls[callIndex].id = id;
    Instance in;
    in.id = id;
    in.player = AudioPlayer::Engine;
    in.path = path;
    in.fullPath = p.fullPath;
    in.loop = loop;
    in.volume = volume;
    in.duration = p.duration;
    in.start = now();
    auto& stored = _active[id] = std::move(in);
    backend().play(id, stored.fullPath, loop, volume);
    emit(AudioEventType::Start, AudioPlayer::Engine, path, id, loop, volume);
    return id;
}

void System::stop(int id) {
    sync();
    record(AudioPlayer::Engine, "stop").id = id;
    auto it = _active.find(id);
    if (it != _active.end() && it->second.player == AudioPlayer::Engine)
        endInstance(it, SoundState::Stopped, "stop");
}

void System::stopAll() {
    sync();
    record(AudioPlayer::Engine, "stopAll");
    for (auto it = _active.begin(); it != _active.end();) {
        auto cur = it++;
        if (cur->second.player == AudioPlayer::Engine)
            endInstance(cur, SoundState::Stopped, "stopAll");
    }
}

void System::pause(int id) {
    sync();
    record(AudioPlayer::Engine, "pause").id = id;
    if (auto* in = find(id, AudioPlayer::Engine)) pauseInstance(*in);
}

void System::pauseAll() {
    sync();
    record(AudioPlayer::Engine, "pauseAll");
    for (auto& kv : _active)
        if (kv.second.player == AudioPlayer::Engine) pauseInstance(kv.second);
}

void System::resume(int id) {
    sync();
    record(AudioPlayer::Engine, "resume").id = id;
    if (auto* in = find(id, AudioPlayer::Engine)) resumeInstance(*in);
}

void System::resumeAll() {
    sync();
    record(AudioPlayer::Engine, "resumeAll");
    for (auto& kv : _active)
        if (kv.second.player == AudioPlayer::Engine) resumeInstance(kv.second);
}

void System::setVolume(int id, float volume) {
    sync();
    auto& c = record(AudioPlayer::Engine, "setVolume");
    c.id = id;
    c.volume = volume;
    auto* in = find(id, AudioPlayer::Engine);
    if (!in) return;
    // The sound's own volume is the fallback, so a NaN changes nothing.
    in->volume = clampVolume(volume, "sound volume", in->volume);
    backend().setVolume(id, in->volume);
    emit(AudioEventType::Volume, AudioPlayer::Engine, in->path, id, in->loop, in->volume);
}

float System::getVolume(int id) {
    sync();
    auto* in = find(id, AudioPlayer::Engine);
    return in ? in->volume : 0.0f;
}

float System::getDuration(int id) {
    sync();
    auto& c = record(AudioPlayer::Engine, "getDuration");
    c.id = id;
    size_t callIndex = _calls.size() - 1;
    auto* in = find(id, AudioPlayer::Engine);
    float result = -1.0f;
    if (in) {
        c.path = in->path;
        // An entry for the sound's path, as given to play2d(), goes before the one that covers
        // every path.
        auto it = _unknownQueries.find(in->path);
        if (it == _unknownQueries.end()) it = _unknownQueries.find("");
        if (it != _unknownQueries.end()) {
            // Positive counts run down and the entry goes at zero: after a setting of 2, two
            // queries answer -1 and the third gives the length. A count of -1 is not touched and
            // lasts until it is removed.
            if (it->second > 0 && --it->second == 0) _unknownQueries.erase(it);
        } else {
            result = static_cast<float>(in->duration);
        }
    }
    _calls[callIndex].result = result;
    return result;
}

float System::getCurrentTime(int id) {
    sync();
    auto* in = find(id, AudioPlayer::Engine);
    if (!in) return -1.0f;
    // While paused the position is frozen at pausedAt.
    double elapsed = (in->paused ? in->pausedAt : now()) - in->start;
    // A loop of 3 seconds that has run for 7.5 is at 1.5. The test for a length above 0 is needed
    // because fmod by zero gives NaN.
    if (in->loop && in->duration > 0) elapsed = std::fmod(elapsed, in->duration);
    // A sound past its end stays in _active until the next tick(), so the position is held at the
    // duration until then.
    return static_cast<float>(std::clamp(elapsed, 0.0, in->duration));
}

int System::getState(int id) {
    sync();
    auto* in = find(id, AudioPlayer::Engine);
    if (!in) return -1;
    // The numbers are those of AudioEngine::AudioState: -1 ERROR, 1 PLAYING, 2 PAUSED.
    return in->paused ? 2 : 1;
}

// Finishes are handled in tick() and not inside play2d(), so a callback set right after the play
// is in time even for a sound of length 0. On a looping sound it is stored but not reached, as
// tick() passes loops over.
void System::setFinishCallback(int id, const FinishCallback& cb) {
    sync();
    record(AudioPlayer::Engine, "setFinishCallback").id = id;
    auto* in = find(id, AudioPlayer::Engine);
    if (!in) {
        log("audio: no sound %d to give a finish callback", id);
        return;
    }
    in->onFinish = cb;
}

void System::preload(const std::string& path) {
    sync();
    record(AudioPlayer::Engine, "preload", path);
    Prepared p = prepare(path, AudioPlayer::Engine);
    if (!p.failure.empty()) return;
    ensureDevice(AudioPlayer::Engine);
    backend().preload(p.fullPath);
}

void System::uncache(const std::string& path) {
    sync();
    record(AudioPlayer::Engine, "uncache", path);
    std::string full = AudioPaths::resolve(path);
    if (full.empty()) return;
    // The cached length is dropped as well, so the next play decodes the file again; this works
    // without an open device.
    AudioDecoder::forget(full);
    if (_current) _current->unload(full);
}

void System::uncacheAll() {
    sync();
    record(AudioPlayer::Engine, "uncacheAll");
    AudioDecoder::forgetAll();
    if (_current) _current->unloadAll();
}

void System::endEngine() {
    sync();
    record(AudioPlayer::Engine, "end");
    for (auto it = _active.begin(); it != _active.end();) {
        auto cur = it++;
        if (cur->second.player == AudioPlayer::Engine) endInstance(cur, SoundState::Stopped, "end");
    }
    AudioDecoder::forgetAll();
    _engineInUse = false;
    closeDeviceIfIdle();
}

// --- back-end ----------------------------------------------------------------------------

void System::setBackend(std::unique_ptr<AudioBackend> b) {
    sync();
    for (auto it = _active.begin(); it != _active.end();) {
        auto cur = it++;
        endInstance(cur, SoundState::Stopped, "backend");
    }
    endMusic(SoundState::Stopped, "backend");
    if (_current) {
        _current->unloadAll();
        _current->close();
        // _current may point into _installed, so it has to be cleared before the assignment below
        // destroys the old device.
        _current = nullptr;
    }
    _installed = std::move(b);
    _simpleInUse = _engineInUse = false;
}

// Before the first use this names the installed device, though it is not open yet; after a failed
// open it names the silent one.
const char* System::backendName() {
    if (_current) return _current->name();
    return _installed ? _installed->name() : _silent.name();
}

// --- observation and control -------------------------------------------------------------

void System::clearHistory() {
    _calls.clear();
    _events.clear();
}

// Listener ids have their own counter, which reset() leaves alone, so the id of a dropped listener
// is not handed out again.
int System::addListener(std::function<void(const AudioEvent&)> l) {
    int id = _nextListener++;
    _listeners[id] = std::move(l);
    return id;
}

void System::removeListener(int id) {
    _listeners.erase(id);
}

SoundInfo System::info(const Instance& in) {
    SoundInfo s;
    s.id = in.id;
    s.player = in.player;
    s.path = in.path;
    s.fullPath = in.fullPath;
    s.loop = in.loop;
    s.volume = in.volume;
    s.effectiveVolume = effective(in);
    s.duration = in.duration;
    s.startTime = in.start;
    // Unlike getCurrentTime(), this does not wrap for loops: a 3-second loop that has run for 7.5
    // seconds reports 7.5.
    s.elapsed = std::max(0.0, (in.paused ? in.pausedAt : now()) - in.start);
    s.state = in.paused ? SoundState::Paused : SoundState::Playing;
    return s;
}

std::vector<SoundInfo> System::activeSounds() {
    sync();
    std::vector<SoundInfo> out;
    // The map is ordered by id and ids grow with each play, which gives the oldest first.
    for (auto& kv : _active)
        out.push_back(info(kv.second));
    return out;
}

std::optional<SoundInfo> System::sound(int id) {
    sync();
    auto it = _active.find(id);
    if (it == _active.end()) return std::nullopt;
    return info(it->second);
}

SoundState System::state(int id) {
    sync();
    auto it = _active.find(id);
    if (it != _active.end()) return it->second.paused ? SoundState::Paused : SoundState::Playing;
    // Ids of ended sounds stay in _ended until a reset, so Stopped and Finished can be told apart
    // long after the sound has gone.
    auto e = _ended.find(id);
    return e == _ended.end() ? SoundState::None : e->second;
}

SoundInfo System::music() {
    sync();
    SoundInfo s;
    s.player = AudioPlayer::Music;
    s.path = _music.path;
    s.fullPath = _music.fullPath;
    s.loop = _music.loop;
    s.volume = s.effectiveVolume = _musicVolume;
    s.duration = _music.state == SoundState::None ? -1 : _music.duration;
    s.startTime = _music.start;
    // Elapsed is filled in for playing or paused music; once the music has ended it stays at its
    // default of 0.
    if (_music.state == SoundState::Playing) s.elapsed = now() - _music.start;
    if (_music.state == SoundState::Paused) s.elapsed = _music.pausedAt - _music.start;
    s.state = _music.state;
    return s;
}

// Covers both players and the music, and accepts the path as given or the full path. Paused sounds
// do not count.
bool System::isPlaying(const std::string& path) {
    sync();
    for (auto& kv : _active)
        if (!kv.second.paused && (kv.second.path == path || kv.second.fullPath == path))
            return true;
    return _music.state == SoundState::Playing && (_music.path == path || _music.fullPath == path);
}

void System::setDuration(const std::string& path, double seconds) {
    // First, so that a pending director reset clears the old overrides now; run at a later call,
    // it could wipe the one being set here.
    sync();
    // Written as a negation so that NaN is refused along with negative values. Zero is valid and
    // makes a sound end at the next tick.
    if (!(seconds >= 0)) {
        log("audio: duration %f for %s is not valid; ignored", seconds, path.c_str());
        return;
    }
    // Read in prepare(), so it applies to plays from now on; sounds already started keep their
    // length.
    _durationOverride[path] = seconds;
}

void System::clearDurations() {
    _durationOverride.clear();
}

void System::setUnplayable(const std::string& path, bool on) {
    sync();
    if (on)
        _unplayable.insert(path);
    else
        _unplayable.erase(path);
}

void System::setDurationUnknown(const std::string& path, int queries) {
    sync();
    if (queries == 0)
        _unknownQueries.erase(path);
    else
        _unknownQueries[path] = queries < 0 ? -1 : queries;
}

// Bypasses endInstance() and endMusic(), which is what keeps events and finish callbacks from
// going out. An open device stays open with its volume back at 1; only sync() asks to keep the
// listeners here.
void System::reset(bool keepListeners) {
    for (auto& kv : _active)
        backend().stop(kv.first);
    _active.clear();
    _ended.clear();
    _loopsPausedTogether.clear();
    if (_music.state == SoundState::Playing || _music.state == SoundState::Paused)
        backend().stopMusic();
    _music = Music{};
    _nextId = 1;
    _musicVolume = _effectsVolume = 1;
    if (_current) {
        _current->setMusicVolume(1);
    }
    _calls.clear();
    _events.clear();
    if (!keepListeners) _listeners.clear();
    _durationOverride.clear();
    _unplayable.clear();
    _unknownQueries.clear();
    // Matters when a finish callback leads here: the time goes back to the director's clock at
    // once, not after the callback returns.
    _timeOverride.reset();
}

}  // namespace pn::audio
