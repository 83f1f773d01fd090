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
#include "content/ZipArchive.h"
#include "testing/TestFiles.h"

namespace fs = std::filesystem;
using pack::Finding;

namespace {

// Root of the demo's unpacked content folders. The tests take files from here to pack and also
// compare packed bytes against it, so editing demo content changes both the input and the expected
// result.
const fs::path kDemoAssets = fs::path(PN_DEMO) / "minigame_assets";

// Fills in what the tests share: the player, base assets and play scripts come from build-time
// macros, and the other fields keep their defaults. `play` becomes runScene, so a test whose fault
// shows without playing the scene can pass false. The key is left alone; a caller that needs one
// sets it on the returned value.
pack::CheckOptions options(const std::string& zip, bool play = true) {
    pack::CheckOptions o;
    o.package = zip;
    o.player = PN_PLAYER;
    o.baseAssets = PN_DEMO;
    o.scripts = PN_PLAY_SCRIPTS;
    o.runScene = play;
    return o;
}

// Renders errors and warnings one per line and drops Info findings, so comparing the result with
// "" asserts that there are neither errors nor warnings while still allowing reported facts. The
// same text serves as the failure message. Page and field are not part of it; describeFinding is
// used where those matter.
std::string describe(const std::vector<Finding>& findings) {
    std::string out;
    for (const Finding& f : findings)
        if (f.level != Finding::Info)
            out += (f.level == Finding::Error ? "error " : "warning ") + f.where + ": " + f.what +
                   "\n";
    return out;
}

// The cast turns count_if's signed result into size_t, so the expectations can compare it with
// unsigned literals such as 1u without a sign mismatch.
size_t count(const std::vector<Finding>& findings, Finding::Level level) {
    return static_cast<size_t>(std::count_if(findings.begin(), findings.end(),
                                             [&](const Finding& f) { return f.level == level; }));
}

// Binary mode keeps the bytes exact, which the picture and sound comparisons rely on. A file that
// cannot be opened gives an empty string, the same as an empty file, so a caller that depends on
// the content has to check for that itself.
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
    // The names of the demo folder and of `replace` are merged in a set, so a replaced file is
    // written once and a name the demo lacks is added. The iterator does not descend, so files in
    // subfolders of the demo folder are not packed.
    std::set<std::string> names;
    for (auto& f : fs::directory_iterator(kDemoAssets / demoFolder))
        if (f.is_regular_file()) names.insert(f.path().filename().string());
    for (auto& [name, text] : replace)
        names.insert(name);
    for (const std::string& name : names) {
        // Three outcomes: a name not in `replace` gets the demo's bytes, a name with text gets
        // that text, and a name with empty text matches neither branch and is left out. A
        // zero-length entry therefore cannot be asked for through `replace`.
        auto it = replace.find(name);
        if (it == replace.end())
            zip.addFile(top + "/" + name, readAll(kDemoAssets / demoFolder / name));
        else if (!it->second.empty())
            zip.addFile(top + "/" + name, it->second);
    }
    // These names are written as given, without `top` in front, which is how a case places an
    // entry outside the top folder or puts ".." in its path.
    for (auto& [name, bytes] : extra)
        zip.addFile(name, bytes);
    // Only 1000 bytes are stored, while the declared size is 100u << 20, or 104,857,600 bytes. The
    // case can thus exercise a size limit without a huge file on disk.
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
    // The edit keeps the page valid JSON and changes just the type of one value, from the number
    // 25 to the string "fast", so the fault lies in the field and not in the syntax.
    std::string page = readAll(kDemoAssets / "Talmud_friendly" / "story1_data.json");
    const std::string field = "\"backSpeed\": 25";
    // This must stop the test before the replace below, since std::string::replace throws
    // out_of_range when its position is npos.
    ASSERT_NE(page.find(field), std::string::npos);
    page.replace(page.find(field), field.size(), "\"backSpeed\": \"fast\"");
    // A picture wider than any device's texture.
    pn::Image wide(4100, 8);
    // The image goes through a file because writePackage takes raw bytes. Only the width is
    // excessive: 4100 by 8 is 32,800 pixels, which stays cheap to encode.
    ASSERT_TRUE(wide.savePng(tmp.file("wide.png")));
    const std::string widePng = readAll(tmp.file("wide.png"));
    // One package to build and the one error to look for. `where` must match the finding exactly
    // and `what` need only occur in its text. `folder` is the demo source and `top` the directory
    // inside the zip; they differ in the cases about wrong names.
    struct Case {
        const char* name;
        std::string zipName, folder, top;
        std::map<std::string, std::string> replace, extra;
        bool play;
        std::string where, what;
        std::string declared;  // an entry that claims 100 MB
    };
    // A fault inside one file is expected at that file's entry. Faults in the archive's structure,
    // such as a bad path or an oversized entry, are expected at the top folder with the entry
    // named in the text, and a wrong package name at the zip itself.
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
        // Most cases need the same zip name, because the name is itself something the check
        // judges. A directory per case keeps those packages apart.
        const fs::path dir = fs::path(tmp.path()) / c.name;
        fs::create_directories(dir);
        const std::string zip =
            writePackage(dir, c.zipName, c.folder, c.top, c.replace, c.extra, c.declared);
        auto o = options(zip, c.play);
        // This case states its key instead of leaving the default, and the expected text is the
        // file name that key is packed under, game_Zubi01_01.zip.
        if (c.zipName == "Zubi01_01.zip") o.key = "Zubi01_01";
        const auto findings = pack::checkPackage(o);
        // Other findings may accompany the expected one here, because one fault can have several
        // effects. The StoryReferences cases are stricter and allow a single error.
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
    // GoogleTest calls this while registering the parameterised tests, before a test body runs, so
    // it must not depend on anything a test sets up.
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code forms of the constructor and of increment keep a missing or unreadable
    // directory from throwing during registration; the loop ends and the names found so far are
    // returned. A range-for would use the throwing increment.
    for (fs::directory_iterator it(fs::path(PN_DEMO) / "server" / "Interactive_data", ec), end;
         !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".zip") out.push_back(it->path().stem().string());
    // Directory iteration has no specified order, so sorting keeps the order of the tests the same
    // from one machine to the next.
    std::sort(out.begin(), out.end());
    return out;
}

