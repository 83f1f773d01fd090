// Korean song bubble games: bubbles rise in groups of five for one item at a time and five pops
// win the item (seven items); then lines are drawn from five top pictures to the matching
// bottom ones. GameSongKorean01 and GameSongKorean02 play the same rules on their own content.
#pragma once

#include <string>
#include <vector>

#include "base/RefContainers.h"
#include "framework/GameScene.h"
#include "nodes/DrawNode.h"
#include "nodes/Sprite.h"

namespace pn {

class GameSongKorean : public GameScene {
  public:
    ~GameSongKorean() override = default;
    bool init() override;

    enum Phase { kBubbles = 0, kLines = 1 };
    enum Code { kBubbleAtTop = 0, kBubblesDone = 1, kLinesDone = 3 };
    static constexpr int kItems = 7;
    static constexpr int kGroupSize = 5;
    static constexpr int kPopsToWin = 5;
    static constexpr int kPairs = 5;
    static constexpr int kPopped = -1;         // tag of a popped bubble
    static constexpr int kMatched = -1;        // tag of a matched dot
    static constexpr int kTopDotTag = 999999;  // tags of dots still free
    static constexpr int kBottomDotTag = 888888;

    struct State {
        bool groupPause = false;
        Vec2 lastPoint;  // loose end of the line being drawn
        int phase = kBubbles;
        float timer = 0;
        int selectedDot = -1;
        bool retracting = false;  // a loose line is going back to its top dot
        int bubbleNumber = -1;    // of the last bubble in the current group
        int currentItem = 0;
        int popCounts[kItems] = {};
        int wonCount = 0;  // items won, then matches made
        int pattern[kGroupSize] = {1, 1, 1, 0, 0};
        Node* bubbleLayer = nullptr;  // null once it has slid away
        Node* lineLayer = nullptr;
        RefVector<Sprite> bubbles;
        RefVector<Sprite> topDots, bottomDots;
        Sprite* wrongMark = nullptr;
        DrawNode* line = nullptr;  // tag: the bottom dot it is snapped to, -1 loose
    };
    const State& state() const { return _s; }

    void addInfo();
    void gameBegin() override;
    void initGame();
    void makeBg();
    void update(float dt) override;
    void callBack(Node* node, int code);
    void setAllTouchEnable(bool on) { setPlayEnable(on); }
    void endGame();

  protected:
    GameSongKorean() = default;

  private:
    bool touchBegan(int id, const Vec2& at);
    void touchMoved(const Vec2& at);
    void touchEnded();
    void spawnBubble();
    void nextGroup();
    void pop(const Vec2& at);
    void endBubbles();
    void makeLines();
    void makeRow(const std::vector<int>& numbers, const std::vector<float>& xs, bool top);
    void drawLine(const Vec2& end);
    void retract(float dt);
    void shufflePattern();

    State _s;
};

class GameSongKorean01 : public GameSongKorean {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameSongKorean01)
    std::string getDescription() const override { return "GameSongKorean01"; }

  protected:
    GameSongKorean01() = default;
};

class GameSongKorean02 : public GameSongKorean {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameSongKorean02)
    std::string getDescription() const override { return "GameSongKorean02"; }

  protected:
    GameSongKorean02() = default;
};

}  // namespace pn
