// One page of a story: the background (picture, scrolling, zoom, weather), skeleton characters
// and props built from the page file, the caption, music and ambient sounds, the narration with
// its automatic page turn, the hidden panel of page thumbnails, and the touch interactions
// (taps, drags and drops, swipes, tap regions, scripted runs, wandering).
//
// While one page is shown the next one is already built (`nextPage`), so that the page turn can
// start at once. A page that is leaving (`isLeaving`) ignores touches, keys and further page
// changes; it has been torn down by destroy() and is only drawn until the transition ends.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "base/RefContainers.h"
#include "core/Input.h"
#include "core/Scene.h"
#include "nodes/TableView.h"
#include "content/StoryData.h"

namespace pn {
class Label;
class Menu;
class MenuItem;
class SkeletonAnimation;
class Sprite;
class SpriteBatchNode;
class Touch;
}  // namespace pn

class StoryScene : public pn::Layer, public pn::TableViewDataSource, public pn::TableViewDelegate {
  public:
    // Builds page `pageNo` (from 1) of the story named by the stored content key. The object
    // starts with one reference, as `new` gives it; create() hands that to the pool.
    explicit StoryScene(int pageNo);
    static StoryScene* create(int pageNo);
    ~StoryScene() override;
    std::string getDescription() const override { return "StoryScene"; }

    // Music, ambient sounds, the tutorial the first time, the narration, the frame update.
    void startScene();
    void startNarration(float dt);
    void audioCheck(float dt);
    // Go to page `target`; past the last page this leaves the story.
    void nextScene(int target);
    void gameSchedule(float dt);

    void menuOptionCallback(pn::Ref* sender);
    void menuCancelCallback(pn::Ref* sender);
    void menuHomeCallback(pn::Ref* sender);

    // Thumbnail table.
    pn::Size cellSizeForTable(pn::TableView* table) override;
    pn::TableViewCell* tableCellAtIndex(pn::TableView* table, ssize_t idx) override;
    ssize_t numberOfCellsInTableView(pn::TableView* table) override;
    void tableCellTouched(pn::TableView* table, pn::TableViewCell* cell) override;
    void tableCellHighlight(pn::TableView* table, pn::TableViewCell* cell) override;
    void tableCellUnhighlight(pn::TableView* table, pn::TableViewCell* cell) override;

    // Back to the title scene (ignored while the page is already leaving).
    void exitStory();
    // Stops and releases everything of this page; runs once.
    void destroy();
    void removeSprite(pn::Node* node);

    // Touch logic (points in page coordinates).
    bool touchStart();
    void setTouchStart();
    void myTouchBegan(const pn::Vec2& location);
    void myTouchMoved(const pn::Vec2& location);
    void myTouchEnded(const pn::Vec2& location);

    // Animation callbacks.
    void endAnimation(pn::SkeletonAnimation* node);
    void endRunAnimation(pn::SkeletonAnimation* node, const std::string& after, int mode,
                         const std::vector<pn::story::RunTarget>& targets);
    void nextMoveAnimation(pn::SkeletonAnimation* node);
    void playRunSound(const std::string& stem);
    void resumeBackground();

    // The prepared next page (retained; null releases the one held).
    void setNextPage(StoryScene* page);
    StoryScene* getNextPage() const { return nextPage; }

    // --- inspection (tests, traces) ---------------------------------------------------------
    int getPageNo() const { return pageNo; }
    int getPageCount() const { return pageCount; }
    int getMusicNo() const { return musicNo; }
    const std::string& getStoryPath() const { return storyPath; }
    const pn::story::PageData& getPageData() const { return page; }
    const pn::RefVector<pn::SkeletonAnimation>& getCharacters() const { return characters; }
    const pn::RefVector<pn::Sprite>& getProps() const { return props; }
    const pn::RefVector<pn::Node>& getDraggables() const { return draggables; }
    size_t getTouchRegionCount() const { return touchRegions.size(); }
    pn::SkeletonAnimation* getShowSkeleton() const { return showSkeleton; }
    pn::Node* getBackLayer() const { return backLayer; }
    pn::Sprite* getBackPicture() const { return backPicture; }
    pn::Sprite* getDarkOverlay() const { return darkOverlay; }
    pn::Label* getTextLabel() const { return textLabel; }
    pn::Layer* getOptionPanel() const { return optionPanel; }
    pn::MenuItem* getOptionButton() const { return optionButton; }
    pn::TableView* getThumbTable() const { return thumbTable; }
    bool isDarkOn() const { return isDark; }
    bool isPanelOpen() const { return isPanelShown; }
    bool isLeavingPage() const { return isLeaving; }
    bool isExitingStory() const { return isExiting; }
    bool isTouchLocked() const { return touchLock; }
    bool isBackgroundTouchEnabled() const { return bgTouchEnabled; }
    bool isDestroyed() const { return destroyed; }
    int getNarrationId() const { return narrationId; }
    int getPendingBackPan() const { return backMode; }
    // The strings a character plays now ("first", "second", "effect").
    std::string characterString(pn::SkeletonAnimation* c, const std::string& key) const;

