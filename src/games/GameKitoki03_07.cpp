/*
 * Describes a chain of four activities as data and leaves the running of it to ActivityChain.
 * addInfo turns the coordinate tables into the point lists kept in _s, and init hands initChain
 * both that function and an ordered list of steps. Each step carries a lambda that builds its
 * activity and reads the lists only when it is called. The lists therefore have to be filled
 * before a sketch, hidden or sticker step is built.
 */
#include "games/GameKitoki03_07.h"

namespace pn {

namespace {  // --- numbers and tables of the game, once ----------------------------------------

using Place = ActivityChain::Place;
using Circle = ActivityChain::Circle;
// The sketch's checkpoints along the picture's outline, y from the top.
const std::vector<Place> kSketch = {
    {269, 66},  {349, 62},  {500, 67},  {331, 119}, {423, 103}, {512, 121}, {582, 67},  {381, 135},
    {463, 140}, {326, 173}, {380, 190}, {438, 187}, {497, 179}, {311, 226}, {362, 241}, {421, 239},
    {478, 233}, {534, 224}, {608, 195}, {606, 250}, {556, 274}, {500, 282}, {447, 287}, {393, 288},
    {339, 290}, {287, 277}, {233, 278}, {233, 336}, {336, 345}, {390, 344}, {444, 340}, {499, 336},
    {557, 336}, {346, 400}, {402, 396}, {459, 392}, {512, 388}, {566, 386}, {335, 453}, {390, 450},
    {444, 444}, {497, 439}, {555, 434}, {367, 498}, {427, 496}, {484, 490}, {540, 487}, {478, 579},
    {512, 536}, {572, 530}, {595, 478}, {607, 423}, {621, 368}, {618, 315}, {665, 274}, {720, 281},
    {672, 325}, {726, 334}, {675, 379}, {662, 431}, {652, 483}, {727, 389}, {715, 444}, {782, 336},
    {783, 392}, {834, 371}, {468, 444}, {823, 431}, {705, 497}, {757, 497}, {811, 488}};
// The table above holds 71 checkpoints, so the goal leaves 71 - 69 = 2 to spare. It is a fixed
// number and does not follow the table when points are added or taken out.
constexpr int kSketchGoal = 69;
const Vec2 kSketchCentreFromTop(523, 310);
// The hidden places, y from the bottom.
const std::vector<Circle> kHidden = {{405, 182, 50}, {967, 355, 100}, {117, 352, 70},
                                     {745, 330, 50}, {189, 544, 50},  {631, 512, 50}};
const std::vector<Place> kStickerStarts = {{270, 555}, {426, 555}, {609, 555}, {790, 555}};
const std::vector<Place> kStickerTargets = {{694, 330}, {505, 371}, {867, 346}, {308, 247}};
// One letter for each of the four starts and four targets, so the three must keep the same length.
// A letter fills the %c in the sticker picture names, as in sticker_c_3.png.
constexpr const char* kStickerIds = "cbda";

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

Scene* GameKitoki03_07::createScene() {
    return sceneOf<GameKitoki03_07>();
}

void GameKitoki03_07::addInfo() {
    addItemSheet();
    _s.sketchPoints = placesFromTop(kSketch);
    // The false says that y is already measured from the bottom. The other three tables measure
    // from the top and go through placesFromTop instead.
    _s.hiddenPoints = circles(kHidden, false);
    _s.stickerStartPoints = placesFromTop(kStickerStarts);
    _s.stickerTargetPoints = placesFromTop(kStickerTargets);
}

// --- the steps: jigsaw, sketch, hidden, stickers; each speaks its own instruction --------------

bool GameKitoki03_07::init() {
    using V = Voice;
    // The order of the entries is the order of the steps. The lambdas capture this and look at _s
    // late, so listing them here before the points exist does no harm.
    return initChain(
        "Kitoki03_07_EN", [this] { addInfo(); },
        {
            {GameFormatLayer::kJigsaw, [this] { return jigsaw("puzzle_bg.jpg", "puzzle_a.jpg"); },
             V::kOwn, false, nullptr},
            {GameFormatLayer::kSketch,
             [this] {
                 return sketch("sketch_bg.jpg", "sketch_a_2.png", "sketch_a_1.png",
                               kit::fromTop(kSketchCentreFromTop.x, kSketchCentreFromTop.y),
                               _s.sketchPoints, kSketchGoal);
             },
             V::kOwn, true, nullptr},
            {GameFormatLayer::kHidden,
             [this] {
                 return hidden("hidden_bg.jpg", Color4B(255, 241, 59, 255), "hidden_a_%d.png",
                               _s.hiddenPoints);
             },
             V::kOwn, true, nullptr},
            {GameFormatLayer::kSticker,
             [this] {
                 return stickers("sticker_bg.jpg", Color4B(255, 98, 134, 255), "sticker_%c_3.png",
                                 "sticker_%c_2.png", "sticker_%c_1.png", kStickerIds,
                                 _s.stickerStartPoints, _s.stickerTargetPoints);
             },
             V::kOwn, true, nullptr},
        });
}

}  // namespace pn
