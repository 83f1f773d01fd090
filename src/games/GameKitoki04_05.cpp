#include "games/GameKitoki04_05.h"

namespace pn {

namespace {  // --- numbers and tables of the game, once ----------------------------------------

using Place = ActivityChain::Place;
// Sticker places, y from the top of the screen; start i pairs with target i.
const std::vector<Place> kStarts0 = {{121, 554}, {268, 554}, {436, 555},
                                     {586, 554}, {745, 554}, {896, 554}};
const std::vector<Place> kTargets0 = {{424, 363}, {606, 74},  {721, 410},
                                      {207, 117}, {852, 148}, {627, 245}};
const std::vector<Place> kStarts1 = {{189, 555}, {371, 554}, {524, 555}, {694, 555}, {875, 555}};
const std::vector<Place> kTargets1 = {{312, 335}, {701, 316}, {509, 146}, {869, 257}, {164, 242}};
// The stickers of each activity, in bar order.
constexpr const char* kStickerIds0 = "bdfaec";
constexpr const char* kStickerIds1 = "bdcea";
// The jigsaw, the last step.
constexpr const char* kJigsawBackground = "puzzle_bg.jpg";
constexpr const char* kJigsawPicture = "puzzle_b_1.jpg";

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

Scene* GameKitoki04_05::createScene() {
    return sceneOf<GameKitoki04_05>();
}

void GameKitoki04_05::addInfo() {
    addItemSheet();
    _s.stickerStartPoints[0] = placesFromTop(kStarts0);
    _s.stickerStartPoints[1] = placesFromTop(kStarts1);
    _s.stickerTargetPoints[0] = placesFromTop(kTargets0);
    _s.stickerTargetPoints[1] = placesFromTop(kTargets1);
    jigsawAhead(kJigsawBackground, kJigsawPicture);
}

// --- the steps: stickers, stickers, jigsaw -----------------------------------------------------

bool GameKitoki04_05::init() {
    using V = Voice;
    return initChain(
        "Kitoki04_05_EN", [this] { addInfo(); },
        {
            // The English variant opens with the step sound alone.
            {GameFormatLayer::kSticker,
             [this] {
                 return stickers("1_sticker_bg.jpg", Color4B(255, 142, 69, 255),
                                 "1_sticker_%c_3.png", "1_sticker_%c_2.png", "1_sticker_%c_1.png",
                                 kStickerIds0, _s.stickerStartPoints[0], _s.stickerTargetPoints[0]);
             },
             V::kStepAndInstructionKoreanOnly, true, nullptr},
            {GameFormatLayer::kSticker,
             [this] {
                 return stickers("2_sticker_bg.jpg", Color4B(255, 69, 149, 255),
                                 "2_sticker_%c_3.png", "2_sticker_%c_2.png", "2_sticker_%c_1.png",
                                 kStickerIds1, _s.stickerStartPoints[1], _s.stickerTargetPoints[1]);
             },
             V::kStepAndInstruction, true, nullptr},
            {GameFormatLayer::kJigsaw, [this] { return jigsaw(kJigsawBackground, kJigsawPicture); },
             V::kStepAndInstruction, true, nullptr},
        });
}

}  // namespace pn
