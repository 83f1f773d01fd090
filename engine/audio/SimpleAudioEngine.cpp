/*
 * Passes each call of the simple player straight on to the one audio::System, which the id-based
 * engine uses too. The object here has no state of its own, so volumes, ids and playing sounds all
 * live in the System. Sound ids go out as unsigned and are cast back to int on the way in.
 */
#include "audio/SimpleAudioEngine.h"

#include "audio/AudioSystem.h"

namespace pn {

namespace {
audio::System& sys() {
    return audio::System::get();
}
}  // namespace

// The first call builds the object; C++ runs the initialisation of a local static once, even when
// threads race here.
SimpleAudioEngine* SimpleAudioEngine::getInstance() {
    // Never deleted: scenes may hold the pointer across a shutdown.
    static SimpleAudioEngine* instance = new SimpleAudioEngine();
    return instance;
}

// Static, so it shuts the player down without creating the instance. It deletes nothing here, and
// pointers from getInstance() stay usable.
void SimpleAudioEngine::end() {
    sys().endSimple();
}

void SimpleAudioEngine::preloadBackgroundMusic(const std::string& path) {
    sys().preloadMusic(path);
}
void SimpleAudioEngine::playBackgroundMusic(const std::string& path, bool loop) {
    sys().playMusic(path, loop);
}
void SimpleAudioEngine::stopBackgroundMusic(bool releaseData) {
    sys().stopMusic(releaseData);
}
void SimpleAudioEngine::pauseBackgroundMusic() {
    sys().pauseMusic();
}
void SimpleAudioEngine::resumeBackgroundMusic() {
    sys().resumeMusic();
}
void SimpleAudioEngine::rewindBackgroundMusic() {
    sys().rewindMusic();
}
bool SimpleAudioEngine::isBackgroundMusicPlaying() {
    return sys().isMusicPlaying();
}
float SimpleAudioEngine::getBackgroundMusicVolume() {
    return sys().musicVolume();
}
void SimpleAudioEngine::setBackgroundMusicVolume(float volume) {
    sys().setMusicVolume(volume);
}
float SimpleAudioEngine::getEffectsVolume() {
    return sys().effectsVolume();
}
void SimpleAudioEngine::setEffectsVolume(float volume) {
    sys().setEffectsVolume(volume);
}
unsigned int SimpleAudioEngine::playEffect(const std::string& path, bool loop, float pitch,
                                           float pan, float gain) {
    return sys().playEffect(path, loop, pitch, pan, gain);
}
void SimpleAudioEngine::pauseEffect(unsigned int id) {
    // The cast does no range check: with a 32-bit int, 4294967295 becomes -1.
    sys().pauseEffect(static_cast<int>(id));
}
void SimpleAudioEngine::pauseAllEffects() {
    sys().pauseAllEffects();
}
void SimpleAudioEngine::resumeEffect(unsigned int id) {
    sys().resumeEffect(static_cast<int>(id));
}
void SimpleAudioEngine::resumeAllEffects() {
    sys().resumeAllEffects();
}
void SimpleAudioEngine::pauseLoopingEffects() {
    sys().pauseLoopingEffects();
}
void SimpleAudioEngine::resumeLoopingEffects() {
    sys().resumeLoopingEffects();
}
void SimpleAudioEngine::stopEffect(unsigned int id) {
    sys().stopEffect(static_cast<int>(id), "stopEffect");
}
void SimpleAudioEngine::stopAllEffects() {
    sys().stopAllEffects();
}
void SimpleAudioEngine::preloadEffect(const std::string& path) {
    sys().preloadEffect(path);
}
void SimpleAudioEngine::unloadEffect(const std::string& path) {
    sys().unloadEffect(path);
}

}  // namespace pn
