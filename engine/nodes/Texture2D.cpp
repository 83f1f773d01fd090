#include "nodes/Texture2D.h"

#include <atomic>
#include <cstring>

#include "base/Log.h"
#include "core/Director.h"
#include "nodes/TexturePaths.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace pn {

namespace {
std::atomic<long> g_live{0};
}

long Texture2D::liveCount() {
    return g_live.load();
}

Texture2D::Texture2D() {
    ++g_live;
}
Texture2D::~Texture2D() {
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
    _path = fullPath;
    return true;
}

bool Texture2D::initWithImageData(const unsigned char* bytes, size_t length) {
    Decoded d;
    if (!decode(bytes, length, d)) {
        if (!d.error.empty()) log("Texture2D: image decoding failed: %s", d.error.c_str());
        return false;
    }
    return initWithDecoded(std::move(d));
}

namespace {
// A bound that keeps width * height * 4 far inside size_t and memory sane.
bool sizeAllowed(int w, int h) {
    return w >= 0 && h >= 0 && w <= 16384 && h <= 16384;
}

void premultiply(uint8_t* px, size_t n) {
    for (size_t i = 0; i < n; i += 4) {
        unsigned a = px[i + 3];
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c)
            px[i + c] = static_cast<uint8_t>((px[i + c] * a + 127) / 255);
    }
}
}  // namespace

bool Texture2D::decode(const unsigned char* bytes, size_t length, Decoded& out) {
    out = Decoded();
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
    if (sizeAllowed(w, h)) {
        out.rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
        premultiply(out.rgba.data(), out.rgba.size());
    }
    stbi_image_free(data);
    return true;
}

bool Texture2D::initWithDecoded(Decoded&& image) {
    if (!sizeAllowed(image.width, image.height) ||
        image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        log("Texture2D: refusing a %d x %d texture", image.width, image.height);
        return false;
    }
    _width = image.width;
    _height = image.height;
    _pixels = std::move(image.rgba);
    markDirty();
    return true;
}

bool Texture2D::initWithData(const uint8_t* rgba, int pixelsWide, int pixelsHigh,
                             bool premultiplied) {
    if (!sizeAllowed(pixelsWide, pixelsHigh)) {
        log("Texture2D: refusing a %d x %d texture", pixelsWide, pixelsHigh);
        return false;
    }
    _width = pixelsWide;
    _height = pixelsHigh;
    size_t n = static_cast<size_t>(_width) * _height * 4;
    _pixels.assign(n, 0);
    if (rgba && n) {
        std::memcpy(_pixels.data(), rgba, n);
        if (!premultiplied) premultiply(_pixels.data(), n);
    }
    markDirty();
    return true;
}

Size Texture2D::getContentSize() const {
    float f = Director::getInstance()->getContentScaleFactor();
    if (f <= 0) f = 1;
    return Size(static_cast<float>(_width) / f, static_cast<float>(_height) / f);
}

Color4B Texture2D::getPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return Color4B(0, 0, 0, 0);
    const uint8_t* p = &_pixels[(static_cast<size_t>(y) * _width + x) * 4];
    return Color4B(p[0], p[1], p[2], p[3]);
}

}  // namespace pn
