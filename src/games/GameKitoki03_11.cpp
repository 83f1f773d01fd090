/*
 * Sets up a chain of five activities from tables and lets ActivityChain run it. addInfo spreads
 * the sketch grid into single points and converts the other tables, leaving the results in _s.
 * init passes addInfo to initChain together with the steps, whose lambdas read those lists when an
 * activity is built. The lists must be filled by then, also because the sketch's goal is worked
 * out from the number of points. The end of an activity passes through endFormat here on its way
 * to the base class.
 */
#include "games/GameKitoki03_11.h"

#include "base/Log.h"

namespace pn {

namespace {  // --- numbers and tables of the game, once ----------------------------------------

using Place = ActivityChain::Place;
using Circle = ActivityChain::Circle;
// The sketch's checkpoints on a grid of pitch 56, in three blocks; each row is its distance
// from the top and its x values.
struct Row {
    float fromTop;
    std::vector<float> xs;
};
// The blocks share one set of heights, 36 plus multiples of 56, but each has its own starting x,
// so a column of one block does not line up with the next. The x values are written out because
// rows can have holes: the last row of block 1 goes from 139 to 251 without 195. The blocks hold
// 35, 52 and 28 points, 115 in all.
const std::vector<Row> kSketchRows = {
    // block 1
    {148, {83, 139, 195, 251}},
    {204, {83, 139, 195, 251, 307}},
    {260, {83, 139, 195, 251, 307}},
    {316, {83, 139, 195, 251, 307}},
    {372, {139, 195, 251, 307, 363}},
    {428, {139, 195, 251, 307}},
    {484, {139, 195, 251, 307}},
    {540, {139, 251, 307}},
    // block 2
    {36, {379, 435, 491, 547, 603}},
    {92, {379, 435, 491, 547, 603, 659}},
    {148, {379, 435, 491, 547, 603, 659}},
    {204, {379, 435, 491, 547, 603, 659}},
    {260, {379, 435, 491, 547, 603}},
    {316, {491, 547}},
    {372, {435, 491, 547, 603}},
    {428, {379, 435, 491, 547, 603, 659}},
    {484, {379, 435, 491, 547, 603, 659}},
    {540, {379, 435, 491, 547, 603, 659}},
    // block 3
    {204, {725, 781, 837, 893, 949}},
    {260, {725, 781, 837, 893}},
    {316, {725, 781, 837, 893}},
    {372, {669, 725, 781, 837, 893}},
    {428, {725, 781, 837, 893}},
    {484, {781, 837, 893}},
    {540, {781, 837, 893}},
};
constexpr int kSketchSpare = 10;  // checkpoints the child may miss
const Vec2 kSketchCentreFromTop(523, 310);
const std::vector<Place> kStickerStarts = {{270, 555}, {426, 555}, {609, 555}, {790, 555}};
const std::vector<Place> kStickerTargets = {{409, 86}, {225, 268}, {843, 293}, {569, 260}};
constexpr const char* kStickerIds = "badc";
// The differences, y from the bottom, in the left picture.
const std::vector<Circle> kWrong = {{127, 562, 50}, {276, 476, 70}, {419, 421, 70},
                                    {210, 322, 50}, {247, 211, 50}, {54, 274, 50}};
// The hidden places, y from the top.
const std::vector<Circle> kHidden = {{218, 280, 50}, {610, 341, 50}, {88, 154, 50},
                                     {931, 174, 70}, {368, 307, 50}, {52, 392, 50}};

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

Scene* GameKitoki03_11::createScene() {
    return sceneOf<GameKitoki03_11>();
}

void GameKitoki03_11::addInfo() {
    addItemSheet();
    _s.wrongPoints = circles(kWrong, false);
    // Each row becomes one place per x, all at the row's height: the first gives (83, 148), (139,
    // 148), (195, 148) and (251, 148). The flat list is needed because placesFromTop takes single
    // places.
    std::vector<Place> sketch;
    for (const Row& row : kSketchRows)
        for (float x : row.xs)
            sketch.push_back({x, row.fromTop});
    _s.sketchPoints = placesFromTop(sketch);
    _s.stickerStartPoints = placesFromTop(kStickerStarts);
    _s.stickerTargetPoints = placesFromTop(kStickerTargets);
    // The flag is true here because this table measures y from the top, while kWrong above
    // measures from the bottom and passes false. Swapping them would mirror the circles
    // vertically.
    _s.hiddenPoints = circles(kHidden, true);
}

// --- the steps: jigsaw, sketch, stickers, spot the difference, hidden --------------------------

bool GameKitoki03_11::init() {
    using V = Voice;
    return initChain(
        "Kitoki03_11_EN", [this] { addInfo(); },
        {
            {GameFormatLayer::kJigsaw, [this] { return jigsaw("puzzle_bg.jpg", "puzzle_a.jpg"); },
             V::kStepAndInstruction, false, nullptr},
            {GameFormatLayer::kSketch,
             [this] {
                 // The goal follows the table: 115 points less 10 spare is 105. It is computed
                 // inside the lambda because the list is still empty until addInfo has run. The
                 // cast comes before the subtraction to keep the arithmetic signed.
                 return sketch("sketch_bg.jpg", "sketch_a_2.png", "sketch_a_1.png",
                               kit::fromTop(kSketchCentreFromTop.x, kSketchCentreFromTop.y),
                               _s.sketchPoints,
                               static_cast<int>(_s.sketchPoints.size()) - kSketchSpare);
             },
             V::kStepAndInstruction, true, nullptr},
            {GameFormatLayer::kSticker,
             [this] {
                 return stickers("sticker_bg.jpg", Color4B(108, 209, 132, 255), "sticker_%c_3.png",
                                 "sticker_%c_2.png", "sticker_%c_1.png", kStickerIds,
                                 _s.stickerStartPoints, _s.stickerTargetPoints);
             },
             V::kStepAndInstruction, true, nullptr},
            // The fuse starts once the pictures have arrived.
            {GameFormatLayer::kWrong,
             [this] { return wrong("wrong_bg_1.jpg", "wrong_bg_2.jpg", _s.wrongPoints); },
             V::kStepAndInstruction, true, &ActivityChain::startWrong},
            {GameFormatLayer::kHidden,
             [this] {
                 return hidden("hidden_bg.jpg", Color4B(255, 98, 134, 255), "hidden_a_%d.png",
                               _s.hiddenPoints);
             },
             V::kStepAndInstruction, true, nullptr},
        });
}

// The override adds a log line and must still pass the activity on, as the base class's own
// endFormat does not run by itself once it is overridden.
void GameKitoki03_11::endFormat(GameFormatLayer* activity) {
    log("endFormat");
    ActivityChain::endFormat(activity);
}

}  // namespace pn
