// The scenes of this build, by class name. Each scene that joins the build adds its line here.
#include <map>

#include "core/Scene.h"
#include "games/GameBobuQuiz.h"
#include "games/GameKitoki03_04.h"
#include "games/GameKitoki03_05.h"
#include "games/GameKitoki04_03.h"
#include "games/GameKitoki04_22.h"
#include "games/GameKitoki04_23.h"
#include "games/GameSongToad.h"
#include "games/GameZubi01_01.h"
#include "shell/ContentRouter.h"
#include "story/StoryMainScene.h"

using namespace pn;

namespace router {

std::function<Scene*(const std::string&)> sceneFactory(const std::string& sceneName) {
    using Factory = std::function<Scene*(const std::string&)>;
    static const std::map<std::string, Factory> factories = {
        {"StoryMainScene", [](const std::string&) { return StoryMainScene::createScene(); }},
        {"GameZubi01_01", [](const std::string&) { return GameZubi01_01::createScene(); }},
        {"GameKitoki03_04", [](const std::string&) { return GameKitoki03_04::createScene(); }},
        {"GameKitoki04_23", [](const std::string&) { return GameKitoki04_23::createScene(); }},
        {"GameKitoki03_05", [](const std::string&) { return GameKitoki03_05::createScene(); }},
        {"GameKitoki04_03", [](const std::string&) { return GameKitoki04_03::createScene(); }},
        {"GameKitoki04_22", [](const std::string&) { return GameKitoki04_22::createScene(); }},
        {"GameSongToad", [](const std::string&) { return GameSongToad::createScene(); }},
        {"GameBobuQuiz",
         [](const std::string& key) {
             return GameBobuQuiz::createSceneWithNo(GameBobuQuiz::quizNumber(key));
         }},
    };
    auto it = factories.find(sceneName);
    return it == factories.end() ? Factory() : it->second;
}

}  // namespace router
