/*
 * Compares what a story's pages name with what its folder holds, and reports each mismatch
 * together with what it means on the screen. The files are listed once, the pages are parsed, and
 * the parsed pages are then walked entry by entry, with skeletons loaded when first needed and
 * remembered by name. Findings go to the page file and field that name the missing thing. The
 * pages must be read before thumbnails and entries are checked, since the first page supplies the
 * page count. Log capture and page number parsing are also offered to the rest of the program.
 */
#include "References.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "base/Log.h"
#include "base/Ref.h"
#include "nodes/SpriteFrameCache.h"
#include "skeleton/SkeletonAtlas.h"
#include "skeleton/SkeletonData.h"
#include "content/StoryData.h"

namespace fs = std::filesystem;

namespace pack {

// A sink collects the lines while fn runs and is removed right after. The sink refers to the local
// vector, so fn has to return normally for the removal to happen before the vector goes away.
std::vector<std::string> captureLog(const std::function<void()>& fn) {
    std::vector<std::string> lines;
    const int id = pn::addLogSink([&](const std::string& line) { lines.push_back(line); });
    fn();
    pn::removeLogSink(id);
    return lines;
}

// Gives 0 for a name that is not a page file. "story2_data.json" splits into 2 and "_data.json"
// and gives 2; "story_thumb.plist" has no number, and "story0_data.json" is turned down because
// pages count from 1. The width 15 leaves room for the end mark in rest.
int pageOfFile(const std::string& fileName) {
    int page = 0;
    char rest[16] = "";
    if (sscanf(fileName.c_str(), "story%d%15s", &page, rest) != 2) return 0;
    return std::string(rest) == "_data.json" && page > 0 ? page : 0;
}

namespace {

// The same value as in Check.cpp, so that both parse a page alike.
constexpr float kDesignHeight = 614;
// The play modes that follow the reaction with a fixed loop ("3" or "1").
constexpr int kLoopsThree = 4, kLoopsOne = 5;
// The animation the show skeleton plays on every tap, and the hero's idle one and face slot.
constexpr const char* kShowAnimation = "1";
constexpr const char* kHeroAnimation = "stand";
constexpr const char* kHeroFaceSlot = "face0";

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// What a skeleton offers to the page: its animations and slots. Read once per stem.
struct SkeletonInfo {
    // Stays false when a file is missing as well as when one does not parse; the two sets are
    // empty then.
    bool loads = false;
    std::set<std::string> animations, slots;
};

// Holds one story folder for a single run. Files, pages and skeletons are gathered once and then
// only looked up by the checks.
class StoryChecker {
  public:
    StoryChecker(fs::path folder, std::string top) : _folder(std::move(folder)), _top(top) {
        std::error_code ec;
        // The walk uses the member because the parameter has already been moved from. Names are
        // stored relative to the folder with forward slashes, the way the checks build them.
        for (fs::recursive_directory_iterator it(_folder, ec), end; !ec && it != end;
             it.increment(ec))
            if (it->is_regular_file())
                _files.insert(fs::relative(it->path(), _folder).generic_string());
    }

    // readPages() has to come before the later steps, as it fills the page map and finds the
    // count. The findings are moved out at the end, so a second run would start from what the
    // first one left.
    std::vector<Finding> run() {
        checkTitleScreen();
        const int total = readPages();
        checkThumbnails(total);
        for (int n = 1; n <= total; ++n)
            checkPage(n);
        return std::move(_findings);
    }

  private:
    // --- what is reported, and where ------------------------------------------------------
    void add(const std::string& file, int page, const std::string& field, const std::string& what,
             Finding::Level level = Finding::Error) {
        Finding f;
        f.level = level;
        f.where = _top + "/" + file;
        f.page = page;
        f.field = field;
        f.what = what;
        _findings.push_back(std::move(f));
    }
    // A lookup in the stored names, so upper and lower case must match even where the file system
    // would not care.
    bool has(const std::string& file) const { return _files.count(file) > 0; }
    static std::string pageFile(int n) { return "story" + std::to_string(n) + "_data.json"; }

