// playnest-pack: packages it builds pass its check, the demo packages pass it, and each fault a
// content author can make is found and named.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

#include "Package.h"
#include "base/Log.h"
#include "raster/Image.h"
#include "ZipWriter.h"
#include "shell/ZipArchive.h"
#include "testing/TestFiles.h"

namespace fs = std::filesystem;
using pack::Finding;

namespace {

const fs::path kDemoAssets = fs::path(PN_DEMO) / "minigame_assets";

pack::CheckOptions options(const std::string& zip, bool play = true) {
    pack::CheckOptions o;
    o.package = zip;
    o.player = PN_PLAYER;
    o.baseAssets = PN_DEMO;
    o.scripts = PN_PLAY_SCRIPTS;
    o.runScene = play;
    return o;
}

std::string describe(const std::vector<Finding>& findings) {
    std::string out;
    for (const Finding& f : findings)
        if (f.level != Finding::Info)
            out += (f.level == Finding::Error ? "error " : "warning ") + f.where + ": " + f.what +
                   "\n";
    return out;
}

size_t count(const std::vector<Finding>& findings, Finding::Level level) {
    return static_cast<size_t>(std::count_if(findings.begin(), findings.end(),
                                             [&](const Finding& f) { return f.level == level; }));
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A package written entry by entry: every file of a demo folder under `top`, with the files of
// `replace` put in (an empty text leaves the file out) and the raw entries of `extra` added.
std::string writePackage(const fs::path& dir, const std::string& zipName,
                         const std::string& demoFolder, const std::string& top,
                         const std::map<std::string, std::string>& replace,
                         const std::map<std::string, std::string>& extra = {},
                         const std::string& declared = "") {
    const std::string path = (dir / zipName).string();
    ZipWriter zip;
    EXPECT_TRUE(zip.open(path));
    zip.addDirectory(top + "/");
    std::set<std::string> names;
    for (auto& f : fs::directory_iterator(kDemoAssets / demoFolder))
        if (f.is_regular_file()) names.insert(f.path().filename().string());
    for (auto& [name, text] : replace)
        names.insert(name);
    for (const std::string& name : names) {
        auto it = replace.find(name);
        if (it == replace.end())
            zip.addFile(top + "/" + name, readAll(kDemoAssets / demoFolder / name));
        else if (!it->second.empty())
            zip.addFile(top + "/" + name, it->second);
    }
    for (auto& [name, bytes] : extra)
        zip.addFile(name, bytes);
    if (!declared.empty()) zip.addFileDeclaring(declared, std::string(1000, 'a'), 100u << 20);
    EXPECT_TRUE(zip.close());
    return path;
}

}  // namespace

// Each fault, in a package that is otherwise a demo package the device plays, is an error
// that names the entry.
TEST(PackCheck, FindsEachFaultAndNamesItsEntry) {
    pn::setLogToStderr(false);
    pn::test::TempDir tmp("pn-pack-faults");
    std::string page = readAll(kDemoAssets / "Talmud_friendly" / "story1_data.json");
    const std::string field = "\"backSpeed\": 25";
    ASSERT_NE(page.find(field), std::string::npos);
    page.replace(page.find(field), field.size(), "\"backSpeed\": \"fast\"");
    // A picture wider than any device's texture.
    pn::Image wide(4100, 8);
    ASSERT_TRUE(wide.savePng(tmp.file("wide.png")));
    const std::string widePng = readAll(tmp.file("wide.png"));
    struct Case {
        const char* name;
        std::string zipName, folder, top;
        std::map<std::string, std::string> replace, extra;
        bool play;
        std::string where, what;
        std::string declared;  // an entry that claims 100 MB
    };
    const std::vector<Case> cases = {
        {"missing picture",
         "game_Zubi01_01.zip",
         "game_Zubi01_01",
         "game_Zubi01_01",
         {{"1_back.jpg", ""}},
         {},
         true,
         "game_Zubi01_01/1_back.jpg",
         "not there",
         ""},
        {"bad page field",
         "Talmud_friendly.zip",
         "Talmud_friendly",
         "Talmud_friendly",
         {{"story1_data.json", page}},
         {},
         false,
         "Talmud_friendly/story1_data.json",
         "\"backSpeed\"",
         ""},
        {"unsafe name",
         "game_Zubi01_01.zip",
         "game_Zubi01_01",
         "game_Zubi01_01",
         {},
         {{"game_Zubi01_01/../../evil.txt", "x"}},
         false,
         "game_Zubi01_01/",
         "evil.txt",
         ""},
        {"oversized entry",
         "game_Zubi01_01.zip",
         "game_Zubi01_01",
         "game_Zubi01_01",
         {},
         {},
         false,
         "game_Zubi01_01/",
         "game_Zubi01_01/filler.bin expands",
         "game_Zubi01_01/filler.bin"},
        {"undecodable sound",
         "game_Zubi01_01.zip",
         "game_Zubi01_01",
         "game_Zubi01_01",
         {{"narr_bus_red.mp3", std::string(5000, 'z')}},
         {},
         false,
         "game_Zubi01_01/narr_bus_red.mp3",
         "does not decode",
         ""},
        {"picture too large",
         "game_Zubi01_01.zip",
         "game_Zubi01_01",
         "game_Zubi01_01",
         {{"x.png", widePng}},
         {},
         false,
         "game_Zubi01_01/x.png",
         "4100 x 8 pixels",
         ""},
        {"wrong top directory",
         "game_Zubi01_01.zip",
         "game_Zubi01_01",
         "Zubi01_01",
         {},
         {},
         false,
         "game_Zubi01_01/",
         "no entries under game_Zubi01_01/",
         ""},
        {"wrong package name",
         "Zubi01_01.zip",
         "game_Zubi01_01",
         "Zubi01_01",
         {},
         {},
         false,
         "Zubi01_01.zip",
         "game_Zubi01_01.zip",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = fs::path(tmp.path()) / c.name;
        fs::create_directories(dir);
        const std::string zip =
            writePackage(dir, c.zipName, c.folder, c.top, c.replace, c.extra, c.declared);
        auto o = options(zip, c.play);
        if (c.zipName == "Zubi01_01.zip") o.key = "Zubi01_01";
        const auto findings = pack::checkPackage(o);
        const bool found = std::any_of(findings.begin(), findings.end(), [&](const Finding& f) {
            return f.level == Finding::Error && f.where == c.where &&
                   f.what.find(c.what) != std::string::npos;
        });
        EXPECT_TRUE(found) << describe(findings);
        EXPECT_TRUE(fs::exists(zip)) << "the checked package is left as it was";
    }
}

// What the device plays today passes: every demo package, its scene played with its script.
// One test per package, so a new key's package is a test of its own.
std::vector<std::string> demoPackages() {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(PN_DEMO) / "server" / "Interactive_data", ec), end;
         !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".zip") out.push_back(it->path().stem().string());
    std::sort(out.begin(), out.end());
    return out;
}

