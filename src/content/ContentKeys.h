// The content-key table: what kind of scene plays a content key (by the scene class's name),
// and how the content servers name and place its package. The shell turns a route into a scene
// (shell/ContentRouter.h); the packer reads the table without linking any scene.
#pragma once

#include <string>
#include <vector>

namespace pn::router {

enum class Kind { Story, Game };

struct Route {
    Kind kind = Kind::Story;
    float fadeSeconds = 3;
    // The scene class's name, for logs and traces.
    std::string sceneName;
};

// Looks the key up in the table (exact match, first wins; anything else is a story).
Route routeFor(const std::string& contentKey);
// Every key the table names, in its order, then the story keys of the catalogue; for listings.
struct KnownKey {
    std::string key;
    Route route;
};
std::vector<KnownKey> knownKeys();

// Package name, prefix and URL as the content servers lay them out.
std::string packageName(const std::string& contentKey);
std::string packagePrefix(const std::string& contentKey);
std::string packageUrl(const std::string& contentKey, bool english);

// The content servers' bases (ending in "/Interactive_data/"). Configured by the stored settings
// "contentServerDomestic" and "contentServerGlobal"; defaults below.
inline constexpr const char* kDomesticServerKey = "contentServerDomestic";
inline constexpr const char* kGlobalServerKey = "contentServerGlobal";
inline constexpr const char* kDefaultDomesticServer =
    "http://content-kr.playnest.example/Interactive_data/";
inline constexpr const char* kDefaultGlobalServer =
    "http://content.playnest.example/Interactive_data/";
std::string serverBase(bool english);

}  // namespace pn::router
