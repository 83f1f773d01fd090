// An RGBA picture in memory (straight alpha, rows from the top): what the software renderer
// produces for snapshots and what golden-image tests compare.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/Types.h"

namespace pn {

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // straight (not premultiplied) alpha

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
    bool empty() const { return width <= 0 || height <= 0; }
    // Transparent black outside the picture.
    Color4B at(int x, int y) const;
    // Turns premultiplied pixels (a renderer's) into the straight ones an Image holds.
    void unpremultiply();

    bool savePng(const std::string& path) const;
    // An empty image (and a log line) when the file cannot be read.
    static Image loadPng(const std::string& path);
};

struct ImageDiff {
    bool sameSize = false;
    int maxChannelDelta = 0;  // largest difference of one channel of one pixel
    double meanDelta = 0;     // mean absolute channel difference
    long pixelsOver = 0;      // pixels with a channel differing by more than the tolerance
};
// Compares two pictures channel by channel; `tolerance` bounds what counts in pixelsOver.
ImageDiff compareImages(const Image& a, const Image& b, int tolerance);

}  // namespace pn
