// Comparison sharing game: four picture sets in random order; in each, the two extreme cards of
// the tray go to the characters the question names.
#pragma once

#include <string>
#include <vector>

#include "base/RefContainers.h"
#include "framework/GameScene.h"
#include "framework/PlayKit.h"
#include "nodes/Sprite.h"

namespace pn {

class GameZubi01_05 : public GameScene {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameZubi01_05)
    ~GameZubi01_05() override;
    bool init() override;
    std::string getDescription() const override { return "GameZubi01_05"; }

    // Marks (node tags): a card's extreme (the last file 0, the first 1), the extreme a character
    // wants, and a delivered card or a served character.
    enum Mark { kLastCard = 0, kFirstCard = 1, kMiddleCard = -1, kDelivered = 2 };
    // Call-back codes: a delivery has been celebrated; a head shake (track 2) has ended.
    enum Code { kCelebrated = 1, kHeadShakeDone = 2 };
    static constexpr int kStages = 4;
    static constexpr int kTrayTag = 100;
    static constexpr int kToolTipTag = 200;
    static constexpr float kCardY = 57;
    static constexpr float kPickTop = 114;
    static constexpr float kPickReach = 80;
    static constexpr float kCharacterReach = 150;

    struct State {
        int stage = 0;
        int matches = 0;       // celebrated deliveries in the stage
        bool running = false;  // the stage is on screen and open for play
        int variant = 0;
        std::vector<int> order;  // picture set of each stage
        Node* layers[kStages] = {};
        RefVector<Node> characters;  // a skeleton, or an empty stand-in
        RefVector<Sprite> cards;     // in tray order after the shuffle
        kit::DragHold drag;
    };
    const State& state() const { return _s; }
    // Picture set shown now, and the card x positions and character keys of a set.
    int pictureSet() const;
    static const std::vector<float>& cardXs(int set);
    static const char* characterKey(int set, int i);

    void addInfo();
    void gameBegin() override;
    void initGame();
    void makeBg();
    void playGame(PlayTouch kind) override;
    void callBack(Node* sender, int code);
    void endGame();

  protected:
    GameZubi01_05() = default;

  private:
    void dropCard(const Vec2& at);
    void deliver(Node* who, size_t which, Sprite* card);
    void refuse(Node* who, size_t which);
    void cardHome(Sprite* card);
    void endStage();
    void detachCharacters();

    State _s;
};

}  // namespace pn
