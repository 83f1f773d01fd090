// Runs the demo content generator into a temporary folder and reads what it wrote with the
// same kinds of readers the engine uses: property lists, skeleton JSON and text atlases,
// MP3 durations, TrueType fonts, text tables and zip packages; then serves the packages
// from a real nginx.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <pugixml.hpp>
#include <rapidjson/document.h>
#include <unzip.h>

#include "audio/AudioDecoder.h"
#include "base/Log.h"
#include "base/Ref.h"
#include "core/Scene.h"
#include "nodes/ClippingNode.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrameCache.h"
#include "nodes/Texture2D.h"
#include "nodes/TextureCache.h"
#include "platform/FileUtils.h"
#include "common/Util.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonAnimation.h"
#include "skeleton/SkeletonData.h"
#include "testing/Harness.h"
#include "testing/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// PLAYNEST_SOURCE_DIR comes from the build as a string literal and has no fallback, so a build
// that does not define it fails to compile here.
const std::string kSource = PLAYNEST_SOURCE_DIR;
const std::string kPython = "/usr/bin/python3";

// The code stays -1 unless the command ran and exited by itself, so a check for 0 also catches a
// shell that could not be started or a process ended by a signal.
struct RunResult {
    int code = -1;
    std::string output;
};

// Runs a shell command with stderr folded into the captured output.
RunResult run(const std::string& cmd) {
    RunResult r;
    // The redirection is appended to the end of the text, so it applies to the last command in it.
    // Callers therefore pass one single command, not a chain.
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    // The pipe is drained to end of file before pclose, so a talkative child can finish writing.
    // Appending by count instead of as a C string keeps zero bytes in the output.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.output.append(buf, n);
    // pclose waits for the child and returns a wait status, not an exit code. A child that exits
    // with 3 gives 3 here; one killed by a signal has no exit code and gives -1.
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

using pn::test::readFile;
using pn::test::TempDir;

const std::string kPacker = PN_PACKER;

// The cache lies in the build directory, outside the output tree, so separate output folders share
// it. Paths are wrapped in single quotes for the shell and must not contain one themselves; extra
// goes in as it stands, so a caller quotes its own paths there.
std::string generatorCommand(const fs::path& out, const std::string& extra = "") {
    return kPython + " " + kSource + "/tools/demo/generate.py '" + out.string() + "' --cache '" +
           (fs::path(PLAYNEST_BINARY_DIR) / "demo-cache").string() + "' --packer '" + kPacker +
           "' " + extra;
}

// One generated tree for all tests of this program.
class DemoContent : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite. The outcome is only stored here, and SetUp
    // turns it into a failure for each test. Because the tree is shared, a test must not write
    // below root_; the rewrite check compares time stamps there.
    static void SetUpTestSuite() {
        out_ = std::make_unique<TempDir>("pn-demo-out");
        root_ = out_->path();
        RunResult r = run(generatorCommand(root_));
        genCode_ = r.code;
        genOutput_ = r.output;
    }
    // Lets go of the folder when the suite ends, instead of leaving it to the destruction of
    // statics at program exit.
    static void TearDownTestSuite() { out_.reset(); }
    // A fatal failure in SetUp makes the test framework skip the test body, so no test walks a
    // half-written tree, and the generator's own output becomes the failure message.
    void SetUp() override { ASSERT_EQ(genCode_, 0) << genOutput_; }

    static fs::path assets() { return root_ / "minigame_assets"; }
    // Walks the whole output tree, not just assets(). The extension includes its dot and is
    // compared exactly, and the order of the result is whatever the directory iterator gives, so
    // callers must not depend on it.
    static std::vector<fs::path> filesWithExtension(const std::string& ext) {
        std::vector<fs::path> out;
        for (auto& e : fs::recursive_directory_iterator(root_))
            if (e.is_regular_file() && e.path().extension() == ext) out.push_back(e.path());
        return out;
    }

    // out_ owns the folder while root_ is only a copy of its path, so root_ is of use only between
    // set-up and tear-down of the suite.
    static inline std::unique_ptr<TempDir> out_;
    static inline fs::path root_;
    // Starts at -1 so that the check in SetUp cannot pass before a generator run has been
    // recorded.
    static inline int genCode_ = -1;
    static inline std::string genOutput_;
};

// Reads the size straight from the header without decoding the picture. On false, w and h keep the
// values the caller gave them.
bool pngSize(const fs::path& p, int& w, int& h) {
    std::string d = readFile(p);
    // 24 bytes are the 8-byte signature, the length and type of the first chunk (4 each) and then
    // width and height (4 each), so the reads at 16 and 20 stay inside the data.
    if (d.size() < 24 || d.compare(1, 3, "PNG") != 0) return false;
    // PNG numbers are big-endian: bytes 0, 0, 4, 0 give 1024. The cast through uint8_t is needed
    // because a plain char may be signed, and a byte of 128 or more would otherwise spread its
    // sign bit over the higher bytes.
    auto be = [&](size_t i) {
        return (unsigned(uint8_t(d[i])) << 24) | (unsigned(uint8_t(d[i + 1])) << 16) |
               (unsigned(uint8_t(d[i + 2])) << 8) | unsigned(uint8_t(d[i + 3]));
    };
    w = int(be(16));
    h = int(be(20));
    return true;
}

// The zero defaults carry meaning: a frame or region whose coordinates could not be parsed keeps
// width 0 and then fails the tests that demand a positive width.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Width and height are what the sheet claims. They stay 0 if the metadata gives no size, which
// then disagrees with the real picture.
struct Sheet {
    std::string texture;
    int width = 0, height = 0;
    std::map<std::string, Rect> frames;
};

// Reads a property-list sprite sheet the way a texture packer's reader does: the top
// dictionary's "frames" and "metadata" entries, each a key followed by its value element.
bool readSheet(const fs::path& p, Sheet& sheet, std::string& err) {
    pugi::xml_document doc;
    if (!doc.load_file(p.c_str())) {
        err = "not XML";
        return false;
    }
    // A missing element gives a null node in pugixml, and the loop below then does not run. A file
    // of well-formed XML without these elements thus returns true with no frames, which is why
    // callers look at the frames too.
    pugi::xml_node top = doc.child("plist").child("dict");
    // Keys and values are siblings, not nested: asking for the next "key" steps over the value,
    // while next_sibling without a name lands on the value that belongs to this key.
    for (pugi::xml_node k = top.child("key"); k; k = k.next_sibling("key")) {
        pugi::xml_node v = k.next_sibling();
        std::string key = k.text().get();
        if (key == "frames") {
            for (pugi::xml_node fk = v.child("key"); fk; fk = fk.next_sibling("key")) {
                pugi::xml_node fd = fk.next_sibling("dict");
                Rect r;
                // Starts as true so that a frame without a "rotated" entry is refused as well;
                // only an explicit false element clears it. The tests use x, y, w and h as an
                // upright rectangle.
                bool rotated = true;
                for (pugi::xml_node a = fd.child("key"); a; a = a.next_sibling("key")) {
                    std::string an = a.text().get();
                    pugi::xml_node av = a.next_sibling();
                    // The text has the form {{x,y},{w,h}}: "{{2,4},{30,40}}" gives x 2, y 4, w 30
                    // and h 40.
                    if (an == "frame")
                        std::sscanf(av.text().get(), "{{%d,%d},{%d,%d}}", &r.x, &r.y, &r.w, &r.h);
                    // Property lists write a boolean as an empty element named true or false, so
                    // the answer is in the element's name and its text is empty.
                    if (an == "rotated") rotated = std::string(av.name()) == "true";
                }
                if (rotated) {
                    err = std::string("frame rotated: ") + fk.text().get();
                    return false;
                }
                // Stored frame by frame, so after a false return the sheet may already hold part
                // of the file. Nothing is cleared at the start either, hence the fresh Sheet for
                // each call in the tests.
                sheet.frames[fk.text().get()] = r;
            }
        } else if (key == "metadata") {
            for (pugi::xml_node a = v.child("key"); a; a = a.next_sibling("key")) {
                std::string an = a.text().get();
                pugi::xml_node av = a.next_sibling();
                if (an == "textureFileName") sheet.texture = av.text().get();
                if (an == "size")
                    std::sscanf(av.text().get(), "{%d,%d}", &sheet.width, &sheet.height);
                // Only a format entry that is present and not 2 is refused; metadata without the
                // entry passes. Text that is not a number reads as 0 and is refused.
                if (an == "format" && av.text().as_int() != 2) {
                    err = "format is not 2";
                    return false;
                }
            }
        }
    }
    return true;
}

