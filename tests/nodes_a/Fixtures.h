// Small pictures and sheets written by the tests themselves into a private folder.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Log.h"
#include "nodes/Animation.h"
#include "nodes/SpriteFrameCache.h"
#include "nodes/Texture2D.h"
#include "nodes/TextureCache.h"
#include "platform/FileUtils.h"
#include "raster/Image.h"
#include "testing/TestFiles.h"

namespace fixtures {

inline const char* kFont = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";

// A fresh folder for one test, made the only file search root; removed when the program ends.
inline std::string makeDir() {
    static std::vector<std::unique_ptr<pn::test::TempDir>> made;
    made.push_back(std::make_unique<pn::test::TempDir>("pn_nodes"));
    const std::string& dir = made.back()->path();
    pn::FileUtils::getInstance()->setSearchPaths({dir});
    return dir;
}

// A texture of one colour, made in memory (straight RGBA colour, stored premultiplied).
inline pn::Texture2D* solidTexture(int w, int h, pn::Color4B c) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = c.r;
        px[i + 1] = c.g;
        px[i + 2] = c.b;
        px[i + 3] = c.a;
    }
    auto* t = pn::Texture2D::create();
    t->initWithData(px.data(), w, h, false);
    return t;
}

inline void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A picture whose pixels come from `fn(x, y)` (straight RGBA, y from the top).
inline void writePng(const std::string& path, int w, int h,
                     const std::function<pn::Color4B(int, int)>& fn) {
    pn::Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            pn::Color4B c = fn(x, y);
            uint8_t* p = &img.rgba[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    ASSERT_TRUE(img.savePng(path));
}

inline void writeSolid(const std::string& path, int w, int h, pn::Color4B c) {
    writePng(path, w, h, [c](int, int) { return c; });
}

inline std::string plist(const std::string& frames, const std::string& metadata) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict><key>frames</key><dict>" +
           frames + "</dict><key>metadata</key><dict>" + metadata + "</dict></dict></plist>\n";
}

// Empties every cache the node tests touch, so each test starts clean.
inline void resetCaches() {
    pn::SpriteFrameCache::getInstance()->removeSpriteFrames();
    pn::TextureCache::getInstance()->removeAllTextures();
    pn::AnimationCache::getInstance()->removeAll();
    pn::AssetAudit::clear();
}

inline bool audited(const std::string& kind, const std::string& name) {
    for (auto& m : pn::AssetAudit::missing())
        if (m.kind == kind && m.name == name) return true;
    return false;
}

}  // namespace fixtures
