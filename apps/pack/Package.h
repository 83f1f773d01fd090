// What playnest-pack does: build a content package from a folder, and check a package with the
// same readers the device uses.
#pragma once

#include <string>
#include <vector>

namespace pack {

// The package file a content key is downloaded as ("game_Zubi01_01.zip", "Aesop_grape.zip").
std::string packageFile(const std::string& key);
// The content key a package file most likely holds: its name without prefix and ".zip".
std::string keyOfPackage(const std::string& packageFileName);

// Zips every file under `folder` as <top folder>/<path>, the top folder being the one the
// unpacker requires for the key, into outDir/packageFile(key). Folders and files in name order,
// one fixed time, so the same content gives the same bytes. Links are refused. Returns the
// package path, or empty with `error` set.
std::string buildPackage(const std::string& folder, const std::string& key,
                         const std::string& outDir, std::string& error);

struct Finding {
    enum Level { Info, Warning, Error } level = Error;
    std::string where;  // entry name, or the package itself
    int page = 0;       // the story page it concerns, 0 for none
    std::string field;  // the page entry and key it comes from ("touch 0 \"index\"")
    std::string what;   // what is wrong and what a child would meet on a device
};

struct CheckOptions {
    std::string package;
    std::string key;         // empty: from the package's file name
    std::string player;      // the player program that runs the scene
    std::string baseAssets;  // the folder holding the app's own minigame_assets/
    std::string scripts;     // the play scripts, one per key
    double monkeySeconds = 20;
    bool runScene = true;
};

std::vector<Finding> checkPackage(const CheckOptions& options);

// One line of the report: "Aesop_crow/story2_data.json: page 2, touch 0 "index": ...".
std::string describeFinding(const Finding& finding);

// The warning for a story's pages packed under `key`, empty when the key plays them as a story.
std::string storyKeyWarning(const std::string& key);

}  // namespace pack