struct Atlas {
    std::string page;
    int width = 0, height = 0;
    std::map<std::string, Rect> regions;
};

// Text atlas: a blank line, the page file name, its "key: value" header, then one region
// name per line followed by its indented fields.
Atlas readAtlas(const fs::path& p) {
    // While current is empty the reader is in the page header; after the first region name it is
    // in the regions. That one string is the whole parsing state.
    Atlas a;
    std::istringstream in(readFile(p));
    std::string line, current;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        size_t colon = line.find(':');
        // A line without a colon is a name. The first one is the page and each later one opens a
        // region, so a page header needs no end marker.
        if (colon == std::string::npos) {
            if (a.page.empty())
                a.page = line;
            else
                current = line, a.regions[current] = Rect{};
            continue;
        }
        std::string key = line.substr(0, colon);
        // Region fields are indented and header fields are not; stripping the spaces lets both be
        // compared by the same key.
        key.erase(0, key.find_first_not_of(' '));
        // Points into line's own buffer, so it is good only until the next getline.
        const char* val = line.c_str() + colon + 1;
        // The key "size" occurs in the header and in each region, and current decides which is
        // meant: "size: 512,256" before any region name sets the page size, while the same key
        // after one sets that region's w and h.
        if (current.empty() && key == "size") std::sscanf(val, " %d,%d", &a.width, &a.height);
        if (!current.empty() && key == "xy")
            std::sscanf(val, " %d, %d", &a.regions[current].x, &a.regions[current].y);
        if (!current.empty() && key == "size")
            std::sscanf(val, " %d, %d", &a.regions[current].w, &a.regions[current].h);
    }
    return a;
}

// An undecodable file gives -1, which fails each "longer than" check in the tests without a
// separate test for absence.
double mp3Seconds(const fs::path& p) {
    return pn::AudioDecoder::duration(p.string()).value_or(-1);
}

std::map<std::string, std::string> readTextTable(const fs::path& p) {
    // The map is copied into a local before the pool is drained. Swapping the two steps, or
    // keeping a reference, would leave the result pointing into a table that has been released.
    auto values = pn::readTextTable(p.string())->values();
    pn::AutoreleasePool::drain();  // the table is autoreleased; no frame drains it here
    return values;
}

