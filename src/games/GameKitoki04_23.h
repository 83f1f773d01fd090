// Sticker and odd-one-out game: two sticker pictures, each followed by a stage of five
// pictures in which the child taps away the four that do not belong. The four steps lie side
// by side and the screen slides from one to the next.
#pragma once

#include <string>

#include "base/RefContainers.h"
#include "framework/GameFormatLayer.h"
#include "framework/GameScene.h"
#include "framework/PointNode.h"
#include "nodes/Sprite.h"

namespace pn {

class BlingBling;

class GameKitoki04_23 : public GameScene, public GameFormatLayerDelegate {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameKitoki04_23)
    ~GameKitoki04_23() override;
    bool init() override;
    std::string getDescription() const override { return "GameKitoki04_23"; }

    enum Step { kStickersA = 0, kPicturesA = 1, kStickersB = 2, kPicturesB = 3 };
    enum Code { kHandOver = 0, kNextStarts = 1, kLastStageDone = 2 };
    // Picture tags: the one that belongs, and the others.
    static constexpr int kBelongs = 1;
    static constexpr int kOdd = -1;
    static constexpr int kPictureCount = 5;
    static constexpr int kRemovalsPerStage = 4;

    struct State {
        int stepIndex = kStickersA;
        int removedCount = 0;  // pictures tapped away in the current stage
        Node* stepLayers[4] = {nullptr, nullptr, nullptr, nullptr};  // null once gone
        RefVector<Sprite> findPictures;  // still standing in the current stage
        RefVector<PointNode> stickerStartPoints[2];
        RefVector<PointNode> stickerTargetPoints[2];
        BlingBling* stageTwinkle = nullptr;  // of the last finished stage; retained
    };
    const State& state() const { return _s; }

    void addInfo();
    void gameBegin() override;
    void initGame();
    void makeBg();
    void makeEffect(const Vec2& point);
    void playGame(PlayTouch kind) override;
    void endFormat(GameFormatLayer* activity) override;
    void callBack(Node* node, int code);
    void endGame();

  protected:
    GameKitoki04_23() = default;

  private:
    void makeStickers(int set);
    void makePictureStage();
    void tapPicture(const Vec2& point);
    void stageCleared();
    void retire(int step);
    std::string narration(int n) const;
    std::string stickerInstruction() const;
    // A voice of the first character, or of the second in the last stage.
    std::string voice(const std::string& what) const;

    State _s;
};

}  // namespace pn
