/*
 * Reads XML property-list sheets, turns their entries into sprite frames on a texture and keeps
 * those frames by name. The file overloads find the sheet and its texture, then hand the text to
 * addSpriteFramesWithFileContent, which understands formats 0 to 3 and registers frames through
 * addSpriteFrame. Beside the frames, _framesOfFile remembers the names each sheet file listed,
 * keyed by resolved path; the loaded check and removal by file rely on it. Entries that can't be
 * used are skipped, so one bad frame does not stop the rest of its sheet.
 */
#include "nodes/SpriteFrameCache.h"

#include <pugixml.hpp>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/Log.h"
#include "nodes/Texture2D.h"
#include "nodes/TextureCache.h"
#include "nodes/TexturePaths.h"

namespace pn {

namespace {
// Made on first use. After destroyInstance() the next getInstance() starts an empty cache, and
// pointers to the old one are dead.
SpriteFrameCache* g_frameCache = nullptr;

// Beyond this a sheet's number is no position, size or format: it is dropped like text, so
// that no later conversion (the format to int, sizes to pixels) meets a value it cannot hold.
constexpr float kMaxSheetNumber = 1e9f;

// The numbers in "{{x,y},{w,h}}", "{x,y}" and the like, in order.
std::vector<float> numbersIn(const std::string& s) {
    // Punctuation only separates: "{{2,3},{40,50}}" gives 2, 3, 40, 50. A dropped number leaves no
    // gap, so "{1e12,5}" gives just 5 and pointOf then falls back to zero for want of a pair.
    std::vector<float> out;
    const char* p = s.c_str();
    while (*p) {
        if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '+' || *p == '.') {
            char* end = nullptr;
            float v = std::strtof(p, &end);
            // A lone sign or dot starts no number; stepping over it keeps the loop from standing
            // still.
            if (end == p) {
                ++p;
                continue;
            }
            if (std::isfinite(v) && std::fabs(v) <= kMaxSheetNumber) out.push_back(v);
            p = end;
        } else {
            ++p;
        }
    }
    return out;
}

// A property-list dictionary node: <key>k</key><value/> pairs.
pugi::xml_node valueOf(const pugi::xml_node& dict, const char* key) {
    // The value is the node right after its key; pugixml's default parsing drops blank text and
    // comments between them. The first matching key wins. A null dict gives a null result, so
    // lookups can be chained and tested once at the end.
    for (pugi::xml_node k = dict.child("key"); k; k = k.next_sibling("key"))
        if (std::string(k.child_value()) == key) return k.next_sibling();
    return {};
}

std::string stringOf(const pugi::xml_node& dict, const char* key) {
    pugi::xml_node v = valueOf(dict, key);
    return v ? v.child_value() : "";
}

float numberOf(const pugi::xml_node& dict, const char* key, float def = 0) {
    pugi::xml_node v = valueOf(dict, key);
    if (!v) return def;
    auto n = numbersIn(v.child_value());
    // The default also covers a value that holds no usable number, not only a missing key.
    return n.empty() ? def : n[0];
}

bool boolOf(const pugi::xml_node& dict, const char* key) {
    pugi::xml_node v = valueOf(dict, key);
    if (!v) return false;
    // Takes both the <true/> element and text in another element, such as <string>YES</string>;
    // other text counts as false.
    std::string name = v.name();
    if (name == "true") return true;
    if (name == "false") return false;
    std::string text = v.child_value();
    return text == "true" || text == "1" || text == "YES";
}

Rect rectOf(const pugi::xml_node& dict, const char* key) {
    auto n = numbersIn(stringOf(dict, key));
    // The zero rectangle later fails plausible(), so an entry with a missing or short rectangle is
    // skipped.
    if (n.size() < 4) return Rect::ZERO;
    return Rect(n[0], n[1], n[2], n[3]);
}

Vec2 pointOf(const pugi::xml_node& dict, const char* key) {
    auto n = numbersIn(stringOf(dict, key));
    if (n.size() < 2) return Vec2::ZERO;
    return Vec2(n[0], n[1]);
}

Size sizeOf(const pugi::xml_node& dict, const char* key) {
    auto n = numbersIn(stringOf(dict, key));
    // A zero size is a mark for "not given"; the frame loader replaces it with the frame's own
    // size.
    if (n.size() < 2) return Size::ZERO;
    return Size(n[0], n[1]);
}

std::string directoryOf(const std::string& path) {
    auto slash = path.rfind('/');
    // Keeps the slash, so "ui/a.plist" gives "ui/" and a file name can be appended directly.
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string withPngExtension(const std::string& path) {
    auto dot = path.rfind('.');
    auto slash = path.rfind('/');
    // A dot before the last slash belongs to a directory: "v1.2/sheet" becomes "v1.2/sheet.png",
    // while "ui/a.plist" becomes "ui/a.png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + ".png";
    return path.substr(0, dot) + ".png";
}

// A sheet entry is usable only with a positive size inside sane bounds.
bool plausible(const Rect& r) {
    return r.size.width > 0 && r.size.height > 0 && r.size.width < 65536 && r.size.height < 65536 &&
           r.origin.x >= 0 && r.origin.y >= 0;
}
}  // namespace

SpriteFrameCache* SpriteFrameCache::getInstance() {
    if (!g_frameCache) g_frameCache = new SpriteFrameCache();
    return g_frameCache;
}

void SpriteFrameCache::destroyInstance() {
    delete g_frameCache;
    g_frameCache = nullptr;
}

// Parses the sheet only to learn its texture's name; the overload taking a texture reads the file
// again for the frames. A sheet that does not parse still goes on with the fallback texture name.
void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist) {
    std::string full = resolveAssetPath(plist);
    if (full.empty()) {
        log("SpriteFrameCache: sheet \"%s\" not found", plist.c_str());
        AssetAudit::reportMissing("file", plist);
        return;
    }
    std::string content;
    if (!readAssetFile(full, content)) {
        log("SpriteFrameCache: cannot read \"%s\"", full.c_str());
        AssetAudit::reportMissing("file", plist);
        return;
    }
    pugi::xml_document doc;
    std::string textureFile;
    if (doc.load_buffer(content.data(), content.size())) {
        pugi::xml_node meta = valueOf(doc.child("plist").child("dict"), "metadata");
        textureFile = stringOf(meta, "textureFileName");
        if (textureFile.empty()) textureFile = stringOf(meta, "realTextureFileName");
    }
    std::string texturePath;
    if (!textureFile.empty()) {
        // A relative name is taken from the sheet's own directory. If nothing is found there, the
        // path is cleared so that the sheet's name with a .png ending is tried.
        texturePath = textureFile[0] == '/' ? textureFile : directoryOf(full) + textureFile;
        if (resolveAssetPath(texturePath).empty()) texturePath.clear();
    }
    if (texturePath.empty()) texturePath = withPngExtension(full);
    Texture2D* texture = TextureCache::getInstance()->addImage(texturePath);
    if (!texture) {
        log("SpriteFrameCache: no texture for sheet \"%s\"", plist.c_str());
        return;
    }
    addSpriteFramesWithFile(full, texture);
}

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist,
                                               const std::string& textureFile) {
    // The texture is loaded first, so when that fails the sheet is neither read nor recorded.
    Texture2D* texture = TextureCache::getInstance()->addImage(textureFile);
    if (!texture) {
        log("SpriteFrameCache: no texture \"%s\" for sheet \"%s\"", textureFile.c_str(),
            plist.c_str());
        return;
    }
    addSpriteFramesWithFile(plist, texture);
}

