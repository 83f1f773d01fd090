// The Cairo surfaces the software renderer draws a texture from: the plain one wraps the
// texture's own pixels (kept in Cairo's ARGB32 layout, so nothing is copied at a first draw)
// and is renewed when the pixels change; a tint other than white uses a tinted copy, cached
// per texture.
#pragma once

#include <cstdint>

#include "base/Types.h"
#include "nodes/Texture2D.h"

typedef struct _cairo_surface cairo_surface_t;

namespace pn::raster {

// Cairo's ARGB32 rows hold exactly 4 bytes a pixel, so a texture's pixels in that layout are
// a surface as they stand.
constexpr PixelLayout kSurfaceLayout = PixelLayout::ARGB32;

// The surface the renderer draws the texture from (owned by the texture's backend slot): one
// wrapping its pixels, or the one holding pixels drawn into it and not yet read back.
cairo_surface_t* plainSurface(Texture2D* texture);
// The texture's surface with its colour channels multiplied by `tint` (alpha unchanged).
cairo_surface_t* tintedSurface(Texture2D* texture, const Color4B& tint);
// Takes over `surface` (of the texture's pixel size, in kSurfaceLayout), into which the
// texture's new pixels were drawn: the texture is marked changed, and the pixels are copied into
// its memory when something reads them (this renderer drawing it, which wraps the memory,
// included).
void holdSurface(Texture2D* texture, cairo_surface_t* surface);

// The surface holding the texture's pixels drawn by this renderer and not yet read back, if
// there is one (owned by the texture's backend slot).
cairo_surface_t* heldSurface(Texture2D* texture);

// Premultiplied surface pixels into premultiplied RGBA bytes (width x height x 4).
void surfaceToRgba(cairo_surface_t* surface, uint8_t* out);

}  // namespace pn::raster