// Carries the package's file name without its extension as the parameter; there is no state to set
// up.
class DemoPackage : public ::testing::TestWithParam<std::string> {};

// Rebuilds the path from the parameter and runs the full check with the scene played. An empty
// description rules out errors and warnings, and the Info count shows that the check did look into
// the package and not merely return nothing.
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
                             // GoogleTest accepts only letters, digits and underscores here and
                             // needs the names to be unique. A stem such as game_Zubi01_01 fits as
                             // it stands; a package with a hyphen or space in its name would need
                             // mapping first.
                             return info.param;
                         });

// build then check: the package has the key's name and top folder, holds every file of the
// folder, comes out the same byte for byte each time and passes.
TEST(PackBuild, RoundTripsThroughCheck) {
    pn::test::TempDir tmp("pn-pack-build");
    // The two pairs cover both ways a key maps to a folder: Zubi01_01 gains the prefix "game_",
    // while Aesop_grape is used unchanged.
    for (const auto& [key, folder] : std::vector<std::pair<std::string, std::string>>{
             {"Zubi01_01", "game_Zubi01_01"}, {"Aesop_grape", "Aesop_grape"}}) {
        SCOPED_TRACE(key);
        std::string error;
        const std::string zip =
            pack::buildPackage((kDemoAssets / folder).string(), key, tmp.path(), error);
        // An empty path is how buildPackage reports failure, with the reason in `error`. Stopping
        // here keeps the later steps from opening a package that was not made.
        ASSERT_FALSE(zip.empty()) << error;
        EXPECT_EQ(fs::path(zip).filename(), folder + ".zip");
        // The first package's bytes have to be read before the second build, which returns the
        // same path and so leaves its own output there.
        const std::string first = readAll(zip);
        ASSERT_EQ(pack::buildPackage((kDemoAssets / folder).string(), key, tmp.path(), error), zip);
        EXPECT_EQ(readAll(zip), first);

        // The contents are compared in both directions. The loop over the archive finds entries
        // that are misplaced or altered, and the walk over the source folder afterwards finds
        // files that were left out.
        pn::ZipArchive archive;
        ASSERT_TRUE(archive.open(zip));
        std::set<std::string> entries;
        for (const pn::ZipEntry& e : archive.entries()) {
            // rfind with position 0 can match only at the start, so this is a prefix test. It
            // stands before the directory skip because directory entries must lie under the top
            // folder too.
            EXPECT_EQ(e.name.rfind(folder + "/", 0), 0u) << e.name;
            if (e.isDirectory()) continue;
            entries.insert(e.name);
            // readWhole receives only a pointer, so the buffer must already have the entry's full
            // size.
            std::string bytes(e.size, '\0');
            ASSERT_TRUE(archive.readWhole(e, bytes.data())) << e.name;
            // The entry name already begins with the folder, so appending it to the demo root
            // gives the source file directly.
            EXPECT_EQ(bytes, readAll(kDemoAssets / e.name)) << e.name;
        }
        for (auto& f : fs::recursive_directory_iterator(kDemoAssets / folder))
            if (f.is_regular_file()) {
                // ZIP entry names use forward slashes and start at the top folder. Taking the path
                // relative to the demo root in generic form yields the same spelling, and the
                // recursive walk covers subfolders as well.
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
    // These keys survive the trip to a file name and back. For the quiz the mapping is many to
    // one, so BobuQuiz_01 is the only quiz key that can be in this list.
    for (const auto& [key, file] :
         std::vector<std::pair<std::string, std::string>>{{"Zubi01_01", "game_Zubi01_01.zip"},
                                                          {"Aesop_grape", "Aesop_grape.zip"},
                                                          {"BobuQuiz_01", "game_BobuQuiz.zip"}}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(pack::packageFile(key), file);
        EXPECT_EQ(pack::keyOfPackage(file), key);
    }
    // Tested in one direction only: the shared name leads back to BobuQuiz_01, not to this key.
    EXPECT_EQ(pack::packageFile("BobuQuiz_07"), "game_BobuQuiz.zip");
}

TEST(PackBuild, RefusesALinkInTheFolder) {
    pn::test::TempDir tmp("pn-pack-link");
    const fs::path folder = fs::path(tmp.path()) / "content";
    fs::create_directories(folder);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // build. Having an ordinary file beside the link also means a refusal cannot be put down to an
    // empty folder.
    std::ofstream(folder / "a.txt") << "a";
    // The link leads to a file that exists and can be read, so following it would work. The
    // refusal has to come from the entry being a link.
    fs::create_symlink("/etc/passwd", folder / "b.txt");
    std::string error;
    // Refusal has three visible parts: an empty path, an error naming the link, and no package
    // left behind under the name this key would have given it.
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
    // Each hit of the marker gives one file. The name runs from just after the slash to the next
    // backtick, and the search resumes one character past the previous hit.
    for (size_t at = doc.find(marker); at != std::string::npos; at = doc.find(marker, at + 1)) {
        const size_t nameStart = at + marker.size();
        const std::string name = doc.substr(nameStart, doc.find('`', nameStart) - nameStart);
        const size_t open = doc.find("```", nameStart);
        // The body starts on the line after the opening fence, which skips a language word written
        // behind the backticks.
        const size_t bodyStart = doc.find('\n', open) + 1;
        // Searching for the newline together with the fence accepts a closing fence only at the
        // start of a line, so backticks inside a line of the body do not end it.
        const size_t close = doc.find("\n```", bodyStart);
        ASSERT_NE(close, std::string::npos) << name;
        fs::create_directories(folder);
        // The added 1 keeps the newline before the closing fence. For a body of "{}" the fence is
        // found 2 characters in, and the 3 characters written are the braces and the newline.
        std::ofstream(folder / name) << doc.substr(bodyStart, close - bodyStart + 1);
        ++files;
    }
    // Pins the number of files taken from the document. If its wording drifts from the marker, the
    // mismatch shows here and not as a puzzling check result later.
    EXPECT_EQ(files, 3u);
    const fs::path demo = kDemoAssets / "Aesop_grape";
    // Files are copied under the names the example story uses; the one that changes is lamp.png,
    // which stands in for the story's cheese.png. copy_file throws if the target exists, so this
    // list must not repeat a file the document supplies.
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
    // The package goes into the temporary directory beside the content folder, not inside it, so
    // it cannot become part of a later build of the same folder.
    const std::string zip = pack::buildPackage(folder.string(), "Aesop_crow", tmp.path(), error);
    ASSERT_FALSE(zip.empty()) << error;
    const auto findings = pack::checkPackage(options(zip));
    EXPECT_EQ(describe(findings), "");

    // The player reads both pages from an asset root holding the app's files and the story.
    const fs::path root = fs::path(tmp.path()) / "assets" / "minigame_assets";
    fs::create_directories(root);
    // Links to the demo's own items build a complete asset root without copying them or adding the
    // story to the demo tree. The story is linked last under its own name, which would throw if
    // the demo already held one called Aesop_crow.
    for (auto& e : fs::directory_iterator(kDemoAssets))
        fs::create_symlink(e.path(), root / e.path().filename());
    fs::create_symlink(folder, root / "Aesop_crow");
    // The leftward drag from x 900 to 300 turns to the second page. The waits around it matter:
    // each snapshot, and the final dump, should show a page that has had time to settle.
    const std::string script = tmp.write("crow.txt",
                                         "wait 3.5\ntap 512 140\nwait 9\nsnapshot page1.png\n"
                                         "drag 900 450 300 450 0.2\nwait 3\nsnapshot page2.png\n"
                                         "dump page2.json\n");
    // The command goes through a shell, so the paths are quoted. Output is redirected to a file,
    // with 2>&1 after the redirection so that both streams land there and can be shown if the run
    // fails.
    const std::string command = std::string(PN_PLAYER) +
                                " --headless --audit --any-key --key Aesop_crow" + " --assets '" +
                                (fs::path(tmp.path()) / "assets").string() + "' --writable '" +
                                tmp.file("w") + "' --snapshot-dir '" + tmp.path() + "' --script '" +
                                script + "' > '" + tmp.file("out.txt") + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << readAll(tmp.file("out.txt"));
    EXPECT_TRUE(fs::exists(tmp.file("page1.png")));
    // A zero exit code does not show which page was reached. The second page's text in the dump
    // does. The failure message is cut to 2000 characters because a dump can be long.
    const std::string dump = readAll(tmp.file("page2.json"));
    EXPECT_NE(dump.find("A fox came by"), std::string::npos) << dump.substr(0, 2000);
}

// The program's exit code says clean (0), warnings only (1) or errors (2), and its lines name
// the entries.
TEST(PackProgram, ExitCodeTellsCleanWarningsAndErrors) {
    pn::test::TempDir tmp("pn-pack-program");
    // `code` is the expected exit code and `line` a piece of text that must appear somewhere in
    // the program's combined output.
    struct Case {
        const char* name;
        std::map<std::string, std::string> replace, extra;
        int code;
        std::string line;
    };
    // The spacing in the expected lines is part of the format: "error" with three spaces and
    // "warning" with one both fill eight columns. The stray entry goes through `extra` because it
    // lies outside the top folder, while the bad sheet replaces a file within it.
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
        // std::system returns a wait status, not the exit code; on Linux an exit code of 2 arrives
        // as 512. WEXITSTATUS has a meaning only once WIFEXITED has confirmed a normal exit.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.code) << readAll(out);
        EXPECT_NE(readAll(out).find(c.line), std::string::npos) << readAll(out);
    }
}

// --- a story's references, read without playing --------------------------------------------

namespace {

// A new two-page story as an author would write it: an owl with a tap region on page 1, a fox
// and a grape to drag onto it in the snow of page 2. Pictures, skeletons and sounds come from
// the demo.
const char* kOwlPage1 = R"({"total": 2, "music": 1, "back": "back_1.jpg", "backVar": 0,
 "weather": 0, "text1": "An owl sat in a tree.",
 "char": {"0": {"name": "owl", "x": 500, "y": 300, "z": 1, "first": "stand", "firstVar": -1,
                "second": "happy", "secondVar": 0, "type": 0}},
 "touch": {"0": {"index": 0, "action": "jump", "actionVar": 0,
                 "left": 400, "top": 200, "right": 600, "bottom": 400}}})";
