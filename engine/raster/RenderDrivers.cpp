#include "raster/RenderDrivers.h"

#include "core/Director.h"
#include "raster/CairoRenderer.h"

namespace pn {

const std::vector<RenderDriver>& renderDrivers() {
    static const std::vector<RenderDriver> drivers = {
        {"software",
         [](int w, int h, Size design) -> std::unique_ptr<Renderer> {
             return std::make_unique<CairoRenderer>(w, h, design);
         }},
    };
    return drivers;
}

std::unique_ptr<Renderer> createRenderer(const std::string& name, int pixelsWide, int pixelsHigh,
                                         Size designSize) {
    for (const RenderDriver& d : renderDrivers())
        if (name.empty() || name == d.name) return d.create(pixelsWide, pixelsHigh, designSize);
    return nullptr;
}

Renderer* ensureDirectorRenderer() {
    Director* director = Director::getInstance();
    if (!director->getRenderer()) {
        Size size = director->getVisibleSize();
        director->setRenderer(
            createRenderer("", static_cast<int>(size.width), static_cast<int>(size.height), size));
    }
    return director->getRenderer();
}

}  // namespace pn