void SpriteFrameCache::addSpriteFramesWithFile(const std::string& plist, Texture2D* texture) {
    std::string full = resolveAssetPath(plist);
    std::string content;
    if (full.empty() || !readAssetFile(full, content)) {
        log("SpriteFrameCache: sheet \"%s\" not found", plist.c_str());
        AssetAudit::reportMissing("file", plist);
        return;
    }
    if (!texture) {
        log("SpriteFrameCache: no texture for sheet \"%s\"", plist.c_str());
        return;
    }
    std::set<std::string> names;
    // Record which names the sheet brought, so removeSpriteFramesFromFile can drop them.
    pugi::xml_document doc;
    if (doc.load_buffer(content.data(), content.size())) {
        pugi::xml_node frames = valueOf(doc.child("plist").child("dict"), "frames");
        for (pugi::xml_node k = frames.child("key"); k; k = k.next_sibling("key"))
            names.insert(k.child_value());
    }
    addSpriteFramesWithFileContent(content, texture);
    // Merges with names from an earlier load of the same file, so loading a sheet twice keeps one
    // record.
    _framesOfFile[full].insert(names.begin(), names.end());
}

// Adds the frames of a sheet held in memory. Nothing goes into _framesOfFile here, so frames added
// by a direct call can't be removed by file name.
void SpriteFrameCache::addSpriteFramesWithFileContent(const std::string& content,
                                                      Texture2D* texture) {
    if (!texture) return;
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(content.data(), content.size());
    if (!parsed) {
        log("SpriteFrameCache: sheet is not valid XML: %s", parsed.description());
        return;
    }
    pugi::xml_node root = doc.child("plist").child("dict");
    pugi::xml_node frames = valueOf(root, "frames");
    if (!frames || std::string(frames.name()) != "dict") {
        log("SpriteFrameCache: sheet has no \"frames\" dictionary");
        return;
    }
    // The -1 stands for a missing format and makes each entry tell its own by its keys.
    int format = static_cast<int>(numberOf(valueOf(root, "metadata"), "format", -1));
    for (pugi::xml_node k = frames.child("key"); k; k = k.next_sibling("key")) {
        std::string name = k.child_value();
        pugi::xml_node d = k.next_sibling();
        if (!d || std::string(d.name()) != "dict" || name.empty()) continue;
        Rect rect;
        Vec2 offset;
        Size original;
        bool rotated = false;
        std::vector<std::string> aliases;
        // Copied for each entry, so a guess made for one does not carry over to the next.
        int f = format;
        if (f < 0) {  // no metadata: tell by the keys
            if (valueOf(d, "textureRect"))
                f = 3;
            else if (valueOf(d, "frame"))
                f = 2;
            else
                f = 0;
        }
        // Format 0 spreads the rectangle over single number keys. Original sizes may be written
        // negative, so their magnitude is taken; this format has no rotation.
        if (f == 0) {
            rect = Rect(numberOf(d, "x"), numberOf(d, "y"), numberOf(d, "width"),
                        numberOf(d, "height"));
            offset = Vec2(numberOf(d, "offsetX"), numberOf(d, "offsetY"));
            original = Size(std::fabs(numberOf(d, "originalWidth")),
                            std::fabs(numberOf(d, "originalHeight")));
        } else if (f == 1 || f == 2) {
            rect = rectOf(d, "frame");
            offset = pointOf(d, "offset");
            original = sizeOf(d, "sourceSize");
            // Formats 1 and 2 share their keys, but rotation is read for format 2 only.
            rotated = f == 2 && boolOf(d, "rotated");
        } else if (f == 3) {
            rect = rectOf(d, "textureRect");
            Size spriteSize = sizeOf(d, "spriteSize");
            // A given spriteSize overrides the size in textureRect, while the origin stays.
            if (spriteSize.width > 0) rect.size = spriteSize;
            offset = pointOf(d, "spriteOffset");
            original = sizeOf(d, "spriteSourceSize");
            rotated = boolOf(d, "textureRotated");
            pugi::xml_node a = valueOf(d, "aliases");
            for (pugi::xml_node s = a.child("string"); s; s = s.next_sibling("string"))
                aliases.push_back(s.child_value());
        } else {
            log("SpriteFrameCache: unsupported sheet format %d", f);
            // Guessed formats are always 0, 2 or 3, so this is reached only through the metadata,
            // which holds for the whole sheet. It therefore stops at the first entry, before a
            // frame is added.
            return;
        }
        if (!plausible(rect)) {
            log("SpriteFrameCache: frame \"%s\" has an unusable rectangle", name.c_str());
            continue;
        }
        // A rotated frame lies on its side in the texture: an upright 30 x 50 covers 50 x 30. At x
        // = 480 in a texture 512 wide it ends at 530 and is reported, though 480 + 30 would fit.
        float tw = rotated ? rect.size.height : rect.size.width;
        float th = rotated ? rect.size.width : rect.size.height;
        // Only a warning; the frame is still added. The half pixel allows for fractional
        // coordinates.
        if (rect.origin.x + tw > texture->getPixelsWide() + 0.5f ||
            rect.origin.y + th > texture->getPixelsHigh() + 0.5f)
            log("SpriteFrameCache: frame \"%s\" reaches outside its %dx%d texture", name.c_str(),
                texture->getPixelsWide(), texture->getPixelsHigh());
        // Without an original size the frame is treated as untrimmed.
        if (original.width <= 0 || original.height <= 0) original = rect.size;
        SpriteFrame* frame =
            SpriteFrame::createWithTexture(texture, rect, rotated, offset, original);
        addSpriteFrame(frame, name);
        // Aliases share the one frame object, whose own name stays the entry's key because that
        // was registered first.
        for (auto& alias : aliases)
            if (!alias.empty()) addSpriteFrame(frame, alias);
    }
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& plist) const {
    std::string full = resolveAssetPath(plist);
    // Uses the same resolved path as loading does; the raw name serves only when the file can't be
    // resolved.
    return _framesOfFile.count(full.empty() ? plist : full) != 0;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame || name.empty()) return;
    // Only a frame without a name takes this one, so registering it again under another key does
    // not rename it.
    if (frame->getName().empty()) frame->setName(name);
    _frames.insert(name, frame);
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) {
    SpriteFrame* f = _frames.at(name);
    if (!f) AssetAudit::reportMissing("frame", name);  // logs the first miss of each name
    // Null on a miss. The frame is not retained for the caller, who must do so to keep it beyond
    // its removal from the cache.
    return f;
}

