// The frame every mini-game runs in: game directory and texts, item slots, option button and
// pause box, the optional opening, the start of play with its countdown, narration chains,
// effects, won-item popups and the ending. A game derives from it, hands its FrameDef to
// initFrame(), builds its play field and overrides gameBegin() (and finishPlayEffects() when it
// waits for speech, playGame() when it listens for touches). The shared play mechanics (phase
// celebrations, wrong marks, pulses, slides, drags) are in framework/PlayKit.h.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/Input.h"
#include "core/Scene.h"

namespace pn {

// The design size every scene is laid out in (points, origin at the lower left).
namespace design {
constexpr float kWidth = 1024;
constexpr float kHeight = 614;
}  // namespace design

// What a game states about its frame, once, before the frame is built.
struct FrameDef {
    int itemSlots = 0;       // item slots along the top edge (0 to 7)
    bool countdown = false;  // 3-2-1 countdown at the start of play
    int itemScaleType = 1;   // 0 for games with small item pictures
    int opNarrations = -1;   // files in the opening narration chain (-1: one)
    int edNarrations = -1;   // files in the ending narration chain (-1: one)
};

// What the play listener (kit::listenForPlay) tells a game about the first finger.
enum class PlayTouch { kBegan, kMoved, kEnded, kCancelled };

class Label;
class Menu;
class MenuItem;
class Sprite;
class SpriteFrame;
class StringDict;

class GameScene : public Layer {
  public:
    ~GameScene() override;
    std::string getDescription() const override { return "GameScene"; }

    // The frame's set-up from a game's definition; a game calls it first from its init().
    // `englishKey` is the content key of the English variant ("": none).
    bool initFrame(const std::string& englishKey, const FrameDef& def = {});
    // The frame's set-up from the definition held (the default one unless initFrame set it).
    bool init() override;

    // --- what a game overrides ---------------------------------------------------------------
    // The end of the last file of a narration chain.
    virtual void finishPlayEffects() {}
    // The start of play.
    virtual void gameBegin() {}
    virtual void onKeyReleased(KeyCode key, Event* event);
    // A touch of the first finger while play is enabled and the frame is not paused; a cancel
    // (the pause box opened, the scene left) always comes, so a held piece can go home.
    virtual void playGame(PlayTouch) {}

    // --- play state shared by the games ------------------------------------------------------
    void setPlayEnable(bool on) { _playEnabled = on; }
    bool isPlayEnabled() const { return _playEnabled; }
    // Touches count only while this holds.
    bool canPlay() const { return _playEnabled && !_isPaused; }
    // Where the latest forwarded touch was, in scene coordinates.
    const Vec2& touchLocation() const { return _touchLocation; }
    // Called by the play listener: stores the location and hands the touch to playGame().
    void forwardTouch(PlayTouch kind, const Vec2& at);

    // --- what a game calls -------------------------------------------------------------------
    // Builds the popup layer, then the opening (picture given) or starts play at once (null).
    void initOpeningScene(Node* picture, const std::string& skeletonName);
    void startNarration();
    // "op": the opening chain; anything else: the ending chain. Nothing when sound is off.
    void playNarration(const std::string& kind);
    // The ending's narration, 1.5 s into the ending; a game with a line of its own to say first
    // overrides it and calls this one when its line has ended.
    virtual void endingNarration();
    // Plays the first `count` paths one after the other; finishPlayEffects() follows the last.
    void playEffects(const std::vector<std::string>& paths, int count);
    // Plays file `index` of the chain now held in narrPath and goes on from there.
    void playEffects2(const std::vector<std::string>& paths, int count, int index);
    void playEffectsDelayed(const std::vector<std::string>& paths, int count, float delay);
    // Sets the narration stop flag and stops every sound of the id-based engine.
    void stopEffects();
    void playEffect(const std::string& path);
    void playEffectDelayed(const std::string& path, float delay);
    // -1 when the sound does not play.
    int playEffectNew(const std::string& path, bool loop);
    void stopEffectNew(int id);
    void showEffect(const Vec2& point);
    // n >= 0: item n was won (popup, then flight into the next slot); n < 0: shows the frame
    // enlarged for 2 s.
    void showGetItemPopup(SpriteFrame* frame, int n);
    // A null end picture leaves the game at once.
    void initEndingScene(Node* endPicture, Node* replayPicture, const std::string& replaySkeleton);
    void addEdText(const std::string& text);
    // Every descendant of `node` (not the node itself) fades to 0 (fadeOut) or 255.
    static void fadeAll(Node* node, bool fadeOut, float duration);
    void removeSprite(Node* node);
    void setVisibleCardLayer(bool visible);
    void exitGame();

    // --- what the frame binds to its buttons, actions and keys ------------------------------
    void menuStartCallback(Ref* sender);
    void startGame(Node* unused);
    void setIsEdEnable(MenuItem* item);
    void menuStopCallback(Ref* sender);
    void menuSoundCallback(Ref* sender);
    void menuResumeCallback(Ref* sender);
    void menuExitCallback(Ref* sender);
    void menuEndCallback(Ref* sender, Node* replayPicture, const std::string& replaySkeleton);
    void menuItemClickCallback(Ref* sender);
    void setItemAnimation(Sprite* popupSprite, int n);
    void endItemAnimation(Sprite* popupSprite);
    void stopEffect();
    // Pauses (true) every node below `node`: actions, schedules and touch listeners. Resuming
    // (false) wakes only what the matching pause put to sleep; what a game had paused itself
    // stays paused.
    void actionControl(Node* node, bool pause);

