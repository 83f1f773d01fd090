/*
 * Checks a finished package by running the pn readers over it and turning what they log into
 * findings. The package is copied to a temporary folder and unpacked there; the files then go by
 * name to a matching reader, a story's pages are compared with the files they name, and the scene
 * can be played by an external player program. These stages share that folder and one growing list
 * of findings. Their order matters: later stages need the unpacked tree, and the report on the
 * played scene leaves out files already reported as errors.
 */
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "Package.h"
#include "References.h"
#include "audio/AudioDecoder.h"
#include "base/Log.h"
#include "base/Ref.h"
#include "nodes/SpriteFrameCache.h"
#include "nodes/Texture2D.h"
#include "platform/FileUtils.h"
#include "platform/Process.h"
#include "content/ContentKeys.h"
#include "content/PackageUnpacker.h"
#include "common/Util.h"
#include "content/ZipArchive.h"
#include "skeleton/SkeletonAtlas.h"
#include "skeleton/SkeletonData.h"
#include "content/StoryData.h"

#include <rapidjson/document.h>

namespace fs = std::filesystem;

namespace pack {
namespace {

// The largest picture side every supported device can hold as one texture.
constexpr int kMaxTextureSide = 4096;
// The design height page positions are read against.
constexpr float kDesignHeight = 614;

using Level = Finding::Level;

// The length test comes first because the subtraction would wrap around for a string shorter than
// the suffix.
bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A file that cannot be opened reads as an empty string, so callers see no difference between a
// missing and an empty file.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// One check of one package. It is made for a single run(): the findings pile up in the object and
// the temporary folder is gone when run() returns.
class Checker {
  public:
    explicit Checker(const CheckOptions& o) : _o(o) {}

    std::vector<Finding> run() {
        const std::string file = fs::path(_o.package).filename().string();
        _key = _o.key.empty() ? keyOfPackage(file) : _o.key;
        _top = pn::topFolderOf(file);
        // A wrong file name is an error but does not end the check, because the content can still
        // be examined under the key and top folder found above.
        if (file != packageFile(_key))
            add(Level::Error, file,
                "key " + _key + " is downloaded as " + packageFile(_key) +
                    "; name the package so (playnest-pack build does)");
        // mkdtemp writes the chosen name over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/playnest-pack-XXXXXX";
        if (!mkdtemp(tmpl)) {
            add(Level::Error, file, "cannot make a temporary folder");
            return _findings;
        }
        _work = tmpl;
        // A failed unpack skips the other stages but still reaches the removal of the temporary
        // folder below.
        if (unpack()) {
            checkFiles();
            checkStory();
            if (_o.runScene) runScene();
        }
        std::error_code ec;
        // remove_all deletes symbolic links without following them, so the base assets linked in
        // by linkBaseAssets() stay untouched.
        fs::remove_all(_work, ec);
        return _findings;
    }

  private:
    void add(Level level, const std::string& where, const std::string& what) {
        _findings.push_back({level, where, 0, "", what});
    }
    // A library log line names its file with the full path; the entry name is what an author
    // looks for.
    std::string entryOf(const std::string& path) const {
        // Both the absolute path below the temporary root and the form relative to it are reduced:
        // minigame_assets/Aesop_crow/title.mp3 becomes Aesop_crow/title.mp3. A path outside both
        // is returned unchanged.
        const std::string root = (_root / "minigame_assets").string() + "/";
        if (path.rfind(root, 0) == 0) return path.substr(root.size());
        const std::string relative = "minigame_assets/";
        return path.rfind(relative, 0) == 0 ? path.substr(relative.size()) : path;
    }
    // The check's own folders mean nothing to the author: paths lose them.
    std::string shorten(std::string line) const {
        // The longer prefix has to go first. The asset folder lies inside the work folder, so
        // removing the work folder first would leave "assets/minigame_assets/" standing in the
        // line. The inner loop repeats because a line can name several paths.
        for (const std::string& prefix :
             {(_root / "minigame_assets").string() + "/", _work.string() + "/"})
            for (size_t at; (at = line.find(prefix)) != std::string::npos;)
                line.erase(at, prefix.size());
        return line;
    }
    // Only errors with exactly this entry name count; a warning about the same file does not keep
    // a later error from being added.
    bool reported(const std::string& where) const {
        return std::any_of(_findings.begin(), _findings.end(), [&](const Finding& f) {
            return f.level == Level::Error && f.where == where;
        });
    }

