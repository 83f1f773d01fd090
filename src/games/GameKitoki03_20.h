// Sticker, deflating and sketch game: stickers, then the child taps a puffed-up friend until
// the air has gone out of it in two stages, then a tracing sketch. Each step lies in its own
// container over the next; a finished step fades away to uncover the next.
#pragma once

#include <string>

#include "base/RefContainers.h"
#include "framework/GameFormatLayer.h"
#include "framework/GameScene.h"
#include "framework/PointNode.h"

namespace pn {

class GameKitoki03_20 : public GameScene, public GameFormatLayerDelegate {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameKitoki03_20)
    bool init() override;
    std::string getDescription() const override { return "GameKitoki03_20"; }

    enum Step { kStickers = 0, kBalloon = 1, kSketch = 2 };
    enum Code {
        kStepDone = 0,
        kStepUncovered = 1,
        kShrunk = 10,
        kSecondStage = 11,
        kLastStage = 12,
    };
    // Skeleton tags: the first stage, then the later ones.
    enum Stage { kFirstStageTag = 0, kLaterStageTag = 1 };
    static constexpr float kReach = 200;      // a press this near the friend inflates it
    static constexpr float kInflate = 1.1f;   // at a press
    static constexpr float kDeflate = 0.83f;  // over a release's shrink
    static constexpr float kShrinkTime = 0.5f;
    static constexpr float kSecondStageBelow = 0.8f;
    static constexpr float kLastStageBelow = 0.7f;

    struct State {
        bool isPressed = false;  // the last press hit the friend; cleared at its release
        int stepIndex = kStickers;
        unsigned int pressSoundId = 0;
        Node* stepLayers[3] = {nullptr, nullptr, nullptr};  // null once gone
        Node* balloonSkeleton = nullptr;  // the skeleton (or its stand-in); null outside step 2
        RefVector<PointNode> stickerStartPoints;
        RefVector<PointNode> stickerTargetPoints;
        RefVector<PointNode> sketchPoints;
    };
    const State& state() const { return _s; }

    void addInfo();
    void gameBegin() override;
    void initGame();
    void makeBg();
    void playGame(PlayTouch kind) override;
    void endFormat(GameFormatLayer* activity) override;
    void callBack(Node* node, int code);
    void endGame();

  protected:
    GameKitoki03_20() = default;

  private:
    void makeStickers();
    void makeBalloon();
    void makeSketch();
    void press();
    void release();
    // A stage of the friend: its skeleton at its place, "1" looping, bobbing (an empty stand-in
    // when the skeleton is missing, so the step can still be played to its end).
    Node* addFriend(const char* file, int tag, Node* parent, int z);
    void retire(int step);
    State _s;
};

}  // namespace pn
