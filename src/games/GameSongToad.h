// Toad song fire game: the child aims a hose held by two friends and sprays a burning house
// until two fires in a row are out, then assembles a jigsaw, then places six stickers on the
// house. The three steps slide in from the right one after the other.
#pragma once

#include <string>

#include "base/RefContainers.h"
#include "core/Input.h"
#include "framework/GameFormatLayer.h"
#include "framework/GameScene.h"
#include "framework/PointNode.h"
#include "nodes/Sprite.h"

namespace pn {

class SkeletonAnimation;

class GameSongToad : public GameScene, public GameFormatLayerDelegate {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameSongToad)
    bool init() override;
    std::string getDescription() const override { return "GameSongToad"; }

    enum Step { kFire = 0, kJigsaw = 1, kStickers = 2 };
    enum Code { kNextStep = 0, kEnableStep = 1, kFireOut = 2 };
    // Holder tags.
    static constexpr int kIdle = 1;
    static constexpr int kSpraying = 2;
    // Fire levels: the first fire, the second, both out.
    static constexpr int kAllOut = 3;
    // The fire's strength: from full to out.
    static constexpr int kFullFire = 255;
    static constexpr int kFireOutAt = 50;
    // How far from horizontal the hose may aim (exclusive), in degrees.
    static constexpr float kAimRange = 30;
    static constexpr float kDropInterval = 0.02f;
    static constexpr float kDropSpeed = 1100;
    static constexpr int kStickerCount = 6;

    // The aim from the nozzle to `aim`, in degrees counter-clockwise from +x (-180 to 180).
    static float aimAngle(const Vec2& nozzle, const Vec2& aim);
    // In front of the nozzle and less than kAimRange from horizontal.
    static bool aimInRange(const Vec2& nozzle, const Vec2& aim);
    // The burning house, where a drop puts the fire out.
    static Rect houseRect();

    struct State {
        bool spraying = false;
        int step = kFire;
        int fireLevel = 1;
        int fireSound = -1;
        int spraySound = -1;
        float dropTimer = 0;
        Node* stepLayers[3] = {nullptr, nullptr, nullptr};  // null once gone
        Vec2 aimPoint;
        RefVector<PointNode> startPlaces;
        RefVector<PointNode> targetPlaces;
        SkeletonAnimation* holders[2] = {nullptr, nullptr};
        SkeletonAnimation* fireSkeleton = nullptr;  // tag: the fire's strength
        Sprite* firePicture = nullptr;
        Sprite* nozzle = nullptr;
        int drops = 0;  // emitted so far
    };
    const State& state() const { return _s; }

    void addInfo();
    void gameBegin() override;
    void initGame();
    void makeBg();
    void update(float dt) override;
    void checkWater(Sprite* drop, bool hit);
    void callBack(Node* node, int code);
    void endFormat(GameFormatLayer* layer) override;
    void endGame();

  protected:
    GameSongToad() = default;

  private:
    void makeFire();
    void makeJigsaw();
    void makeStickers();
    bool touchBegan(const Vec2& at);
    void touchMoved(const Vec2& at);
    void touchEnded();
    void aimNozzle();
    void startSpraySound();
    void stopSpraySound();
    // Holders in `from` take up the loop of `to` (kIdle "1", kSpraying "2").
    void poseHolders(int from, int to);
    void emitDrop();
    void splash(Sprite* drop, bool smoke);
    void fireOut();
    void retire(int step);

    State _s;
};

}  // namespace pn
