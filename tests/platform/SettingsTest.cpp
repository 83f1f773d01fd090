#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <vector>

#include "PlatformFixture.h"
#include "platform/UserDefault.h"

using namespace pn;
using test::Sandbox;

namespace {
// Fetches the instance at each use; the sandbox resets that same object, so state has to be set up
// after the sandbox is built.
UserDefault* ud() {
    return UserDefault::getInstance();
}
}  // namespace

TEST(Settings, DefaultsAndTypedValuesRoundTripThroughARestart) {
    Sandbox sb;
    // Absent keys: the caller's default, or the type's own.
    EXPECT_TRUE(ud()->getBoolForKey("isBackSound", true));
    EXPECT_FALSE(ud()->getBoolForKey("isSever"));
    EXPECT_EQ(ud()->getStringForKey("gameKey", "christmasZubi"), "christmasZubi");
    EXPECT_EQ(ud()->getStringForKey("avatar_name"), "");
    EXPECT_EQ(ud()->getIntegerForKey("n", 7), 7);
    EXPECT_FLOAT_EQ(ud()->getFloatForKey("f", 0.5f), 0.5f);

    // These become keys s0 to s8. They hold what an XML file easily loses: markup characters,
    // leading and trailing blanks, a carriage return that parsers turn into a newline, and control
    // characters that XML 1.0 does not allow as they are.
    const std::vector<std::string> strings = {"Kitoki03_11_EN",
                                              "",
                                              "   ",
                                              "<a & \"b\" 'c'>",
                                              "line1\nline2\r\nend",
                                              "\tt ab\t",
                                              "\xed\x95\x9c\xea\xb8\x80 name",
                                              "ctl\x01\x1f\x7f",
                                              "minigame_assets/default_face/story_face_basic.png"};
    ud()->setBoolForKey("isSever", true);
    ud()->setBoolForKey("isBackSound", false);
    // The smallest 32-bit int, written as a subtraction because 2147483648 does not fit an int and
    // negating it would give a wider type.
    ud()->setIntegerForKey("n", -2147483647 - 1);
    // 0.1 has no exact binary form, so the stored text needs enough digits to give back the same
    // float; the check after the reload compares with plain equality.
    ud()->setFloatForKey("f", 0.1f);
    for (size_t i = 0; i < strings.size(); ++i)
        ud()->setStringForKey("s" + std::to_string(i), strings[i]);
    ud()->setStringForKey("key with \"quotes\" & <angles>\n", "v");
    ASSERT_TRUE(ud()->flush());

    ud()->reload();
    EXPECT_TRUE(ud()->getBoolForKey("isSever"));
    // The default passed here is the opposite of the stored value, so a lost key would show up as
    // true.
    EXPECT_FALSE(ud()->getBoolForKey("isBackSound", true));
    EXPECT_EQ(ud()->getIntegerForKey("n"), -2147483647 - 1);
    EXPECT_EQ(ud()->getFloatForKey("f"), 0.1f);  // exact, not approximately
    // The default "absent" is not one of the strings, so a missing key cannot pass for a stored
    // value.
    for (size_t i = 0; i < strings.size(); ++i)
        EXPECT_EQ(ud()->getStringForKey("s" + std::to_string(i), "absent"), strings[i]) << i;
    EXPECT_EQ(ud()->getStringForKey("key with \"quotes\" & <angles>\n"), "v");
    // The store is a file in the writable directory.
    EXPECT_EQ(ud()->getStorePath(),
              FileUtils::getInstance()->getWritablePath() + "UserDefault.xml");
    EXPECT_TRUE(Sandbox::exists(ud()->getStorePath()));
}

TEST(Settings, CrossTypeReadsAndBadText) {
    Sandbox sb;
    ud()->setBoolForKey("b", true);
    ud()->setIntegerForKey("i", 0);
    ud()->setStringForKey("word", "hello");
    // Made of digits alone but above 2147483647, so it must be refused as out of range and not
    // wrapped into some other int.
    ud()->setStringForKey("big", "99999999999");
    EXPECT_EQ(ud()->getStringForKey("b"), "true");
    EXPECT_EQ(ud()->getIntegerForKey("b"), 1);
    // The stored 0 reads as false even though the default is true, so a number counts as a usable
    // bool and not as bad text.
    EXPECT_FALSE(ud()->getBoolForKey("i", true));
    // Text that is not of the asked type: the default, with a log line.
    EXPECT_TRUE(ud()->getBoolForKey("word", true));
    EXPECT_EQ(ud()->getIntegerForKey("word", 5), 5);
    EXPECT_EQ(ud()->getIntegerForKey("big", 5), 5);
    EXPECT_FLOAT_EQ(ud()->getFloatForKey("word", 2.5f), 2.5f);
    EXPECT_TRUE(sb.harness.logged("not an integer"));
}

