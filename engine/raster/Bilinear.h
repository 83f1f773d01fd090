// Bilinear sampling of a premultiplied ARGB32 picture under an affine map, one row of device
// pixels at a time: what the software renderer uses for turned pictures. Cairo's own sampling
// of a turned picture costs about five times that of the same picture scaled without a turn
// (17 against 3.3 ns a pixel), so the renderer samples turned pictures here into a scratch
// surface and lets Cairo composite that through the outline.
//
// The arithmetic is Cairo's: a pixel is sampled at its centre, the position's fraction is cut
// to 7 bits, and the four texels are weighed together in one exact sum, cut to 8 bits at the
// end. Only the position is kept more precisely (32 fraction bits instead of 16), so a weight
// can land one step apart where the position falls on a step: at most 2 levels of a channel.
#pragma once

#include <cstdint>

namespace pn::raster {

// Device pixel to texel, in the layout of cairo_matrix_t: u = xx x + xy y + x0,
// v = yx x + yy y + y0.
struct PixelMap {
    double xx, yx, xy, yy, x0, y0;
};

struct SourcePixels {
    const uint32_t* data;
    int width, height;
    int stride;  // in pixels
};

// What a texel outside the picture is: the nearest edge texel (a region of a sheet drawn
// through its outline), or transparent (a whole picture whose filtering makes its edges).
enum class Outside { Clamp, Clear };

// Device pixels [x, x + n) of row y into out[0, n). The map's terms must stay under 2^14 texels
// a pixel, its texel position at pixel (0, 0) within +-2^26, and x, y, x + n within +-2^15.
void sampleRow(const SourcePixels& src, const PixelMap& m, Outside outside, int x, int y, int n,
               uint32_t* out);
// The same in plain integer code, on any machine: what the vector code must equal.
void sampleRowPlain(const SourcePixels& src, const PixelMap& m, Outside outside, int x, int y,
                    int n, uint32_t* out);
// Which code sampleRow runs: "SSE2" (x86-64), "NEON" (arm64) or "plain" (elsewhere).
const char* sampleRowPath();

}  // namespace pn::raster