    // The pause box and its veil stay above whatever a game adds, at any z it uses.
    using Node::addChild;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;

    // --- read by games and tests -------------------------------------------------------------
    float visibleWidth() const { return _winW; }
    float visibleHeight() const { return _winH; }
    const std::string& getGameDirectory() const { return _gameDir; }
    const std::string& getContentKey() const { return _contentKey; }
    StringDict* getTexts() const { return _texts; }
    // The text table entry, or "" when the table has no such key.
    std::string text(const std::string& key) const;
    bool isPaused() const { return _isPaused; }
    bool isEnglish() const { return _isEnglish; }
    bool isEnding() const { return _isEnding; }
    bool isLeaving() const { return _isLeaving; }
    bool isButtonReady() const { return _isButtonReady; }
    bool isBackKeyPause() const { return _isBackKeyPause; }
    int getWonItemCount() const { return _wonItemCount; }
    int getItemSlotCount() const { return _itemSlotCount; }
    const std::string& getOpText() const { return _opText; }
    const std::string& getEdText() const { return _edText; }
    Node* getItemSlotLayer() const { return _itemSlotLayer; }
    Node* getOpeningLayer() const { return _openingLayer; }
    Menu* getOptionMenu() const { return _optionMenu; }
    Node* getPopupLayer() const { return _popupLayer; }
    Sprite* getPopupItem() const { return _popupItem; }
    Node* getPauseLayer() const { return _pauseLayer; }
    bool isChristmasKey() const;

    // Popup, in-game slot and ending slot scales of each item scale type.
    static float popupScale(int type);
    static float slotScale(int type);
    static float endingSlotScale(int type);

    // Tags and z-orders the frame uses.
    static constexpr int kEndingLayerTag = 789;
    static constexpr int kStartMenuTag = 10;
    static constexpr int kOpeningSkeletonTag = 0;
    static constexpr int kWonItemTagBase = 10;
    static constexpr const char* kFont = "minigame_assets/myfont.ttf";
    static constexpr int kVeilZ = 99;
    // Above the start veil, so the digits show while it fades.
    static constexpr int kCountdownZ = kVeilZ + 1;
    // The pause box's lowest z; it goes higher when a game's own layers do.
    static constexpr int kPauseBoxZ = 101;

  protected:
    GameScene() = default;

    // A game's createScene(): a new scene holding one new layer of the game (an empty scene when
    // the layer's init fails).
    // Loads the sprite sheet `stem` + ".plist" / ".png" of the game directory.
    void addGameSheet(const std::string& stem) const;

    template <class Game>
    static Scene* sceneOf() {
        auto* scene = Scene::create();
        if (auto* layer = Game::create()) scene->addChild(layer);
        return scene;
    }

    float _winW = 0, _winH = 0;
    int _itemSlotCount = 0;
    bool _isReplay = false;
    std::string _gameDir;
    StringDict* _texts = nullptr;
    bool _isPaused = false;
    bool _isCountdown = false;
    bool _isEnglish = false;
    int _itemScaleType = 1;
    int _opNarrCount = -1;
    int _edNarrCount = -1;
    // Set by stopEffects(); the next playEffects2 call clears it and plays nothing. A game may
    // clear it by hand.
    bool _isNarrationStopped = false;
    bool _isEnding = false;
    bool _isLeaving = false;
    bool _isButtonReady = false;
    bool _isBackKeyPause = false;
    int _wonItemCount = 0;
    std::string _opText;
    std::string _edText;
    Node* _itemSlotLayer = nullptr;
    Node* _openingLayer = nullptr;
    Menu* _optionMenu = nullptr;
    Sprite* _popupItem = nullptr;
    MenuItem* _resumeItem = nullptr;

    std::string _contentKey;

  private:
    // What one actionControl(node, true) put to sleep, per node, so the resume wakes only that.
    struct Slept {
        Node* node;  // retained while listed (the key, often the scene itself, is not)
        bool actions, schedule, listeners;
    };
    void forgetSlept(Node* root);

    FrameDef _def;
    std::string _englishKey;
    bool _playEnabled = false;
    Vec2 _touchLocation;
    std::map<Node*, std::vector<Slept>> _slept;

    void readGameTexts();
    Label* makeStoryText(const std::string& text);
    void fadeToBlackAndExit();
    // Lifts the pause box above every other child of the scene.
    void keepPauseBoxOnTop();
    // One step of the running chain `generation`: plays file `index` of its paths.
    void playChainStep(unsigned generation, int index);
    void chainStepFinished(unsigned generation, int index);

    Node* _popupLayer = nullptr;
    Node* _pauseLayer = nullptr;
    Node* _replayPicture = nullptr;  // retained while the ending shows
};

}  // namespace pn
