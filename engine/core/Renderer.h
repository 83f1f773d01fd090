// The drawing interface nodes draw through. The engine core knows only this interface; the
// software renderer (raster/) implements it, and a phone build would put a GPU renderer behind it.
#pragma once

#include "base/Types.h"

namespace pn {

class Renderer {
  public:
    virtual ~Renderer() = default;
    // Fills `rect` (node space) mapped to the target by `transform`.
    virtual void fillRect(const AffineTransform& transform, const Rect& rect, const Color4B& color,
                          const BlendFunc& blend) = 0;
};

}  // namespace pn
