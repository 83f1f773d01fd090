// Particle counts over virtual time, run-time particle limits, determinism without the scenes'
// generator, and parallax children following their node.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Action.h"
#include "nodes/ParallaxNode.h"
#include "nodes/ParticleSystem.h"
#include "testing/Harness.h"
#include "testing/Snapshot.h"

using namespace pn;

TEST(ParticleTest, SnowFillsUpToItsTotalAtTheEmissionRateAndOnlyWhileRunning) {
    test::Harness h;
    auto* scene = Scene::create();
    h.run(scene);
    // The story's back emitter: 100 particles, life 5 +- 1, rate = total / life.
    auto* snow = ParticleSnow::createWithTotalParticles(100);
    snow->setGravity(Vec2(0, -10));
    snow->setPositionType(ParticleSystem::PositionType::GROUPED);
    snow->setStartColor(Color4F(0.9f, 0.9f, 0.9f, 1));
    snow->setStartColorVar(Color4F(0, 0, 0.1f, 0));
    snow->setLife(5);
    snow->setLifeVar(1);
    // 100 particles over 5 s gives 20 a second.
    snow->setEmissionRate(snow->getTotalParticles() / snow->getLife());
    snow->setSpeed(100);
    snow->setSpeedVar(50);
    snow->setStartSize(25);
    snow->setPosition(512, 624);
    // The system has no parent while the time below passes, so this reference keeps it from going
    // with the pool.
    snow->retain();
    h.advance(1);
    EXPECT_EQ(snow->getParticleCount(), 0);  // not in a running scene yet
    scene->addChild(snow);
    snow->release();
    h.advance(1);
    EXPECT_NEAR(snow->getParticleCount(), 20, 1);
    h.advance(2);
    // 3 s at 20 a second makes 60. The shortest life is 5 - 1 = 4 s, so none has died yet and the
    // count is simply what was emitted.
    EXPECT_NEAR(snow->getParticleCount(), 60, 1);
    int most = 0;
    for (int i = 0; i < 600; ++i) {
        h.frames(1);
        // Sampling every frame catches a peak that one reading at the end could miss. At 20 a
        // second and a mean life of 5 s the count settles close to the total, so the limit is
        // really put to the test.
        most = std::max(most, snow->getParticleCount());
    }
    EXPECT_EQ(most, 100);  // reaches the total and never passes it
    EXPECT_GT(snow->getParticleCount(), 85);
    // Grouped particles hold positions relative to the emitter, so y is compared with about 0 and
    // not with 624. The half unit is a small allowance.
    for (const auto& p : snow->getParticles())
        EXPECT_LE(p.pos.y, 0.5f);  // falling from the band
    const char* keep = std::getenv("PLAYNEST_KEEP_PICTURES");
    if (keep && std::string(keep) == "1") test::renderToImage(scene).savePng("snow.png");
}

TEST(ParticleTest, TotalChangedAtRunTimeIncludingToZero) {
    test::Harness h;
    auto* scene = Scene::create();
    h.run(scene);
    auto* fw = ParticleFireworks::create();
    fw->setBlendAdditive(true);
    fw->setAngle(180);
    fw->setAngleVar(30);
    fw->setStartSize(12);
    fw->setLife(0.5f);
    fw->setLifeVar(5);
    fw->setTotalParticles(0);
    scene->addChild(fw);
    h.advance(1);
    EXPECT_EQ(fw->getParticleCount(), 0);
    // The total is raised from zero on a system already running, which must begin to emit without
    // being added again.
    fw->setTotalParticles(3 * 20);
    // Emitting 60 over a life of 0.5 s while some die early: it fills up, never beyond.
    int most = 0;
    for (int i = 0; i < 120; ++i) {
        h.frames(1);
        most = std::max(most, fw->getParticleCount());
    }
    EXPECT_EQ(most, 60);
    fw->setTotalParticles(0);
    h.frames(1);
    EXPECT_GT(fw->getParticleCount(), 0);  // the ones flying live out their life
    // The longest life is 0.5 + 5 = 5.5 s, so 6 s outlasts every particle still flying.
    h.advance(6);
    EXPECT_EQ(fw->getParticleCount(), 0);
    // A total of zero pauses the system without finishing it: raising the total starts emission
    // again.
    fw->setTotalParticles(200);
    h.advance(0.5);
    EXPECT_GT(fw->getParticleCount(), 0);
    EXPECT_TRUE(fw->isBlendAdditive());
}

