// Triangles whose corners carry different colours, for the software renderer: each pixel's
// colour is its triangle's corner colours (premultiplied) interpolated at the pixel's centre,
// times the texel there when the triangles are textured. The renderer's own code writes them
// into a scratch picture of the triangles' device box, and Cairo composites that through the
// triangles' outline, which smooths its edge. Triangles are grown by a pixel in the picture so
// that the smoothed edge finds colour (carried on past the corners as the interpolation goes).
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster/Bilinear.h"

namespace pn::raster {

struct ShadedTriangle {
    double x[3], y[3];   // corners in device pixels
    double color[3][4];  // per corner: premultiplied r, g, b, a, 0..255
    PixelMap texels{};   // device pixel to texel (textured triangles)
};

// A picture of premultiplied ARGB32 pixels (native order) whose pixel (0, 0) is device pixel
// (x0, y0).
struct ShadePicture {
    uint32_t* data;
    int width, height;
    int stride;  // in pixels
    int x0, y0;
};

// Writes the triangles, in order, into `out`: every pixel whose centre lies within a triangle
// grown by `grow` pixels gets its colour, times the texel of `texture` (nearest, or bilinear when
// `smooth`; texels beyond the picture repeat its edge) when there is one. Pixels outside every
// triangle are left as they are.
void shadeTriangles(const ShadedTriangle* triangles, size_t count, const SourcePixels* texture,
                    bool smooth, const ShadePicture& out, double grow);

// A scratch picture kept between calls, grown as needed.
class ShadeScratch {
  public:
    ShadeScratch() = default;
    ~ShadeScratch();
    ShadeScratch(const ShadeScratch&) = delete;
    ShadeScratch& operator=(const ShadeScratch&) = delete;
    // A surface at least w x h pixels, holding whatever it held; null (logged) when there is no
    // memory for it. The triangles, grown by a pixel, write every pixel their outline's fill
    // reads, so nothing else needs clearing.
    cairo_surface_t* atLeast(int w, int h);

  private:
    cairo_surface_t* _surface = nullptr;
};

}  // namespace pn::raster
