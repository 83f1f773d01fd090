/*
 * Runs a sticker picture and then a colouring, with one layer per step and _s.stepIndex telling
 * which is current. gameBegin makes both layers and makeBg fills the current one. The sticker
 * activity reports to actionFormat, which makes the friends cheer, and to endFormat, which goes
 * through callBack: the colouring is built underneath, the stickers fade, and then the colouring
 * is opened for play. The colouring's own endFormat ends the game. The pointers in _s do not own
 * their nodes, so retire clears them as it removes a layer.
 */
#include "games/GameKitoki03_03.h"

#include "base/Clock.h"
#include "core/Action.h"
#include "framework/PlayKit.h"
#include "framework/SketchLayer.h"
#include "framework/StickerLayer.h"
#include "nodes/SpriteFrameCache.h"
#include "skeleton/SkeletonAnimation.h"

namespace pn {

namespace {  // --- numbers and tables of the game, once ----------------------------------------

using FromTop = Vec2;  // y from the top of the screen
// Six starts, matching the six targets and the six characters of kStickerIds; a new sticker needs
// an entry in all three.
const std::vector<kit::Place> kStickerStarts = {{107, 552}, {248, 552}, {389, 552},
                                                {520, 552}, {627, 552}, {823, 552}};
const std::vector<kit::Place> kStickerTargets = {{231, 165}, {512, 343}, {338, 329},
                                                 {680, 328}, {787, 165}, {508, 144}};
constexpr const char* kStickerIds = "123456";
const Color4B kBarColour(246, 87, 117, 255);
// The friends on the sticker picture, y from the top.
const char* const kFriendFiles[2] = {"sticker_d", "sticker_e"};
const FromTop kFriendsAt[2] = {{118, 343}, {893, 365}};

// The colouring's checkpoints: an 8 x 14 grid, 1 where a point lies.
const std::vector<std::vector<int>> kSketchMask = {
    {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0},
    {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0}};
constexpr float kSketchLeft = 148, kSketchTop = 179, kSketchPitch = 56;
// The mask holds 98 ones, so makeColouring asks for 98 - 5 = 93 checkpoints.
constexpr int kSketchSpare = 5;  // checkpoints the child may miss
const FromTop kColouringCentre(512, 368);

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

Scene* GameKitoki03_03::createScene() {
    return sceneOf<GameKitoki03_03>();
}

bool GameKitoki03_03::init() {
    if (!initFrame("Kitoki03_03_EN")) return false;
    Clock::seedRandom();
    // The points must be ready before the opening scene, because play can begin from there and
    // both activities are built from them.
    addInfo();
    initOpeningScene(nullptr, "");  // play starts at once
    return true;
}

void GameKitoki03_03::addInfo() {
    addGameSheet("data_item");
    _s.stickerStartPoints = kit::placesFromTop(kStickerStarts, _winH);
    _s.stickerTargetPoints = kit::placesFromTop(kStickerTargets, _winH);
    _s.sketchPoints = kit::gridPoints(kSketchMask, kSketchLeft, kSketchTop, kSketchPitch, _winH);
}

void GameKitoki03_03::gameBegin() {
    // The layers have to exist first, since makeBg adds the activity to one of them.
    initGame();
    makeBg();
}

void GameKitoki03_03::initGame() {
    _s.stepIndex = kStickers;
    // Both layers are made at the start and in the same place, so the colouring can be built
    // behind the stickers while they are still shown.
    for (int step : {kStickers, kColouring}) {
        _s.stepLayers[step] = Layer::create();
        addChild(_s.stepLayers[step], step == kStickers ? 2 : 1);  // the stickers on top
    }
}

void GameKitoki03_03::makeBg() {
    if (_s.stepIndex == kStickers)
        makeStickers();
    else
        makeColouring();
}

// --- step 1: stickers, with two cheering friends -----------------------------------------------

void GameKitoki03_03::makeStickers() {
    playEffectsDelayed({_gameDir + "narr_1.mp3"}, 1, 1);
    Sprite* background = kit::pictureOrEmpty(_gameDir + "sticker_bg.jpg");
    // who indexes the tables alike: kFriendE, 1, takes "sticker_e", the place (893, 365), cheer
    // track 3 and cheerSkeletons[1].
    for (int who : {kFriendD, kFriendE}) {
        const std::string base = _gameDir + kFriendFiles[who];
        auto* figure = SkeletonAnimation::createWithJsonFile(base + ".json", base + ".atlas", 1);
        // A friend that fails to load leaves its slot null; actionFormat, cheerEnded and retire
        // test for that, so the game goes on without it.
        if (!figure) continue;
        figure->setPosition(kit::fromTop(kFriendsAt[who].x, kFriendsAt[who].y));
        figure->setAnimation(0, "1", true);
        // Their own listener: the ends of their tracks are no codes of the game.
        figure->setEndListener(
            [this, who](TrackEntry* entry) { cheerEnded(who, entry->getTrackIndex()); });
        background->addChild(figure);
        _s.cheerSkeletons[who] = figure;
    }

    kit::StickerSprites sprites = kit::stickerSprites("sticker_a_%c.png", "sticker_f_%c.png",
                                                      "sticker_b_%c.png", kStickerIds);
    auto* stickers =
        StickerLayer::create(background, kBarColour, sprites.bar, sprites.placed, sprites.outlines,
                             _s.stickerStartPoints, _s.stickerTargetPoints);
    if (!stickers) return;
    stickers->setDelegate(this);
    stickers->setActionCallBack();
    stickers->setTag(0);
    stickers->setPlayEnable(true, false);
    _s.stepLayers[kStickers]->addChild(stickers);
}

void GameKitoki03_03::actionFormat(Node* node) {
    // The activity's completion signal is no placed sticker.
    if (!node || node->getTag() == StickerLayer::kAllPlacedTag) return;
    // Both friends cheer for one sticker. The setup pose comes first so that nothing an earlier
    // animation changed stays in the new one; "2" then runs on tracks 2 and 3 while the loop on
    // track 0 keeps going.
    for (int who : {kFriendD, kFriendE}) {
        if (SkeletonAnimation* figure = _s.cheerSkeletons[who]) {
            figure->setToSetupPose();
            figure->setAnimation(kCheerTracks[who], "2", false);
        }
    }
    const std::string lang = _isEnglish ? "_EN" : "";
    playEffect("minigame_assets/sound/character" + lang + "/zubi_yaho.mp3");
    playEffect("minigame_assets/sound/character" + lang + "/wumba_thanks.mp3");
}

void GameKitoki03_03::cheerEnded(int who, int track) {
    // For kFriendD an end on track 2 passes and starts the rest on track 1000. That rest ends with
    // 1000, which is not 2, so it does not start itself again.
    if (track != kCheerTracks[who]) return;  // track 0 loops on; the rest's end is ignored
    SkeletonAnimation* figure = _s.cheerSkeletons[who];
    if (!figure) return;
    figure->setToSetupPose();
    figure->setAnimation(kRestTrack, "1", false);
}

// --- step 2: colouring -------------------------------------------------------------------------

void GameKitoki03_03::makeColouring() {
    auto* colouring = SketchLayer::create(
        kit::pictureOrEmpty(_gameDir + "color_bg.jpg"), kit::frameOrEmpty("color_a_2.png"),
        kit::frameOrEmpty("color_a_1.png"), kit::fromTop(kColouringCentre.x, kColouringCentre.y),
        _s.sketchPoints, static_cast<int>(_s.sketchPoints.size()) - kSketchSpare);
    if (!colouring) return;
    colouring->setDelegate(this);
    // callBack finds the colouring again by this tag. It is not enabled here, because the stickers
    // still lie over it.
    colouring->setTag(0);
    _s.stepLayers[kColouring]->addChild(colouring);  // played once the stickers have faded
}

// --- hand-over and end -------------------------------------------------------------------------

void GameKitoki03_03::endFormat(GameFormatLayer* activity) {
    // Both activities end here and stepIndex tells them apart: 0 means the stickers are done, 1
    // the colouring.
    if (_s.stepIndex < kColouring) {
        callBack(activity, kHandOver);
        return;
    }
    kit::after(_s.stepLayers[kColouring], 1, [this] {
        // The ending is set up before the colouring layer goes.
        endGame();
        retire(kColouring);
    });
}

void GameKitoki03_03::callBack(Node*, int code) {
    if (code == kHandOver) {
        if (_s.stepIndex != kStickers) return;  // one hand-over only
        Node* stickers = _s.stepLayers[kStickers];
        // A wait of 2 s is followed by a fade of 2 s. The CallFunc that starts the fade takes no
        // time itself, so a delay of the same length holds the sequence until the fade is over;
        // the colouring opens about 4 s after the hand-over.
        stickers->runAction(
            Sequence::create(DelayTime::create(kFadeDelay),
                             CallFunc::create([stickers] { fadeAll(stickers, true, kFadeTime); }),
                             DelayTime::create(kFadeTime), CallFunc::create([this, stickers] {
                                 // retire comes last because it removes the layer this sequence
                                 // runs on.
                                 callBack(stickers, kColouringUncovered);
                                 retire(kStickers);
                             })));
        // The index moves on before the fade has begun: makeBg reads it to build the colouring,
        // the test above uses it to refuse a second hand-over, and kColouringUncovered uses it
        // later to find the layer to enable.
        _s.stepIndex = kColouring;
        makeBg();
        return;
    }
    if (code == kColouringUncovered) {
        playEffects({_gameDir + "narr_2.mp3"}, 1);
        if (Node* step = _s.stepLayers[_s.stepIndex])
            if (auto* colouring = dynamic_cast<GameFormatLayer*>(step->getChildByTag(0)))
                colouring->setPlayEnable(true, false);
    }
}

void GameKitoki03_03::retire(int step) {
    Node* layer = _s.stepLayers[step];
    // The slot is cleared before the removal, so a later call with the same step finds null and
    // removes nothing.
    _s.stepLayers[step] = nullptr;
    if (step == kStickers) {
        // The friends go with the sticker picture; their listeners must not outlive us.
        for (SkeletonAnimation*& figure : _s.cheerSkeletons) {
            if (figure) figure->setEndListener(nullptr);
            figure = nullptr;
        }
    }
    if (layer) layer->removeFromParent();
}

void GameKitoki03_03::endGame() {
    initEndingScene(kit::pictureOrEmpty(_gameDir + "ed.jpg"), nullptr, "");
}

}  // namespace pn
