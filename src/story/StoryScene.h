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

class StoryScene : public Layer, public TableViewDataSource, public TableViewDelegate {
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

    void menuOptionCallback(Ref* sender);
    void menuCancelCallback(Ref* sender);
    void menuHomeCallback(Ref* sender);

    // Thumbnail table.
    Size cellSizeForTable(TableView* table) override;
    TableViewCell* tableCellAtIndex(TableView* table, ssize_t idx) override;
    ssize_t numberOfCellsInTableView(TableView* table) override;
    void tableCellTouched(TableView* table, TableViewCell* cell) override;
    void tableCellHighlight(TableView* table, TableViewCell* cell) override;
    void tableCellUnhighlight(TableView* table, TableViewCell* cell) override;

    // Back to the title scene (ignored while the page is already leaving).
    void exitStory();
    // Stops and releases everything of this page; runs once.
    void destroy();
    void removeSprite(Node* node);

    // Touch logic (points in page coordinates).
    bool touchStart();
    void setTouchStart();
    void myTouchBegan(const Vec2& location);
    void myTouchMoved(const Vec2& location);
    void myTouchEnded(const Vec2& location);

    // Animation callbacks.
    void endAnimation(SkeletonAnimation* node);
    void endRunAnimation(SkeletonAnimation* node, const std::string& after, int mode,
                         const std::vector<story::RunTarget>& targets);
    void nextMoveAnimation(SkeletonAnimation* node);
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
    const story::PageData& getPageData() const { return page; }
    const RefVector<SkeletonAnimation>& getCharacters() const { return characters; }
    const RefVector<Sprite>& getProps() const { return props; }
    const RefVector<Node>& getDraggables() const { return draggables; }
    size_t getTouchRegionCount() const { return touchRegions.size(); }
    SkeletonAnimation* getShowSkeleton() const { return showSkeleton; }
    Node* getBackLayer() const { return backLayer; }
    Sprite* getBackPicture() const { return backPicture; }
    Sprite* getDarkOverlay() const { return darkOverlay; }
    Label* getTextLabel() const { return textLabel; }
    Layer* getOptionPanel() const { return optionPanel; }
    MenuItem* getOptionButton() const { return optionButton; }
    TableView* getThumbTable() const { return thumbTable; }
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
    std::string characterString(SkeletonAnimation* c, const std::string& key) const;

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
    void addToPage(Node* node, int z, int backZ);
    Sprite* loadPicture(const std::string& path);
    void onTouchEndedOrCancelled(Touch* touch);
    void onKeyReleased(KeyCode key);
    void leaveStory();
    void scheduleTurn(float delay);
    // A leaving page answers no touch or key, and its thumbnail strip stops scrolling (its cells
    // would be built from the frames that are gone).
    void stopInput();

    CharacterInfo* infoOf(SkeletonAnimation* c) const;
    SkeletonAnimation* characterAt(int position, const char* what) const;
    bool playCharacterSound(SkeletonAnimation* c);
    void playTouchSound(const std::string& stem);
    void retire(SkeletonAnimation* c);
    // The play-mode table: taps, drops, tap regions and run targets.
    void react(SkeletonAnimation* c, const std::string& anim, int mode, bool tapRun);
    void startTapRun(SkeletonAnimation* c);
    void toggleDark(const std::vector<int>& charData);
    void hideItems(std::vector<int>& removeData);
    bool dropSucceeds(const story::DragInfo& drag, const Vec2& location) const;
    void tapCharacters(const Vec2& location);
    void tapRegions(const Vec2& location);
    void sparkle(const Vec2& location);
    void clearSelection();

    int pageNo = 1;
    int pageCount = 1;
    StoryScene* nextPage = nullptr;
    std::string storyPath;
    Size winSize;
    story::PageData page;
    int musicNo = -1;
    std::string pageEffect, pageEffectOnce;
    std::vector<unsigned int> effectIds;
    Label* textLabel = nullptr;
    Node* backLayer = nullptr;
    Sprite* backPicture = nullptr;
    Size backSize;
    int backMode = 0;
    float backTime = 0;
    RefVector<SkeletonAnimation> characters;
    RefVector<Sprite> props;
    RefVector<Node> draggables;
    std::vector<story::DragInfo> dragInfos;
    std::vector<story::TouchRegion> touchRegions;
    SkeletonAnimation* showSkeleton = nullptr;
    bool isRaining = false;
    float rainInterval = 0.01f;
    float rainTimer = 0;
    SpriteBatchNode* backRain = nullptr;
    SpriteBatchNode* frontRain = nullptr;
    Sprite* darkOverlay = nullptr;
    bool isDark = false;
    MenuItem* optionButton = nullptr;
    Layer* optionPanel = nullptr;
    TableView* thumbTable = nullptr;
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
    Vec2 touchStartPos;
    int grabIndex = -2;
    int selectedIndex = -1;
    Node* selectedNode = nullptr;
    Vec2 dragStartPos;
    Vec2 dragTouchStart;

    // Callbacks that may outlive the page (audio finish) check this first.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

}  // namespace pn