    // The unpacker itself, on a copy (it deletes the zip it unpacks), into a fresh asset root.
    bool unpack() {
        pn::ZipArchive zip;
        std::vector<std::string> openLog = captureLog([&] { _opened = zip.open(_o.package); });
        if (!_opened) {
            for (auto& l : openLog)
                add(Level::Error, fs::path(_o.package).filename(), l);
            // A failure that logged nothing still needs one finding, or the package would seem to
            // pass. The other checks fall back on a sentence of their own in the same way.
            if (openLog.empty()) add(Level::Error, fs::path(_o.package).filename(), "not a zip");
            return false;
        }
        _entries = zip.entries();
        _root = _work / "assets";
        std::error_code ec;
        fs::create_directories(_root / "minigame_assets", ec);
        const fs::path copy = _work / fs::path(_o.package).filename();
        fs::copy_file(_o.package, copy, ec);
        if (ec) {
            add(Level::Error, copy.filename(), "cannot copy the package: " + ec.message());
            return false;
        }
        pn::UnpackRequest request;
        request.zipPath = copy.string();
        request.destination = (_root / "minigame_assets").string() + "/";
        request.topFolder = _top;
        bool ok = false;
        std::vector<std::string> lines = captureLog([&] { ok = pn::unpackPackage(request); });
        // The causes are reported before the result is looked at, so skipped entries show up even
        // when the package unpacks, and the summary error follows its reasons when it does not.
        reportUnpacking(lines);
        if (!ok) {
            add(Level::Error, _top + "/",
                "the device refuses this package; the other checks need it unpacked");
            return false;
        }
        return true;
    }

    // One finding per cause: entries skipped or refused for one reason are counted, not listed.
    void reportUnpacking(const std::vector<std::string>& lines) {
        std::vector<std::pair<std::string, std::vector<std::string>>> causes;
        size_t unnamedSkips = 0;  // the unpacker names ten skipped entries, then counts the rest
        for (const std::string& l : lines) {
            // These two kinds of line only tell of progress and must not turn into errors, as
            // other unknown lines do below.
            if (l.rfind("create directory", 0) == 0 || l == "start uncompressing") continue;
            if (size_t more = 0; std::sscanf(l.c_str(), "skipped %zu more entries", &more) == 1) {
                unnamedSkips += more;
                continue;
            }
            const bool perEntry =
                l.rfind("skipping entry ", 0) == 0 || l.rfind("refusing entry ", 0) == 0;
            // For a line without "entry " the sum wraps around to 5, which does no harm: perEntry
            // is false then, and nameAt serves only as the start of this search.
            const size_t nameAt = l.find("entry ") + 6, colon = l.find(": ", nameAt);
            if (!perEntry || colon == std::string::npos) {
                add(Level::Error, _top + "/", shorten(l));
                continue;
            }
            // The key joins the verb and the reason and leaves out the name. "skipping entry
            // a/b.txt: too long" has nameAt 15, so the key is "skipping |too long" and the name
            // stored below is "a/b.txt".
            const std::string cause = l.substr(0, nameAt - 6) + "|" + l.substr(colon + 2);
            // A search through a vector keeps the causes in the order they were first logged; a
            // map would sort them by text.
            auto it = std::find_if(causes.begin(), causes.end(),
                                   [&](const auto& c) { return c.first == cause; });
            if (it == causes.end()) it = causes.insert(causes.end(), {cause, {}});
            it->second.push_back(l.substr(nameAt, colon - nameAt));
        }
        // The line that counts further skips gives no reason. With exactly one skip cause the
        // extra entries must belong to it; with several they cannot be assigned and get a warning
        // of their own.
        const auto skipCauses = std::count_if(causes.begin(), causes.end(), [](const auto& c) {
            return c.first.rfind("skipping ", 0) == 0;
        });
        if (unnamedSkips > 0 && skipCauses != 1)
            add(Level::Warning, _top + "/",
                std::to_string(unnamedSkips) + " more entries are skipped");
        for (const auto& [cause, names] : causes) {
            const std::string verb = cause.substr(0, cause.find('|'));
            const std::string why = shorten(cause.substr(cause.find('|') + 1));
            const bool skipped = verb == "skipping ";
            // Ten named entries and a line "skipped 7 more entries" make 17 when there is a single
            // skip cause.
            const size_t count = names.size() + (skipped && skipCauses == 1 ? unnamedSkips : 0);
            // names[1] is read whenever the count is not 1. That relies on the unpacker naming ten
            // entries before it counts the rest, so a raised count comes with more than one name.
            std::string what = count == 1 ? verb + "entry " + names[0] + ": " + why
                                          : std::to_string(count) + " entries " +
                                                (skipped ? "are skipped" : "are refused") + ": " +
                                                why + " (" + names[0] + ", " + names[1] +
                                                (names.size() > 2 ? ", ..." : "") + ")";
            // A skipped entry leaves the package usable and is a warning; a refused one is an
            // error.
            add(skipped ? Level::Warning : Level::Error, _top + "/", what);
        }
    }

