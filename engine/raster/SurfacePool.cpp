/*
 * Hands out kept surfaces by exact size and takes them back wiped. A surface belongs either to the
 * pool or to the caller: take removes it from the list, keepWiped puts it back.
 */
#include "raster/SurfacePool.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

namespace pn::raster {

SurfacePool::~SurfacePool() {
    for (cairo_surface_t* s : _kept)
        cairo_surface_destroy(s);
}

cairo_surface_t* SurfacePool::take(int width, int height) {
    for (auto it = _kept.begin(); it != _kept.end(); ++it)
        if (cairo_image_surface_get_width(*it) == std::max(1, width) &&
            cairo_image_surface_get_height(*it) == std::max(1, height)) {
            cairo_surface_t* s = *it;
            _kept.erase(it);
            return s;
        }
    return nullptr;
}

void SurfacePool::keep(cairo_surface_t* surface) {
    if (!surface) return;
    if (_kept.size() >= _most) {
        // A full pool destroys the newcomer, not a kept surface.
        cairo_surface_destroy(surface);
        return;
    }
    _kept.push_back(surface);
}

void SurfacePool::keepWiped(cairo_t*& context, cairo_surface_t*& surface, int x, int y, int w,
                            int h) {
    if (context) cairo_destroy(context);
    context = nullptr;
    if (!surface) return;
    // Cairo requires a flush before its pixels are touched directly and mark_dirty afterwards.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // The box must lie within the surface, as nothing clips it. With x = 10 and w = 5, each row
    // loses 20 bytes from byte 40.
    for (int row = y; row < y + h; ++row)
        std::memset(data + static_cast<long>(row) * stride + static_cast<long>(x) * 4, 0,
                    static_cast<size_t>(w) * 4);
    cairo_surface_mark_dirty(surface);
    keep(surface);
    surface = nullptr;
}

}  // namespace pn::raster