TEST(Settings, UnflushedChangesDoNotSurviveARestartAndDeletionsDo) {
    Sandbox sb;
    ud()->setBoolForKey("Aesop_grape", true);
    ud()->setBoolForKey("isStoryTutorial", true);
    ASSERT_TRUE(ud()->flush());
    ud()->deleteValueForKey("Aesop_grape");
    ud()->setStringForKey("gameKey", "BobuQuiz");
    EXPECT_TRUE(ud()->isDirty());
    // Discards both pending changes: the deleted key comes back from the file, and the new gameKey
    // is gone.
    ud()->reload();
    EXPECT_TRUE(ud()->getBoolForKey("Aesop_grape"));
    EXPECT_EQ(ud()->getStringForKey("gameKey", "none"), "none");

    // The same deletion again, this time flushed, so the reload finds the key gone while its
    // neighbour stays.
    ud()->deleteValueForKey("Aesop_grape");
    ASSERT_TRUE(ud()->flush());
    ud()->reload();
    EXPECT_FALSE(ud()->hasKey("Aesop_grape"));
    EXPECT_TRUE(ud()->getBoolForKey("isStoryTutorial"));
}

TEST(Settings, AWriteCutShortBeforeTheRenameLeavesTheStoreIntact) {
    Sandbox sb;
    ud()->setStringForKey("gameKey", "Zubi01_01");
    ASSERT_TRUE(ud()->flush());
    const std::string store = ud()->getStorePath();
    const std::string before = Sandbox::read(store);

    // What a crash in the middle of the next flush leaves: a half-written temporary file.
    std::string tmp = store + ".tmp";
    // The stream is an unnamed temporary, closed at the end of this statement, so the partial text
    // is on disk before the reload.
    std::ofstream(tmp) << "<?xml version=\"1.0\"?><userDefaultRoot><entry key=\"gameKey\" ty";
    ud()->reload();
    EXPECT_EQ(ud()->getStringForKey("gameKey"), "Zubi01_01");
    EXPECT_EQ(Sandbox::read(store), before);
    // The leftover is removed during loading, without waiting for the next flush.
    EXPECT_FALSE(Sandbox::exists(tmp));

    // Each flush replaces the store as a whole and leaves no temporary file behind.
    ud()->setStringForKey("gameKey", "Kitoki03_03");
    ASSERT_TRUE(ud()->flush());
    EXPECT_FALSE(Sandbox::exists(tmp));
    ud()->reload();
    EXPECT_EQ(ud()->getStringForKey("gameKey"), "Kitoki03_03");
}

// Whatever stands where the temporary file goes (a folder with files, a link) is not ours to
// keep: every flush still reaches the store, and nothing is written through a link.
TEST(Settings, AnythingInTheTemporaryFilesPlaceDoesNotStopFlushes) {
    for (const char* what : {"folder", "link"}) {
        SCOPED_TRACE(what);
        Sandbox sb;
        ud()->setStringForKey("gameKey", "Zubi01_01");
        ASSERT_TRUE(ud()->flush());
        const std::string tmp = ud()->getStorePath() + ".tmp";
        const std::string outside = sb.put("outside.txt", "keep");
        // put() takes a path relative to the sandbox, so the leading dir is cut off. Writing a
        // file named x below the temporary name turns that name into a folder that is not empty,
        // which a plain file removal could not clear.
        if (std::string(what) == "folder")
            sb.put(tmp.substr(sb.dir.size()) + "/x", "x");
        else
            std::filesystem::create_symlink(outside, tmp);
        // The first round meets the obstacle, and the second shows that a later start also works
        // after it.
        for (int start = 0; start < 2; ++start) {
            ud()->reload();
            ud()->setBoolForKey("Zubi01_01", true);
            EXPECT_TRUE(ud()->flush()) << "start " << start;
        }
        ud()->reload();
        EXPECT_TRUE(ud()->getBoolForKey("Zubi01_01"));
        EXPECT_EQ(ud()->getStringForKey("gameKey"), "Zubi01_01");
        // Had the flush opened the link for writing, the settings would have replaced this text.
        EXPECT_EQ(Sandbox::read(outside), "keep");
        // exists() looks at the link itself and not at its target, so a link left behind would be
        // noticed.
        EXPECT_FALSE(Sandbox::exists(tmp));
    }
}

