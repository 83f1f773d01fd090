// playnest-image-diff [--far N]: reads pairs of PNG files, one pair a line ("A<TAB>B"), from
// standard input and prints for each, on a line of its own: the mean absolute difference of the
// channels, the share of pixels with a channel more than N levels apart (default 16), the
// largest difference of a channel, and the two paths. A pair that cannot be compared (a file
// that does not read, two sizes) prints "error" and why; the exit code is then 1.
// playnest-image-diff --side-by-side OUT.png A.png B.png: writes A, B and their difference
// (each channel's, times 8, on black) side by side into OUT.png, to look at.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "raster/Image.h"

namespace {

int sideBySide(const std::string& out, const std::string& a, const std::string& b) {
    pn::Image ia = pn::Image::loadPng(a), ib = pn::Image::loadPng(b);
    if (ia.empty() || ib.empty() || ia.width != ib.width || ia.height != ib.height) {
        std::fprintf(stderr, "playnest-image-diff: %s and %s are not two pictures of one size\n",
                     a.c_str(), b.c_str());
        return 1;
    }
    const int w = ia.width, h = ia.height;
    pn::Image all(3 * w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            pn::Color4B pa = ia.at(x, y), pb = ib.at(x, y);
            const uint8_t ca[4] = {pa.r, pa.g, pa.b, pa.a}, cb[4] = {pb.r, pb.g, pb.b, pb.a};
            for (int c = 0; c < 4; ++c) {
                size_t row = static_cast<size_t>(y) * 3 * w;
                all.rgba[(row + x) * 4 + c] = ca[c];
                all.rgba[(row + w + x) * 4 + c] = cb[c];
                int d = std::min(255, 8 * std::abs(ca[c] - cb[c]));
                all.rgba[(row + 2 * w + x) * 4 + c] = c == 3 ? 255 : static_cast<uint8_t>(d);
            }
        }
    return all.savePng(out) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--side-by-side") == 0)
        return sideBySide(argv[2], argv[3], argv[4]);
    int far = 16;
    if (argc == 3 && std::strcmp(argv[1], "--far") == 0) {
        far = std::atoi(argv[2]);
    } else if (argc != 1) {
        std::fprintf(stderr,
                     "usage: playnest-image-diff [--far N] < pairs\n"
                     "       playnest-image-diff --side-by-side OUT.png A.png B.png\n");
        return 2;
    }
    int rc = 0;
    for (std::string line; std::getline(std::cin, line);) {
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::string a = line.substr(0, tab), b = line.substr(tab + 1);
        pn::Image ia = pn::Image::loadPng(a), ib = pn::Image::loadPng(b);
        pn::ImageDiff d = pn::compareImages(ia, ib, far);
        if (ia.empty() || ib.empty() || !d.sameSize) {
            std::printf("error\t%s\t%s\t%s\n", ia.empty() || ib.empty() ? "unreadable" : "sizes",
                        a.c_str(), b.c_str());
            rc = 1;
            continue;
        }
        double share =
            static_cast<double>(d.pixelsOver) / (static_cast<double>(ia.width) * ia.height);
        std::printf("%.4f\t%.6f\t%d\t%s\t%s\n", d.meanDelta, share, d.maxChannelDelta, a.c_str(),
                    b.c_str());
        std::fflush(stdout);
    }
    return rc;
}
