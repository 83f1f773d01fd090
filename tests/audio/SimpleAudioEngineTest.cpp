/*
 * Checks the player for short effects and background music by its recorded behaviour instead of by
 * ear. Tests start sounds from fixtures of known length, move the harness's virtual clock, and
 * then read states, calls and events back from AudioMonitor, which the AudioTest fixture resets
 * around each test. AudioEngine appears as a second, independent player, to show that stopping,
 * pausing or shutting down one leaves the other's sounds alone. Files that are absent are also
 * looked up in AssetAudit, whose list is cleared before a count is taken.
 */
#include <gtest/gtest.h>

#include <vector>

#include "AudioTestSupport.h"
#include "audio/AudioEngine.h"
#include "audio/SimpleAudioEngine.h"
#include "base/Log.h"

namespace pn::audiotest {
namespace {

// Asks for the instance on each call, so no test keeps a pointer across end().
SimpleAudioEngine* sae() {
    return SimpleAudioEngine::getInstance();
}

TEST_F(AudioTest, EffectsAreRecordedAndEndOnTheirOwn) {
    // Moves the clock off zero, so that the recorded start time of 0.5 checked below cannot be a
    // mere default.
    h.advance(0.5);
    unsigned int once = sae()->playEffect(fixture("tone_0_5.mp3").c_str());
    unsigned int loop = sae()->playEffect(fixture("tone_0_25.mp3"), true, 1.0f, 0.0f, 0.5f);
    EXPECT_NE(once, loop);
    auto plays = AudioMonitor::calls("playEffect");
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[1].player, AudioPlayer::Effects);
    EXPECT_EQ(plays[1].path, fixture("tone_0_25.mp3"));
    EXPECT_TRUE(plays[1].loop);
    EXPECT_FLOAT_EQ(plays[1].volume, 0.5f);
    EXPECT_FLOAT_EQ(plays[1].pitch, 1.0f);
    EXPECT_FLOAT_EQ(plays[1].pan, 0.0f);
    EXPECT_EQ(plays[1].id, static_cast<int>(loop));
    EXPECT_NEAR(plays[1].time, 0.5, 1e-6);

    // The one-shot lasts 0.5 and is over two frames later, while the loop of 0.25 has come round
    // twice and still plays.
    h.advance(0.5 + 2 * kFrame);
    EXPECT_EQ(AudioMonitor::state(once), SoundState::Finished);
    EXPECT_EQ(AudioMonitor::state(loop), SoundState::Playing);
    EXPECT_TRUE(AudioMonitor::isPlaying(fixture("tone_0_25.mp3")));

