// Pictures decoded on worker threads, ahead or after the texture is made: addImage gives exactly
// the texture it would have decoded itself, whenever it asks (before the worker starts, while it
// decodes, after the hand-over) and whenever the pixels are first read; what cannot be decoded
// is still reported as before.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "base/Log.h"
#include "core/Scene.h"
#include "nodes/Sprite.h"
#include "nodes/Texture2D.h"
#include "nodes/TextureCache.h"
#include "raster/Image.h"
#include "testing/Harness.h"
#include "testing/Snapshot.h"
#include "testing/TestFiles.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

using namespace pn;

namespace {

// A picture with a pattern of its own and translucent pixels, so premultiplying shows.
std::string picture(const test::TempDir& dir, const std::string& name, int w, int h, int seed) {
    Image img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &img.rgba[(static_cast<size_t>(y) * w + x) * 4];
            p[0] = static_cast<uint8_t>(x * 7 + seed);
            p[1] = static_cast<uint8_t>(y * 5 + seed * 3);
            p[2] = static_cast<uint8_t>((x ^ y) + seed);
            p[3] = static_cast<uint8_t>((x + y) % 3 == 0 ? 255 : 40 + (x * y + seed) % 200);
        }
    std::string path = dir.file(name);
    EXPECT_TRUE(img.savePng(path));
    return path;
}

// A JPEG of a gradient with `preamble` bytes of metadata (an APP1 segment) before its frame
// header.
std::string jpeg(const test::TempDir& dir, const std::string& name, int w, int h, size_t preamble) {
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<uint8_t>(i * 13 / 7);
    std::string bytes;
    stbi_write_jpg_to_func(
        [](void* out, void* data, int n) {
            static_cast<std::string*>(out)->append(static_cast<const char*>(data), n);
        },
        &bytes, w, h, 3, rgb.data(), 90);
    while (preamble > 0) {
        size_t n = std::min<size_t>(preamble, 60000);
        std::string app = "\xFF\xE1";
        app += static_cast<char>((n + 2) >> 8);
        app += static_cast<char>((n + 2) & 0xFF);
        app += std::string(n, 'x');
        bytes.insert(2, app);
        preamble -= n;
    }
    return dir.write(name, bytes);
}

// The texture as decoding the file on the spot gives it.
bool sameAsDecoded(Texture2D* t, const std::string& path) {
    Texture2D* d = Texture2D::createWithFile(path);
    return t && d && t->getPixelsWide() == d->getPixelsWide() &&
           t->getPixelLayout() == d->getPixelLayout() && t->getPixelsHigh() == d->getPixelsHigh() &&
           t->getPath() == path &&
           std::memcmp(t->getPixels(), d->getPixels(),
                       static_cast<size_t>(d->getPixelsWide()) * d->getPixelsHigh() * 4) == 0;
}

// Runs frames until `n` pictures have been handed over (or a few seconds went by).
void waitForHandOver(test::Harness& h, size_t n) {
    auto* cache = TextureCache::getInstance();
    for (int i = 0; i < 500 && cache->getPrefetchedCount() < n; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        h.frames(1);
    }
}

// An empty cache with nothing decoded ahead, and a folder for the pictures.
struct Prefetch : ::testing::Test {
    test::Harness h;
    test::TempDir dir{"prefetch"};
    TextureCache* cache = TextureCache::getInstance();
    Prefetch() {
        cache->removeAllTextures();
        cache->cancelPrefetches();
    }
};

}  // namespace

TEST_F(Prefetch, HandedOverPicturesGiveTheTexturesDecodingWould) {
    std::string a = picture(dir, "a.png", 37, 21, 1), b = picture(dir, "b.png", 64, 64, 2);
    std::string bad = dir.write("bad.png", "not a picture");
    long liveBefore = Texture2D::liveCount();
    cache->prefetch({a, b, bad, dir.file("missing.png"), ""});
    waitForHandOver(h, 2);
    // Handed over as pixels: no texture exists, none is cached, until addImage asks.
    EXPECT_EQ(cache->getPrefetchedCount(), 2u);
    EXPECT_EQ(cache->getTextureCount(), 0u);
    EXPECT_EQ(Texture2D::liveCount(), liveBefore);
    EXPECT_TRUE(h.logs().empty());

    Texture2D* ta = cache->addImage(a);
    EXPECT_TRUE(sameAsDecoded(ta, a));
    EXPECT_EQ(cache->getPrefetchedCount(), 1u);
    EXPECT_EQ(cache->addImage(a), ta);  // cached now
    // A picture the worker could not decode is reported by addImage as without decoding ahead.
    EXPECT_EQ(cache->addImage(bad), nullptr);
    bool reported = false;
    for (const auto& line : h.logs())
        reported = reported || line.find("cannot decode") != std::string::npos;
    EXPECT_TRUE(reported);
    // They wait across removeAllTextures: a story page clears the cache as the next is built.
    cache->removeAllTextures();
    EXPECT_TRUE(sameAsDecoded(cache->addImage(b), b));
    EXPECT_EQ(cache->getPrefetchedCount(), 0u);
}