    void checkFiles() {
        auto* fu = pn::FileUtils::getInstance();
        // The readers look files up through this shared object, so it has to point at the unpacked
        // tree before the first of them runs.
        fu->setDefaultResourceRoot(_root.string() + "/");
        fu->setSearchPaths({(_root / "minigame_assets").string() + "/"});
        const fs::path top = _root / "minigame_assets" / _top;
        std::vector<fs::path> files;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file()) files.push_back(it->path());
        // Directory iteration has no fixed order; sorting keeps the report the same from run to
        // run.
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            // The name relative to the asset folder, such as Aesop_crow/story2_data.json, serves
            // as the place in the findings, and reportMissing() compares against the same form.
            const std::string entry = fs::relative(f, _root / "minigame_assets").generic_string();
            const std::string name = f.filename().string();
            const std::string ext = f.extension().string();
            if (ext == ".png" || ext == ".jpg" || ext == ".jpeg")
                checkPicture(f, entry);
            else if (ext == ".mp3")
                checkSound(f, entry);
            else if (ext == ".plist")
                checkSheet(f, entry);
            else if (ext == ".atlas")
                checkAtlas(f, entry);
            else if (ext == ".xml")
                checkTextTable(f, entry);
            else if (name == "strings.json")
                checkGameTexts(f, entry);
            else if (name.rfind("story", 0) == 0 && endsWith(name, "_data.json"))
                checkPage(f, entry);
            else if (ext == ".json" && fs::exists(fs::path(f).replace_extension(".atlas")))
                checkSkeleton(f, entry);
            // No frame loop runs here to empty the pool, so it is drained after each file and
            // objects of one file do not pile up over the whole package.
            pn::AutoreleasePool::drain();
        }
    }

    void report(Level level, const std::string& entry, const std::vector<std::string>& lines) {
        for (const std::string& l : lines)
            add(level, entry, shorten(l));
    }

    // What the decoder logs is reported only when decoding fails; for a picture that loads, the
    // size alone is judged. A side of 4096 passes and 4097 is an error.
    void checkPicture(const fs::path& f, const std::string& entry) {
        pn::Texture2D texture;
        bool ok = false;
        auto lines = captureLog([&] { ok = texture.initWithImageFile(f.string()); });
        if (!ok) {
            report(Level::Error, entry, lines);
            if (lines.empty()) add(Level::Error, entry, "the picture does not decode");
            return;
        }
        const int w = texture.getPixelsWide(), h = texture.getPixelsHigh();
        if (w > kMaxTextureSide || h > kMaxTextureSide)
            add(Level::Error, entry,
                std::to_string(w) + " x " + std::to_string(h) + " pixels; a side may be at most " +
                    std::to_string(kMaxTextureSide));
    }

