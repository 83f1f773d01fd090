// The simple player: short sound effects and one background music.
//
// - The effects volume scales every effect, also those already playing (so the sound switch
//   silences a running loop at once). Pitch and pan are recorded but not applied.
// - A missing or undecodable file plays nothing: the call is still recorded, and playEffect
//   returns an id that is never playing, so stopEffect on it is harmless.
// - One music at a time: a new play replaces the old one, even when the new file is missing.
// - end() shuts the player down (stops everything, frees what was loaded). The object stays
//   valid and the next call brings the player back. The two volumes survive end(): the sound
//   switch is stored in them, and a scene that plays right after a shutdown must still follow it.
#pragma once

#include <string>

namespace pn {

class SimpleAudioEngine {
  public:
    static SimpleAudioEngine* getInstance();
    // Also callable as getInstance()->end().
    static void end();

    void preloadBackgroundMusic(const std::string& path);
    void playBackgroundMusic(const std::string& path, bool loop = false);
    void stopBackgroundMusic(bool releaseData = false);
    void pauseBackgroundMusic();
    void resumeBackgroundMusic();
    void rewindBackgroundMusic();
    // True while the music plays (not while it is paused).
    bool isBackgroundMusicPlaying();
    float getBackgroundMusicVolume();
    void setBackgroundMusicVolume(float volume);

    float getEffectsVolume();
    void setEffectsVolume(float volume);
    unsigned int playEffect(const std::string& path, bool loop = false, float pitch = 1.0f,
                            float pan = 0.0f, float gain = 1.0f);
    void pauseEffect(unsigned int soundId);
    void pauseAllEffects();
    void resumeEffect(unsigned int soundId);
    void resumeAllEffects();
    // A trip to the background: the looping effects that play now pause, and the return
    // resumes exactly those. One-shot effects are short and play on.
    void pauseLoopingEffects();
    void resumeLoopingEffects();
    void stopEffect(unsigned int soundId);
    void stopAllEffects();
    void preloadEffect(const std::string& path);
    void unloadEffect(const std::string& path);

    // Null-safe forms for C strings (a null path is logged and plays nothing).
    void playBackgroundMusic(const char* path, bool loop = false) {
        playBackgroundMusic(std::string(path ? path : ""), loop);
    }
    unsigned int playEffect(const char* path, bool loop = false, float pitch = 1.0f,
                            float pan = 0.0f, float gain = 1.0f) {
        return playEffect(std::string(path ? path : ""), loop, pitch, pan, gain);
    }
    void preloadEffect(const char* path) { preloadEffect(std::string(path ? path : "")); }
    void unloadEffect(const char* path) { unloadEffect(std::string(path ? path : "")); }

  private:
    SimpleAudioEngine() = default;
};

}  // namespace pn