void SpriteFrameCache::removeSpriteFrames() {
    _frames.clear();
    // Forgetting the files too makes isSpriteFramesWithFileLoaded() false again, so callers that
    // test it will reload.
    _framesOfFile.clear();
}

void SpriteFrameCache::removeSpriteFramesFromFile(const std::string& plist) {
    std::string full = resolveAssetPath(plist);
    auto it = _framesOfFile.find(full.empty() ? plist : full);
    if (it == _framesOfFile.end()) return;
    // Removal goes by name alone: a frame registered under a listed name is dropped whichever
    // sheet it came from.
    for (auto& name : it->second)
        _frames.erase(name);
    _framesOfFile.erase(it);
}

void SpriteFrameCache::removeSpriteFrameByName(const std::string& name) {
    // The file records stay as they are, so the frame's sheet still counts as loaded.
    _frames.erase(name);
}

void SpriteFrameCache::removeUnusedSpriteFrames() {
    std::vector<std::string> unused;
    // A count of 1 means that the cache's own reference is the only one left. Names are gathered
    // first because erasing inside this loop would disturb the iteration.
    for (auto& kv : _frames)
        if (kv.second->getReferenceCount() == 1) unused.push_back(kv.first);
    for (auto& k : unused)
        _frames.erase(k);
}

}  // namespace pn