TEST(Settings, ACorruptStoreIsSetAsideAndDefaultsApply) {
    struct Case {
        const char* what;
        std::string content;
    };
    // The binary case passes its length, 3 bytes plus the 7 of "garbage", because a string built
    // from the bare literal would stop at the leading zero byte.
    const Case cases[] = {
        {"truncated xml", "<?xml version=\"1.0\"?><userDefaultRoot><entry key=\"isSever\" type"},
        {"binary junk", std::string("\x00\xff\x13garbage", 10)},
        {"other document", "<?xml version=\"1.0\"?><somethingElse/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox sb;
        const std::string store = ud()->getStorePath();
        // The file is placed before the first read, since the store is loaded on first use after
        // the sandbox's reset.
        sb.put(store.substr(sb.dir.size()), c.content);
        EXPECT_FALSE(ud()->getBoolForKey("isSever"));
        EXPECT_TRUE(ud()->getBoolForKey("isBackSound", true));
        // The damaged content is moved, not copied: it is found whole under the new name and the
        // store's own path is free.
        EXPECT_EQ(Sandbox::read(store + ".corrupt"), c.content);
        EXPECT_FALSE(Sandbox::exists(store));
        EXPECT_TRUE(sb.harness.logged("set aside"));

        // The system goes on with a fresh store.
        ud()->setBoolForKey("isSever", true);
        ASSERT_TRUE(ud()->flush());
        ud()->reload();
        EXPECT_TRUE(ud()->getBoolForKey("isSever"));
        // Writing a fresh store must not touch the copy that was set aside.
        EXPECT_EQ(Sandbox::read(store + ".corrupt"), c.content);
    }
}

TEST(Settings, AFailedFlushReportsFailureAndKeepsValues) {
    Sandbox sb;
    // The store's directory cannot exist: a plain file stands where it would be.
    sb.put("blocker", "x");
    ud()->setStorePath(sb.dir + "blocker/UserDefault.xml");
    std::vector<UserDefault::Event> events;
    ud()->addObserver([&](const UserDefault::Event& e) { events.push_back(e); });
    ud()->setBoolForKey("k", true);
    EXPECT_FALSE(ud()->flush());
    // The count covers successful flushes, so the failed one leaves it at 0, and the store stays
    // dirty so that a later flush can try again.
    EXPECT_EQ(ud()->getFlushCount(), 0u);
    EXPECT_TRUE(ud()->isDirty());
    EXPECT_TRUE(ud()->getBoolForKey("k"));
    // Two events: the write of k at index 0, then the flush, which is reported even though it
    // failed.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, UserDefault::Event::Kind::Flush);
    EXPECT_FALSE(events[1].ok);
}

TEST(Settings, ObserversSeeWritesDeletionsAndFlushes) {
    Sandbox sb;
    std::vector<UserDefault::Event> events;
    int id = ud()->addObserver([&](const UserDefault::Event& e) { events.push_back(e); });
    ud()->setBoolForKey("isBackSound", false);
    ud()->setIntegerForKey("i", 3);
    // 0.25 is exact in binary, so its text in the event is simply "0.25".
    ud()->setFloatForKey("f", 0.25f);
    ud()->setStringForKey("gameKey", "BobuQuiz");
    ud()->deleteValueForKey("i");
    ud()->deleteValueForKey("never-set");  // nothing to delete: no event
    ud()->flush();
    ud()->removeObserver(id);
    // Runs after the observer is gone: six events were seen, yet the flush count reaches 2. It
    // also shows that a flush with no new changes still counts.
    ud()->flush();

    using K = UserDefault::Event::Kind;
    struct Want {
        K kind;
        const char* key;
        const char* type;
        const char* value;
    };
    const Want want[] = {{K::Write, "isBackSound", "bool", "false"},
                         {K::Write, "i", "int", "3"},
                         {K::Write, "f", "float", "0.25"},
                         {K::Write, "gameKey", "string", "BobuQuiz"},
                         {K::Delete, "i", "", ""},
                         {K::Flush, "", "", ""}};
    // The sizes must agree before the loop reads want[i] for each event.
    ASSERT_EQ(events.size(), std::size(want));
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, want[i].kind) << i;
        EXPECT_EQ(events[i].key, want[i].key) << i;
        EXPECT_EQ(events[i].type, want[i].type) << i;
        EXPECT_EQ(events[i].value, want[i].value) << i;
    }
    EXPECT_TRUE(events.back().ok);
    EXPECT_EQ(ud()->getFlushCount(), 2u);
}

