// Sticker and colouring game: stickers on a picture where two friends cheer at every placed
// sticker, then the sticker picture fades away over a colouring sketch.
#pragma once

#include <string>

#include "base/RefContainers.h"
#include "framework/GameFormatLayer.h"
#include "framework/GameScene.h"
#include "framework/PointNode.h"

namespace pn {

class SkeletonAnimation;

class GameKitoki03_03 : public GameScene, public GameFormatLayerDelegate {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameKitoki03_03)
    bool init() override;
    std::string getDescription() const override { return "GameKitoki03_03"; }

    enum Step { kStickers = 0, kColouring = 1 };
    enum Code { kHandOver = 0, kColouringUncovered = 1 };
    // The cheering friends: "1" loops on track 0; a cheer plays "2" once on the friend's own
    // track, then "1" once on kRestTrack.
    enum Friend { kFriendD = 0, kFriendE = 1 };
    static constexpr int kCheerTracks[2] = {2, 3};
    static constexpr int kRestTrack = 1000;
    static constexpr float kFadeDelay = 2, kFadeTime = 2;

    struct State {
        int stepIndex = kStickers;
        Node* stepLayers[2] = {nullptr, nullptr};                   // null once gone
        SkeletonAnimation* cheerSkeletons[2] = {nullptr, nullptr};  // null once gone
        RefVector<PointNode> stickerStartPoints;
        RefVector<PointNode> stickerTargetPoints;
        RefVector<PointNode> sketchPoints;
    };
    const State& state() const { return _s; }

    void addInfo();
    void gameBegin() override;
    void initGame();
    void makeBg();
    void endFormat(GameFormatLayer* activity) override;
    void actionFormat(Node* node) override;
    void callBack(Node* node, int code);
    void endGame();

  protected:
    GameKitoki03_03() = default;

  private:
    void makeStickers();
    void makeColouring();
    // The end listener of a friend: only the end of its own cheer track leads to the rest.
    void cheerEnded(int who, int track);
    void retire(int step);
    State _s;
};

}  // namespace pn