    // The scroll offset of the thumbnail strip for a page of a story.
    static float thumbOffsetFor(int pageNo, int pageCount);
    // Swipe thresholds: more than this many points ...
    static constexpr float kSwipeDistance = 70;
    // ... in less than this many seconds per point.
    static constexpr float kSwipeSecondsPerPoint = 0.0015f;

    static constexpr const char* kFont = "minigame_assets/myfont.ttf";
    static constexpr const char* kDefaultTouchSound = "minigame_assets/sound/game_base_5.mp3";
    static constexpr const char* kJumpSound = "minigame_assets/sound/snd_jump.mp3";

  private:
    struct CharacterInfo;
    enum class EndHandling { None, BusyThenIdle, AlwaysIdle };

    void build();
    void buildBackground();
    void buildWeather();
    void buildCharacters();
    void buildProps();
    void buildPanel();
    void addToPage(pn::Node* node, int z, int backZ);
    pn::Sprite* loadPicture(const std::string& path);
    void onTouchEndedOrCancelled(pn::Touch* touch);
    void onKeyReleased(pn::KeyCode key);
    void leaveStory();
    void scheduleTurn(float delay);
    // A leaving page answers no touch or key, and its thumbnail strip stops scrolling (its cells
    // would be built from the frames that are gone).
    void stopInput();

    CharacterInfo* infoOf(pn::SkeletonAnimation* c) const;
    pn::SkeletonAnimation* characterAt(int position, const char* what) const;
    bool playCharacterSound(pn::SkeletonAnimation* c);
    void playTouchSound(const std::string& stem);
    void retire(pn::SkeletonAnimation* c);
    // The play-mode table: taps, drops, tap regions and run targets.
    void react(pn::SkeletonAnimation* c, const std::string& anim, int mode, bool tapRun);
    void startTapRun(pn::SkeletonAnimation* c);
    void toggleDark(const std::vector<int>& charData);
    void hideItems(std::vector<int>& removeData);
    bool dropSucceeds(const pn::story::DragInfo& drag, const pn::Vec2& location) const;
    void tapCharacters(const pn::Vec2& location);
    void tapRegions(const pn::Vec2& location);
    void sparkle(const pn::Vec2& location);
    void clearSelection();

    int pageNo = 1;
    int pageCount = 1;
    StoryScene* nextPage = nullptr;
    std::string storyPath;
    pn::Size winSize;
    pn::story::PageData page;
    int musicNo = -1;
    std::string pageEffect, pageEffectOnce;
    std::vector<unsigned int> effectIds;
    pn::Label* textLabel = nullptr;
    pn::Node* backLayer = nullptr;
    pn::Sprite* backPicture = nullptr;
    pn::Size backSize;
    int backMode = 0;
    float backTime = 0;
    pn::RefVector<pn::SkeletonAnimation> characters;
    pn::RefVector<pn::Sprite> props;
    pn::RefVector<pn::Node> draggables;
    std::vector<pn::story::DragInfo> dragInfos;
    std::vector<pn::story::TouchRegion> touchRegions;
    pn::SkeletonAnimation* showSkeleton = nullptr;
    bool isRaining = false;
    float rainInterval = 0.01f;
    float rainTimer = 0;
    pn::SpriteBatchNode* backRain = nullptr;
    pn::SpriteBatchNode* frontRain = nullptr;
    pn::Sprite* darkOverlay = nullptr;
    bool isDark = false;
    pn::MenuItem* optionButton = nullptr;
    pn::Layer* optionPanel = nullptr;
    pn::TableView* thumbTable = nullptr;
    bool isPanelShown = false;
    int narrationId = -1;
    int checkCount = 0;
    bool isLeaving = false;
    bool isExiting = false;
    bool bgTouchEnabled = true;
    bool started = false;
    bool destroyed = false;

    bool touchLock = false;
    bool isTouching = false;
    float touchElapsed = 0;
    pn::Vec2 touchStartPos;
    int grabIndex = -2;
    int selectedIndex = -1;
    pn::Node* selectedNode = nullptr;
    pn::Vec2 dragStartPos;
    pn::Vec2 dragTouchStart;

    // Callbacks that may outlive the page (audio finish) check this first.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