TEST(Settings, TheStoreFollowsTheWritableDirectory) {
    Sandbox sb;
    // A host (or test) pre-fills the store of one writable directory...
    FileUtils::getInstance()->setWritablePath(sb.dir + "first");
    ud()->setStringForKey("avatar_name", "Mina");
    ASSERT_TRUE(ud()->flush());
    // ...another directory has a store of its own...
    FileUtils::getInstance()->setWritablePath(sb.dir + "second");
    // No reload is called here; the changed directory alone makes the next read use the other
    // store.
    EXPECT_EQ(ud()->getStringForKey("avatar_name"), "");
    EXPECT_EQ(ud()->getStorePath(), sb.dir + "second/UserDefault.xml");
    // ...and going back finds the first one again.
    FileUtils::getInstance()->setWritablePath(sb.dir + "first");
    EXPECT_EQ(ud()->getStringForKey("avatar_name"), "Mina");

    // An explicit path takes the place of the one derived from the writable directory. The folder
    // does not exist yet, so the flush has to create it.
    ud()->setStorePath(sb.dir + "elsewhere/settings.xml");
    ud()->setBoolForKey("x", true);
    ASSERT_TRUE(ud()->flush());
    EXPECT_TRUE(Sandbox::exists(sb.dir + "elsewhere/settings.xml"));
}

// A folder or a FIFO at the store's name is not read (a folder's size is nonsense to a reader,
// a FIFO waits for ever): it is set aside with a log line and the store starts afresh.
TEST(Settings, SomethingOtherThanAFileAtTheStoresNameIsSetAside) {
    for (const std::string what : {"folder", "fifo"}) {
        SCOPED_TRACE(what);
        Sandbox sb;
        const std::string store = ud()->getStorePath();
        std::filesystem::create_directories(std::filesystem::path(store).parent_path());
        if (what == "folder")
            sb.put(store.substr(sb.dir.size()) + "/inside.txt", "x");
        else
            ASSERT_EQ(::mkfifo(store.c_str(), 0644), 0);
        {
            test::FifoWatchdog watchdog(store, 10);
            EXPECT_TRUE(ud()->getBoolForKey("isBackSound", true));
            EXPECT_FALSE(watchdog.stuck()) << "the store waited on a FIFO";
        }
        EXPECT_TRUE(sb.harness.logged("not a regular file"));
        EXPECT_TRUE(sb.harness.logged("set aside as " + store + ".corrupt"));
        EXPECT_FALSE(Sandbox::exists(store));
        if (what == "folder") {
            EXPECT_EQ(Sandbox::read(store + ".corrupt/inside.txt"), "x");
        }
        ud()->setStringForKey("gameKey", "Zubi01_01");
        ASSERT_TRUE(ud()->flush());
        ud()->reload();
        EXPECT_EQ(ud()->getStringForKey("gameKey"), "Zubi01_01");
    }
}

// A flush that fails part-way (the file system fills) leaves the last good store whole.
TEST(Settings, AFlushThatFailsPartWayLeavesTheGoodStoreWhole) {
    Sandbox sb;
    ud()->setStringForKey("gameKey", "Zubi01_01");
    ud()->setBoolForKey("Zubi01_01", true);
    ASSERT_TRUE(ud()->flush());
    const std::string store = ud()->getStorePath();
    const std::string before = Sandbox::read(store);
    ASSERT_LT(before.size(), 4096u);

    // Files of this process may not grow past 4 KB: the store's next version would.
    ud()->setStringForKey("avatar_name", std::string(64 * 1024, 'n'));
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    void (*oldHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool flushed = ud()->flush();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(flushed);

    EXPECT_EQ(Sandbox::read(store), before);
    EXPECT_FALSE(Sandbox::exists(store + ".tmp"));
    ud()->reload();
    EXPECT_EQ(ud()->getStringForKey("gameKey"), "Zubi01_01");
    EXPECT_TRUE(ud()->getBoolForKey("Zubi01_01"));
    EXPECT_EQ(ud()->getStringForKey("avatar_name", "none"), "none");
}

// Numbers stored where a bool is read count as C does (zero false, anything else true); an
// empty text read as a number is the caller's default, with a log line.
TEST(Settings, NumbersAsBoolsAndEmptyTextAsANumber) {
    Sandbox sb;
    const std::pair<const char*, bool> bools[] = {
        {"2", true}, {"-1", true}, {"0", false}, {"1", true}, {"+0", false}};
    for (auto [text, value] : bools) {
        SCOPED_TRACE(text);
        ud()->setStringForKey("b", text);
        EXPECT_EQ(ud()->getBoolForKey("b", !value), value);
    }
    ud()->setStringForKey("empty", "");
    EXPECT_FLOAT_EQ(ud()->getFloatForKey("empty", 2.5f), 2.5f);
    EXPECT_TRUE(sb.harness.logged("\"empty\" is not a number"));
    EXPECT_EQ(ud()->getIntegerForKey("empty", 9), 9);
    EXPECT_TRUE(ud()->getBoolForKey("empty", true));
    EXPECT_FALSE(ud()->getBoolForKey("empty", false));
}
