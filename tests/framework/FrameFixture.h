// A sandboxed run of a game on the real frame: the generated demo content supplies the shared
// sheets, fonts and sounds (and a real game's own directory); a private asset root per test lies
// in front of it, so a test may write files a game reads. FrameTest runs the smallest game with
// a test-written game directory; GameTest<G> (GameTest.h) runs a real one.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/AudioMonitor.h"
#include "base/Log.h"
#include "core/Scene.h"
#include "framework/GameScene.h"
#include "nodes/Animation.h"
#include "nodes/MenuItem.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrameCache.h"
#include "nodes/TextureCache.h"
#include "platform/FileUtils.h"
#include "platform/HostBridge.h"
#include "platform/UserDefault.h"
#include "common/Util.h"
#include "testing/Harness.h"
#include "testing/TestFiles.h"

namespace frame_test {

namespace fs = std::filesystem;

inline std::string demoRoot() {
    return std::string(PLAYNEST_BINARY_DIR) + "/demo/";
}

// What the next TestGame is made of.
struct GameSetup {
    int slots = 3;
    bool countdown = false;
    bool withOpening = false;
    std::string skeleton;
    int opNarrations = -1;
    int edNarrations = -1;
    int itemScaleType = 1;
};

// The smallest game: the frame around nothing, recording what the frame tells it.
class TestGame : public pn::GameScene {
  public:
    static inline GameSetup setup;
    static TestGame* create() {
        auto* g = new TestGame();
        if (g->init()) {
            g->autorelease();
            return g;
        }
        delete g;
        return nullptr;
    }
    bool init() override {
        if (!initFrame("", {.itemSlots = setup.slots,
                            .countdown = setup.countdown,
                            .itemScaleType = setup.itemScaleType,
                            .opNarrations = setup.opNarrations,
                            .edNarrations = setup.edNarrations}))
            return false;
        pn::Node* picture = nullptr;
        if (setup.withOpening) {
            picture = pn::Node::create();
            auto* child = pn::Sprite::create("minigame_assets/load_back.jpg");
            if (child) picture->addChild(child);
        }
        initOpeningScene(picture, setup.skeleton);
        return true;
    }
    std::string getDescription() const override { return "TestGame"; }
    void gameBegin() override { begunAt.push_back(pn::Director::getInstance()->getTotalTime()); }
    void finishPlayEffects() override {
        finishedAt.push_back(pn::Director::getInstance()->getTotalTime());
    }
    void playGame(pn::PlayTouch kind) override { touches.push_back({kind, touchLocation()}); }

    // The frame's protected state, for the tests.
    bool& stopFlag() { return _isNarrationStopped; }
    bool& replay() { return _isReplay; }