    // A sound that decodes leaves an Info finding with its length, so 3.14159 seconds is listed as
    // "3.14 s".
    void checkSound(const fs::path& f, const std::string& entry) {
        const auto seconds = pn::AudioDecoder::duration(f.string());
        if (!seconds) {
            add(Level::Error, entry, "the sound does not decode as MP3");
            return;
        }
        char text[64];
        snprintf(text, sizeof text, "%.2f s", *seconds);
        add(Level::Info, entry, text);
    }

    void checkSheet(const fs::path& f, const std::string& entry) {
        auto* cache = pn::SpriteFrameCache::getInstance();
        // The cache is shared, so a sheet's own yield is seen only by comparing the count before
        // and after loading. Removing the sheet at the end keeps its frames out of the next
        // comparison.
        const size_t before = cache->getSpriteFrameCount();
        auto lines = captureLog([&] { cache->addSpriteFramesWithFile(f.string()); });
        report(Level::Error, entry, lines);
        if (lines.empty() && cache->getSpriteFrameCount() == before)
            add(Level::Warning, entry, "the sheet holds no frames");
        cache->removeSpriteFramesFromFile(f.string());
    }

    // Log lines are errors even when an atlas comes back; the general sentence is added only for a
    // failure without any line.
    void checkAtlas(const fs::path& f, const std::string& entry) {
        pn::Atlas* atlas = nullptr;
        auto lines = captureLog([&] { atlas = pn::Atlas::createFromFile(f.string()); });
        report(Level::Error, entry, lines);
        if (!atlas && lines.empty()) add(Level::Error, entry, "the atlas does not parse");
    }

    // The skeleton is read against the atlas of the same name beside it. When that atlas fails,
    // data stays null, so the cause appears under the .json entry as well as under the .atlas
    // entry.
    void checkSkeleton(const fs::path& f, const std::string& entry) {
        pn::SkeletonData* data = nullptr;
        auto lines = captureLog([&] {
            pn::Atlas* atlas = pn::Atlas::createFromFile(fs::path(f).replace_extension(".atlas"));
            if (atlas) data = pn::SkeletonData::createFromFile(f.string(), atlas);
        });
        report(Level::Error, entry, lines);
        if (!data && lines.empty()) add(Level::Error, entry, "the skeleton does not parse");
    }

    // The table itself is thrown away; only what the reader logs on the way matters here.
    void checkTextTable(const fs::path& f, const std::string& entry) {
        auto lines = captureLog([&] { pn::readTextTable(f.string()); });
        report(Level::Error, entry, lines);
    }

    void checkGameTexts(const fs::path& f, const std::string& entry) {
        const std::string json = readFile(f);
        rapidjson::Document doc;
        doc.Parse(json.c_str(), json.size());
        // This has to return before the member tests below, since HasMember may only be asked of a
        // JSON object.
        if (doc.HasParseError() || !doc.IsObject()) {
            add(Level::Error, entry, "not a JSON object; the opening and ending show no text");
            return;
        }
        for (const char* field : {"opText", "edText"})
            if (!doc.HasMember(field) || !doc[field].IsString())
                add(Level::Warning, entry,
                    std::string("\"") + field +
                        "\" is missing or not a string; its text stays empty");
    }

    // The reader's own lines ("FILE char 1: ...") carry the page entry they come from.
    void checkPage(const fs::path& f, const std::string& entry) {
        pn::story::PageData page;
        // The number is 0 for a name that starts and ends like a page file but has no page number,
        // and the finding then names no page.
        const int pageNo = pageOfFile(f.filename().string());
        auto lines = captureLog(
            [&] { page = pn::story::parsePage(readFile(f), kDesignHeight, entry, pageNo); });
        for (const std::string& l : lines) {
            // The whole line is the text by default; it is split only when it starts with the
            // entry name, which parsePage was given as its file name for this purpose.
            Finding finding{Level::Error, entry, pageNo, "", shorten(l)};
            const size_t colon = l.find(": ");
            if (l.rfind(entry, 0) == 0 && colon != std::string::npos) {
                // From "Aesop_crow/story2_data.json char 1: "first" is not a string" this takes "
                // char 1", and the next line drops the leading space.
                finding.field = l.substr(entry.size(), colon - entry.size());
                finding.field.erase(0, finding.field.find_first_not_of(' '));
                finding.what = shorten(l.substr(colon + 2));
                // "char 1: "first" is not a string" concerns the field char 1 "first".
                const size_t close = finding.what.find('"', 1);
                // For "first" in quotes the closing quote is at index 6, so seven characters are
                // added and the field reads char 1 "first". The text keeps the quoted name too.
                if (finding.what[0] == '"' && close != std::string::npos)
                    finding.field +=
                        (finding.field.empty() ? "" : " ") + finding.what.substr(0, close + 1);
            }
            _findings.push_back(std::move(finding));
        }
        if (!page.parsed && lines.empty()) add(Level::Error, entry, "the page does not read");
    }

