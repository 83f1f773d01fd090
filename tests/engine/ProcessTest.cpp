#include <gtest/gtest.h>

#include <chrono>

#include "platform/Process.h"
#include "testing/TestFiles.h"

using namespace pn;

TEST(ProcessTest, ExitCodesSignalsTimeOutsAndOutputFiles) {
    test::TempDir dir("playnest-process");
    const std::string out = dir.path() + "/out", err = dir.path() + "/err";
    struct Case {
        const char* script;
        double seconds;
        int code;
    } cases[] = {{"exit 3", -1, 3},
                 {"kill -TERM $$", -1, 128 + 15},
                 {"sleep 30", 0.2, process::kTimedOut},
                 {"echo out; echo err >&2", 5, 0}};
    for (const auto& c : cases) {
        auto t0 = std::chrono::steady_clock::now();
        pid_t pid = process::spawn({"/bin/sh", "-c", c.script}, {out, err});
        ASSERT_GT(pid, 0);
        EXPECT_EQ(process::wait(pid, c.seconds), c.code) << c.script;
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10)) << c.script;
    }
    EXPECT_EQ(test::readFile(out), "out\n");
    EXPECT_EQ(test::readFile(err), "err\n");

    // Appending, with standard error beside standard output; a name found in PATH.
    process::wait(process::spawn({"sh", "-c", "echo one; echo two >&2"}, {out, "", true}, true));
    EXPECT_EQ(test::readFile(out), "out\none\ntwo\n");
}

// On its own: under qemu-user a spawn that cannot exec still starts a child (scripts/cross-arm64.sh
// names this test as one the emulator breaks).
TEST(ProcessTest, AProgramThatCannotBeStartedIsMinusOne) {
    EXPECT_EQ(process::spawn({"/no/such/program"}), -1);
    EXPECT_EQ(process::wait(-1), 127);
}
