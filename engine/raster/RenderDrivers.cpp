/*
 * Keeps the table of drawing backends, builds one by name and runs frames through it. The table's
 * first row serves both as the default and as the fallback for a backend that fails to start.
 * Drawing a frame works on any renderer, while reading one back depends on its concrete type.
 */
#include "raster/RenderDrivers.h"

#include "core/Director.h"
#include "core/Node.h"
#include "base/Log.h"
#include "raster/CairoRenderer.h"
#ifdef PLAYNEST_HAVE_GLES
#include "gles/GlesRenderer.h"
#endif

namespace pn {

const std::vector<RenderDriver>& renderDrivers() {
    // Row order matters: an empty name takes the first row, and createRenderer falls back to it.
    static const std::vector<RenderDriver> drivers = {
        {"software",
         [](int w, int h, Size design, std::string&) -> std::unique_ptr<Renderer> {
             return std::make_unique<CairoRenderer>(w, h, design);
         }},
#ifdef PLAYNEST_HAVE_GLES
        {"gles",
         [](int w, int h, Size design, std::string& why) -> std::unique_ptr<Renderer> {
             return GlesRenderer::create(w, h, design, why);
         }},
#endif
    };
    return drivers;
}

std::unique_ptr<Renderer> createRenderer(const std::string& name, int pixelsWide, int pixelsHigh,
                                         Size designSize) {
    const std::vector<RenderDriver>& drivers = renderDrivers();
    for (const RenderDriver& d : drivers) {
        if (!name.empty() && name != d.name) continue;
        std::string why;
        if (std::unique_ptr<Renderer> r = d.create(pixelsWide, pixelsHigh, designSize, why))
            return r;
        log("renderer \"%s\" cannot run: %s; drawing with \"%s\" instead", d.name, why.c_str(),
            drivers.front().name);
        return drivers.front().create(pixelsWide, pixelsHigh, designSize, why);
    }
    // Reached when no row has the name; unlike a failed start, this gives no fallback and no log
    // line.
    return nullptr;
}

void renderFrame(Renderer& r, Node* node, const Color4B& background) {
    r.beginFrame();
    r.clear(background);
    if (node) {
        Node* parent = node->getParent();
        // Starting from the parent's transform puts a node drawn by itself where it sits in its
        // scene.
        node->visit(&r, parent ? parent->getNodeToWorldTransform() : AffineTransform::IDENTITY);
    }
    r.endFrame();
}

Renderer* ensureDirectorRenderer() {
    Director* director = Director::getInstance();
    if (!director->getRenderer()) {
        Size size = director->getVisibleSize();
        // The visible size serves as both pixels and points, so one point is one pixel, with
        // fractions cut from the pixel size.
        director->setRenderer(
            createRenderer("", static_cast<int>(size.width), static_cast<int>(size.height), size));
    }
    return director->getRenderer();
}

Image frameImage(Renderer& renderer) {
    if (auto* software = dynamic_cast<CairoRenderer*>(&renderer)) return software->toImage();
#ifdef PLAYNEST_HAVE_GLES
    if (auto* gles = dynamic_cast<GlesRenderer*>(&renderer)) {
        Image img(gles->getPixelsWide(), gles->getPixelsHigh());
        gles->readFrame(img.rgba.data());
        // The frame is read with colours multiplied by alpha, and callers expect straight alpha.
        img.unpremultiply();
        return img;
    }
#endif
    return Image();
}

}  // namespace pn
