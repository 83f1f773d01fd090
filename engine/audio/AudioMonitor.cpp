/*
 * Lets tests and the trace look into the shared audio::System and steer it. The histories, sound
 * states and switches all live in that object; this code adds filtered copies of the histories,
 * the names of the enum values and a direct way to a file's decoded length.
 */
#include "audio/AudioMonitor.h"

#include "audio/AudioDecoder.h"
#include "audio/AudioPaths.h"
#include "audio/AudioSystem.h"

namespace pn {

namespace {
audio::System& sys() {
    return audio::System::get();
}
}  // namespace

const char* toString(AudioPlayer p) {
    switch (p) {
        case AudioPlayer::Effects:
            return "effect";
        case AudioPlayer::Music:
            return "music";
        case AudioPlayer::Engine:
            return "engine";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new enumerator has no name.
    return "?";
}

const char* toString(SoundState s) {
    switch (s) {
        case SoundState::None:
            return "none";
        case SoundState::Playing:
            return "playing";
        case SoundState::Paused:
            return "paused";
        case SoundState::Stopped:
            return "stopped";
        case SoundState::Finished:
            return "finished";
    }
    return "?";
}

const char* toString(AudioEventType t) {
    switch (t) {
        case AudioEventType::Start:
            return "start";
        case AudioEventType::Stop:
            return "stop";
        case AudioEventType::Finish:
            return "finish";
        case AudioEventType::Pause:
            return "pause";
        case AudioEventType::Resume:
            return "resume";
        case AudioEventType::Fail:
            return "fail";
        case AudioEventType::Volume:
            return "volume";
    }
    return "?";
}

const std::vector<AudioCall>& AudioMonitor::calls() {
    return sys().calls();
}

// Returns copies, in call order, of the records whose name matches exactly. Unlike the reference
// from the overload above, they stay good after further audio calls.
std::vector<AudioCall> AudioMonitor::calls(const std::string& op) {
    std::vector<AudioCall> out;
    for (const auto& c : sys().calls())
        if (c.op == op) out.push_back(c);
    return out;
}

const std::vector<AudioEvent>& AudioMonitor::events() {
    return sys().events();
}

// Copies as well, so the result can be kept while more events arrive.
std::vector<AudioEvent> AudioMonitor::events(AudioEventType type) {
    std::vector<AudioEvent> out;
    for (const auto& e : sys().events())
        if (e.type == type) out.push_back(e);
    return out;
}

void AudioMonitor::clearHistory() {
    sys().clearHistory();
}
int AudioMonitor::addListener(std::function<void(const AudioEvent&)> listener) {
    return sys().addListener(std::move(listener));
}
void AudioMonitor::removeListener(int id) {
    sys().removeListener(id);
}
float AudioMonitor::musicVolume() {
    return sys().musicVolume();
}
float AudioMonitor::effectsVolume() {
    return sys().effectsVolume();
}
std::vector<SoundInfo> AudioMonitor::activeSounds() {
    return sys().activeSounds();
}
std::optional<SoundInfo> AudioMonitor::sound(int id) {
    return sys().sound(id);
}
SoundState AudioMonitor::state(int id) {
    return sys().state(id);
}
SoundInfo AudioMonitor::music() {
    return sys().music();
}
bool AudioMonitor::isPlaying(const std::string& path) {
    return sys().isPlaying(path);
}
void AudioMonitor::setDuration(const std::string& path, double seconds) {
    sys().setDuration(path, seconds);
}
void AudioMonitor::clearDurations() {
    sys().clearDurations();
}
void AudioMonitor::setUnplayable(const std::string& path, bool unplayable) {
    sys().setUnplayable(path, unplayable);
}
void AudioMonitor::setDurationUnknown(const std::string& path, int queries) {
    sys().setDurationUnknown(path, queries);
}
std::optional<double> AudioMonitor::fileDuration(const std::string& path) {
    // The decoder needs a full path. Asking it directly passes by the overrides of setDuration(),
    // so this is the file's own length even while plays use another.
    std::string full = AudioPaths::resolve(path);
    if (full.empty()) return std::nullopt;
    return AudioDecoder::duration(full);
}
void AudioMonitor::reset() {
    // False drops the listeners too, whereas the reset that follows a director reset keeps them.
    sys().reset(false);
}

}  // namespace pn
