/*
 * Fills textures from files, encoded bytes, raw pixels or decode jobs, and keeps the result as
 * premultiplied pixels in one of two layouts. An immediate load runs from initWithImageFile
 * through initWithImageData and decode to initWithDecoded. A deferred one sets the size and a job,
 * and the first call that needs the pixels collects them in takeDecoded. Pixels held by a backend
 * come back through readBackHeld in the same lazy way. The init paths call dropPending before they
 * store new pixels, and the version counter tells backends and the opacity cache when their copy
 * is stale.
 */
#include "nodes/Texture2D.h"

#include <atomic>
#include <bit>
#include <cstring>

#include "base/Log.h"
#include "core/Director.h"
#include "nodes/TextureDecode.h"
#include "nodes/TexturePaths.h"
#include "platform/FileUtils.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace pn {

namespace {
std::atomic<long> g_live{0};
std::atomic<PixelLayout> g_preferred{PixelLayout::RGBA};
}  // namespace

void Texture2D::setPreferredLayout(PixelLayout layout) {
    g_preferred.store(layout);
}

PixelLayout Texture2D::preferredLayout() {
    return g_preferred.load();
}

// The ARGB32 word is copied out with memcpy because `at` need not be aligned for a 32-bit read.
// The shifts work on the value, so byte order does not matter: 0x80402010 gives red 0x40, green
// 0x20, blue 0x10, alpha 0x80.
Color4B Texture2D::loadPixel(const uint8_t* at, PixelLayout layout) {
    if (layout == PixelLayout::RGBA) return Color4B(at[0], at[1], at[2], at[3]);
    uint32_t w;
    std::memcpy(&w, at, 4);
    return Color4B(static_cast<uint8_t>(w >> 16), static_cast<uint8_t>(w >> 8),
                   static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 24));
}

void Texture2D::storePixel(uint8_t* at, const Color4B& c, PixelLayout layout) {
    if (layout == PixelLayout::RGBA) {
        at[0] = c.r;
        at[1] = c.g;
        at[2] = c.b;
        at[3] = c.a;
        return;
    }
    // Widening before the shift matters: an alpha of 128 or more shifted by 24 as a plain int
    // would run into the sign bit.
    uint32_t w = (uint32_t(c.a) << 24) | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
    std::memcpy(at, &w, 4);
}

long Texture2D::liveCount() {
    return g_live.load();
}

Texture2D::Texture2D() {
    ++g_live;
}
Texture2D::~Texture2D() {
    decodepool::cancel(_pending);
    _backends.clear();  // they may point into the pixels, which go next
    decodepool::release(std::move(_pixels));
    --g_live;
}

Texture2D* Texture2D::create() {
    auto* t = new Texture2D();
    t->autorelease();
    return t;
}

Texture2D* Texture2D::createWithFile(const std::string& fullPath) {
    auto* t = new Texture2D();
    if (!t->initWithImageFile(fullPath)) {
        // Deleted directly, since the texture has not been given to autorelease yet.
        delete t;
        return nullptr;
    }
    t->autorelease();
    return t;
}

bool Texture2D::initWithImageFile(const std::string& fullPath) {
    std::string bytes;
    if (!readAssetFile(fullPath, bytes)) {
        log("Texture2D: cannot read \"%s\"", fullPath.c_str());
        return false;
    }
    if (!initWithImageData(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size())) {
        log("Texture2D: cannot decode \"%s\"", fullPath.c_str());
        return false;
    }
    // Set only once decoding has succeeded, so a failed load does not put its name on the texture.
    _path = fullPath;
    return true;
}

bool Texture2D::initWithImageData(const unsigned char* bytes, size_t length) {
    dropPending();
    Decoded d;
    if (!decode(bytes, length, d)) {
        // The error is empty when decode turned the input down before reaching the decoder (null,
        // empty or too long), so only the decoder's own failures are logged here.
        if (!d.error.empty()) log("Texture2D: image decoding failed: %s", d.error.c_str());
        return false;
    }
    return initWithDecoded(std::move(d));
}