    // The two players keep their sounds apart.
    int narration = AudioEngine::play2d(fixture("tone_1_5.mp3"));
    AudioEngine::stop(static_cast<int>(loop));
    AudioEngine::stopAll();
    EXPECT_EQ(AudioMonitor::state(loop), SoundState::Playing);
    // stopAll has just ended the first narration, so a new one is needed to test the opposite
    // direction: the effects player is handed the narration's id and must leave it playing.
    narration = AudioEngine::play2d(fixture("tone_1_5.mp3"));
    sae()->stopEffect(static_cast<unsigned int>(narration));
    sae()->stopAllEffects();
    EXPECT_EQ(AudioMonitor::state(loop), SoundState::Stopped);
    EXPECT_EQ(AudioMonitor::state(narration), SoundState::Playing);
    sae()->stopEffect(loop);  // a second stop is harmless
}

TEST_F(AudioTest, PausedEffectsHoldTheirTime) {
    unsigned int id = sae()->playEffect(fixture("tone_0_5.mp3"));
    h.advance(0.25);
    sae()->pauseAllEffects();
    h.advance(1);
    EXPECT_EQ(AudioMonitor::state(id), SoundState::Paused);
    sae()->resumeAllEffects();
    // Before the pause 0.25 of the 0.5 was played, so 0.25 is left however long the pause lasts.
    // One frame short of that the effect still plays; it finishes at 0.25 + 1 + 0.25 = 1.5 on the
    // clock.
    h.advance(0.25 - kFrame);
    EXPECT_EQ(AudioMonitor::state(id), SoundState::Playing);
    h.advance(2 * kFrame);
    EXPECT_EQ(AudioMonitor::state(id), SoundState::Finished);
    EXPECT_NEAR(AudioMonitor::events(AudioEventType::Finish)[0].time, 1.5, 1e-3);
}

// A trip to the background: loops pause and come back; one-shots, and loops that were paused or
// stopped by anything else, are left as they are.
TEST_F(AudioTest, LoopingEffectsPauseTogetherAndOnlyThoseResume) {
    unsigned int once = sae()->playEffect(fixture("tone_1_5.mp3"));
    unsigned int loop = sae()->playEffect(fixture("tone_0_25.mp3"), true);
    unsigned int held = sae()->playEffect(fixture("tone_0_25.mp3"), true);
    unsigned int gone = sae()->playEffect(fixture("tone_0_25.mp3"), true);
    int engine = AudioEngine::play2d(fixture("tone_0_25.mp3"), true);
    // Paused on its own before the group pause, so the group resume must not wake it.
    sae()->pauseEffect(held);
    // The states of once, loop, held, gone and the engine's loop (not the simple player's).
    auto states = [&] {
        std::vector<SoundState> out;
        for (int id : {static_cast<int>(once), static_cast<int>(loop), static_cast<int>(held),
                       static_cast<int>(gone), engine})
            out.push_back(AudioMonitor::state(id));
        return out;
    };
    using S = SoundState;
    h.advance(0.1);
    sae()->pauseLoopingEffects();
    EXPECT_EQ(states(), (std::vector<S>{S::Playing, S::Paused, S::Paused, S::Paused, S::Playing}));
    // Stopped while the group is paused; the resume must skip it instead of bringing it back.
    sae()->stopEffect(gone);
    // The one-shot of 1.5 is only 1.1 old after this, so it is still expected to be playing below.
    h.advance(1);
    sae()->resumeLoopingEffects();
    EXPECT_EQ(states(),
              (std::vector<S>{S::Playing, S::Playing, S::Paused, S::Stopped, S::Playing}));
    // A second resume wakes nothing more.
    sae()->pauseEffect(loop);
    sae()->resumeLoopingEffects();
    EXPECT_EQ(AudioMonitor::state(loop), SoundState::Paused);
    // Both calls are needed, as each player stops just its own sounds.
    AudioEngine::stopAll();
    sae()->stopAllEffects();
}

TEST_F(AudioTest, TheSoundSwitchWorksByVolume) {
    unsigned int loop = sae()->playEffect(fixture("tone_0_25.mp3"), true);
    // Switched off: both volumes 0, also for the loop already running.
    sae()->setBackgroundMusicVolume(0);
    sae()->setEffectsVolume(0);
    EXPECT_FLOAT_EQ(AudioMonitor::sound(loop)->effectiveVolume, 0.0f);
    unsigned int click = sae()->playEffect(fixture("tone_0_5.mp3"));
    // The player's volume silences the effect without changing the effect's own: volume keeps the
    // 1.0 it was started with, while effectiveVolume is what would be heard.
    EXPECT_FLOAT_EQ(AudioMonitor::sound(click)->effectiveVolume, 0.0f);
    EXPECT_FLOAT_EQ(AudioMonitor::sound(click)->volume, 1.0f);
    // Switched on again; the won-item popup dims the music to 0.5.
    sae()->setBackgroundMusicVolume(0.8f);
    sae()->setEffectsVolume(1.0f);
    EXPECT_FLOAT_EQ(sae()->getBackgroundMusicVolume(), 0.8f);
    EXPECT_FLOAT_EQ(AudioMonitor::sound(loop)->effectiveVolume, 1.0f);
    sae()->setBackgroundMusicVolume(0.5f);
    EXPECT_FLOAT_EQ(AudioMonitor::musicVolume(), 0.5f);

    auto volumes = AudioMonitor::events(AudioEventType::Volume);
    // One event for each setting above, in call order: music 0, effects 0, music 0.8, effects 1,
    // music 0.5. Index 2 is therefore the music being switched on again.
    ASSERT_EQ(volumes.size(), 5u);
    EXPECT_EQ(volumes[0].player, AudioPlayer::Music);
    EXPECT_EQ(volumes[1].player, AudioPlayer::Effects);
    EXPECT_FLOAT_EQ(volumes[2].volume, 0.8f);

    // Bad values: clamped, or ignored when not a number.
    h.clearLogs();
    sae()->setEffectsVolume(1.5f);
    EXPECT_FLOAT_EQ(sae()->getEffectsVolume(), 1.0f);
    sae()->setBackgroundMusicVolume(-2);
    EXPECT_FLOAT_EQ(sae()->getBackgroundMusicVolume(), 0.0f);
    // A value strictly between the limits tells an ignored NaN apart from one clamped to 0 or 1.
    sae()->setEffectsVolume(0.3f);
    sae()->setEffectsVolume(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(sae()->getEffectsVolume(), 0.3f);
    EXPECT_TRUE(h.logged("effects volume"));
}

TEST_F(AudioTest, OneMusicAtATime) {
    std::string first = fixture("tone_1_5.mp3"), second = fixture("tone_1_0.mp3");
    sae()->playBackgroundMusic(first.c_str(), true);
    EXPECT_TRUE(sae()->isBackgroundMusicPlaying());
    // Twice the length of the file, so music that did not loop would have finished by now.
    h.advance(3);
    EXPECT_EQ(AudioMonitor::music().path, first);
    EXPECT_EQ(AudioMonitor::music().state, SoundState::Playing);

    sae()->playBackgroundMusic(second, false);
    auto stops = AudioMonitor::events(AudioEventType::Stop);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].path, first);
    EXPECT_EQ(stops[0].detail, "replaced");
    EXPECT_EQ(AudioMonitor::music().path, second);

