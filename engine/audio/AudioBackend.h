// Where sound becomes audible. Both players keep their own timing and records on the virtual
// clock (finish callbacks, durations from the files); a back-end only mirrors their commands on
// a device. The default back-end is silent, so tests and headless runs behave exactly like the
// window, only without output.
#pragma once

#include <memory>
#include <string>

namespace pn {

class AudioBackend {
  public:
    virtual ~AudioBackend() = default;
    virtual const char* name() const = 0;

    // Opens the device; false makes the players fall back to the silent back-end.
    virtual bool open() = 0;
    virtual void close() = 0;

    // `handle` identifies one playing instance (an effect or an id-based sound); it is unique
    // for the life of the process. `volume` is the effective volume, 0 to 1.
    virtual void preload(const std::string& fullPath) {}
    virtual void unload(const std::string& fullPath) {}
    virtual void unloadAll() {}
    virtual void play(int handle, const std::string& fullPath, bool loop, float volume) = 0;
    virtual void stop(int handle) = 0;
    virtual void pause(int handle) = 0;
    virtual void resume(int handle) = 0;
    virtual void setVolume(int handle, float volume) = 0;

    // The one background music.
    virtual void playMusic(const std::string& fullPath, bool loop, float volume) = 0;
    virtual void stopMusic() = 0;
    virtual void pauseMusic() = 0;
    virtual void resumeMusic() = 0;
    virtual void setMusicVolume(float volume) = 0;
};

// The silent back-end: accepts everything, plays nothing.
class SilentAudioBackend : public AudioBackend {
  public:
    const char* name() const override { return "silent"; }
    bool open() override { return true; }
    void close() override {}
    void play(int, const std::string&, bool, float) override {}
    void stop(int) override {}
    void pause(int) override {}
    void resume(int) override {}
    void setVolume(int, float) override {}
    void playMusic(const std::string&, bool, float) override {}
    void stopMusic() override {}
    void pauseMusic() override {}
    void resumeMusic() override {}
    void setMusicVolume(float) override {}
};

// Installs the back-end both players use (null: the silent one). Sounds and music that are
// playing are stopped first, without finish callbacks. The device opens on the next play.
void setAudioBackend(std::unique_ptr<AudioBackend> backend);
// The back-end in use ("silent" also after a device that failed to open).
const char* audioBackendName();

}  // namespace pn
