/*
 * Polls the content's folders and swaps in a fresh scene when a file was added, altered or
 * removed. frameDone compares a new scan with the last one and remembers a changed path until it
 * is dealt with. The file is parsed first, so that a broken one never reaches rebuild, which
 * empties the caches before it makes the new scene.
 */
#include "Watch.h"

#include <pugixml.hpp>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "audio/AudioEngine.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/Scene.h"
#include "nodes/SpriteFrameCache.h"
#include "nodes/TextureCache.h"
#include "shell/ContentRouter.h"
#include "shell/LoadingScene.h"
#include "story/StoryScene.h"

namespace fs = std::filesystem;
using namespace pn;

namespace player {

namespace {
// Seconds of game time between two looks at the files: well within a second of a change.
constexpr double kPollSeconds = 0.25;

// A file that cannot be opened comes back as an empty string, which the JSON check then reports as
// a parse error.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool isPageFile(const std::string& name) {
    // Matches names such as story1_data.json. The length test comes before the subtraction, which
    // would wrap around for a name shorter than the 10 characters of the ending.
    return name.rfind("story", 0) == 0 && name.size() > 10 &&
           name.compare(name.size() - 10, 10, "_data.json") == 0;
}
}  // namespace

Watch::Watch(std::string key, std::vector<std::string> folders,
             std::function<void(const std::string&)> showProblem)
    : _key(std::move(key)), _folders(std::move(folders)), _showProblem(std::move(showProblem)) {
    // The starting state: without it the first look would take every file for a new one and
    // rebuild at once.
    _stamps = scan();
    for (const std::string& f : _folders)
        log("watch: %s", f.c_str());
}

std::vector<std::string> Watch::contentFolders(const std::string& root, const std::string& key) {
    // A story reads KEY/, a game game_KEY/, the quizzes their shared package's folder.
    std::vector<std::string> out;
    // Key Zubi01_01 tries Zubi01_01/, game_Zubi01_01/ and the game_ folder of its package. Folders
    // that do not exist are skipped, and so is a repeat when the package name equals the key.
    for (const std::string& name : {key, "game_" + key, "game_" + router::packageName(key)}) {
        const fs::path folder = fs::path(root) / name;
        std::error_code ec;
        if (fs::is_directory(folder, ec) &&
            std::find(out.begin(), out.end(), folder.string()) == out.end())
            out.push_back(folder.string());
    }
    return out;
}

std::map<std::string, Watch::Stamp> Watch::scan() const {
    std::map<std::string, Stamp> out;
    for (const std::string& folder : _folders) {
        std::error_code ec;
        // The error codes keep a folder or file that vanishes during the walk from throwing. An
        // error in the walk ends that folder's listing.
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
             it.increment(ec)) {
            std::error_code fileError;
            if (!it->is_regular_file(fileError)) continue;
            Stamp s{it->last_write_time(fileError), it->file_size(fileError)};
            if (!fileError) out[it->path().string()] = s;
        }
    }
    return out;
}

std::string Watch::readerError(const fs::path& file) {
    const std::string name = file.filename().string(), ext = file.extension().string();
    if (ext == ".json") {
        const std::string text = readFile(file);
        rapidjson::Document doc;
        doc.Parse(text.c_str(), text.size());
        // Worded as the page reader words it.
        if (!doc.HasParseError())
            return isPageFile(name) && !doc.IsObject() ? name + ": not a JSON object" : "";
        return name + ": not JSON (" + rapidjson::GetParseError_En(doc.GetParseError()) +
               " at offset " + std::to_string(doc.GetErrorOffset()) + ")";
    }
    if (ext == ".xml" || ext == ".plist") {
        pugi::xml_document doc;
        const pugi::xml_parse_result r = doc.load_file(file.c_str());
        if (r) return "";
        return name + ": not XML (" + r.description() + " at offset " + std::to_string(r.offset) +
               ")";
    }
    // Other kinds, pictures and sounds among them, are not checked and count as readable.
    return "";
}

void Watch::frameDone(double dt) {
    _sincePoll += dt;
    // With frames of 0.1 s the third one, at 0.3, triggers a look; the count then restarts from
    // zero.
    if (_sincePoll < kPollSeconds) return;
    _sincePoll = 0;
    std::map<std::string, Stamp> now = scan();
    for (const auto& [path, stamp] : now) {
        auto before = _stamps.find(path);
        // One path stands for all changes of a look: a later find replaces an earlier one, and a
        // removal replaces both.
        if (before == _stamps.end() || before->second != stamp) _changed = path;
    }
    for (const auto& [path, stamp] : _stamps)
        if (!now.count(path)) _changed = path;
    // The new state is taken over even if the rebuild has to wait; _changed alone carries the
    // pending change to the next look.
    _stamps = std::move(now);
    if (_changed.empty()) return;

    const std::string name = fs::path(_changed).filename().string();
    // A deleted file has nothing to parse and goes straight to the rebuild.
    const std::string problem = fs::exists(_changed) ? readerError(_changed) : "";
    if (!problem.empty()) {
        // Saving the file again with the same error does not log it twice.
        if (_problem != _changed + problem)
            log("watch: %s does not read, the last good scene stays: %s", name.c_str(),
                problem.c_str());
        _problem = _changed + problem;
        _showProblem(problem);
        // Forgotten until the file is saved again, or every look would parse it anew.
        _changed.clear();
        return;
    }
    const std::string rebuilt = rebuild();
    // _changed stays set, so the next look gets this far even when no file has changed since.
    if (rebuilt.empty()) return;  // tried again at the next look
    log("watch: %s changed, %s rebuilt", name.c_str(), rebuilt.c_str());
    if (!_problem.empty()) _showProblem("");
    _problem.clear();
    _changed.clear();
}

// Pictures, sheets and sounds are read again from the files: the caches forget them.
void Watch::dropCaches() {
    TextureCache::getInstance()->removeAllTextures();
    auto* frames = SpriteFrameCache::getInstance();
    for (const auto& [path, stamp] : _stamps)
        if (fs::path(path).extension() == ".plist") frames->removeSpriteFramesFromFile(path);
    AudioEngine::uncacheAll();
}

// Only an empty result means try again; "nothing" counts as done and clears the pending change.
std::string Watch::rebuild() {
    auto* director = Director::getInstance();
    Scene* running = director->getRunningScene();
    if (!running || dynamic_cast<TransitionScene*>(running)) return "";
    Node* top = running->getChildren().empty() ? nullptr : running->getChildren().at(0);
    if (dynamic_cast<LoadingScene*>(top)) return "nothing";  // the content is not open yet
    // Has to come before the new scene is made, which would otherwise pick up the old pictures and
    // sounds from the caches.
    dropCaches();
    if (auto* page = dynamic_cast<StoryScene*>(top)) {
        // The page it showed, built as a page turn builds it, without the turn.
        const int pageNo = page->getPageNo();
        page->destroy();
        auto* shown = new StoryScene(pageNo);
        // Pages count from 1 here: of 5 pages, page 4 gets page 5 as its next and page 5 gets
        // none.
        if (pageNo < shown->getPageCount()) shown->setNextPage(StoryScene::create(pageNo + 1));
        shown->startScene();
        Scene* scene = Scene::create();
        scene->addChild(shown);
        // The scene holds the page once it is added, so the reference from new is given up only
        // after addChild.
        shown->release();
        director->replaceScene(scene);
        return "page " + std::to_string(pageNo);
    }
    // Anything but a story, a scene without children included, is made anew from the key and keeps
    // no position.
    if (Scene* scene = router::createScene(_key)) director->replaceScene(scene);
    return "scene";
}

}  // namespace player
