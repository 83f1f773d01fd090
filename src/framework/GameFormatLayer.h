// The common base of the activities a game embeds (sketch, find the hidden, spot the difference,
// stickers, jigsaw): the play switch with its spoken instruction, the end sequence (success
// sound, twinkle, report to the game 2 s later) and the star touch effect. A game that embeds an
// activity derives from GameFormatLayerDelegate, sets itself as the layer's delegate, gives the
// layer tag 0, enables play when the activity is on screen and moves on in endFormat.
#pragma once

#include <string>

#include "core/Input.h"
#include "core/Scene.h"

namespace pn {

class BlingBling;
class GameFormatLayer;

class EventListenerTouchOneByOne;
class Sprite;

// What an activity tells the game that embeds it.
class GameFormatLayerDelegate {
  public:
    virtual ~GameFormatLayerDelegate() = default;
    // The activity is complete.
    virtual void endFormat(GameFormatLayer* layer) { (void)layer; }
    // An activity event the game asked for with setActionCallBack() (the node it concerns, or
    // null).
    virtual void actionFormat(Node* node) { (void)node; }
};

class GameFormatLayer : public Layer {
  public:
    // What the activity is; also names its spoken instruction.
    enum Kind { kSketch = 0, kHidden = 1, kWrong = 2, kSticker = 3, kJigsaw = 4 };

    ~GameFormatLayer() override;
    std::string getDescription() const override { return "GameFormatLayer"; }

    // The frame's set-up; each activity's initWithInfo calls it first.
    bool init() override;

    // Sets play on or off; with narration it also speaks the activity's instruction (from
    // minigame_assets/sound/narr_EN/ in the English variant, narr/ otherwise), whatever `enable`.
    void setPlayEnable(bool enable, bool withNarration);
    // From now on the activity also sends actionFormat to its delegate.
    void setActionCallBack();
    // The activity is complete: success sound and twinkle, endFormat 2 s later. Only the first
    // call acts.
    void endGame1();
    // Reports the end to the delegate.
    void endGame2();
    // Freezes the end twinkle (a game calls it when it takes the activity off screen).
    void pauseBling();
    // The star touch effect inside the layer.
    void showEffect(const Vec2& point);

    void setDelegate(GameFormatLayerDelegate* delegate) { _delegate = delegate; }
    GameFormatLayerDelegate* getDelegate() const { return _delegate; }
    bool isPlayEnabled() const { return _isPlayEnable; }
    bool isActionCallBack() const { return _isActionCallBack; }
    bool isEnded() const { return _isEnded; }
    int getCount() const { return _count; }
    int getKind() const { return _kind; }
    BlingBling* getEndBling() const { return _endBling; }
    const Size& getBlingSize() const { return _blingSize; }
    const Vec2& getBlingPosition() const { return _blingPosition; }
    float visibleWidth() const { return _winW; }
    float visibleHeight() const { return _winH; }

    // "sketch", "hidden", "wrong", "sticker" or "jigsaw"; "" for an unknown kind.
    static const char* kindWord(int kind);
    // The spoken instruction of a kind.
    static std::string instructionPath(int kind, bool english);
    // The star touch effect at `point` of `parent`: the cached "effect_anim" once, at z 98.
    static void showStarEffect(Node* parent, const Vec2& point);

    static constexpr const char* kItemSheet = "minigame_assets/item_etc.plist";
    static constexpr const char* kItemSheetTexture = "minigame_assets/item_etc.png";
    static constexpr const char* kSuccessSound = "minigame_assets/sound/game_base_7.mp3";
    static constexpr const char* kWrongSound = "minigame_assets/sound/game_base_6.mp3";

  protected:
    GameFormatLayer() = default;

    // A touch's location in this layer's own space: games slide their containers, so the layer
    // rarely sits at the origin of the screen.
    Vec2 touchPoint(Touch* touch) const;
    // A one-by-one touch listener on this layer that swallows the touches it claims; the caller
    // fills in the handlers.
    EventListenerTouchOneByOne* addTouchListener();
    // Adds the shared sheet of rings, crosses and activity frames.
    static void addItemSheet();
    // A sprite of a frame of the shared sheets, or an empty sprite when the frame is missing
    // (already logged and reported by the frame cache).
    static Sprite* frameSprite(const std::string& frame);
    // The burst of sparkles of a find (100 x 100, with its sound), centred on `at`.
    BlingBling* addBurst(const Vec2& at, int z = 10);
    // A ring "o.png" centred on `at`, fading in over 0.5 s.
    Sprite* addRing(const Vec2& at, int z);
    // The wrong-touch cross: visible at `at` from opacity 0, fade in 0.5 s, 0.5 s, fade out
    // 0.5 s, hidden.
    static void flashWrongMark(Sprite* mark, const Vec2& at);
    static void playEffect(const std::string& path);
    // Called by setPlayEnable after the switch is set (an activity with a running sound stops
    // it when play goes off).
    virtual void playEnableChanged(bool enabled) { (void)enabled; }

    bool _isEnded = false;
    BlingBling* _endBling = nullptr;
    float _winW = 0, _winH = 0;
    Size _blingSize;
    Vec2 _blingPosition;
    bool _isPlayEnable = false;
    bool _isActionCallBack = false;
    int _count = 0;
    int _kind = kSketch;
    GameFormatLayerDelegate* _delegate = nullptr;  // not owned
};

}  // namespace pn
