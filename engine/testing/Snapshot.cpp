/*
 * Renders node trees to images through the Cairo renderer and checks an image against a stored
 * golden file. matchGolden() has three outcomes, decided in order: write the golden, report that
 * it is missing, or compare. Only a failed comparison leaves an extra picture, in the folder
 * testOutputDir() picks.
 */
#include "testing/Snapshot.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include "base/Log.h"
#include "core/Director.h"
#include "raster/CairoRenderer.h"

namespace pn::test {

// One bad dimension replaces both: w = 300 with h = 0 renders at the full design size, not at 300
// wide.
Image renderToImage(Node* node, int w, int h, const Color4B& background) {
    Size design = Director::getInstance()->getVisibleSize();
    if (w <= 0 || h <= 0) {
        w = static_cast<int>(design.width);
        h = static_cast<int>(design.height);
    }
    CairoRenderer r(w, h, design);
    r.render(node, background);
    return r.toImage();
}

bool savePng(const Image& image, const std::string& path) {
    return image.savePng(path);
}

// A variable that is set but empty counts as unset, so the path never starts at "/" by accident.
std::string testOutputDir() {
    const char* env = std::getenv("PLAYNEST_TEST_OUTPUT");
    return env && *env ? env : PLAYNEST_TEST_OUTPUT_DIR;
}

GoldenResult matchGolden(const Image& image, const std::string& goldenPath, int tolerance,
                         long maxPixelsOver) {
    GoldenResult res;
    // Only the exact value "1" updates. Nothing is compared then, so ok means just that the file
    // was written.
    const char* update = std::getenv("PLAYNEST_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        res.ok = image.savePng(goldenPath);
        res.message = res.ok ? "golden written: " + goldenPath : "cannot write " + goldenPath;
        return res;
    }
    struct stat st {};
    // Checked before loading, so that a missing golden gets its own message.
    if (::stat(goldenPath.c_str(), &st) != 0) {
        res.message = "no golden picture " + goldenPath +
                      " (run with PLAYNEST_UPDATE_GOLDEN=1 to create it, then review it)";
        return res;
    }
    Image golden = Image::loadPng(goldenPath);
    ImageDiff d = compareImages(image, golden, tolerance);
    auto slash = goldenPath.rfind('/');
    // "golden/menu.png" gives "menu", and so "menu.actual.png" below.
    std::string base = slash == std::string::npos ? goldenPath : goldenPath.substr(slash + 1);
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".png") == 0)
        base.resize(base.size() - 4);
    char buf[256];
    if (!d.sameSize) {
        std::snprintf(buf, sizeof buf, "size %dx%d differs from the golden %dx%d", image.width,
                      image.height, golden.width, golden.height);
    } else {
        std::snprintf(buf, sizeof buf,
                      "%ld pixels differ by more than %d (allowed %ld); largest channel "
                      "difference %d, mean %.3f",
                      d.pixelsOver, tolerance, maxPixelsOver, d.maxChannelDelta, d.meanDelta);
    }
    res.message = buf;
    res.ok = d.sameSize && d.pixelsOver <= maxPixelsOver;
    if (!res.ok) {
        // Never into the working directory: a test run must leave the checkout as it was.
        std::string dir = testOutputDir();
        // With an error code this does not throw on failure; the savePng() below then reports it.
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        std::string actual = dir + "/" + base + ".actual.png";
        if (image.savePng(actual))
            res.message += "; actual picture written to " + actual;
        else
            res.message += "; cannot write the actual picture to " + actual;
    }
    return res;
}

}  // namespace pn::test
