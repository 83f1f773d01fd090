/*
 * Plays two sticker activities and two picture stages in turn, with _s.stepIndex naming the
 * current step. makeBg builds that step in its own layer, and the next step is built off screen
 * while the finished one still shows. A sticker activity reports its end through endFormat, a
 * picture stage through stageCleared. Except after the last stage, callBack then gets kHandOver,
 * slides both layers one screen to the left and retires the old one, and kNextStarts lets the
 * child play. The index must be advanced before the hand-over, since callBack takes stepIndex - 1
 * as the finished step.
 */
#include "games/GameKitoki04_23.h"

#include <cstdio>
#include <cstdlib>

#include "base/Clock.h"
#include "core/Action.h"
#include "framework/PlayKit.h"
#include "framework/StickerLayer.h"
#include "nodes/SpriteFrameCache.h"
#include "widgets/BlingBling.h"

namespace pn {

namespace {  // --- numbers and tables of the game, once ----------------------------------------

constexpr int kStickers = 5;
// Sticker places of sets A and B, from the top of the screen; start i pairs with target i.
const Vec2 kStarts[2][kStickers] = {{{214, 554}, {370, 554}, {531, 554}, {664, 554}, {808, 554}},
                                    {{240, 555}, {366, 555}, {503, 555}, {647, 555}, {797, 555}}};
const Vec2 kTargets[2][kStickers] = {{{777, 113}, {637, 270}, {625, 422}, {410, 155}, {280, 341}},
                                     {{932, 271}, {583, 229}, {321, 273}, {153, 273}, {723, 220}}};
// The letters of each set's stickers, in list order.
const char* const kStickerLetters[2] = {"ecdba", "ecbad"};
const char* const kStickerBackgrounds[2] = {"sticker_bg_1.jpg", "sticker_bg_2.jpg"};
const Color4B kBarColours[2] = {Color4B(255, 115, 20, 255), Color4B(255, 68, 152, 255)};
// Picture places of stages A and B for the letters a to e, from the top of the screen.
const Vec2 kPicturePlaces[2][GameKitoki04_23::kPictureCount] = {
    {{502, 202}, {154, 160}, {863, 101}, {462, 377}, {819, 489}},
    {{297, 147}, {903, 150}, {311, 481}, {512, 379}, {842, 487}}};

const char* const kMissSound = "minigame_assets/sound/game_base_5.mp3";
const char* const kBombSound = "minigame_assets/sound/snd_bomb.mp3";

// Takes an array of exactly kStickers places by reference, so a table of another length does not
// compile.
RefVector<PointNode> places(const Vec2 (&fromTop)[kStickers]) {
    RefVector<PointNode> out;
    for (const Vec2& p : fromTop)
        out.pushBack(PointNode::createWithPos(kit::fromTop(p.x, p.y)));
    return out;
}

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

Scene* GameKitoki04_23::createScene() {
    return sceneOf<GameKitoki04_23>();
}

GameKitoki04_23::~GameKitoki04_23() {
    safeRelease(_s.stageTwinkle);
}

bool GameKitoki04_23::init() {
    if (!initFrame("Kitoki04_23_EN")) return false;
    Clock::seedRandom();
    // Not swallowing: the sticker activities lie above and take their own touches.
    kit::listenForPlay(this, {.swallow = false});
    addInfo();
    initOpeningScene(nullptr, "");
    return true;
}

void GameKitoki04_23::addInfo() {
    addGameSheet("data_item");
    for (int set = 0; set < 2; ++set) {
        _s.stickerStartPoints[set] = places(kStarts[set]);
        _s.stickerTargetPoints[set] = places(kTargets[set]);
    }
}

void GameKitoki04_23::gameBegin() {
    initGame();
    makeBg();
}

void GameKitoki04_23::initGame() {
    _s.stepIndex = kStickersA;
    _s.removedCount = 0;
    setPlayEnable(false);
    _s.findPictures.clear();
    // The layers wait one window width to the right, and step 0 is then moved to 0. A hand-over
    // shifts two layers by -_winW, so a step that starts at _winW comes to rest at 0.
    for (auto*& layer : _s.stepLayers) {
        layer = Layer::create();
        layer->setPosition(_winW, 0);
        addChild(layer);
    }
    _s.stepLayers[kStickersA]->setPositionX(0);
}

std::string GameKitoki04_23::narration(int n) const {
    char name[32];
    snprintf(name, sizeof name, "narr_%d.mp3", n);
    return _gameDir + name;
}

std::string GameKitoki04_23::stickerInstruction() const {
    return GameFormatLayer::instructionPath(GameFormatLayer::kSticker, _isEnglish);
}

// In the last stage with English on, cry gives minigame_assets/sound/character_EN/zubi_cry.mp3.
std::string GameKitoki04_23::voice(const std::string& what) const {
    return std::string("minigame_assets/sound/character") + (_isEnglish ? "_EN" : "") + "/" +
           (_s.stepIndex == kPicturesB ? "zubi_" : "kitoki_") + what + ".mp3";
}

void GameKitoki04_23::makeBg() {
    switch (_s.stepIndex) {
        case kStickersA:
            makeStickers(0);
            break;
        case kStickersB:
            makeStickers(1);
            break;
        default:
            makePictureStage();
            break;
    }
}

// --- sticker steps (A and B) -------------------------------------------------------------------

void GameKitoki04_23::makeStickers(int set) {
    const char prefix = set == 0 ? 'a' : 'b';
    RefVector<Sprite> bar, placed, outlines;
    // The three lists are filled together, so entry i is the same sticker in all of them and lines
    // up with start i and target i. In set A the first letter, e, gives a_sticker_e_3.png, start
    // (214, 554) and target (777, 113).
    for (const char* l = kStickerLetters[set]; *l; ++l) {
        char name[64];
        snprintf(name, sizeof name, "%c_sticker_%c_3.png", prefix, *l);
        bar.pushBack(kit::frameOrEmpty(name));
        snprintf(name, sizeof name, "%c_sticker_%c_2.png", prefix, *l);
        placed.pushBack(kit::frameOrEmpty(name));
        snprintf(name, sizeof name, "%c_sticker_%c_1.png", prefix, *l);
        outlines.pushBack(kit::frameOrEmpty(name));
    }
    auto* stickers = StickerLayer::create(kit::pictureOrEmpty(_gameDir + kStickerBackgrounds[set]),
                                          kBarColours[set], bar, placed, outlines,
                                          _s.stickerStartPoints[set], _s.stickerTargetPoints[set]);
    if (!stickers) return;
    stickers->setDelegate(this);
    // callBack finds the activity by this tag once kStickersB has slid in.
    stickers->setTag(0);
    _s.stepLayers[_s.stepIndex]->addChild(stickers);
    // Set A is on screen from the beginning, so it starts at once. Set B is built off screen and
    // is started by kNextStarts instead.
    if (set == 0) {
        stickers->setPlayEnable(true, false);
        playEffectsDelayed({narration(1), stickerInstruction()}, 2, 1);
    }
}

void GameKitoki04_23::endFormat(GameFormatLayer* activity) {
    kit::endStep(
        _s.stepIndex, kPicturesB, _s.stepLayers[_s.stepIndex], activity,
        [this] { makeBg(); },  // the picture stage, off screen until the slide
        [this](int step) {
            endGame();
            retire(step);
        },
        [this, activity] { callBack(activity, kHandOver); });
}

// --- picture stages (A and B) ------------------------------------------------------------------

void GameKitoki04_23::makePictureStage() {
    // After stage A the picture that belongs is still in the list. Emptying it keeps the taps of
    // stage B to its own five pictures.
    _s.findPictures.clear();
    _s.removedCount = 0;
    Sprite* background = kit::pictureOrEmpty(_gameDir + "find_bg.jpg");
    background->setAnchorPoint(Vec2(0, 0));
    _s.stepLayers[_s.stepIndex]->addChild(background);

    const bool stageB = _s.stepIndex == kPicturesB;
    for (int i = 0; i < kPictureCount; ++i) {
        const char letter = static_cast<char>('a' + i);
        // Letter a is the picture that belongs and has two drawings: the remainder 0 or 1, plus 1,
        // picks variant 1 or 2.
        const int variant = i == 0 ? static_cast<int>(lrand48() % 2) + 1 : 1;
        char name[32];
        snprintf(name, sizeof name, "%c_find_%c_%d.png", stageB ? 'b' : 'a', letter, variant);
        Sprite* picture = kit::frameOrEmpty(name);
        picture->setTag(i == 0 ? kBelongs : kOdd);
        picture->setName(std::string("find_") + letter);  // for scripts and tests
        // With the anchor on the bottom edge, the squash below presses the picture down on its
        // feet instead of shrinking it about its centre. The tables give centres, so half the
        // height is taken off: a picture 120 high is set 60 below its table place.
        picture->setAnchorPoint(Vec2(0.5f, 0));
        // The two drawings of the picture that belongs do not stand quite alike.
        Vec2 offset;
        if (i == 0 && !stageB && variant == 1) offset = Vec2(5, 0);
        if (i == 0 && stageB && variant == 2) offset = Vec2(6, -1);
        const Vec2& place = kPicturePlaces[stageB ? 1 : 0][i];
        picture->setPosition(kit::fromTop(place.x, place.y) + offset -
                             Vec2(0, picture->getContentSize().height / 2));
        background->addChild(picture);
        _s.findPictures.pushBack(picture);
        picture->runAction(RepeatForever::create(Sequence::create(
            ScaleTo::create(0.3f, 1.0f, 0.98f), ScaleTo::create(0.3f, 1.0f, 1.0f))));
    }
}

void GameKitoki04_23::playGame(PlayTouch kind) {
    // The frame's star has shown; only the start of a tap counts here.
    if (kind == PlayTouch::kBegan) tapPicture(touchLocation());
}

// Acts on the first picture hit in list order, so one tap removes at most one picture even where
// boxes overlap.
void GameKitoki04_23::tapPicture(const Vec2& point) {
    for (size_t i = 0; i < _s.findPictures.size(); ++i) {
        Sprite* picture = _s.findPictures.at(i);
        if (!picture->getBoundingBox().containsPoint(
                picture->getParent()->convertToNodeSpace(point)))
            continue;
        if (picture->getTag() == kBelongs) {
            playEffect(voice("cry"));
            playEffect(kit::kWrongSound);
            return;
        }
        // The burst is centred on the picture (it stands on its bottom edge).
        const Rect box = picture->getBoundingBox();
        // The burst is added to the step layer but the box is measured in the background's space,
        // so the centre goes through world space.
        const Vec2 centre = _s.stepLayers[_s.stepIndex]->convertToNodeSpace(
            picture->getParent()->convertToWorldSpace(Vec2(box.getMidX(), box.getMidY())));
        picture->runAction(Sequence::create(FadeOut::create(0.5f), RemoveSelf::create()));
        // The sprite stays in the scene for its half-second fade, but leaving the list at once
        // means a second tap on it cannot be counted.
        _s.findPictures.erase(i);
        makeEffect(centre);
        // Four of the five pictures are odd, so the first three removals get the smile voice and
        // the fourth clears the stage. The burst has to come first, because stageCleared may
        // advance stepIndex and makeEffect draws into the current step's layer.
        if (++_s.removedCount != kRemovalsPerStage)
            playEffect(voice("smile"));
        else
            stageCleared();
        return;
    }
    playEffect(kMissSound);
}

// Play is locked first, so taps during the celebration and the slide change nothing; kNextStarts
// opens it again for the next picture stage.
void GameKitoki04_23::stageCleared() {
    setPlayEnable(false);
    playEffect(kit::kSuccessSound);
    safeRelease(_s.stageTwinkle);
    _s.stageTwinkle =
        BlingBling::create(Size(0.8f * _winW, 0.8f * _winH), BlingBling::kTwinkle, 1.5f, 1, true);
    if (_s.stageTwinkle) {
        // This reference keeps the pointer valid after the twinkle's layer has been retired, until
        // the next cleared stage or the destructor gives it back.
        _s.stageTwinkle->retain();
        _s.stageTwinkle->setAnchorPoint(Vec2(0.5f, 0.5f));
        _s.stageTwinkle->setPosition(_winW / 2, _winH / 2);
        _s.stepLayers[_s.stepIndex]->addChild(_s.stageTwinkle, 10);
    }
    playEffect(voice("yaho"));
    if (_s.stepIndex == kPicturesB) {
        kit::after(this, 3, [this] { callBack(this, kLastStageDone); });
        return;
    }
    // From here on the index names the coming step, which makeBg and callBack both rely on.
    ++_s.stepIndex;
    makeBg();  // stickers B, off screen until the slide
    // kHandOver removes the node it is given. A picture stage has no activity to pass, so an empty
    // node is used; passing the game itself would take it out of the scene.
    Node* handOver = Node::create();
    addChild(handOver);
    kit::after(handOver, 3, [this, handOver] { callBack(handOver, kHandOver); });
}

void GameKitoki04_23::makeEffect(const Vec2& point) {
    playEffect(kBombSound);
    Sprite* effect = kit::frameOrEmpty("effect.png");
    effect->setPosition(point);
    effect->setOpacity(0);
    effect->setScale(0);
    _s.stepLayers[_s.stepIndex]->addChild(effect, 1);
    effect->runAction(Sequence::create(
        Spawn::create(FadeIn::create(0.4f), ScaleTo::create(0.4f, 1)), DelayTime::create(0.2f),
        Spawn::create(FadeOut::create(0.4f), ScaleTo::create(0.4f, 0)), RemoveSelf::create()));
}

// --- hand-over between the steps, call-back codes ----------------------------------------------

void GameKitoki04_23::callBack(Node* node, int code) {
    switch (code) {
        case kHandOver: {
            // stepIndex is already the coming step. If that is a picture stage, a sticker activity
            // has just ended and its bling is stopped; otherwise it is the twinkle of stage A.
            if (_s.stepIndex == kPicturesA || _s.stepIndex == kPicturesB) {
                if (auto* activity = dynamic_cast<GameFormatLayer*>(node)) activity->pauseBling();
            } else if (_s.stageTwinkle) {
                _s.stageTwinkle->pauseBlingAction();
            }
            node->runAction(Sequence::create(DelayTime::create(1), RemoveSelf::create()));
            // Going from step 0 to 1, layer 0 moves from 0 to -_winW and layer 1 from _winW to 0
            // in the same second. The old layer is retired once it is out of view.
            const int done = _s.stepIndex - 1;
            _s.stepLayers[done]->runAction(
                Sequence::create(MoveBy::create(1, Vec2(-_winW, 0)),
                                 CallFunc::create([this, done] { retire(done); })));
            _s.stepLayers[_s.stepIndex]->runAction(
                Sequence::create(MoveBy::create(1, Vec2(-_winW, 0)),
                                 CallFuncN::create([this](Node* n) { callBack(n, kNextStarts); })));
            break;
        }
        case kNextStarts:
            if (_s.stepIndex == kStickersB) {
                if (auto* activity =
                        dynamic_cast<GameFormatLayer*>(_s.stepLayers[kStickersB]->getChildByTag(0)))
                    activity->setPlayEnable(true, false);
                playEffects({narration(3), stickerInstruction()}, 2);
            } else {
                setPlayEnable(true);
                // Narrations follow the step numbers: step 1 plays narr_2.mp3 and step 3 plays
                // narr_4.mp3, while the sticker steps ask for 1 and 3 themselves.
                playEffect(narration(_s.stepIndex + 1));
            }
            break;
        case kLastStageDone: {
            const int step = _s.stepIndex;
            kit::after(_s.stepLayers[step], 1, [this, step] {
                endGame();
                retire(step);
            });
            break;
        }
        default:
            break;
    }
}

void GameKitoki04_23::retire(int step) {
    // The slot is cleared before the layer is removed, so a removed layer cannot be reached
    // through it, and retiring the same step twice does nothing.
    Node* layer = _s.stepLayers[step];
    _s.stepLayers[step] = nullptr;
    if (layer) layer->removeFromParent();
}

void GameKitoki04_23::endGame() {
    initEndingScene(kit::pictureOrEmpty(_gameDir + "ed.jpg"), nullptr, "");
}

}  // namespace pn