    // A story's pages are read as a whole: every file, animation and number they name.
    void checkStory() {
        const fs::path top = _root / "minigame_assets" / _top;
        // The first page file decides whether the package is treated as a story; without it none
        // of the story checks run.
        if (!fs::exists(top / "story1_data.json")) return;
        const std::string keyWarning = storyKeyWarning(_key);
        if (!keyWarning.empty()) add(Level::Warning, _top + "/", keyWarning);
        for (Finding& f : checkStoryReferences(top.string(), _top))
            _findings.push_back(std::move(f));
    }

    // The scene itself, by the player, over the unpacked package: what it asks for and does not
    // find is what a child would miss.
    void runScene() {
        // A missing player says nothing about the package, so it is a warning and the result of
        // the other checks stands.
        if (_o.player.empty() || access(_o.player.c_str(), X_OK) != 0) {
            add(Level::Warning, _top + "/", "no player program to run the scene with; not played");
            return;
        }
        // This has to happen before the player starts, which gets the temporary root as its only
        // asset folder.
        linkBaseAssets();
        const fs::path script = fs::path(_o.scripts) / (_key + ".txt");
        // A package may hold a story the catalogue does not name yet: play it as the router does.
        std::vector<std::string> args = {_o.player,        "--headless",
                                         "--any-key",      "--audit",
                                         "--key",          _key,
                                         "--assets",       _root.string(),
                                         "--writable",     (_work / "writable").string(),
                                         "--snapshot-dir", (_work / "snapshots").string(),
                                         "--seed",         "1"};
        // The test for an empty folder is needed because joining an empty path gives just
        // "KEY.txt", which would be looked up in the current directory.
        const bool scripted = !_o.scripts.empty() && fs::exists(script);
        if (scripted) {
            args.push_back("--script");
            args.push_back(script.string());
        } else {
            char seconds[32];
            snprintf(seconds, sizeof seconds, "%g", _o.monkeySeconds);
            args.push_back("--monkey");
            args.push_back(seconds);
        }
        const fs::path out = _work / "player.out", err = _work / "player.err";
        const int code = pn::process::wait(pn::process::spawn(args, {out.string(), err.string()}));
        // Missing files are reported whatever the exit code, because a scene that ends normally
        // can still have asked for them.
        reportMissing(readFile(out));
        // Exit codes 0 and 3 both add no further finding.
        if (code == 3 || code == 0) return;
        std::string why = readFile(err);
        // Only the last line with text is kept: "a\nb\n\n" is cut to "a\nb" and then to "b".
        // Output of nothing but newlines gives an empty reason.
        const size_t last = why.find_last_not_of('\n');
        why = why.substr(0, last == std::string::npos ? 0 : last + 1);
        const size_t cut = why.rfind('\n');
        if (cut != std::string::npos) why = why.substr(cut + 1);
        // A play script that does not finish is only a warning, while a scene that fails under
        // random play is an error.
        add(scripted ? Level::Warning : Level::Error, _top + "/",
            std::string(scripted
                            ? "the play script " + script.filename().string() + " did not finish"
                            : "the scene did not run") +
                " (exit " + std::to_string(code) + "): " + shorten(why));
    }

