// Apple flight: the child drags a small plane about while the sky, the clouds and a row of
// floating items scroll past. Apples fill the bar, a booster speeds the flight up, poison makes
// the plane sick for a moment; with the bar full the plane flies away.
#pragma once

#include <string>

#include "framework/GameScene.h"
#include "framework/PlayKit.h"
#include "nodes/Sprite.h"

namespace pn {

class ProgressTimer;

class GameKitoki03_06 : public GameScene {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameKitoki03_06)
    bool init() override;
    std::string getDescription() const override { return "GameKitoki03_06"; }

    // Item kinds, kept in the item's tag; a handled item is tagged kHandled.
    enum Kind { kApple = 10, kBooster = 11, kPoison = 12, kHandled = -1 };
    static constexpr int kDecorationTag = 0;
    static constexpr int kFirstCount = 7;  // the bar's count before the first apple
    static constexpr int kFullCount = 40;

    struct State {
        Vec2 touchPoint;
        Vec2 lastTouchPoint;
        bool isFever = false;
        bool isStuck = false;
        bool isProtected = false;  // blinking after a booster or poison: poison does nothing
        int appleCount = kFirstCount;
        float scrollTotal = 0;
        float nextDecorX = 1024;
        float nextItemX = 2000;
        Sprite* skyPieces[2] = {nullptr, nullptr};
        Sprite* groundPieces[2] = {nullptr, nullptr};
        Sprite* plane = nullptr;
        Node* worldLayer = nullptr;
        Node* cloudLayer = nullptr;
        Node* itemLayer = nullptr;
        ProgressTimer* progressBar = nullptr;
    };
    const State& state() const { return _s; }

    void gameBegin() override;
    void update(float dt) override;
    void playGame(PlayTouch kind) override;
    void initGame();
    void addInfo();
    void makeBg();
    void makeBackCloud();
    void makeItem(int n);
    void endFever();
    void endStuck();
    void endReady() { _s.isProtected = false; }
    void endGame();
    // The plane's hit box: its bounding box less 110 points at each side and 50 at top and
    // bottom, never less than nothing.
    Rect planeBox() const;

  protected:
    GameKitoki03_06() = default;

  private:
    void makeClouds(float fromX);
    void handle(Sprite* item, const Vec2& at);
    void hopAway(Sprite* item, const Vec2& at);
    void blinkThenReady();
    void finish();
    std::string sound(const char* name) const { return _gameDir + name; }

    State _s;
};

}  // namespace pn
