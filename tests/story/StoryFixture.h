// Shared set-up of the story scene tests: a sandbox story "TestStory" whose page files each test
// writes itself, while its skeletons, pictures and sounds are those of the generated demo story
// (fox, bird and owl), plus the demo's shared files; a fresh settings store, Util and audio
// record, and a headless harness.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio/AudioMonitor.h"
#include "core/Director.h"
#include "core/Scene.h"
#include "nodes/Animation.h"
#include "nodes/SpriteFrameCache.h"
#include "nodes/TextureCache.h"
#include "platform/FileUtils.h"
#include "platform/UserDefault.h"
#include "common/Util.h"
#include "skeleton/SkeletonAnimation.h"
#include "skeleton/SkeletonData.h"
#include "story/StoryScene.h"
#include "testing/Harness.h"
#include "testing/TestFiles.h"

namespace story_test {

namespace fs = std::filesystem;

inline const std::string kStory = "minigame_assets/TestStory/";

class StoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        demo = fs::path(PN_DEMO);
        if (!fs::exists(demo / "minigame_assets/Aesop_grape/fox.json"))
            GTEST_SKIP() << "the demo content is not generated (target demo_content)";
        sandbox = tmp.path();
        const fs::path dir = sandbox / "minigame_assets/TestStory";
        fs::create_directories(dir);
        for (const auto& e : fs::directory_iterator(demo / "minigame_assets/Aesop_grape")) {
            const std::string name = e.path().filename().string();
            if (name.rfind("story", 0) == 0 && name.find("_data.json") != std::string::npos)
                continue;
            fs::create_symlink(e.path(), dir / name);
        }
        for (int n = 9; n <= 12; ++n)
            fs::create_symlink(demo / "minigame_assets/Aesop_grape/narr_1.mp3",
                               dir / ("narr_" + std::to_string(n) + ".mp3"));

        auto* files = pn::FileUtils::getInstance();
        files->reset();
        files->setDefaultResourceRoot(sandbox.string());
        files->setWritablePath((sandbox / "writable").string());
        files->addSearchPath(demo.string());
        files->addSearchPath((demo / "minigame_assets").string());
        auto* ud = pn::UserDefault::getInstance();
        ud->setStorePath((sandbox / "UserDefault.xml").string());
        ud->reset();
        ud->setStringForKey("gameKey", "TestStory");
        ud->setBoolForKey("isSever", false);
        ud->setBoolForKey("isStoryTutorial", true);
        ud->flush();

        pn::AudioMonitor::reset();
        pn::Util::resetForTests();
        pn::Util::getInstance();
        harness = std::make_unique<pn::test::Harness>();
        // What the title scene loads before the first page.
        auto* frames = pn::SpriteFrameCache::getInstance();
        frames->addSpriteFramesWithFile("minigame_assets/img_icon.plist");
        frames->addSpriteFramesWithFile("minigame_assets/img_effect.plist");
        std::vector<pn::SpriteFrame*> stars;
        for (int i = 0; i < 10; ++i)
            if (auto* f = frames->getSpriteFrameByName("effectStar" + std::to_string(i) + ".png"))
                stars.push_back(f);
        pn::AnimationCache::getInstance()->addAnimation(
            pn::Animation::createWithSpriteFrames(stars, 0.05f), "effect_anim");
    }

    void TearDown() override {
        harness.reset();
        pn::AnimationCache::getInstance()->removeAll();
        pn::SpriteFrameCache::getInstance()->removeSpriteFrames();
        pn::TextureCache::getInstance()->removeAllTextures();
        pn::AudioMonitor::reset();
        // The faces live as long as the process; a test's process-like life ends here.
        for (auto*& face : pn::Util::getInstance()->faceAttachments)
            pn::safeRelease(face);
        pn::Util::resetForTests();
        pn::UserDefault::getInstance()->reset();
        pn::FileUtils::getInstance()->reset();
    }

    void writePage(int n, const std::string& json) {
        std::ofstream(sandbox / "minigame_assets/TestStory" /
                      ("story" + std::to_string(n) + "_data.json"))
            << json;
    }
    // A page with only a background, for stories whose other pages do not matter.
    void writePlainPages(int total, int music = 1) {
        for (int n = 1; n <= total; ++n)
            writePage(n, "{\"total\": " + std::to_string(total) +
                             ", \"music\": " + std::to_string(music) +
                             ", \"back\": \"back_2.jpg\", \"backVar\": 0, \"weather\": 0}");
    }

    // Builds page `n` with its prepared next page, shows it and starts it.
    pn::StoryScene* show(int n) {
        pn::StoryScene* page = pn::StoryScene::create(n);
        if (n < page->getPageCount()) page->setNextPage(pn::StoryScene::create(n + 1));
        auto* scene = pn::Scene::create();
        scene->addChild(page);
        harness->run(scene);
        page->startScene();
        harness->frames(1);
        return page;
    }

    // The page the running scene shows (null during a transition).
    pn::StoryScene* shownPage() const {
        pn::Scene* s = harness->scene();
        if (!s || harness->director()->isInTransition() || s->getChildren().empty()) return nullptr;
        return dynamic_cast<pn::StoryScene*>(s->getChildren().at(0));
    }

    // Advances frame by frame until `done` holds (at most `limit` seconds); returns the time.
    template <class F>
    double until(F done, double limit = 30) {
        const double start = harness->time();
        while (!done() && harness->time() - start < limit)
            harness->frames(1);
        return harness->time();
    }

    static std::vector<pn::AudioCall> effects(const std::string& path) {
        std::vector<pn::AudioCall> out;
        for (const auto& c : pn::AudioMonitor::calls("playEffect"))
            if (c.path == path) out.push_back(c);
        return out;
    }
    static size_t defaultSounds() { return effects(pn::StoryScene::kDefaultTouchSound).size(); }

    static std::string current(pn::SkeletonAnimation* c) {
        auto anims = c->currentAnimations();
        return anims.count(0) ? anims[0] : "";
    }

    // The centre of a character's box in page coordinates.
    static pn::Vec2 centreOf(pn::Node* n) {
        pn::Rect r = n->getBoundingBox();
        return n->getParent()->convertToWorldSpace(pn::Vec2(r.getMidX(), r.getMidY()));
    }

    pn::test::TempDir tmp{"pn_story"};  // removed after TearDown's resets
    fs::path demo, sandbox;
    std::unique_ptr<pn::test::Harness> harness;
};

// Page-file text for one character.
inline std::string character(const std::string& name, float x, float y, const std::string& extra,
                             const std::string& second = "jump", int secondVar = 0,
                             const std::string& first = "stand") {
    return "{\"name\": \"" + name + "\", \"x\": " + std::to_string(x) +
           ", \"y\": " + std::to_string(y) + ", \"z\": 1, \"first\": \"" + first +
           "\", \"firstVar\": -1, \"second\": \"" + second +
           "\", \"secondVar\": " + std::to_string(secondVar) + ", \"type\": 0" +
           (extra.empty() ? "" : ", " + extra) + "}";
}

}  // namespace story_test
