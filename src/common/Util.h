// The process-wide settings and state shared by every scene: sound, narration, English and
// download flags, the avatar and its face attachments, the story music number.
#pragma once

#include <array>
#include <string>

namespace pn {

class ToastBox;
class Texture2D;
class RegionAttachment;
class StringDict;

class Util {
  public:
    // The single instance, set up on first use.
    static Util* getInstance();

    bool soundOn = true;
    bool contentReady = false;
    bool isEnglish = false;
    bool narrationOn = true;
    int currentMusicNo = -1;
    ToastBox* activeToast = nullptr;
    std::string avatarName;
    std::array<RegionAttachment*, 5> faceAttachments{};
    // Set while a game's pause box is open: coming back from the background then resumes no
    // sound; the child's resume does.
    bool soundsHeldByPause = false;

    // The games' sound switch: volumes 0.8 / 1.0 when on, 0 / 0 when off; stored and flushed.
    void setIsBackground(bool on);
    // An image attachment named "face" showing the whole texture.
    RegionAttachment* regionWithTexture2d(Texture2D* texture, const std::string& path);
    void sendAnalastic(const std::string& a, const std::string& b, const std::string& c);
    // Removes the directory with everything in it.
    void destroyDirectory(const std::string& path);

    // Applies the sound switch to the simple player's volumes.
    void applySoundVolumes() const;

    // Forgets the instance so the next getInstance() sets up afresh (tests only).
    static void resetForTests();

  private:
    Util();
    void setUp();
};

// The stored-settings keys the system reads and writes.
namespace keys {
inline constexpr const char* kGameKey = "gameKey";
inline constexpr const char* kIsSever = "isSever";
inline constexpr const char* kIsBackSound = "isBackSound";
inline constexpr const char* kIsNarration = "isNarration";
inline constexpr const char* kIsStoryTutorial = "isStoryTutorial";
inline constexpr const char* kAvatarName = "avatar_name";
inline constexpr const char* kFacePathKeys[5] = {"face_path_basic", "face_path_happy",
                                                 "face_path_sad", "face_path_angry",
                                                 "face_path_surprised"};
inline constexpr const char* kFacePathDefaults[5] = {
    "minigame_assets/default_face/story_face_basic.png",
    "minigame_assets/default_face/story_face_happy.png",
    "minigame_assets/default_face/story_face_sad.png",
    "minigame_assets/default_face/story_face_angry.png",
    "minigame_assets/default_face/story_face_surprised.png"};
}  // namespace keys

// Reads a "dict"/"key" text table into a new (autoreleased) dictionary; a missing or broken
// file gives an empty one.
StringDict* readTextTable(const std::string& path);

// The asset root: "minigame_assets/" for packaged content, the writable directory otherwise.
std::string assetRoot();

}  // namespace pn
