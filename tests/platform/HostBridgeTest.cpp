/*
 * Drives the host bridge from the engine's side, with a recording bridge in place of a real host,
 * and checks both directions of traffic. Outgoing calls pass through HostBridge::get() to
 * whichever instance is set, are recorded with their delivery result, and reach observers and a
 * responder. Incoming video-end reports are queued and run at the next frame, where the handler is
 * looked up. Instance and handler are process-wide, so a test that installs them has to put them
 * back before its locals disappear.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/Scheduler.h"
#include "platform/HostBridge.h"
#include "testing/Harness.h"

using namespace pn;

namespace {
// Scoped installation: the destructor body runs before the member bridge is destroyed, so the
// shared pointer is cleared while its target still exists. The handler is dropped too, since a
// test's lambda may hold references to that test's locals.
struct Installed {
    RecordingHostBridge bridge;
    Installed() { HostBridge::setInstance(&bridge); }
    ~Installed() {
        HostBridge::setInstance(nullptr);
        HostBridge::setEndVideoHandler(nullptr);
    }
};
}  // namespace

TEST(HostBridge, CallsAreRecordedWithTheirShapeAndVirtualTime) {
    test::Harness h;
    h.run(Scene::create());
    Installed in;
    std::vector<HostCall> observed;
    // The observer collects its own copies beside the bridge's record, so both routes can be
    // compared with the same table below.
    int obs = HostBridge::addCallObserver([&](const HostCall& c) { observed.push_back(c); });

    HostBridge::get()->stopMusicJni();
    // Moves virtual time, not real time: the call before it is expected at 0.0 and the two after
    // it at 1.5.
    h.advance(1.5);
    HostBridge::get()->makeVideoView("princess_rose");
    HostBridge::get()->sendAnalasticJni("a", "", "c c");
    HostBridge::removeCallObserver(obs);

    struct Want {
        const char* cls;
        const char* method;
        const char* sig;
        std::vector<std::string> args;
        double time;
    };
    const Want want[] = {
        {"MiniGameActivity", "stopMusicJni", "()V", {}, 0.0},
        {"MiniGameActivity", "makeVideoView", "(Ljava/lang/String;)V", {"princess_rose"}, 1.5},
        {"AppActivity",
         "sendAnalasticJni",
         "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
         {"a", "", "c c"},
         1.5},
    };
    const auto& calls = in.bridge.calls();
    // Both sizes are asserted, not just expected, because the loop indexes calls, observed and
    // want with the same i.
    ASSERT_EQ(calls.size(), std::size(want));
    ASSERT_EQ(observed.size(), std::size(want));
    for (size_t i = 0; i < calls.size(); ++i) {
        for (const HostCall* c : std::vector<const HostCall*>{&calls[i], &observed[i]}) {
            EXPECT_EQ(c->hostClass, want[i].cls);
            EXPECT_EQ(c->method, want[i].method);
            EXPECT_EQ(c->signature, want[i].sig);
            EXPECT_EQ(c->args, want[i].args);
            EXPECT_NEAR(c->time, want[i].time, 1e-6);
            EXPECT_TRUE(c->delivered);
        }
    }
    EXPECT_EQ(in.bridge.callsOf("makeVideoView").size(), 1u);
}

TEST(HostBridge, MissingActivityOrMethodMakesTheCallANoOp) {
    test::Harness h;
    Installed in;
    int answered = 0;
    // Counts answers to see that the responder is skipped for undelivered calls: of the three
    // calls below, just the one with "y" raises it.
    in.bridge.setResponder([&](const HostCall&) { ++answered; });

    in.bridge.setActivityAvailable(false);
    HostBridge::get()->stopMusicJni();
    in.bridge.setActivityAvailable(true);
    in.bridge.setMethodMissing("makeVideoView", true);
    HostBridge::get()->makeVideoView("x");
    in.bridge.setMethodMissing("makeVideoView", false);
    HostBridge::get()->makeVideoView("y");

    ASSERT_EQ(in.bridge.calls().size(), 3u);
    EXPECT_FALSE(in.bridge.calls()[0].delivered);
    EXPECT_FALSE(in.bridge.calls()[1].delivered);
    EXPECT_TRUE(in.bridge.calls()[2].delivered);
    // The undelivered call is in calls() but not in callsOf(), which leaves out calls that did not
    // reach the host.
    EXPECT_TRUE(in.bridge.callsOf("stopMusicJni").empty());
    EXPECT_EQ(answered, 1);
    EXPECT_TRUE(h.logged("makeVideoView"));
}

TEST(HostBridge, WithoutAnInstalledBridgeCallsGoToTheBuiltInRecorder) {
    test::Harness h;
    HostBridge::setInstance(nullptr);
    HostBridge* builtIn = HostBridge::get();
    ASSERT_NE(builtIn, nullptr);
    auto* rec = dynamic_cast<RecordingHostBridge*>(builtIn);
    ASSERT_NE(rec, nullptr);
    // This recorder outlives the test, so calls left by earlier code would spoil the count of one.
    rec->clear();
    builtIn->stopMusicJni();
    EXPECT_EQ(rec->callsOf("stopMusicJni").size(), 1u);
    {
        Installed in;
        EXPECT_EQ(HostBridge::get(), &in.bridge);
    }
    EXPECT_EQ(HostBridge::get(), builtIn);
    rec->clear();
}

TEST(HostBridge, EndVideoRunsTheHandlerOnTheMainThreadAtTheNextFrame) {
    test::Harness h;
    h.run(Scene::create());
    Installed in;
    std::vector<std::thread::id> ranOn;
    // The entry resumes the director first; the princess game takes over from there.
    bool sawPaused = false;
    // The or keeps a paused state seen in any run, so a later unpaused run cannot hide it.
    HostBridge::setEndVideoHandler([&] {
        ranOn.push_back(std::this_thread::get_id());
        sawPaused = sawPaused || h.director()->isPaused();
    });
    // Reports the end of the video from inside makeVideoView itself, the nested case in which a
    // handler called directly would run before the host call had returned.
    in.bridge.setResponder([](const HostCall& c) {
        if (c.method == "makeVideoView") HostBridge::nativeCppEndVideo();
    });
    h.director()->pause();
    HostBridge::get()->makeVideoView("princess_lily");
    EXPECT_TRUE(ranOn.empty());  // never inside the host's call
    h.frames(1);
    ASSERT_EQ(ranOn.size(), 1u);
    EXPECT_EQ(ranOn[0], std::this_thread::get_id());
    EXPECT_FALSE(h.director()->isPaused());
    EXPECT_FALSE(sawPaused);

    // Reported from the host's own thread, still run on the main thread.
    std::thread host([] { HostBridge::nativeCppEndVideo(); });
    // Joining first makes sure the report has been queued before the frame runs; the count still
    // being 1 shows the other thread did not run the handler itself.
    host.join();
    EXPECT_EQ(ranOn.size(), 1u);
    h.frames(1);
    ASSERT_EQ(ranOn.size(), 2u);
    EXPECT_EQ(ranOn[1], std::this_thread::get_id());

    // The handler is looked up when the queued work runs: a scene gone by then is not called,
    // and the engine does not stay paused for it.
    h.director()->pause();
    HostBridge::nativeCppEndVideo();
    HostBridge::setEndVideoHandler(nullptr);
    // Earlier frames may have logged the same words, so the log is emptied to tie the match to
    // this frame.
    h.clearLogs();
    h.frames(1);
    EXPECT_EQ(ranOn.size(), 2u);
    EXPECT_TRUE(h.logged("video ended"));
    EXPECT_FALSE(h.director()->isPaused());
}
