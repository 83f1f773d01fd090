// A sandbox for shell tests: private writable directory, asset root and settings store, a fresh
// Util and a headless harness.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "audio/SimpleAudioEngine.h"
#include "platform/FileUtils.h"
#include "raster/Image.h"
#include "platform/UserDefault.h"
#include "content/MyDownloader.h"
#include "common/Util.h"
#include "testing/Harness.h"
#include "testing/TestFiles.h"

namespace fs = std::filesystem;

class ShellSandbox : public ::testing::Test {
  protected:
    void SetUp() override {
        root = tmp.path();
        assets = root + "/assets/";
        writable = root + "/writable/";
        fs::create_directories(assets + "minigame_assets");
        fs::create_directories(writable);
        auto* fu = pn::FileUtils::getInstance();
        fu->reset();
        fu->setDefaultResourceRoot(assets);
        fu->setWritablePath(writable);
        auto* ud = pn::UserDefault::getInstance();
        ud->setStorePath(root + "/UserDefault.xml");
        ud->reset();
        pn::Util::resetForTests();
        harness = std::make_unique<pn::test::Harness>();
    }
    void TearDown() override {
        harness.reset();
        // A launch may have started a download; its worker is cancelled with the scene and must
        // end before the sandbox it writes into goes away.
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (pn::MyDownloader::runningWorkers() > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(pn::MyDownloader::runningWorkers(), 0) << "a download worker outlived its test";
        pn::Util::resetForTests();
        pn::UserDefault::getInstance()->reset();
        pn::FileUtils::getInstance()->reset();
    }
    void writeAsset(const std::string& relative, const std::string& content) {
        tmp.write("assets/" + relative, content);
    }
    // A real font covering Hangul under the name the scenes use.
    void installFont() {
        fs::copy_file("/usr/share/fonts/truetype/nanum/NanumGothic.ttf",
                      assets + "minigame_assets/myfont.ttf", fs::copy_options::overwrite_existing);
    }

    // The loading screen's sheet: four frames of 64 x 32 side by side, and its background.
    void installLoadingSheet() {
        pn::Image img(256, 32);
        for (size_t i = 0; i < img.rgba.size(); ++i)
            img.rgba[i] = 200;
        img.savePng(assets + "minigame_assets/img_loading.png");
        std::string frames;
        const char* names[] = {"load_1.png", "load_2.png", "load_3.png", "load_bar.png"};
        for (int i = 0; i < 4; ++i)
            frames += std::string("<key>") + names[i] + "</key><dict><key>frame</key><string>{{" +
                      std::to_string(i * 64) +
                      ",0},{64,32}}</string><key>offset</key><string>{0,0}</string>"
                      "<key>rotated</key><false/><key>sourceSize</key><string>{64,32}</string>"
                      "</dict>";
        writeAsset("minigame_assets/img_loading.plist",
                   "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>frames</key><dict>" +
                       frames +
                       "</dict><key>metadata</key><dict><key>format</key><integer>2</integer>"
                       "</dict></dict></plist>");
    }

    pn::test::TempDir tmp{"playnest-shell"};  // removed after TearDown's resets
    std::string root, assets, writable;
    std::unique_ptr<pn::test::Harness> harness;
};
