// The first screen of every story: a scrolling fairy-tale backdrop, the story's title and icon,
// the child's avatar (the hero skeleton wearing the child's face photo) with the child's name,
// and the read-the-book, narration and home buttons. It plays music and the spoken title; the
// read button opens the first page, home asks whether to leave and then ends the engine.
#pragma once

#include <string>
#include <vector>

#include "core/Input.h"
#include "core/Scene.h"
#include "widgets/ToastBox.h"

namespace pn {

class Menu;
class StringDict;

class StoryMainScene : public Layer, public ToastBoxDelegate {
  public:
    static Scene* createScene();
    // The larger pictures the title page of `contentKey` is built from, for decoding them ahead.
    static std::vector<std::string> picturesFor(const std::string& contentKey);
    PN_CREATE_FUNC(StoryMainScene)
    bool init() override;
    ~StoryMainScene() override;
    std::string getDescription() const override { return "StoryMainScene"; }

    void playBackground();
    void playTitle();
    // Builds hero number `index` in the hero box (only 0 is used).
    void makeAvatar(int index);

    void menuNarrationCallback(Ref* sender);
    void menuHomeCallback(Ref* sender);
    void menuStartCallback(Ref* sender);
    void menuChangeHeroCallback(Ref* sender);
    void clickedButtonAtIndex(ToastBox* box, int index) override;
    void onKeyReleased(KeyCode key);
    void exitStory();

    // --- inspection (tests, traces) ---------------------------------------------------------
    const std::string& getStoryPath() const { return storyPath; }
    Menu* getMainMenu() const { return mainMenu; }
    Menu* getHeroMenu() const { return heroMenu; }
    bool isStartingStory() const { return isStarting; }
    bool isExitingStory() const { return isExiting; }
    bool isNameHintOpen() const { return isNameToastOpen; }

    static constexpr const char* kNameFont = "minigame_assets/myfont1.ttf";
    static constexpr int kNameSize = 30;
    static constexpr int kNameToastTag = 333;
    // Tags inside the hero box.
    static constexpr int kHeroPanelTag = 3;
    static constexpr int kNameLabelTag = 0;

  private:
    void loadFaces();
    void releaseTexts();
    // Leaving empties the caches the buttons and boxes build from: nothing reacts any more.
    void stopInput();
    std::string text(const std::string& key) const;

    std::string storyPath;
    std::string contentKey;
    Size winSize;
    StringDict* texts = nullptr;
    Menu* mainMenu = nullptr;
    Menu* heroMenu = nullptr;
    bool isStarting = false;
    bool isNameToastOpen = false;
    bool isExiting = false;
};

}  // namespace pn
