/*
 * Drives sprite sheets from file to pixel: a test writes a picture and a plist into its own
 * folder, loads the plist through SpriteFrameCache by bare file name, and then looks at the
 * frames, the sprites made from them and, in the last test, the drawn image. The frame and texture
 * caches are singletons that outlive a test, so each test calls resetCaches() and makeDir() before
 * it writes or loads anything. The format table feeds only the first test; the others write sheets
 * of their own.
 */
#include <gtest/gtest.h>

#include "../fixtures/NodeFixtures.h"
#include "core/Scene.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrame.h"
#include "nodes/SpriteFrameCache.h"
#include "nodes/Texture2D.h"
#include "nodes/TextureCache.h"
#include "testing/Harness.h"
#include "testing/Snapshot.h"

using namespace pn;
using nodes_test::plist;

namespace {

struct FrameCase {
    const char* format;
    std::string entry;  // the frame dictionary of "f.png"
};

// The same trimmed, rotated frame written in each sheet format the packers use.
const FrameCase kCases[] = {
    {"0",
     "<key>x</key><integer>4</integer><key>y</key><integer>6</integer>"
     "<key>width</key><integer>10</integer><key>height</key><integer>12</integer>"
     "<key>offsetX</key><real>1.5</real><key>offsetY</key><real>-2</real>"
     "<key>originalWidth</key><integer>16</integer><key>originalHeight</key><integer>-20</"
     "integer>"},
    {"1",
     "<key>frame</key><string>{{4,6},{10,12}}</string><key>offset</key><string>{1.5,-2}</string>"
     "<key>sourceColorRect</key><string>{{4,2},{10,12}}</string>"
     "<key>sourceSize</key><string>{16,20}</string>"},
    {"2",
     "<key>frame</key><string>{{4,6},{10,12}}</string><key>offset</key><string>{1.5,-2}</string>"
     "<key>rotated</key><true/><key>sourceColorRect</key><string>{{4,2},{10,12}}</string>"
     "<key>sourceSize</key><string>{16,20}</string>"},
    {"3",
     "<key>aliases</key><array><string>alias.png</string></array>"
     "<key>spriteOffset</key><string>{1.5,-2}</string><key>spriteSize</key><string>{10,12}</string>"
     "<key>spriteSourceSize</key><string>{16,20}</string>"
     "<key>textureRect</key><string>{{4,6},{10,12}}</string><key>textureRotated</key><true/>"},
};

}  // namespace

TEST(Sheet, ReadsEveryFormat) {
    test::Harness h;
    nodes_test::resetCaches();
    std::string dir = nodes_test::makeDir();
    nodes_test::writeSolid(dir + "/sheet.png", 32, 32, Color4B(255, 0, 0, 255));
    auto* cache = SpriteFrameCache::getInstance();
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string("format ") + c.format);
        // The passes share the name f.png, so a frame left from the previous format could satisfy
        // the lookup below and hide a failed load.
        cache->removeSpriteFrames();
        nodes_test::writeFile(dir + "/s.plist",
                              plist("<key>f.png</key><dict>" + c.entry + "</dict>",
                                    std::string("<key>format</key><integer>") + c.format +
                                        "</integer><key>textureFileName</key><string>sheet.png"
                                        "</string>"));
        cache->addSpriteFramesWithFile("s.plist");
        SpriteFrame* f = cache->getSpriteFrameByName("f.png");
        ASSERT_NE(f, nullptr);
        // The size stays the upright 10 x 12 for the rotated formats too, although such a frame
        // covers 12 x 10 pixels of the sheet.
        EXPECT_EQ(f->getRectInPixels(), Rect(4, 6, 10, 12));
        EXPECT_EQ(f->getOffsetInPixels(), Vec2(1.5f, -2));
        // Format 0 spells the height as -20, so this also checks that the sign is dropped.
        EXPECT_EQ(f->getOriginalSizeInPixels(), Size(16, 20));
        // Formats 0 and 1 have no rotation key in the table and must come out unrotated.
        bool rotated = std::string(c.format) == "2" || std::string(c.format) == "3";
        EXPECT_EQ(f->isRotated(), rotated);
        EXPECT_EQ(f->getTexture()->getPixelsWide(), 32);
        // A sprite's content size is the untrimmed size.
        auto* s = Sprite::createWithSpriteFrameName("f.png");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getContentSize(), Size(16, 20));
        EXPECT_EQ(s->getSpriteFrameName(), "f.png");
    }
    // This can follow the loop only because format 3 is the last row and the cache is cleared at
    // the start of a pass; a row added after it would wipe the alias.
    EXPECT_NE(cache->getSpriteFrameByName("alias.png"), nullptr);  // format 3 aliases
}

