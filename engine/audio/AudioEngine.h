// The id-based audio engine: narration and long sounds, each play returns an id, and a
// non-looping sound reports its natural end through a finish callback on the main thread.
//
// Timing runs on the director's virtual clock: a sound of d seconds started at virtual time t
// finishes at t + d (plus any time it spent paused), also at volume 0. A sound started from a
// finish callback starts at the previous sound's exact end, so a chain lasts the sum of its
// files' lengths. Paths resolve through the engine's file search.
#pragma once

#include <functional>
#include <string>

namespace pn {

class AudioEngine {
  public:
    static constexpr int INVALID_AUDIO_ID = -1;
    static constexpr float TIME_UNKNOWN = -1.0f;

    enum class AudioState { ERROR = -1, INITIALIZING = 0, PLAYING = 1, PAUSED = 2 };

    // Starts the engine; every call does this itself when needed.
    static bool lazyInit();
    // Stops every sound (no finish callbacks) and drops the caches; the next play starts the
    // engine again.
    static void end();

    // INVALID_AUDIO_ID when the file is missing, not decodable or switched unplayable.
    static int play2d(const std::string& path, bool loop = false, float volume = 1.0f);

    // Stopping never calls the finish callback.
    static void stop(int audioID);
    static void stopAll();
    // While paused, a sound's remaining time does not run down.
    static void pause(int audioID);
    static void pauseAll();
    static void resume(int audioID);
    static void resumeAll();

    static void setVolume(int audioID, float volume);
    static float getVolume(int audioID);
    // Seconds, or TIME_UNKNOWN for an id that is not playing or paused.
    static float getDuration(int audioID);
    static float getCurrentTime(int audioID);
    // ERROR for an id that is not playing or paused.
    static AudioState getState(int audioID);

    // Called once, with the id and the path as given to play2d, when a non-looping sound has
    // played to its end; never for a stopped sound. Replaces an earlier callback of that id.
    static void setFinishCallback(int audioID,
                                  const std::function<void(int, const std::string&)>& callback);

    static void preload(const std::string& path);
    static void uncache(const std::string& path);
    static void uncacheAll();
};

}  // namespace pn
