// The scenes of this build, by class name. Each scene that joins the build adds its line here.
#include <map>

#include "core/Scene.h"
#include "games/GameKitoki03_03.h"
#include "games/GameBobuQuiz.h"
#include "games/GameChristmasZubi.h"
#include "games/GameFimmaPrincess.h"
#include "games/GameKitoki03_04.h"
#include "games/GameKitoki03_06.h"
#include "games/GameKitoki03_05.h"
#include "games/GameKitoki03_07.h"
#include "games/GameKitoki03_11.h"
#include "games/GameKitoki03_20.h"
#include "games/GameKitoki04_02.h"
#include "games/GameKitoki04_03.h"
#include "games/GameKitoki04_04.h"
#include "games/GameKitoki04_05.h"
#include "games/GameKitoki04_06.h"
#include "games/GameKitoki04_22.h"
#include "games/GameKitoki04_23.h"
#include "games/GameKitoki04_24.h"
#include "games/GameSongToad.h"
#include "games/GameSongKorean.h"
#include "games/GameZubi01_01.h"
#include "games/GameZubi01_02.h"
#include "games/GameZubi01_03.h"
#include "games/GameZubi01_04.h"
#include "games/GameZubi01_05.h"
#include "games/GameZubi01_06.h"
#include "games/GameZubi01_07.h"
#include "games/GameZubi01_08.h"
#include "shell/ContentRouter.h"
#include "story/StoryMainScene.h"

namespace pn::router {

// Turns a scene's class name into a callable that builds that scene, by looking the name up in a
// fixed table. Nothing is built during the lookup: the caller gets a creator and runs it later
// with a key string of its own. The quiz entry is the one that reads that key; the other creators
// ignore it. A name without an entry gives an empty function, which the caller must test for,
// since calling an empty std::function throws std::bad_function_call.
std::function<Scene*(const std::string&)> sceneFactory(const std::string& sceneName) {
    using Factory = std::function<Scene*(const std::string&)>;
    // Built once, on the first call, and const from then on, so later lookups share it without a
    // lock. The order of the lines does not matter, but the names must be unique: with a repeated
    // name the map keeps the first line and silently drops the later one. The compiler does not
    // check the quoted names against the classes beside them, so a misspelled one still builds and
    // shows up only as a failed lookup.
    static const std::map<std::string, Factory> factories = {
        {"StoryMainScene", [](const std::string&) { return StoryMainScene::createScene(); }},
        {"GameZubi01_01", [](const std::string&) { return GameZubi01_01::createScene(); }},
        {"GameKitoki03_03", [](const std::string&) { return GameKitoki03_03::createScene(); }},
        {"GameZubi01_02", [](const std::string&) { return GameZubi01_02::createScene(); }},
        {"GameZubi01_03", [](const std::string&) { return GameZubi01_03::createScene(); }},
        {"GameZubi01_04", [](const std::string&) { return GameZubi01_04::createScene(); }},
        {"GameChristmasZubi", [](const std::string&) { return GameChristmasZubi::createScene(); }},
        {"GameZubi01_05", [](const std::string&) { return GameZubi01_05::createScene(); }},
        {"GameZubi01_06", [](const std::string&) { return GameZubi01_06::createScene(); }},
        {"GameZubi01_07", [](const std::string&) { return GameZubi01_07::createScene(); }},
        {"GameZubi01_08", [](const std::string&) { return GameZubi01_08::createScene(); }},
        {"GameKitoki03_04", [](const std::string&) { return GameKitoki03_04::createScene(); }},
        {"GameKitoki03_06", [](const std::string&) { return GameKitoki03_06::createScene(); }},
        {"GameKitoki04_02", [](const std::string&) { return GameKitoki04_02::createScene(); }},
        {"GameKitoki03_07", [](const std::string&) { return GameKitoki03_07::createScene(); }},
        {"GameKitoki03_11", [](const std::string&) { return GameKitoki03_11::createScene(); }},
        {"GameKitoki03_20", [](const std::string&) { return GameKitoki03_20::createScene(); }},
        {"GameKitoki04_04", [](const std::string&) { return GameKitoki04_04::createScene(); }},
        {"GameKitoki04_05", [](const std::string&) { return GameKitoki04_05::createScene(); }},
        {"GameKitoki04_06", [](const std::string&) { return GameKitoki04_06::createScene(); }},
        {"GameKitoki04_23", [](const std::string&) { return GameKitoki04_23::createScene(); }},
        {"GameKitoki03_05", [](const std::string&) { return GameKitoki03_05::createScene(); }},
        {"GameKitoki04_03", [](const std::string&) { return GameKitoki04_03::createScene(); }},
        {"GameKitoki04_22", [](const std::string&) { return GameKitoki04_22::createScene(); }},
        {"GameSongToad", [](const std::string&) { return GameSongToad::createScene(); }},
        {"GameBobuQuiz",
         [](const std::string& key) {
             // The quiz number comes from the key given when the creator runs, not from the name
             // used for the lookup, so this single entry serves different quizzes and one returned
             // creator can be run again with another key.
             return GameBobuQuiz::createSceneWithNo(GameBobuQuiz::quizNumber(key));
         }},
        {"GameKitoki04_24", [](const std::string&) { return GameKitoki04_24::createScene(); }},
        {"GameFimmaPrincess", [](const std::string&) { return GameFimmaPrincess::createScene(); }},
        {"GameSongKorean01", [](const std::string&) { return GameSongKorean01::createScene(); }},
        {"GameSongKorean02", [](const std::string&) { return GameSongKorean02::createScene(); }},
    };
    // The match is exact, including case and any digits: "GameSongKorean01" is found, while
    // "GameSongKorean" is not, although both Korean song scenes begin with it.
    auto it = factories.find(sceneName);
    // The creator is returned as a copy, so the caller can keep it or replace it without touching
    // the table.
    return it == factories.end() ? Factory() : it->second;
}

}  // namespace pn::router