namespace {
// A bound that keeps width * height * 4 far inside size_t and memory sane.
bool sizeAllowed(int w, int h) {
    // Zero is allowed, for empty textures. The largest size, 16384 x 16384, takes 1 GiB, which
    // even a 32-bit size_t can hold.
    return w >= 0 && h >= 0 && w <= 16384 && h <= 16384;
}

// c * a / 255 rounded, without a division ((c * a + 127) / 255 exactly).
inline uint32_t scaled(uint32_t c, uint32_t a) {
    // For c = 200 and a = 128: t = 25728, t >> 8 = 100, and (25728 + 100) >> 8 = 100, where the
    // exact quotient is 100.39.
    uint32_t t = c * a + 128;
    return (t + (t >> 8)) >> 8;
}

// RGBA bytes (premultiplied or straight) into premultiplied pixels of `layout`, in one pass;
// `dst` may be `src`. Decoding runs this over every picture, so a pixel is handled as one word
// and opaque ones (most of them) only have their bytes moved.
template <bool kPremultiply, PixelLayout kLayout>
void storePixelsAs(const uint8_t* src, uint8_t* dst, size_t n) {
    constexpr bool little = std::endian::native == std::endian::little;
    for (size_t i = 0; i < n; i += 4) {
        uint32_t in;
        std::memcpy(&in, src + i, 4);
        uint32_t out;
        // The word path needs a little-endian machine, where bytes 11 22 33 ff load as 0xff332211;
        // for ARGB32 red and blue swap places, giving 0xff112233. Other machines, and translucent
        // pixels still to be multiplied, go byte by byte below.
        if (little && (!kPremultiply || (in >> 24) == 255)) {
            // in: a b g r from the top byte down.
            out = kLayout == PixelLayout::RGBA
                      ? in
                      : (in & 0xff00ff00u) | ((in & 0xffu) << 16) | ((in >> 16) & 0xffu);
        } else {
            // All four bytes are read before the pixel is written, which is what lets `dst` be
            // `src`.
            uint32_t r = src[i], g = src[i + 1], b = src[i + 2], a = src[i + 3];
            if (kPremultiply) {
                r = scaled(r, a);
                g = scaled(g, a);
                b = scaled(b, a);
            }
            if (kLayout == PixelLayout::RGBA) {
                const uint8_t bytes[4] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g),
                                          static_cast<uint8_t>(b), static_cast<uint8_t>(a)};
                std::memcpy(&out, bytes, 4);
            } else {
                out = (a << 24) | (r << 16) | (g << 8) | b;
            }
        }
        std::memcpy(dst + i, &out, 4);
    }
}

void storePixels(const uint8_t* src, uint8_t* dst, size_t n, bool premultiplied,
                 PixelLayout layout) {
    // Picks one of four instantiations, so layout and premultiplication are settled once per
    // picture and not tested for every pixel.
    if (layout == PixelLayout::RGBA) {
        if (premultiplied)
            storePixelsAs<false, PixelLayout::RGBA>(src, dst, n);
        else
            storePixelsAs<true, PixelLayout::RGBA>(src, dst, n);
    } else {
        if (premultiplied)
            storePixelsAs<false, PixelLayout::ARGB32>(src, dst, n);
        else
            storePixelsAs<true, PixelLayout::ARGB32>(src, dst, n);
    }
}
}  // namespace

bool Texture2D::decode(const unsigned char* bytes, size_t length, Decoded& out,
                       PixelLayout layout) {
    out = Decoded();
    // The decoder takes its length as an int, hence the upper bound.
    if (!bytes || length == 0 || length > 0x7fffffff) return false;
    int w = 0, h = 0, n = 0;
    unsigned char* data =
        stbi_load_from_memory(bytes, static_cast<int>(length), &w, &h, &n, STBI_rgb_alpha);
    if (!data) {
        out.error = stbi_failure_reason();
        return false;
    }
    out.width = w;
    out.height = h;
    out.layout = layout;
    // An oversized picture still returns true, with its size set and no pixels; initWithDecoded
    // then refuses it and can log the dimensions.
    if (sizeAllowed(w, h)) {
        size_t n = static_cast<size_t>(w) * h * 4;
        storePixels(data, data, n, false, layout);  // in the decoder's buffer: one copy after
        out.pixels.assign(data, data + n);
    }
    stbi_image_free(data);
    return true;
}

bool Texture2D::initWithDecoded(Decoded&& image) {
    dropPending();
    // The size is tested first, so the product is formed only for sizes in range. The byte count
    // must match exactly because getPixel indexes by width and height without checking the buffer.
    if (!sizeAllowed(image.width, image.height) ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4) {
        log("Texture2D: refusing a %d x %d texture", image.width, image.height);
        return false;
    }
    _width = image.width;
    _height = image.height;
    _pixels = std::move(image.pixels);
    _layout = image.layout;
    // dropPending has already cleared the job and the holding backend, so the settle inside
    // markDirty cannot overwrite these new pixels.
    markDirty();
    return true;
}

