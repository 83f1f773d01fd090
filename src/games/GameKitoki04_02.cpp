/*
 * Describes a chain of three activities as data and leaves the running of it to ActivityChain.
 * init hands initChain a name, the addInfo callback and the list of steps, each with its kind, a
 * builder lambda and its voice setting. The builders read the sticker points from _s when they are
 * called, so addInfo must have filled them by then.
 */
#include "games/GameKitoki04_02.h"

namespace pn {

namespace {  // --- numbers and tables of the game, once ----------------------------------------

using Place = ActivityChain::Place;
// Sticker places, y from the top of the screen; start i pairs with target i.
const std::vector<Place> kStarts0 = {{116, 554}, {239, 554}, {422, 554}, {584, 554},
                                     {677, 554}, {800, 554}, {926, 554}};
const std::vector<Place> kTargets0 = {{365, 160}, {671, 157}, {517, 195}, {359, 375},
                                      {665, 379}, {518, 307}, {517, 383}};
const std::vector<Place> kStarts1 = {{168, 555}, {308, 555}, {463, 555},
                                     {619, 555}, {753, 555}, {852, 555}};
const std::vector<Place> kTargets1 = {{336, 338}, {741, 210}, {452, 197},
                                      {591, 195}, {74, 275},  {958, 273}};
// The stickers of each activity, in bar order.
constexpr const char* kStickerIds0 = "1234567";
// Letter i goes with start i and target i: sticker 3 comes first, from (168, 555) to (336, 338),
// and sticker 1 last, from (852, 555) to (958, 273). A change of order has to be made in all three
// tables.
constexpr const char* kStickerIds1 = "345621";
// The jigsaw, the last step.
constexpr const char* kJigsawBackground = "puzzle_bg.jpg";
constexpr const char* kJigsawPicture = "puzzle_b_1.jpg";

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

Scene* GameKitoki04_02::createScene() {
    return sceneOf<GameKitoki04_02>();
}

void GameKitoki04_02::addInfo() {
    addItemSheet();
    _s.stickerStartPoints[0] = placesFromTop(kStarts0);
    _s.stickerStartPoints[1] = placesFromTop(kStarts1);
    _s.stickerTargetPoints[0] = placesFromTop(kTargets0);
    _s.stickerTargetPoints[1] = placesFromTop(kTargets1);
    // The last step passes the same two constants to jigsaw, which keeps this early call and the
    // later build on the same pictures.
    jigsawAhead(kJigsawBackground, kJigsawPicture);
}

// --- the steps: stickers, stickers, jigsaw -----------------------------------------------------

bool GameKitoki04_02::init() {
    using V = Voice;
    return initChain(
        "Kitoki04_02_EN", [this] { addInfo(); },
        {
            {GameFormatLayer::kSticker,
             [this] {
                 return stickers("a_sticker_bg.jpg", Color4B(96, 98, 97, 255), "a_sticker_d_%c.png",
                                 "a_sticker_a_%c.png", "a_sticker_b_%c.png", kStickerIds0,
                                 _s.stickerStartPoints[0], _s.stickerTargetPoints[0]);
             },
             V::kStepSound, true, nullptr},
            {GameFormatLayer::kSticker,
             [this] {
                 // Point lists with index 1 belong to kStickerIds1: six letters, six starts and
                 // six targets, against seven of each in the first step.
                 return stickers("b_sticker_bg.jpg", Color4B(255, 251, 69, 255),
                                 "b_sticker_d_%c.png", "b_sticker_b_%c.png", "b_sticker_c_%c.png",
                                 kStickerIds1, _s.stickerStartPoints[1], _s.stickerTargetPoints[1]);
             },
             V::kStepSound, true, nullptr},
            // The jigsaw speaks its own instruction.
            {GameFormatLayer::kJigsaw, [this] { return jigsaw(kJigsawBackground, kJigsawPicture); },
             V::kOwn, true, nullptr},
        });
}

}  // namespace pn