    sae()->pauseBackgroundMusic();
    EXPECT_FALSE(sae()->isBackgroundMusicPlaying());
    EXPECT_EQ(AudioMonitor::music().state, SoundState::Paused);
    // The pause is longer than the whole 1.0 of the file. If it counted as playing time, the music
    // would be over at the check after the resume.
    h.advance(2);
    sae()->resumeBackgroundMusic();
    EXPECT_TRUE(sae()->isBackgroundMusicPlaying());
    // Music that does not loop ends after its length, not counting the pause.
    h.advance(0.9);
    EXPECT_TRUE(sae()->isBackgroundMusicPlaying());
    h.advance(0.1 + kFrame);
    EXPECT_EQ(AudioMonitor::music().state, SoundState::Finished);

    // A missing file still replaces what plays.
    sae()->playBackgroundMusic(first, true);
    AssetAudit::clear();
    sae()->playBackgroundMusic(fixture("music_404.mp3"), true);
    EXPECT_FALSE(sae()->isBackgroundMusicPlaying());
    // The failed request becomes the current music, so the monitor names the absent file and not
    // the one it replaced.
    EXPECT_EQ(AudioMonitor::music().path, fixture("music_404.mp3"));
    ASSERT_EQ(AssetAudit::missing().size(), 1u);
    EXPECT_EQ(AssetAudit::missing()[0].kind, "sound");
    sae()->stopBackgroundMusic();
    // The two starts of the first file, the second file and the absent one: a start that fails is
    // recorded as a call as well.
    EXPECT_EQ(AudioMonitor::calls("playBackgroundMusic").size(), 4u);
}

TEST_F(AudioTest, EffectsThatCannotPlayAreRecordedAndSilent) {
    // Both files fail to play, but just the absent one is audited; a file that exists without
    // holding audio is not a missing asset.
    struct Case {
        std::string path;
        bool audited;
    } cases[] = {{fixture("snd_404.mp3"), true}, {fixture("not_audio.mp3"), false}};
    for (const auto& c : cases) {
        AssetAudit::clear();
        unsigned int id = sae()->playEffect(c.path);
        // Even a failed start hands out a usable id: it is not 0, its state reads Stopped at once,
        // and stopping it again is allowed.
        EXPECT_NE(id, 0u) << c.path;
        EXPECT_EQ(AudioMonitor::state(id), SoundState::Stopped) << c.path;
        EXPECT_EQ(AudioMonitor::calls().back().path, c.path);
        EXPECT_EQ(AssetAudit::missing().size(), c.audited ? 1u : 0u) << c.path;
        sae()->stopEffect(id);
    }
    sae()->preloadEffect(fixture("preload_404.mp3"));
    EXPECT_EQ(AssetAudit::missing().back().name, fixture("preload_404.mp3"));
    // A typed pointer passes the null as a C string path. The call must get through and leave no
    // sound active.
    const char* none = nullptr;
    sae()->playEffect(none);
    EXPECT_TRUE(AudioMonitor::activeSounds().empty());
}

TEST_F(AudioTest, AfterShutdownThePlayerComesBackWithItsVolumes) {
    // The sound switch is off: a click right after the shutdown must stay silent.
    sae()->setBackgroundMusicVolume(0);
    sae()->setEffectsVolume(0);
    sae()->playBackgroundMusic(fixture("tone_1_5.mp3"), true);
    unsigned int loop = sae()->playEffect(fixture("tone_0_25.mp3"), true);
    int narration = AudioEngine::play2d(fixture("tone_1_5.mp3"));

    // Ends the effects and the music of this player, yet both volumes survive. Were they to fall
    // back to a default, the click below would be heard with the switch off.
    sae()->end();
    EXPECT_EQ(AudioMonitor::state(loop), SoundState::Stopped);
    EXPECT_EQ(AudioMonitor::music().state, SoundState::Stopped);
    EXPECT_EQ(AudioMonitor::state(narration), SoundState::Playing) << "the other player goes on";
    EXPECT_FLOAT_EQ(sae()->getEffectsVolume(), 0.0f);
    EXPECT_FLOAT_EQ(sae()->getBackgroundMusicVolume(), 0.0f);

    unsigned int click = sae()->playEffect(fixture("tone_0_5.mp3"));
    // The click really runs and is silent through its volume alone, so the player works again
    // without a separate restart.
    EXPECT_EQ(AudioMonitor::state(click), SoundState::Playing);
    EXPECT_FLOAT_EQ(AudioMonitor::sound(click)->effectiveVolume, 0.0f);
    SimpleAudioEngine::end();
    // Music also starts straight after a shutdown, here the second one.
    sae()->playBackgroundMusic(fixture("tone_1_0.mp3"), true);
    EXPECT_TRUE(sae()->isBackgroundMusicPlaying());
    auto ends = AudioMonitor::calls("end");
    EXPECT_EQ(ends.size(), 2u);
}

}  // namespace
}  // namespace pn::audiotest
