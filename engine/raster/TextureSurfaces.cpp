#include "raster/TextureSurfaces.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

namespace pn::raster {

namespace {

// Cairo surfaces of a texture: the plain one (a wrapper of the texture's own pixels, which are
// kept in Cairo's layout) and tinted copies, rebuilt when the pixels change.
struct RasterTextureData : Texture2D::BackendData {
    struct Tinted {
        cairo_surface_t* surface = nullptr;
        unsigned long used = 0;  // the lookup that last asked for it
    };
    cairo_surface_t* surface = nullptr;
    unsigned long version = 0;
    // Pixels drawn into the texture as a render target, not yet read back into its memory.
    cairo_surface_t* held = nullptr;
    unsigned long heldVersion = 0;  // the texture's version when it was held
    std::map<uint32_t, Tinted> tinted;
    unsigned long lookups = 0;
    // Drawn in more tints than kExactTints (particles whose colour changes as they live): new
    // copies are made for tints rounded to a coarser grid.
    bool manyTints = false;
    ~RasterTextureData() override {
        reset();
        if (held) cairo_surface_destroy(held);
    }
    void readBack(const Texture2D& t, uint8_t* pixels) override {
        if (!held) return;
        cairo_surface_flush(held);
        const unsigned char* data = cairo_image_surface_get_data(held);
        int stride = cairo_image_surface_get_stride(held);
        size_t row = static_cast<size_t>(t.getPixelsWide()) * 4;
        for (int y = 0; y < t.getPixelsHigh(); ++y)
            std::memcpy(pixels + y * row, data + static_cast<long>(y) * stride, row);
        cairo_surface_destroy(held);
        held = nullptr;
    }
    // Held pixels are stale once the texture has changed since (another backend drew it).
    void dropStale(const Texture2D& t) {
        if (held && heldVersion != t.getVersion()) {
            cairo_surface_destroy(held);
            held = nullptr;
        }
    }
    void reset() {
        if (surface) cairo_surface_destroy(surface);
        surface = nullptr;
        for (auto& kv : tinted)
            cairo_surface_destroy(kv.second.surface);
        tinted.clear();
        manyTints = false;
    }
};

// The key of the software renderer's slot in a texture.
const char kSlot = 0;

RasterTextureData* slotOf(Texture2D* t) {
    auto* d = static_cast<RasterTextureData*>(t->getBackendData(&kSlot));
    if (!d) {
        auto fresh = std::make_unique<RasterTextureData>();
        d = fresh.get();
        t->setBackendData(&kSlot, std::move(fresh));
    }
    return d;
}

RasterTextureData* dataOf(Texture2D* t) {
    RasterTextureData* d = slotOf(t);
    t->setPixelLayout(kSurfaceLayout);  // made before a renderer asked for it: rearranged once
    if (d->version != t->getVersion() || !d->surface) {
        d->reset();
        d->dropStale(*t);
        int w = t->getPixelsWide(), h = t->getPixelsHigh();
        if (d->held)  // drawn from where this renderer drew it, not read back for it
            d->surface = cairo_surface_reference(d->held);
        else if (w > 0 && h > 0)
            d->surface = cairo_image_surface_create_for_data(t->getMutablePixels(),
                                                             CAIRO_FORMAT_ARGB32, w, h, w * 4);
        else
            d->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        d->version = t->getVersion();
    }
    return d;
}

// Tints a texture keeps exactly; past them, a tint is rounded to an even level (off by at most
// one), which moves a pixel by at most a level or two.
constexpr size_t kExactTints = 16;
// The tinted copies of one texture stay under this many bytes (but at least kExactTints of them
// are kept, and at most kMostTints); the one asked for longest ago goes first.
constexpr size_t kTintBytes = size_t(8) << 20;
constexpr size_t kMostTints = 512;

uint8_t roundedTint(uint8_t c) {
    return c >= 254 ? 255 : static_cast<uint8_t>((c + 1) & ~1);
}

}  // namespace

cairo_surface_t* plainSurface(Texture2D* t) {
    return dataOf(t)->surface;
}

void holdSurface(Texture2D* t, cairo_surface_t* surface) {
    t->setPixelLayout(kSurfaceLayout);  // the surface's, so it is copied as it stands
    RasterTextureData* d = slotOf(t);
    if (d->held) cairo_surface_destroy(d->held);
    d->held = surface;
    t->holdPixels(&kSlot);
    d->heldVersion = t->getVersion();
}

cairo_surface_t* heldSurface(Texture2D* t) {
    auto* d = static_cast<RasterTextureData*>(t->getBackendData(&kSlot));
    if (!d) return nullptr;
    d->dropStale(*t);
    return d->held;
}

cairo_surface_t* tintedSurface(Texture2D* t, const Color4B& tint) {
    RasterTextureData* d = dataOf(t);
    if (tint.r == 255 && tint.g == 255 && tint.b == 255) return d->surface;
    auto keyOf = [](const Color4B& c) {
        return (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
    };
    const unsigned long now = ++d->lookups;
    uint32_t key = keyOf(tint);
    auto it = d->tinted.find(key);
    if (it != d->tinted.end()) {
        it->second.used = now;
        return it->second.surface;
    }
    if (!d->manyTints && d->tinted.size() >= kExactTints) d->manyTints = true;
    Color4B use = tint;
    if (d->manyTints) {
        use = Color4B(roundedTint(tint.r), roundedTint(tint.g), roundedTint(tint.b), 255);
        if (use.r == 255 && use.g == 255 && use.b == 255) return d->surface;
        key = keyOf(use) | (1u << 24);  // apart from the exact tints
        it = d->tinted.find(key);
        if (it != d->tinted.end()) {
            it->second.used = now;
            return it->second.surface;
        }
    }
    int w = t->getPixelsWide(), h = t->getPixelsHigh();
    size_t bytes = std::max<size_t>(1, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    size_t most = std::clamp(kTintBytes / bytes, kExactTints, kMostTints);
    while (d->tinted.size() >= most) {
        auto oldest = std::min_element(
            d->tinted.begin(), d->tinted.end(),
            [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
        cairo_surface_destroy(oldest->second.surface);
        d->tinted.erase(oldest);
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(s);
        unsigned char* data = cairo_image_surface_get_data(s);
        int stride = cairo_image_surface_get_stride(s);
        const uint8_t* src = t->getPixels();
        for (int y = 0; y < h; ++y) {
            uint8_t* row = data + static_cast<long>(y) * stride;
            for (int x = 0; x < w; ++x, src += 4) {
                Color4B p = Texture2D::loadPixel(src, kSurfaceLayout);
                p.r = static_cast<uint8_t>((p.r * use.r + 127) / 255);
                p.g = static_cast<uint8_t>((p.g * use.g + 127) / 255);
                p.b = static_cast<uint8_t>((p.b * use.b + 127) / 255);
                Texture2D::storePixel(row + x * 4, p, kSurfaceLayout);
            }
        }
        cairo_surface_mark_dirty(s);
    }
    d->tinted[key] = {s, now};
    return s;
}

void surfaceToRgba(cairo_surface_t* s, uint8_t* out) {
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<long>(y) * stride);
        uint8_t* dst = out + static_cast<size_t>(y) * w * 4;
        for (int x = 0; x < w; ++x, dst += 4) {
            uint32_t p = row[x];
            dst[0] = static_cast<uint8_t>(p >> 16);
            dst[1] = static_cast<uint8_t>(p >> 8);
            dst[2] = static_cast<uint8_t>(p);
            dst[3] = static_cast<uint8_t>(p >> 24);
        }
    }
}

}  // namespace pn::raster
