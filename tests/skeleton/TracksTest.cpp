// Tracks and listeners: completion times, end on replacement and clearing, takeover order,
// events, listeners that change tracks, layering, attachments and the setup pose.
#include <gtest/gtest.h>

#include "Fixture.h"
#include "testing/Harness.h"

using namespace pn;
using namespace skeltest;

using Calls = std::vector<std::string>;

TEST(SkeletonTracks, OneShotAndLoopingCompletionTimes) {
    test::Harness h;
    auto* node = figure();
    ASSERT_NE(node, nullptr);
    Recorder r;
    r.withFrames = true;
    r.attach(node);
    node->setAnimation(0, "idle", true);
    node->setAnimation(3, "wave", false);
    r.run(node, 181);
    Calls expected = {"0 start:0:idle",         "0 start:3:wave",         "1 event:3:wave:step=1",
                      "15 event:3:wave:face=2", "30 event:3:wave:face=4", "30 complete:3:wave",
                      "30 end:3:wave",          "60 complete:0:idle",     "120 complete:0:idle",
                      "180 complete:0:idle"};
    EXPECT_EQ(r.calls, expected);
    // The one-shot left its track empty and its last frame in place (arm up).
    EXPECT_EQ(node->getCurrent(3), nullptr);
    EXPECT_NEAR(node->findBone("arm")->rotation, 0, 1e-3);
    TrackEntry* idle = node->getCurrent(0);
    ASSERT_NE(idle, nullptr);
    EXPECT_TRUE(idle->getLoop());
    EXPECT_NEAR(idle->getTrackTime(), 181 / 60.f, 1e-4);
    EXPECT_NEAR(idle->getAnimationTime(), 1 / 60.f, 1e-4);
    // A later clear does not report the finished one-shot again.
    r.calls.clear();
    node->clearTracks();
    EXPECT_EQ(r.calls, Calls{"181 end:0:idle"});
}

TEST(SkeletonTracks, EndFiresInsideSetAndClear) {
    test::Harness h;
    auto* node = figure();
    ASSERT_NE(node, nullptr);
    Calls calls;
    int tag = 0;  // a busy flag the way the story characters keep it
    node->setEndListener([&](TrackEntry* e) {
        calls.push_back("end " + e->getAnimationName());
        if (tag == 1) tag = 0;
    });
    node->setStartListener(
        [&](TrackEntry* e) { calls.push_back("start " + e->getAnimationName()); });
    node->setAnimation(0, "idle", true);
    frames(node, 10);
    tag = 1;
    node->setAnimation(0, "wave", false);
    EXPECT_EQ(tag, 0);  // the replaced loop ended before set returned
    EXPECT_EQ(calls, (Calls{"start idle", "end idle", "start wave"}));
    node->clearTrack(0);
    EXPECT_EQ(calls.back(), "end wave");
    node->clearTrack(0);  // nothing left: nothing reported
    node->clearTrack(55);
    EXPECT_EQ(calls.size(), 4u);

    // Queued entries that never started are dropped without notices.
    calls.clear();
    node->setAnimation(1, "short", false);
    node->addAnimation(1, "wave", false);
    node->addAnimation(1, "idle", true);
    node->clearTracks();
    EXPECT_EQ(calls, (Calls{"start short", "end short"}));
    frames(node, 60);
    EXPECT_EQ(calls.size(), 2u);

    // The empty animation ends what was playing at once and itself on the next update,
    // leaving the pose as it was.
    calls.clear();
    node->setAnimation(0, "jump", true);
    frames(node, 30);
    node->setEmptyAnimation(0);
    EXPECT_EQ(calls, (Calls{"start jump", "end jump", "start <empty>"}));
    frames(node, 1);
    EXPECT_EQ(calls.back(), "end <empty>");
    EXPECT_EQ(node->getCurrent(0), nullptr);
    EXPECT_NEAR(node->findBone("root")->worldX, 50, 1e-3);
}

