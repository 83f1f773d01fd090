// Hide-and-seek game: a character peeks out of one of four hiding places for a moment and the
// child taps it before it hides again; after three catches it flies over to the seeker and the
// screen slides on to a find-the-hidden picture and then a tracing sketch.
#pragma once

#include <string>

#include "base/RefContainers.h"
#include "framework/GameFormatLayer.h"
#include "framework/GameScene.h"
#include "framework/PlayKit.h"
#include "framework/PointNode.h"

namespace pn {

class SkeletonAnimation;
class Sprite;

class GameKitoki03_05 : public GameScene, public GameFormatLayerDelegate {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameKitoki03_05)
    ~GameKitoki03_05() override;
    bool init() override;
    std::string getDescription() const override { return "GameKitoki03_05"; }

    // The steps, one container each.
    enum Step { kHideAndSeek = 0, kFindHidden = 1, kSketch = 2 };
    // Call-back codes.
    enum Code {
        kHandOver = 0,
        kEnableStep = 1,
        kCatchable = 11,
        kEscaped = 12,
        kSeekAgain = 13,
        kHiderOnTop = 15,
    };
    static constexpr int kCatches = 3;
    static constexpr int kActivityTag = 0;

    struct State {
        bool isCatchable = false;
        int catchCount = 0;
        int stepIndex = kHideAndSeek;
        Node* stepLayers[3] = {nullptr, nullptr, nullptr};
        SkeletonAnimation* seekerSkeleton = nullptr;
        Sprite* hider = nullptr;
        RefVector<PointNode> hiddenPoints;
        RefVector<PointNode> sketchPoints;
    };
    const State& state() const { return _s; }

    // The hiding places.
    static Vec2 hiddenPosition(int place);
    static Vec2 peekPosition(int place);
    static float placeRotation(int place);

    void addInfo();
    void gameBegin() override;
    void initGame();
    void makeBg();
    void tuskoAppear();
    void playGame(PlayTouch kind) override;
    void callBack(Node* node, int code);
    void endFormat(GameFormatLayer* activity) override;
    void endGame();

  protected:
    GameKitoki03_05() = default;

  private:
    void makeHideAndSeek(Node* layer);
    void catchHider();
    void flyToSeeker();
    // The time the hider takes between the hidden and the peeking position of a place.
    float peekTime(int place) const;
    void detachSeeker();
    std::string voice(const std::string& what) const;

    State _s;
};

}  // namespace pn
