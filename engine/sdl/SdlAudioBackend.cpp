/*
 * Plays sound effects on SDL_mixer channels and one piece of music at a time beside them. An
 * effect is decoded once into a cache keyed by path, then play() starts it on a free channel and
 * ties the caller's handle to that channel in two tables. Stop, pause, resume and volume calls
 * look the handle up there and do nothing when it no longer owns a channel. Sounds can be loaded
 * or started only between open() and close(), and close() frees them before it shuts the mixer
 * down.
 */
#include "sdl/SdlAudioBackend.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <map>
#include <vector>

#include "base/Log.h"
#include "platform/FileUtils.h"

namespace pn {

namespace {
// Clamped first because SDL_mixer takes a negative volume as a query and would set nothing. Adding
// 0.5 rounds to the nearest step: 0.7 gives 89.6, then 90.1, so 90 of 128.
int mixVolume(float v) {
    return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME + 0.5f);
}
constexpr int kInitialChannels = 32;
// play() doubles the channels only while below this, so the count goes 32, 64, 128, 256.
constexpr int kMaxChannels = 256;
}  // namespace

struct SdlAudioBackend::Impl {
    bool open = false;
    std::map<std::string, Mix_Chunk*> chunks;
    std::map<int, int> channelOf;  // handle -> channel
    // Kept as long as the mixer's channel count, since channel numbers index it directly.
    std::vector<int> ownerOf;      // channel -> handle (0: none)
    Mix_Music* music = nullptr;
    std::string musicBytes;  // a mounted music file: SDL streams it from here while it plays

    // A file of a folder by its path; one of a mounted asset source (an archive) from memory.
    SDL_RWops* openFile(const std::string& path, std::string& bytes) {
        std::string name;
        if (!FileUtils::sourceFor(path, name)) return SDL_RWFromFile(path.c_str(), "rb");
        if (!FileUtils::readWholeFile(path, bytes)) return nullptr;
        // SDL reads the buffer in place, so `bytes` must stay alive and unchanged until the
        // returned stream is closed.
        return SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    }

    Mix_Chunk* chunk(const std::string& path) {
        auto it = chunks.find(path);
        if (it != chunks.end()) return it->second;
        std::string bytes;  // a chunk is decoded whole at its load
        SDL_RWops* rw = openFile(path, bytes);
        // The 1 hands the stream over: SDL_mixer closes it, also when the load fails.
        Mix_Chunk* c = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr;
        if (!c) {
            log("audio: SDL can not load %s (%s)", path.c_str(), Mix_GetError());
            return nullptr;
        }
        // Only successful loads are cached, so a failed path is tried again at the next request.
        chunks[path] = c;
        return c;
    }

    // The channel of a handle, when that channel still plays for it (channels are reused once a
    // sound ends on its own).
    int channel(int handle) const {
        auto it = channelOf.find(handle);
        if (it == channelOf.end()) return -1;
        int ch = it->second;
        if (ch < 0 || ch >= static_cast<int>(ownerOf.size()) || ownerOf[ch] != handle) return -1;
        return ch;
    }

    void forgetHandle(int handle) {
        auto it = channelOf.find(handle);
        if (it == channelOf.end()) return;
        int ch = it->second;
        // The owner is cleared only if it is still this handle; otherwise a newer sound on the
        // channel would lose its own.
        if (ch >= 0 && ch < static_cast<int>(ownerOf.size()) && ownerOf[ch] == handle)
            ownerOf[ch] = 0;
        channelOf.erase(it);
    }

    void freeAll() {
        if (!open) return;
        Mix_HaltChannel(-1);
        for (auto& kv : chunks)
            Mix_FreeChunk(kv.second);
        chunks.clear();
        channelOf.clear();
        // Zeroed but not shortened, as the mixer keeps its channels allocated after an unload.
        std::fill(ownerOf.begin(), ownerOf.end(), 0);
        if (music) {
            Mix_HaltMusic();
            Mix_FreeMusic(music);
            music = nullptr;
        }
    }
};

SdlAudioBackend::SdlAudioBackend() : _impl(std::make_unique<Impl>()) {}

SdlAudioBackend::~SdlAudioBackend() {
    close();
}

bool SdlAudioBackend::open() {
    if (_impl->open) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log("audio: SDL audio is not available (%s)", SDL_GetError());
        return false;
    }
    // Not fatal: the device is still opened for the other formats.
    if ((Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) == 0)
        log("audio: SDL_mixer reports no MP3 decoder (%s)", Mix_GetError());
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        log("audio: SDL can not open the sound device (%s)", Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // The mixer marks a paused channel with the current tick; a pause in the first millisecond
    // after start-up (tick 0) would not register.
    while (SDL_GetTicks() == 0)
        SDL_Delay(1);
    int n = Mix_AllocateChannels(kInitialChannels);
    _impl->ownerOf.assign(static_cast<size_t>(n), 0);
    _impl->open = true;
    return true;
}

void SdlAudioBackend::close() {
    if (!_impl->open) return;
    // Must run while `open` is still true, since freeAll() returns at once otherwise.
    _impl->freeAll();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    _impl->open = false;
}