TEST_F(Prefetch, AskedForBeforeOrWhileTheWorkersDecode) {
    std::vector<std::string> paths;
    for (int i = 0; i < 24; ++i)
        paths.push_back(picture(dir, "p" + std::to_string(i) + ".png", 120, 80, i));
    cache->prefetch(paths);
    // No frame runs: each is taken from the queue, waited for, or taken as decoded.
    for (const auto& p : paths)
        EXPECT_TRUE(sameAsDecoded(cache->addImage(p), p)) << p;
    h.frames(2);  // hand-overs queued meanwhile find their pictures taken
    EXPECT_EQ(cache->getPrefetchedCount(), 0u);
}

TEST_F(Prefetch, OnlyTheLastTwoCallsAreKeptAndCancelDropsAll) {
    std::string a = picture(dir, "a.png", 16, 16, 1), b = picture(dir, "b.png", 16, 16, 2),
                c = picture(dir, "c.png", 16, 16, 3);
    cache->prefetch({a});
    waitForHandOver(h, 1);
    cache->prefetch({b});
    waitForHandOver(h, 2);
    cache->prefetch({c});  // a's call is two calls old now
    waitForHandOver(h, 2);
    h.frames(5);
    EXPECT_EQ(cache->getPrefetchedCount(), 2u);
    cache->cancelPrefetches();
    EXPECT_EQ(cache->getPrefetchedCount(), 0u);
    EXPECT_TRUE(sameAsDecoded(cache->addImage(c), c));
    // Work still queued when the cache goes is abandoned; the workers are joined.
    std::vector<std::string> many(40, b);
    for (int i = 0; i < 40; ++i)
        many[i] = picture(dir, "m" + std::to_string(i) + ".png", 100, 100, i);
    cache->prefetch(many);
    TextureCache::destroyInstance();
    cache = TextureCache::getInstance();
    EXPECT_EQ(cache->getPrefetchedCount(), 0u);
}

TEST_F(Prefetch, PicturesAreMadeOnTheWorkerInTheLayoutAskedFor) {
    std::string a = picture(dir, "a.png", 30, 20, 4);
    std::vector<Color4B> seen[2];
    for (PixelLayout layout : {PixelLayout::RGBA, PixelLayout::ARGB32}) {
        PixelLayout saved = Texture2D::preferredLayout();
        Texture2D::setPreferredLayout(layout);
        cache->prefetch({a});
        waitForHandOver(h, 1);
        ASSERT_EQ(cache->getPrefetchedCount(), 1u);
        Texture2D* t = cache->addImage(a);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->getPixelLayout(), layout);
        EXPECT_TRUE(sameAsDecoded(t, a));
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 30; ++x)
                seen[layout == PixelLayout::RGBA ? 0 : 1].push_back(t->getPixel(x, y));
        cache->removeAllTextures();
        Texture2D::setPreferredLayout(saved);
    }
    EXPECT_EQ(seen[0], seen[1]);  // the same picture either way
}