// Loads one sheet twice, first with the picture name left to the loader and then with it given,
// and expects neither extra frames nor a second texture.
TEST(Sheet, TextureBesideTheSheetAndLoadingTwice) {
    test::Harness h;
    nodes_test::resetCaches();
    std::string dir = nodes_test::makeDir();
    nodes_test::writeSolid(dir + "/img_game.png", 16, 16, Color4B(0, 0, 255, 255));
    nodes_test::writeFile(dir + "/img_game.plist",
                          plist("<key>a.png</key><dict><key>frame</key><string>{{0,0},{8,8}}"
                                "</string><key>offset</key><string>{0,0}</string><key>rotated</key>"
                                "<false/><key>sourceSize</key><string>{8,8}</string></dict>"
                                "<key>b.png</key><dict><key>frame</key><string>{{8,8},{8,8}}"
                                "</string><key>offset</key><string>{0,0}</string><key>rotated</key>"
                                "<false/><key>sourceSize</key><string>{8,8}</string></dict>",
                                "<key>format</key><integer>2</integer>"));
    auto* cache = SpriteFrameCache::getInstance();
    cache->addSpriteFramesWithFile("img_game.plist");  // no texture name: the .png beside it
    ASSERT_NE(cache->getSpriteFrameByName("a.png"), nullptr);
    auto* sprite = Sprite::createWithSpriteFrameName("b.png");
    ASSERT_NE(sprite, nullptr);
    sprite->retain();
    cache->addSpriteFramesWithFile("img_game.plist", "img_game.png");
    EXPECT_EQ(cache->getSpriteFrameCount(), 2u);
    EXPECT_TRUE(cache->isSpriteFramesWithFileLoaded("img_game.plist"));
    EXPECT_EQ(TextureCache::getInstance()->getTextureCount(), 1u);

    // Emptying the caches leaves the sprite's frame and texture alive.
    long texturesBefore = Texture2D::liveCount();
    cache->removeSpriteFramesFromFile("img_game.plist");
    EXPECT_EQ(cache->findSpriteFrame("a.png"), nullptr);
    TextureCache::getInstance()->removeAllTextures();
    EXPECT_EQ(Texture2D::liveCount(), texturesBefore);
    // (12, 12) lies inside b.png's rectangle, 8 to 15 both ways; reading it shows that the pixels
    // survived, not just the object.
    EXPECT_EQ(sprite->getTexture()->getPixel(12, 12), Color4B(0, 0, 255, 255));
    // release() returns only the reference taken by retain(); the live count drops by one once
    // drain() gives up the pool's reference, and the texture goes with the sprite.
    sprite->release();
    AutoreleasePool::drain();
    EXPECT_EQ(Texture2D::liveCount(), texturesBefore - 1);
}

TEST(Sheet, MissingThingsAreReportedAndGiveNull) {
    test::Harness h;
    nodes_test::resetCaches();
    std::string dir = nodes_test::makeDir();
    auto* cache = SpriteFrameCache::getInstance();
    EXPECT_EQ(cache->getSpriteFrameByName("nope.png"), nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName("nope.png"), nullptr);
    EXPECT_EQ(Sprite::createWithSpriteFrameName("nope.png"), nullptr);
    int lines = 0;
    // The bool adds 0 or 1 per log line. Three lookups of nope.png failed above, two direct and
    // one through Sprite, yet they may leave just one line.
    for (auto& l : h.logs())
        lines += l.find("nope.png") != std::string::npos;
    EXPECT_EQ(lines, 1);  // logged once
    EXPECT_TRUE(nodes_test::audited("frame", "nope.png"));

    EXPECT_EQ(Sprite::create("absent.png"), nullptr);
    EXPECT_TRUE(nodes_test::audited("file", "absent.png"));
    cache->addSpriteFramesWithFile("absent.plist");
    EXPECT_TRUE(nodes_test::audited("file", "absent.plist"));

    // Broken content: not a picture, not XML, nonsense rectangles.
    nodes_test::writeFile(dir + "/junk.png", "not a picture");
    EXPECT_EQ(Sprite::create("junk.png"), nullptr);
    EXPECT_TRUE(nodes_test::audited("file", "junk.png"));
    // A good picture for the two broken plists below, so that a failure there comes from the plist
    // and not from the texture.
    nodes_test::writeSolid(dir + "/ok.png", 4, 4, Color4B::WHITE);
    // The XML stops with its elements still open. No result is checked afterwards; the point is
    // that loading it returns.
    nodes_test::writeFile(dir + "/bad.plist", "<plist><dict><key>frames</key>");
    cache->addSpriteFramesWithFile("bad.plist", "ok.png");
    nodes_test::writeFile(dir + "/neg.plist",
                          plist("<key>n.png</key><dict><key>frame</key><string>{{0,0},{-5,3}}"
                                "</string></dict>",
                                "<key>format</key><integer>2</integer>"));
    cache->addSpriteFramesWithFile("neg.plist", "ok.png");
    EXPECT_EQ(cache->findSpriteFrame("n.png"), nullptr);
    EXPECT_TRUE(h.logged("unusable rectangle"));
}