// The runner's star trail: created empty, raised at run time. A preset's rate is its total over
// its life, so it follows the total; a rate the scene set itself stays.
TEST(ParticleTest, PresetRateFollowsTheTotalAnExplicitRateStays) {
    test::Harness h;
    auto* scene = Scene::create();
    h.run(scene);
    auto* trail = ParticleFireworks::createWithTotalParticles(0);
    trail->setLife(0.5f);
    trail->setLifeVar(0);
    scene->addChild(trail);
    h.advance(1);
    EXPECT_EQ(trail->getParticleCount(), 0);
    trail->setTotalParticles(200);
    // 200 over a life of 0.5 s is 400 a second.
    EXPECT_FLOAT_EQ(trail->getEmissionRate(), 400);
    h.advance(0.25);
    // A quarter of a second at 400 makes 100, and with a fixed life of 0.5 s none has died. The
    // second spent at a total of zero must not have saved up particles to release now.
    EXPECT_NEAR(trail->getParticleCount(), 100, 2);
    trail->setTotalParticles(20);
    EXPECT_FLOAT_EQ(trail->getEmissionRate(), 40);
    trail->setLife(2);
    // Changing the life moves the rate too: 20 / 2 = 10.
    EXPECT_FLOAT_EQ(trail->getEmissionRate(), 10);

    auto* snow = ParticleSnow::createWithTotalParticles(10);
    snow->setEmissionRate(3);
    snow->setTotalParticles(500);
    EXPECT_FLOAT_EQ(snow->getEmissionRate(), 3);
    // This system's rate has followed its total so far. Setting it once ends that, so the new
    // total of 100 leaves it at 7.
    trail->setEmissionRate(7);
    trail->setTotalParticles(100);
    EXPECT_FLOAT_EQ(trail->getEmissionRate(), 7);
}

TEST(ParticleTest, RunsRepeatExactlyAndLeaveTheScenesGeneratorAlone) {
    // Each call builds its own harness and scene, so the two runs share nothing but the global
    // generator, which is seeded again each time.
    auto positions = [] {
        test::Harness h;
        auto* scene = Scene::create();
        h.run(scene);
        srand48(42);
        auto* smoke = ParticleSmoke::create();
        smoke->setPosition(300, 200);
        smoke->setScale(0.6f);
        scene->addChild(smoke);
        auto* sun = ParticleSun::create();
        sun->setStartColor(Color4F(0, 0.51f, 1, 0.1f));
        scene->addChild(sun);
        h.advance(0.2);
        std::vector<float> out;
        for (const auto& p : smoke->getParticles())
            out.push_back(p.pos.x);
        out.push_back(static_cast<float>(sun->getParticleCount()));
        // If any particle had drawn from this generator, the value would no longer be the first
        // after the seed. It goes in last, so that a.back() can be checked against a fresh draw
        // below.
        out.push_back(static_cast<float>(lrand48()));  // still the next value after the seed
        return out;
    };
    std::vector<float> a = positions(), b = positions();
    EXPECT_EQ(a, b);
    srand48(42);
    EXPECT_EQ(a.back(), static_cast<float>(lrand48()));
    // Two entries are appended after the positions, so more than 3 means at least two smoke
    // particles were compared and the match is not an empty one.
    EXPECT_GT(a.size(), 3u);
}

