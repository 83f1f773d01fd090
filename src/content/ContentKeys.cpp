/*
 * Maps content keys to scenes and to package addresses. routeFor() searches a fixed table of game
 * keys and treats a key it does not find as a story, while knownKeys() lists the table through
 * that same lookup. The package functions do not consult the table: they look for name fragments
 * in the key, and packageUrl() joins their results to the configured server base.
 */
#include "content/ContentKeys.h"

#include <cstdio>
#include <vector>

#include "platform/UserDefault.h"

namespace pn::router {

namespace {
struct Entry {
    std::vector<std::string> keys;
    std::string sceneName;
};

// Gives each base key an English twin for the same scene: "Zubi01_03" yields "Zubi01_03" and
// "Zubi01_03_EN". The characters are copied, so the pointers need to last only for the call.
std::vector<std::string> withEnglish(std::initializer_list<const char*> base) {
    std::vector<std::string> out;
    for (const char* k : base) {
        out.push_back(k);
        out.push_back(std::string(k) + "_EN");
    }
    return out;
}

const std::vector<Entry>& table() {
    // Built on the first call and then shared unchanged, so returned references stay valid.
    static const std::vector<Entry> t = [] {
        std::vector<Entry> e;
        e.push_back({withEnglish({"christmasZubi"}), "GameChristmasZubi"});
        for (int i = 1; i <= 8; ++i) {
            char key[32], cls[32];
            // The two-digit padding is part of the key: i = 3 gives "Zubi01_03", and "Zubi01_3"
            // would not match.
            snprintf(key, sizeof key, "Zubi01_%02d", i);
            snprintf(cls, sizeof cls, "GameZubi01_%02d", i);
            e.push_back({withEnglish({key}), cls});
        }
        for (const char* n :
             {"03_03", "03_04", "03_05", "03_06", "03_07", "03_11", "03_20", "04_02", "04_03",
              "04_04", "04_05", "04_06", "04_22", "04_23", "04_24"}) {
            std::string key = std::string("Kitoki") + n;
            e.push_back({withEnglish({key.c_str()}), "GameKitoki" + std::string(n)});
        }
        // The songs have no English twin, so "SongToad_EN" finds no entry and routes to the story
        // scene.
        e.push_back({{"SongKorean01"}, "GameSongKorean01"});
        e.push_back({{"SongKorean02"}, "GameSongKorean02"});
        e.push_back({{"SongToad"}, "GameSongToad"});
        e.push_back({withEnglish({"FimmaPrincess"}), "GameFimmaPrincess"});
        std::vector<std::string> quiz;
        for (int i = 1; i <= 8; ++i) {
            char key[32];
            snprintf(key, sizeof key, "BobuQuiz_%02d", i);
            quiz.push_back(key);
        }
        // All eight quiz keys share one entry, and so one scene.
        e.push_back({quiz, "GameBobuQuiz"});
        return e;
    }();
    return t;
}
}  // namespace

Route routeFor(const std::string& contentKey) {
    for (const auto& e : table())
        for (const auto& k : e.keys)
            if (k == contentKey) return {Kind::Game, 2, e.sceneName};
    return {Kind::Story, 3, "StoryMainScene"};
}

std::vector<KnownKey> knownKeys() {
    std::vector<KnownKey> out;
    for (const auto& e : table())
        for (const auto& k : e.keys)
            out.push_back({k, routeFor(k)});
    // These keys serve the listing only; routeFor() reaches the story scene for them by finding no
    // entry.
    for (const char* k : {"Aesop_grape", "Aesop_shepherd", "Aesop_sunANDwind", "Talmud_friendly",
                          "Talmud_king", "Talmud_invitation"})
        out.push_back({k, routeFor(k)});
    return out;
}

std::string packageName(const std::string& key) {
    // The quizzes share one package: "BobuQuiz_05" becomes "BobuQuiz", while other keys name their
    // own.
    return key.find("BobuQuiz") != std::string::npos ? "BobuQuiz" : key;
}

std::string packagePrefix(const std::string& key) {
    if (key.find("Aesop") != std::string::npos || key.find("Talmud") != std::string::npos)
        return "";
    return "game_";
}

std::string serverBase(bool english) {
    auto* ud = UserDefault::getInstance();
    // The base must end in a slash, because packageUrl() adds none.
    return english ? ud->getStringForKey(kGlobalServerKey, kDefaultGlobalServer)
                   : ud->getStringForKey(kDomesticServerKey, kDefaultDomesticServer);
}

// For example, "BobuQuiz_05" ends in "game_BobuQuiz.zip" and "Aesop_grape" in "Aesop_grape.zip".
// The language picks only the server; an "_EN" suffix comes from the key itself.
std::string packageUrl(const std::string& key, bool english) {
    // Joined as a string: a fixed buffer would cut a long configured base and fetch another file.
    return serverBase(english) + packagePrefix(key) + packageName(key) + ".zip";
}

}  // namespace pn::router
