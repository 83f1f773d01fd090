#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "base/Log.h"

using namespace pn;

namespace {
// Silences standard error for the test's own lines.
struct Quiet {
    Quiet() { setLogToStderr(false); }
    ~Quiet() { setLogToStderr(true); }
};
}  // namespace

// A worker that outlives its owner may log while the owner removes its sink and frees what the sink
// writes to; the removal must wait for a call in progress and no call may start after it.
TEST(LogTest, RemovingASinkWaitsForItsCallOnAnotherThread) {
    Quiet quiet;
    auto lines = std::make_unique<std::vector<std::string>>();
    std::promise<void> entered, release;
    auto releasedFuture = release.get_future().share();
    std::atomic<bool> first{true};
    int id = addLogSink([&, target = lines.get()](const std::string& line) {
        if (first.exchange(false)) {
            entered.set_value();
            releasedFuture.wait();
        }
        target->push_back(line);
    });
    std::thread worker([] { pn::log("from the worker"); });
    entered.get_future().wait();

    std::atomic<bool> removed{false};
    std::thread owner([&] {
        removeLogSink(id);
        removed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(removed) << "the sink was removed while it was still running";
    release.set_value();
    owner.join();
    worker.join();
    EXPECT_TRUE(removed);
    EXPECT_EQ(*lines, std::vector<std::string>{"from the worker"});
    lines.reset();
    pn::log("after the removal");  // would write to the freed list if the sink were still called
}

TEST(LogTest, ASinkMayLogAndRemoveSinksWhileCalled) {
    Quiet quiet;
    std::vector<std::string> seen;
    int second = 0;
    int first = addLogSink([&](const std::string& line) {
        seen.push_back("first " + line);
        if (line == "go") {
            removeLogSink(second);
            pn::log("inner");
        }
    });
    second = addLogSink([&](const std::string& line) { seen.push_back("second " + line); });
    pn::log("go");
    removeLogSink(first);
    pn::log("unheard");
    EXPECT_EQ(seen, (std::vector<std::string>{"first go", "first inner"}))
        << "a sink removed by an earlier sink of the same line is not called for it";
}
