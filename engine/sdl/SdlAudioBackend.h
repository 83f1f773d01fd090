// Real sound through SDL2_mixer for the player's window. Timing and finish callbacks stay with
// the players' virtual clock; this only makes their sounds audible. Install it with
// pn::setAudioBackend(std::make_unique<pn::SdlAudioBackend>()); when the device cannot open,
// the players log it and go on silently.
#pragma once

#include <memory>
#include <string>

#include "audio/AudioBackend.h"

namespace pn {

class SdlAudioBackend : public AudioBackend {
  public:
    SdlAudioBackend();
    ~SdlAudioBackend() override;
    SdlAudioBackend(const SdlAudioBackend&) = delete;
    SdlAudioBackend& operator=(const SdlAudioBackend&) = delete;

    const char* name() const override { return "sdl"; }
    bool open() override;
    void close() override;
    void preload(const std::string& fullPath) override;
    void unload(const std::string& fullPath) override;
    void unloadAll() override;
    void play(int handle, const std::string& fullPath, bool loop, float volume) override;
    void stop(int handle) override;
    void pause(int handle) override;
    void resume(int handle) override;
    void setVolume(int handle, float volume) override;
    void playMusic(const std::string& fullPath, bool loop, float volume) override;
    void stopMusic() override;
    void pauseMusic() override;
    void resumeMusic() override;
    void setMusicVolume(float volume) override;

    // Diagnostics: whether the device is open, mixer channels now sounding, sounds loaded.
    bool isOpen() const;
    int soundingChannels() const;
    bool isMusicSounding() const;
    size_t loadedCount() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace pn
