// Outlines cut into triangles for the GLES renderer, which fills only triangles. A convex
// outline is a fan; any other simple outline (concave, or touching itself at a corner, as an
// L, a U or a star) is cut by ear clipping, so the triangles cover exactly what the software
// renderer fills (for a simple outline the nonzero and even-odd rules agree).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/Types.h"

namespace pn::gles {

// Whether the outline is convex: it turns one way only and goes round once (a star of five
// points drawn in one stroke turns one way but goes round twice).
bool isConvex(const Vec2* points, size_t count);

// Appends to `triangles` three indices into `points` per triangle covering the outline.
// Convex outlines are fanned from the first point. An outline that crosses itself has no
// proper cut; what ear clipping leaves of it is fanned.
void triangulate(const Vec2* points, size_t count, std::vector<uint16_t>& triangles);

}  // namespace pn::gles
