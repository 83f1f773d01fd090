/*
 * Finds an earlier drawing whose recorded quad calls match a new one, so that its picture can be
 * composited again. After startFrame, foretell matches the stencil's calls alone and gives a box;
 * serve then matches stencil and content at a given box, and keep stores a picture with its calls.
 * They share _kept, where each entry is stamped with the frame it last served in; the stamp
 * decides expiry and eviction.
 */
#include "raster/StencilCache.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Ref.h"
#include "nodes/Texture2D.h"
#include "raster/MeshSeams.h"

namespace pn::raster {

// Transforms and quads are compared bit by bit, so 0.0 and -0.0 count as different. The quad
// counts are compared before the quads' bytes, which keeps memcmp within both arrays.
bool QuadCall::operator==(const QuadCall& o) const {
    return std::memcmp(&transform, &o.transform, sizeof transform) == 0 && texture == o.texture &&
           version == o.version && smooth == o.smooth && blend.src == o.blend.src &&
           blend.dst == o.blend.dst && quads.size() == o.quads.size() &&
           std::memcmp(quads.data(), o.quads.data(), quads.size() * sizeof(TexQuad)) == 0 &&
           std::memcmp(colors.data(), o.colors.data(), colors.size() * sizeof(Color4B)) == 0;
}

bool QuadCall::movedFrom(const QuadCall& o, double sx, double sy, long* dx, long* dy) const {
    QuadCall placed = *this;  // cheap next to drawing: a handful of quads
    // With the translation borrowed from `o`, the equality test covers everything but the
    // placement.
    placed.transform.tx = o.transform.tx, placed.transform.ty = o.transform.ty;
    if (!(placed == o)) return false;
    double x = sx * (static_cast<double>(transform.tx) - o.transform.tx);
    double y = -sy * (static_cast<double>(transform.ty) - o.transform.ty);
    // At sx = 2 a shift of 1.5 points is 3 pixels and passes; at sx = 1 it is 1.5 pixels and
    // fails.
    if (!nearInteger(x, 1e-3) || !nearInteger(y, 1e-3)) return false;
    *dx = std::lround(x), *dy = std::lround(y);
    return true;
}

bool StencilDrawing::movedFrom(const StencilDrawing& o, bool withContent, long* dx,
                               long* dy) const {
    // Without a stencil call there is no offset to derive, so an empty drawing matches nothing.
    // Equal counts also let `same` index both lists by the first one's size.
    if (width != o.width || height != o.height || sx != o.sx || sy != o.sy ||
        threshold != o.threshold || stencilCalls.size() != o.stencilCalls.size() ||
        stencilCalls.empty())
        return false;
    if (withContent && contentCalls.size() != o.contentCalls.size()) return false;
    long x = 0, y = 0;
    bool first = true;
    auto same = [&](const std::vector<QuadCall>& a, const std::vector<QuadCall>& b) {
        for (size_t i = 0; i < a.size(); ++i) {
            long cx = 0, cy = 0;
            if (!a[i].movedFrom(b[i], sx, sy, &cx, &cy)) return false;
            // The first call sets the offset and the others must agree: calls moved by 3 and 4
            // pixels are no single move.
            if (!first && (cx != x || cy != y)) return false;
            x = cx, y = cy, first = false;
        }
        return true;
    };
    if (!same(stencilCalls, o.stencilCalls)) return false;
    // x, y and first carry over from the stencil's calls, so the content must have moved by the
    // same offset.
    if (withContent && !same(contentCalls, o.contentCalls)) return false;
    *dx = x, *dy = y;
    return true;
}

struct StencilCache::Kept {
    StencilDrawing drawn;
    cairo_surface_t* picture = nullptr;  // the content through the mask, over the box
    PixelBox box;
    unsigned used = 0;  // the frame it last served
    // The box moved by (dx, dy), if that box is the one a stencil drawn there has on a target
    // of w x h: one cut by the target's edges is only good where it was.
    bool movedBox(long dx, long dy, int w, int h, int* x, int* y) const {
        *x = static_cast<int>(box.x + dx), *y = static_cast<int>(box.y + dy);
        if (dx == 0 && dy == 0) return true;
        auto inside = [&](long x0, long y0) {
            // A box touching an edge may have been cut there, so it counts as cut: with w = 100
            // and box.w = 20, x0 may run from 1 to 79.
            return x0 > 0 && y0 > 0 && x0 + box.w < w && y0 + box.h < h;
        };
        return inside(box.x, box.y) && inside(*x, *y);
    }
    // Not a destructor, because entries are moved about in the vector and a move leaves the raw
    // pointers in the source too. Call it once, before an entry is erased.
    void release() {
        cairo_surface_destroy(picture);
        for (auto* calls : {&drawn.stencilCalls, &drawn.contentCalls})
            for (QuadCall& q : *calls)
                safeRelease(q.texture);
    }
};

StencilCache::StencilCache() = default;

StencilCache::~StencilCache() {
    for (Kept& k : _kept)
        k.release();
}

size_t StencilCache::size() const {
    return _kept.size();
}

void StencilCache::startFrame() {
    ++_frameNo;
    _shown = 0;
    for (auto it = _kept.begin(); it != _kept.end();) {
        // An entry used in frame 5 stays at the start of frames 6 and 7 (5 + 2 < 7 is false) and
        // goes at the start of 8.
        if (it->used + 2 < _frameNo) {  // not drawn in the last frame
            it->release();
            it = _kept.erase(it);
        } else {
            ++it;
        }
    }
}

bool StencilCache::foretell(const StencilDrawing& drawing, PixelBox* box) const {
    const Kept* foretold = nullptr;
    int fx = 0, fy = 0;
    for (const Kept& k : _kept) {
        long dx = 0, dy = 0;
        int x = 0, y = 0;
        if (!drawing.movedFrom(k.drawn, false, &dx, &dy) ||
            !k.movedBox(dx, dy, drawing.width, drawing.height, &x, &y))
            continue;
        // The first moved match stands unless a later entry matches in place.
        if (!foretold || (dx == 0 && dy == 0)) foretold = &k, fx = x, fy = y;
        if (dx == 0 && dy == 0) break;
    }
    if (!foretold) return false;
    *box = {fx, fy, foretold->box.w, foretold->box.h};
    return true;
}

cairo_surface_t* StencilCache::serve(const StencilDrawing& drawing, const PixelBox& box) {
    for (Kept& k : _kept) {
        long dx = 0, dy = 0;
        int x = 0, y = 0;
        if (k.box.w == box.w && k.box.h == box.h && drawing.movedFrom(k.drawn, true, &dx, &dy) &&
            k.movedBox(dx, dy, drawing.width, drawing.height, &x, &y) && x == box.x && y == box.y) {
            // The new stamp postpones both expiry and eviction. The picture stays the cache's: a
            // later startFrame or keep may destroy it.
            k.used = _frameNo;
            ++_shown;
            return k.picture;
        }
    }
    return nullptr;
}

void StencilCache::keep(StencilDrawing drawing, cairo_surface_t* picture, const PixelBox& box) {
    // Calls are compared by texture pointer, so a kept texture must stay alive, or a new one at
    // its address could pass for it. Every call needs a non-null texture here.
    for (auto* calls : {&drawing.stencilCalls, &drawing.contentCalls})
        for (QuadCall& q : *calls)
            q.texture->retain();
    Kept k;
    k.drawn = std::move(drawing);
    k.picture = picture;
    k.box = box;
    k.used = _frameNo;
    if (_kept.size() >= kMost) {  // the one unused longest goes
        // On equal stamps min_element picks the entry nearest the front, the one kept earliest.
        auto oldest =
            std::min_element(_kept.begin(), _kept.end(),
                             [](const Kept& a, const Kept& b) { return a.used < b.used; });
        oldest->release();
        _kept.erase(oldest);
    }
    _kept.push_back(std::move(k));
}

}  // namespace pn::raster