TEST(ParticleTest, FreeParticlesStayBehindAGroupedOnesMoveWithTheEmitter) {
    test::Harness h;
    auto* scene = Scene::create();
    h.run(scene);
    auto make = [&](ParticleSystem::PositionType type) {
        auto* p = ParticleSystem::createWithTotalParticles(1);
        p->setLife(10);
        // With no speed, any offset seen later comes from the emitter being moved. The life of 10
        // s keeps the single particle alive throughout.
        p->setSpeed(0);
        p->setEmissionRate(100);
        p->setPositionType(type);
        p->setPosition(100, 100);
        scene->addChild(p);
        return p;
    };
    auto* freeSys = make(ParticleSystem::PositionType::FREE);
    auto* grouped = make(ParticleSystem::PositionType::GROUPED);
    h.frames(2);
    // Stops the test here if nothing was emitted, because element 0 is read below.
    ASSERT_EQ(freeSys->getParticleCount(), 1);
    freeSys->setPosition(300, 100);
    grouped->setPosition(300, 100);
    // Draw positions are relative to the emitter: a particle born at x 100 with the emitter now at
    // 300 gives 100 - 300 = -200. No frame runs after the move, so the offset is worked out on the
    // call.
    EXPECT_EQ(freeSys->drawPosition(freeSys->getParticles()[0]), Vec2(-200, 0));
    EXPECT_EQ(grouped->drawPosition(grouped->getParticles()[0]), Vec2(0, 0));
}

TEST(ParticleTest, StoppedSystemCanRemoveItselfWhenEmpty) {
    test::Harness h;
    auto* scene = Scene::create();
    h.run(scene);
    auto* p = ParticleSystem::createWithTotalParticles(10);
    p->setDuration(0.2f);
    p->setLife(0.3f);
    p->setEmissionRate(50);
    p->setAutoRemoveOnFinish(true);
    scene->addChild(p);
    h.advance(0.1);
    EXPECT_GT(p->getParticleCount(), 0);
    // The system takes itself out of the scene during the next advance, which drops the scene's
    // reference. Emission ends at 0.2 s and the last particle about 0.3 s later, well within that
    // second.
    p->retain();
    h.advance(1);
    EXPECT_FALSE(p->isActive());
    EXPECT_EQ(p->getParent(), nullptr);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    p->release();
}

TEST(ParallaxTest, ChildrenMoveWithTheNodeByTheirRatio) {
    test::Harness h;
    auto* scene = Scene::create();
    h.run(scene);
    const float W = 1024;
    // The scrolling background: two copies side by side moving with the node.
    auto* bg = ParallaxNode::create();
    auto* a = Node::create();
    auto* b = Node::create();
    auto* slow = Node::create();
    bg->addChild(a, 0, Vec2(1, 1), Vec2(0, 0));
    bg->addChild(b, 0, Vec2(1, 1), Vec2(W, 0));
    bg->addChild(slow, -1, Vec2(0.5f, 0), Vec2(10, 20));
    scene->addChild(bg);
    bg->runAction(MoveBy::create(1, Vec2(-W, 0)));
    // Runs past the 1 s move to show that it stops exactly at -W and does not overshoot.
    h.advance(1.1);
    EXPECT_EQ(bg->getPosition(), Vec2(-W, 0));
    EXPECT_EQ(a->convertToWorldSpace(Vec2::ZERO), Vec2(-W, 0));
    EXPECT_EQ(b->convertToWorldSpace(Vec2::ZERO), Vec2(0, 0));
    // Ratio 0.5 moves it half as far as the node: 10 - 512 = -502, while ratio 0 keeps y at its
    // offset of 20. The node carries its children the full -1024, so the child must sit at local x
    // 522 to appear there.
    EXPECT_EQ(slow->convertToWorldSpace(Vec2::ZERO), Vec2(10 - W / 2, 20));
    EXPECT_EQ(bg->getRatio(slow), Vec2(0.5f, 0));

    // Removal drops the node's reference, and the child's parent and position are still read
    // afterwards.
    b->retain();
    bg->removeChild(b);
    // Moving the node after the removal shows that `b` keeps its last local position while `a` is
    // still placed by its ratio.
    bg->setPosition(0, 0);
    EXPECT_EQ(b->getParent(), nullptr);
    EXPECT_EQ(b->getPosition(), Vec2(W, 0));  // no longer placed by the node
    EXPECT_EQ(a->getPosition(), Vec2(0, 0));
    b->release();
}
