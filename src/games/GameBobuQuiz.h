// The bus quiz, eight numbered variants sharing one game directory: a title screen with a start
// button, then a question read over a picture with an empty answer place; the child drags the
// right one of three candidates from the bar onto it. Touching the picture replays the question.
// The quiz has its own ending screen, which leaves after 12 s or on a touch after 5 s.
#pragma once

#include <string>

#include "base/RefContainers.h"
#include "framework/GameFormatLayer.h"
#include "framework/GameScene.h"
#include "framework/PointNode.h"

namespace pn {

class StickerLayer;
class MenuItem;

class GameBobuQuiz : public GameScene, public GameFormatLayerDelegate {
  public:
    // Quiz n (1 to 8). Stores "BobuQuiz" as the content key first, so every variant reads the
    // one shared game directory.
    static Scene* createSceneWithNo(int n);
    // The quiz of the stored content key.
    static Scene* createScene();
    // The quiz a content key names: "BobuQuiz_05" is quiz 5; any other key is quiz 1.
    static int quizNumber(const std::string& contentKey);
    static GameBobuQuiz* create();
    bool initWithNo(int n);
    std::string getDescription() const override { return "GameBobuQuiz"; }

    static constexpr int kQuizCount = 8;
    static constexpr int kCandidates = 3;
    // The placed look of the right candidate.
    static constexpr int kRightTag = 123;
    static constexpr const char* kPackageKey = "BobuQuiz";
    static constexpr float kExitAfter = 12;
    static constexpr float kTouchExitAfter = 5;

    struct Quiz {
        int right;           // the right candidate, 1 to 3
        const char* marker;  // the answer place's outline
        Vec2 place;          // the answer place, from the top of the screen
    };
    static const Quiz& quiz(int n);

    struct State {
        Node* playLayer = nullptr;
        RefVector<PointNode> startPlaces;
        RefVector<PointNode> targetPlaces;
        int quizIndex = 0;
        int questionSound = -1;
        bool endingTouchEnabled = false;
        Node* openingLayer = nullptr;
        Node* endingLayer = nullptr;
        MenuItem* startButton = nullptr;
        MenuItem* endingButton = nullptr;
    };
    const State& state() const { return _s; }
    StickerLayer* stickers() const;

    void addInfo();
    void gameBegin() override;
    void makeOpening();
    void startCallBack(Ref* item);
    void initGame();
    void makeBg();
    void makeEnding();
    void callBackWithNo(int n);
    void playBackground();
    void setLayerTouchEnable();
    void finishPlayEffects() override;
    void actionFormat(Node* node) override;
    void endFormat(GameFormatLayer* layer) override;
    void endingTouch(Ref* item);
    void endingTouchEnable();

  protected:
    GameBobuQuiz() = default;

  private:
    std::string quizFile(const char* format) const;
    void playQuestionSound(const std::string& path);
    State _s;
};

}  // namespace pn