// An archive that cannot be opened gives an empty set, so a caller has to check for emptiness
// before it loops over the entries; otherwise the loop would pass without testing anything.
std::set<std::string> zipEntries(const fs::path& p) {
    std::set<std::string> out;
    unzFile z = unzOpen(p.c_str());
    if (!z) return out;
    for (int rc = unzGoToFirstFile(z); rc == UNZ_OK; rc = unzGoToNextFile(z)) {
        char name[512];
        unz_file_info info;
        // Leaves the loop instead of returning, so the archive is still closed. The names
        // collected up to then are kept.
        if (unzGetCurrentFileInfo(z, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        out.insert(name);
    }
    unzClose(z);
    return out;
}

}  // namespace

TEST_F(DemoContent, EverySheetListsItsFramesInsideItsTexture) {
    auto plists = filesWithExtension(".plist");
    // Without this, a generator that wrote no sheets at all would pass, since the loop would have
    // nothing to check.
    ASSERT_FALSE(plists.empty());
    for (auto& p : plists) {
        SCOPED_TRACE(p.string());
        Sheet s;
        std::string err;
        ASSERT_TRUE(readSheet(p, s, err)) << err;
        EXPECT_FALSE(s.frames.empty());
        // A sheet and its picture share folder and stem: item_etc.plist has to name item_etc.png.
        EXPECT_EQ(s.texture, p.stem().string() + ".png");
        int w = 0, h = 0;
        // Fatal, because the frame checks below compare against the real picture size, which is
        // known only if this succeeds.
        ASSERT_TRUE(pngSize(p.parent_path() / s.texture, w, h));
        EXPECT_EQ(w, s.width);
        EXPECT_EQ(h, s.height);
        // Touching the far edge is allowed: x 480 with width 32 fits a 512 wide picture exactly, x
        // 481 does not.
        for (auto& [name, r] : s.frames) {
            EXPECT_TRUE(r.w > 0 && r.h > 0 && r.x >= 0 && r.y >= 0 && r.x + r.w <= w &&
                        r.y + r.h <= h)
                << name;
        }
    }
}

TEST_F(DemoContent, SheetsHoldTheFramesTheScenesLookUp) {
    // Each entry is a sheet's path below assets() without its extension, followed by frames it
    // must hold. More frames in the sheet are fine, as only missing ones are reported.
    const std::vector<std::pair<std::string, std::vector<std::string>>> wanted = {
        {"img_loading", {"load_1.png", "load_2.png", "load_3.png", "load_bar.png"}},
        {"img_box", {"box_1.png", "box_7.png", "box_12.png"}},
        {"img_story_main", {"body_box.png", "hero.png"}},
        {"img_icon", {"narration.png", "home.png", "option.png", "cancel.png"}},
        {"img_effect", {"effectStar0.png", "effectStar5.png", "effectStar9.png"}},
        {"game_Zubi01_01/data_item",
         {"a_kitoki.png", "a_nerri.png", "b_zubi_1.png", "b_tusko_2.png", "b_orange_1.png",
          "b_yellow_2.png", "b_back.png", "c.png", "x.png"}},
        {"game_Zubi01_01_EN/data_item", {"a_zubi.png", "b_green_2.png", "b_back.png"}},
        {"item_etc",
         {"x.png", "o.png", "linebg.png", "scroll.png", "piece1.png", "piece9.png", "piece1-2.png",
          "piece9-2.png", "wrong_a.png", "wrong_b_1.png", "wrong_b_2.png", "wrong_b_3.png",
          "wrong_b_4.png", "wrong_b_5.png", "wrong_b_6.png", "wrong_b_7.png", "wrong_b_8.png"}},
        {"Aesop_grape/story_thumb", {"sum_p1.png", "sum_p2.png", "sum_p3.png"}},
        {"Talmud_friendly/story_thumb", {"sum_p1.png", "sum_p2.png"}},
    };
    for (auto& [stem, frames] : wanted) {
        Sheet s;
        std::string err;
        ASSERT_TRUE(readSheet(assets() / (stem + ".plist"), s, err)) << stem << ": " << err;
        for (auto& f : frames)
            EXPECT_TRUE(s.frames.count(f)) << stem << " lacks " << f;
    }
    // The game frame looks its frames up across its three shared sheets.
    std::set<std::string> game;
    // The names of the three sheets are merged into one set, so a frame may move from one of them
    // to another without failing the test, as long as one still has it.
    for (const char* stem : {"img_game", "data_game", "img_effect"}) {
        Sheet s;
        std::string err;
        ASSERT_TRUE(readSheet(assets() / (std::string(stem) + ".plist"), s, err)) << err;
        for (auto& [n, r] : s.frames)
            game.insert(n);
    }
    for (const char* f : {"item_slot.png", "option.png", "light.png", "edit_box.png", "home.png",
                          "cancel.png", "edit_1.png", "edit_1_1.png", "icon_start_1.png",
                          "icon_start_2.png", "icon_start_3.png", "icon_start_4.png"})
        EXPECT_TRUE(game.count(f)) << f;
}

// Rings, piece outlines and the jigsaw grid lie over what they mark, so their middles are
// clear; the "-2" masks that cut the pieces out are solid. A piece is centred on its place,
// which lies inside its own cell, so the frame's centre is inside the piece.
TEST_F(DemoContent, MarksAndOutlinesAreHollowAndMasksSolid) {
    Sheet s;
    std::string err;
    ASSERT_TRUE(readSheet(assets() / "item_etc.plist", s, err)) << err;
    // Declared before the texture, so it is destroyed after it; the texture never outlives the
    // harness.
    pn::test::Harness harness;
    pn::Texture2D tex;
    ASSERT_TRUE(tex.initWithImageFile((assets() / "item_etc.png").string()));
    // Takes fractions of the frame, so the probes do not depend on its pixel size. They must stay
    // below 1, as 1 would read the column or row just past the frame. The name must exist, since
    // at() throws otherwise.
    auto alphaAt = [&](const std::string& frame, float fx, float fy) {
        const Rect& r = s.frames.at(frame);
        return int(tex.getPixel(r.x + int(fx * r.w), r.y + int(fy * r.h)).a);
    };
    struct Probe {
        std::string frame;
        float fx, fy;
        bool solid;
    };
    // Points in fractions of the frame: 1/6 is the middle of the first of three grid columns, and
    // 0.003 is just inside the left border, which is column 1 in a frame 546 pixels wide (0.003 *
    // 546 = 1.6, cut to 1).
    std::vector<Probe> probes = {
        {"o.png", 0.5f, 0.5f, false},         {"o.png", 0.5f, 0.08f, true},
        {"linebg.png", 1 / 6.f, 0.5f, false}, {"linebg.png", 0.5f, 0.5f, false},
        {"linebg.png", 0.003f, 0.5f, true},
    };
    for (int k = 1; k <= 9; ++k) {
        probes.push_back({"piece" + std::to_string(k) + ".png", 0.5f, 0.5f, false});
        probes.push_back({"piece" + std::to_string(k) + "-2.png", 0.5f, 0.5f, true});
    }
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.frame + " at " + std::to_string(p.fx) + ", " + std::to_string(p.fy));
        ASSERT_TRUE(s.frames.count(p.frame));
        // A solid point may be a little short of the full 255, which leaves room for softened
        // edges, but a hollow one must be exactly 0, since even a faint tint would cover what lies
        // below.
        if (p.solid)
            EXPECT_GT(alphaAt(p.frame, p.fx, p.fy), 200);
        else
            EXPECT_EQ(alphaAt(p.frame, p.fx, p.fy), 0);
    }
    // Each outline is the edge of its own mask: same size, and it has an edge at all.
    for (int k = 1; k <= 9; ++k) {
        const std::string o = "piece" + std::to_string(k) + ".png";
        const std::string m = "piece" + std::to_string(k) + "-2.png";
        EXPECT_EQ(s.frames.at(o).w, s.frames.at(m).w) << o;
        EXPECT_EQ(s.frames.at(o).h, s.frames.at(m).h) << o;
        // Counts the non-clear pixels along the middle row. A closed outline crosses that row at
        // least twice, on the left and on the right, so fewer than 2 means that the edge is
        // missing or open.
        int edge = 0;
        for (int x = 0; x < s.frames.at(o).w; ++x)
            edge += alphaAt(o, float(x) / s.frames.at(o).w, 0.5f) > 0;
        EXPECT_GE(edge, 2) << o;
    }
}

