// Where a golden comparison leaves the picture it drew on a mismatch: in the build tree (or
// PLAYNEST_TEST_OUTPUT), never in the working directory a test happens to run in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "raster/Image.h"
#include "testing/Snapshot.h"
#include "testing/TestFiles.h"

using namespace pn;

namespace {

// Every pixel gets the same opaque colour. The tests save a red picture as the golden while
// mismatchFrom draws a blue one, so the two differ across the whole 4 x 4 area.
Image solid(uint8_t r, uint8_t g, uint8_t b) {
    Image img(4, 4);
    for (size_t i = 0; i < img.rgba.size(); i += 4) {
        img.rgba[i] = r;
        img.rgba[i + 1] = g;
        img.rgba[i + 2] = b;
        img.rgba[i + 3] = 255;
    }
    return img;
}

// Runs the comparison from a fresh working directory with PLAYNEST_TEST_OUTPUT as given (unset
// when empty), restoring both afterwards.
struct Mismatch {
    test::GoldenResult result;
    bool leftInWorkingDir = false;
};
Mismatch mismatchFrom(const test::TempDir& cwd, const std::string& golden,
                      const std::optional<std::string>& outputEnv) {
    // The working directory and the environment belong to the whole process, so both are noted
    // before they change. The old value is copied into a string because the pointer from getenv
    // may stop being valid once setenv or unsetenv runs.
    const auto before = std::filesystem::current_path();
    const char* old = std::getenv("PLAYNEST_TEST_OUTPUT");
    std::optional<std::string> kept = old ? std::optional<std::string>(old) : std::nullopt;
    if (outputEnv)
        setenv("PLAYNEST_TEST_OUTPUT", outputEnv->c_str(), 1);
    else
        unsetenv("PLAYNEST_TEST_OUTPUT");
    std::filesystem::current_path(cwd.path());
    Mismatch m;
    m.result = test::matchGolden(solid(0, 0, 255), golden, 8, 0);
    // The folder starts empty, so a single entry of whatever name is enough to show that the
    // comparison wrote there.
    m.leftInWorkingDir = !std::filesystem::is_empty(cwd.path());
    std::filesystem::current_path(before);
    if (kept)
        setenv("PLAYNEST_TEST_OUTPUT", kept->c_str(), 1);
    else
        unsetenv("PLAYNEST_TEST_OUTPUT");
    return m;
}

}  // namespace

TEST(GoldenOutput, AMismatchWritesTheActualPictureUnderTheBuildTreeAndSaysWhere) {
    // The golden has a folder apart from the working directory. Saved into cwd, it would itself
    // count as something left behind.
    test::TempDir goldens("pn_golden"), cwd("pn_cwd");
    const std::string golden = goldens.file("golden_output_probe.png");
    ASSERT_TRUE(solid(255, 0, 0).savePng(golden));
    const std::string expected =
        std::string(PLAYNEST_BINARY_DIR) + "/test-output/golden_output_probe.actual.png";
    // A picture kept from an earlier run would let the exists check below pass without anything
    // being written.
    std::filesystem::remove(expected);

    Mismatch m = mismatchFrom(cwd, golden, std::nullopt);

    EXPECT_FALSE(m.result.ok);
    EXPECT_FALSE(m.leftInWorkingDir);
    EXPECT_TRUE(std::filesystem::exists(expected));
    EXPECT_NE(m.result.message.find("actual picture written to " + expected), std::string::npos)
        << m.result.message;
    Image actual = Image::loadPng(expected);
    // The width is asserted first so that a picture that did not load stops the test before rgba
    // is indexed.
    ASSERT_EQ(actual.width, 4);
    // Byte 2 is the first pixel's blue: 255 in the picture drawn, 0 in the red golden.
    EXPECT_EQ(actual.rgba[2], 255);  // the picture drawn, not the golden
    std::filesystem::remove(expected);
}

TEST(GoldenOutput, PlaynestTestOutputChoosesTheFolder) {
    test::TempDir goldens("pn_golden"), cwd("pn_cwd"), out("pn_out");
    const std::string golden = goldens.file("chosen.png");
    ASSERT_TRUE(solid(255, 0, 0).savePng(golden));
    // The folder is only named here, not created, so finding the file in it later also shows that
    // the comparison made the folder.
    const std::string folder = out.file("pictures");  // made when missing

    Mismatch m = mismatchFrom(cwd, golden, folder);

    EXPECT_FALSE(m.result.ok);
    EXPECT_FALSE(m.leftInWorkingDir);
    EXPECT_TRUE(std::filesystem::exists(folder + "/chosen.actual.png"));
    EXPECT_NE(m.result.message.find(folder + "/chosen.actual.png"), std::string::npos)
        << m.result.message;
}
