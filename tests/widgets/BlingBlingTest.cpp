#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <set>

#include "WidgetFixture.h"
#include "base/Clock.h"
#include "nodes/Sprite.h"
#include "widgets/BlingBling.h"

using namespace pn;
using widgets_test::WidgetTest;

namespace {

class BlingBlingTest : public WidgetTest {
  protected:
    BlingBling* make(Size size, int type, float scale, float delay, bool sound) {
        BlingBling* b = BlingBling::create(size, type, scale, delay, sound);
        EXPECT_NE(b, nullptr);
        b->setPosition(100, 100);
        scene->addChild(b);
        return b;
    }
};

TEST_F(BlingBlingTest, SparkleCountsFollowTheArea) {
    struct Case {
        Size size;
        int type;
        int count;
    };
    const Case cases[] = {
        {{100, 100}, BlingBling::kTwinkle, 9},
        {{300, 200}, BlingBling::kTwinkle, 35},
        {{49, 49}, BlingBling::kTwinkle, 1},
        {{140, 140}, BlingBling::kBurst, 16},
        {{69, 69}, BlingBling::kBurst, 4},
        {{300, 200}, BlingBling::kBurst, 24},
        {{300, 200}, 3, 0},
        {{300, 200}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.size.width << "x" << c.size.height << " type " << c.type);
        BlingBling* b = make(c.size, c.type, 1, 0, true);
        EXPECT_EQ(b->getContentSize(), c.size);
        EXPECT_EQ(static_cast<int>(b->getSparkles().size()), c.count);
        EXPECT_EQ(static_cast<int>(b->getChildrenCount()), c.count);
    }
    // The empty kinds never sound.
    harness->advance(1);
    EXPECT_EQ(AudioMonitor::calls("playEffect").size(), 6u);
}

TEST_F(BlingBlingTest, TwinkleStarsOnTheGridFadeInOneByOneAndLeave) {
    const Size area(300, 200);
    const float scale = 2.0f, delay = 0.5f;
    BlingBling* b = make(area, BlingBling::kTwinkle, scale, delay, true);
    const auto& stars = b->getSparkles();
    ASSERT_EQ(stars.size(), 35u);
    std::set<float> scales;
    for (Sprite* s : stars) {
        const Vec2 p = s->getPosition();
        // Steps of int(300 * 0.05) = 15 and int(200 * 0.05) = 10, 21 of each.
        EXPECT_EQ(std::fmod(p.x, 15.0f), 0) << p.x;
        EXPECT_EQ(std::fmod(p.y, 10.0f), 0) << p.y;
        EXPECT_LE(p.x, 300);
        EXPECT_LE(p.y, 200);
        EXPECT_EQ(s->getOpacity(), 0);
        EXPECT_EQ(s->getAnchorPoint(), Vec2(0.5f, 0.5f));
        scales.insert(std::round(s->getScale() * 100) / 100);
    }
    for (float sc : scales) {
        const float k = (sc - 0.3f) / (0.1f * scale);
        EXPECT_NEAR(k, std::round(k), 1e-3) << sc;
        EXPECT_GE(std::round(k), 0);
        EXPECT_LE(std::round(k), 4);
    }
    EXPECT_GE(scales.size(), 3u);  // 35 draws from five sizes

    // Nothing shows during the delay; the sound comes when the stars start.
    harness->advance(delay - 1.0 / 60);
    for (Sprite* s : stars)
        EXPECT_EQ(s->getOpacity(), 0);
    EXPECT_TRUE(effects(BlingBling::kTwinkleSound).empty());
    harness->frames(1);
    ASSERT_EQ(effects(BlingBling::kTwinkleSound).size(), 1u);
    EXPECT_NEAR(effects(BlingBling::kTwinkleSound)[0].time, delay, 1.5 / 60);

    // Star i fades in over i x 0.025 s, then out over 0.3 s. 32 frames after the delay stars
    // 0-9 are gone, star 20 is fading out and star 34 still fading in.
    harness->frames(32);
    EXPECT_EQ(b->getChildrenCount(), 25u);
    EXPECT_GT(stars.at(20)->getOpacity(), 200);
    EXPECT_LT(stars.at(20)->getOpacity(), 255);
    EXPECT_GT(stars.at(34)->getOpacity(), 0);
    EXPECT_LT(stars.at(34)->getOpacity(), 200);
    EXPECT_EQ(stars.at(34)->getParent(), b);

    // All gone after delay + 34 x 0.025 + 0.3; the node itself stays, empty.
    harness->advance(34 * 0.025 + 0.3 - 32.0 / 60 - 2.0 / 60);
    EXPECT_EQ(stars.at(34)->getParent(), b);
    harness->advance(3.0 / 60);
    EXPECT_EQ(b->getChildrenCount(), 0u);
    EXPECT_EQ(b->getParent(), scene);
    EXPECT_EQ(stars.size(), 35u);
}

TEST_F(BlingBlingTest, SameSecondRepeatsThePattern) {
    BlingBling* a = make({400, 300}, BlingBling::kTwinkle, 1, 0, false);
    BlingBling* b = make({400, 300}, BlingBling::kTwinkle, 1, 0, false);
    ASSERT_EQ(a->getSparkles().size(), b->getSparkles().size());
    for (size_t i = 0; i < a->getSparkles().size(); ++i) {
        EXPECT_EQ(a->getSparkles().at(i)->getPosition(), b->getSparkles().at(i)->getPosition());
        EXPECT_EQ(a->getSparkles().at(i)->getScale(), b->getSparkles().at(i)->getScale());
    }
    // The twinkle reseeded the scene's generator from the clock.
    srand48(pn::Clock::nowSeconds());
    std::vector<long> fresh;
    for (int i = 0; i < 3 * 63; ++i)
        fresh.push_back(lrand48());
    const long next = lrand48();
    make({400, 300}, BlingBling::kTwinkle, 1, 0, false);
    EXPECT_EQ(lrand48(), next);
}

// The eight directions, in their order before the shuffle.
const std::array<Vec2, 8> kDirections = {Vec2(-1, 0), Vec2(1, 0),  Vec2(0, 1),  Vec2(0, -1),
                                         Vec2(1, 1),  Vec2(1, -1), Vec2(-1, 1), Vec2(-1, -1)};

// The direction (index into kDirections) a displacement over `area` came from.
int directionOf(Vec2 displacement, Size area) {
    const Vec2 d(displacement.x / area.width, displacement.y / area.height);
    int best = -1;
    float bestDist = 1e9f;
    for (int k = 0; k < 8; ++k) {
        Vec2 u = kDirections[static_cast<size_t>(k)];
        const float len = std::sqrt(u.x * u.x + u.y * u.y);
        u = Vec2(u.x / len, u.y / len);
        const float dist = std::hypot(d.x - u.x, d.y - u.y);
        if (dist < bestDist) {
            bestDist = dist;
            best = k;
        }
    }
    // The jitter moves each axis by at most 0.1.
    EXPECT_LE(bestDist, 0.1415f);
    return best;
}

TEST_F(BlingBlingTest, BurstReusesEightShuffledDirections) {
    const Size area(140, 140);
    const float delay = 1.0f;
    BlingBling* b = make(area, BlingBling::kBurst, 1, delay, true);
    const auto& sparks = b->getSparkles();
    ASSERT_EQ(sparks.size(), 16u);
    for (Sprite* s : sparks) {
        EXPECT_EQ(s->getPosition(), Vec2(70, 70));
        const float sc = s->getScale();
        EXPECT_TRUE(std::fabs(sc - 0.4f) < 1e-5 || std::fabs(sc - 0.5f) < 1e-5 ||
                    std::fabs(sc - 0.6f) < 1e-5)
            << sc;
    }

    // The sound and the flight start together after the delay.
    harness->advance(delay - 1.0 / 60);
    EXPECT_TRUE(effects(BlingBling::kBurstSound).empty());
    for (Sprite* s : sparks)
        EXPECT_EQ(s->getPosition(), Vec2(70, 70));
    harness->frames(2);
    ASSERT_EQ(effects(BlingBling::kBurstSound).size(), 1u);
    EXPECT_NEAR(effects(BlingBling::kBurstSound)[0].time, delay, 1.5 / 60);

    // Longest flight: a jittered diagonal (0.807, 0.807) x 140 at 200 points/s, after a wait of
    // at most 0.2 s.
    const double longest = std::hypot(0.8071 * 140, 0.8071 * 140) / 200 + 0.2;
    harness->advance(longest + 0.05);
    EXPECT_EQ(b->getChildrenCount(), 0u);

    std::vector<int> dirs;
    for (Sprite* s : sparks)
        dirs.push_back(directionOf(s->getPosition() - Vec2(70, 70), area));
    // Sparkles 0-7 take each direction once, and 8-15 repeat them in the same order.
    EXPECT_EQ(std::set<int>(dirs.begin(), dirs.begin() + 8).size(), 8u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(dirs[i], dirs[i + 8]) << i;
    for (Sprite* s : sparks) {
        EXPECT_EQ(s->getOpacity(), 0);
        EXPECT_FLOAT_EQ(std::fabs(s->getRotation()), 180.0f);
    }

    // The order is the forward-pass shuffle driven by the generator seeded from the clock.
    srand48(pn::Clock::nowSeconds());
    std::array<int, 8> order = {0, 1, 2, 3, 4, 5, 6, 7};
    for (size_t k = 1; k < 8; ++k)
        std::swap(order[k], order[static_cast<size_t>(lrand48()) % (k + 1)]);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(dirs[i], order[i]) << i;
}

TEST_F(BlingBlingTest, PauseFreezesAndColourReachesEverySparkle) {
    BlingBling* b = make({280, 140}, BlingBling::kBurst, 1, 0, false);
    harness->advance(0.4);
    std::vector<Vec2> at;
    for (Sprite* s : b->getSparkles())
        at.push_back(s->getPosition());
    b->pauseBlingAction();
    harness->advance(2);
    for (size_t i = 0; i < at.size(); ++i)
        EXPECT_EQ(b->getSparkles().at(i)->getPosition(), at[i]);
    EXPECT_EQ(b->getChildrenCount(), b->getSparkles().size());  // frozen on screen

    // Sparkles that have already removed themselves still take the colour.
    BlingBling* done = make({100, 100}, BlingBling::kTwinkle, 1, 0, false);
    harness->advance(1);
    ASSERT_EQ(done->getChildrenCount(), 0u);
    done->setBlingColor(Color3B(255, 0, 128));
    for (Sprite* s : done->getSparkles())
        EXPECT_EQ(s->getColor(), Color3B(255, 0, 128));
}

TEST_F(BlingBlingTest, BadSizeAndDelayFallBackToNothing) {
    BlingBling* b = make({-300, 200}, BlingBling::kTwinkle, 1, -2, true);
    EXPECT_TRUE(harness->logged("BlingBling: bad size"));
    EXPECT_TRUE(harness->logged("BlingBling: bad delay"));
    EXPECT_EQ(b->getContentSize(), Size::ZERO);
    EXPECT_EQ(b->getSparkles().size(), 1u);  // (0 + 1) x (0 + 1)
    EXPECT_EQ(BlingBling::twinkleCount({1e9f, 1e9f}), BlingBling::kMaxSparkles);
    // Areas far past any screen: the counts must not overflow on the way to the cap.
    for (float side : {1e12f, 1e20f, 3e38f}) {
        SCOPED_TRACE(side);
        EXPECT_EQ(BlingBling::twinkleCount({side, side}), BlingBling::kMaxSparkles);
        EXPECT_EQ(BlingBling::burstCount({side, side}), BlingBling::kMaxSparkles);
    }
}

TEST_F(BlingBlingTest, NonFiniteScaleFallsBackToOne) {
    for (float bad : {NAN, INFINITY}) {
        BlingBling* b = make({300, 200}, BlingBling::kTwinkle, bad, 0, false);
        EXPECT_TRUE(harness->logged("BlingBling: bad scale"));
        ASSERT_EQ(b->getSparkles().size(), 35u);
        for (Sprite* s : b->getSparkles()) {
            // 0.3 + 0.1 x (0 .. 4) x 1
            EXPECT_GE(s->getScale(), 0.3f - 1e-5f);
            EXPECT_LE(s->getScale(), 0.7f + 1e-5f);
        }
    }
}

}  // namespace
