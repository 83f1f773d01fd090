// The player downloading a package into a writable folder where an earlier run or another app
// planted things at the names the package writes: nothing is written through them, nothing
// waits on them, and what the content needs is there afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Nginx.h"
#include "Process.h"
#include "testing/TestFiles.h"

namespace fs = std::filesystem;

namespace {

struct PlayerRun {
    pn::test::TempDir tmp{"playnest-planted"};
    std::string dir = tmp.path();
    std::string writable = dir + "/w";
    std::string outside = dir + "/outside.txt";
    std::string top = writable + "/game_Zubi01_01/";
    std::string demo = std::string(PN_DEMO) + "/minigame_assets/game_Zubi01_01/";

    PlayerRun() {
        fs::create_directories(top);
        std::ofstream(outside) << "outside";
    }
    int play(const e2e::Nginx& nginx) {
        const std::string script = tmp.write("script.txt", "wait 3\nquit\n");
        return e2e::run({PN_PLAYER, "--headless", "--assets", PN_DEMO, "--writable", writable,
                         "--key", "Zubi01_01", "--server", nginx.root(), "--script", script,
                         "--trace", dir + "/trace.jsonl", "--seed", "7"},
                        dir + "/out.log", 60);
    }
    std::string trace() const { return e2e::readFile(dir + "/trace.jsonl"); }
};

}  // namespace

TEST(PlayerPlanted, LinksAndAFifoAtEntryNamesAreReplacedByThePackagesFiles) {
    PlayerRun r;
    e2e::Nginx nginx(r.dir);
    ASSERT_TRUE(nginx.up()) << e2e::readFile(nginx.prefix + "/error.log");
    fs::create_hard_link(r.outside, r.top + "strings.json");
    fs::create_symlink(r.outside, r.top + "a_fimma.atlas");
    ASSERT_EQ(::mkfifo((r.top + "a_fimma.json").c_str(), 0644), 0);
    // The store's own name taken by a folder: set aside, and the run goes on with defaults.
    fs::create_directories(r.writable + "/UserDefault.xml/inside");

    int rc = -3;
    {
        pn::test::FifoWatchdog watchdog(r.top + "a_fimma.json", 30);
        rc = r.play(nginx);
        EXPECT_FALSE(watchdog.stuck()) << "the player waited on a FIFO";
    }
    EXPECT_EQ(rc, 0) << e2e::readFile(r.dir + "/out.log");
    EXPECT_EQ(pn::test::readFile(r.outside), "outside");
    for (const char* name : {"strings.json", "a_fimma.atlas", "a_fimma.json"}) {
        SCOPED_TRACE(name);
        struct stat st;
        ASSERT_EQ(::lstat((r.top + name).c_str(), &st), 0);
        ASSERT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_nlink, 1u);
        EXPECT_EQ(pn::test::readFile(r.top + name), pn::test::readFile(r.demo + name));
    }
    EXPECT_TRUE(fs::is_directory(r.writable + "/UserDefault.xml.corrupt/inside"));
    // Read before the trace starts: the line is on the player's own output.
    EXPECT_NE(e2e::readFile(r.dir + "/out.log").find("not a regular file"), std::string::npos);
    EXPECT_NE(r.trace().find("gameKey === Zubi01_01"), std::string::npos);
}

TEST(PlayerPlanted, AFolderAtAnEntrysNameFailsTheUnpackWithAClearLine) {
    PlayerRun r;
    e2e::Nginx nginx(r.dir);
    ASSERT_TRUE(nginx.up()) << e2e::readFile(nginx.prefix + "/error.log");
    fs::create_directories(r.top + "strings.json/inside");
    r.play(nginx);
    EXPECT_NE(r.trace().find("strings.json: a folder stands at its name"), std::string::npos)
        << r.trace();
    EXPECT_EQ(r.trace().find("\"key\":\"Zubi01_01\",\"type\":\"bool\",\"value\":\"true\""),
              std::string::npos)
        << "the content is not marked as downloaded";
    EXPECT_TRUE(fs::is_directory(r.top + "strings.json/inside"));
}