// A frame stored turned clockwise in the sheet draws exactly like the upright picture, and a
// trimmed frame sits at its offset inside the original box.
TEST(Sheet, RotatedAndTrimmedFramesDrawUpright) {
    test::Harness h;
    nodes_test::resetCaches();
    std::string dir = nodes_test::makeDir();
    // Upright picture 6 x 10: four colour bands from the top so any turn or mirror shows.
    auto upright = [](int x, int y) {
        static const Color4B bands[] = {
            {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
        // For rows 0 to 9, y / 3 runs from 0 to 3: three rows each of red, green and blue, then
        // the single row 9 in yellow.
        Color4B c = bands[std::min(3, y / 3)];
        // The bands look the same from left to right, so only this column gives a horizontal
        // mirror away.
        if (x == 0) c = Color4B(255, 255, 255, 255);  // a white left column
        return c;
    };
    nodes_test::writePng(dir + "/upright.png", 6, 10, upright);
    // The sheet holds it turned clockwise at (2, 1): 10 wide, 6 high.
    nodes_test::writePng(dir + "/packed.png", 16, 8, [&](int x, int y) {
        // Sheet pixel (11, 1) gives sx 9 and sy 0, hence upright pixel (0, 0): the top left corner
        // of the picture is stored at the top right, a clockwise turn.
        int sx = x - 2, sy = y - 1;
        if (sx < 0 || sy < 0 || sx >= 10 || sy >= 6) return Color4B(0, 0, 0, 0);
        // stored (sx, sy) shows upright pixel (sy, 10 - 1 - sx)
        return upright(sy, 9 - sx);
    });
    nodes_test::writeFile(
        dir + "/packed.plist",
        plist("<key>r.png</key><dict><key>frame</key><string>{{2,1},{6,10}}</string>"
              "<key>offset</key><string>{2,-3}</string><key>rotated</key><true/>"
              "<key>sourceSize</key><string>{14,20}</string></dict>",
              "<key>format</key><integer>2</integer><key>textureFileName</key>"
              "<string>packed.png</string>"));
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("packed.plist");
    auto* rotated = Sprite::createWithSpriteFrameName("r.png");
    ASSERT_NE(rotated, nullptr);
    // With the anchor at zero the sprite's box starts at the origin, so the 14 x 20 image covers
    // the whole untrimmed box.
    rotated->setAnchorPoint(Vec2::ZERO);
    Director::getInstance()->setDesignResolutionSize(14, 20);
    Image img = test::renderToImage(rotated, 14, 20);
    // The 6x10 picture centred in 14x20, moved by (2, -3): left 4+2 = 6, bottom 5-3 = 2, so
    // image rows (from the top) 20-2-10 = 8 .. 17.
    Texture2D* ref = TextureCache::getInstance()->addImage("upright.png");
    ASSERT_NE(ref, nullptr);
    int wrong = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 14; ++x) {
            bool inside = x >= 6 && x < 12 && y >= 8 && y < 18;
            // Image and texture are both read with row 0 at the top, so image pixel (6, 8) is
            // compared with upright pixel (0, 0). Outside the picture, transparency is expected.
            Color4B want = inside ? ref->getPixel(x - 6, y - 8) : Color4B(0, 0, 0, 0);
            Color4B got = img.at(x, y);
            // A difference of 2 per channel is allowed for rounding. Bad pixels are counted so
            // that a failure prints one number instead of up to 280 messages.
            if (std::abs(got.r - want.r) > 2 || std::abs(got.g - want.g) > 2 ||
                std::abs(got.b - want.b) > 2 || std::abs(got.a - want.a) > 2)
                ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}