// Review pictures of the activity sheet as the activities lay it out: the jigsaw's grid with
// pieces cut by their masks (five placed, four in the tray), rings and a cross over a
// picture, and the fuse frame of the spot-the-difference activity.
TEST_F(DemoContent, ActivitySheetReviewPictures) {
    pn::test::Harness harness;
    // Two roots are given so that names may start either at the output folder
    // ("minigame_assets/o.png") or directly inside the assets folder.
    pn::FileUtils::getInstance()->setSearchPaths({root_.string() + "/", assets().string() + "/"});
    pn::SpriteFrameCache::getInstance()->addSpriteFramesWithFile("minigame_assets/item_etc.plist");
    // A missing frame is recorded as a failure, but an empty sprite is returned, so the layout
    // code can go on without null checks and the picture still shows the rest.
    auto frame = [](const std::string& name) {
        pn::Sprite* s = pn::Sprite::createWithSpriteFrameName(name);
        EXPECT_NE(s, nullptr) << name;
        return s ? s : pn::Sprite::create();
    };
    // A frame (or, with a '/' in the name, a picture) placed in a parent.
    auto put = [&](pn::Node* parent, const std::string& name, float x, float y, int z = 0) {
        pn::Sprite* s =
            name.find('/') != std::string::npos ? pn::Sprite::create(name) : frame(name);
        EXPECT_NE(s, nullptr) << name;
        if (!s) s = pn::Sprite::create();
        s->setPosition(x, y);
        parent->addChild(s, z);
        return s;
    };
    // The pictures go to the build directory, not the temporary tree, so they are still there
    // after the suite has released its folder.
    const std::string dir = std::string(PLAYNEST_BINARY_DIR) + "/snapshots";
    fs::create_directories(dir);

    pn::Scene* jigsaw = pn::Scene::create();
    harness.run(jigsaw);
    put(jigsaw, "minigame_assets/load_back.jpg", 512, 307);
    pn::Texture2D* art =
        pn::TextureCache::getInstance()->addImage("minigame_assets/fairy_intro1.png");
    ASSERT_NE(art, nullptr);
    // The same 546 by 546 cut of the artwork is used for the faint picture and inside each piece,
    // so that one offset is enough to line them up.
    const pn::Rect artRect(300, 0, 546, 546);
    auto* picture = pn::Sprite::createWithTexture(art, artRect);
    picture->setPosition(652, 307);
    picture->setOpacity(90);  // the places still to fill show faintly
    jigsaw->addChild(picture);
    // Placed in the picture's own coordinates, where 273 is half of 546, so the grid is centred on
    // the picture.
    put(picture, "linebg.png", 273, 273, 1);
    put(jigsaw, "scroll.png", 200, 307);
    // Piece centres inside the 546 square, row by row from the top. The heights are written as 546
    // minus the distance from the top, because y grows upwards: the first piece is 104 below the
    // top and so at y 442.
    const pn::Vec2 targets[9] = {{128, 546 - 104}, {273, 546 - 128.5f}, {418, 546 - 104},
                                 {104, 546 - 273}, {273, 546 - 273},    {442.5f, 546 - 273},
                                 {128, 546 - 442}, {273, 546 - 418},    {418, 546 - 442}};
    for (int k = 1; k <= 9; ++k) {
        // Turns a centre within the picture into scene coordinates. The picture is centred at
        // (652, 307), so its lower left corner is at (379, 34): piece 5 at (273, 273) lands on
        // (652, 307), and piece 1 at (128, 442) on (507, 476).
        const pn::Vec2 place = targets[k - 1] + pn::Vec2(652 - 273, 307 - 273);
        pn::Sprite* piece = put(jigsaw, "piece" + std::to_string(k) + ".png", place.x, place.y, 2);
        const pn::Size ps = piece->getContentSize();
        auto* clip = pn::ClippingNode::create(frame("piece" + std::to_string(k) + "-2.png"));
        // Stencil and clip are both centred on the piece. This works because mask and outline have
        // the same size, which MarksAndOutlinesAreHollowAndMasksSolid checks.
        clip->getStencil()->setPosition(ps.width / 2, ps.height / 2);
        clip->setAlphaThreshold(0);
        clip->setContentSize(ps);
        clip->setAnchorPoint(pn::Vec2(0.5f, 0.5f));
        clip->setPosition(ps.width / 2, ps.height / 2);
        auto* inside = pn::Sprite::createWithTexture(art, artRect);
        // Shifts the artwork against the piece so that it falls exactly on the faint picture
        // behind. For piece 5 the picture's centre and the place are equal, which leaves just the
        // piece's middle; for piece 1 the artwork moves by (652 - 507, 307 - 476) = (145, -169)
        // from there.
        inside->setPosition(picture->getPosition() + pn::Vec2(ps.width / 2, ps.height / 2) - place);
        clip->addChild(inside);
        piece->addChild(clip, -1);
        // Must come after the artwork has been lined up with its place, as the piece then takes
        // its cut picture along as a child. Pieces 6 to 9 get y 474, 334, 194 and 54, with even
        // ones at x 230 and odd ones at x 170.
        if (k > 5) {  // still in the tray, shrunk and tilted
            piece->setPosition(200 + (k % 2 ? -30 : 30), 614 - 140 * (k - 5));
            piece->setScale(0.45f);
            piece->setRotation(k % 2 ? -20 : 20);
        }
    }
    // One frame has to run after the scene is filled, so that the snapshot shows the finished
    // layout.
    harness.frames(1);
    EXPECT_TRUE(harness.snapshot(dir + "/demo_jigsaw.png"));

    pn::Scene* marks = pn::Scene::create();
    harness.run(marks);
    put(marks, "minigame_assets/load_back.jpg", 512, 307);
    put(marks, "minigame_assets/default_face/story_face_happy.png", 300, 350);
    put(marks, "o.png", 300, 350, 2);
    put(marks, "x.png", 600, 350, 2);
    put(marks, "wrong_b_5.png", 850, 400, 2);
    pn::Sprite* bottom = put(marks, "wrong_a.png", 512, 60, 1);
    put(bottom, "wrong_b_1.png", 636, 43);
    put(bottom, "wrong_b_2.png", 636, 43, 1)->setScaleX(0.6f);
    // Works out to x = 937 - 228 = 709. The 0.4 is what the strip above lost by its horizontal
    // scale of 0.6, so the two numbers have to change together.
    put(bottom, "wrong_b_7.png", 937 - 0.4f * 600 * 0.95f, 57, 2);
    put(bottom, "wrong_b_3.png", 636 - 300, 43 - 14 + 45, 2);
    harness.frames(1);
    EXPECT_TRUE(harness.snapshot(dir + "/demo_marks.png"));
}

TEST_F(DemoContent, EverySkeletonIsConsistentWithItsAtlas) {
    auto jsons = filesWithExtension(".json");
    int skeletons = 0;
    for (auto& p : jsons) {
        rapidjson::Document d;
        std::string text = readFile(p);
        ASSERT_FALSE(d.Parse(text.c_str()).HasParseError()) << p;
        // Other JSON files, such as story pages and text files, share the extension. They still
        // have to parse, but only files with a "skeleton" member go through the rest.
        if (!d.IsObject() || !d.HasMember("skeleton")) continue;
        ++skeletons;
        SCOPED_TRACE(p.string());
        // replace_extension changes the path it is called on, so it works on a copy and p keeps
        // naming the JSON file.
        Atlas atlas = readAtlas(fs::path(p).replace_extension(".atlas"));
        int pw = 0, ph = 0;
        ASSERT_EQ(atlas.page, p.stem().string() + ".png");
        ASSERT_TRUE(pngSize(p.parent_path() / atlas.page, pw, ph));
        EXPECT_EQ(pw, atlas.width);
        EXPECT_EQ(ph, atlas.height);
        for (auto& [n, r] : atlas.regions)
            EXPECT_TRUE(r.w > 0 && r.x + r.w <= pw && r.y + r.h <= ph) << n;

        // Filled in file order and used as lookup tables by the checks further down, so bones must
        // be read before slots, and both before skins and animations.
        std::set<std::string> bones, slots, events;
        for (auto& b : d["bones"].GetArray()) {
            // The parent is looked up before the bone itself is added, so a bone that names itself
            // or a later bone as its parent fails. The list must run from the root outwards.
            if (b.HasMember("parent")) {
                EXPECT_TRUE(bones.count(b["parent"].GetString()));
            }
            bones.insert(b["name"].GetString());
        }
        EXPECT_TRUE(bones.count("root"));
        for (auto& s : d["slots"].GetArray()) {
            EXPECT_TRUE(bones.count(s["bone"].GetString()));
            slots.insert(s["name"].GetString());
        }
        EXPECT_TRUE(slots.count("shadow"));
        if (d.HasMember("events"))
            for (auto& e : d["events"].GetObject())
                events.insert(e.name.GetString());
        const auto& skin = d["skins"]["default"];
        for (auto& slot : skin.GetObject()) {
            EXPECT_TRUE(slots.count(slot.name.GetString())) << slot.name.GetString();
            for (auto& att : slot.value.GetObject()) {
                // An attachment's picture is its "path" if it has one and its own name otherwise,
                // so several attachments can share one atlas region.
                std::string region = att.value.HasMember("path") ? att.value["path"].GetString()
                                                                 : att.name.GetString();
                EXPECT_TRUE(atlas.regions.count(region)) << "no atlas region " << region;
                EXPECT_GT(att.value["width"].GetDouble(), 0);
            }
        }
        ASSERT_TRUE(d.HasMember("animations"));
        for (auto& anim : d["animations"].GetObject()) {
            SCOPED_TRACE(anim.name.GetString());
            // Holds the latest key time over all bone and slot timelines of this animation. It
            // starts again at 0 for each animation, and events do not count towards it.
            double end = 0;
            auto span = [&](const rapidjson::Value& keys) {
                for (auto& k : keys.GetArray())
                    end = std::max(end, k["time"].GetDouble());
            };
            if (anim.value.HasMember("bones"))
                for (auto& b : anim.value["bones"].GetObject()) {
                    EXPECT_TRUE(bones.count(b.name.GetString()));
                    for (auto& tl : b.value.GetObject())
                        span(tl.value);
                }
            if (anim.value.HasMember("slots"))
                for (auto& s : anim.value["slots"].GetObject()) {
                    EXPECT_TRUE(slots.count(s.name.GetString()));
                    for (auto& tl : s.value.GetObject())
                        span(tl.value);
                }
            if (anim.value.HasMember("events"))
                for (auto& e : anim.value["events"].GetArray()) {
                    EXPECT_TRUE(events.count(e["name"].GetString()));
                    // Checked for type here, because skeletonFacts reads this field with GetInt,
                    // which needs a number.
                    EXPECT_TRUE(e["int"].IsInt());
                }
            EXPECT_GE(end, 0.3);  // visibly moving, not a single pose
            EXPECT_LE(end, 5.0);
        }
    }
    // Keeps the test from passing on a tree where few or no files were recognised as skeletons.
    EXPECT_GE(skeletons, 20);
}

