/*
 * Turns a content key into a scene: the key's route names the scene, whose factory then receives
 * the key itself.
 */
#include "shell/ContentRouter.h"

#include "base/Log.h"
#include "core/Scene.h"

namespace pn::router {

Scene* createScene(const std::string& contentKey) {
    Route r = routeFor(contentKey);
    auto make = sceneFactory(r.sceneName);
    if (!make) {
        log("scene %s for %s is not part of this build", r.sceneName.c_str(), contentKey.c_str());
        return nullptr;
    }
    return make(contentKey);
}

}  // namespace pn::router