bool Texture2D::initWithData(const uint8_t* rgba, int pixelsWide, int pixelsHigh,
                             bool premultiplied) {
    dropPending();
    if (!sizeAllowed(pixelsWide, pixelsHigh)) {
        log("Texture2D: refusing a %d x %d texture", pixelsWide, pixelsHigh);
        return false;
    }
    _width = pixelsWide;
    _height = pixelsHigh;
    size_t n = static_cast<size_t>(_width) * _height * 4;
    _layout = preferredLayout();
    if (rgba && n) {
        _pixels.assign(rgba, rgba + n);
        storePixels(_pixels.data(), _pixels.data(), n, premultiplied, _layout);
    } else {
        _pixels.assign(n, 0);  // transparent in every layout
    }
    markDirty();
    return true;
}

Size Texture2D::getContentSize() const {
    float f = Director::getInstance()->getContentScaleFactor();
    // Guards the division. With a factor of 2, a 512 pixel wide image is 256 points wide.
    if (f <= 0) f = 1;
    return Size(static_cast<float>(_width) / f, static_cast<float>(_height) / f);
}

Color4B Texture2D::getPixel(int x, int y) const {
    // Tested before settling, so a point outside the image is answered without waiting for a
    // decode or a read-back.
    if (x < 0 || y < 0 || x >= _width || y >= _height) return Color4B(0, 0, 0, 0);
    settle();
    return loadPixel(&_pixels[(static_cast<size_t>(y) * _width + x) * 4], _layout);
}

bool Texture2D::isKnownOpaque() const {
    // An empty texture must be turned away here: the scan below would find no translucent pixel
    // and call it opaque.
    if (_heldBy || _pending || _width <= 0 || _height <= 0) return false;
    // _version starts at 1 and _opaqueVersion at 0, so the first call scans; later calls reuse the
    // answer until the version moves.
    if (_opaqueVersion != _version) {
        _opaqueVersion = _version;
        _opaque = true;
        // Both layouts keep alpha in one byte of each 4: the fourth in memory order for RGBA,
        // the word's top byte for ARGB32.
        uint32_t probe = 0xff000000u;
        size_t at = 3;
        if (_layout == PixelLayout::ARGB32) {
            unsigned char b[4];
            std::memcpy(b, &probe, 4);
            // The probe's 0xff byte lands first in memory on a big-endian machine and last on a
            // little-endian one, which shows where alpha sits.
            at = b[0] == 0xff ? 0 : 3;
        }
        for (size_t i = at; i < _pixels.size(); i += 4)
            if (_pixels[i] != 0xff) {
                _opaque = false;
                break;
            }
    }
    return _opaque;
}

void Texture2D::setPixelLayout(PixelLayout layout) {
    if (layout == _layout) return;
    // Must come before _layout changes: takeDecoded compares the job's layout with it, and a
    // backend reads back in the texture's current layout.
    settle();
    for (size_t i = 0; i < _pixels.size(); i += 4)
        storePixel(&_pixels[i], loadPixel(&_pixels[i], _layout), layout);
    _layout = layout;
    markDirty();
}

namespace {
// Whether a JPEG's frame header (the segment with its size) lies whole within the bytes, so
// that its size can be read from them; found by walking the segments before it.
bool jpegFrameHeaderWithin(const std::string& b) {
    // Goes through unsigned char because a plain char may be signed, and 0xFF would then never
    // compare equal.
    auto at = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(b[i])); };
    if (b.size() < 2 || at(0) != 0xFF || at(1) != 0xD8) return false;
    size_t i = 2;
    while (i + 4 <= b.size()) {
        if (at(i) != 0xFF) return false;
        unsigned marker = at(i + 1);
        if (marker == 0xFF) {  // fill byte
            // Moves on one byte only, so the second 0xFF is looked at again as the possible start
            // of the marker.
            ++i;
            continue;
        }
        // The length is big-endian and counts its own two bytes but not the marker, so the segment
        // ends at i + 2 + length. At i = 2 with length 16, the next one starts at 20.
        size_t length = (at(i + 2) << 8) | at(i + 3);
        // C4, C8 and CC lie in the frame header range but are not frame headers; C4, for one,
        // carries Huffman tables.
        bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) return i + 2 + length <= b.size();
        // May jump past the bytes at hand; the loop then ends and the answer is false.
        i += 2 + length;
    }
    return false;
}
}  // namespace

