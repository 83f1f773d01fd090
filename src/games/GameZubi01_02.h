// Counting friends game: each tap on the box flies the next of ten friends to its place while
// its number is spoken; then the child feeds them cookies from the tray in counting order.
#pragma once

#include <string>
#include <vector>

#include "base/RefContainers.h"
#include "framework/GameScene.h"
#include "framework/PlayKit.h"
#include "nodes/Sprite.h"
#include "skeleton/SkeletonAnimation.h"

namespace pn {

class GameZubi01_02 : public GameScene {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameZubi01_02)
    bool init() override;
    std::string getDescription() const override { return "GameZubi01_02"; }

    // Marks kept in node tags.
    enum Mark { kCookieFree = 10, kCookieHeld = -1, kBoxPressed = 1, kBoxUp = -1 };
    // Call-back codes.
    enum Code { kFlight = 1, kLanding = 2, kFeedingSetUp = 3 };
    static constexpr int kFriends = 10;
    static constexpr int kToolTipTag = 100;
    static constexpr int kTrayTag = 999;
    static constexpr float kReach = 100;
    static constexpr float kPickHeight = 120;  // cookies are picked only at or below this

    // What the game holds, shaped like its description; read-only for tests and tools.
    struct State {
        bool launchPhase = true;
        int count = 0;  // friends launched, then friends fed
        int flightSound = -1;
        std::vector<int> pictures;  // the friend picture of each place, in counting order
        Vec2 launchPoint;
        Node* launchLayer = nullptr;
        Node* feedingLayer = nullptr;
        Sprite* box = nullptr;
        Sprite* arrow = nullptr;
        Sprite* wrongMark = nullptr;
        Node* tray = nullptr;
        RefVector<Node> places;
        RefVector<Node> friends;  // skeletons; an empty stand-in for a missing one
        // The cookies still in the tray and their homes; a fed cookie leaves both lists.
        RefVector<Sprite> cookies;
        std::vector<Vec2> cookieHomes;
        RefVector<Sprite> labels;
        kit::DragHold drag;
    };
    const State& state() const { return _s; }

    void gameBegin() override;
    void initGame();
    void makeFirstBg();
    void makeSecondBg();
    void playGame(PlayTouch kind) override;
    void callBack(int code);
    void endGame();

  protected:
    GameZubi01_02() = default;

  private:
    void launchTouch(PlayTouch kind, const Vec2& at);
    void endLaunchPhase();
    void feedingTouch(PlayTouch kind, const Vec2& at);
    void feedFriend();
    void missFriend(const Vec2& at);
    void pulseCookies();
    void endFeedingPhase();
    void jumpFriends(int times);
    void addToolTip(Node* layer, const std::string& key);
    Sprite* makeArrow(Node* layer, const Vec2& at, int z);

    State _s;
};

}  // namespace pn
