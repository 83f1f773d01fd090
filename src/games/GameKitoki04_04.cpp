#include "games/GameKitoki04_04.h"

#include "framework/PlayKit.h"

namespace pn {

namespace {  // --- numbers and tables of the game, once ----------------------------------------

using Circle = ActivityChain::Circle;
// The sketch's checkpoints: a 7 x 7 grid, 1 where a point lies.
const std::vector<std::vector<int>> kSketchMask = {
    {0, 0, 1, 1, 1, 0, 0}, {0, 1, 1, 1, 1, 1, 0}, {1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 0}, {0, 1, 1, 1, 1, 0, 0}};
constexpr float kSketchLeft = 128, kSketchTop = 62, kSketchPitch = 56;
constexpr int kSketchSpare = 2;  // checkpoints the child may miss
const Vec2 kSketchCentreFromTop(307, 282);
// The hidden places, y from the top.
const std::vector<Circle> kHidden = {{840, 313, 50}, {607, 174, 50}, {909, 134, 50},
                                     {372, 405, 70}, {766, 71, 50},  {217, 208, 70}};

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

Scene* GameKitoki04_04::createScene() {
    return sceneOf<GameKitoki04_04>();
}

void GameKitoki04_04::addInfo() {
    addItemSheet();
    _s.sketchPoints =
        kit::gridPoints(kSketchMask, kSketchLeft, kSketchTop, kSketchPitch, visibleHeight());
    _s.hiddenPoints = circles(kHidden, true);
}

// --- the steps: jigsaw, sketch, hidden; each with its step sound and instruction ---------------

bool GameKitoki04_04::init() {
    using V = Voice;
    return initChain(
        "Kitoki04_04_EN", [this] { addInfo(); },
        {
            {GameFormatLayer::kJigsaw, [this] { return jigsaw("puzzle_bg.jpg", "puzzle_a_2.jpg"); },
             V::kStepAndInstruction, false, nullptr},
            {GameFormatLayer::kSketch,
             [this] {
                 return sketch("sketch_bg.jpg", "sketch_a_2.png", "sketch_a_1.png",
                               kit::fromTop(kSketchCentreFromTop.x, kSketchCentreFromTop.y),
                               _s.sketchPoints,
                               static_cast<int>(_s.sketchPoints.size()) - kSketchSpare);
             },
             V::kStepAndInstruction, true, nullptr},
            // This game's picture is a .png, unlike the others'.
            {GameFormatLayer::kHidden,
             [this] {
                 return hidden("hidden_bg.png", Color4B(255, 97, 135, 255), "hidden_a_%d.png",
                               _s.hiddenPoints);
             },
             V::kStepAndInstruction, true, nullptr},
        });
}

}  // namespace pn
