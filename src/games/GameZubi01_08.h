// Cookie sharing and adding game: cookies shared fairly onto two plates, then three sums answered
// with picture buttons.
#pragma once

#include <string>
#include <vector>

#include "base/RefContainers.h"
#include "framework/GameScene.h"
#include "framework/PlayKit.h"
#include "nodes/Sprite.h"
#include "skeleton/SkeletonAnimation.h"

namespace pn {

class ToolTipNode;

class GameZubi01_08 : public GameScene {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameZubi01_08)
    bool init() override;
    std::string getDescription() const override { return "GameZubi01_08"; }

    enum Phase { kSharing = 0, kAnswering = 1, kBlocked = 2 };
    static constexpr int kStripTag = 128;
    static constexpr int kCookieTag = 5;  // a cookie on the tray
    static constexpr int kLeftPlateTag = 11, kRightPlateTag = 12;
    static constexpr int kTalkActionTag = 654;
    static constexpr int kQuestions = 3;
    static constexpr const char* kAnswerName = "answer";  // the button of the right answer
    static constexpr const char* kChoiceName = "choice";  // the others

    struct Fact {
        int a, b;
        int sum() const { return a + b; }
    };
    // The ordered pairs of positive numbers with a sum of at most 6, by a then b.
    static const std::vector<Fact>& facts();

    struct State {
        int phase = kBlocked;
        int k = 2;               // cookies each character gets
        int counts[2] = {0, 0};  // on the left and right plates
        int rightAnswers = 0;
        int questionNumber = 0;
        std::vector<int> kinds;  // picture kind of each question
        int fact = 0;
        int heldCookie = -1;  // index in cookies
        Sprite* dragCopy = nullptr;
        Sprite* heldButton = nullptr;
        Vec2 touchStart;
        int narrationId = -1, helloId = -1;
        Node* sharingLayer = nullptr;
        Node* addingLayer = nullptr;
        ToolTipNode* tooltip = nullptr;
        RefVector<Sprite> cookies;
        SkeletonAnimation* characters[2] = {};
        SkeletonAnimation* figure = nullptr;
        Sprite* plates[2] = {};
        Sprite* pictures[3] = {};
        Sprite* digits[3] = {};
        RefVector<Sprite> buttons;
        Sprite* wrongMark = nullptr;
        Node* strips[2] = {};
    };
    const State& state() const { return _s; }
    const Fact& currentFact() const { return facts().at(static_cast<size_t>(_s.fact)); }

    void gameBegin() override;
    void initGame();
    void makeQuestion();
    void makeAnswer(int kind, int fact);
    void nextScene();
    void playZubiSnd();
    void playGame(PlayTouch kind) override;
    void endGame();

  protected:
    GameZubi01_08() = default;

  private:
    void buildSharing();
    void buildAdding();
    void dealCookies();
    void shareTouch(PlayTouch kind, const Vec2& at);
    void dropCookie();
    void putOnPlate(int side);
    void endSharing();
    void answerTouch(PlayTouch kind, const Vec2& at);
    void answerRight();
    void answerWrong(Sprite* button);
    void stopTalk();
    void fadeAnswers(bool in, float duration);
    bool holdsSomething() const { return _s.dragCopy || _s.heldButton; }

    State _s;
};

}  // namespace pn
