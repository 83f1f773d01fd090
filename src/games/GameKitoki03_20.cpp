/*
 * Runs three steps in stacked containers and moves between them through callBack. gameBegin makes
 * the containers and builds the first step; after that, kStepDone builds the next step underneath
 * while the finished one fades, and kStepUncovered starts its input and narration. During the fade
 * stepIndex therefore already names the new step, and the fade carries the finished index itself.
 * The balloon step takes its touches through playGame; press, release and kShrunk share isPressed,
 * balloonSkeleton and the figure's own scale. The other two steps are activity layers that report
 * their end through endFormat.
 */
#include "games/GameKitoki03_20.h"

#include <cstdlib>

#include "audio/SimpleAudioEngine.h"
#include "base/Clock.h"
#include "core/Action.h"
#include "framework/PlayKit.h"
#include "framework/SketchLayer.h"
#include "framework/StickerLayer.h"
#include "nodes/SpriteFrameCache.h"
#include "widgets/BlingBling.h"

namespace pn {

namespace {  // --- numbers and tables of the game, once ----------------------------------------

using FromTop = Vec2;  // y from the top of the screen
// Start i, target i and letter i of kStickerIds belong to one sticker, so the three tables must
// keep the same length and order: d goes from (270, 555) to (874, 129).
const std::vector<kit::Place> kStickerStarts = {{270, 555}, {426, 555}, {609, 555}, {790, 555}};
const std::vector<kit::Place> kStickerTargets = {{874, 129}, {839, 373}, {141, 212}, {480, 250}};
constexpr const char* kStickerIds = "dcab";
const Color4B kBarColour(231, 86, 177, 255);

const FromTop kFriendAt(512, 278);
// The puff of air: its length at scale 1, by stage.
constexpr float kPuffFirstStage = 230, kPuffLaterStage = 170;
constexpr float kPuffTime = 0.5f;
constexpr float kLeaveDistance = 500;  // the last stage floats down off the screen

// The sketch's checkpoints: a 9 x 11 grid, 1 where a point lies.
const std::vector<std::vector<int>> kSketchMask = {
    {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0}, {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0},
    {0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}};
constexpr float kSketchLeft = 219, kSketchTop = 86, kSketchPitch = 56;
// The mask above holds 80 ones, so makeSketch asks for 80 - 3 = 77 of them.
constexpr int kSketchSpare = 3;  // checkpoints the child may miss
const FromTop kSketchCentre(523, 310);

// A finished step rests for two seconds and fades for two, so the next one opens four seconds
// after kStepDone.
constexpr float kFadeDelay = 2, kFadeTime = 2;
constexpr const char* kPressSound = "minigame_assets/sound/game_base_8.mp3";
constexpr const char* kReleaseSound = "minigame_assets/sound/game_base_10.mp3";
constexpr const char* kLeaveSound = "minigame_assets/sound/game_base_9.mp3";

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

Scene* GameKitoki03_20::createScene() {
    return sceneOf<GameKitoki03_20>();
}

bool GameKitoki03_20::init() {
    if (!initFrame("Kitoki03_20_EN", {.itemSlots = 0, .edNarrations = 2})) return false;
    Clock::seedRandom();
    kit::listenForPlay(this, {.swallow = true, .touchEffect = false});
    // The point lists must be filled before play begins, since makeStickers and makeSketch hand
    // them to their layers.
    addInfo();
    initOpeningScene(nullptr, "");  // play starts at once
    return true;
}

void GameKitoki03_20::addInfo() {
    addGameSheet("data_item");
    _s.stickerStartPoints = kit::placesFromTop(kStickerStarts, _winH);
    _s.stickerTargetPoints = kit::placesFromTop(kStickerTargets, _winH);
    _s.sketchPoints = kit::gridPoints(kSketchMask, kSketchLeft, kSketchTop, kSketchPitch, _winH);
}

void GameKitoki03_20::gameBegin() {
    initGame();
    makeBg();
}

void GameKitoki03_20::initGame() {
    _s.stepIndex = kStickers;
    _s.isPressed = false;
    // The scene's own touch play serves the balloon step alone; it stays off until kStepUncovered
    // reaches that step.
    setPlayEnable(false);
    for (int step : {kStickers, kBalloon, kSketch}) {
        _s.stepLayers[step] = Layer::create();
        addChild(_s.stepLayers[step], 3 - step);  // each over the next
    }
}

// Builds the step that stepIndex names into its container, so the index must be set and the
// container made before the call.
void GameKitoki03_20::makeBg() {
    switch (_s.stepIndex) {
        case kStickers:
            makeStickers();
            break;
        case kBalloon:
            makeBalloon();
            break;
        case kSketch:
            makeSketch();
            break;
        default:
            break;
    }
}

// --- step 1: stickers --------------------------------------------------------------------------

void GameKitoki03_20::makeStickers() {
    kit::StickerSprites sprites = kit::stickerSprites("sticker_%c_3.png", "sticker_%c_2.png",
                                                      "sticker_%c_1.png", kStickerIds);
    auto* stickers = StickerLayer::create(kit::pictureOrEmpty(_gameDir + "sticker_bg.jpg"),
                                          kBarColour, sprites.bar, sprites.placed, sprites.outlines,
                                          _s.stickerStartPoints, _s.stickerTargetPoints);
    // Nothing covers the first step, so it is playable at once; the sketch has to wait for
    // kStepUncovered.
    if (stickers) {
        stickers->setDelegate(this);
        stickers->setPlayEnable(true, false);
        stickers->setTag(0);
        _s.stepLayers[kStickers]->addChild(stickers);
    }
    playEffectsDelayed({_gameDir + "narr_1.mp3",
                        GameFormatLayer::instructionPath(GameFormatLayer::kSticker, _isEnglish)},
                       2, 1);
}

// --- step 2: the puffed-up friend --------------------------------------------------------------

Node* GameKitoki03_20::addFriend(const char* file, int tag, Node* parent, int z) {
    Node* figure = kit::skeletonOrEmpty(_gameDir + file, 1, "1");
    figure->setPosition(kit::fromTop(kFriendAt.x, kFriendAt.y));
    figure->setTag(tag);
    parent->addChild(figure, z);
    // The bob is relative and sums to zero, 10 up and 10 down, so it loops without drifting from
    // the friend's place.
    figure->runAction(RepeatForever::create(
        Sequence::create(MoveBy::create(0.4f, Vec2(0, 10)), MoveBy::create(0.3f, Vec2(0, -10)))));
    return figure;
}

void GameKitoki03_20::makeBalloon() {
    Sprite* background = kit::backdrop(_s.stepLayers[kBalloon], _gameDir + "wabo_bg.jpg");
    // release finds the backdrop in the container by this tag. The first friend also has tag 0 but
    // is a child of the backdrop, and the later friends, which do lie in the container, have tag
    // 1, so the lookup cannot hit a friend.
    background->setTag(0);
    Sprite* room = kit::frameOrEmpty("wabo_a_1.png");
    room->setPosition(_winW / 2, _winH / 2);
    background->addChild(room);
    _s.balloonSkeleton = addFriend("wabo_b", kFirstStageTag, background, 1);
}

void GameKitoki03_20::playGame(PlayTouch kind) {
    switch (kind) {
        case PlayTouch::kBegan:
            press();
            break;
        case PlayTouch::kMoved:
            break;
        // A press that the pause box cancels lets its air out as a release would.
        case PlayTouch::kEnded:
        case PlayTouch::kCancelled:
            release();
            break;
    }
}

void GameKitoki03_20::press() {
    Node* figure = _s.balloonSkeleton;
    // isPressed blocks a second inflation until the release: a friend at scale 1.0 goes to 1.1,
    // not on to 1.21 with another finger.
    if (!figure || _s.isPressed) return;
    // The first friend hangs in the backdrop and the later ones in the container, so the distance
    // is measured in world space through whichever parent it has.
    const Vec2 at = figure->getParent()->convertToWorldSpace(figure->getPosition());
    if (touchLocation().distance(at) > kReach) return;  // a touch elsewhere does nothing
    // The id is kept so that release can cut this sound off.
    _s.pressSoundId = SimpleAudioEngine::getInstance()->playEffect(kPressSound);
    playEffect(_gameDir + (lrand48() & 1 ? "snd_wabo3.mp3" : "snd_wabo2.mp3"));
    _s.isPressed = true;
    figure->setScale(figure->getScale() * kInflate);
}

void GameKitoki03_20::release() {
    // Only the release of a press that inflated the friend lets air out, and only once.
    if (!_s.isPressed) return;
    // Cleared before the figure is checked, so the flag does not stay set when the friend is gone.
    _s.isPressed = false;
    Node* figure = _s.balloonSkeleton;
    if (!figure) return;
    const Vec2 at = figure->getParent()->convertToWorldSpace(figure->getPosition());
    auto* twinkle = BlingBling::create(Size(100, 100), BlingBling::kBurst, 1.0f, 0, true);
    twinkle->setAnchorPoint(Vec2(0.5f, 0.5f));
    twinkle->setPosition(at);
    addChild(twinkle, 10);
    SimpleAudioEngine::getInstance()->stopEffect(_s.pressSoundId);
    playEffect(kReleaseSound);
    // Input is off while the friend shrinks, because a press would multiply a half-way scale.
    // kShrunk turns it on again.
    setPlayEnable(false);

    // s still includes the press. A friend that was at 1.0 now stands at 1.1 and shrinks to 1.1 *
    // 0.83 = 0.913, so a whole tap multiplies its scale by 0.913.
    const float s = figure->getScale();
    figure->runAction(
        Sequence::create(ScaleTo::create(kShrinkTime, s * kDeflate),
                         CallFuncN::create([this](Node* n) { callBack(n, kShrunk); })));

    const bool left = lrand48() & 1;
    Sprite* puff = kit::frameOrEmpty(left ? "wabo_e_2.png" : "wabo_e_1.png");
    // The anchor is the edge that stays on the centre line while the puff grows from scale 0:
    // wabo_e_2 spreads to the right, wabo_e_1 to the left.
    puff->setAnchorPoint(left ? Vec2(0, 0.5f) : Vec2(1, 0.5f));
    const float k = figure->getTag() == kFirstStageTag ? kPuffFirstStage : kPuffLaterStage;
    // The puff's length for the shrunken friend. After a tap from scale 1.0 it is 230 * 1.1 * 0.83
    // = 210 in the first stage and 170 * 1.1 * 0.83 = 155 later. It sets both the drop below the
    // friend and, divided by 230, the puff's final scale: 0.913 or about 0.675.
    const float m = k * s * kDeflate;
    puff->setPosition(_winW / 2, figure->getPositionY() - m);
    puff->setScale(0);
    puff->setOpacity(50);
    if (Node* background = _s.stepLayers[kBalloon]->getChildByTag(0)) background->addChild(puff);
    puff->runAction(Sequence::create(
        Spawn::create(ScaleTo::create(kPuffTime, m / kPuffFirstStage), FadeIn::create(kPuffTime)),
        RemoveSelf::create()));
}

// --- step 3: sketch ----------------------------------------------------------------------------

void GameKitoki03_20::makeSketch() {
    auto* sketch = SketchLayer::create(
        kit::pictureOrEmpty(_gameDir + "sketch_bg.jpg"), kit::frameOrEmpty("sketch_a_2.png"),
        kit::frameOrEmpty("sketch_a_1.png"), kit::fromTop(kSketchCentre.x, kSketchCentre.y),
        _s.sketchPoints, static_cast<int>(_s.sketchPoints.size()) - kSketchSpare);
    if (!sketch) return;
    sketch->setDelegate(this);
    sketch->setTag(0);
    _s.stepLayers[kSketch]->addChild(sketch);  // played once uncovered
}

// --- hand-over and call-back codes -------------------------------------------------------------

void GameKitoki03_20::endFormat(GameFormatLayer*) {
    // Before the sketch, only the sticker layer reports here; the balloon step sends kStepDone
    // itself at the end of its last stage.
    if (_s.stepIndex <= kBalloon) {
        callBack(nullptr, kStepDone);
        return;
    }
    // The ending is set up before the container goes, and retire comes last because this callback
    // was scheduled with that container.
    kit::after(_s.stepLayers[kSketch], 1, [this] {
        endGame();
        retire(kSketch);
    });
}

// The three balloon codes work on node and need it non-null; the two step codes ignore it.
void GameKitoki03_20::callBack(Node* node, int code) {
    switch (code) {
        case kStepDone: {
            const int done = _s.stepIndex;
            // The sketch has no step after it, so the index must not move past it.
            if (done > kBalloon) return;
            Node* layer = _s.stepLayers[done];
            // done is captured by value because stepIndex moves on below, before these callbacks
            // run. retire is the last call, as it removes the layer that is running this sequence.
            layer->runAction(
                Sequence::create(DelayTime::create(kFadeDelay),
                                 CallFunc::create([layer] { fadeAll(layer, true, kFadeTime); }),
                                 DelayTime::create(kFadeTime), CallFunc::create([this, done] {
                                     callBack(_s.stepLayers[done], kStepUncovered);
                                     retire(done);
                                 })));
            // The next step is built now, so that it already lies beneath when the fade begins to
            // show it.
            ++_s.stepIndex;
            makeBg();
            break;
        }
        case kStepUncovered:
            // stepIndex was raised in kStepDone, so it names the step that has just come into
            // view.
            if (_s.stepIndex == kSketch) {
                if (auto* sketch =
                        dynamic_cast<GameFormatLayer*>(_s.stepLayers[kSketch]->getChildByTag(0)))
                    sketch->setPlayEnable(true, false);
                playEffects({_gameDir + "narr_3.mp3", GameFormatLayer::instructionPath(
                                                          GameFormatLayer::kSketch, _isEnglish)},
                            2);
            } else if (_s.stepIndex == kBalloon) {
                setPlayEnable(true);
                playEffects({_gameDir + "narr_2.mp3"}, 1);
            }
            break;
        case kShrunk:
            setPlayEnable(true);
            // The tag picks the threshold. From scale 1.0 the taps give 0.913, 0.834 and 0.761, so
            // the first stage ends at the third tap, below 0.8. A later stage goes on to 0.695 and
            // ends at the fourth, below 0.7. A first-stage friend below 0.8 takes this branch
            // however small it is, so no stage is skipped.
            if (node->getTag() == kFirstStageTag && node->getScale() < kSecondStageBelow) {
                setPlayEnable(false);
                callBack(node, kSecondStage);
            } else if (node->getScale() < kLastStageBelow) {
                setPlayEnable(false);
                callBack(node, kLastStage);
            }
            break;
        case kSecondStage:
            playEffect(_gameDir + "snd_wabo1.mp3");
            setPlayEnable(true);
            node->removeFromParent();
            // The new friend brings its own scale, so the shrinking starts over. Its later tag
            // selects the lower threshold and the shorter puff.
            _s.balloonSkeleton = addFriend("wabo_c", kLaterStageTag, _s.stepLayers[kBalloon], 1);
            break;
        case kLastStage: {
            playEffect(_gameDir + "snd_wabo1.mp3");
            node->removeFromParent();
            Node* last = addFriend("wabo_d", kLaterStageTag, _s.stepLayers[kBalloon], 1);
            _s.balloonSkeleton = last;
            // Input stays off from here on: the friend waits a second, sinks for a second, and
            // only then is the step done.
            last->runAction(Sequence::create(
                DelayTime::create(1), CallFunc::create([this] { playEffect(kLeaveSound); }),
                MoveBy::create(1, Vec2(0, -kLeaveDistance)),
                CallFunc::create([this] { callBack(nullptr, kStepDone); })));
            break;
        }
        default:
            break;
    }
}

void GameKitoki03_20::retire(int step) {
    Node* layer = _s.stepLayers[step];
    // The slot is emptied before the node goes, so the state never offers a removed container, and
    // a second call for the same step finds null and removes nothing.
    _s.stepLayers[step] = nullptr;
    if (step == kBalloon) _s.balloonSkeleton = nullptr;  // it goes with its container
    if (layer) layer->removeFromParent();
}

void GameKitoki03_20::endGame() {
    initEndingScene(kit::pictureOrEmpty(_gameDir + "ed.jpg"), nullptr, "");
}

}  // namespace pn
