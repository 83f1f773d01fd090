// The router: the scene that plays a content key, made from the key table's route
// (content/ContentKeys.h) and the scenes of this build (SceneFactories.cpp).
#pragma once

#include <functional>
#include <string>

#include "content/ContentKeys.h"

namespace pn {
class Scene;
}

namespace pn::router {

// Creates the scene for the key, or null (logged) when that scene is not part of this build.
Scene* createScene(const std::string& contentKey);

// The scenes of this build, by class name (null for a scene not built).
std::function<Scene*(const std::string& contentKey)> sceneFactory(const std::string& sceneName);

}  // namespace pn::router