namespace {
struct SkeletonFacts {
    std::set<std::string> animations, slots;
    bool faceEvents = false;
};

// A file that cannot be parsed or has no animations gives empty facts instead of an error, and
// each name a caller then looks up is reported as missing.
SkeletonFacts skeletonFacts(const fs::path& json) {
    SkeletonFacts f;
    rapidjson::Document d;
    std::string text = readFile(json);
    // The order matters: rapidjson allows HasMember only on an object, so IsObject has to be asked
    // first, and a failed parse before that.
    if (d.Parse(text.c_str()).HasParseError() || !d.IsObject() || !d.HasMember("animations"))
        return f;
    for (auto& s : d["slots"].GetArray())
        f.slots.insert(s["name"].GetString());
    for (auto& a : d["animations"].GetObject()) {
        f.animations.insert(a.name.GetString());
        // Only events with a value above 0 count; a skeleton whose events all carry 0 is not taken
        // for one that switches faces.
        if (a.value.HasMember("events"))
            for (auto& e : a.value["events"].GetArray())
                if (e["int"].GetInt() > 0) f.faceEvents = true;
    }
    return f;
}
}  // namespace

TEST_F(DemoContent, SkeletonsHaveTheAnimationsAndSlotsTheScenesUse) {
    struct Want {
        std::string stem;
        std::vector<std::string> animations, slots;
    };
    // Stems are relative to assets(), and each list is a minimum: further animations or slots in
    // the skeleton do not fail the test.
    const std::vector<Want> wanted = {
        {"game_Zubi01_01/bus_red", {"1"}, {"shadow"}},
        {"game_Zubi01_01/truck_white", {"1"}, {"shadow"}},
        {"game_Zubi01_01_EN/car_black", {"1"}, {"shadow"}},
        {"game_Zubi01_01/a_wabo", {"1", "2", "3"}, {"shadow"}},
        {"game_Zubi01_01_EN/a_fimma", {"1", "2", "3"}, {"shadow"}},
        {"Aesop_grape/char_0", {"stand"}, {"face0", "shadow"}},
        {"Aesop_grape/fox", {"stand", "jump", "happy", "sad", "walk"}, {"face0_0", "shadow"}},
        {"Talmud_friendly/heart", {"1"}, {"shadow"}},
        {"Talmud_friendly/friend_b", {"stand", "wave", "stand_2", "wave_2"}, {"shadow"}},
    };
    for (auto& w : wanted) {
        SkeletonFacts f = skeletonFacts(assets() / (w.stem + ".json"));
        for (auto& a : w.animations)
            EXPECT_TRUE(f.animations.count(a)) << w.stem << " lacks " << a;
        for (auto& s : w.slots)
            EXPECT_TRUE(f.slots.count(s)) << w.stem << " lacks slot " << s;
    }
    // Story characters wearing the child's face switch expressions through integer events.
    EXPECT_TRUE(skeletonFacts(assets() / "Aesop_grape/fox.json").faceEvents);
    EXPECT_FALSE(fs::exists(assets() / "Talmud_friendly/char_0.json"));
}

TEST_F(DemoContent, StoryPagesNameOnlyFilesThatExist) {
    for (const char* story : {"Aesop_grape", "Aesop_shepherd", "Aesop_sunANDwind",
                              "Talmud_friendly", "Talmud_king", "Talmud_invitation"}) {
        fs::path dir = assets() / story;
        SCOPED_TRACE(story);
        // Page 1 speaks past the first story's tutorial (7 s from the start, the narration
        // from 2 s), so the page does not turn while the tutorial still covers it.
        EXPECT_GT(mp3Seconds(dir / "narr_1.mp3"), 5.2);
        Sheet thumbs;
        std::string err;
        ASSERT_TRUE(readSheet(dir / "story_thumb.plist", thumbs, err)) << err;
        // Counts pages by looking for consecutive files and stops at the first gap. With pages 1,
        // 2 and 4 the count is 2, and the comparison with each page's own "total" then shows that
        // one is missing.
        int pages = 0;
        while (fs::exists(dir / ("story" + std::to_string(pages + 1) + "_data.json")))
            ++pages;
        ASSERT_GE(pages, 2);
        for (const char* f : {"main_title.png", "main_icon.png", "title.mp3"})
            EXPECT_TRUE(fs::exists(dir / f)) << f;
        for (int n = 1; n <= pages; ++n) {
            SCOPED_TRACE(n);
            rapidjson::Document d;
            std::string text = readFile(dir / ("story" + std::to_string(n) + "_data.json"));
            ASSERT_FALSE(d.Parse(text.c_str()).HasParseError());
            EXPECT_EQ(d["total"].GetInt(), pages);
            EXPECT_TRUE(fs::exists(dir / d["back"].GetString()));
            EXPECT_TRUE(
                fs::exists(dir / ("music_" + std::to_string(d["music"].GetInt()) + ".mp3")));
            EXPECT_TRUE(fs::exists(dir / ("narr_" + std::to_string(n) + ".mp3")));
            EXPECT_TRUE(thumbs.frames.count("sum_p" + std::to_string(n) + ".png"));
            // Both sounds are optional, and the page gives the name without its extension.
            for (const char* k : {"effect", "effectOnce"})
                if (d.HasMember(k)) {
                    EXPECT_TRUE(fs::exists(dir / (std::string(d[k].GetString()) + ".mp3")));
                }
            if (d.HasMember("char"))
                for (auto& c : d["char"].GetObject()) {
                    std::string name = c.value["name"].GetString();
                    SkeletonFacts f = skeletonFacts(dir / (name + ".json"));
                    EXPECT_TRUE(fs::exists(dir / (name + ".atlas"))) << name;
                    // Feet stand above the caption (centred 80 points up, about 50 high).
                    const double feet = 614 - 1 - c.value["y"].GetDouble();
                    // y is measured downwards, so it is turned into a height above the bottom
                    // edge: y 500 gives 113 and passes, y 503 gives 110 and fails.
                    EXPECT_GT(feet, 110) << name << " stands on the caption";
                    // The entry keyed "show" needs only animation "1". The continue also skips the
                    // sound lookup below, so it may go without an effect file.
                    if (std::string(c.name.GetString()) == "show") {
                        EXPECT_TRUE(f.animations.count("1")) << name;
                        continue;
                    }
                    // Each of these keys may be absent or empty, which means that no animation is
                    // named; only a name that is given must exist in the skeleton.
                    for (const char* k : {"first", "second", "runAfter", "a_runAfter"})
                        if (c.value.HasMember(k) && c.value[k].GetStringLength() > 0) {
                            EXPECT_TRUE(f.animations.count(c.value[k].GetString()))
                                << name << " " << k;
                        }
                    // Without an "effect" entry the sound is expected under the character's own
                    // name. An entry that is present but empty means no sound, and nothing is
                    // looked up.
                    std::string effect =
                        c.value.HasMember("effect") ? c.value["effect"].GetString() : name;
                    if (!effect.empty()) {
                        EXPECT_TRUE(fs::exists(dir / (effect + ".mp3"))) << effect;
                    }
                }
            if (d.HasMember("sprite")) {
                for (auto& s : d["sprite"].GetObject()) {
                    // Unlike sounds and skeletons, sprite names already include their extension.
                    EXPECT_TRUE(fs::exists(dir / s.value["name"].GetString()))
                        << s.value["name"].GetString();
                }
            }
        }
    }
}

