// Background modes 3 to 7: where the picture starts, the copy that lies underneath, the
// vertical loops, and the one pan that the first tap on a character starts.
#include "StoryFixture.h"
#include "nodes/Sprite.h"

using namespace pn;
using namespace story_test;

namespace {

constexpr float kW = 1024, kH = 614;
constexpr float kBackTime = 2;

struct Mode {
    int backVar;
    const char* back;  // a demo picture larger than the window in the direction that moves
    // Lower-left corner at the start and after the first tap's pan, from the picture size.
    Vec2 (*start)(Size);
    Vec2 (*panned)(Size);
};

const Mode kModes[] = {
    {3, "back_4.jpg", [](Size p) { return Vec2(kW - p.width, 0); },
     [](Size p) { return Vec2(2 * (kW - p.width), 0); }},
    {4, "back_5.jpg", [](Size) { return Vec2(0, 0); }, nullptr},
    {5, "back_6.jpg", [](Size) { return Vec2(0, 0); }, nullptr},
    {6, "back_7.jpg", [](Size) { return Vec2(0, 0); },
     [](Size p) { return Vec2(0, kH - p.height); }},
    {7, "back_8.jpg", [](Size p) { return Vec2(0, kH - p.height); },
     [](Size) { return Vec2(0, 0); }},
};

std::string pageWith(const Mode& m, const std::string& extra = "") {
    return R"({"total": 1, "music": 1, "weather": 0, "back": ")" + std::string(m.back) +
           R"(", "backVar": )" + std::to_string(m.backVar) + R"(, "backTime": 2, "char": {"0": )" +
           character("fox", 300, 470, "") + R"(, "1": )" + character("owl", 750, 470, "") + "}" +
           extra + "}";
}

Vec2 lowerLeft(Node* n) {
    const Size s = n->getContentSize();
    return n->getPosition() -
           Vec2(s.width * n->getAnchorPoint().x, s.height * n->getAnchorPoint().y);
}

void expectAt(Node* n, Vec2 want, const char* what) {
    const Vec2 at = lowerLeft(n);
    EXPECT_NEAR(at.x, want.x, 0.5f) << what;
    EXPECT_NEAR(at.y, want.y, 0.5f) << what;
}

}  // namespace

TEST_F(StoryTest, BackgroundModesStartInPlaceOverACopyAndPanOnceOnTheFirstTap) {
    for (const Mode& m : kModes) {
        SCOPED_TRACE("backVar " + std::to_string(m.backVar));
        writePage(1, pageWith(m));
        StoryScene* page = show(1);
        Sprite* picture = page->getBackPicture();
        ASSERT_NE(picture, nullptr);
        const Size size = picture->getContentSize();
        ASSERT_TRUE(size.width > kW || size.height > kH) << m.back;
        expectAt(picture, m.start(size), "start");

        // The copy underneath covers the window wherever the picture leaves it bare.
        auto* under = dynamic_cast<Sprite*>(page->getBackLayer()->getChildByTag(-4));
        ASSERT_NE(under, nullptr);
        EXPECT_EQ(under->getTexture(), picture->getTexture());
        EXPECT_LT(under->getLocalZOrder(), picture->getLocalZOrder());
        expectAt(under, Vec2(0, 0), "copy underneath");

        Node* loopCopy = page->getBackLayer()->getChildByTag(-3);
        if (!m.panned) {
            // The vertical loops: a second copy above (down the screen) or below (up), and
            // half a picture height travelled in half the loop time; taps pan nothing.
            ASSERT_NE(loopCopy, nullptr);
            const float dir = m.backVar == 4 ? 1 : -1;
            expectAt(loopCopy, Vec2(0, dir * size.height), "loop copy");
            EXPECT_EQ(page->getPendingBackPan(), 0);
            harness->advance(kBackTime / 2);
            expectAt(picture, Vec2(0, -dir * size.height / 2), "loop, half way");
            expectAt(loopCopy, Vec2(0, dir * size.height / 2), "loop copy, half way");
            continue;
        }
        EXPECT_EQ(loopCopy, nullptr);
        EXPECT_GT(page->getPendingBackPan(), 0);
        harness->advance(1.0);
        expectAt(picture, m.start(size), "still before a tap");

        const Vec2 fox = centreOf(page->getCharacters().at(0));
        harness->tap(fox.x, fox.y);
        EXPECT_EQ(page->getPendingBackPan(), 0);
        harness->advance(kBackTime / 2);
        expectAt(picture, (m.start(size) + m.panned(size)) / 2, "half way");
        harness->advance(kBackTime / 2 + 0.1);
        expectAt(picture, m.panned(size), "panned");

        // Only the first tap pans.
        const Vec2 owl = centreOf(page->getCharacters().at(1));
        harness->tap(owl.x, owl.y);
        harness->advance(kBackTime + 0.1);
        expectAt(picture, m.panned(size), "after a second tap");
        expectAt(under, Vec2(0, 0), "copy underneath after the pan");
    }
}

// Taps through tap regions do not start the pan: it waits for a page without regions.
TEST_F(StoryTest, TapRegionsLeaveTheFirstTapPanPending) {
    const Mode& m = kModes[3];
    ASSERT_EQ(m.backVar, 6);
    writePage(1, pageWith(m, R"(, "touch": {"0": {"index": 0, "action": "jump", "actionVar": 0,
        "left": 0, "top": 0, "right": 1024, "bottom": 614}})"));
    StoryScene* page = show(1);
    Sprite* picture = page->getBackPicture();
    const Vec2 fox = centreOf(page->getCharacters().at(0));
    harness->tap(fox.x, fox.y);
    harness->advance(0.1);
    EXPECT_EQ(current(page->getCharacters().at(0)), "jump");
    harness->advance(kBackTime);
    EXPECT_GT(page->getPendingBackPan(), 0);
    expectAt(picture, m.start(picture->getContentSize()), "after a region tap");
}
