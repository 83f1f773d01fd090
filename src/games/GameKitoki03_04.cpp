/*
 * Runs a sticker picture and then a jigsaw, each in its own layer, with the jigsaw's layer waiting
 * one screen width to the right. Placed stickers arrive in actionFormat, which tells them apart by
 * tag. When an activity ends, endFormat gives kit::endStep the callbacks that build the next step,
 * end the game or hand over through callBack. The hand-over slides both layers left, retires the
 * old one and enables the new activity. _s.stepIndex selects the layer and the activity
 * throughout.
 */
#include "games/GameKitoki03_04.h"

#include <cstdio>

#include "base/Clock.h"
#include "core/Action.h"
#include "framework/Jigsaw_PuzzleLayer.h"
#include "framework/PlayKit.h"
#include "framework/StickerLayer.h"
#include "nodes/Animation.h"
#include "nodes/SpriteFrameCache.h"

namespace pn {

namespace {  // --- numbers and tables of the game, once ----------------------------------------

constexpr int kStickerCount = 6;
const float kStartX[kStickerCount] = {169, 335, 465, 587, 722, 878};
// The six start places share this y; kStartX holds just their x.
constexpr float kStartFromTop = 555;
// From the top of the screen.
const Vec2 kTargets[kStickerCount] = {{670, 392}, {512, 125}, {853, 302},
                                      {721, 164}, {96, 186},  {336, 297}};
const Vec2 kThanksCharacterAt(885, 303);  // from the top
// Black at alpha 153 of 255, which is 60 percent opaque.
const Color4B kBarColour(0, 0, 0, 153);
// The jigsaw, the last step.
constexpr const char* kJigsawBackground = "puzzle_bg.jpg";
constexpr const char* kJigsawPicture = "puzzle_b_1.jpg";

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

Scene* GameKitoki03_04::createScene() {
    return sceneOf<GameKitoki03_04>();
}

bool GameKitoki03_04::init() {
    if (!initFrame("Kitoki03_04_EN", {.itemSlots = 0, .opNarrations = 2})) return false;
    Clock::seedRandom();
    addInfo();
    // These are the two pictures makeJigsaw loads later; the shared constants keep the names the
    // same in both places.
    Jigsaw_PuzzleLayer::decodeAhead({_gameDir + kJigsawBackground, _gameDir + kJigsawPicture});
    initOpeningScene(kit::pictureOrEmpty(_gameDir + "op.jpg"), "");
    return true;
}

void GameKitoki03_04::addInfo() {
    addGameSheet("data_item");
    // Emptied first, so that a repeated call leaves six points in each list and not twelve.
    _s.stickerStartPoints.clear();
    _s.stickerTargetPoints.clear();
    for (int i = 0; i < kStickerCount; ++i) {
        _s.stickerStartPoints.pushBack(
            PointNode::createWithPos(kit::fromTop(kStartX[i], kStartFromTop)));
        _s.stickerTargetPoints.pushBack(
            PointNode::createWithPos(kit::fromTop(kTargets[i].x, kTargets[i].y)));
    }
    // The frames are looked up by name, so the sheet has to be loaded by now. Two frames at 0.3 s
    // make a cycle of 0.6 s. The cache keeps the animation under kDanceAnimation, where
    // actionFormat fetches it.
    auto* dance = Animation::create();
    dance->addSpriteFrameWithName("sticker_a_1.png");
    dance->addSpriteFrameWithName("sticker_a_2.png");
    dance->setDelayPerUnit(0.3f);
    AnimationCache::getInstance()->addAnimation(dance, kDanceAnimation);
}

void GameKitoki03_04::gameBegin() {
    initGame();
    makeBg();
}

void GameKitoki03_04::initGame() {
    _s.stepIndex = kStickers;
    // The loop variable is a reference to the slot, so each new layer is stored in _s. Both start
    // at x = _winW and the sticker layer then goes back to 0; the later move by -_winW brings the
    // jigsaw's layer exactly to 0.
    for (auto*& layer : _s.stepLayers) {
        layer = Layer::create();
        layer->setPosition(_winW, 0);
        addChild(layer);
    }
    _s.stepLayers[kStickers]->setPositionX(0);
}

void GameKitoki03_04::makeBg() {
    if (_s.stepIndex == kStickers)
        makeStickers();
    else
        makeJigsaw();
}

// --- step 1: stickers --------------------------------------------------------------------------

void GameKitoki03_04::makeStickers() {
    playEffectsDelayed({_gameDir + "narr_1.mp3"}, 1, 1);
    Sprite* background = kit::pictureOrEmpty(_gameDir + "sticker_bg.jpg");
    // Shows the dance's first frame until the dance starts. The background holds the sprite; the
    // pointer is kept for actionFormat.
    _s.thanksCharacter = kit::frameOrEmpty("sticker_a_1.png");
    _s.thanksCharacter->setPosition(kit::fromTop(kThanksCharacterAt.x, kThanksCharacterAt.y));
    background->addChild(_s.thanksCharacter);

    // The ids below are a separate literal, so this stops the build if the count is changed alone.
    static_assert(kStickerCount == 6, "one id per sticker");
    kit::StickerSprites sprites =
        kit::stickerSprites("sticker_d_%c.png", "sticker_b_%c.png", "sticker_c_%c.png", "123456");
    // The ids count from 1 and the list from 0, so sticker 3 is at index 2. actionFormat
    // recognises it by this tag.
    sprites.placed.at(kThanksSticker - 1)->setTag(kThanksTag);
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

// A node with neither tag brings no reaction. thanksCharacter is tested because retire sets it to
// null.
void GameKitoki03_04::actionFormat(Node* node) {
    if (!node) return;
    if (node->getTag() == kThanksTag) {
        playEffect("minigame_assets/sound/character" + std::string(_isEnglish ? "_EN" : "") +
                   "/wumba_thanks.mp3");
    } else if (node->getTag() == StickerLayer::kAllPlacedTag && _s.thanksCharacter) {
        // The sticker activity signals its completion once, so the dance starts once.
        if (Animation* dance = AnimationCache::getInstance()->getAnimation(kDanceAnimation))
            _s.thanksCharacter->runAction(RepeatForever::create(Animate::create(dance)));
    }
}

// --- step 2: jigsaw ----------------------------------------------------------------------------

void GameKitoki03_04::makeJigsaw() {
    auto* jigsaw = Jigsaw_PuzzleLayer::create(kit::pictureOrEmpty(_gameDir + kJigsawBackground),
                                              kit::pictureOrEmpty(_gameDir + kJigsawPicture));
    if (!jigsaw) return;
    jigsaw->setDelegate(this);
    // kNextStarts finds the jigsaw by this tag; play is not enabled before the slide has ended.
    jigsaw->setTag(0);
    _s.stepLayers[kJigsaw]->addChild(jigsaw);
}

// --- hand-over between the steps ---------------------------------------------------------------

void GameKitoki03_04::endFormat(GameFormatLayer* activity) {
    // callBack takes stepIndex - 1 as the finished step, so the index must already have advanced
    // when kHandOver is sent.
    kit::endStep(
        _s.stepIndex, kJigsaw, _s.stepLayers[_s.stepIndex], activity,
        [this] { makeBg(); },  // off screen until the slide
        [this](int step) {
            endGame();
            retire(step);
        },
        [this, activity] { callBack(activity, kHandOver); });
}

void GameKitoki03_04::callBack(Node* node, int code) {
    if (code == kHandOver) {
        // The node is the finished activity. It stays for 1 s, as long as the slide takes, so its
        // picture is still there while it moves out.
        if (auto* activity = dynamic_cast<GameFormatLayer*>(node)) {
            activity->pauseBling();
            activity->runAction(Sequence::create(DelayTime::create(1), RemoveSelf::create()));
        }
        // With stepIndex at 1 for the jigsaw, done is 0, the sticker layer. The lambda copies
        // done, so it does not depend on stepIndex later.
        const int done = _s.stepIndex - 1;
        _s.stepLayers[done]->runAction(Sequence::create(
            MoveBy::create(1, Vec2(-_winW, 0)), CallFunc::create([this, done] { retire(done); })));
        // Both layers move the same distance in the same second and so travel together.
        // kNextStarts follows the move, which keeps the jigsaw from being enabled while it slides.
        _s.stepLayers[_s.stepIndex]->runAction(
            Sequence::create(MoveBy::create(1, Vec2(-_winW, 0)),
                             CallFuncN::create([this](Node* n) { callBack(n, kNextStarts); })));
        return;
    }
    if (code == kNextStarts) {
        playEffects({_gameDir + "narr_2.mp3"}, 1);
        if (auto* activity =
                dynamic_cast<GameFormatLayer*>(_s.stepLayers[_s.stepIndex]->getChildByTag(0)))
            activity->setPlayEnable(true, false);
    }
}

void GameKitoki03_04::retire(int step) {
    Node* layer = _s.stepLayers[step];
    // Clearing the slot before the removal means a second call finds null and removes nothing.
    _s.stepLayers[step] = nullptr;
    if (step == kStickers) _s.thanksCharacter = nullptr;  // it goes with the sticker picture
    if (layer) layer->removeFromParent();
}

void GameKitoki03_04::endGame() {
    // The second picture is the one init used for the opening.
    initEndingScene(kit::pictureOrEmpty(_gameDir + "ed.jpg"),
                    kit::pictureOrEmpty(_gameDir + "op.jpg"), "");
}

}  // namespace pn
