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

class GameZubi01_02 : public GameScene {
  public:
    static pn::Scene* createScene();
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
        pn::Vec2 launchPoint;
        pn::Node* launchLayer = nullptr;
        pn::Node* feedingLayer = nullptr;
        pn::Sprite* box = nullptr;
        pn::Sprite* arrow = nullptr;
        pn::Sprite* wrongMark = nullptr;
        pn::Node* tray = nullptr;
        pn::RefVector<pn::Node> places;
        pn::RefVector<pn::Node> friends;  // skeletons; an empty stand-in for a missing one
        // The cookies still in the tray and their homes; a fed cookie leaves both lists.
        pn::RefVector<pn::Sprite> cookies;
        std::vector<pn::Vec2> cookieHomes;
        pn::RefVector<pn::Sprite> labels;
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
    void launchTouch(PlayTouch kind, const pn::Vec2& at);
    void endLaunchPhase();
    void feedingTouch(PlayTouch kind, const pn::Vec2& at);
    void feedFriend();
    void missFriend(const pn::Vec2& at);
    void pulseCookies();
    void endFeedingPhase();
    void jumpFriends(int times);
    void addToolTip(pn::Node* layer, const std::string& key);
    pn::Sprite* makeArrow(pn::Node* layer, const pn::Vec2& at, int z);

    State _s;
};
