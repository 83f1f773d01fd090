// Sticker and jigsaw game: stickers on a picture where a friend thanks the child for one of
// them and dances when all are placed, then a slide to a jigsaw puzzle.
#pragma once

#include <string>

#include "base/RefContainers.h"
#include "framework/GameFormatLayer.h"
#include "framework/GameScene.h"
#include "framework/PointNode.h"
#include "nodes/Sprite.h"

namespace pn {

class GameKitoki03_04 : public GameScene, public GameFormatLayerDelegate {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameKitoki03_04)
    bool init() override;
    std::string getDescription() const override { return "GameKitoki03_04"; }

    enum Step { kStickers = 0, kJigsaw = 1 };
    enum Code { kHandOver = 0, kNextStarts = 1 };
    // The placed sticker (made with the number kThanksSticker) whose placement the friend thanks
    // for.
    static constexpr int kThanksTag = 100;
    static constexpr int kThanksSticker = 3;
    static constexpr const char* kDanceAnimation = "wumbaAnimation";

    struct State {
        int stepIndex = kStickers;
        Node* stepLayers[2] = {nullptr, nullptr};  // one container per step; null once gone
        Sprite* thanksCharacter = nullptr;
        RefVector<PointNode> stickerStartPoints;
        RefVector<PointNode> stickerTargetPoints;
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
    GameKitoki03_04() = default;

  private:
    void makeStickers();
    void makeJigsaw();
    // Removes a step's container once it has slid away (or the game ends).
    void retire(int step);
    State _s;
};

}  // namespace pn