void SdlAudioBackend::preload(const std::string& fullPath) {
    if (_impl->open) _impl->chunk(fullPath);
}

void SdlAudioBackend::unload(const std::string& fullPath) {
    if (!_impl->open) return;
    auto it = _impl->chunks.find(fullPath);
    if (it == _impl->chunks.end()) return;
    // Channels still playing this chunk must let go of it before it is freed.
    for (int ch = 0; ch < static_cast<int>(_impl->ownerOf.size()); ++ch)
        if (Mix_GetChunk(ch) == it->second && Mix_Playing(ch)) {
            // A channel can still name a chunk that has finished, hence the playing test above; a
            // paused channel passes it too.
            Mix_HaltChannel(ch);
            if (_impl->ownerOf[ch]) _impl->forgetHandle(_impl->ownerOf[ch]);
        }
    Mix_FreeChunk(it->second);
    _impl->chunks.erase(it);
}

void SdlAudioBackend::unloadAll() {
    _impl->freeAll();
}

void SdlAudioBackend::play(int handle, const std::string& fullPath, bool loop, float volume) {
    if (!_impl->open) return;
    Mix_Chunk* c = _impl->chunk(fullPath);
    if (!c) return;
    // Channel -1 asks for any free one. The last argument counts repeats, so 0 plays once and -1
    // loops without end.
    int ch = Mix_PlayChannel(-1, c, loop ? -1 : 0);
    if (ch < 0 && static_cast<int>(_impl->ownerOf.size()) < kMaxChannels) {
        int n = Mix_AllocateChannels(static_cast<int>(_impl->ownerOf.size()) * 2);
        _impl->ownerOf.resize(static_cast<size_t>(n), 0);
        ch = Mix_PlayChannel(-1, c, loop ? -1 : 0);
    }
    // Reached when all channels are busy at the limit or the second try failed too; the sound is
    // dropped.
    if (ch < 0) {
        log("audio: SDL has no free channel for %s", fullPath.c_str());
        return;
    }
    // A channel keeps the volume of its last sound, so it is set at every play.
    Mix_Volume(ch, mixVolume(volume));
    // If handle 5 ended by itself on channel 2 and handle 9 now gets that channel, the entry for 5
    // is removed here.
    if (_impl->ownerOf[ch]) _impl->channelOf.erase(_impl->ownerOf[ch]);
    _impl->ownerOf[ch] = handle;
    _impl->channelOf[handle] = ch;
}

void SdlAudioBackend::stop(int handle) {
    int ch = _impl->channel(handle);
    if (ch >= 0) Mix_HaltChannel(ch);
    _impl->forgetHandle(handle);
}

void SdlAudioBackend::pause(int handle) {
    int ch = _impl->channel(handle);
    if (ch >= 0) Mix_Pause(ch);
}

void SdlAudioBackend::resume(int handle) {
    int ch = _impl->channel(handle);
    if (ch >= 0) Mix_Resume(ch);
}

void SdlAudioBackend::setVolume(int handle, float volume) {
    int ch = _impl->channel(handle);
    if (ch >= 0) Mix_Volume(ch, mixVolume(volume));
}

void SdlAudioBackend::playMusic(const std::string& fullPath, bool loop, float volume) {
    if (!_impl->open) return;
    // The old music must go first: it may still be streaming from musicBytes, which openFile()
    // overwrites.
    stopMusic();
    SDL_RWops* rw = _impl->openFile(fullPath, _impl->musicBytes);
    _impl->music = rw ? Mix_LoadMUS_RW(rw, 1) : nullptr;
    if (!_impl->music) {
        log("audio: SDL can not load music %s (%s)", fullPath.c_str(), Mix_GetError());
        return;
    }
    Mix_VolumeMusic(mixVolume(volume));
    // Here the count is of plays, not repeats, so 1 plays once.
    if (Mix_PlayMusic(_impl->music, loop ? -1 : 1) != 0)
        log("audio: SDL can not play music %s (%s)", fullPath.c_str(), Mix_GetError());
}

void SdlAudioBackend::stopMusic() {
    if (!_impl->open || !_impl->music) return;
    Mix_HaltMusic();
    Mix_FreeMusic(_impl->music);
    _impl->music = nullptr;
}

void SdlAudioBackend::pauseMusic() {
    if (_impl->open && _impl->music) Mix_PauseMusic();
}

void SdlAudioBackend::resumeMusic() {
    if (_impl->open && _impl->music) Mix_ResumeMusic();
}

void SdlAudioBackend::setMusicVolume(float volume) {
    if (_impl->open) Mix_VolumeMusic(mixVolume(volume));
}

bool SdlAudioBackend::isOpen() const {
    return _impl->open;
}

int SdlAudioBackend::soundingChannels() const {
    // SDL_mixer counts paused channels as playing: 5 playing with 2 of them paused gives 3.
    return _impl->open ? Mix_Playing(-1) - Mix_Paused(-1) : 0;
}

bool SdlAudioBackend::isMusicSounding() const {
    return _impl->open && _impl->music && Mix_PlayingMusic() && !Mix_PausedMusic();
}

size_t SdlAudioBackend::loadedCount() const {
    return _impl->chunks.size();
}

}  // namespace pn
