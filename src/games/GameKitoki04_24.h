// Exchange shop game: five visitors come in turn, each bringing a thing and wanting one of the
// four things on the shop table; tapping the wanted one swaps the two and wins the thing.
#pragma once

#include <string>

#include "base/RefContainers.h"
#include "framework/GameScene.h"
#include "nodes/Sprite.h"

namespace pn {

class GameKitoki04_24 : public GameScene {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameKitoki04_24)
    bool init() override;
    std::string getDescription() const override { return "GameKitoki04_24"; }

    enum Code { kFacesBack = 0 };
    static constexpr int kVisitors = 5;
    static constexpr int kTableSize = 4;
    static constexpr int kThings = 20;
    // The action tag of the pulse that points at the wanted thing.
    static constexpr int kHintTag = 24;

    struct State {
        int visitorIndex = 0;  // visitors served
        int wantedIndex = -1;  // the table thing the visitor wants; -1 none
        Sprite* shopBackground = nullptr;
        Sprite* shopkeeper = nullptr;
        Sprite* visitor = nullptr;  // tag: the thing it carries; null between visitors
        Sprite* bubble = nullptr;   // null once it fades
        Sprite* visitorShadow = nullptr;
        std::string visitorOrder;       // the letters d to h, shuffled
        std::vector<int> thingNumbers;  // the front is handed out next
        RefVector<Sprite> tableThings;  // tag: the thing number
    };
    const State& state() const { return _s; }

    void addInfo();
    void gameBegin() override;
    void initGame();
    void makeBg();
    void makeCharacter();
    void exitCharacter();
    void changeItem();
    void playGame(PlayTouch kind) override;
    void callBack(Node* node, int code);
    void endGame();

  protected:
    GameKitoki04_24() = default;

  private:
    char visitorLetter() const;
    std::string visitorFrame(int mood) const;
    std::string visitorVoice(const std::string& what) const;
    void tapTable(const Vec2& point);

    State _s;
};

}  // namespace pn
