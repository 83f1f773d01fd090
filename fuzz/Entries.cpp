/*
 * Feeds raw bytes to the content readers and turns broken promises into a problem text. Each entry
 * calls setUp() first, which makes one scratch folder per process and installs a texture loader
 * that reads no files. An entry then hands the bytes to its reader, inspects the result where
 * there is something to check, and clears what it can so that the next input starts afresh. The
 * shared texture and the skeleton atlas are the exceptions: they are built once and kept for the
 * life of the process.
 */
#include "Entries.h"

#include <dirent.h>
#include <ftw.h>
#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/Log.h"
#include "base/Ref.h"
#include "base/RefContainers.h"
#include "nodes/SpriteFrameCache.h"
#include "nodes/Texture2D.h"
#include "content/MyDownloader.h"
#include "common/Util.h"
#include "skeleton/Skeleton.h"
#include "skeleton/SkeletonAtlas.h"
#include "skeleton/SkeletonData.h"
#include "content/StoryData.h"

namespace pnfuzz {

namespace {

std::string g_scratch;  // private folder of this process, ends without a slash

// Truncates, so a short input leaves no tail of a longer one written to the same path before.
void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

int removeOne(const char* path, const struct stat*, int, struct FTW*) {
    return ::remove(path);
}

// FTW_DEPTH visits a folder's contents before the folder, which must be empty when remove()
// reaches it. FTW_PHYS keeps the walk from following symbolic links, so a link made by an unpacked
// zip is itself removed and its target left alone.
void removeTree(const std::string& path) {
    ::nftw(path.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
}

// A small opaque texture shared by the sheet, atlas and skeleton entries.
pn::Texture2D* sharedTexture() {
    // Built on the first call and never released here, so the pointer stays good across inputs.
    // The 256 x 256 size matches the page size in kSkeletonAtlas.
    static pn::Texture2D* texture = [] {
        auto* t = new pn::Texture2D();
        std::vector<uint8_t> px(256 * 256 * 4, 0xff);
        t->initWithData(px.data(), 256, 256);
        return t;
    }();
    return texture;
}

// The regions the demo skeletons use, so that generated skeletons find attachments.
const char* kSkeletonAtlas =
    "fig.png\nsize: 256,256\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
    "shadow\n  rotate: false\n  xy: 2, 2\n  size: 60, 12\n  orig: 60, 12\n  offset: 0, 0\n"
    "  index: -1\n"
    "body\n  rotate: false\n  xy: 2, 20\n  size: 60, 60\n  orig: 60, 60\n  offset: 0, 0\n"
    "  index: -1\n"
    "head\n  rotate: true\n  xy: 70, 20\n  size: 50, 40\n  orig: 54, 44\n  offset: 2, 2\n"
    "  index: -1\n"
    "spark\n  rotate: false\n  xy: 130, 20\n  size: 20, 20\n  orig: 20, 20\n  offset: 0, 0\n"
    "  index: -1\n"
    "face\n  rotate: false\n  xy: 2, 100\n  size: 64, 64\n  orig: 64, 64\n  offset: 0, 0\n"
    "  index: -1\n"
    "face0\n  rotate: false\n  xy: 70, 100\n  size: 64, 64\n  orig: 64, 64\n  offset: 0, 0\n"
    "  index: -1\n"
    "face0_0\n  rotate: false\n  xy: 140, 100\n  size: 64, 64\n  orig: 64, 64\n  offset: 0, 0\n"
    "  index: -1\n";

// Needs setUp() to have run, since g_scratch goes into the folder argument and the text is parsed
// only once. A null result is kept too; it is not tried again.
pn::Atlas* skeletonAtlas() {
    static pn::Atlas* atlas = [] {
        // The extra reference keeps the atlas alive when the entries drain the autorelease pool
        // after each input.
        pn::Atlas* a = pn::Atlas::createFromText(kSkeletonAtlas, g_scratch + "/", "fuzz.atlas");
        if (a) a->retain();
        return a;
    }();
    return atlas;
}

// Every path under `root` (lstat, not following links), relative to it.
void listTree(const std::string& root, const std::string& rel, std::vector<std::string>& out) {
    DIR* d = ::opendir((root + rel).c_str());
    if (!d) return;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = rel + "/" + name;
        // With `rel` empty at the top, paths start with a slash: "/dest", then "/dest/a". A folder
        // is listed before its contents.
        out.push_back(path);
        struct stat st;
        // lstat() describes a link itself, so a link to a folder is listed but not entered. That
        // keeps the walk inside `root` and out of link cycles.
        if (::lstat((root + path).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            listTree(root, path, out);
    }
    ::closedir(d);
}

// Builds a zip from lines "<kind><name>\t<content>": kind 'f' file, 'd' directory, 'l' symbolic
// link (content is the target), 'x' executable file. In names and link targets '@' stands for
// the sandbox's absolute path, so that absolute names aim at a place the check can see.
bool buildZip(const std::string& zipPath, const std::string& sandbox, const uint8_t* data,
              size_t size) {
    zipFile zf = zipOpen64(zipPath.c_str(), APPEND_STATUS_CREATE);
    if (!zf) return false;
    std::string text(reinterpret_cast<const char*>(data), size);
    size_t pos = 0;
    int entries = 0;
    // At most 64 entries, which bounds the work one input can cause.
    while (pos < text.size() && entries < 64) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        // A line needs a kind and at least one more character; shorter ones are skipped and do not
        // count as entries.
        if (line.size() < 2) continue;
        char kind = line[0];
        // The search starts after the kind character. For "fa.txt", a tab and "hi", the tab is at
        // 6, so the name is the 5 characters from 1, "a.txt", and the content is "hi". Without a
        // tab the whole rest is the name and the content is empty.
        size_t tab = line.find('\t', 1);
        std::string name = line.substr(1, tab == std::string::npos ? std::string::npos : tab - 1);
        std::string content = tab == std::string::npos ? "" : line.substr(tab + 1);
        // After each replacement the search resumes behind the inserted path, so that text is not
        // scanned again. "f@/x" thus names a file "x" directly in the sandbox, outside "dest",
        // where unpack() would notice it.
        for (std::string* s : {&name, &content})
            for (size_t at = s->find('@'); at != std::string::npos; at = s->find('@', at))
                s->replace(at, 1, sandbox), at += sandbox.size();
        // Zip marks a directory by a trailing slash in its name.
        if (kind == 'd' && (name.empty() || name.back() != '/')) name += '/';
        zip_fileinfo info{};
        unsigned long mode = kind == 'l'   ? (S_IFLNK | 0777)
                             : kind == 'd' ? (S_IFDIR | 0755)
                             : kind == 'x' ? (S_IFREG | 0755)
                                           : (S_IFREG | 0644);
        // Unix hosts keep the file mode in the upper 16 bits of the external attributes. The "made
        // by" value passed below has 3 (Unix) in its high byte, which tells a reader to take them
        // that way; without it a link entry could pass for a plain file.
        info.external_fa = mode << 16;
        const uLong unixHost = 3;
        // Entries alternate between stored and deflated, starting with stored, so a zip of two or
        // more covers both paths of a reader.
        int method = (entries % 2) ? Z_DEFLATED : 0;
        if (zipOpenNewFileInZip4(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                 Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                 Z_DEFAULT_STRATEGY, nullptr, 0, (unixHost << 8) | 20, 0) != ZIP_OK)
            break;
        // For a link the content written here is its target. A directory's content is ignored.
        if (kind != 'd' && !content.empty())
            zipWriteInFileInZip(zf, content.data(), static_cast<unsigned>(content.size()));
        zipCloseFileInZip(zf);
        ++entries;
    }
    return zipClose(zf, nullptr) == ZIP_OK;
}

}  // namespace

void setUp() {
    // A filled g_scratch marks the setup as done, so later calls return at once.
    if (!g_scratch.empty()) return;
    // The variable only has to exist; even an empty value turns the log on.
    pn::setLogToStderr(getenv("PN_FUZZ_LOG") != nullptr);
    char tmpl[] = "/tmp/pnfuzz-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    if (!made) {
        perror("mkdtemp");
        std::abort();
    }
    g_scratch = made;
    // Registered after g_scratch was constructed, so at exit it runs before that string is
    // destroyed.
    std::atexit([] { removeTree(g_scratch); });
    // Whatever picture an atlas names, it gets the shared texture, so page names from the input
    // lead to no file access through this loader.
    pn::setAtlasTextureLoader([](const std::string&) { return sharedTexture(); });
}

std::string textTable(const uint8_t* data, size_t size) {
    setUp();
    std::string path = g_scratch + "/table.xml";
    // This reader takes a path, so the bytes go through a file that each input overwrites.
    writeFile(path, data, size);
    pn::StringDict* dict = pn::readTextTable(path);
    std::string problem = dict ? "" : "readTextTable gave no dictionary";
    pn::AutoreleasePool::drain();
    return problem;
}

std::string sheet(const uint8_t* data, size_t size) {
    setUp();
    auto* cache = pn::SpriteFrameCache::getInstance();
    cache->addSpriteFramesWithFileContent(std::string(reinterpret_cast<const char*>(data), size),
                                          sharedTexture());
    std::string problem;
    // The cache is a singleton: frames left in it would carry over into the next input and make a
    // failure depend on the order of inputs.
    cache->removeSpriteFrames();
    pn::AutoreleasePool::drain();
    return problem;
}

std::string atlas(const uint8_t* data, size_t size) {
    setUp();
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string problem;
    if (pn::Atlas* a = pn::Atlas::createFromText(text, g_scratch + "/", "fuzz.atlas")) {
        // Messages copy the names into `problem`, which therefore outlives the drain below. With
        // several faults the last one found is reported.
        for (pn::AtlasRegion* r : a->getRegions())
            if (!r->getPage()) problem = "region " + r->name + " has no page";
        for (pn::AtlasPage* p : a->getPages())
            if (p->width < 0 || p->height < 0) problem = "page " + p->name + " has a negative size";
    }
    pn::AutoreleasePool::drain();
    return problem;
}

std::string skeleton(const uint8_t* data, size_t size) {
    setUp();
    std::string json(reinterpret_cast<const char*>(data), size);
    pn::SkeletonData* sd = pn::SkeletonData::createFromJson(json, skeletonAtlas(), 1, "fuzz.json");
    if (sd) {
        // Pose every animation at its start, middle and end: the timelines index bones and
        // slots by what the file said.
        pn::Skeleton sk(sd);
        sk.setToSetupPose();
        sk.updateWorldTransform();
        for (const auto& clip : sd->animations) {
            // One state per clip, with a slot for each attachment timeline, carried through all
            // four times as it would be in playback.
            std::vector<int> state(clip->attachmentTimelines.size(), -2);
            // The last time lies past the end: a clip of 2 seconds is applied at 0, 1, 2 and 3.
            for (float t : {0.0f, clip->duration * 0.5f, clip->duration, clip->duration + 1})
                clip->apply(sk, t, state);
            sk.updateWorldTransform();
            pn::Rect bounds;
            sk.getBounds(bounds);
        }
    }
    pn::AutoreleasePool::drain();
    return "";
}

std::string unpack(const uint8_t* data, size_t size) {
    setUp();
    const std::string sandbox = g_scratch + "/sandbox";
    const std::string dest = sandbox + "/dest/";
    // Clears what an earlier call may have left, since the early return below skips the cleanup at
    // the end.
    removeTree(sandbox);
    ::mkdir(sandbox.c_str(), 0755);
    ::mkdir(dest.c_str(), 0755);
    // A neighbour of the destination that an escaping entry could reach.
    writeFile(sandbox + "/neighbour", reinterpret_cast<const uint8_t*>("n"), 1);

    // The package lies inside the destination, and uncompress() is expected to delete it; the loop
    // below checks that.
    const std::string zipPath = dest + "pkg.zip";
    if (size >= 2 && data[0] == 'P' && data[1] == 'K')
        writeFile(zipPath, data, size);
    else if (!buildZip(zipPath, sandbox, data, size))
        return "";
    // The package is already in place, so only uncompress() is called here.
    pn::MyDownloader unpacker("http://127.0.0.1/pkg.zip", dest);
    unpacker.uncompress("pkg.zip");

    std::vector<std::string> seen;
    listTree(sandbox, "", seen);
    std::string problem;
    for (const auto& p : seen) {
        struct stat st;
        ::lstat((sandbox + p).c_str(), &st);
        // These two were made above, not by the unpacker.
        if (p == "/neighbour" || p == "/dest") continue;
        // A test for the prefix: "/dest/a" passes, while "/x" or "/dest2/a" is reported.
        if (p.rfind("/dest/", 0) != 0) {
            problem = "unpacking wrote outside the destination: " + p;
            break;
        }
        if (S_ISLNK(st.st_mode)) {
            problem = "unpacking left a symbolic link: " + p;
            break;
        }
        if (p == "/dest/pkg.zip") {
            problem = "the package was not deleted";
            break;
        }
    }
    // The listing shows names only, so an overwritten neighbour is caught by reading it back. A
    // deleted one reads as empty and is reported as well.
    std::ifstream in(sandbox + "/neighbour", std::ios::binary);
    std::string neighbour((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (problem.empty() && neighbour != "n") problem = "unpacking changed a file outside";
    removeTree(sandbox);
    pn::AutoreleasePool::drain();
    return problem;
}

std::string page(const uint8_t* data, size_t size) {
    setUp();
    std::string json(reinterpret_cast<const char*>(data), size);
    pn::story::PageData p = pn::story::parsePage(json, 614, "fuzz_page.json", 1);
    // What the reader promises: numbers of characters are 0-based (the page player looks each
    // up and skips one that is not there), a drop target is -1 or a character, tap regions are
    // bottom-up.
    auto checkDrag = [](const pn::story::DragInfo& d) -> std::string {
        if (d.target < -1) return "drag target " + std::to_string(d.target);
        for (int c : d.charData)
            if (c < 0) return "drag reaction character " + std::to_string(c);
        for (int r : d.removeData)
            if (r == 0) return "a zero in removeData";
        return "";
    };
    // Drag data is checked only where hasDrag is set, and the first broken promise ends the check.
    for (const auto& c : p.characters) {
        if (c.hasDrag)
            if (auto why = checkDrag(c.drag); !why.empty()) return why;
        for (const auto& t : c.targets)
            if (t.character < 0) return "run target " + std::to_string(t.character);
    }
    for (const auto& pr : p.props)
        if (pr.hasDrag)
            if (auto why = checkDrag(pr.drag); !why.empty()) return why;
    // Bottom-up means top is at or above bottom; a region of zero height passes.
    for (const auto& t : p.touches)
        if (t.top < t.bottom) return "tap region upside down";
    if (p.total < 1) return "a page count below one";
    return "";
}

// Names must match exactly; test the result for null before calling it. No setUp() is needed
// first, since each entry calls it.
Entry entryFor(const std::string& target) {
    if (target == "text_table") return textTable;
    if (target == "sheet") return sheet;
    if (target == "skeleton") return skeleton;
    if (target == "atlas") return atlas;
    if (target == "unpack") return unpack;
    if (target == "page") return page;
    return nullptr;
}

}  // namespace pnfuzz
