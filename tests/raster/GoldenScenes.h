// The scenes of the reviewed golden pictures (tests/data/raster/golden/), built once for the
// golden tests and for the backend parity test, which draws each through every backend.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/Node.h"
#include "nodes/Texture2D.h"
#include "testing/Harness.h"

namespace pn::goldens {

struct GoldenScene {
    const char* file;   // under tests/data/raster/golden/
    int width, height;  // the design size, drawn at one pixel a point
    // Builds the scene under the harness (the design size set, time advanced as it needs) and
    // returns the node to draw; null when it cannot be built.
    std::function<Node*(test::Harness&)> build;
};

// Every golden scene, in a fixed order.
const std::vector<GoldenScene>& scenes();
const GoldenScene& scene(const std::string& file);
std::string goldenPath(const std::string& file);

// A 32 x 32 picture with a frame and a corner mark, so that turns and mirrors show.
Texture2D* cardTexture();

}  // namespace pn::goldens
