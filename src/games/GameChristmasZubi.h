// Christmas picture and sticker game: four characters visited in random order; for each, four
// touches bring the parts of its Christmas picture to life, then three stickers go onto their
// outlines and a card is won.
#pragma once

#include <string>
#include <vector>

#include "base/RefContainers.h"
#include "framework/GameScene.h"
#include "framework/PlayKit.h"

namespace pn {

class SkeletonAnimation;
class Sprite;

class GameChristmasZubi : public GameScene {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameChristmasZubi)
    ~GameChristmasZubi() override;
    bool init() override;
    std::string getDescription() const override { return "GameChristmasZubi"; }

    // Sequence codes of kitokiCallBack.
    enum Code {
        kPartTouched = 1,
        kPartAnimated = 2,
        kPictureDone = 3,
        kToStickers = 4,
        kToPicture = 5,
        kCardWon = 100,
    };
    // The track a touched part plays its animation on; only its end moves the picture on.
    static constexpr int kTouchTrack = 2;
    enum StickerMark { kPlaced = 0, kToPlace = 1 };
    static constexpr int kVisits = 4;
    static constexpr int kSteps = 4;
    static constexpr int kStickers = 3;
    static constexpr int kArrowZ = 999;
    static constexpr float kSnapReach = 50;
    // Node names: the active parts are "step1" to "step4", the stickers "piece1" to "piece3" and
    // their outlines "outline1" to "outline3".

    // What the game holds, shaped like its description; read-only for tests and tools.
    struct State {
        bool picturePhase = true;
        int stage = 1;  // the running visit, 1 to 4
        int step = 1;   // the part to touch next, 1 to 4
        int stickers = 0;
        std::vector<int> visitOrder;
        std::vector<std::string> keys;
        Node* pictureLayer = nullptr;
        Node* stickerLayer = nullptr;
        Sprite* arrow = nullptr;
        RefVector<SkeletonAnimation> activeParts;
        RefVector<Sprite> pieces;
        RefVector<Sprite> copies;
        RefVector<Sprite> outlines;
        kit::DragHold drag;
    };
    const State& state() const { return _s; }
    // The character of the running visit and its key.
    int character() const;
    std::string key() const;
    // The touch region of the running visit's step, in scene points.
    Rect touchRegion(int step) const;

    void gameBegin() override;
    void initGame();
    void makeFirstBg();
    void makeSecondBg();
    void playGame(PlayTouch kind) override;
    void kitokiCallBack(int code);
    void endGame();

  protected:
    GameChristmasZubi() = default;

  private:
    void pictureTouch(PlayTouch kind, const Vec2& at);
    void partTouched();
    void partAnimated();
    void stickerTouch(PlayTouch kind, const Vec2& at);
    void snapSticker(size_t i);
    void letGoSticker();
    void forgetParts();
    void bounceArrow(const Vec2& at);
    Node* openingPicture() const;

    State _s;
};

}  // namespace pn
