// Princess game: the child picks one of five figures on a title screen, the host plays that
// character's video, a narrated scene follows in which tapping figures animates them, then the
// child chooses the good or the bad item: the good one ends the game, the bad one makes the
// character cry and leads back to the title.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/RefContainers.h"
#include "framework/GameScene.h"
#include "skeleton/SkeletonAnimation.h"

namespace pn {

class Menu;

// One selectable character: its key in file names and the places of its figures in the two
// scenes after the video.
class GameFimmaPrincessInfo : public Ref {
  public:
    static GameFimmaPrincessInfo* create(const std::string& key, std::vector<Vec2> scene1,
                                         std::vector<Vec2> scene2);
    std::string key;
    std::vector<Vec2> scene1Places;
    std::vector<Vec2> scene2Places;
};

class GameFimmaPrincess : public GameScene {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameFimmaPrincess)
    ~GameFimmaPrincess() override;
    bool init() override;
    std::string getDescription() const override { return "GameFimmaPrincess"; }

    enum Step { kTitle = 0, kVideo = 1, kFirstScene = 2, kChoice = 3 };
    enum Code { kNextStep = 0, kBackToTitle = 30, kTouchOn = 100 };
    enum Choice { kGood = 0, kBad = 1 };
    static constexpr int kCharacters = 5;
    static constexpr int kStepLayers = 5;
    static constexpr float kHoverScale = 1.2f;

    struct State {
        int step = kTitle;
        int hovered = -1;   // index in `skeletons` of the title figure under the finger
        int selected = -1;  // index in `characters`
        int smileSound = -1, extraSmileSound = -1;
        bool waitingForVideo = false;  // between the host's video call and its end
        bool closingLine = false;      // the ending's character line is the narration playing
        Node* stepLayers[kStepLayers] = {};
        Menu* choiceMenu = nullptr;
        RefVector<GameFimmaPrincessInfo> characters;
        RefVector<SkeletonAnimation> skeletons;  // the figures of the current step
    };
    const State& state() const { return _s; }

    // The princess scene a video end reaches: the latest one initialised and still alive.
    static GameFimmaPrincess* current();

    void addInfo();
    void gameBegin() override;
    void initGame();
    void makeBg(int step);
    void playGame(PlayTouch kind) override;
    void callBackWithNo(int code);
    void goodMenuCallBack(Ref* item);
    void finishPlayEffects() override;
    void endingNarration() override;
    void endVideo();
    void endGame();

  protected:
    GameFimmaPrincess() = default;

  private:
    const std::string& key() const;
    // A character voice; "dalidali" speaks through the files named "dalidalie".
    static std::string voice(const std::string& key, const std::string& what);
    std::string keyed(const char* format, char letter = 0) const;
    Sprite* stepPicture(const std::string& file);
    void addFigures(Node* picture, const std::vector<Vec2>& places, int scene);
    void fadeFromBlack(Node* layer, std::function<void()> then);
    std::string caption() const;
    void hover(const Vec2& at);
    void pick();
    void tapFigure(const Vec2& at);

    State _s;
};

}  // namespace pn
