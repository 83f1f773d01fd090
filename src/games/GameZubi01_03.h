// Who is hiding game: in each of five rounds a character hides behind a cover with a hole in it;
// the child picks it from four picture buttons and wins a card.
#pragma once

#include <string>
#include <vector>

#include "base/RefContainers.h"
#include "framework/GameScene.h"
#include "framework/PlayKit.h"

namespace pn {

class Menu;
class RenderTexture;
class SkeletonAnimation;
class Sprite;

// One candidate: its character key and where it stands in the round's picture.
class Zub3Info : public Node {
  public:
    static Zub3Info* create(const std::string& name, const Vec2& at);
    ~Zub3Info() override = default;
    std::string getDescription() const override { return "Zub3Info"; }
    std::string name;
    Vec2 position;
};

class GameZubi01_03 : public GameScene {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameZubi01_03)
    bool init() override;
    std::string getDescription() const override { return "GameZubi01_03"; }

    // Sender tags of callBack: the answers (0 the right one), and the lifted cover.
    enum Code { kRightAnswer = 0, kCoverLifted = 10 };
    static constexpr int kRounds = 5;
    // The cover is drawn into a texture of this many points (one pixel a design point).
    static constexpr int kCoverWidth = 511, kCoverHeight = 586;

    // What the game holds, shaped like its description; read-only for tests and tools.
    struct State {
        int round = 0;
        RefVector<Node> roundLayers;
        RefVector<Zub3Info> candidates;
        std::vector<int> pictureSets;  // 1 to 5 shuffled; round r uses entry r
        std::vector<std::string> answers;
        Vec2 hole;  // where the hole was cut, in the cover's own points
        Sprite* picture = nullptr;
        SkeletonAnimation* skeleton = nullptr;
        RenderTexture* cover = nullptr;
        Menu* answerMenu = nullptr;
    };
    const State& state() const { return _s; }
    const Zub3Info* hidden() const { return _s.candidates.at(static_cast<size_t>(_s.round)); }
    int pictureSet() const { return _s.pictureSets.at(static_cast<size_t>(_s.round)); }

    void gameBegin() override;
    void initGame();
    void makeBg();
    void setMenuEnable(bool on);
    void callBack(Node* sender);
    void endGame();

  protected:
    GameZubi01_03() = default;

  private:
    void makeCover(Node* back, int set);
    void rightAnswer(Node* button);
    void coverLifted();

    State _s;
};

}  // namespace pn
