/*
 * Plays short fixture tones through AudioEngine on a frame harness and checks the outcome from two
 * sides: the engine's own answers, and AudioMonitor, which keeps the states, events and recorded
 * calls. Sound time advances with the harness, so ends can be compared with computed times. Finish
 * events carry the exact end, while callbacks run in a frame and get up to one kFrame of slack.
 * Expected lengths are measured from the files by length(). Switches on the monitor make files
 * unplayable or their durations unknown, so that failures can be produced on demand. History and
 * sound ids last until they are cleared or the director is reset.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include "AudioTestSupport.h"
#include "audio/AudioEngine.h"
#include "audio/SimpleAudioEngine.h"
#include "base/Log.h"
#include "platform/FileUtils.h"

namespace pn::audiotest {
namespace {

using AE = AudioEngine;

// A file without a length fails the test but yields 0, so the caller goes on instead of reading an
// empty optional.
double length(const std::string& file) {
    auto d = AudioMonitor::fileDuration(fixture(file));
    EXPECT_TRUE(d.has_value()) << file;
    return d.value_or(0);
}

// How the games play narration: each finish starts the next file; the last reports the end.
struct Chain {
    // Has to be filled before play(0), since play() indexes it directly.
    std::vector<std::string> paths;
    std::vector<double> finishedAt;  // frame time of each finish callback
    // ids[i] belongs to paths[i], because the files start in order and the chain stops at the
    // first one that cannot play.
    std::vector<int> ids;
    bool done = false;
    double doneAt = -1;

    // Starts one file and leaves the next to its finish callback, so the chain advances from
    // inside the engine's callbacks. If a file gives the invalid id, no callback is set and done
    // stays false.
    void play(size_t index) {
        int id = AE::play2d(paths[index], false, 1.0f);
        if (id == AE::INVALID_AUDIO_ID) return;
        // Stored before the callback is set, because the callback reads ids[index].
        ids.push_back(id);
        // The callback keeps `this`, so a Chain must stay alive and in place until its last sound
        // has ended or been stopped.
        AE::setFinishCallback(id, [this, index](int finishedId, const std::string& path) {
            EXPECT_EQ(finishedId, ids[index]);
            EXPECT_EQ(path, paths[index]);
            finishedAt.push_back(Director::getInstance()->getTotalTime());
            if (index + 1 < paths.size()) {
                play(index + 1);
            } else {
                done = true;
                doneAt = Director::getInstance()->getTotalTime();
            }
        });
    }
};

TEST_F(AudioTest, NarrationChainEndsAtTheSumOfItsFiles) {
    Chain chain;
    chain.paths = {fixture("tone_0_5.mp3"), fixture("tone_1_0.mp3"), fixture("tone_1_5.mp3")};
    double a = length("tone_0_5.mp3"), b = length("tone_1_0.mp3"), c = length("tone_1_5.mp3");
    // Starting at 0.1 s instead of 0 makes the test notice ends that are not counted from the play
    // call.
    h.advance(0.1);
    chain.play(0);

    // This stops one frame short of the expected end, where the last file must still be playing;
    // the two frames that follow carry the clock past it.
    h.advance(a + b + c - kFrame);
    EXPECT_FALSE(chain.done);
    h.advance(2 * kFrame);
    ASSERT_TRUE(chain.done);
    ASSERT_EQ(chain.ids.size(), 3u);
    // Each file starts exactly where the one before ended, so the chain does not drift by a
    // frame per link; the callbacks run in the first frame at or after each end.
    auto finishes = AudioMonitor::events(AudioEventType::Finish);
    ASSERT_EQ(finishes.size(), 3u);
    // Running sums from the start at 0.1 s: with lengths of about 0.5, 1.0 and 1.5 s the ends fall
    // near 0.6, 1.6 and 3.1 s.
    double ends[] = {0.1 + a, 0.1 + a + b, 0.1 + a + b + c};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(finishes[i].time, ends[i], 1e-5) << i;
        EXPECT_GE(chain.finishedAt[i], ends[i] - 1e-5) << i;
        EXPECT_LT(chain.finishedAt[i], ends[i] + kFrame) << i;
    }
    EXPECT_TRUE(AudioMonitor::activeSounds().empty());
    for (int id : chain.ids)
        EXPECT_EQ(AudioMonitor::state(id), SoundState::Finished);

    // Every play was recorded with its path, loop flag, volume, id and time.
    auto plays = AudioMonitor::calls("play2d");
    ASSERT_EQ(plays.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(plays[i].path, chain.paths[i]);
        EXPECT_FALSE(plays[i].loop);
        EXPECT_FLOAT_EQ(plays[i].volume, 1.0f);
        EXPECT_EQ(plays[i].id, chain.ids[i]);
        // The start of file i has to equal the end of file i - 1, even though its play call ran in
        // a later frame.
        EXPECT_NEAR(plays[i].time, i == 0 ? 0.1 : ends[i - 1], 1e-5);
    }

    h.advance(3);
    EXPECT_EQ(chain.finishedAt.size(), 3u) << "each callback runs once";
}

TEST_F(AudioTest, FilesThatCannotPlayGiveTheInvalidId) {
    // The file itself is good: the mark alone makes it fail, and lifting the mark at the end of
    // the test lets it play again.
    AudioMonitor::setUnplayable(fixture("tone_0_5.mp3"));
    struct Case {
        std::string path;
        const char* reason;
        // Whether the failure must also appear in AssetAudit. A file that exists but cannot be
        // decoded, or is marked unplayable, is no missing asset and must leave that list empty.
        bool audited;
    } cases[] = {{fixture("no_such_narration.mp3"), "missing", true},
                 {fixture("not_audio.mp3"), "undecodable", false},
                 {fixture("tone_0_5.mp3"), "unplayable", false},
                 {"", "missing", false}};
    for (const auto& c : cases) {
        // Clearing the history and the audit lets the counts below stand for this case alone.
        AudioMonitor::clearHistory();
        AssetAudit::clear();
        int id = AE::play2d(c.path, false, 1.0f);
        EXPECT_EQ(id, AE::INVALID_AUDIO_ID) << c.path;
        auto fails = AudioMonitor::events(AudioEventType::Fail);
        ASSERT_EQ(fails.size(), 1u) << c.path;
        EXPECT_EQ(fails[0].detail, c.reason) << c.path;
        ASSERT_EQ(AudioMonitor::calls("play2d").size(), 1u);
        // A failed play is still recorded as a call, with the invalid id as its result.
        EXPECT_EQ(AudioMonitor::calls("play2d")[0].id, AE::INVALID_AUDIO_ID);
        auto missing = AssetAudit::missing();
        EXPECT_EQ(missing.size(), c.audited ? 1u : 0u) << c.path;
        if (c.audited && !missing.empty()) {
            EXPECT_EQ(missing[0].kind, "sound");
            EXPECT_EQ(missing[0].name, c.path);
        }
        // What the scenes do next with the id must be harmless.
        AE::setFinishCallback(id, [](int, const std::string&) { FAIL(); });
        AE::stop(id);
        EXPECT_FLOAT_EQ(AE::getDuration(id), AE::TIME_UNKNOWN);
    }
    // Leaves time for one of the failing callbacks set above to run, if the engine had kept it for
    // the invalid id.
    h.advance(2);
    EXPECT_TRUE(AudioMonitor::activeSounds().empty());

    AudioMonitor::setUnplayable(fixture("tone_0_5.mp3"), false);
    EXPECT_NE(AE::play2d(fixture("tone_0_5.mp3")), AE::INVALID_AUDIO_ID);
}

TEST_F(AudioTest, StoppedSoundsNeverCallBack) {
    int calls = 0;
    auto count = [&](int, const std::string&) { ++calls; };
    int a = AE::play2d(fixture("tone_0_5.mp3"));
    int b = AE::play2d(fixture("tone_1_0.mp3"));
    int c = AE::play2d(fixture("tone_1_5.mp3"));
    for (int id : {a, b, c})
        AE::setFinishCallback(id, count);
    // 0.2 s is before the end of the shortest file, so all three sounds are still playing when the
    // stops begin.
    h.advance(0.2);
    AE::stop(a);
    EXPECT_EQ(AudioMonitor::state(a), SoundState::Stopped);
    EXPECT_EQ(AudioMonitor::state(b), SoundState::Playing);
    AE::stopAll();
    h.advance(3);
    EXPECT_EQ(calls, 0);
    for (int id : {b, c})
        EXPECT_EQ(AudioMonitor::state(id), SoundState::Stopped);
    auto stops = AudioMonitor::events(AudioEventType::Stop);
    // One event comes from stop(a) and two from stopAll(). Sound a had already stopped, so
    // stopAll() must not report it again.
    ASSERT_EQ(stops.size(), 3u);
    EXPECT_EQ(stops[0].detail, "stop");
    EXPECT_EQ(stops[1].detail, "stopAll");
    EXPECT_TRUE(AudioMonitor::events(AudioEventType::Finish).empty());
}

TEST_F(AudioTest, ACallbackThatStopsAllCutsOffSoundsEndingInTheSameFrame) {
    // Two narrations of one length: the first one's callback stops everything (as a game's
    // stopEffects does), so the second must not report an end any more.
    std::vector<int> finished;
    // Both sounds start at the same time from the same file, so they end together and the outcome
    // rests on the order in which their ends are handled: a before b.
    int a = AE::play2d(fixture("tone_0_5.mp3"));
    int b = AE::play2d(fixture("tone_0_5.mp3"));
    AE::setFinishCallback(a, [&](int id, const std::string&) {
        finished.push_back(id);
        AE::stopAll();
    });
    AE::setFinishCallback(b, [&](int id, const std::string&) { finished.push_back(id); });
    h.advance(1);
    EXPECT_EQ(finished, std::vector<int>{a});
    // Although b had reached its full length, the stop from a's callback comes first and decides
    // its final state.
    EXPECT_EQ(AudioMonitor::state(b), SoundState::Stopped);
}

TEST_F(AudioTest, PausedTimeDoesNotRunDown) {
    double len = length("tone_1_0.mp3");
    double finishedAt = -1;
    int id = AE::play2d(fixture("tone_1_0.mp3"));
    AE::setFinishCallback(id, [&](int, const std::string&) { finishedAt = h.time(); });
    // A second, longer sound shows that pauseAll() reaches more than one. It ends after the first,
    // so the first Finish event below belongs to `id`.
    int other = AE::play2d(fixture("tone_1_5.mp3"));
    h.advance(0.4);
    AE::pauseAll();
    EXPECT_EQ(AE::getState(id), AE::AudioState::PAUSED);
    EXPECT_EQ(AudioMonitor::state(other), SoundState::Paused);
    h.advance(2);
    // The start value of -1 doubles as the sign that the callback has not run.
    EXPECT_LT(finishedAt, 0);
    EXPECT_NEAR(AE::getCurrentTime(id), 0.4, 1e-4);
    AE::resumeAll();
    EXPECT_EQ(AE::getState(id), AE::AudioState::PLAYING);
    h.advance(len - 0.4 + kFrame);
    // 0.4 s played, 2 s paused and the remaining len - 0.4 add up to len + 2, about 3 s for this
    // file.
    EXPECT_NEAR(finishedAt, len + 2.0, kFrame + 1e-5);
    EXPECT_NEAR(AudioMonitor::events(AudioEventType::Finish)[0].time, len + 2.0, 1e-5);

    // A paused director (the application in the background) runs no time either.
    int late = AE::play2d(fixture("tone_0_5.mp3"));
    h.director()->pause();
    // These frames pass without moving the sound's clock, so the 0.5 s file is still playing
    // afterwards and needs its full length once the director resumes.
    h.frames(120);
    EXPECT_EQ(AudioMonitor::state(late), SoundState::Playing);
    h.director()->resume();
    h.advance(0.5);
    EXPECT_EQ(AudioMonitor::state(late), SoundState::Finished);
}

TEST_F(AudioTest, SilentAndLoopingSounds) {
    // Volume 0 keeps the page timing of narration switched off.
    double finishedAt = -1;
    int quiet = AE::play2d(fixture("tone_0_5.mp3"), false, 0.0f);
    // Silence is no failure: the sound gets a valid id and finishes on time like an audible one.
    ASSERT_NE(quiet, AE::INVALID_AUDIO_ID);
    EXPECT_FLOAT_EQ(AE::getVolume(quiet), 0.0f);
    AE::setFinishCallback(quiet, [&](int, const std::string&) { finishedAt = h.time(); });
    int loop = AE::play2d(fixture("tone_0_25.mp3"), true, 1.0f);
    bool loopFinished = false;
    AE::setFinishCallback(loop, [&](int, const std::string&) { loopFinished = true; });
    // About 40 rounds of the 0.25 s file. The loop must report no finish at any turn, and its
    // current time has to start again each round, staying below one length.
    h.advance(10.1);
    EXPECT_NEAR(finishedAt, length("tone_0_5.mp3"), kFrame + 1e-5);
    EXPECT_FALSE(loopFinished);
    EXPECT_EQ(AE::getState(loop), AE::AudioState::PLAYING);
    EXPECT_LT(AE::getCurrentTime(loop), length("tone_0_25.mp3"));
    AE::stop(loop);
    EXPECT_FALSE(loopFinished);

    // Volumes out of range are clamped.
    int loud = AE::play2d(fixture("tone_0_5.mp3"), false, 3.0f);
    EXPECT_FLOAT_EQ(AE::getVolume(loud), 1.0f);
    // NaN compares false with both ends of a range, so a plain clamp could let it through; the
    // volume must still read 1 afterwards.
    AE::setVolume(loud, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(AE::getVolume(loud), 1.0f);
    AE::setVolume(loud, 0.25f);
    EXPECT_FLOAT_EQ(AudioMonitor::sound(loud)->volume, 0.25f);
}

TEST_F(AudioTest, DurationQueriesAndTheirSwitches) {
    std::string path = fixture("tone_1_0.mp3");
    int id = AE::play2d(path);
    EXPECT_NEAR(AE::getDuration(id), length("tone_1_0.mp3"), 1e-6);
    EXPECT_FLOAT_EQ(AE::getDuration(12345), AE::TIME_UNKNOWN);

    // The page player's poll: ask every 0.2 s until the answer is above 0.
    AudioMonitor::setDurationUnknown(path, 3);
    std::vector<float> answers;
    // The switch covers three answers, so polls 0 to 2 say unknown and poll 3 gives the length.
    for (int i = 0; i < 5; ++i) {
        answers.push_back(AE::getDuration(id));
        h.advance(0.2);
    }
    EXPECT_EQ(answers[0], AE::TIME_UNKNOWN);
    EXPECT_EQ(answers[2], AE::TIME_UNKNOWN);
    EXPECT_NEAR(answers[3], length("tone_1_0.mp3"), 1e-6);
    auto polls = AudioMonitor::calls("getDuration");
    // Two queries before the loop and five in it, so polls[2] is the first of the loop and
    // polls[5] the first one answered with a length.
    ASSERT_EQ(polls.size(), 7u);
    EXPECT_EQ(polls[1].id, 12345);
    EXPECT_DOUBLE_EQ(polls[2].result, -1.0);
    EXPECT_EQ(polls[2].path, path);
    // Five steps of 0.2 s have passed since that first poll, which puts it 1 s before now.
    EXPECT_NEAR(polls[2].time, h.time() - 1.0, 1e-4);
    EXPECT_NEAR(polls[5].result, length("tone_1_0.mp3"), 1e-6);

    // Unknown for ever still finishes on time; after the end the id is unknown.
    AudioMonitor::setDurationUnknown("", AudioMonitor::FOREVER);
    int other = AE::play2d(fixture("tone_0_5.mp3"));
    bool finished = false;
    AE::setFinishCallback(other, [&](int, const std::string&) { finished = true; });
    EXPECT_EQ(AE::getDuration(other), AE::TIME_UNKNOWN);
    h.advance(0.5 + kFrame);
    EXPECT_TRUE(finished);
    AudioMonitor::setDurationUnknown("", 0);
    // The switch is off again here, so the unknown answer comes from the sound having ended.
    EXPECT_EQ(AE::getDuration(other), AE::TIME_UNKNOWN);

    // A test can give a path its own length.
    AudioMonitor::setDuration(path, 2.25);
    int longer = AE::play2d(path);
    EXPECT_FLOAT_EQ(AE::getDuration(longer), 2.25f);
    // Taken before any frame runs after the play call, so the difference below is the sound's
    // whole length. It has to follow the 2.25 s set above, not the file's own 1 s.
    double start = h.time();
    double finishedAt = -1;
    AE::setFinishCallback(longer, [&](int, const std::string&) { finishedAt = h.time(); });
    h.advance(2.25 + kFrame);
    EXPECT_NEAR(finishedAt - start, 2.25, kFrame + 1e-5);
}

TEST_F(AudioTest, RelativePathsResolveThroughTheFileSearch) {
    FileUtils::getInstance()->addSearchPath(std::string(PLAYNEST_TEST_DATA) + "/audio/");
    int id = AE::play2d("tone_0_5.mp3");
    ASSERT_NE(id, AE::INVALID_AUDIO_ID);
    // The monitor keeps both the name as it was given and the file it resolved to.
    EXPECT_EQ(AudioMonitor::sound(id)->path, "tone_0_5.mp3");
    EXPECT_EQ(AudioMonitor::sound(id)->fullPath, fixture("tone_0_5.mp3"));
    EXPECT_EQ(AE::play2d("sound/tone_0_5.mp3"), AE::INVALID_AUDIO_ID);
    // FileUtils is shared by the whole process, so the added search path is dropped before other
    // tests run.
    FileUtils::getInstance()->reset();
}

TEST_F(AudioTest, EndStopsEverythingAndTheEngineComesBack) {
    bool called = false;
    int id = AE::play2d(fixture("tone_0_5.mp3"));
    AE::setFinishCallback(id, [&](int, const std::string&) { called = true; });
    AE::end();
    h.advance(1);
    EXPECT_FALSE(called);
    EXPECT_EQ(AudioMonitor::state(id), SoundState::Stopped);
    int again = AE::play2d(fixture("tone_0_5.mp3"));
    EXPECT_NE(again, AE::INVALID_AUDIO_ID);
    // Ids go on counting after end(), so an old id cannot stand for a new sound. After a director
    // reset they start at 1 again, as the last test shows.
    EXPECT_NE(again, id);
    AE::uncacheAll();
    // Emptying the cache while the sound plays must not cost the engine its length.
    EXPECT_NEAR(AE::getDuration(again), length("tone_0_5.mp3"), 1e-6);
}

TEST_F(AudioTest, ListenersSeeEventsInOrder) {
    std::vector<std::string> seen;
    int listener = AudioMonitor::addListener([&](const AudioEvent& e) {
        seen.push_back(std::string(toString(e.player)) + ":" + toString(e.type));
    });
    int id = AE::play2d(fixture("tone_0_25.mp3"));
    AE::pause(id);
    AE::resume(id);
    h.advance(0.5);
    AE::play2d(fixture("missing.mp3"));
    // The listener writes to a local vector, so it has to go before that vector does. The play
    // after it must add nothing to the list.
    AudioMonitor::removeListener(listener);
    AE::play2d(fixture("tone_0_25.mp3"));
    // The missing file gives a fail without a start before it.
    EXPECT_EQ(seen, (std::vector<std::string>{"engine:start", "engine:pause", "engine:resume",
                                              "engine:finish", "engine:fail"}));
}

TEST_F(AudioTest, ADirectorResetDropsTheOldScenesSounds) {
    // Sounds of a torn-down scene must not call back into it on the new clock, also when the
    // old clock never moved.
    for (double before : {0.0, 0.5}) {
        bool called = false;
        // The 1 s tone is still playing at either reset time, so its callback is pending when the
        // director resets.
        int id = AE::play2d(fixture("tone_1_0.mp3"));
        AE::setFinishCallback(id, [&](int, const std::string&) { called = true; });
        SimpleAudioEngine::getInstance()->playBackgroundMusic(fixture("tone_0_5.mp3"), false);
        h.advance(before);
        h.director()->reset();
        // Runs the new clock past the old sound's length, where a leftover callback would show.
        h.advance(2);
        EXPECT_FALSE(called) << before;
        EXPECT_TRUE(AudioMonitor::activeSounds().empty()) << before;
        EXPECT_EQ(AudioMonitor::music().state, SoundState::None) << before;
        EXPECT_TRUE(AudioMonitor::events().empty()) << before;
        EXPECT_EQ(AE::play2d(fixture("tone_0_5.mp3")), 1) << "ids start again";
        // The frame hook still runs after the reset.
        h.advance(0.5 + kFrame);
        // The literal 1 is the id checked just above: the first sound on the new clock.
        EXPECT_EQ(AudioMonitor::state(1), SoundState::Finished) << before;
        // Resets again so that the second pass also begins with a fresh clock and fresh ids.
        h.director()->reset();
    }
}

}  // namespace
}  // namespace pn::audiotest