// The cases below edit both pages by exact text, so their spacing and quoting matter. Numbering
// differs between fields: charData counts from 1, so [1] is character "0", the fox, and removeData
// uses negative numbers, with -1 for the page's only prop.
const char* kOwlPage2 = R"({"total": 2, "music": 1, "back": "back_2.jpg", "backVar": 0,
 "weather": 2, "weatherVar": 60, "text1": "Snow fell on the fox.",
 "char": {"0": {"name": "fox", "x": 380, "y": 470, "z": 1, "first": "stand", "firstVar": -1,
                "second": "jump", "secondVar": 2, "type": 0}},
 "sprite": {"0": {"name": "grape.png", "x": 620, "y": 200, "z": 2,
                  "drag": {"effect": "", "target": 0, "charData": [1], "removeData": [-1],
                           "special": 0, "action": "happy", "actionVar": 0}}}})";

// Works on its own copy and changes the first occurrence only, so `from` must be distinctive
// enough to hit the intended field. A missing `from` fails the test, since an unedited page would
// carry no fault. EXPECT is used because ASSERT cannot return from a function with a result, hence
// the separate guard before the replace.
std::string edited(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// The owl story's files with `replace` put in (an empty text leaves the file out), packed
// under `key` into `dir`.
std::string owlPackage(const fs::path& dir, const std::string& key,
                       const std::map<std::string, std::string>& replace) {
    // The source folder has the same plain name for any key, because the package's name and top
    // folder come from the key passed to buildPackage.
    const fs::path folder = dir / "content";
    fs::create_directories(folder);
    std::map<std::string, std::string> files = {{"story1_data.json", kOwlPage1},
                                                {"story2_data.json", kOwlPage2}};
    for (const char* demo :
         {"main_title.png",    "main_icon.png",  "title.mp3",  "char_0.json", "char_0.atlas",
          "char_0.png",        "back_1.jpg",     "back_2.jpg", "grape.png",   "owl.json",
          "owl.atlas",         "owl.png",        "owl.mp3",    "fox.json",    "fox.atlas",
          "fox.png",           "fox.mp3",        "narr_1.mp3", "narr_2.mp3",  "music_1.mp3",
          "story_thumb.plist", "story_thumb.png"})
        files[demo] = readAll(kDemoAssets / "Aesop_grape" / demo);
    // Replacements are applied last so that they win over both the two pages and the demo files.
    for (const auto& [name, text] : replace)
        files[name] = text;
    // Empty text means no file, which is how a case removes one, for example narr_2.mp3 for the
    // missing narration.
    for (const auto& [name, text] : files)
        if (!text.empty()) std::ofstream(folder / name, std::ios::binary) << text;
    std::string error;
    const std::string zip = pack::buildPackage(folder.string(), key, dir.string(), error);
    EXPECT_FALSE(zip.empty()) << error;
    return zip;
}

}  // namespace