class DemoPackage : public ::testing::TestWithParam<std::string> {};

TEST_P(DemoPackage, Passes) {
    pn::setLogToStderr(false);
    const fs::path zip = fs::path(PN_DEMO) / "server" / "Interactive_data" / (GetParam() + ".zip");
    const auto findings = pack::checkPackage(options(zip.string()));
    EXPECT_EQ(describe(findings), "");
    // Every sound's length is reported.
    EXPECT_GT(count(findings, Finding::Info), 0u);
}

INSTANTIATE_TEST_SUITE_P(PackCheck, DemoPackage, ::testing::ValuesIn(demoPackages()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param;
                         });

// build then check: the package has the key's name and top folder, holds every file of the
// folder, comes out the same byte for byte each time and passes.
TEST(PackBuild, RoundTripsThroughCheck) {
    pn::test::TempDir tmp("pn-pack-build");
    for (const auto& [key, folder] : std::vector<std::pair<std::string, std::string>>{
             {"Zubi01_01", "game_Zubi01_01"}, {"Aesop_grape", "Aesop_grape"}}) {
        SCOPED_TRACE(key);
        std::string error;
        const std::string zip =
            pack::buildPackage((kDemoAssets / folder).string(), key, tmp.path(), error);
        ASSERT_FALSE(zip.empty()) << error;
        EXPECT_EQ(fs::path(zip).filename(), folder + ".zip");
        const std::string first = readAll(zip);
        ASSERT_EQ(pack::buildPackage((kDemoAssets / folder).string(), key, tmp.path(), error), zip);
        EXPECT_EQ(readAll(zip), first);

        ZipArchive archive;
        ASSERT_TRUE(archive.open(zip));
        std::set<std::string> entries;
        for (const ZipEntry& e : archive.entries()) {
            EXPECT_EQ(e.name.rfind(folder + "/", 0), 0u) << e.name;
            if (e.isDirectory()) continue;
            entries.insert(e.name);
            std::string bytes(e.size, '\0');
            ASSERT_TRUE(archive.readWhole(e, bytes.data())) << e.name;
            EXPECT_EQ(bytes, readAll(kDemoAssets / e.name)) << e.name;
        }
        for (auto& f : fs::recursive_directory_iterator(kDemoAssets / folder))
            if (f.is_regular_file()) {
                EXPECT_TRUE(entries.count(fs::relative(f.path(), kDemoAssets).generic_string()))
                    << f.path();
            }

        const auto findings = pack::checkPackage(options(zip));
        EXPECT_EQ(describe(findings), "");
    }
}