TEST_F(DemoContent, EverySoundIsARealShortMp3) {
    auto mp3s = filesWithExtension(".mp3");
    ASSERT_GE(mp3s.size(), 60u);
    for (auto& p : mp3s) {
        // The lower limit also rejects the -1 that mp3Seconds gives for a file it cannot decode.
        double s = mp3Seconds(p);
        EXPECT_GT(s, 0.05) << p;
        EXPECT_LT(s, 8.0) << p;
    }
    for (const char* f : {"sound/ui_base_1.mp3",
                          "sound/ui_base_2.mp3",
                          "sound/ui_base_4.mp3",
                          "sound/ui_base_10.mp3",
                          "sound/game_base_1.mp3",
                          "sound/game_base_3.mp3",
                          "sound/game_base_4.mp3",
                          "sound/game_base_5.mp3",
                          "sound/game_base_6.mp3",
                          "sound/game_base_7.mp3",
                          "sound/game_intro.mp3",
                          "sound/play0.mp3",
                          "sound/end.mp3",
                          "sound/twinkle.mp3",
                          "sound/snd_click.mp3",
                          "sound/snd_jump.mp3",
                          "sound/fairy_intro.mp3",
                          "snd_click.mp3",
                          "sound/game_base_2.mp3",
                          "sound/game_base_8.mp3",
                          "sound/game_base_9.mp3",
                          "sound/game_base_10.mp3",
                          "sound/snd_paint.mp3",
                          "sound/snd_time.mp3",
                          "sound/snd_bomb.mp3",
                          "sound/snd_replay.mp3",
                          "sound/character/wabo_cry.mp3",
                          "sound/character_EN/fimma_yaho.mp3",
                          "sound/character/nerri_yaho.mp3",
                          "sound/character/kitoki_bomb.mp3",
                          "sound/character_EN/kitoki_bomb.mp3",
                          "game_Zubi01_01/narr_bus_white.mp3",
                          "game_Zubi01_01_EN/narr_cart_orange.mp3",
                          "game_Zubi01_01/narr_ed.mp3"})
        EXPECT_GT(mp3Seconds(assets() / f), 0.05) << f;
    // The activities' spoken instructions, and every voice of every character in both
    // languages.
    for (const char* lang : {"narr", "narr_EN"})
        for (const char* kind : {"sketch", "hidden", "wrong", "sticker", "jigsaw"})
            EXPECT_GT(mp3Seconds(assets() / "sound" / lang / (std::string(kind) + ".mp3")), 0.5)
                << lang << "/" << kind;
    // Two folders, ten characters and four words make 80 files, each of which must exist and
    // decode.
    for (const char* folder : {"character", "character_EN"})
        for (const char* key : {"kitoki", "zubi", "tusko", "wabo", "fimma", "nerri", "jonko",
                                "wumba", "dalidali", "dalidalie"})
            for (const char* word : {"yaho", "cry", "smile", "thanks"}) {
                const std::string f = std::string(key) + "_" + word + ".mp3";
                EXPECT_GT(mp3Seconds(assets() / "sound" / folder / f), 0.2) << folder << "/" << f;
            }
    // The spoken countdown sound spans the four countdown signs.
    EXPECT_GT(mp3Seconds(assets() / "sound/game_base_1.mp3"), 3.5);
}

TEST_F(DemoContent, FontsCoverHangulAndTextTablesCarryTheirKeys) {
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    for (const char* f : {"myfont.ttf", "myfont1.ttf"}) {
        FT_Face face;
        ASSERT_EQ(FT_New_Face(lib, (assets() / f).c_str(), 0, &face), 0) << f;
        // FreeType returns glyph index 0 for a character that the font lacks, so anything else
        // shows that it is covered.
        EXPECT_NE(FT_Get_Char_Index(face, 0xAC00), 0u) << f;  // '가'
        EXPECT_NE(FT_Get_Char_Index(face, 'A'), 0u) << f;
        // The face goes before the library that it was opened from, in each round of the loop.
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);

    const std::vector<std::pair<std::string, std::vector<std::string>>> tables = {
        {"strings_loading.xml", {"loading", "complete", "failed_network", "failed_file"}},
        {"strings_popup.xml", {"confirm", "cancel", "confirm_exit"}},
        {"strings_story.xml", {"read_book", "avatarName", "changeName"}},
        {"game_Zubi01_01/strings_game.xml",
         {"tooltip1", "tooltip2", "black", "blue", "green", "red", "white", "yellow", "orange"}},
        {"game_Zubi01_01_EN/strings_game.xml", {"tooltip1", "tooltip2"}},
    };
    for (auto& [file, keys] : tables) {
        // A local copy of the table, so looking up with [] is harmless: a missing key yields an
        // empty string, and absent and blank texts fail alike.
        auto t = readTextTable(assets() / file);
        for (auto& k : keys)
            EXPECT_FALSE(t[k].empty()) << file << " lacks " << k;
    }
    // The blank at the end belongs to the expected text, and the comparison is exact.
    EXPECT_EQ(readTextTable(assets() / "game_Zubi01_01_EN/strings_game.xml")["tooltip1"],
              "Take the friends to the ");
    for (const char* dir : {"game_Zubi01_01", "game_Zubi01_01_EN"}) {
        rapidjson::Document d;
        std::string text = readFile(assets() / dir / "strings.json");
        ASSERT_FALSE(d.Parse(text.c_str()).HasParseError()) << dir;
        EXPECT_TRUE(d["opText"].IsString() && d["edText"].IsString()) << dir;
    }
    // Only the PNG header is read; the sizes are not compared, so a face may change its
    // dimensions.
    for (const char* face : {"basic", "happy", "sad", "angry", "surprised"}) {
        int w = 0, h = 0;
        EXPECT_TRUE(
            pngSize(assets() / "default_face" / (std::string("story_face_") + face + ".png"), w, h))
            << face;
    }
}

TEST_F(DemoContent, PackagesHoldTheirContentUnderItsTopDirectory) {
    fs::path server = root_ / "server" / "Interactive_data";
    const std::vector<std::pair<std::string, std::string>> packages = {
        {"game_Zubi01_01.zip", "game_Zubi01_01"},
        {"game_Zubi01_01_EN.zip", "game_Zubi01_01_EN"},
        {"Aesop_grape.zip", "Aesop_grape"},
        {"Talmud_friendly.zip", "Talmud_friendly"},
    };
    for (auto& [zip, top] : packages) {
        SCOPED_TRACE(zip);
        auto entries = zipEntries(server / zip);
        ASSERT_FALSE(entries.empty());
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // "begins with" test.
        for (auto& e : entries)
            EXPECT_EQ(e.rfind(top + "/", 0), 0u) << e;
        // Goes from the files to the archive: each file on disk must have an entry. Paths are
        // taken relative to assets(), not to the story's folder, so the top directory stays in the
        // name, as in "Aesop_grape/title.mp3".
        for (auto& f : fs::recursive_directory_iterator(assets() / top))
            if (f.is_regular_file()) {
                EXPECT_TRUE(entries.count(fs::relative(f.path(), assets()).generic_string()))
                    << f.path();
            }
    }
    // The router's package names: one shared quiz package, no prefix for the two story series.
    RunResult r = run(kPacker +
                      " name Kitoki03_11 Kitoki03_11_EN BobuQuiz_05 Aesop_grape Talmud_king "
                      "christmasZubi");
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_EQ(r.output,
              "game_Kitoki03_11.zip\ngame_Kitoki03_11_EN.zip\ngame_BobuQuiz.zip\nAesop_grape.zip\n"
              "Talmud_king.zip\ngame_christmasZubi.zip\n");
}

