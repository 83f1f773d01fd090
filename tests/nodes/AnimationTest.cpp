/*
 * Plays short frame animations on sprites under a test clock and checks which frame shows at
 * chosen moments. Each test resets the caches, loads a four-frame sheet, puts its sprites in a
 * running scene and then moves time on through the harness. Frames are told apart by name, as the
 * sheet is one plain colour. The cases cover timing, looping, sequencing, the animation cache, and
 * empty or zero-delay animations.
 */
#include <gtest/gtest.h>

#include "../fixtures/NodeFixtures.h"
#include "core/Action.h"
#include "core/Scene.h"
#include "nodes/Animation.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrameCache.h"
#include "testing/Harness.h"

using namespace pn;

namespace {
// Frames "f0.png" .. "f3.png" of one small sheet.
void loadFrames() {
    std::string dir = nodes_test::makeDir();
    nodes_test::writeSolid(dir + "/anim.png", 32, 8, Color4B::WHITE);
    std::string frames;
    // Cells lie side by side, 8 pixels apart: f2.png gets {{16,0},{8,8}}, and four of them fill
    // the 32 x 8 sheet.
    for (int i = 0; i < 4; ++i)
        frames += "<key>f" + std::to_string(i) + ".png</key><dict><key>frame</key><string>{{" +
                  std::to_string(i * 8) + ",0},{8,8}}</string><key>offset</key><string>{0,0}" +
                  "</string><key>rotated</key><false/><key>sourceSize</key><string>{8,8}" +
                  "</string></dict>";
    nodes_test::writeFile(dir + "/anim.plist",
                          nodes_test::plist(frames, "<key>format</key><integer>2</integer>"));
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile("anim.plist");
}

// Looks its frames up by name, so loadFrames must have run first and frames can be at most 4. The
// delay is in seconds per frame.
Animation* makeAnimation(int frames, float delay, int loops) {
    auto* a = Animation::create();
    for (int i = 0; i < frames; ++i)
        a->addSpriteFrameWithName("f" + std::to_string(i) + ".png");
    a->setDelayPerUnit(delay);
    a->setLoops(loops);
    return a;
}
}  // namespace

// Three frames of 0.2 s end at 0.6 s. The steps at 0.2 and 0.4 fall right on a change and expect
// the new frame already; those at 0.6 and 2.0 expect the last one to stay.
TEST(Animate, PlaysFramesOnTimeAndKeepsTheLast) {
    test::Harness h;
    nodes_test::resetCaches();
    loadFrames();
    auto* scene = Scene::create();
    auto* sprite = Sprite::create();  // empty: size 0 until the first frame
    EXPECT_EQ(sprite->getContentSize(), Size::ZERO);
    scene->addChild(sprite);
    h.run(scene);
    auto* action = sprite->runAction(Animate::create(makeAnimation(3, 0.2f, 1)));
    struct Step {
        double at;
        const char* frame;
    } steps[] = {
        {0.1, "f0.png"}, {0.2, "f1.png"}, {0.4, "f2.png"}, {0.6, "f2.png"}, {2.0, "f2.png"}};
    double now = 0;
    for (auto& s : steps) {
        // Step times count from the start but advance takes a difference, so going from 0.2 to 0.4
        // moves the clock by 0.2.
        h.advance(s.at - now);
        now = s.at;
        EXPECT_EQ(sprite->getSpriteFrameName(), s.frame) << "at " << s.at;
    }
    EXPECT_EQ(sprite->getContentSize(), Size(8, 8));
    EXPECT_EQ(sprite->getNumberOfRunningActions(), 0u);
    (void)action;
}

TEST(Animate, LoopsEndlessAndInsideSequences) {
    test::Harness h;
    nodes_test::resetCaches();
    loadFrames();
    auto* scene = Scene::create();
    auto* endless = Sprite::create();
    auto* counted = Sprite::create();
    scene->addChild(endless);
    scene->addChild(counted);
    h.run(scene);
    // Cached, then played by two sprites at once.
    AnimationCache::getInstance()->addAnimation(makeAnimation(2, 0.25f, Animation::LOOP_FOREVER),
                                                "walk");
    endless->runAction(Animate::create(AnimationCache::getInstance()->getAnimation("walk")));
    bool called = false;
    // The callback comes after the animation in the sequence, so called turns true only once all
    // three loops are over.
    counted->runAction(Sequence::create(Animate::create(makeAnimation(2, 0.2f, 3)),
                                        CallFunc::create([&] { called = true; })));
    // 1.1 s lies within the last frame of the third loop, which lasts from 1.0 to 1.2 s.
    h.advance(1.1);
    EXPECT_FALSE(called);
    h.advance(0.1);  // 3 loops x 2 frames x 0.2 s = 1.2 s
    EXPECT_TRUE(called);
    EXPECT_EQ(counted->getSpriteFrameName(), "f1.png");
    // The endless one is still running and still alternating.
    EXPECT_EQ(endless->getNumberOfRunningActions(), 1u);
    // Which frame shows after this long does not matter: with two frames of 0.25 s, one more delay
    // must switch to the other. The name is copied first so that the two can be compared.
    h.advance(100);
    std::string a = endless->getSpriteFrameName();
    h.advance(0.25);
    EXPECT_NE(endless->getSpriteFrameName(), a);

    // Emptying the cache while the animation plays is safe.
    AnimationCache::getInstance()->removeAll();
    // Four more frame changes with the cache empty, so the running action has to manage without
    // the cache's hold on the animation.
    h.advance(1);
    // A missed lookup returns null and also leaves an audit entry, checked next.
    EXPECT_EQ(AnimationCache::getInstance()->getAnimation("walk"), nullptr);
    EXPECT_TRUE(nodes_test::audited("animation", "walk"));
}

TEST(Animate, DegenerateAnimationsDoNothingHarmful) {
    test::Harness h;
    nodes_test::resetCaches();
    loadFrames();
    auto* scene = Scene::create();
    auto* s = Sprite::createWithSpriteFrameName("f3.png");
    scene->addChild(s);
    h.run(scene);
    // All three actions run on the sprite together. The null and the empty animation must leave
    // the picture alone, so the change from f3.png to f1.png comes from the third.
    s->runAction(Animate::create(nullptr));
    s->runAction(Animate::create(Animation::create()));
    s->runAction(Animate::create(makeAnimation(2, 0, 1)));  // zero delay: the last frame at once
    h.frames(2);
    EXPECT_EQ(s->getSpriteFrameName(), "f1.png");
    // Restoring the original frame when asked.
    auto* restoring = makeAnimation(3, 0.1f, 1);
    // The animation takes 0.3 s, so at 0.5 s it is over. Without this flag the sprite would stay
    // on f2.png.
    restoring->setRestoreOriginalFrame(true);
    s->setSpriteFrame("f3.png");
    s->runAction(Animate::create(restoring));
    h.advance(0.5);
    EXPECT_EQ(s->getSpriteFrameName(), "f3.png");
}
