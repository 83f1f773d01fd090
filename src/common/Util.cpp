/*
 * Holds the process-wide sound and narration state, and reads text tables and face images for
 * other code. The first getInstance() creates the object and runs setUp(), which loads the stored
 * switches and sets the player's volumes. Later changes to the sound switch go through
 * setIsBackground(), which keeps the member, the volumes and the stored setting in step. The free
 * functions below work without the instance.
 */
#include "common/Util.h"

#include <pugixml.hpp>

#include "audio/SimpleAudioEngine.h"
#include "base/Log.h"
#include "base/RefContainers.h"
#include "core/Director.h"
#include "nodes/Texture2D.h"
#include "skeleton/SkeletonData.h"
#include "platform/FileUtils.h"
#include "platform/HostBridge.h"
#include "platform/UserDefault.h"

namespace pn {

namespace {
Util* g_util = nullptr;
}

Util* Util::getInstance() {
    if (!g_util) {
        g_util = new Util();
        // g_util is already assigned here, so a getInstance() call made during setup gets this
        // same object instead of creating another.
        g_util->setUp();
    }
    return g_util;
}

// Drops the reference that regionWithTexture2d() took on each face held in the array, then the
// object itself. Stored settings stay, so the next instance reads them again.
void Util::resetForTests() {
    // The faces are held for the life of the process; a reset ends that life.
    if (g_util)
        for (auto*& face : g_util->faceAttachments)
            pn::safeRelease(face);
    delete g_util;
    g_util = nullptr;
}

Util::Util() = default;

void Util::setUp() {
    auto* ud = UserDefault::getInstance();
    soundOn = ud->getBoolForKey(keys::kIsBackSound, true);
    applySoundVolumes();
    // Writing the value back stores the default (on) at a first run, when the key does not exist
    // yet.
    ud->setBoolForKey(keys::kIsBackSound, soundOn);
    ud->flush();
    activeToast = nullptr;
    isEnglish = false;
    narrationOn = ud->getBoolForKey(keys::kIsNarration, true);
    avatarName = "";
}

void Util::applySoundVolumes() const {
    auto* audio = SimpleAudioEngine::getInstance();
    audio->setBackgroundMusicVolume(soundOn ? 0.8f : 0.0f);
    audio->setEffectsVolume(soundOn ? 1.0f : 0.0f);
}

// Assigning soundOn alone would change neither the volumes nor the stored value; all three are
// updated here.
void Util::setIsBackground(bool on) {
    soundOn = on;
    applySoundVolumes();
    auto* ud = UserDefault::getInstance();
    ud->setBoolForKey(keys::kIsBackSound, on);
    ud->flush();
}

void Util::sendAnalastic(const std::string& a, const std::string& b, const std::string& c) {
    // Without a host bridge the event is dropped silently.
    if (auto* bridge = HostBridge::get()) bridge->sendAnalasticJni(a, b, c);
}

void Util::destroyDirectory(const std::string& path) {
    FileUtils::getInstance()->removeDirectory(path);
}

StringDict* readTextTable(const std::string& path) {
    auto* dict = StringDict::create();
    std::string data = FileUtils::getInstance()->getStringFromFile(path);
    // An empty file is treated like an unreadable one: both give the empty dictionary, never null.
    if (data.empty()) {
        log("can not open file %s", path.c_str());
        return dict;
    }
    pugi::xml_document doc;
    pugi::xml_parse_result ok = doc.load_buffer(data.data(), data.size());
    if (!ok) {
        log("text table %s: %s", path.c_str(), ok.description());
        return dict;
    }
    // Pairs of siblings: a "key" element, then its value element, whatever it is called.
    pugi::xml_node node = doc.child("dict").child("key");
    while (node) {
        std::string key = node.text().get();
        node = node.next_sibling();
        // A last key with no element after it is stored with an empty value, and the null node
        // then ends the loop.
        std::string value = node ? node.text().get() : "";
        dict->set(key, value);
        if (node) node = node.next_sibling();
    }
    return dict;
}

std::string assetRoot() {
    if (UserDefault::getInstance()->getBoolForKey(keys::kIsSever, false))
        return FileUtils::getInstance()->getWritablePath();
    return "minigame_assets/";
}

RegionAttachment* Util::regionWithTexture2d(Texture2D* texture, const std::string& path) {
    if (!texture) {
        log("regionWithTexture2d: no texture for %s", path.c_str());
        return nullptr;
    }
    RegionAttachment* a = RegionAttachment::createWithTexture(texture, "face", "face");
    if (!a) return nullptr;
    float w = static_cast<float>(static_cast<int>(texture->getPixelsWide()));
    float h = static_cast<float>(static_cast<int>(texture->getPixelsHigh()));
    float c = Director::getInstance()->getContentScaleFactor();
    a->setUVs(0, 0, 1, 1, false);
    a->regionOffsetX = 0;
    a->regionOffsetY = h * 2;
    a->regionWidth = a->regionOriginalWidth = w;
    a->regionHeight = a->regionOriginalHeight = h;
    a->x = 0;
    a->y = 0;
    // Pixels become design units: with a content scale factor of 2, a texture 200 pixels wide is
    // shown 100 units wide.
    a->scaleX = a->scaleY = 1 / c;
    a->rotation = -90;
    a->width = w;
    a->height = h;
    // Must follow the assignments above, since the corner offsets are computed from them.
    a->updateOffset();
    // The faces live as long as the process and are shown by several skeletons at once.
    a->retain();
    return a;
}

}  // namespace pn
