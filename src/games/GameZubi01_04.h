// Whose shadow game: in each of five rounds a character stands behind a screen showing only its
// shadow; the child picks it from four picture buttons, the screen is wiped away and a card won.
#pragma once

#include <string>
#include <vector>

#include "base/RefContainers.h"
#include "framework/GameScene.h"
#include "framework/PlayKit.h"

namespace pn {

class ClippingNode;
class Menu;
class SkeletonAnimation;
class Sprite;

// One candidate: its character key and where it stands in each of its two shadow poses.
class Zub4Info : public Node {
  public:
    static Zub4Info* create(const std::string& name, const Vec2& pose1, const Vec2& pose2);
    ~Zub4Info() override = default;
    std::string getDescription() const override { return "Zub4Info"; }
    const Vec2& pose(int p) const { return p == 2 ? pose2 : pose1; }
    std::string name;
    Vec2 pose1, pose2;
};

class GameZubi01_04 : public GameScene {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameZubi01_04)
    bool init() override;
    std::string getDescription() const override { return "GameZubi01_04"; }

    // Sender tags of callBack: the answers (0 the right one), and the wiped screen's stencil.
    enum Code { kRightAnswer = 0, kScreenWiped = 10 };
    static constexpr int kRounds = 5;
    static constexpr int kScreenTag = 0;

    // What the game holds, shaped like its description; read-only for tests and tools.
    struct State {
        int round = 0;
        int pose = 1;  // the current round's pose, 1 or 2
        RefVector<Node> roundLayers;
        RefVector<Zub4Info> candidates;
        // Each round's stencil. A stencil is no child of any node: the game holds it until its
        // own end, so it outlives the round layer that showed it.
        RefVector<Sprite> stencils;
        std::vector<std::string> answers;
        ClippingNode* clipper = nullptr;
        SkeletonAnimation* skeleton = nullptr;
        Menu* answerMenu = nullptr;
    };
    const State& state() const { return _s; }
    const Zub4Info* shown() const { return _s.candidates.at(static_cast<size_t>(_s.round)); }

    void gameBegin() override;
    void initGame();
    void makeBg();
    void setMenuEnable(bool on);
    void callBack(Node* sender);
    void endGame();

  protected:
    GameZubi01_04() = default;

  private:
    void rightAnswer(Node* button);
    void screenWiped();

    State _s;
};

}  // namespace pn
