// Colour ride and cart game: three rounds; in each, four friends board the vehicles of the named
// colour, then three things of the named colour go into the cart.
#pragma once

#include <string>
#include <vector>

#include "base/RefContainers.h"
#include "framework/GameScene.h"
#include "framework/PlayKit.h"
#include "nodes/Sprite.h"
#include "skeleton/SkeletonAnimation.h"

namespace pn {

class GameZubi01_01 : public GameScene {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameZubi01_01)
    ~GameZubi01_01() override;
    bool init() override;
    std::string getDescription() const override { return "GameZubi01_01"; }

    // Spot marks (node tags): 0, 1, 2 a free target vehicle of that kind.
    enum SpotMark {
        kBus = 0,
        kCar = 1,
        kTruck = 2,
        kOtherVehicle = -1,
        kTakenVehicle = -2,
        kBackRow = 10,
        kFrontRow = 11,
    };
    // Item and character marks (sprite tags).
    enum PieceMark {
        kOtherItem = -1,
        kNamedItem = 12,
        kInCart = 13,
        kSeated = 999,
        kRiding = -1,
    };
    // Call-back codes: the end of a companion's one-shot (its track number), the cleared layers.
    enum Code {
        kFimmaDone = 1,
        kWaboDone = 2,
        kRideCleared = 100,
        kCartCleared = 101,
    };
    static constexpr int kStripTag = 100;
    static constexpr int kToolTipTag = 200;
    static constexpr float kStripHeight = 158;
    static constexpr float kReach = 80;

    // What the game holds, shaped like its description; read-only for tests and tools.
    struct State {
        bool ridePhase = true;
        int round = 0;   // completed cart phases
        int placed = 0;  // right drops in the current phase
        kit::DragHold drag;
        std::vector<std::string> characterKeys;
        std::vector<Vec2> seats;
        std::vector<std::string> rideColours;
        std::vector<std::string> cartColours;
        Node* rideLayer = nullptr;
        Node* cartLayer = nullptr;
        RefVector<Node> spots;
        RefVector<Sprite> characters;
        RefVector<Sprite> items;
        // The vehicles of the named colour in spot order; an empty stand-in where one is missing.
        RefVector<Node> targets;
        Sprite* cart = nullptr;
        Sprite* wrongMark = nullptr;
        SkeletonAnimation* wabo = nullptr;
        SkeletonAnimation* fimma = nullptr;
    };
    const State& state() const { return _s; }
    std::string rideColour() const;
    std::string cartColour() const;

    void addInfo();
    void gameBegin() override;
    void initGame();
    void makeFirstBg();
    void makeSecondBg();
    void playGame(PlayTouch kind) override;
    void callBack(int code);
    void endGame();

  protected:
    GameZubi01_01() = default;

  private:
    void rideTouch(PlayTouch kind, const Vec2& at);
    void dropCharacter(const Vec2& at);
    void boardVehicle(Sprite* who, size_t spot);
    void seatAgain();
    void endRidePhase();
    void cartTouch(PlayTouch kind, const Vec2& at);
    void dropItem();
    void takeItem(Sprite* item);
    void refuseItem(Sprite* item);
    void returnItem(Sprite* item, size_t spot);
    void endCartPhase();
    void addToolTip(Node* layer, const std::vector<std::string>& segments,
                    const std::vector<Color4B>& colours, float delay);
    void playCompanions(const std::string& voiceWord, const char* animation, bool clear);
    void detachCompanions();
    Node* makeVehicle(int kind, const std::string& colour, const Vec2& at);

    State _s;
};

}  // namespace pn