    // A file a page names; a miss is reported at the page file's field.
    void needFile(int page, const std::string& field, const std::string& file,
                  const std::string& consequence) {
        if (!has(file))
            add(pageFile(page), page, field, file + " is not in the package: " + consequence);
    }

    // Each stem is loaded at most once. The returned reference stays valid while further skeletons
    // are added, because a map does not move its elements.
    const SkeletonInfo& skeleton(const std::string& stem) {
        auto found = _skeletons.find(stem);
        if (found != _skeletons.end()) return found->second;
        // The entry is made before loading, so a skeleton that fails is remembered too and not
        // tried again.
        SkeletonInfo& info = _skeletons[stem];
        if (!has(stem + ".json") || !has(stem + ".atlas")) return info;
        // The lines logged here are dropped: callers word their own finding from the result.
        captureLog([&] {
            const fs::path base = _folder / stem;
            pn::Atlas* atlas = pn::Atlas::createFromFile(base.string() + ".atlas");
            pn::SkeletonData* data =
                atlas ? pn::SkeletonData::createFromFile(base.string() + ".json", atlas) : nullptr;
            // This leaves only the lambda; loads stays false and the pool is still drained below.
            if (!data) return;
            info.loads = true;
            for (const auto& clip : data->animations)
                info.animations.insert(clip->name);
            for (const auto& slot : data->slots)
                info.slots.insert(slot.name);
        });
        // The names have been copied into the sets by now, so nothing in info depends on the
        // skeleton objects the pool may release.
        pn::AutoreleasePool::drain();
        return info;
    }

    // --- the title screen --------------------------------------------------------------------
    void checkTitleScreen() {
        const std::pair<const char*, const char*> files[] = {
            {"main_title.png", "the title screen shows no title picture"},
            {"main_icon.png", "the title screen shows no icon"},
            {"title.mp3", "the title is not spoken"},
        };
        for (const auto& [file, consequence] : files)
            if (!has(file))
                add(file, 0, "title screen",
                    std::string(file) + " is not in the package: " + consequence);
        // The hero box is optional: a story without char_0 shows none.
        if (!has("char_0.json") && !has("char_0.atlas")) return;
        // With just one of the two files present the code gets here, skeleton() leaves loads
        // false, and the half hero is reported.
        const SkeletonInfo& hero = skeleton("char_0");
        if (!hero.loads) {
            add("char_0.json", 0, "title screen",
                "the hero skeleton char_0.json with char_0.atlas does not load: the hero box "
                "stays empty");
            return;
        }
        // The hero is usable without this animation or the slot below, so both are tested and both
        // can be reported.
        if (!hero.animations.count(kHeroAnimation))
            add("char_0.json", 0, "title screen",
                std::string("the hero has no animation ") + quoted(kHeroAnimation) +
                    ": it stands still in its box");
        if (!hero.slots.count(kHeroFaceSlot))
            add("char_0.json", 0, "title screen",
                std::string("the hero has no slot ") + quoted(kHeroFaceSlot) +
                    ": the child's chosen face is not shown");
    }

    // --- pages ---------------------------------------------------------------------------------
    // Reads every page file; the count comes from the first page, as the device takes it.
    int readPages() {
        // Returning 0 makes the loops over page numbers in the later steps do nothing, so one
        // missing first page does not bring a row of follow-up findings.
        if (!has(pageFile(1))) {
            add(pageFile(1), 1, "page file",
                "the story has no first page: reading it shows an empty page and ends");
            return 0;
        }
        // One is only a start value that lets the loop read the first page. That page then sets
        // the real count, and the loop condition sees it: a total of 5 carries the loop on through
        // pages 2 to 5.
        int total = 1;
        for (int n = 1; n <= total; ++n) {
            // A gap is reported at the first page's total, the field that promises the page. The
            // page gets no entry in the map, which is how checkPage() knows to pass over it.
            if (!has(pageFile(n))) {
                add(pageFile(1), 1, "total",
                    "the story has " + std::to_string(total) + " pages but " + pageFile(n) +
                        " is not in the package: page " + std::to_string(n) + " would be empty");
                continue;
            }
            pn::story::PageData page;
            // The reader's complaints are dropped here because Check.cpp runs the same reader over
            // the page files and reports them.
            captureLog([&] {
                page = pn::story::parsePage(readFile(_folder / pageFile(n)), kDesignHeight,
                                            pageFile(n), n);
            });
            if (n == 1) total = page.total;
            _pages[n] = std::move(page);
        }
        for (const std::string& f : _files) {
            // Files that are not pages, and files in subfolders, give 0 here and are passed over.
            const int n = pageOfFile(f);
            if (n > total)
                add(f, n, "page file",
                    "page 1 counts " + std::to_string(total) + " pages (\"total\"): this page is " +
                        "never shown",
                    Finding::Warning);
        }
        return total;
    }

