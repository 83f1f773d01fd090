// Surfaces the software renderer keeps between uses instead of making new ones: allocating and
// clearing a full-size surface costs more than wiping the few pixels a stencil drew on.
#pragma once

#include <cstddef>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace pn::raster {

class SurfacePool {
  public:
    // Keeps at most `most` surfaces; one more is destroyed instead.
    explicit SurfacePool(size_t most) : _most(most) {}
    ~SurfacePool();
    SurfacePool(const SurfacePool&) = delete;
    SurfacePool& operator=(const SurfacePool&) = delete;

    // A kept surface of width x height pixels (at least 1 x 1), now the caller's; null if none.
    cairo_surface_t* take(int width, int height);
    // Destroys the context drawing on `surface`, wipes the box (x, y, w, h) outside of which the
    // surface is clear, keeps the surface, and forgets both (they are set to null).
    void keepWiped(cairo_t*& context, cairo_surface_t*& surface, int x, int y, int w, int h);

    size_t size() const { return _kept.size(); }

  private:
    void keep(cairo_surface_t* surface);

    size_t _most;
    std::vector<cairo_surface_t*> _kept;
};

}  // namespace pn::raster
