// Pictures of scenes and nodes for tests: render to an image, save it, and compare it with a
// stored golden picture.
//
// Golden pictures live in a folder of the test's choosing. Run a test with the environment
// variable PLAYNEST_UPDATE_GOLDEN=1 to (re)write the golden files it compares against, then look
// at them and commit them; without it a missing golden file fails the comparison.
#pragma once

#include <string>

#include "core/Node.h"
#include "raster/Image.h"

namespace pn::test {

// Renders a node's subtree (a scene: the whole frame) into a w x h image of the design area
// (w, h <= 0: the design size). Background transparent unless given.
Image renderToImage(Node* node, int w = 0, int h = 0,
                    const Color4B& background = Color4B(0, 0, 0, 0));
bool savePng(const Image& image, const std::string& path);
// Where tests write what they leave for a person to look at: PLAYNEST_TEST_OUTPUT when set, else
// test-output/ in the build tree.
std::string testOutputDir();

struct GoldenResult {
    bool ok = false;
    std::string message;  // what differed, for the test's failure output
};
// Compares `image` with `goldenPath`: same size, no channel off by more than `tolerance` in
// more than `maxPixelsOver` pixels. Writes the golden instead when PLAYNEST_UPDATE_GOLDEN=1.
// On a mismatch the actual picture is written as "<name>.actual.png" into testOutputDir(), and
// the message says where.
GoldenResult matchGolden(const Image& image, const std::string& goldenPath, int tolerance = 8,
                         long maxPixelsOver = 0);

}  // namespace pn::test