    void checkThumbnails(int total) {
        // A missing sheet or picture leaves nothing to look up, so there is one finding for the
        // pair. It names the .plist when that is missing, even if the .png is missing as well.
        if (!has("story_thumb.plist") || !has("story_thumb.png")) {
            add(has("story_thumb.plist") ? "story_thumb.png" : "story_thumb.plist", 0, "thumbnails",
                "the page thumbnails need story_thumb.plist and story_thumb.png: the option "
                "panel shows no page to jump to");
            return;
        }
        auto* cache = pn::SpriteFrameCache::getInstance();
        const std::string sheet = (_folder / "story_thumb.plist").string();
        // The sheet goes into the shared cache, where frames are found by name alone. It has to be
        // removed again below, or its sum_p1.png could stand in for the frame of another story.
        captureLog([&] { cache->addSpriteFramesWithFile(sheet); });
        for (int n = 1; n <= total; ++n) {
            const std::string frame = "sum_p" + std::to_string(n) + ".png";
            if (!cache->findSpriteFrame(frame))
                add("story_thumb.plist", n, "thumbnail",
                    "the sheet has no frame " + frame + ": page " + std::to_string(n) +
                        "'s thumbnail is blank");
        }
        cache->removeSpriteFramesFromFile(sheet);
        pn::AutoreleasePool::drain();  // no frame loop runs here to let go of the sheet's frames
    }

    void checkPage(int n) {
        auto found = _pages.find(n);
        if (found == _pages.end() || !found->second.parsed) return;  // reported by the reader
        const pn::story::PageData& page = found->second;
        // Page 2 needs narr_2.mp3. No page field names this file, so a miss is reported under the
        // sound file itself.
        const std::string narration = "narr_" + std::to_string(n) + ".mp3";
        if (!has(narration))
            add(narration, n, "narration",
                "page " + std::to_string(n) +
                    " has no narration: the child hears no voice and "
                    "the page turns by itself 3 s after it starts");
        // A negative number means that the page asks for no music; 0 is a real number and needs
        // music_0.mp3.
        if (page.music >= 0)
            needFile(n, "music", "music_" + std::to_string(page.music) + ".mp3",
                     "the page plays no music");
        if (!page.effect.empty())
            needFile(n, "effect", page.effect + ".mp3", "the page's looping sound is silent");
        if (!page.effectOnce.empty())
            needFile(n, "effectOnce", page.effectOnce + ".mp3",
                     "the page's opening sound is silent");
        // Unlike the sounds above, the background is not optional: an empty name is an error just
        // like a missing file.
        if (page.back.empty() || !has(page.back))
            add(pageFile(n), n, "back",
                (page.back.empty() ? std::string("no background is named")
                                   : page.back + " is not in the package") +
                    ": the page is not shown");
        if (page.show.present) checkShow(n, page.show);
        for (size_t i = 0; i < page.characters.size(); ++i)
            checkCharacter(n, page, i);
        for (size_t i = 0; i < page.props.size(); ++i)
            checkProp(n, page, i);
        for (size_t i = 0; i < page.touches.size(); ++i)
            checkTouch(n, page, i);
    }

    // --- what the page's entries name ------------------------------------------------------
    // A skeleton a page entry names; false when it does not load (reported here).
    bool needSkeleton(int n, const std::string& field, const std::string& stem,
                      const std::string& consequence) {
        // loads is false for missing and for broken files alike; the presence of both files
        // decides which of the two the message tells.
        if (skeleton(stem).loads) return true;
        add(pageFile(n), n, field,
            "the skeleton " + stem + ".json with " + stem + ".atlas " +
                (has(stem + ".json") && has(stem + ".atlas") ? "does not load"
                                                             : "is not in the package") +
                ": " + consequence);
        return false;
    }

