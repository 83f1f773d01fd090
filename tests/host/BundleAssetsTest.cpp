// Bundled assets read in place from a zip: the file layer answers names under the mount from the
// archive (search paths, existence, sizes, partial and whole reads), a damaged entry reads as
// missing, and the host API takes an archive where it takes a folder.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <string>

#include "TestDir.h"
#include "base/Log.h"
#include "host/ZipAssetSource.h"
#include "platform/FileUtils.h"
#include "playnest/playnest.h"

using namespace pn;

namespace {

struct Entry {
    std::string name, data;
    int method;  // 0 stored, Z_DEFLATED
};

void writeZip(const std::string& path, const std::vector<Entry>& entries) {
    zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    for (const Entry& e : entries) {
        zip_fileinfo info{};
        zipOpenNewFileInZip(z, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, e.method,
                            e.method ? 6 : 0);
        zipWriteInFileInZip(z, e.data.data(), static_cast<unsigned>(e.data.size()));
        zipCloseFileInZip(z);
    }
    zipClose(z, nullptr);
}

// Bytes that do not repeat much, so that deflating keeps them long.
std::string varied(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 12345;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

class BundleAssets : public ::testing::Test {
  protected:
    void SetUp() override {
        _dir = freshTestDir("bundle_");
        _zip = (_dir / "assets.zip").string();
    }
    void TearDown() override {
        FileUtils::getInstance()->reset();
        std::filesystem::remove_all(_dir);
    }
    std::filesystem::path _dir;
    std::string _zip;
};

}  // namespace

TEST_F(BundleAssets, NamesUnderTheMountAreAnsweredFromTheArchive) {
    const std::string big = varied(300000), small = "stored text";
    writeZip(_zip, {{"minigame_assets/big.bin", big, Z_DEFLATED},
                    {"minigame_assets/sub/small.txt", small, 0}});
    std::string why;
    std::string root = host::mountZipAssets(_zip, why);
    ASSERT_FALSE(root.empty()) << why;
    auto* fu = FileUtils::getInstance();
    fu->addSearchPath(root + "minigame_assets/");

    // A bare name through the search path, a folder, sizes.
    EXPECT_EQ(fu->fullPathOfFile("big.bin"), root + "minigame_assets/big.bin");
    EXPECT_TRUE(fu->isFileExist("minigame_assets/sub/small.txt"));
    EXPECT_TRUE(fu->isDirectoryExist("minigame_assets/sub"));
    EXPECT_FALSE(fu->isFileExist("minigame_assets/sub"));
    EXPECT_EQ(fu->getFileSize("big.bin"), 300000);
    EXPECT_EQ(fu->getFileSize("sub/small.txt"), static_cast<long>(small.size()));

    // Whole reads of both methods, and the start of a file as the picture headers read it.
    std::string out;
    ASSERT_TRUE(FileUtils::readWholeFile(root + "minigame_assets/big.bin", out));
    EXPECT_EQ(out, big);
    EXPECT_EQ(fu->getStringFromFile("sub/small.txt"), small);
    struct Start {
        const char* name;
        size_t most;
        std::string want;
        bool whole;
    } starts[] = {{"big.bin", 4096, big.substr(0, 4096), false},
                  {"big.bin", 400000, big, true},
                  {"sub/small.txt", 6, small.substr(0, 6), false},
                  {"sub/small.txt", 4096, small, true}};
    for (const Start& s : starts) {
        SCOPED_TRACE(std::string(s.name) + " " + std::to_string(s.most));
        bool whole = !s.whole;
        ASSERT_TRUE(FileUtils::readFileStart(fu->fullPathOfFile(s.name), s.most, out, whole));
        EXPECT_EQ(out, s.want);
        EXPECT_EQ(whole, s.whole);
    }

    // A name the archive lacks is missing, as a file a folder lacks.
    AssetAudit::clear();
    EXPECT_EQ(fu->getStringFromFile("nothing.png"), "");
    EXPECT_EQ(AssetAudit::missing().size(), 1u);
    AssetAudit::clear();
}

TEST_F(BundleAssets, ADamagedEntryReadsAsMissing) {
    const std::string text(5000, 'x');
    writeZip(_zip, {{"minigame_assets/a.txt", text, 0}});
    // Flip one byte of the stored data: its CRC no longer holds.
    std::string bytes;
    ASSERT_TRUE(FileUtils::readWholeFile(_zip, bytes));
    size_t at = bytes.find(std::string(100, 'x'));
    ASSERT_NE(at, std::string::npos);
    bytes[at + 50] = 'y';
    ASSERT_TRUE(FileUtils::getInstance()->writeStringToFile(bytes, _zip));
    std::string why;
    std::string root = host::mountZipAssets(_zip, why);
    ASSERT_FALSE(root.empty()) << why;
    std::string out;
    EXPECT_FALSE(FileUtils::readWholeFile(root + "minigame_assets/a.txt", out));
    EXPECT_EQ(out, "");
}

TEST_F(BundleAssets, TheHostAPITakesAnArchiveForItsAssets) {
    pn_config c = pn_default_config();
    std::string writable = (_dir / "writable").string();
    c.writable_dir = writable.c_str();
    c.asset_dir = _zip.c_str();
    pn_instance* pn = nullptr;
    // Not there, then without minigame_assets/: refused with a message.
    EXPECT_EQ(pn_create(&c, &pn), PN_ERROR_ARGUMENT);
    writeZip(_zip, {{"other/a.txt", "a", 0}});
    EXPECT_EQ(pn_create(&c, &pn), PN_ERROR_ARGUMENT);
    EXPECT_NE(std::string(pn_last_error()).find("no minigame_assets/"), std::string::npos);

    writeZip(_zip, {{"minigame_assets/strings_popup.xml", "<dict/>", Z_DEFLATED}});
    ASSERT_EQ(pn_create(&c, &pn), PN_OK) << pn_last_error();
    EXPECT_TRUE(FileUtils::getInstance()->isFileExist("minigame_assets/strings_popup.xml"));
    ASSERT_EQ(pn_destroy(pn), PN_OK);
    // The archive is let go with the instance.
    std::string name;
    EXPECT_EQ(FileUtils::sourceFor(std::filesystem::absolute(_zip).string() + "/x", name), nullptr);
}