TEST_F(Prefetch, TexturesAreMadeAtOnceAndTheirPixelsDecodedOnTheWorkers) {
    // PNG, JPEG, and JPEGs whose frame header lies past the first read of the file.
    std::vector<std::string> paths = {
        picture(dir, "a.png", 333, 97, 5), jpeg(dir, "b.jpg", 120, 71, 0),
        jpeg(dir, "c.jpg", 64, 33, 5000), jpeg(dir, "d.jpg", 41, 200, 150000)};
    std::vector<Size> sizes = {{333, 97}, {120, 71}, {64, 33}, {41, 200}};
    for (PixelLayout layout : {PixelLayout::RGBA, PixelLayout::ARGB32}) {
        PixelLayout saved = Texture2D::preferredLayout();
        Texture2D::setPreferredLayout(layout);
        std::vector<Texture2D*> made;
        for (size_t i = 0; i < paths.size(); ++i) {
            Texture2D* t = cache->addImage(paths[i]);
            ASSERT_NE(t, nullptr) << paths[i];
            EXPECT_EQ(t->getContentSizeInPixels(), sizes[i]) << paths[i];
            EXPECT_EQ(t->getPixelLayout(), layout);
            made.push_back(t);
        }
        // Read at once (waiting for the workers) or after they are done: the same pixels.
        EXPECT_TRUE(sameAsDecoded(made[0], paths[0]));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (size_t i = 1; i < paths.size(); ++i)
            EXPECT_TRUE(sameAsDecoded(made[i], paths[i])) << paths[i];
        for (Texture2D* t : made)
            EXPECT_FALSE(t->isDecodePending());
        cache->removeAllTextures();
        Texture2D::setPreferredLayout(saved);
    }
    EXPECT_TRUE(h.logs().empty());
}

TEST_F(Prefetch, APictureBrokenPastItsHeaderIsReportedWhenItsPixelsAreNeeded) {
    std::string whole = test::readFile(picture(dir, "whole.png", 50, 40, 7));
    std::string cut = dir.write("cut.png", whole.substr(0, 60));  // the header and no more
    AssetAudit::clear();
    Texture2D* t = cache->addImage(cut);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getPixelsWide(), 50);
    EXPECT_EQ(t->getPixelsHigh(), 40);
    EXPECT_TRUE(h.logs().empty());
    EXPECT_EQ(t->getPixel(10, 10), Color4B(0, 0, 0, 0));  // transparent, as drawing nothing
    bool logged = false;
    for (const auto& line : h.logs())
        logged = logged || (line.find("cannot decode") != std::string::npos &&
                            line.find("cut.png") != std::string::npos);
    EXPECT_TRUE(logged);
    auto missing = AssetAudit::missing();
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].kind, "file");
    EXPECT_EQ(missing[0].name, cut);
    // Not a picture from its first bytes: no texture, as before.
    EXPECT_EQ(cache->addImage(dir.write("text.png", std::string(5000, 'x'))), nullptr);
    AssetAudit::clear();
}

TEST_F(Prefetch, TexturesLetGoWhileTheirPixelsAreStillDecoding) {
    long liveBefore = Texture2D::liveCount();
    std::vector<std::string> paths;
    for (int i = 0; i < 16; ++i)
        paths.push_back(picture(dir, "big" + std::to_string(i) + ".png", 700, 500, i));
    for (int round = 0; round < 3; ++round) {
        if (round == 1) cache->prefetch(paths);
        for (const auto& p : paths)
            ASSERT_NE(cache->addImage(p), nullptr);
        cache->removeAllTextures();  // queued, running and finished decodes are all dropped
        EXPECT_EQ(Texture2D::liveCount(), liveBefore);
    }
    cache->prefetch(paths);
    cache->cancelPrefetches();
    h.frames(3);
    EXPECT_EQ(cache->getPrefetchedCount(), 0u);

    // Let go once decoded but never used, and once drawn (the renderer wraps the pixels): the
    // pixels go on a worker, and pictures made again are whole.
    for (bool drawn : {false, true}) {
        std::vector<Texture2D*> made;
        for (const auto& p : paths)
            made.push_back(cache->addImage(p));
        for (int i = 0; i < 400; ++i) {
            bool done = true;
            for (Texture2D* t : made)
                done = done && t->isDecodeDone();
            if (done) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (drawn) {
            auto* scene = Scene::create();
            for (Texture2D* t : made)
                scene->addChild(Sprite::createWithTexture(t));
            test::renderToImage(scene);
        }
        cache->removeAllTextures();
        h.frames(1);  // the scene and its sprites go
        EXPECT_EQ(Texture2D::liveCount(), liveBefore);
    }
    for (size_t i = 0; i < paths.size(); i += 5)
        EXPECT_TRUE(sameAsDecoded(cache->addImage(paths[i]), paths[i])) << paths[i];
    EXPECT_TRUE(h.logs().empty());
}
