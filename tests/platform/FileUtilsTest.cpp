#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "PlatformFixture.h"
#include "base/Log.h"
#include "platform/FileUtils.h"

using namespace pn;
using test::Sandbox;

namespace {
FileUtils* fu() {
    return FileUtils::getInstance();
}

struct EnvGuard {
    std::string name;
    std::optional<std::string> old;
    explicit EnvGuard(const char* n) : name(n) {
        if (const char* v = std::getenv(n)) old = v;
    }
    ~EnvGuard() {
        if (old)
            setenv(name.c_str(), old->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};
}  // namespace

TEST(FileUtils, WritablePathAlwaysEndsInASlashAndExists) {
    Sandbox sb;
    fu()->setWritablePath(sb.dir + "w/nested");
    EXPECT_EQ(fu()->getWritablePath(), sb.dir + "w/nested/");
    EXPECT_TRUE(fu()->isDirectoryExist(fu()->getWritablePath()));
    fu()->setWritablePath(sb.dir + "w2/");
    EXPECT_EQ(fu()->getWritablePath(), sb.dir + "w2/");

    // The per-user default.
    EnvGuard xdg("XDG_DATA_HOME"), home("HOME");
    setenv("XDG_DATA_HOME", (sb.dir + "xdg").c_str(), 1);
    fu()->setWritablePath("");
    EXPECT_EQ(fu()->getWritablePath(), sb.dir + "xdg/playnest/");
    unsetenv("XDG_DATA_HOME");
    setenv("HOME", (sb.dir + "home").c_str(), 1);
    EXPECT_EQ(fu()->getWritablePath(), sb.dir + "home/.local/share/playnest/");
    EXPECT_TRUE(fu()->isDirectoryExist(sb.dir + "home/.local/share/playnest"));
}

TEST(FileUtils, SearchRootsAreTriedInOrder) {
    Sandbox sb;
    sb.put("assets/minigame_assets/rain.png", "packaged rain");
    sb.put("assets/minigame_assets/strings_loading.xml", "<dict/>");
    sb.put("assets/sound/ui_base_2.mp3", "packaged sound");
    sb.put("writable/minigame_assets/rain.png", "downloaded rain");
    sb.put("other/only_here.txt", "other");
    fu()->setDefaultResourceRoot(sb.dir + "assets");
    // A relative search path lives under the resource root; an absolute one stands alone.
    fu()->setSearchPaths({"minigame_assets", sb.dir + "other/"});

    struct Case {
        std::string name;
        std::string want;
    };
    const Case cases[] = {
        {"rain.png", sb.dir + "assets/minigame_assets/rain.png"},
        {"minigame_assets/strings_loading.xml",
         sb.dir + "assets/minigame_assets/strings_loading.xml"},  // through the resource root
        {"sound/ui_base_2.mp3", sb.dir + "assets/sound/ui_base_2.mp3"},
        {"only_here.txt", sb.dir + "other/only_here.txt"},
        {"missing.png", "missing.png"},  // unchanged when nothing exists
        {sb.dir + "other/only_here.txt", sb.dir + "other/only_here.txt"},
        {sb.dir + "absent/x.png", sb.dir + "absent/x.png"},  // absolute: as it is, never searched
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fu()->fullPathForFilename(c.name), c.want) << c.name;

    // Downloaded content in the writable directory, put first, wins over the packaged copy.
    fu()->addSearchPath(fu()->getWritablePath() + "minigame_assets", true);
    EXPECT_EQ(fu()->getStringFromFile("rain.png"), "downloaded rain");
    fu()->addSearchPath("minigame_assets");  // already there: not added twice
    EXPECT_EQ(fu()->getSearchPaths(),
              (std::vector<std::string>{sb.dir + "writable/minigame_assets/", "minigame_assets/",
                                        sb.dir + "other/"}));

    EXPECT_TRUE(fu()->isFileExist("rain.png"));
    EXPECT_FALSE(fu()->isFileExist("minigame_assets"));  // a directory is not a file
    EXPECT_TRUE(fu()->isDirectoryExist("minigame_assets"));
    EXPECT_FALSE(fu()->isFileExist("nope.png"));
    EXPECT_TRUE(FileUtils::isAbsolutePath("/a"));
    EXPECT_FALSE(FileUtils::isAbsolutePath("a/b"));
    EXPECT_FALSE(FileUtils::isAbsolutePath(""));

    fu()->reset();
    EXPECT_TRUE(fu()->getSearchPaths().empty());
    EXPECT_EQ(fu()->getDefaultResourceRoot(), "");
}

TEST(FileUtils, WholeFileReadsAndWrites) {
    Sandbox sb;
    AssetAudit::clear();
    const std::string bytes("a\0b\xff\n", 5);
    const std::string path = sb.dir + "deep/er/data.bin";
    ASSERT_TRUE(fu()->writeStringToFile(bytes, path));  // parents made on the way
    EXPECT_EQ(fu()->getStringFromFile(path), bytes);
    auto data = fu()->getDataFromFile(path);
    EXPECT_EQ(std::string(data.begin(), data.end()), bytes);
    EXPECT_EQ(fu()->getFileSize(path), 5);
    ASSERT_TRUE(fu()->writeDataToFile({}, path));
    EXPECT_EQ(fu()->getFileSize(path), 0);
    EXPECT_EQ(fu()->getStringFromFile(path), "");

    // Missing files read as empty, logged and audited.
    EXPECT_EQ(fu()->getStringFromFile("minigame_assets/strings_game.xml"), "");
    EXPECT_TRUE(fu()->getDataFromFile(sb.dir + "none.bin").empty());
    EXPECT_EQ(fu()->getFileSize("none.bin"), -1);
    EXPECT_EQ(fu()->getStringFromFile(sb.dir), "");  // a directory is not readable as a file
    auto missing = AssetAudit::missing();
    ASSERT_GE(missing.size(), 2u);
    EXPECT_EQ(missing[0].kind, "file");
    EXPECT_EQ(missing[0].name, "minigame_assets/strings_game.xml");

    // readFile tells an empty file from a missing one and reports the miss under the
    // reader's own word, once.
    AssetAudit::clear();
    std::string out = "stale";
    EXPECT_TRUE(fu()->readFile(path, out, "skeleton"));
    EXPECT_EQ(out, "");
    out = "stale";
    EXPECT_FALSE(fu()->readFile(sb.dir + "none.atlas", out, "skeleton"));
    EXPECT_EQ(out, "");
    ASSERT_EQ(AssetAudit::missing().size(), 1u);
    EXPECT_EQ(AssetAudit::missing()[0].kind, "skeleton");
    EXPECT_EQ(AssetAudit::missing()[0].name, sb.dir + "none.atlas");

    // A write that cannot happen reports failure.
    sb.put("plain", "x");
    EXPECT_FALSE(fu()->writeStringToFile("y", sb.dir + "plain/child.txt"));

    // Whole files by full path: exact bytes past any one read's size, files whose size the
    // system does not know ahead (its own files under /proc report 0), and no directory.
    std::string big(300000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 131 % 251);
    ASSERT_TRUE(fu()->writeStringToFile(big, sb.dir + "big.bin"));
    std::string whole = "stale";
    EXPECT_TRUE(FileUtils::readWholeFile(sb.dir + "big.bin", whole));
    EXPECT_EQ(whole, big);
    std::vector<unsigned char> asData;
    EXPECT_TRUE(FileUtils::readWholeFile(sb.dir + "big.bin", asData));
    EXPECT_EQ(std::string(asData.begin(), asData.end()), big);
    EXPECT_TRUE(FileUtils::readWholeFile("/proc/self/status", whole));
    EXPECT_NE(whole.find("Name:"), std::string::npos);
    EXPECT_FALSE(FileUtils::readWholeFile(sb.dir, whole));
    EXPECT_EQ(whole, "");
    EXPECT_FALSE(FileUtils::readWholeFile(sb.dir + "none.bin", whole));
    // A FIFO is no file to read: a failed read at once, not a wait for a writer.
    ASSERT_EQ(::mkfifo((sb.dir + "fifo").c_str(), 0644), 0);
    {
        test::FifoWatchdog watchdog(sb.dir + "fifo", 10);
        EXPECT_FALSE(FileUtils::readWholeFile(sb.dir + "fifo", whole));
        EXPECT_FALSE(watchdog.stuck());
    }
    bool all = true;
    EXPECT_TRUE(FileUtils::readFileStart(sb.dir + "big.bin", 4096, whole, all));
    EXPECT_EQ(whole, big.substr(0, 4096));
    EXPECT_FALSE(all);
    EXPECT_TRUE(FileUtils::readFileStart(sb.dir + "deep/er/data.bin", 4096, whole, all));
    EXPECT_EQ(whole, "");
    EXPECT_TRUE(all);
}

TEST(FileUtils, DirectoriesAreCreatedAndRemovedRecursively) {
    Sandbox sb;
    namespace fs = std::filesystem;
    const std::string root = sb.dir + "unpack/";
    ASSERT_TRUE(fu()->createDirectory(root + "a/b/c"));
    EXPECT_TRUE(fu()->createDirectory(root + "a/b/c"));  // already there
    sb.put("unpack/a/b/c/file.txt", "1");
    sb.put("unpack/a/top.txt", "2");
    // A link inside points outside the tree: removal takes the link, not what it points to.
    sb.put("keep/precious.txt", "keep me");
    fs::create_directory_symlink(sb.dir + "keep", root + "a/link");
    fs::create_symlink(sb.dir + "keep/precious.txt", root + "a/filelink");

    EXPECT_TRUE(fu()->removeDirectory(root + "a"));
    EXPECT_FALSE(Sandbox::exists(root + "a"));
    EXPECT_EQ(Sandbox::read(sb.dir + "keep/precious.txt"), "keep me");
    EXPECT_TRUE(fu()->removeDirectory(root + "a"));  // nothing left: still fine

    // A link to a directory, given directly, is not a directory to wipe.
    fs::create_directory_symlink(sb.dir + "keep", sb.dir + "dirlink");
    EXPECT_FALSE(fu()->removeDirectory(sb.dir + "dirlink"));
    EXPECT_TRUE(Sandbox::exists(sb.dir + "keep/precious.txt"));

    EXPECT_FALSE(fu()->removeDirectory(""));
    EXPECT_FALSE(fu()->removeDirectory("/"));
    EXPECT_FALSE(fu()->removeDirectory(sb.dir + "keep/precious.txt"));  // a file, not a directory

    EXPECT_TRUE(fu()->removeFile(sb.dir + "dirlink"));  // the link only
    EXPECT_TRUE(fu()->removeFile(sb.dir + "keep/precious.txt"));
    EXPECT_FALSE(fu()->removeFile(sb.dir + "keep/precious.txt"));
    EXPECT_FALSE(fu()->removeFile(sb.dir + "keep"));  // a directory
    EXPECT_TRUE(fu()->isDirectoryExist(sb.dir + "keep"));
}
