/*
 * Turns text atlases into pages and named regions and loads the page images. createFromFile reads
 * the text and passes it to createFromText, which runs parse. The parser walks the lines with a
 * current page and region, and only once the whole text is accepted does it fetch images through
 * the replaceable loader and settle the texture coordinates. pageFiles runs the same parser with
 * loading turned off, just to list image paths. Each region retains its page.
 */
#include "skeleton/SkeletonAtlas.h"

#include <cstdlib>
#include <vector>

#include "base/Log.h"
#include "nodes/TextureCache.h"
#include "platform/FileUtils.h"

namespace pn {

namespace {

// A function-local static is built on first use, so a loader can be installed even during static
// initialisation. It starts empty, which getAtlasTextureLoader reads as the default.
AtlasTextureLoader& loaderSlot() {
    static AtlasTextureLoader loader;
    return loader;
}

Texture2D* defaultLoad(const std::string& path) {
    return TextureCache::getInstance()->addImage(path);
}

// Stripping '\r' as well lets files with Windows line endings parse the same way.
std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
        --e;
    return s.substr(b, e - b);
}

std::vector<std::string> splitValues(const std::string& v) {
    std::vector<std::string> out;
    size_t start = 0;
    // The <= makes an empty string or a trailing comma yield an empty part: "a," gives "a" and "".
    // The result therefore has at least one element, which the "filter" key relies on when it
    // reads parts[0].
    while (start <= v.size()) {
        size_t comma = v.find(',', start);
        if (comma == std::string::npos) comma = v.size();
        out.push_back(trim(v.substr(start, comma - start)));
        start = comma + 1;
    }
    return out;
}

// Parses `count` integers; false when any is missing or not a number.
bool parseInts(const std::string& v, int* out, size_t count) {
    auto parts = splitValues(v);
    // Surplus values are ignored; only too few are refused.
    if (parts.size() < count) return false;
    for (size_t i = 0; i < count; ++i) {
        const char* s = parts[i].c_str();
        char* end = nullptr;
        long n = std::strtol(s, &end, 10);
        // Rejects empty parts, trailing text such as "12px" and values outside one million either
        // way. The limit also keeps sums such as x + width well within int.
        if (end == s || *end != '\0' || n < -1000000 || n > 1000000) return false;
        out[i] = static_cast<int>(n);
    }
    return true;
}

// Keeps the slash, so "ui/hero.atlas" gives "ui/" and a page name can simply be appended. Without
// a slash the result is empty.
std::string directoryOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

void setAtlasTextureLoader(AtlasTextureLoader loader) {
    loaderSlot() = std::move(loader);
}
AtlasTextureLoader getAtlasTextureLoader() {
    // Setting an empty loader restores the default.
    return loaderSlot() ? loaderSlot() : AtlasTextureLoader(defaultLoad);
}

// --- pages and regions ---------------------------------------------------------------------
AtlasPage::AtlasPage(const std::string& n) : name(n) {}
AtlasPage::~AtlasPage() {
    safeRelease(_texture);
}
void AtlasPage::setTexture(Texture2D* texture) {
    // Retaining first keeps the texture alive when the same one is set again and this page holds
    // its last reference.
    safeRetain(texture);
    safeRelease(_texture);
    _texture = texture;
}

AtlasRegion::~AtlasRegion() {
    safeRelease(_page);
}
void AtlasRegion::setPage(AtlasPage* page) {
    // Same order as in AtlasPage::setTexture, for the same reason.
    safeRetain(page);
    safeRelease(_page);
    _page = page;
}

void AtlasRegion::updateUVs() {
    float pw = _page ? static_cast<float>(_page->width) : 0.f;
    float ph = _page ? static_cast<float>(_page->height) : 0.f;
    // Without a usable page size the region covers the whole image, which also avoids dividing by
    // zero.
    if (pw <= 0 || ph <= 0) {
        u = v = 0;
        u2 = v2 = 1;
        return;
    }
    // A rotated region swaps its sides on the page. At x 100, y 10 with width 30 and height 50 on
    // a 200 x 100 page, it takes 50 x 30 pixels: u runs from 0.5 to 0.75 and v from 0.1 to 0.4.
    int packedW = rotate ? height : width;
    int packedH = rotate ? width : height;
    u = static_cast<float>(x) / pw;
    v = static_cast<float>(y) / ph;
    u2 = static_cast<float>(x + packedW) / pw;
    v2 = static_cast<float>(y + packedH) / ph;
}

// --- atlas ---------------------------------------------------------------------------------
Atlas* Atlas::createFromFile(const std::string& path) {
    std::string text;
    if (path.empty()) log("skeleton atlas: no file name given");
    if (path.empty() || !FileUtils::getInstance()->readFile(path, text, "skeleton")) return nullptr;
    Atlas* atlas = createFromText(text, directoryOf(path), path);
    // Covers a file that was read but did not parse; a failed read has already returned.
    if (!atlas) AssetAudit::reportMissing("skeleton", path);
    return atlas;
}

Atlas* Atlas::createFromText(const std::string& text, const std::string& directory,
                             const std::string& debugName) {
    auto* atlas = new Atlas();
    atlas->_path = debugName;
    if (!atlas->parse(text, directory, debugName)) {
        delete atlas;
        return nullptr;
    }
    // A caller that keeps the atlas must retain it.
    atlas->autorelease();
    return atlas;
}

// Two layouts are accepted. The older one gives regions "xy", "size", "orig" and "offset"
// lines and page "format"/"filter"/"repeat" lines; the newer one gives "bounds" and "offsets"
// and indents the page lines. Pages are separated by blank lines; a line without ':' after
// a page header starts a region.
std::vector<std::string> Atlas::pageFiles(const std::string& path) {
    std::vector<std::string> files;
    auto* fu = FileUtils::getInstance();
    if (path.empty() || !fu->isFileExist(path)) return files;
    // Lives on the stack and must not be retained or autoreleased. Its pages go with it, so the
    // paths are copied out.
    Atlas atlas;
    bool ok = atlas.parse(fu->getStringFromFile(path), directoryOf(path), path, false);
    if (ok)
        for (auto* p : atlas._pages)
            files.push_back(p->texturePath);
    return files;
}

// The current region decides how a line is read: while it is null, properties belong to the page.
// On false the atlas may be left partly filled, so callers discard it.
bool Atlas::parse(const std::string& text, const std::string& directory,
                  const std::string& debugName, bool loadPages) {
    const char* who = debugName.c_str();
    AtlasPage* page = nullptr;
    AtlasRegion* region = nullptr;
    bool needPage = true;
    bool regionHasOrig = false;
    int lineNo = 0;
    auto finishRegion = [&]() {
        if (!region) return;
        // An untrimmed region has no original size of its own. Its plain size is copied only when
        // the region closes, because the size line may come after other keys.
        if (!regionHasOrig) {
            region->originalWidth = region->width;
            region->originalHeight = region->height;
        }
        region->updateUVs();
        region = nullptr;
    };

    size_t pos = 0;
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        // A last line without a newline ends at the end of the text, and pos = nl + 1 then stops
        // the loop.
        if (nl == std::string::npos) nl = text.size();
        std::string raw = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++lineNo;
        std::string line = trim(raw);
        if (line.empty()) {
            finishRegion();
            needPage = true;
            if (nl == text.size()) break;
            continue;
        }
        if (needPage) {
            // Before the first page exists, even a line with a colon is taken as a page name.
            if (line.find(':') != std::string::npos && page) {
                // A property right after a blank line: still the same page or region.
                needPage = false;
            } else {
                auto* p = new AtlasPage(line);
                p->texturePath = directory + line;
                _pages.pushBack(p);
                // The vector keeps the page alive, so the creation reference is dropped and the
                // raw pointer stays usable.
                p->release();
                page = p;
                needPage = false;
                continue;
            }
        }
        size_t colon = line.find(':');
        if (colon == std::string::npos) {
            finishRegion();
            auto* r = new AtlasRegion();
            r->name = line;
            r->setPage(page);
            _regions.pushBack(r);
            r->release();
            region = r;
            regionHasOrig = false;
            continue;
        }
        std::string key = trim(line.substr(0, colon));
        std::string value = trim(line.substr(colon + 1));
        int n[4] = {0, 0, 0, 0};
        bool ok = true;
        // The same key differs by context: "size: 64,32" sets the page size before the first
        // region and the region's size after it. page is not null here, since the first non-blank
        // line creates one.
        if (!region) {
            if (key == "size") {
                ok = parseInts(value, n, 2) && n[0] >= 0 && n[1] >= 0;
                if (ok) {
                    page->width = n[0];
                    page->height = n[1];
                }
            } else if (key == "format") {
                page->format = value;
            } else if (key == "filter") {
                auto parts = splitValues(value);
                page->minFilter = parts[0];
                // A single filter name serves for both directions.
                page->magFilter = parts.size() > 1 ? parts[1] : parts[0];
            } else if (key == "repeat") {
                page->repeatX = value == "x" || value == "xy";
                page->repeatY = value == "y" || value == "xy";
            } else if (key == "pma") {
                page->premultipliedAlpha = value == "true";
            }
            // other page keys (scale, ...) do not change how regions are read
        } else if (key == "rotate") {
            if (value == "true" || value == "90") {
                region->rotate = true;
                region->degrees = 90;
            } else if (value == "false" || value == "0") {
                region->rotate = false;
                region->degrees = 0;
            } else {
                // An angle such as 180 does not reject the atlas; the region keeps the rotation it
                // had, none by default.
                if (loadPages)
                    log("skeleton atlas %s:%d: rotation '%s' of region %s not supported; drawn "
                        "unrotated",
                        who, lineNo, value.c_str(), region->name.c_str());
            }
        } else if (key == "xy") {
            ok = parseInts(value, n, 2);
            if (ok) region->x = n[0], region->y = n[1];
        } else if (key == "size") {
            ok = parseInts(value, n, 2) && n[0] >= 0 && n[1] >= 0;
            if (ok) region->width = n[0], region->height = n[1];
        } else if (key == "bounds") {
            // Order is x, y, width, height; only the two sizes are checked for sign.
            ok = parseInts(value, n, 4) && n[2] >= 0 && n[3] >= 0;
            if (ok) region->x = n[0], region->y = n[1], region->width = n[2], region->height = n[3];
        } else if (key == "orig") {
            ok = parseInts(value, n, 2) && n[0] >= 0 && n[1] >= 0;
            if (ok) {
                region->originalWidth = n[0];
                region->originalHeight = n[1];
                regionHasOrig = true;
            }
        } else if (key == "offset") {
            ok = parseInts(value, n, 2);
            if (ok)
                region->offsetX = static_cast<float>(n[0]),
                region->offsetY = static_cast<float>(n[1]);
        } else if (key == "offsets") {
            ok = parseInts(value, n, 4) && n[2] >= 0 && n[3] >= 0;
            if (ok) {
                region->offsetX = static_cast<float>(n[0]);
                region->offsetY = static_cast<float>(n[1]);
                region->originalWidth = n[2];
                region->originalHeight = n[3];
                // This key carries the original size too, so the flag must be set or finishRegion
                // would overwrite it with the packed size.
                regionHasOrig = true;
            }
        } else if (key == "index") {
            // An empty value leaves the index at -1.
            if (!value.empty()) {
                ok = parseInts(value, n, 1);
                if (ok) region->index = n[0];
            }
        }
        // split, pad and unknown region keys are not needed for drawing regions
        if (!ok) {
            if (loadPages)
                log("skeleton atlas %s:%d: bad value '%s' for '%s'", who, lineNo, value.c_str(),
                    key.c_str());
            // One malformed number rejects the whole atlas, not just its region.
            return false;
        }
    }
    finishRegion();
    if (_pages.empty()) {
        if (loadPages) log("skeleton atlas %s: no pages", who);
        return false;
    }

    // Page paths are complete at this point, which is all pageFiles needs.
    if (!loadPages) return true;
    AtlasTextureLoader load = getAtlasTextureLoader();
    for (auto* p : _pages) {
        Texture2D* tex = load ? load(p->texturePath) : nullptr;
        // A missing image does not fail the atlas: the page stays without a texture and the others
        // still load.
        if (!tex) {
            log("skeleton atlas %s: page image %s not loaded; its regions draw nothing", who,
                p->texturePath.c_str());
        } else {
            p->setTexture(tex);
            // A page without a usable size line takes its size from the image.
            if (p->width <= 0 || p->height <= 0) {
                p->width = tex->getPixelsWide();
                p->height = tex->getPixelsHigh();
            }
        }
    }
    // Regions closed during parsing may have seen a page of size 0 and got the 0..1 fallback, so
    // they are recomputed now that image sizes are known.
    for (auto* r : _regions)
        r->updateUVs();
    return true;
}

// Linear search; with duplicate names the first region in the file wins.
AtlasRegion* Atlas::findRegion(const std::string& name) const {
    for (auto* r : _regions)
        if (r->name == name) return r;
    return nullptr;
}

}  // namespace pn
