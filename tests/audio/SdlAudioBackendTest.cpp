/*
 * Runs the two audio players against the SDL backend, once with SDL's dummy driver and once with a
 * driver name that cannot be opened. A test installs its backend before its first sound and then
 * moves the harness clock, so the ends of sounds come from virtual time and not from the device.
 * The fixture takes the backend and the driver variable away again before the base class resets
 * the audio state.
 */
#ifdef PLAYNEST_HAVE_SDL

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "AudioTestSupport.h"
#include "audio/AudioEngine.h"
#include "audio/SimpleAudioEngine.h"
#include "sdl/SdlAudioBackend.h"

namespace pn::audiotest {
namespace {

class SdlAudioTest : public AudioTest {
  protected:
    void TearDown() override {
        setAudioBackend(nullptr);
        unsetenv("SDL_AUDIODRIVER");
        AudioTest::TearDown();
    }
    // The variable is set before the backend is built, so it is in place whenever the device
    // opens. The audio layer takes ownership; the returned pointer is good only until the backend
    // is replaced, at the latest in TearDown.
    SdlAudioBackend* install(const char* driver) {
        setenv("SDL_AUDIODRIVER", driver, 1);
        auto b = std::make_unique<SdlAudioBackend>();
        SdlAudioBackend* raw = b.get();
        setAudioBackend(std::move(b));
        return raw;
    }
};

TEST_F(SdlAudioTest, TheDeviceFollowsBothPlayers) {
    // SDL's dummy driver: a real mixer and decoder, no speaker.
    SdlAudioBackend* sdl = install("dummy");
    auto* simple = SimpleAudioEngine::getInstance();
    unsigned int loop = simple->playEffect(fixture("tone_0_25.mp3"), true);
    ASSERT_TRUE(sdl->isOpen());
    EXPECT_STREQ(audioBackendName(), "sdl");
    EXPECT_EQ(sdl->soundingChannels(), 1);
    EXPECT_EQ(sdl->loadedCount(), 1u);

    simple->pauseEffect(loop);
    EXPECT_EQ(sdl->soundingChannels(), 0);
    simple->resumeEffect(loop);
    EXPECT_EQ(sdl->soundingChannels(), 1);

    simple->playBackgroundMusic(fixture("tone_1_5.mp3"), true);
    EXPECT_TRUE(sdl->isMusicSounding());
    simple->pauseBackgroundMusic();
    EXPECT_FALSE(sdl->isMusicSounding());
    simple->resumeBackgroundMusic();
    EXPECT_TRUE(sdl->isMusicSounding());

    // The finish still comes from the virtual clock, and the device lets go of the sound.
    double finishedAt = -1;
    int narration = AudioEngine::play2d(fixture("tone_0_5.mp3"));
    AudioEngine::setFinishCallback(narration,
                                   [&](int, const std::string&) { finishedAt = h.time(); });
    EXPECT_EQ(sdl->soundingChannels(), 2);
    // The end may be noticed only on a frame boundary, so two extra frames are run and the finish
    // time may be off by one frame.
    h.advance(0.5 + 2 * kFrame);
    EXPECT_NEAR(finishedAt, 0.5, kFrame + 1e-5);
    EXPECT_EQ(sdl->soundingChannels(), 1);

    simple->stopEffect(loop);
    EXPECT_EQ(sdl->soundingChannels(), 0);
    SimpleAudioEngine::end();
    AudioEngine::end();
    EXPECT_FALSE(sdl->isOpen()) << "both players shut down";
    simple->playEffect(fixture("tone_0_5.mp3"));
    EXPECT_TRUE(sdl->isOpen()) << "and the next play opens it again";
}

TEST_F(SdlAudioTest, ADeviceThatCannotOpenPlaysSilently) {
    install("no_such_driver");
    int id = AudioEngine::play2d(fixture("tone_0_5.mp3"));
    // The id must be valid without a device, because the finish callback below is attached to it.
    ASSERT_NE(id, AudioEngine::INVALID_AUDIO_ID);
    EXPECT_STREQ(audioBackendName(), "silent");
    EXPECT_TRUE(h.logged("could not open"));
    bool finished = false;
    AudioEngine::setFinishCallback(id, [&](int, const std::string&) { finished = true; });
    h.advance(0.5 + kFrame);
    EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace pn::audiotest

#endif
