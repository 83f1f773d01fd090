/*
 * Checks the app's shared state and its start-up. The tests store settings first, then create Util
 * or launch AppEntry, and compare the resulting fields, volumes, log lines and written-back
 * settings. Because Util, the settings and the audio players are shared singletons or statics, a
 * test that needs a second start must reset Util before asking for it again. The remaining tests
 * cover the XML text table, pausing in the background and wrapping a texture as a skeleton
 * attachment.
 */
#include "ShellFixture.h"
#include "audio/AudioEngine.h"
#include "audio/AudioMonitor.h"
#include "base/RefContainers.h"
#include "nodes/Texture2D.h"
#include "shell/AppEntry.h"
#include "skeleton/SkeletonData.h"
#include "common/Util.h"

using namespace pn;

class UtilTest : public ShellSandbox {};

TEST_F(UtilTest, SoundSwitchAtFirstUseSetsVolumesAndWritesBack) {
    auto* audio = SimpleAudioEngine::getInstance();
    for (bool stored : {true, false}) {
        UserDefault::getInstance()->setBoolForKey("isBackSound", stored);
        // Util reads the switch when its instance is first created, so without this reset the
        // second pass would still see the first pass's value.
        Util::resetForTests();
        Util* u = Util::getInstance();
        EXPECT_EQ(u->soundOn, stored);
        EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), stored ? 0.8f : 0.0f);
        EXPECT_FLOAT_EQ(audio->getEffectsVolume(), stored ? 1.0f : 0.0f);
        UserDefault::getInstance()->reload();
        // The default is the opposite of the expected value, so a key missing after the reload
        // fails the test instead of passing by luck.
        EXPECT_EQ(UserDefault::getInstance()->getBoolForKey("isBackSound", !stored), stored);
    }
    // The loop ended with sound off, so the music volume has to rise from 0 to 0.8 here and the
    // stored switch has to change from false to true.
    Util::getInstance()->setIsBackground(true);
    EXPECT_FLOAT_EQ(audio->getBackgroundMusicVolume(), 0.8f);
    UserDefault::getInstance()->reload();
    EXPECT_TRUE(UserDefault::getInstance()->getBoolForKey("isBackSound", false));
}

TEST_F(UtilTest, TextTablePairsKeysWithTheirNextSibling) {
    writeAsset("minigame_assets/strings_popup.xml",
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<dict>\n"
               "  <key>leave</key><string>그만할까요?</string>\n"
               "  <key>yes</key><anything>네</anything>\n"
               "  <key>yes</key><string>예</string>\n"
               "  <key>last</key>\n</dict>\n");
    StringDict* t = readTextTable("minigame_assets/strings_popup.xml");
    EXPECT_EQ(t->get("leave"), "그만할까요?");
    EXPECT_EQ(t->get("yes"), "예") << "a later pair replaces an earlier one";
    EXPECT_TRUE(t->has("last"));
    EXPECT_EQ(t->get("last", "x"), "") << "a last key with no value stores an empty value";
    // A missing file gives an empty table, not null, so callers can query the result directly.
    EXPECT_EQ(readTextTable("minigame_assets/none.xml")->size(), 0u);
    // The text breaks off inside a closing tag. The whole table comes back empty; the key read so
    // far is not kept.
    writeAsset("minigame_assets/broken.xml", "<dict><key>a</key");
    EXPECT_EQ(readTextTable("minigame_assets/broken.xml")->size(), 0u);
}

// Content is ready unless isSever is set and the flag stored under the game key is not. Row three
// is that case: isSever true and flag false give contentReady false and the line "no down"; the
// other rows log "down".
TEST_F(UtilTest, LaunchDownloadDecision) {
    struct Case {
        bool isSever;
        bool flag;
        bool ready;
        const char* line;
    } cases[] = {{false, false, true, "down"},
                 {false, true, true, "down"},
                 {true, false, false, "no down"},
                 {true, true, true, "down"}};
    for (const auto& c : cases) {
        // The old harness is destroyed before the new one is built. Assigning directly would
        // construct the second while the first was still alive.
        harness.reset();
        harness = std::make_unique<test::Harness>();
        Util::resetForTests();
        auto* ud = UserDefault::getInstance();
        // Settings from the previous row are dropped, so each launch sees just the three keys
        // written below.
        ud->reset();
        ud->setStringForKey("gameKey", "Kitoki03_11_EN");
        ud->setBoolForKey("isSever", c.isSever);
        ud->setBoolForKey("Kitoki03_11_EN", c.flag);
        AppEntry app;
        EXPECT_TRUE(app.applicationDidFinishLaunching(true));
        EXPECT_EQ(Util::getInstance()->contentReady, c.ready) << c.isSever << c.flag;
        const auto logs = harness->logs();
        // Whole log entries are compared, so "no down" does not count as a match for "down".
        EXPECT_TRUE(std::find(logs.begin(), logs.end(), c.line) != logs.end());
        EXPECT_TRUE(Util::getInstance()->isEnglish);
        EXPECT_NE(harness->scene(), nullptr);
    }
}

