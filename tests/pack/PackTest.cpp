// playnest-pack: packages it builds pass its check, the demo packages pass it, and each fault a
// content author can make is found and named.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "Package.h"
#include "base/Log.h"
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
TEST(PackCheck, EveryDemoPackagePasses) {
    pn::setLogToStderr(false);
    const fs::path server = fs::path(PN_DEMO) / "server" / "Interactive_data";
    size_t checked = 0;
    for (auto& f : fs::directory_iterator(server)) {
        if (f.path().extension() != ".zip") continue;
        SCOPED_TRACE(f.path().filename().string());
        const auto findings = pack::checkPackage(options(f.path().string()));
        EXPECT_EQ(describe(findings), "");
        // Every sound's length is reported.
        EXPECT_GT(count(findings, Finding::Info), 0u);
        ++checked;
    }
    EXPECT_GT(checked, 0u);
}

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
