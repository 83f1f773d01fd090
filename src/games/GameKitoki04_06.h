// Skate runner: the character rides on the left while a two-piece track scrolls by; a tap jumps.
// Bananas make it slide, blocks crash it or are landed on, a star item starts a fever in which
// both are kicked away; jumps in a row build a combo and a star trail. After fourteen track
// pieces the finish line comes and the ending follows.
#pragma once

#include <string>

#include "base/RefContainers.h"
#include "framework/GameScene.h"
#include "framework/PlayKit.h"
#include "nodes/Sprite.h"

namespace pn {

class Animate;
class ParticleSystem;

class GameKitoki04_06 : public GameScene {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameKitoki04_06)
    bool init() override;
    std::string getDescription() const override { return "GameKitoki04_06"; }

    // Obstacle kinds, kept in the obstacle's tag.
    enum Kind { kBanana = 0, kBlock = 1, kStar = 2 };
    // What runZubiAnimation() makes the character do.
    enum Move { kRide = 1, kJump = 2, kSlide = 3, kCrash = 4, kLand = 5 };
    static constexpr int kItemLayerTag = 1000;  // + 0 or 1, one per track piece
    static constexpr int kPieces = 14;          // piece changes until the finish line
    static constexpr int kMaxCombo = 10;

    struct State {
        int jumpCount = 0;  // the combo
        bool isFever = false;
        bool isJumping = false;
        bool isStuck = false;
        bool isSliding = false;
        Size skaterSize;     // of the first riding frame: the character's hit box
        int frontIndex = 0;  // the track piece on screen
        int segmentCount = 0;
        float pieceWidth = 0;  // of a background piece
        Node* gameLayer = nullptr;
        Node* itemLayers[2] = {nullptr, nullptr};
        Sprite* backgrounds[2] = {nullptr, nullptr};
        Sprite* progressMarker = nullptr;
        Sprite* skater = nullptr;
        Sprite* skaterShadow = nullptr;
        // Same index in both lists of a piece: an obstacle and its shadow. An obstacle that is
        // hit, or removed with its piece, leaves both lists at once.
        RefVector<Sprite> obstacles[2];
        RefVector<Sprite> obstacleShadows[2];
        ParticleSystem* starTrail = nullptr;
    };
    const State& state() const { return _s; }

    void gameBegin() override;
    void update(float dt) override;
    void playGame(PlayTouch kind) override;
    void initGame();
    void addInfo();
    void makeBg();
    void makeItems(Node* layer);
    void initZubi();
    void runZubiAnimation(int move);
    void finishGame();
    void endGame();
    void endFever() { _s.isFever = false; }
    void endStuck() { _s.isStuck = false; }
    void endJump() { _s.isJumping = false; }
    void endSliding() { _s.isSliding = false; }

  protected:
    GameKitoki04_06() = default;

  private:
    void collide(int piece, size_t index, const Rect& box, const Vec2& at);
    void kickAway(Sprite* obstacle, const Vec2& at);
    void jump();
    void setTrail(int particles);
    // An action playing the cached animation `name` at `delay` per frame, `loops` times (< 0:
    // for ever); the cached animation keeps its own delay.
    static Animate* animate(const char* name, float delay, int loops);
    std::string sound(const char* name) const { return _gameDir + name; }

    State _s;
};

}  // namespace pn