TEST(SkeletonTracks, QueuedTakeoverOrderAndTiming) {
    test::Harness h;
    auto* node = figure();
    ASSERT_NE(node, nullptr);
    Recorder r;
    r.withFrames = true;
    r.attach(node);
    // "short" three times, then loop "idle".
    node->setAnimation(0, "short", false);
    node->addAnimation(0, "short", false);
    node->addAnimation(0, "short", false);
    TrackEntry* idle = node->addAnimation(0, "idle", true);
    ASSERT_NE(idle, nullptr);
    EXPECT_FALSE(idle->isCurrent());
    r.run(node, 60);
    Calls expected = {
        "0 start:0:short",  "1 event:0:short:face=1",  "15 complete:0:short", "15 end:0:short",
        "15 start:0:short", "15 event:0:short:face=1", "30 complete:0:short", "30 end:0:short",
        "30 start:0:short", "30 event:0:short:face=1", "45 complete:0:short", "45 end:0:short",
        "45 start:0:idle"};
    EXPECT_EQ(r.calls, expected);
    EXPECT_EQ(node->getCurrent(0), idle);
    EXPECT_NEAR(idle->getTrackTime(), 15 / 60.f, 1e-4);

    // Behind a loop: at the end of the loop in progress; with a delay: that long after it began.
    node->clearTracks();
    r.calls.clear();
    r.frame = 0;
    node->setAnimation(1, "idle", true);
    r.run(node, 18);  // 0.3 s
    node->addAnimation(1, "wave", false, 0);
    r.run(node, 60);
    EXPECT_EQ(r.calls[0], "0 start:1:idle");
    EXPECT_EQ(r.calls[1], "60 complete:1:idle");
    EXPECT_EQ(r.calls[2], "60 end:1:idle");
    EXPECT_EQ(r.calls[3], "60 start:1:wave");
    node->clearTracks();
    r.calls.clear();
    r.frame = 0;
    node->setAnimation(2, "idle", true);
    node->addAnimation(2, "short", false, 0.5f);
    r.run(node, 31);
    EXPECT_EQ(r.calls, (Calls{"0 start:2:idle", "30 end:2:idle", "30 start:2:short",
                              "30 event:2:short:face=1"}));
}

TEST(SkeletonTracks, EventValues) {
    test::Harness h;
    auto* node = figure();
    ASSERT_NE(node, nullptr);
    std::vector<std::tuple<std::string, int, float, std::string, float>> got;
    node->setEventListener([&](TrackEntry* e, SkeletonEvent* ev) {
        got.emplace_back(ev->getName(), ev->getIntValue(), ev->getFloatValue(),
                         ev->getStringValue(), e->getTrackTime());
    });
    node->setAnimation(0, "wave", true);
    frames(node, 59);  // nearly two loops
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(std::get<0>(got[0]), "step");
    EXPECT_EQ(std::get<1>(got[0]), 1);
    EXPECT_EQ(std::get<1>(got[1]), 2);
    EXPECT_EQ(std::get<3>(got[1]), "smile");  // default string
    EXPECT_EQ(std::get<1>(got[2]), 4);
    EXPECT_EQ(std::get<3>(got[2]), "wide");
    EXPECT_FLOAT_EQ(std::get<2>(got[2]), 0.5f);
    // At the loop boundary the ending loop's last event comes before the next loop's first.
    EXPECT_EQ(std::get<0>(got[3]), "step");
    EXPECT_NEAR(std::get<4>(got[3]), 0.5f, 0.02f);
    EXPECT_EQ(std::get<1>(got[4]), 2);
}