TEST_F(DemoContent, ARunWithoutChangesRewritesNothing) {
    // Taken before the second run. Time stamps are compared, not contents, so a file rewritten
    // with the same bytes still counts as a change.
    std::map<std::string, fs::file_time_type> before;
    for (auto& e : fs::recursive_directory_iterator(root_))
        if (e.is_regular_file()) before[e.path().string()] = e.last_write_time();
    // Runs on the same output folder as the suite's set-up, which makes this a repeat and not a
    // first generation.
    RunResult r = run(generatorCommand(root_, "-v"));
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("0 rebuilt, 0 files written, 0 removed"), std::string::npos)
        << r.output;
    // Finds new and rewritten files. A deleted file would not turn up in this walk and is covered
    // by the "0 removed" in the output above. The two state files are left out, so they may be
    // written again on each run.
    for (auto& e : fs::recursive_directory_iterator(root_))
        if (e.is_regular_file() && e.path().filename() != ".demo-state.json" &&
            e.path().filename() != ".pack-state.json") {
            ASSERT_TRUE(before.count(e.path().string())) << e.path();
            EXPECT_EQ(before[e.path().string()], e.last_write_time()) << e.path();
        }
}

// Does not use the shared tree: each case gets its own folder, so a generator that fails halfway
// cannot disturb the other tests.
TEST(DemoManifests, BadManifestsFailWithTheirReason) {
    // The reason is a piece of text that must occur somewhere in the output, so the full message
    // may be reworded around it.
    struct Case {
        const char* name;
        const char* manifest;
        const char* reason;
    };
    const Case cases[] = {
        {"escaping path", R"({"pictures": [{"path": "../outside.png", "size": [8, 8]}]})",
         "must be relative"},
        {"absolute path", R"({"pictures": [{"path": "/proc/pn-demo.png", "size": [8, 8]}]})",
         "must be relative"},
        {"two descriptions",
         R"({"pictures": [{"path": "a.png", "size": [8, 8]}, {"path": "a.png", "size": [9, 9]}]})",
         "described twice"},
        {"unknown shape", R"({"pictures": [{"path": "a.png", "shape": "blob"}]})", "unknown shape"},
        {"unknown section", R"({"picture": []})", "unknown sections"},
        {"broken json", R"({"pictures": [)", "bad.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp("pn-demo-bad");
        const fs::path dir = tmp.path();
        fs::create_directories(dir / "manifests");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the generator reads the file.
        std::ofstream(dir / "manifests" / "bad.json") << c.manifest;
        RunResult r = run(generatorCommand(
            dir / "out", "--no-pack --manifests '" + (dir / "manifests").string() + "'"));
        // Not enough alone, since a command that never started also gives a non-zero code; the
        // reason in the output shows that the manifest was really read and refused.
        EXPECT_NE(r.code, 0);
        EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.output;
        // The place where "../outside.png" would end up when resolved against the output folder
        // dir/out.
        EXPECT_FALSE(fs::exists(dir / "outside.png"));
    }
}

// A skeleton with a root offset draws its figure that far from its node, animations and
// all, so a scene can place it at the origin and still find it over its touch region.
TEST(DemoManifests, RootOffsetMovesTheWholeFigure) {
    TempDir tmp("pn-demo-offset");
    const fs::path dir = tmp.path();
    fs::create_directories(dir / "manifests");
    // The two skeletons are described alike except for the offset, so a difference between their
    // boxes can come only from it.
    std::ofstream(dir / "manifests" / "offset.json") << R"({"skeletons": [
        {"path": "plain", "size": [100, 150], "animations": ["1", "2"]},
        {"path": "moved", "size": [100, 150], "animations": ["1", "2"], "offset": [300, 200]}]})";
    RunResult r = run(generatorCommand(
        dir / "out", "--no-pack --manifests '" + (dir / "manifests").string() + "'"));
    ASSERT_EQ(r.code, 0) << r.output;

    pn::test::Harness harness;
    pn::FileUtils::getInstance()->setSearchPaths({(dir / "out").string() + "/"});
    for (const char* anim : {"1", "2"}) {
        SCOPED_TRACE(anim);
        // Filled in the order of the inner loop: index 0 is the plain figure and index 1 the moved
        // one.
        pn::Rect box[2];
        int i = 0;
        for (const char* stem : {"plain", "moved"}) {
            auto* sk = pn::SkeletonAnimation::createWithJsonFile(std::string(stem) + ".json",
                                                                 std::string(stem) + ".atlas", 1);
            ASSERT_NE(sk, nullptr) << stem;
            sk->setAnimation(0, anim, true);
            // Both figures are advanced by the same time, so they are compared in the same pose,
            // away from the start of the animation.
            sk->update(0.3f);
            box[i++] = sk->getBoundingBox();
        }
        // Position has to differ by exactly the offset, while width and height stay equal, which
        // shows that the figure was moved and not stretched. The tolerance only absorbs float
        // rounding.
        EXPECT_NEAR(box[1].origin.x - box[0].origin.x, 300, 0.01);
        EXPECT_NEAR(box[1].origin.y - box[0].origin.y, 200, 0.01);
        EXPECT_NEAR(box[1].size.width, box[0].size.width, 0.01);
        EXPECT_NEAR(box[1].size.height, box[0].size.height, 0.01);
    }
}

TEST_F(DemoContent, LocalNginxServesPackagesWithResume) {
    if (!fs::exists("/usr/sbin/nginx")) GTEST_SKIP() << "nginx is not installed";
    int port = pn::test::freePort();
    ASSERT_GT(port, 0);
    TempDir tmp("pn-demo-nginx");
    const fs::path run_dir = tmp.path();
    // Start and stop are built from the same prefix, so both run with the same temporary
    // directory, and that directory is private to this test.
    std::string env = "TMPDIR='" + run_dir.string() + "' ";
    std::string script = env + "bash " + kSource + "/scripts/serve-content.sh ";
    RunResult start = run(script + "--background " + std::to_string(port) + " '" +
                          (root_ / "server").string() + "'");
    ASSERT_EQ(start.code, 0) << start.output;
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/Interactive_data/";
    // From here to the stop command the checks are EXPECTs, which carry on after a failure, so a
    // mismatch does not leave the server running.
    EXPECT_NE(start.output.find(url), std::string::npos) << start.output;

    fs::path zip = root_ / "server" / "Interactive_data" / "Aesop_grape.zip";
    std::string whole = readFile(zip);
    fs::path got = run_dir / "got.bin";
    // The body goes to a file and -w prints only the status, with -s silencing the progress
    // display, so the captured output is exactly the three digits.
    RunResult full = run("curl -s --max-time 10 -o '" + got.string() + "' -w '%{http_code}' " +
                         url + "Aesop_grape.zip");
    EXPECT_EQ(full.output, "200");
    EXPECT_EQ(readFile(got), whole);
    // A resumed download asks for the rest from a byte offset.
    RunResult part = run("curl -s --max-time 10 -r 1000- -o '" + got.string() +
                         "' -w '%{http_code}' " + url + "Aesop_grape.zip");
    EXPECT_EQ(part.output, "206");
    EXPECT_EQ(readFile(got), whole.substr(1000));
    // This path lies above the content folder, and the server must not hand it out.
    RunResult outside =
        run("curl -s --max-time 10 -o /dev/null -w '%{http_code}' http://127.0.0.1:" +
            std::to_string(port) + "/packages.json");
    EXPECT_EQ(outside.output, "404");

    RunResult stop = run(script + "stop " + std::to_string(port));
    EXPECT_EQ(stop.code, 0) << stop.output;
    // curl prints 000 when it got no HTTP answer at all, so this shows that the server is really
    // gone and not merely refusing the path.
    RunResult after = run("curl -s --max-time 3 -o /dev/null -w '%{http_code}' " + url);
    EXPECT_EQ(after.output, "000");
}