// A link in the content folder would be refused on the device, so it is not packed.
// The package a key is downloaded as names the key it is checked as; the quiz's shared package
// names no key of its own and is checked as its first quiz.
TEST(PackBuild, ThePackageNameGivesBackAKeyThatOpensIt) {
    for (const auto& [key, file] :
         std::vector<std::pair<std::string, std::string>>{{"Zubi01_01", "game_Zubi01_01.zip"},
                                                          {"Aesop_grape", "Aesop_grape.zip"},
                                                          {"BobuQuiz_01", "game_BobuQuiz.zip"}}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(pack::packageFile(key), file);
        EXPECT_EQ(pack::keyOfPackage(file), key);
    }
    EXPECT_EQ(pack::packageFile("BobuQuiz_07"), "game_BobuQuiz.zip");
}

TEST(PackBuild, RefusesALinkInTheFolder) {
    pn::test::TempDir tmp("pn-pack-link");
    const fs::path folder = fs::path(tmp.path()) / "content";
    fs::create_directories(folder);
    std::ofstream(folder / "a.txt") << "a";
    fs::create_symlink("/etc/passwd", folder / "b.txt");
    std::string error;
    EXPECT_EQ(pack::buildPackage(folder.string(), "Zubi01_01", tmp.path(), error), "");
    EXPECT_NE(error.find("b.txt is a link"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(fs::path(tmp.path()) / "game_Zubi01_01.zip"));
}

// The example story of docs/content-format.md, its text files taken from the document as
// written and its pictures and sounds from the demo, builds, passes the check and plays.
TEST(ContentFormat, TheDocumentsExampleStoryChecksAndPlays) {
    pn::setLogToStderr(false);
    const std::string doc = readAll(fs::path(PLAYNEST_SOURCE_DIR) / "docs" / "content-format.md");
    ASSERT_FALSE(doc.empty());
    pn::test::TempDir tmp("pn-pack-example");
    const fs::path folder = fs::path(tmp.path()) / "Aesop_crow";
    // "File `Aesop_crow/NAME`:" then a fenced block.
    size_t files = 0;
    const std::string marker = "File `Aesop_crow/";
    for (size_t at = doc.find(marker); at != std::string::npos; at = doc.find(marker, at + 1)) {
        const size_t nameStart = at + marker.size();
        const std::string name = doc.substr(nameStart, doc.find('`', nameStart) - nameStart);
        const size_t open = doc.find("```", nameStart);
        const size_t bodyStart = doc.find('\n', open) + 1;
        const size_t close = doc.find("\n```", bodyStart);
        ASSERT_NE(close, std::string::npos) << name;
        fs::create_directories(folder);
        std::ofstream(folder / name) << doc.substr(bodyStart, close - bodyStart + 1);
        ++files;
    }
    EXPECT_EQ(files, 3u);
    const fs::path demo = kDemoAssets / "Aesop_grape";
    for (const auto& [from, to] :
         std::vector<std::pair<std::string, std::string>>{{"main_title.png", "main_title.png"},
                                                          {"main_icon.png", "main_icon.png"},
                                                          {"back_1.jpg", "back_1.jpg"},
                                                          {"back_2.jpg", "back_2.jpg"},
                                                          {"lamp.png", "cheese.png"},
                                                          {"story_thumb.png", "story_thumb.png"},
                                                          {"narr_1.mp3", "narr_1.mp3"},
                                                          {"narr_2.mp3", "narr_2.mp3"},
                                                          {"music_1.mp3", "music_1.mp3"},
                                                          {"title.mp3", "title.mp3"},
                                                          {"char_0.json", "char_0.json"},
                                                          {"char_0.atlas", "char_0.atlas"},
                                                          {"char_0.png", "char_0.png"}})
        fs::copy_file(demo / from, folder / to);

    std::string error;
    const std::string zip = pack::buildPackage(folder.string(), "Aesop_crow", tmp.path(), error);
    ASSERT_FALSE(zip.empty()) << error;
    const auto findings = pack::checkPackage(options(zip));
    EXPECT_EQ(describe(findings), "");

    // The player reads both pages from an asset root holding the app's files and the story.
    const fs::path root = fs::path(tmp.path()) / "assets" / "minigame_assets";
    fs::create_directories(root);
    for (auto& e : fs::directory_iterator(kDemoAssets))
        fs::create_symlink(e.path(), root / e.path().filename());
    fs::create_symlink(folder, root / "Aesop_crow");
    const std::string script = tmp.write("crow.txt",
                                         "wait 3.5\ntap 512 140\nwait 9\nsnapshot page1.png\n"
                                         "drag 900 450 300 450 0.2\nwait 3\nsnapshot page2.png\n"
                                         "dump page2.json\n");
    const std::string command = std::string(PN_PLAYER) +
                                " --headless --audit --any-key --key Aesop_crow" + " --assets '" +
                                (fs::path(tmp.path()) / "assets").string() + "' --writable '" +
                                tmp.file("w") + "' --snapshot-dir '" + tmp.path() + "' --script '" +
                                script + "' > '" + tmp.file("out.txt") + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << readAll(tmp.file("out.txt"));
    EXPECT_TRUE(fs::exists(tmp.file("page1.png")));
    const std::string dump = readAll(tmp.file("page2.json"));
    EXPECT_NE(dump.find("A fox came by"), std::string::npos) << dump.substr(0, 2000);
}

// The program's exit code says clean (0), warnings only (1) or errors (2), and its lines name
// the entries.
TEST(PackProgram, ExitCodeTellsCleanWarningsAndErrors) {
    pn::test::TempDir tmp("pn-pack-program");
    struct Case {
        const char* name;
        std::map<std::string, std::string> replace, extra;
        int code;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"clean", {}, {}, 0, "0 errors, 0 warnings"},
        {"stray entry",
         {},
         {{"__MACOSX/._1_back.jpg", "x"}},
         1,
         "warning game_Zubi01_01/: skipping entry __MACOSX/._1_back.jpg"},
        {"bad sheet",
         {{"data_item.plist", "<plist><dict></dict></plist>"}},
         {},
         2,
         "error   game_Zubi01_01/data_item.plist:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = fs::path(tmp.path()) / c.name;
        fs::create_directories(dir);
        const std::string zip = writePackage(dir, "game_Zubi01_01.zip", "game_Zubi01_01",
                                             "game_Zubi01_01", c.replace, c.extra);
        const std::string out = (dir / "out.txt").string();
        const int status = std::system(
            (std::string(PN_PACKER) + " check '" + zip + "' --no-play > '" + out + "' 2>&1")
                .c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.code) << readAll(out);
        EXPECT_NE(readAll(out).find(c.line), std::string::npos) << readAll(out);
    }
}
