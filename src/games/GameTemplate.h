// GameTemplate: the child drags one piece onto its spot, then the ending plays.
// The starting point of a new game, which scripts/new-game.sh copies: built and tested, but no
// content key routes to it.
#pragma once

#include <string>

#include "base/RefContainers.h"
#include "framework/GameScene.h"
#include "framework/PlayKit.h"
#include "nodes/Sprite.h"

namespace pn {

class GameTemplate : public GameScene {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameTemplate)
    bool init() override;
    std::string getDescription() const override { return "GameTemplate"; }

    // Piece marks (sprite tags) and the call-back codes.
    enum Mark { kFree = 0, kPlaced = -2 };
    enum Code { kPhaseCleared = 100 };
    static constexpr int kToolTipTag = 200;
    static constexpr float kReach = 80;

    // Everything the game holds; read-only for tests.
    struct State {
        int placed = 0;
        Node* phaseLayer = nullptr;
        RefVector<Node> spots;
        RefVector<Sprite> pieces;
        kit::DragHold drag;
    };
    const State& state() const { return _s; }

    void gameBegin() override;
    void playGame(PlayTouch kind) override;
    void callBack(int code);
    void endGame();

  protected:
    GameTemplate() = default;

  private:
    void makeFirstBg();
    void dropPiece();
    void missPiece();
    State _s;
};

}  // namespace pn
