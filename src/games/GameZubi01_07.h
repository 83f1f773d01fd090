// Odd one out game: six stages in three styles (catch, colour, animal); in each the child finds
// the one answer unlike the other three.
#pragma once

#include <string>
#include <vector>

#include "base/RefContainers.h"
#include "framework/GameScene.h"
#include "framework/PlayKit.h"
#include "nodes/Sprite.h"
#include "skeleton/SkeletonAnimation.h"
#include "widgets/MyMenuItem.h"

namespace pn {

class Menu;

class GameZubi01_07 : public GameScene {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameZubi01_07)
    bool init() override;
    std::string getDescription() const override { return "GameZubi01_07"; }

    enum Style { kCatch = 0, kColour = 1, kAnimal = 2 };
    // Answer marks: the catch buttons' odd one is 2, the items' odd one is 1.
    enum Mark { kCatchOdd = 2, kCatchAlike = 1, kItemOdd = 1, kItemAlike = 2 };
    static constexpr int kStages = 6;
    static constexpr int kToolTipTag = 100;
    static constexpr int kStageEndTag = 20;
    static constexpr int kFullFrameTag = 3;  // an animal's invisible outline, for its hit point
    static constexpr int kFlashSteps = 20;
    static constexpr float kReach = 100;

    struct State {
        int selected = -1;
        int stage = 0;
        int variants[3][2] = {{1, 2}, {1, 2}, {1, 2}};  // per style, first and second stage
        Node* layers[kStages] = {};
        SkeletonAnimation* catchFigure = nullptr;
        Menu* menu = nullptr;
        RefVector<Sprite> flashPictures;
        RefVector<MyMenuItem> buttons;
        RefVector<Node> items;
    };
    const State& state() const { return _s; }
    Style style() const { return static_cast<Style>(_s.stage % 3); }
    // The variant of the stage shown now.
    int variant() const;
    // Where an item answers to the finger.
    Vec2 hitPoint(Node* item) const;

    void addInfo();
    void gameBegin() override;
    void initGame();
    void makeBg();
    void makeFirstBg();
    void makeSecondBg();
    void makeThirdBg();
    void shuffleAnimation(int slot, int count);
    static void setShadowOpacity(SkeletonAnimation* skeleton, float alpha);
    void playGame(PlayTouch kind) override;
    void callBack(Node* sender);
    // In a catch stage, the answer menu; otherwise the play flag.
    void setPlayEnable(bool on);
    void endGame();

  protected:
    GameZubi01_07() = default;

  private:
    // The stage layer shown now; null after the last stage.
    Node* layer() const { return _s.stage < kStages ? _s.layers[_s.stage] : nullptr; }
    void addToolTip(const std::string& key, float delay);
    void answerCatch(MyMenuItem* button);
    void select(int i);
    void unselect();
    void endStage();

    State _s;
};

}  // namespace pn
