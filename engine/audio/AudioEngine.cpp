/*
 * Gives the id-based player its static interface by passing each call to the one audio::System,
 * which holds all the state. Nothing is kept here, so the ids, volumes and callbacks live and end
 * with that object's records.
 */
#include "audio/AudioEngine.h"

#include "audio/AudioSystem.h"

namespace pn {

namespace {
audio::System& sys() {
    return audio::System::get();
}
}  // namespace

bool AudioEngine::lazyInit() {
    return sys().initEngine();
}
void AudioEngine::end() {
    sys().endEngine();
}
int AudioEngine::play2d(const std::string& path, bool loop, float volume) {
    return sys().play2d(path, loop, volume);
}
void AudioEngine::stop(int id) {
    sys().stop(id);
}
void AudioEngine::stopAll() {
    sys().stopAll();
}
void AudioEngine::pause(int id) {
    sys().pause(id);
}
void AudioEngine::pauseAll() {
    sys().pauseAll();
}
void AudioEngine::resume(int id) {
    sys().resume(id);
}
void AudioEngine::resumeAll() {
    sys().resumeAll();
}
void AudioEngine::setVolume(int id, float volume) {
    sys().setVolume(id, volume);
}
float AudioEngine::getVolume(int id) {
    return sys().getVolume(id);
}
float AudioEngine::getDuration(int id) {
    return sys().getDuration(id);
}
float AudioEngine::getCurrentTime(int id) {
    return sys().getCurrentTime(id);
}
AudioEngine::AudioState AudioEngine::getState(int id) {
    // The cast works because System::getState() returns the enum's own numbers: -1, 1 or 2.
    // Renumbering AudioState without changing that function would silently report wrong states.
    return static_cast<AudioState>(sys().getState(id));
}
void AudioEngine::setFinishCallback(int id,
                                    const std::function<void(int, const std::string&)>& callback) {
    sys().setFinishCallback(id, callback);
}
void AudioEngine::preload(const std::string& path) {
    sys().preload(path);
}
void AudioEngine::uncache(const std::string& path) {
    sys().uncache(path);
}
void AudioEngine::uncacheAll() {
    sys().uncacheAll();
}

}  // namespace pn
