/*
 * Converts pictures between the straight-alpha RGBA bytes an Image holds and the premultiplied
 * 32-bit words of a Cairo surface, through which PNG files are written and read. Saving multiplies
 * colour by alpha and loading divides it out again, so colour under zero alpha is lost and colour
 * under low alpha comes back coarser. The comparison works on the straight bytes alone, without
 * Cairo.
 */
#include "raster/Image.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>

#include "base/Log.h"

namespace pn {

Color4B Image::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return Color4B(0, 0, 0, 0);
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return Color4B(p[0], p[1], p[2], p[3]);
}

// Run it once per picture: nothing records that it has run, and a second pass would brighten
// translucent pixels again.
void Image::unpremultiply() {
    for (size_t i = 0; i < rgba.size(); i += 4) {
        unsigned a = rgba[i + 3];
        // Zero alpha would divide by zero, and at 255 both forms are equal.
        if (a == 0 || a == 255) continue;
        // Adding a / 2 rounds to nearest: 64 under alpha 128 gives (16320 + 64) / 128 = 128. The
        // clamp keeps a colour larger than its alpha from wrapping in the byte.
        for (int c = 0; c < 3; ++c)
            rgba[i + c] = static_cast<uint8_t>(std::min(255u, (rgba[i + c] * 255 + a / 2) / a));
    }
}

bool Image::savePng(const std::string& path) const {
    if (empty()) {
        log("Image: nothing to save to \"%s\"", path.c_str());
        return false;
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y) {
        // The stride is in bytes and set by Cairo, so rows are located with it, not with width *
        // 4.
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<long>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            unsigned a = p[3];
            auto pm = [a](unsigned c) { return (c * a + 127) / 255; };
            row[x] = (a << 24) | (pm(p[0]) << 16) | (pm(p[1]) << 8) | pm(p[2]);
        }
    }
    // Cairo must be told that its pixels were changed directly before it uses the surface again.
    cairo_surface_mark_dirty(s);
    cairo_status_t st = cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    if (st != CAIRO_STATUS_SUCCESS) {
        log("Image: cannot write \"%s\": %s", path.c_str(), cairo_status_to_string(st));
        return false;
    }
    return true;
}

Image Image::loadPng(const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    // On failure Cairo returns an error surface, not null, so the status is tested and the surface
    // still destroyed.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        log("Image: cannot read \"%s\": %s", path.c_str(),
            cairo_status_to_string(cairo_surface_status(s)));
        cairo_surface_destroy(s);
        return Image();
    }
    cairo_surface_flush(s);
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    cairo_format_t fmt = cairo_image_surface_get_format(s);
    Image img(w, h);
    const unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<long>(y) * stride);
        for (int x = 0; x < w; ++x) {
            uint32_t p = row[x];
            // In RGB24 the top byte is unused, so such pixels count as opaque.
            unsigned a = fmt == CAIRO_FORMAT_ARGB32 ? p >> 24 : 255;
            uint8_t* o = &img.rgba[(static_cast<size_t>(y) * w + x) * 4];
            auto un = [a](unsigned c) { return a ? std::min(255u, (c * 255 + a / 2) / a) : 0u; };
            o[0] = static_cast<uint8_t>(un((p >> 16) & 0xff));
            o[1] = static_cast<uint8_t>(un((p >> 8) & 0xff));
            o[2] = static_cast<uint8_t>(un(p & 0xff));
            o[3] = static_cast<uint8_t>(a);
        }
    }
    cairo_surface_destroy(s);
    return img;
}

ImageDiff compareImages(const Image& a, const Image& b, int tolerance) {
    ImageDiff d;
    d.sameSize = a.width == b.width && a.height == b.height;
    // The deltas stay zero here, so check sameSize before reading them as a match.
    if (!d.sameSize || a.empty()) return d;
    long sum = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        int worst = 0;
        for (int c = 0; c < 4; ++c) {
            int delta = std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c]));
            // Colour under a fully transparent pixel does not show.
            if (c < 3 && a.rgba[i + 3] == 0 && b.rgba[i + 3] == 0) delta = 0;
            worst = std::max(worst, delta);
            sum += delta;
        }
        d.maxChannelDelta = std::max(d.maxChannelDelta, worst);
        if (worst > tolerance) ++d.pixelsOver;
    }
    // Averages over channels, not pixels: one channel off by 8 in a two-pixel picture gives 8 / 8
    // = 1.
    d.meanDelta = static_cast<double>(sum) / static_cast<double>(a.rgba.size());
    return d;
}

}  // namespace pn
