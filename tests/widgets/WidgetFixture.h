// Shared set-up of the widget scene tests: a sandboxed asset root holding the small pictures of
// tests/data/widgets and a real Hangul-covering TrueType font, a fresh Util, recorded sounds and
// a running scene driven by the harness.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "audio/AudioMonitor.h"
#include "core/Scene.h"
#include "nodes/SpriteFrameCache.h"
#include "nodes/TextureCache.h"
#include "platform/FileUtils.h"
#include "platform/UserDefault.h"
#include "common/Util.h"
#include "testing/Harness.h"
#include "testing/TestFiles.h"

namespace widgets_test {

namespace fs = std::filesystem;

inline std::string systemFont() {
    for (const char* p : {"/usr/share/fonts/truetype/nanum/NanumGothic.ttf",
                          "/usr/share/fonts/truetype/nanum/NanumBarunGothic.ttf"})
        if (fs::exists(p)) return p;
    return "";
}

class WidgetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string font = systemFont();
        ASSERT_FALSE(font.empty()) << "the Nanum fonts (Debian fonts-nanum) are needed";
        sandbox = tmp.path();
        fs::create_directories(sandbox / "minigame_assets");
        fs::create_directories(sandbox / "writable");
        for (const char* name : {"myfont.ttf", "myfont1.ttf"})
            fs::create_symlink(font, sandbox / "minigame_assets" / name);

        auto* files = pn::FileUtils::getInstance();
        files->reset();
        files->setWritablePath((sandbox / "writable").string());
        files->setDefaultResourceRoot(std::string(PLAYNEST_TEST_DATA) + "/widgets/");
        files->addSearchPath(sandbox.string());
        // Short names such as "sound/ui_base_2.mp3" live under minigame_assets/.
        files->addSearchPath(std::string(PLAYNEST_TEST_DATA) + "/widgets/minigame_assets/");

        pn::AudioMonitor::reset();
        pn::Util::resetForTests();
        pn::Util::getInstance();

        harness = std::make_unique<pn::test::Harness>(clockSeconds());
        pn::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(
            "minigame_assets/img_box.plist");
        scene = pn::Scene::create();
        harness->run(scene);
        harness->frames(1);
    }

    void TearDown() override {
        harness.reset();
        pn::SpriteFrameCache::getInstance()->removeSpriteFrames();
        pn::TextureCache::getInstance()->removeAllTextures();
        pn::AudioMonitor::reset();
        pn::Util::resetForTests();
        pn::FileUtils::getInstance()->reset();
    }

    virtual long clockSeconds() const { return 1700000000; }

    // Effects the simple player was asked to play, in order.
    static std::vector<pn::AudioCall> effects(const std::string& path) {
        std::vector<pn::AudioCall> out;
        for (const auto& c : pn::AudioMonitor::calls("playEffect"))
            if (c.path == path) out.push_back(c);
        return out;
    }

    pn::test::TempDir tmp{"pn_widgets"};  // removed after TearDown's resets
    fs::path sandbox;
    std::unique_ptr<pn::test::Harness> harness;
    pn::Scene* scene = nullptr;
};

}  // namespace widgets_test