TEST(SkeletonTracks, ListenersChangeTracksFromInside) {
    test::Harness h;
    auto* node = figure();
    ASSERT_NE(node, nullptr);
    Calls calls;
    node->setStartListener([&](TrackEntry* e) {
        calls.push_back("start " + std::to_string(e->getTrackIndex()) + e->getAnimationName());
    });
    node->setEndListener([&](TrackEntry* e) {
        calls.push_back("end " + std::to_string(e->getTrackIndex()) + e->getAnimationName());
        // The end of the one-shot on track 2 starts track 1000.
        if (e->getTrackIndex() == 2) node->setAnimation(1000, "raise", false);
    });
    // Completion on track 1: setup pose, clear everything, loop idle on track 0.
    node->setCompleteListener([&](TrackEntry* e) {
        if (e->getTrackIndex() != 1) return;
        node->setToSetupPose();
        node->clearTracks();
        node->setAnimation(0, "idle", true);
    });
    node->setAnimation(0, "jump", true);
    node->setAnimation(1, "wave", false);
    node->setAnimation(2, "short", false);
    frames(node, 15);
    EXPECT_NE(node->getCurrent(1000), nullptr);
    frames(node, 15);
    // clearTracks reports the cleared entries in track order.
    Calls expected = {"start 0jump", "start 1wave",     "start 2short",
                      "end 2short",  "start 1000raise", "end 0jump",
                      "end 1wave",   "end 1000raise",   "start 0idle"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(node->currentAnimations(), (std::map<int, std::string>{{0, "idle"}}));
    EXPECT_NEAR(node->findBone("root")->worldX, 0, 1e-4);  // jump's pose undone

    // An event listener replacing its own entry: no later notices of the old one.
    calls.clear();
    int events = 0;
    node->setEventListener([&](TrackEntry* e, SkeletonEvent*) {
        ++events;
        if (e->getAnimationName() == "wave") node->setAnimation(0, "short", false);
    });
    node->setCompleteListener(nullptr);
    node->setAnimation(0, "wave", false);
    frames(node, 20);
    EXPECT_EQ(events, 2);  // "step" of wave, then "face" of short
    EXPECT_EQ(calls,
              (Calls{"end 0idle", "start 0wave", "end 0wave", "start 0short", "end 0short"}));

    // An end listener replacing the entry that is being set: the last one wins, and the one
    // that never started is not reported.
    calls.clear();
    node->setEventListener(nullptr);
    node->setAnimation(0, "idle", true);
    node->setEndListener([&](TrackEntry* e) {
        calls.push_back("end " + e->getAnimationName());
        if (e->getAnimationName() == "idle") node->setAnimation(0, "short", false);
    });
    TrackEntry* wave = node->setAnimation(0, "wave", false);
    ASSERT_NE(wave, nullptr);
    EXPECT_FALSE(wave->isCurrent());
    EXPECT_EQ(node->getCurrent(0)->getAnimationName(), "short");
    EXPECT_EQ(calls, (Calls{"start 0idle", "end idle", "start 0short"}));
    frames(node, 30);
}

TEST(SkeletonTracks, ListenerRemovesItsNode) {
    test::Harness h;
    auto* scene = Scene::create();
    h.run(scene);
    auto* node = figure();
    ASSERT_NE(node, nullptr);
    scene->addChild(node);
    int ends = 0;
    node->setEndListener([&](TrackEntry*) {
        ++ends;
        node->removeFromParent();  // the last reference besides the call in progress
    });
    node->setAnimation(0, "short", false);
    h.frames(20);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST(SkeletonTracks, SparseTracksLayerUpwards) {
    test::Harness h;
    auto* node = figure();
    ASSERT_NE(node, nullptr);
    Bone* body = node->findBone("body");
    Bone* arm = node->findBone("arm");
    node->setAnimation(1000, "raise", false);
    node->setAnimation(2, "lift", false);
    node->setAnimation(0, "idle", true);
    EXPECT_EQ(node->currentAnimations(),
              (std::map<int, std::string>{{0, "idle"}, {2, "lift"}, {1000, "raise"}}));
    frames(node, 6);
    EXPECT_NEAR(body->getWorldRotationX(), 135, 1e-3);  // track 2 over track 0
    EXPECT_NEAR(arm->getWorldRotationX(), 135 - 60, 1e-3);
    frames(node, 30);  // 0.6 s: both one-shots over
    EXPECT_EQ(node->currentAnimations(), (std::map<int, std::string>{{0, "idle"}}));
    EXPECT_NEAR(body->getWorldRotationX(), 98, 1e-2);  // idle shows again
    EXPECT_NEAR(arm->rotation, -60, 1e-3);             // raise's last frame stays

    // Higher wins whatever the order in which tracks were set.
    node->clearTracks();
    node->setAnimation(5, "idle", true);
    node->setAnimation(1, "lift", true);
    frames(node, 30);
    EXPECT_NEAR(body->getWorldRotationX(), 100, 1e-2);
}

TEST(SkeletonTracks, UnknownAnimationLeavesTheTrack) {
    test::Harness h;
    auto* node = figure();
    ASSERT_NE(node, nullptr);
    TrackEntry* idle = node->setAnimation(0, "idle", true);
    h.clearLogs();
    EXPECT_EQ(node->setAnimation(0, "nope", true), nullptr);
    EXPECT_EQ(node->addAnimation(0, "nope2", true), nullptr);
    EXPECT_EQ(node->getCurrent(0), idle);
    EXPECT_EQ(idle->getNext(), nullptr);
    EXPECT_TRUE(h.logged("nope"));
    EXPECT_TRUE(hasMissing("animation", dataPath("figure.json") + ":nope"));
    EXPECT_FALSE(node->hasAnimation("nope"));
    EXPECT_TRUE(node->hasAnimation("idle"));
}

TEST(SkeletonTracks, AttachmentsColoursAndSetupPose) {
    test::Harness h;
    auto* node = figure();
    ASSERT_NE(node, nullptr);
    Slot* arm = node->findSlot("arm");
    Slot* shadow = node->findSlot("shadow");
    ASSERT_TRUE(arm && shadow);
    EXPECT_EQ(arm->getAttachment()->getName(), "arm");
    node->setAnimation(0, "swap", false);
    node->update(0);
    EXPECT_EQ(arm->getAttachment()->getName(), "alt_arm");
    // Code may put another attachment in; it stays until the animation's next key.
    EXPECT_TRUE(node->setAttachment("arm", "arm"));
    frames(node, 20);
    EXPECT_EQ(arm->getAttachment()->getName(), "arm");
    frames(node, 10);
    EXPECT_EQ(arm->getAttachment(), nullptr);
    EXPECT_NEAR(shadow->color.g, 0.5f, 1e-3);
    EXPECT_NEAR(shadow->color.a, 0.5f, 1e-3);
    EXPECT_FALSE(node->setAttachment("arm", "nope"));
    EXPECT_FALSE(node->setAttachment("nope", "arm"));

    // Slot alpha set by code (the "shadow" of the colour game).
    node->clearTracks();
    shadow->color.a = 0;
    frames(node, 5);
    EXPECT_EQ(shadow->getColor().a, 0);

    node->setAnimation(0, "jump", false);
    frames(node, 30);
    node->setToSetupPose();
    EXPECT_EQ(arm->getAttachment()->getName(), "arm");
    EXPECT_EQ(shadow->color.a, 1);
    EXPECT_NEAR(node->findBone("root")->worldX, 0, 1e-4);

    // Bones only / slots only.
    frames(node, 10);
    arm->setAttachment(nullptr);
    node->setBonesToSetupPose();
    EXPECT_EQ(arm->getAttachment(), nullptr);
    EXPECT_NEAR(node->findBone("root")->worldX, 0, 1e-4);
    node->setSlotsToSetupPose();
    EXPECT_EQ(arm->getAttachment()->getName(), "arm");
}

TEST(SkeletonTracks, ZeroTimeUpdateBringsTheBoxUpToDate) {
    test::Harness h;
    auto* node = figure();
    ASSERT_NE(node, nullptr);
    node->setAnimation(0, "wave", false);
    frames(node, 30);
    expectRect(node->getBoundingBox(), -20, -4, 20, 90);
    node->setToSetupPose();
    node->setAnimation(0, "jump", false);
    node->update(0);  // applies the new track at its time 0 without moving time
    expectRect(node->getBoundingBox(), -20, -4, 20, 75);
    EXPECT_EQ(node->getCurrent(0)->getTrackTime(), 0);
}