    std::vector<double> begunAt;
    std::vector<double> finishedAt;
    std::vector<std::pair<pn::PlayTouch, pn::Vec2>> touches;  // what the play listener forwarded
};

// Files, settings, sounds and the host in a private sandbox, with a harness to drive the engine.
class Sandbox : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(demoRoot() + "minigame_assets/img_game.plist"))
            << "the demo content (target demo_content) is needed";
        root = tmp.path() + "/";
        fs::create_directories(root + "writable");
        auto* files = pn::FileUtils::getInstance();
        files->reset();
        files->setDefaultResourceRoot(root);
        files->setWritablePath(root + "writable");
        files->addSearchPath(root);  // first: a test's own files shadow the demo's
        files->addSearchPath(demoRoot());
        files->addSearchPath(demoRoot() + "minigame_assets/");
        auto* ud = pn::UserDefault::getInstance();
        ud->setStorePath(root + "UserDefault.xml");
        ud->reset();
        pn::AudioMonitor::reset();
        pn::Util::resetForTests();
        pn::HostBridge::setInstance(&host);
        harness = std::make_unique<pn::test::Harness>();
    }

    void TearDown() override {
        harness.reset();
        pn::SpriteFrameCache::getInstance()->removeSpriteFrames();
        pn::AnimationCache::getInstance()->removeAll();
        pn::TextureCache::getInstance()->removeAllTextures();
        pn::HostBridge::setInstance(nullptr);
        pn::AudioMonitor::reset();
        pn::Util::resetForTests();
        pn::UserDefault::getInstance()->reset();
        pn::FileUtils::getInstance()->reset();
    }

    void writeGameFile(const std::string& name, const std::string& content) {
        tmp.write(gameDir + name, content);
    }
    void removeGameFile(const std::string& name) { fs::remove(root + gameDir + name); }
    // A sound file of the game directory that plays for `seconds`.
    void writeSound(const std::string& name, double seconds) {
        writeGameFile(name, "sound");
        pn::AudioMonitor::setDuration(gameDir + name, seconds);
    }

    // Runs the scene; the first frame has run.
    void runScene(pn::Scene* scene) {
        harness->run(scene);
        harness->frames(1);
    }

    // Calls of one operation for one path (any path when empty).
    static std::vector<pn::AudioCall> calls(const std::string& op, const std::string& path = "") {
        std::vector<pn::AudioCall> out;
        for (const auto& c : pn::AudioMonitor::calls(op))
            if (path.empty() || c.path == path) out.push_back(c);
        return out;
    }
    static std::vector<std::string> played2d() {
        std::vector<std::string> out;
        for (const auto& c : pn::AudioMonitor::calls("play2d"))
            out.push_back(c.path);
        return out;
    }

    // Where a node's position lies on the screen.
    static pn::Vec2 onScreen(pn::Node* n) {
        return n->getParent() ? n->getParent()->convertToWorldSpace(n->getPosition())
                              : n->getPosition();
    }
    void tapNode(pn::Node* n) {
        pn::Vec2 p = onScreen(n);
        harness->tap(p.x, p.y);
    }

    // Runs frames until the virtual clock reaches `t`, or for `seconds` more.
    void advanceTo(double t) {
        if (t > harness->time()) harness->advance(t - harness->time());
    }
    void wait(double seconds) { advanceTo(harness->time() + seconds); }
    // How often the simple player was asked to play `path` as an effect.
    static size_t effects(const std::string& path) { return calls("playEffect", path).size(); }
    // The first node below the game matching `pred`.
    pn::Node* findIn(pn::Node* root, const std::function<bool(pn::Node*)>& pred) const {
        return harness->find(pred, root);
    }
    pn::Sprite* spriteOfFrame(const std::string& frame, pn::Node* root = nullptr) const {
        return static_cast<pn::Sprite*>(harness->find(
            [&](pn::Node* n) {
                auto* s = dynamic_cast<pn::Sprite*>(n);
                return s && s->getSpriteFrameName() == frame;
            },
            root));
    }
    // The direct children of `parent` at one z-order that are colour layers (veils, boxes).
    static std::vector<pn::LayerColor*> colourLayersIn(pn::Node* parent, int z) {
        std::vector<pn::LayerColor*> out;
        for (auto* c : parent->getChildren())
            if (auto* l = dynamic_cast<pn::LayerColor*>(c); l && l->getLocalZOrder() == z)
                out.push_back(l);
        return out;
    }

    pn::test::TempDir tmp{"playnest-frame"};  // removed after TearDown's resets
    std::string root, gameDir;
    pn::RecordingHostBridge host;
    std::unique_ptr<pn::test::Harness> harness;
};

// The smallest game with its own test-written game directory.
class FrameTest : public Sandbox {
  protected:
    void SetUp() override {
        Sandbox::SetUp();
        if (HasFatalFailure()) return;
        TestGame::setup = GameSetup();
        pn::UserDefault::getInstance()->setStringForKey("gameKey", key());
        gameDir = "minigame_assets/game_" + key() + "/";
        writeGameFile("strings.json", R"({"opText": "Open", "edText": "The end"})");
        writeGameFile("strings_game.xml", "<dict><key>hello</key><string>Hi</string></dict>");
        for (const char* n :
             {"narr_op.mp3", "narr_op_2.mp3", "narr_op_3.mp3", "narr_ed.mp3", "narr_ed_2.mp3",
              "card_0.mp3", "card_1.mp3", "card_2.mp3", "card_3.mp3", "zubi_main.mp3"})
            writeSound(n, 1.0);
    }

    virtual std::string key() const { return "FrameTest"; }

    // Builds the game with `setup` and runs it; the first frame has run.
    TestGame* start(const GameSetup& s = GameSetup()) {
        TestGame::setup = s;
        auto* scene = pn::Scene::create();
        game = TestGame::create();
        EXPECT_NE(game, nullptr);
        if (game) scene->addChild(game);
        runScene(scene);
        return game;
    }
    std::vector<pn::LayerColor*> colourLayersAt(int z) const { return colourLayersIn(game, z); }

    TestGame* game = nullptr;
};

}  // namespace frame_test
