/*
 * Drives the loading screen from app start to its outcome: content already present is routed on, a
 * package is fetched and unpacked, or a failed or abandoned download leaves the back key as the
 * way out. The tests store the content key, the server flag and the server address in UserDefault
 * first, then start the app, and from there advance frames by hand while transfers run in real
 * time. Stored flags are read again after a reload, so the checks see what was saved. Local
 * sockets stand in for the server; the last test skips the transfer's result and calls the scene's
 * outcome methods itself.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "LocalHttpServer.h"
#include "ShellFixture.h"
#include "nodes/Animation.h"
#include "nodes/Label.h"
#include "nodes/ProgressTimer.h"
#include "shell/AppEntry.h"
#include "shell/ContentRouter.h"
#include "shell/LoadingScene.h"

using namespace pn;

namespace {
// Writes a real zip with the given entries (name → content).
void writeZip(const std::string& path,
              const std::vector<std::pair<std::string, std::string>>& entries) {
    zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    // A failed assert returns from this helper only; the calling test goes on without the zip.
    ASSERT_NE(z, nullptr);
    for (const auto& [name, data] : entries) {
        zip_fileinfo info{};
        zipOpenNewFileInZip(z, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
        zipWriteInFileInZip(z, data.data(), static_cast<unsigned>(data.size()));
        zipCloseFileInZip(z);
    }
    // Closing writes the zip's central directory; until then the file can't be opened as an
    // archive.
    zipClose(z, nullptr);
}
}  // namespace

// Shared start-up and waiting for the tests below. The scene pointer is borrowed from the
// harness's scene tree, so it may only be used while that scene is alive.
class LoadingSceneTest : public ShellSandbox {
  protected:
    // The preferences, font and sheet have to be in place before the app entry runs, as the scene
    // is built during that call. The scene found may be null, so callers that use it assert it
    // first.
    void launch(const std::string& key, bool isSever) {
        auto* ud = UserDefault::getInstance();
        ud->setStringForKey("gameKey", key);
        ud->setBoolForKey("isSever", isSever);
        installFont();
        installLoadingSheet();
        AppEntry app;
        app.applicationDidFinishLaunching(true);
        loading = harness->findType<LoadingScene>();
    }
    // Runs frames until the log has `line` or the real-time limit passes.
    bool pumpUntilLogged(const std::string& line, double seconds = 20) {
        auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        // The log is looked at before the clock, so a line already there succeeds without running
        // a frame, and a line logged by the last frame still counts after the deadline has passed.
        while (!harness->logged(line)) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            harness->frames(1);
            // Frames alone take no fixed real time; the pause gives the transfer time to move on
            // between them.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    LoadingScene* loading = nullptr;
};

TEST_F(LoadingSceneTest, ReadyContentRoutesOnTheNextFrameWithoutAScreen) {
    launch("Zubi01_01", false);
    ASSERT_NE(loading, nullptr);
    EXPECT_FALSE(harness->logged("gameKey === "));
    EXPECT_EQ(loading->getStatusLabel(), nullptr);
    harness->frames(1);
    EXPECT_TRUE(harness->logged("gameKey === Zubi01_01"));
}

TEST_F(LoadingSceneTest, SoundOffAtRoutingKeepsVolumesAtZero) {
    UserDefault::getInstance()->setBoolForKey("isBackSound", false);
    launch("Aesop_grape", false);
    harness->frames(2);
    auto* audio = SimpleAudioEngine::getInstance();
    EXPECT_EQ(audio->getBackgroundMusicVolume(), 0);
    EXPECT_EQ(audio->getEffectsVolume(), 0);
    // Reads the setting back from storage. The default of true makes a lost key fail the check,
    // since false can then only be the stored value.
    UserDefault::getInstance()->reload();
    EXPECT_FALSE(UserDefault::getInstance()->getBoolForKey("isBackSound", true));
}

TEST_F(LoadingSceneTest, QuizPackageDownloadStoresAllEightFlags) {
    std::string served = root + "/served/Interactive_data/";
    fs::create_directories(served);
    // 200000 equal bytes deflate to a few hundred, so the transfer is tiny while the unpacked file
    // is full size.
    std::string big(200000, 'x');
    writeZip(served + "game_BobuQuiz.zip",
             {{"game_BobuQuiz/strings.json", "{}"}, {"game_BobuQuiz/data.bin", big}});
    LocalHttpServer server(root + "/served");
    ASSERT_TRUE(server.ok());
    // Set before the launch, because the download address is put together there: this base
    // followed by the package name, which has to match the folder and zip written above.
    UserDefault::getInstance()->setStringForKey(router::kGlobalServerKey,
                                                server.base() + "Interactive_data/");
    launch("BobuQuiz_05", true);
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->getStatusLabel()->getString(), "Downloading...");
    EXPECT_TRUE(
        harness->logged("downPath === " + server.base() + "Interactive_data/game_BobuQuiz.zip"));
    // The wait stops on the frame that logs the routing. The loading scene is still read below, so
    // running more frames here could replace it first.
    ASSERT_TRUE(pumpUntilLogged("gameKey === BobuQuiz_05"));
    EXPECT_EQ(loading->getStatusLabel()->getString(), "Complete");
    EXPECT_FLOAT_EQ(loading->getProgressBar()->getPercentage(), 100);
    auto* ud = UserDefault::getInstance();
    ud->reload();
    // One quiz was asked for, number 05, but the quizzes share one package, so its download marks
    // BobuQuiz_01 to BobuQuiz_08.
    for (int i = 1; i <= 8; ++i) {
        char key[32];
        snprintf(key, sizeof key, "BobuQuiz_%02d", i);
        EXPECT_TRUE(ud->getBoolForKey(key, false)) << key;
    }
    EXPECT_TRUE(fs::exists(writable + "game_BobuQuiz/data.bin"));
    EXPECT_FALSE(fs::exists(writable + "game_BobuQuiz.zip"));
}

TEST_F(LoadingSceneTest, BackKeyAfterAnErrorEndsTheApplication) {
    UserDefault::getInstance()->setStringForKey(
        router::kGlobalServerKey,
        "http://127.0.0.1:" + std::to_string(pn::test::freePort()) + "/Interactive_data/");
    launch("Kitoki03_11_EN", true);
    ASSERT_NE(loading, nullptr);
    // The wait is for a state, not a log line, hence its own loop; the limit turns an error that
    // never comes into a failed assert instead of a hang.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (!loading->isBackAllowed() && std::chrono::steady_clock::now() < deadline) {
        harness->frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(loading->isBackAllowed());
    EXPECT_EQ(loading->getStatusLabel()->getString(), "Disconnected");
    EXPECT_EQ(loading->getDownloader(), nullptr);
    UserDefault::getInstance()->reload();
    EXPECT_FALSE(UserDefault::getInstance()->getBoolForKey("Kitoki03_11_EN", false));
    harness->keyBack();
    harness->frames(1);
    EXPECT_TRUE(harness->director()->hasEnded());
}

// A server that takes the request and never answers: the download waits, and the child
// leaves with the back key at once, the partial kept for the next start.
TEST_F(LoadingSceneTest, BackKeyDuringADownloadStopsItAndEndsTheApplication) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Nothing ever calls accept: the kernel completes the connection from the backlog, so the
    // client connects, sends its request and waits, where a closed port would give a network error
    // at once.
    ASSERT_EQ(::listen(listener, 4), 0);
    // The port was left at 0, so the system picked a free one at bind; this reads it back, in
    // network byte order.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    UserDefault::getInstance()->setStringForKey(
        router::kGlobalServerKey,
        "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/Interactive_data/");
    const std::string partial = writable + "game_Kitoki03_11_EN.zip";
    fs::create_directories(writable);
    // The temporary stream is closed at the end of the statement, so all 1000 bytes are in the
    // file before the downloader looks at it.
    std::ofstream(partial, std::ios::binary) << std::string(1000, 'p');

    launch("Kitoki03_11_EN", true);
    ASSERT_NE(loading, nullptr);
    ASSERT_NE(loading->getDownloader(), nullptr);
    EXPECT_EQ(loading->getDownloader()->getZipPath(), partial);
    harness->frames(30);
    EXPECT_FALSE(loading->isBackAllowed()) << "the download is still waiting";
    harness->keyBack();
    harness->frames(1);
    EXPECT_TRUE(harness->director()->hasEnded());
    auto start = std::chrono::steady_clock::now();
    // Gives up after 10 seconds, so a worker that never stops fails the 3 second check below
    // rather than hanging the test.
    while (MyDownloader::runningWorkers() > 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3))
        << "the transfer stops at once, not at the stall limit";
    EXPECT_TRUE(harness->logged("download stopped by the back key"));
    // Exactly 1000 bytes: the stop neither deleted the partial nor added to it.
    EXPECT_EQ(fs::file_size(partial), 1000u) << "the partial stays for the next start";
    UserDefault::getInstance()->reload();
    EXPECT_FALSE(UserDefault::getInstance()->getBoolForKey("Kitoki03_11_EN", false));
    ::close(listener);
}

TEST_F(LoadingSceneTest, RoutesThroughAFadeOfTheListedLength) {
    struct Case {
        const char* key;
        const char* scene;
        float fade;
    } cases[] = {{"Aesop_grape", "StoryMainScene", 3}, {"Zubi01_01_EN", "GameZubi01_01", 2}};
    // The routed scenes read the demo content.
    FileUtils::getInstance()->setDefaultResourceRoot(std::string(PN_DEMO) + "/");
    for (const auto& c : cases) {
        // The old harness is destroyed before the new one is built; assigning alone would
        // construct the second while the first still lives.
        harness.reset();
        harness = std::make_unique<test::Harness>();
        Util::resetForTests();
        auto* ud = UserDefault::getInstance();
        ud->setStringForKey("gameKey", c.key);
        ud->setBoolForKey("isSever", false);
        AppEntry app;
        app.applicationDidFinishLaunching(true);
        harness->frames(1);
        // During the fade the running scene is the transition itself; the routed scene is its
        // incoming one, recognised by the description of its first child.
        auto* fade = dynamic_cast<TransitionFade*>(harness->scene());
        ASSERT_NE(fade, nullptr) << c.key;
        EXPECT_FLOAT_EQ(fade->getDuration(), c.fade) << c.key;
        ASSERT_FALSE(fade->getInScene()->getChildren().empty());
        EXPECT_EQ(fade->getInScene()->getChildren().at(0)->getDescription(), c.scene) << c.key;
    }
}

TEST_F(LoadingSceneTest, ScreenLayoutAndTheTextsOfEachOutcome) {
    installFont();
    installLoadingSheet();
    writeAsset("minigame_assets/strings_loading.xml",
               "<dict><key>loading</key><string>받는 중</string>"
               "<key>complete</key><string>완료</string>"
               "<key>failed_network</key><string>연결 끊김</string>"
               "<key>failed_file</key><string>파일 오류</string></dict>");
    auto* ud = UserDefault::getInstance();
    ud->setStringForKey("gameKey", "Kitoki03_11");
    ud->setBoolForKey("isSever", true);
    const std::string closed =
        "http://127.0.0.1:" + std::to_string(pn::test::freePort()) + "/Interactive_data/";
    // Both server keys get the same closed address, so the expected path holds whichever one the
    // language selects.
    ud->setStringForKey(router::kDomesticServerKey, closed);
    ud->setStringForKey(router::kGlobalServerKey, closed);

    // The outcome is fed straight in, as the downloader's queued call would deliver it.
    struct Case {
        bool english;
        int code;  // an ErrorCode, or -1 for success
        const char* text;
    } cases[] = {
        {false, MyDownloader::Network, "연결 끊김"},
        {false, MyDownloader::CreateFile, "파일 오류"},
        {false, MyDownloader::Uncompress, "파일 오류"},
        {false, -1, "완료"},
        {true, MyDownloader::Network, "Disconnected"},
        {true, MyDownloader::CreateFile, "Can't access to file"},
        {true, MyDownloader::Uncompress, "Can't access to file"},
        {true, -1, "Complete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        harness.reset();
        harness = std::make_unique<test::Harness>();
        Util::resetForTests();
        // The scene is run without the app entry, so the state it starts from is set by hand,
        // before it is created.
        Util::getInstance()->contentReady = false;
        Util::getInstance()->isEnglish = c.english;
        harness->run(LoadingScene::createScene());
        auto* scene = harness->findType<LoadingScene>();
        ASSERT_NE(scene, nullptr);
        EXPECT_TRUE(harness->logged("downPath === " + closed + "game_Kitoki03_11.zip"));

        Label* status = scene->getStatusLabel();
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->getString(), c.english ? "Downloading..." : "받는 중");
        Size visible = Director::getInstance()->getVisibleSize();
        EXPECT_EQ(status->getPosition(), Vec2(visible.width / 2, visible.height / 2 - 75));
        EXPECT_FLOAT_EQ(status->getFontSize(), 42);
        EXPECT_EQ(status->getTextColor(), Color4B(0, 0, 0, 255));

        ProgressTimer* bar = scene->getProgressBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->getType(), ProgressTimer::Type::BAR);
        EXPECT_EQ(bar->getMidpoint(), Vec2(0, 0));
        // Only the width follows the percentage; with the midpoint at x 0 the bar grows from its
        // left edge.
        EXPECT_EQ(bar->getBarChangeRate(), Vec2(1, 0));
        EXPECT_EQ(bar->getPosition(), Vec2(508, 174));
        EXPECT_FLOAT_EQ(bar->getPercentage(), 0);
        scene->onProgress(37);
        EXPECT_FLOAT_EQ(bar->getPercentage(), 37);

        Animation* anim = AnimationCache::getInstance()->getAnimation("load_anim");
        ASSERT_NE(anim, nullptr);
        EXPECT_EQ(anim->getFrames().size(), 3u);
        EXPECT_FLOAT_EQ(anim->getDelayPerUnit(), 0.2f);
        EXPECT_LT(anim->getLoops(), 0) << "the animation repeats without end";

        if (c.code < 0)
            scene->onSuccess();
        else
            scene->onError(static_cast<MyDownloader::ErrorCode>(c.code));
        EXPECT_EQ(scene->getDownloader(), nullptr);
        EXPECT_EQ(status->getString(), c.text);
        EXPECT_EQ(scene->isBackAllowed(), c.code >= 0) << "the back key works after an error";
        UserDefault::getInstance()->reload();
        EXPECT_EQ(UserDefault::getInstance()->getBoolForKey("Kitoki03_11", false), c.code < 0);
        // The stored flag outlives the harness: the fourth case succeeds and sets it, and left set
        // it would fail the fifth, a network error that expects it to be false.
        UserDefault::getInstance()->setBoolForKey("Kitoki03_11", false);
        harness->frames(2);
    }
}