    // An animation played on the character at `position` of the page's list.
    void needAnimation(int n, const pn::story::PageData& page, size_t position,
                       const std::string& field, const std::string& animation,
                       const std::string& consequence) {
        // Silent in cases that mean nothing or are reported elsewhere: an empty animation name, a
        // position outside the list, which needCharacter() reports, and further down a skeleton
        // that did not load, which checkCharacter() reports.
        if (animation.empty() || position >= page.characters.size()) return;
        const pn::story::CharacterData& c = page.characters[position];
        const SkeletonInfo& info = skeleton(c.name);
        if (info.loads && !info.animations.count(animation))
            add(pageFile(n), n, field,
                "the skeleton " + c.name + ".json has no animation " + quoted(animation) + ": " +
                    consequence);
    }

    // A character position of the page's list (0-based) named by a field.
    bool needCharacter(int n, const pn::story::PageData& page, const std::string& field,
                       int position, const std::string& consequence) {
        // The sign is tested before the cast, which would turn a negative position into a huge
        // number. With three characters 0 to 2 pass, while 3 and -1 are reported.
        if (position >= 0 && static_cast<size_t>(position) < page.characters.size()) return true;
        add(pageFile(n), n, field,
            "names character " + std::to_string(position) + " (counted from 0), but the page has " +
                std::to_string(page.characters.size()) + ": " + consequence);
        return false;
    }

    // The stem comes without an extension, and an empty one means that no sound is wanted.
    void needSound(int n, const std::string& field, const std::string& stem) {
        if (!stem.empty()) needFile(n, field, stem + ".mp3", "the sound is silent");
    }

    void checkShow(int n, const pn::story::ShowData& show) {
        // Without a loaded skeleton the animation test below would only repeat the same cause.
        if (!needSkeleton(n, "char show \"name\"", show.name,
                          "no show skeleton appears when characters are tapped"))
            return;
        if (!skeleton(show.name).animations.count(kShowAnimation))
            add(pageFile(n), n, "char show \"name\"",
                "the skeleton " + show.name + ".json has no animation " + quoted(kShowAnimation) +
                    ": the show skeleton never appears");
    }

    void checkCharacter(int n, const pn::story::PageData& page, size_t i) {
        const pn::story::CharacterData& c = page.characters[i];
        const std::string at = "char " + std::to_string(i) + " ";
        // A character whose skeleton does not load is left out of the page, so its other fields
        // are not examined.
        if (!needSkeleton(n, at + "\"name\"", c.name, "the character is left out of the page"))
            return;
        const std::string still = "the character stands without moving";
        needAnimation(n, page, i, at + "\"first\"", c.first, still);
        needAnimation(n, page, i, at + "\"second\"", c.second, "a tap shows no reaction");
        // The mode stands for an animation name: 4 needs an animation "3" and 5 needs "1". Other
        // modes need no extra animation here.
        if (c.secondVar == kLoopsThree || c.secondVar == kLoopsOne)
            needAnimation(n, page, i, at + "\"secondVar\"", c.secondVar == kLoopsThree ? "3" : "1",
                          "the character stops after its tap reaction");
        needSound(n, at + "\"effect\"", c.effect);
        // A run that repeats has no animation to follow it, so runAfter is checked only for one
        // that ends.
        if (c.hasRun && !c.repeat)
            needAnimation(n, page, i, at + "\"runAfter\"", c.runAfter, still);
        if (c.hasRunEffect) needSound(n, at + "\"runEffect\"", c.runEffect);
        if (c.hasTapRun) needAnimation(n, page, i, at + "\"a_runAfter\"", c.tapRunAfter, still);
        // The first target decides the field name used for the whole list; without targets the
        // name is never used.
        const std::string targetField =
            at + (c.targets.size() && c.targets[0].throws ? "\"a_targetMove\"" : "\"a_target\"");
        // The target's animation is looked up on the target character and only when that character
        // exists. The thrown picture is checked either way, because it does not depend on the
        // character.
        for (const pn::story::RunTarget& t : c.targets) {
            if (needCharacter(n, page, targetField, t.character,
                              "that character does not react to the run"))
                needAnimation(n, page, static_cast<size_t>(t.character), targetField, t.animation,
                              "the target does not react to the run");
            if (t.throws) needFile(n, targetField, t.prop + ".png", "nothing is thrown");
        }
        if (c.hasDrag) checkDrag(n, page, at + "drag ", c.drag, i);
    }