// The intact story checks clean, its scene played too.
TEST(StoryReferences, AnIntactStoryChecksClean) {
    pn::setLogToStderr(false);
    pn::test::TempDir tmp("pn-pack-owl");
    // This is the baseline for the broken-reference cases: because the unedited story yields no
    // finding, an error there can be traced to the one edit made.
    const auto findings = pack::checkPackage(options(owlPackage(tmp.path(), "Aesop_owl", {})));
    EXPECT_EQ(describe(findings), "");
}

// Each broken reference is an error at the file, page and field that make it, saying what the
// child would meet; the first three are the faults a random play does not reach.
TEST(StoryReferences, EachBrokenReferenceNamesFilePageAndField) {
    pn::setLogToStderr(false);
    pn::test::TempDir tmp("pn-pack-refs");
    const std::string thumbs = readAll(kDemoAssets / "Aesop_grape" / "story_thumb.plist");
    // `where`, `page` and `field` must equal the finding's values, while `what` need only occur in
    // its text. `play` is off by default because these references are found by reading; the cases
    // that switch it on also show that playing adds no second report.
    struct Case {
        const char* name;
        std::map<std::string, std::string> replace;
        std::string where;
        int page;
        std::string field, what;
        bool play = false;
    };
    const std::string page1 = "Aesop_owl/story1_data.json", page2 = "Aesop_owl/story2_data.json";
    // Expected numbers follow the numbering of the edited field. A touch index counts from 0, so 3
    // is reported as character 3; charData and a_target count from 1, so 4 is reported as
    // character 3 and 2 as character 1. A total of 3 with two pages present is blamed on page 1,
    // where the count stands, and the text names story3_data.json.
    const std::vector<Case> cases = {
        {"missing narration",
         {{"narr_2.mp3", ""}},
         "Aesop_owl/narr_2.mp3",
         2,
         "narration",
         "no voice",
         true},
        {"misspelt tap-region animation",
         {{"story1_data.json", edited(kOwlPage1, "\"jump\"", "\"jmup\"")}},
         page1,
         1,
         "touch 0 \"action\"",
         "owl.json has no animation \"jmup\"",
         true},
        {"tap region on a missing character",
         {{"story1_data.json", edited(kOwlPage1, "\"index\": 0", "\"index\": 3")}},
         page1,
         1,
         "touch 0 \"index\"",
         "names character 3",
         true},
        {"misspelt idle animation",
         {{"story1_data.json", edited(kOwlPage1, "\"stand\"", "\"stnad\"")}},
         page1,
         1,
         "char 0 \"first\"",
         "\"stnad\""},
        {"missing skeleton",
         {{"story1_data.json", edited(kOwlPage1, "\"owl\"", "\"owll\"")}},
         page1,
         1,
         "char 0 \"name\"",
         "owll.json"},
        {"missing prop picture",
         {{"story2_data.json", edited(kOwlPage2, "grape.png", "grapes.png")}},
         page2,
         2,
         "sprite 0 \"name\"",
         "grapes.png"},
        {"drop reaction on a missing character",
         {{"story2_data.json", edited(kOwlPage2, "\"charData\": [1]", "\"charData\": [4]")}},
         page2,
         2,
         "sprite 0 drag \"charData\"",
         "names character 3"},
        {"misspelt drop animation",
         {{"story2_data.json", edited(kOwlPage2, "\"happy\"", "\"hapy\"")}},
         page2,
         2,
         "sprite 0 drag \"action\"",
         "fox.json has no animation \"hapy\""},
        {"hiding a missing prop",
         {{"story2_data.json", edited(kOwlPage2, "[-1]", "[-2]")}},
         page2,
         2,
         "sprite 0 drag \"removeData\"",
         "prop 2"},
        {"missing music",
         {{"story2_data.json", edited(kOwlPage2, "\"music\": 1", "\"music\": 4")}},
         page2,
         2,
         "music",
         "music_4.mp3"},
        {"missing background",
         {{"story2_data.json", edited(kOwlPage2, "back_2.jpg", "back_9.jpg")}},
         page2,
         2,
         "back",
         "not shown"},
        {"missing page sound",
         {{"story2_data.json",
           edited(kOwlPage2, "\"weather\": 2", "\"effect\": \"wind\", \"weather\": 2")}},
         page2,
         2,
         "effect",
         "wind.mp3"},
        {"run target out of range",
         {{"story1_data.json",
           edited(kOwlPage1, "\"type\": 0", "\"type\": 0, \"a_target\": [2, \"happy\", 0, 0]")}},
         page1,
         1,
         "char 0 \"a_target\"",
         "names character 1"},
        {"a page the count promises",
         {{"story1_data.json", edited(kOwlPage1, "\"total\": 2", "\"total\": 3")}},
         page1,
         1,
         "total",
         "story3_data.json"},
        {"missing thumbnail",
         {{"story_thumb.plist", edited(thumbs, "sum_p2.png", "sum_q2.png")}},
         "Aesop_owl/story_thumb.plist",
         2,
         "thumbnail",
         "sum_p2.png"},
        {"number out of the reader's range",
         {{"story2_data.json", edited(kOwlPage2, "\"weather\": 2", "\"weather\": 9")}},
         page2,
         2,
         "\"weather\"",
         "not a weather"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = fs::path(tmp.path()) / c.name;
        const auto findings =
            pack::checkPackage(options(owlPackage(dir, "Aesop_owl", c.replace), c.play));
        // Adds 1 for a finding that matches in all five respects. Requiring exactly one match and
        // exactly one error overall catches both a duplicate report and a side effect reported as
        // a separate fault. Warnings are not counted.
        size_t matches = 0;
        for (const Finding& f : findings)
            matches += f.level == Finding::Error && f.where == c.where && f.page == c.page &&
                       f.field == c.field && f.what.find(c.what) != std::string::npos;
        EXPECT_EQ(matches, 1u) << describe(findings);
        // The same cause is not reported again by the play.
        EXPECT_EQ(count(findings, Finding::Error), 1u) << describe(findings);
        // The printed line names all three.
        for (const Finding& f : findings) {
            // Checks the text an author reads, not just the fields, for example
            // "Aesop_owl/narr_2.mp3: page 2".
            if (f.level != Finding::Error) continue;
            EXPECT_NE(pack::describeFinding(f).find(c.where + ": page " + std::to_string(c.page)),
                      std::string::npos)
                << pack::describeFinding(f);
        }
    }
}

// Story pages packed under a key that does not play them are a warning, said once with why; so
// is a heap of stray entries, and no message shows the checker's own folders.
TEST(StoryReferences, WarnsOncePerCause) {
    pn::setLogToStderr(false);
    pn::test::TempDir tmp("pn-pack-keys");
    struct Case {
        const char* name;
        std::string key, warning;
    };
    // The same intact story is used both times and only the key differs, so the warning comes from
    // the key. It has two pages, so a count of one also shows that the warning is not repeated per
    // page.
    for (const Case& c : std::vector<Case>{
             {"no story word", "Fable_owl", "neither \"Aesop\" nor \"Talmud\""},
             {"a game's key", "Zubi01_01", "Zubi01_01 is a game's key"},
         }) {
        SCOPED_TRACE(c.name);
        const auto findings = pack::checkPackage(
            options(owlPackage(fs::path(tmp.path()) / c.name, c.key, {}), false));
        EXPECT_EQ(count(findings, Finding::Warning), 1u) << describe(findings);
        EXPECT_NE(describe(findings).find(c.warning), std::string::npos) << describe(findings);
    }

    const fs::path dir = fs::path(tmp.path()) / "stray";
    // writePackage does not create its directory, unlike owlPackage, so it has to exist before the
    // zip is opened.
    fs::create_directories(dir);
    std::map<std::string, std::string> stray;
    // Twenty stray entries must be summed up in one warning that gives their number. A single
    // stray entry is instead named in its warning, as the PackProgram case expects.
    for (int i = 0; i < 20; ++i)
        stray["__MACOSX/._" + std::to_string(i) + ".png"] = "x";
    const auto findings = pack::checkPackage(options(
        writePackage(dir, "Aesop_grape.zip", "Aesop_grape", "Aesop_grape", {}, stray), false));
    EXPECT_EQ(count(findings, Finding::Warning), 1u) << describe(findings);
    EXPECT_NE(describe(findings).find("20 entries are skipped"), std::string::npos)
        << describe(findings);

    // The unpacker names the copy it unpacks in the checker's folder; the author sees the name.
    const fs::path refused = fs::path(tmp.path()) / "refused";
    fs::create_directories(refused);
    // The oversized entry makes the unpacker refuse the whole package. Its message must give the
    // package's plain file name directly before ": entry", with no directory in front.
    const auto refusal =
        pack::checkPackage(options(writePackage(refused, "Aesop_grape.zip", "Aesop_grape",
                                                "Aesop_grape", {}, {}, "Aesop_grape/filler.bin"),
                                   false));
    EXPECT_NE(describe(refusal).find("refusing Aesop_grape.zip: entry"), std::string::npos)
        << describe(refusal);
    // This test's own temporary directory starts with "pn-pack-keys", so a match for this prefix
    // could not come from the path the test passed in.
    EXPECT_EQ(describe(refusal).find("playnest-pack-"), std::string::npos) << describe(refusal);
}