TEST_F(UtilTest, LaunchReplacesMissingFacePathsAndWritesThemBack) {
    // The file is not a valid image, which shows that the launch check asks just whether the path
    // exists.
    writeAsset("photos/me.png", "not really a picture, but it exists");
    auto* ud = UserDefault::getInstance();
    std::string own = assets + "photos/me.png";
    ud->setStringForKey("face_path_basic", own);
    // Two ways to lack a face are covered: this path points to a file that does not exist, and
    // face_path_surprised is not set at all. Both end at the bundled default for that expression.
    ud->setStringForKey("face_path_sad", assets + "photos/deleted.png");
    ud->setStringForKey("avatar_name", "지우");
    AppEntry app;
    app.applicationDidFinishLaunching(true);
    // Reloading drops values held in memory, so the checks below see what the launch saved.
    ud->reload();
    EXPECT_EQ(ud->getStringForKey("face_path_basic"), own);
    EXPECT_EQ(ud->getStringForKey("face_path_sad"),
              "minigame_assets/default_face/story_face_sad.png");
    EXPECT_EQ(ud->getStringForKey("face_path_surprised"),
              "minigame_assets/default_face/story_face_surprised.png");
    EXPECT_EQ(Util::getInstance()->avatarName, "지우");
}

TEST_F(UtilTest, BackgroundAndForeground) {
    AppEntry app;
    app.applicationDidFinishLaunching(true);
    auto* d = Director::getInstance();
    // Music, engine sounds and looping effects pause with the app; short effects of the simple
    // player play on.
    const std::string tone = std::string(PLAYNEST_TEST_DATA) + "/audio/tone_1_5.mp3";
    auto* simple = SimpleAudioEngine::getInstance();
    simple->playBackgroundMusic(tone, true);
    int effect = static_cast<int>(simple->playEffect(tone, false));
    int loop = static_cast<int>(simple->playEffect(tone, true));
    int sound = AudioEngine::play2d(tone, true);
    // All three sounds must be running first; otherwise a later Paused or Playing state would say
    // nothing about the switch to the background.
    ASSERT_EQ(AudioMonitor::state(sound), SoundState::Playing);
    ASSERT_EQ(AudioMonitor::state(effect), SoundState::Playing);
    ASSERT_EQ(AudioMonitor::state(loop), SoundState::Playing);
    app.applicationDidEnterBackground();
    EXPECT_TRUE(d->isPaused());
    EXPECT_FALSE(d->isAnimating());
    EXPECT_EQ(AudioMonitor::music().state, SoundState::Paused);
    EXPECT_EQ(AudioMonitor::state(sound), SoundState::Paused);
    EXPECT_EQ(AudioMonitor::state(effect), SoundState::Playing);
    EXPECT_EQ(AudioMonitor::state(loop), SoundState::Paused);
    app.applicationWillEnterForeground();
    EXPECT_FALSE(d->isPaused());
    EXPECT_TRUE(d->isAnimating());
    EXPECT_EQ(AudioMonitor::music().state, SoundState::Playing);
    EXPECT_EQ(AudioMonitor::state(sound), SoundState::Playing);
    EXPECT_EQ(AudioMonitor::state(loop), SoundState::Playing);
    // The players outlive this test, so it stops the looping sounds it started.
    AudioEngine::stopAll();
    simple->stopAllEffects();
    simple->stopBackgroundMusic();
}

TEST_F(UtilTest, FaceAttachmentShowsTheWholeTexture) {
    auto* tex = Texture2D::create();
    // initWithData is given no length, so the buffer must hold the full 100 x 60 pixels at 4 bytes
    // each, 24,000 bytes.
    std::vector<uint8_t> px(100 * 60 * 4, 255);
    ASSERT_TRUE(tex->initWithData(px.data(), 100, 60));
    // Set before the attachment is built: at a factor of 2 the expected scale is 1 / 2 = 0.5,
    // while width and height stay in pixels at 100 and 60.
    Director::getInstance()->setContentScaleFactor(2);
    RegionAttachment* a = Util::getInstance()->regionWithTexture2d(tex, "face.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getTexture(), tex);
    EXPECT_EQ(a->regionOffsetX, 0);
    EXPECT_EQ(a->regionOffsetY, 120) << "twice the pixel height";
    EXPECT_EQ(a->regionWidth, 100);
    EXPECT_EQ(a->regionOriginalHeight, 60);
    EXPECT_EQ(a->rotation, -90);
    EXPECT_FLOAT_EQ(a->scaleX, 0.5f);
    EXPECT_FLOAT_EQ(a->scaleY, 0.5f);
    EXPECT_EQ(a->width, 100);
    EXPECT_EQ(a->height, 60);
    EXPECT_EQ(Util::getInstance()->regionWithTexture2d(nullptr, "none.png"), nullptr);
    // The caller holds a reference to the returned attachment and must give it up.
    a->release();
}