// ---------------------------------------------------------------------------------------------
// The engine's own readers load every generated sheet and skeleton without a complaint, and a
// frame with the hero wearing a face photo is written for review.

namespace {

// Puts a face photo into a face slot the way the story scenes do: scaled like the placeholder
// and raised by its region offset.
void wearFace(pn::SkeletonAnimation* sk, const std::string& slotName, pn::Texture2D* photo) {
    // Does nothing if the slot is missing, if its attachment is not a region, or if no face can be
    // made from the photo; the placeholder then stays visible.
    pn::Slot* slot = sk->findSlot(slotName);
    if (!slot) return;
    auto* ph = dynamic_cast<pn::RegionAttachment*>(slot->getAttachment());
    auto* face = pn::RegionAttachment::createWithTexture(photo, "face");
    if (!ph || !face) return;
    face->rotation = -90;
    // The offset follows from the placeholder's vertical scale. At 0.75 and a region height of 200
    // it is int(200 * 0.25) = 50; at a scale of 1 or more the first formula would give nothing or
    // a negative number, so half the height, 100, is used.
    const float s = ph->scaleY;
    face->regionOffsetY =
        1 - s > 0 ? int(face->regionHeight * (1 - s)) : int(face->regionHeight * 0.5f);
    face->scaleX = ph->scaleX;
    face->scaleY = ph->scaleY;
    // Comes after rotation, scale and region offset are set, since the corner positions are worked
    // out from them; a later change to those would need another call.
    face->updateOffset();
    slot->setAttachment(face);
}

}  // namespace

TEST_F(DemoContent, EngineReadersLoadEverySheetAndSkeleton) {
    pn::test::Harness harness;
    auto* files = pn::FileUtils::getInstance();
    files->setSearchPaths({root_.string() + "/", (assets()).string() + "/"});
    // Drops what earlier tests in this process may have recorded, so that only files missed here
    // count at the end.
    pn::AssetAudit::clear();
    std::vector<std::string> lines;
    // Installed before the first load, so that it sees all messages. It refers to the local vector
    // and has to be removed before that goes out of scope.
    int sink = pn::addLogSink([&](const std::string& l) { lines.push_back(l); });

    for (auto& p : filesWithExtension(".plist")) {
        std::string rel = fs::relative(p, root_).generic_string();
        pn::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(rel);
        // The test's own reader lists the frames and the engine's cache is asked for each, so a
        // frame that the engine drops or renames shows up.
        Sheet s;
        std::string err;
        ASSERT_TRUE(readSheet(p, s, err));
        for (auto& [name, r] : s.frames)
            EXPECT_NE(pn::SpriteFrameCache::getInstance()->findSpriteFrame(name), nullptr) << name;
    }
    pn::Scene* scene = pn::Scene::create();
    harness.run(scene);
    int loaded = 0;
    for (auto& p : filesWithExtension(".json")) {
        // Only a JSON file with an atlas beside it is treated as a skeleton; page and text files
        // are passed over.
        if (!fs::exists(fs::path(p).replace_extension(".atlas"))) continue;
        std::string stem = fs::relative(p, root_).replace_extension("").generic_string();
        auto* sk = pn::SkeletonAnimation::createWithJsonFile(stem + ".json", stem + ".atlas", 1);
        ASSERT_NE(sk, nullptr) << stem;
        ++loaded;
        // The names come from the file itself, read without the engine, so an animation that the
        // engine failed to take over is noticed.
        for (auto& a : skeletonFacts(p).animations) {
            EXPECT_NE(sk->setAnimation(0, a, true), nullptr) << stem << " " << a;
            sk->update(0.37f);
        }
    }
    EXPECT_GE(loaded, 20);
    // From here on messages are no longer collected, so the picture below is not part of the log
    // check.
    pn::removeLogSink(sink);
    // Calling front() on the list is fine here, because the message is built only when the check
    // fails, and then the list is not empty.
    EXPECT_TRUE(pn::AssetAudit::missing().empty())
        << pn::AssetAudit::missing().front().kind << " " << pn::AssetAudit::missing().front().name;
    for (auto& l : lines)
        ADD_FAILURE() << "log: " << l;

    // Review picture: the title hero and a story character wearing default faces, a vehicle
    // and a companion, mid-animation.
    scene->addChild(pn::LayerColor::create(pn::Color4B(235, 245, 255, 255)));
    // A null face means that the figure wears no photo, and its slot is then not read. t is how
    // far the animation is advanced before the picture is taken.
    struct Placed {
        const char* stem;
        const char* anim;
        float x, y, t;
        const char* face;
        const char* slot;
    };
    const Placed placed[] = {
        {"minigame_assets/Aesop_grape/char_0", "stand", 130, 120, 0.3f, "basic", "face0"},
        {"minigame_assets/Aesop_grape/fox", "jump", 360, 120, 0.4f, "happy", "face0_0"},
        {"minigame_assets/Talmud_friendly/friend_a", "stand", 560, 120, 0.2f, "surprised",
         "face0_0"},
        {"minigame_assets/game_Zubi01_01/bus_red", "1", 800, 380, 0.25f, nullptr, nullptr},
        {"minigame_assets/game_Zubi01_01/a_wabo", "2", 850, 120, 0.4f, nullptr, nullptr},
    };
    for (const Placed& p : placed) {
        auto* sk = pn::SkeletonAnimation::createWithJsonFile(std::string(p.stem) + ".json",
                                                             std::string(p.stem) + ".atlas", 1);
        ASSERT_NE(sk, nullptr) << p.stem;
        sk->setPosition(p.x, p.y);
        sk->setAnimation(0, p.anim, true);
        sk->update(p.t);
        if (p.face) {
            auto* tex = pn::TextureCache::getInstance()->addImage(
                std::string("minigame_assets/default_face/story_face_") + p.face + ".png");
            ASSERT_NE(tex, nullptr);
            wearFace(sk, p.slot, tex);
        }
        scene->addChild(sk);
    }
    harness.frames(1);
    const std::string dir = std::string(PLAYNEST_BINARY_DIR) + "/snapshots";
    fs::create_directories(dir);
    EXPECT_TRUE(harness.snapshot(dir + "/demo_skeletons.png"));
}
