// Pictures decoded ahead on worker threads: addImage gives exactly the texture it would have
// decoded itself, whenever it asks (before the worker starts, while it decodes, after the
// hand-over), and what cannot be decoded is still reported by addImage as before.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "nodes/Texture2D.h"
#include "nodes/TextureCache.h"
#include "raster/Image.h"
#include "testing/Harness.h"
#include "testing/TestFiles.h"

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