    // What the scene missed. A file the pages name is reported once, with the page and field
    // that name it; files looked for in a folder the package does not fill share one cause.
    void reportMissing(const std::string& playerOutput) {
        std::map<std::string, std::vector<std::string>> elsewhere;
        std::istringstream lines(playerOutput);
        for (std::string line; std::getline(lines, line);) {
            // The player's other output is passed over. In "missing sound: PATH" the kind starts
            // at index 8 and ends at the colon, which gives "sound".
            if (line.rfind("missing ", 0) != 0) continue;
            const size_t colon = line.find(": ");
            if (colon == std::string::npos) continue;
            const std::string entry = entryOf(line.substr(colon + 2));
            const std::string folder = entry.substr(0, entry.find('/'));
            // This also drops repeats, since the error added below for the first request makes the
            // next one count as reported.
            if (reported(entry)) continue;
            // An entry is grouped only when its folder is neither the package's own nor present
            // beside it. Folders linked from the base assets do exist, so a file missing there is
            // reported singly.
            if (entry.find('/') != std::string::npos && folder != _top &&
                !fs::exists(_root / "minigame_assets" / folder)) {
                elsewhere[folder].push_back(entry.substr(folder.size() + 1));
                continue;
            }
            add(Level::Error, entry,
                "the scene asks for this " + line.substr(8, colon - 8) + " and it is not there");
        }
        for (const auto& [folder, names] : elsewhere) {
            std::string list;
            // At most three names are shown. A request for the folder itself left an empty name
            // above and is shown as the folder with a slash.
            for (size_t i = 0; i < names.size() && i < 3; ++i)
                list += (i ? ", " : "") + (names[i].empty() ? folder + "/" : names[i]);
            add(Level::Error, folder + "/",
                "the scene looks for " + std::to_string(names.size()) + " file" +
                    (names.size() == 1 ? "" : "s") + " in " + folder +
                    "/, which this package does not fill (" + list +
                    (names.size() > 3 ? ", ...)" : ")"));
        }
    }

    // The app's own files (shared sounds, faces, fonts) beside the package, as on a device;
    // never the demo's copy of this package's folder.
    void linkBaseAssets() {
        const fs::path base = fs::path(_o.baseAssets) / "minigame_assets";
        std::error_code ec;
        for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            const fs::path target = _root / "minigame_assets" / name;
            // What the package unpacked wins over a base entry of the same name. Leaving out the
            // package's own folder matters as well: a base copy could hide a file that the package
            // lacks.
            if (name == _top || fs::exists(fs::symlink_status(target))) continue;
            std::error_code linkError;
            // The target is made absolute because a relative one would be resolved from the folder
            // of the link. The separate error code lets the loop go on when a single link fails.
            fs::create_symlink(fs::absolute(it->path()), target, linkError);
        }
    }

    // Held by reference, so the options must outlive the checker; checkPackage() finishes the run
    // within one expression.
    const CheckOptions& _o;
    std::string _key, _top;
    // Both are empty until run() has made the temporary folder and unpack() has set the asset root
    // below it.
    fs::path _work, _root;
    bool _opened = false;
    std::vector<pn::ZipEntry> _entries;
    std::vector<Finding> _findings;
};

}  // namespace

std::vector<Finding> checkPackage(const CheckOptions& options) {
    return Checker(options).run();
}

// Page and field are each optional: a page without a field gives "page 2: ", a field without a
// page stands alone, and both together give "page 2, touch 0 "index": ".
std::string describeFinding(const Finding& f) {
    std::string line = f.where + ": ";
    if (f.page > 0) line += "page " + std::to_string(f.page) + (f.field.empty() ? ": " : ", ");
    if (!f.field.empty()) line += f.field + ": ";
    return line + f.what;
}

// The game test comes first because such a key never shows the pages, whatever its folder. After
// that an empty prefix means that package name and key agree, so there is nothing to warn of.
std::string storyKeyWarning(const std::string& key) {
    if (pn::router::routeFor(key).kind == pn::router::Kind::Game)
        return key + " is a game's key: the device plays that game, never these story pages";
    if (pn::router::packagePrefix(key).empty()) return "";
    return key + " has neither \"Aesop\" nor \"Talmud\" in its name: the device fetches it as " +
           packageFile(key) + " into " + pn::topFolderOf(packageFile(key)) +
           "/ but reads the story from " + key +
           "/, so the story finds none of its pages; give the key one of those words";
}

}  // namespace pack
