// Seesaw balance and measuring game: friends onto a seesaw until it balances, then three
// objects measured with unit sticks, counted aloud.
#pragma once

#include <string>
#include <vector>

#include "base/RefContainers.h"
#include "framework/GameScene.h"
#include "framework/PlayKit.h"
#include "nodes/Sprite.h"
#include "skeleton/SkeletonAnimation.h"

namespace pn {

class GameZubi01_06 : public GameScene {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameZubi01_06)
    ~GameZubi01_06() override;
    bool init() override;
    std::string getDescription() const override { return "GameZubi01_06"; }

    // Call-back codes.
    enum Code {
        kBalanced = 1,
        kUnitPlaced = 4,
        kLastRoundClosing = 5,
        kLastSmile = 10,
        kMeasureNarration = 99,
        kFigureDone = 100,  // the measuring figure's one-shot on track 100
    };
    static constexpr int kBalanceWeight = 4;
    static constexpr int kSeatFree = -1, kSeatTaken = 2;
    static constexpr int kToolTipTag = 100;
    static constexpr int kStripTag = 200;
    static constexpr int kStickTag = 4, kStickHeld = 3;
    static constexpr int kObjectTag = 3000;
    static constexpr int kOutlineFree = 1, kOutlineFilled = 2;
    static constexpr int kNarrationActionTag = 654;
    // Tags of the layers and the plank, so a script can tell who stands from who sits.
    static constexpr int kSeesawLayerTag = 1000, kMeasuringLayerTag = 2000, kPlankTag = 7;
    static constexpr float kStickReach = 50;
    static constexpr float kStickTop = 150;
    static constexpr int kRounds = 3;

    struct Seat {
        Vec2 at;
        int state = kSeatFree;
    };
    struct State {
        bool seesawPhase = true;
        bool lifted = false;
        bool balanced = false;    // the seesaw balanced; play stays off until measuring
        bool phaseEnded = false;  // the balance has been celebrated (once)
        int count = 0;
        int rightWeight = 0;
        int round = 0;
        std::vector<int> setOrder;
        int narrationId = -1;
        std::vector<Vec2> waitingSpots;
        std::vector<Seat> seats;
        std::vector<std::string> names;
        Node* seesawLayer = nullptr;
        Node* measuringLayer = nullptr;
        Sprite* plank = nullptr;
        Sprite* stick = nullptr;
        SkeletonAnimation* figure = nullptr;
        RefVector<Sprite> shadows;
        RefVector<Node> candidates;  // a skeleton, or an empty stand-in
        RefVector<Node> twins;
        RefVector<Node> plankCharacters;
        RefVector<Sprite> outlines;
        RefVector<Sprite> units;
        kit::DragHold drag;  // the held candidate
    };
    const State& state() const { return _s; }
    static int weightOf(int candidate) { return candidate == 3 ? 2 : 1; }
    // The candidate's seat, or -1 while it stands.
    int seatOf(int candidate) const;
    int objectSet() const;
    // `scenePoint` in the plank's own space as if the plank were not rotated.
    Vec2 plankLocal(const Vec2& scenePoint) const;

    void addInfo();
    void gameBegin() override;
    void initGame();
    void makeFirstBg();
    void makeSecondBg();
    void playGame(PlayTouch kind) override;
    void callBack(Node* sender, int code);
    void endGame();

  protected:
    GameZubi01_06() = default;

  private:
    int pickCandidate(const Vec2& at);
    void liftOff(int i);
    void holdAt(Node* who, const Vec2& finger);
    void dropCandidate(const Vec2& at);
    void sendBack(int i);
    void seat(int i);
    void balance();
    void measureTouch(PlayTouch kind, const Vec2& at);
    void placeUnit(Sprite* outline);
    void roundDone();
    float fullHeight(int candidate) const;
    void detachFigure();

    State _s;
};

}  // namespace pn
