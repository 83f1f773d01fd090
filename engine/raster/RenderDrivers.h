// Renderers by name, in the way of render drivers: one row per backend built into the program.
// The player and the tests make one by name and give it to the director
// (Director::setRenderer); a new backend adds its row to the table in RenderDrivers.cpp.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/Renderer.h"
#include "raster/Image.h"

namespace pn {

class Node;

struct RenderDriver {
    const char* name;
    // A renderer of an image of pixelsWide x pixelsHigh showing designSize points (zero: the
    // director's visible size); null with the reason in `why` when it cannot run here.
    std::unique_ptr<Renderer> (*create)(int pixelsWide, int pixelsHigh, Size designSize,
                                        std::string& why);
};

// Every backend built, the default first.
const std::vector<RenderDriver>& renderDrivers();
// A renderer of the driver named `name` (empty: the default); null when none is built. A
// driver built that cannot run here (no GPU context) gives the default's renderer instead,
// with one log line that says why.
std::unique_ptr<Renderer> createRenderer(const std::string& name, int pixelsWide, int pixelsHigh,
                                         Size designSize = Size::ZERO);
// One frame of `node` through `r`: the target cleared to `background`, then the node's subtree
// with the node placed by its parent's transform (a scene: the whole frame).
void renderFrame(Renderer& r, Node* node, const Color4B& background = Color4B::BLACK);
// Gives the director a renderer of the default driver when it has none (tests, tools).
Renderer* ensureDirectorRenderer();

// The frame a renderer of a built driver last drew, in straight alpha; empty for any other.
Image frameImage(Renderer& renderer);

}  // namespace pn
