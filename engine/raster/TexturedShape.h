// Textured shapes of the software renderer: one four-cornered outline filled from a texture's
// surface, as a plain copy when it lands on whole pixels unscaled and unturned, else as one
// pattern fill; a turned picture with smooth filtering is sampled by the renderer's own sampler
// (raster/Bilinear.h) into a scratch surface that Cairo composites.
#pragma once

#include <cairo.h>

#include <cstdint>

#include "core/Renderer.h"
#include "raster/MeshSeams.h"

namespace pn::raster {

cairo_matrix_t toCairo(const TexelMap& m);
// Fills the current path from the source at `alpha`; translucent, it is a clip painted through.
void fillAt(cairo_t* cr, uint8_t alpha);

// Four corners in node space, in outline order, and the map from node space to texels.
struct Shape {
    Vec2 p[4];
    cairo_matrix_t texels;
    double tw = 0, th = 0;
    bool whole = false;  // the quad shows the whole texture
};

// A quad's outline and texel map; false when its corners are in a line.
bool quadShape(const TexQuad& q, double tw, double th, Vec2* out, cairo_matrix_t* m);

class TexturedShapes {
  public:
    TexturedShapes() = default;
    ~TexturedShapes();
    TexturedShapes(const TexturedShapes&) = delete;
    TexturedShapes& operator=(const TexturedShapes&) = delete;

    // Draws one shape under the context's matrix (the node transform) and operator; a null
    // source fills the outline white (a stencil's geometry).
    void draw(cairo_t* cr, const Shape& shape, cairo_surface_t* source, bool smooth, uint8_t alpha);

    // Off: every shape is one pattern fill (the reference the pixel tests compare with).
    bool oneShape = true;
    // Off: Cairo samples turned pictures itself.
    bool sampleTurned = true;

  private:
    bool drawSampled(cairo_t* cr, const Shape& shape, cairo_surface_t* source,
                     const cairo_matrix_t& toDevice, const cairo_matrix_t& toTexels, uint8_t alpha,
                     bool outline);
    cairo_surface_t* _scratch = nullptr;  // turned pictures sampled, grown as needed
};

}  // namespace pn::raster