bool Texture2D::readImageSize(const std::string& fullPath, int& width, int& height) {
    // The header comes first in both formats; a JPEG may carry metadata or a colour profile
    // before its frame header, so the whole file is tried when the start is not enough.
    std::string head;
    bool atEnd = false;
    if (!FileUtils::readFileStart(fullPath, 4096, head, atEnd)) return false;
    auto info = [&](const std::string& bytes) {
        int n = 0;
        return !bytes.empty() && bytes.size() <= 0x7fffffff &&
               stbi_info_from_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<int>(bytes.size()), &width, &height, &n) != 0;
    };
    bool png = head.size() >= 8 && head.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
    if ((png || jpegFrameHeaderWithin(head) || atEnd) && info(head)) return true;
    // The start was already the whole file, so reading it again could not help.
    if (atEnd) return false;
    std::string all;
    return readAssetFile(fullPath, all) && info(all);
}

bool Texture2D::initWithImageFileDeferred(const std::string& fullPath, const std::string& reportAs,
                                          std::shared_ptr<DecodeJob> job) {
    dropPending();
    int w = 0, h = 0;
    if (!readImageSize(fullPath, w, h)) {
        // A job passed in is cancelled on each failing path, as the texture will not collect it.
        decodepool::cancel(job);
        log("Texture2D: cannot decode \"%s\"", fullPath.c_str());
        return false;
    }
    if (!sizeAllowed(w, h)) {
        decodepool::cancel(job);
        log("Texture2D: refusing a %d x %d texture", w, h);
        return false;
    }
    _width = w;
    _height = h;
    // A given job keeps the layout it was started with, even if the preferred one has changed
    // since; takeDecoded rejects pixels in any other layout.
    _layout = job ? decodepool::layoutOf(*job) : preferredLayout();
    _pixels.clear();
    _path = fullPath;
    _reportAs = reportAs;
    _pending = job ? std::move(job) : decodepool::submit(fullPath, _layout);
    // Raised directly, because markDirty would settle and so wait for the decode just put off.
    ++_version;
    return true;
}

void Texture2D::takeDecoded() const {
    std::shared_ptr<DecodeJob> job = std::move(_pending);
    _pending = nullptr;
    Decoded image;
    bool ok = decodepool::take(job, image);
    size_t n = static_cast<size_t>(_width) * _height * 4;
    // The header's size has been visible to callers since the deferred init, so a result that
    // disagrees with it is rejected rather than adopted.
    if (ok && image.width == _width && image.height == _height && image.layout == _layout &&
        image.pixels.size() == n) {
        _pixels = std::move(image.pixels);
    } else {
        if (ok) image.error = "its size or layout is not the header's";
        log("Texture2D: cannot decode \"%s\": %s; it stays transparent", _path.c_str(),
            image.error.c_str());
        AssetAudit::reportMissing("file", _reportAs.empty() ? _path : _reportAs);
        // Filled to the header's size, so that later reads and indexing stay within the buffer.
        _pixels.assign(n, 0);
    }
    ++_version;
}

bool Texture2D::isDecodeDone() const {
    return !_pending || decodepool::ended(_pending);
}

void Texture2D::dropPending() {
    // Without this, a later settle would put an old job's or backend's pixels over the new ones.
    decodepool::cancel(_pending);
    _pending = nullptr;
    _heldBy = nullptr;  // the pixels are made anew
}

Texture2D::BackendData* Texture2D::getBackendData(const void* backend) const {
    for (const auto& slot : _backends)
        if (slot.first == backend) return slot.second.get();
    return nullptr;
}

void Texture2D::setBackendData(const void* backend, std::unique_ptr<BackendData> d) {
    for (auto& slot : _backends)
        if (slot.first == backend) {
            // Destroys the backend's earlier data, so pointers got from getBackendData for this
            // key end here.
            slot.second = std::move(d);
            return;
        }
    _backends.emplace_back(backend, std::move(d));
}

void Texture2D::holdPixels(const void* backend) {
    // Takes the decoded pixels so that the buffer has its full size for a later readBack. An
    // earlier hold is not read back, which keeps repeated drawing cheap.
    settleDecode();
    _heldBy = backend;
    ++_version;
}

void Texture2D::readBackHeld() const {
    const void* backend = _heldBy;
    // Cleared before the call, so that a readBack which asks the texture for its pixels does not
    // come back here. The version stays as it is, since holdPixels has already raised it.
    _heldBy = nullptr;
    if (BackendData* d = getBackendData(backend)) d->readBack(*this, _pixels.data());
}

}  // namespace pn
