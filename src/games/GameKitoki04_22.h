// Jigsaw, feeding and sketch game: a jigsaw puzzle, then the child feeds a hungry friend from
// five dishes until every dish is empty, then a tracing sketch. The three steps lie side by
// side and the screen slides from one to the next.
#pragma once

#include <string>

#include "base/RefContainers.h"
#include "framework/GameFormatLayer.h"
#include "framework/GameScene.h"
#include "framework/PointNode.h"
#include "nodes/Sprite.h"

namespace pn {

class BlingBling;
class SkeletonAnimation;

class GameKitoki04_22 : public GameScene, public GameFormatLayerDelegate {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameKitoki04_22)
    ~GameKitoki04_22() override;
    bool init() override;
    std::string getDescription() const override { return "GameKitoki04_22"; }

    enum Step { kJigsaw = 0, kFeeding = 1, kSketch = 2 };
    enum Code { kHandOver = 0, kNextStarts = 1, kBiteDone = 2 };
    // Dish tags: full, and empty after three bites.
    static constexpr int kDishFull = 1;
    static constexpr int kDishEmpty = 4;
    static constexpr int kDishCount = 5;
    static constexpr int kNoFood = -1;
    // How near the friend the food must come to be eaten.
    static constexpr float kEatReach = 100;
    static constexpr int kIdleTrack = 100;
    static constexpr int kBiteTrack = 2;

    struct State {
        int stepIndex = kJigsaw;
        int emptyDishCount = 0;
        int eatSoundId = -1;
        int pieceCount = 0;
        Node* stepLayers[3] = {nullptr, nullptr, nullptr};  // null once gone
        Sprite* food = nullptr;                             // tag: its dish, or kNoFood
        SkeletonAnimation* eaterSkeleton = nullptr;
        RefVector<Sprite> dishes;  // tag: 1 full ... 4 empty
        RefVector<PointNode> sketchPoints;
        BlingBling* feedTwinkle = nullptr;  // retained
    };
    const State& state() const { return _s; }

    void addInfo();
    void gameBegin() override;
    void initGame();
    void makeBg();
    void playGame(PlayTouch kind) override;
    void endFormat(GameFormatLayer* activity) override;
    void actionFormat(Node* node) override;
    void callBack(Node* node, int code);
    void endGame();

  protected:
    GameKitoki04_22() = default;

  private:
    void makeJigsaw();
    void makeFeeding();
    void makeSketch();
    void pickFood(const Vec2& point);
    void dragFood(const Vec2& point);
    void dropFood();
    void bite();
    void retire(int step);

    State _s;
};

}  // namespace pn