    void checkProp(int n, const pn::story::PageData& page, size_t i) {
        const pn::story::PropData& p = page.props[i];
        const std::string at = "sprite " + std::to_string(i) + " ";
        // The name is used as it stands, extension included, unlike a thrown prop, which gets
        // ".png" added.
        needFile(n, at + "\"name\"", p.name, "the page is not shown");
        // A prop has no skeleton, and SIZE_MAX tells checkDrag() to leave out the animation played
        // while it is held.
        if (p.hasDrag) checkDrag(n, page, at + "drag ", p.drag, SIZE_MAX);
    }

    // `self` is the dragged character's position, SIZE_MAX for a prop.
    void checkDrag(int n, const pn::story::PageData& page, const std::string& at,
                   const pn::story::DragInfo& d, size_t self) {
        if (d.hasEffect) needSound(n, at + "\"effect\"", d.effect);
        // A target rectangle makes the target character unnecessary, and a negative target names
        // none, so neither is checked.
        if (!d.hasTargetRect && d.target >= 0)
            needCharacter(n, page, at + "\"target\"", d.target,
                          "the item can never be dropped where it belongs");
        // The order of the conditions matters: the position is checked for every drag, but the
        // animation only when the character exists and special is 0.
        for (int c : d.charData)
            if (needCharacter(n, page, at + "\"charData\"", c,
                              "that character does not react to the drop") &&
                d.special == 0)
                needAnimation(n, page, static_cast<size_t>(c), at + "\"action\"", d.action,
                              "the character does not react to the drop");
        // Here the sign picks the list and counting starts at 1, which is why the test is > and
        // not >=. With two characters and one prop, 3 is reported as character 3 and -1 passes as
        // prop 1.
        for (int r : d.removeData) {
            const bool character = r > 0;
            const size_t count = character ? page.characters.size() : page.props.size();
            if (static_cast<size_t>(character ? r : -r) > count)
                add(pageFile(n), n, at + "\"removeData\"",
                    std::string("names ") + (character ? "character " : "prop ") +
                        std::to_string(character ? r : -r) +
                        " (counted from 1), but the page has " + std::to_string(count) +
                        ": nothing is hidden on a drop");
        }
        // The action belongs to the dragged character itself, so it is looked up at self and not
        // at the drop target.
        if (self != SIZE_MAX && d.hasDragAction)
            needAnimation(n, page, self, at + "\"dragAction\"", d.dragAction,
                          "the character stands still while it is held");
    }

    void checkTouch(int n, const pn::story::PageData& page, size_t i) {
        const pn::story::TouchRegion& t = page.touches[i];
        const std::string at = "touch " + std::to_string(i) + " ";
        // The region's action is only looked up once its character is known to exist, so a wrong
        // index gives one finding and not two.
        if (needCharacter(n, page, at + "\"index\"", t.index,
                          "a tap in the region does nothing (and taps work only through regions)"))
            needAnimation(n, page, static_cast<size_t>(t.index), at + "\"action\"", t.action,
                          "a tap in the region shows no reaction");
    }

    fs::path _folder;
    std::string _top;
    std::set<std::string> _files;
    // Holds just the pages whose file exists; one that did not parse is kept with parsed false and
    // passed over later.
    std::map<int, pn::story::PageData> _pages;
    std::map<std::string, SkeletonInfo> _skeletons;
    std::vector<Finding> _findings;
};

}  // namespace

// The folder is where the files lie on disk, while top only labels the findings, so a story can be
// checked from a temporary place.
std::vector<Finding> checkStoryReferences(const std::string& folder, const std::string& top) {
    return StoryChecker(folder, top).run();
}

}  // namespace pack
