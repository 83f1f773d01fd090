// Every input that once broke a reader (inputs/<target>/) and every fuzz seed
// (fuzz/corpus/<target>/) goes through the same entry the fuzz target uses: no crash, no
// sanitizer report, no broken promise of the reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Entries.h"
#include "testing/TestFiles.h"

namespace fs = std::filesystem;

namespace {

struct Input {
    std::string target;
    fs::path path;
};

std::vector<Input> inputsUnder(const fs::path& root) {
    std::vector<Input> out;
    if (!fs::is_directory(root)) return out;
    for (const auto& dir : fs::directory_iterator(root)) {
        if (!dir.is_directory()) continue;
        for (const auto& f : fs::directory_iterator(dir.path()))
            if (f.is_regular_file()) out.push_back({dir.path().filename().string(), f.path()});
    }
    std::sort(out.begin(), out.end(),
              [](const Input& a, const Input& b) { return a.path < b.path; });
    return out;
}

void replay(const std::vector<Input>& inputs) {
    pnfuzz::setUp();
    for (const auto& in : inputs) {
        SCOPED_TRACE(in.path.string());
        pnfuzz::Entry entry = pnfuzz::entryFor(in.target);
        ASSERT_NE(entry, nullptr) << "no reader entry for the folder " << in.target;
        const std::string bytes = pn::test::readFile(in.path);
        EXPECT_EQ(entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), "");
    }
}

}  // namespace

TEST(FuzzInputs, CrashInputsStayFixed) {
    auto inputs = inputsUnder(fs::path(PLAYNEST_SOURCE_DIR) / "tests/regressions/inputs");
    // A folder that went missing or empty must not pass as "every input still fixed".
    ASSERT_FALSE(inputs.empty()) << "no crash input to replay";
    replay(inputs);
}

TEST(FuzzInputs, SeedsPass) {
    auto seeds = inputsUnder(fs::path(PLAYNEST_SOURCE_DIR) / "fuzz/corpus");
    ASSERT_FALSE(seeds.empty());
    replay(seeds);
}
