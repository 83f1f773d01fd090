#include "games/GameKitoki04_22.h"

#include <cstdio>

#include "audio/SimpleAudioEngine.h"
#include "base/Clock.h"
#include "core/Action.h"
#include "framework/Jigsaw_PuzzleLayer.h"
#include "framework/PlayKit.h"
#include "framework/SketchLayer.h"
#include "nodes/SpriteFrameCache.h"
#include "skeleton/SkeletonAnimation.h"
#include "widgets/BlingBling.h"

namespace pn {

namespace {  // --- numbers and tables of the game, once ----------------------------------------

// The sketch's checkpoints: a 56-point grid from (170, 81) below the top; 1 marks a point.
constexpr int kMaskRows = 8;
constexpr int kMaskColumns = 15;
const int kSketchMask[kMaskRows][kMaskColumns] = {
    {0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0},  //
    {0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 0},  //
    {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},  //
    {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0},  //
    {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0},  //
    {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0},  //
    {1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0},  //
    {0, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0},  //
};
constexpr float kGridLeft = 170, kGridTop = 81, kGridStep = 56;
// Checkpoints the sketch may leave out.
constexpr int kSketchSpare = 2;
const Vec2 kSketchCentre(547, 290);  // from the top

// Dishes, from the top of the screen, and the food each holds.
const Vec2 kDishBases[GameKitoki04_22::kDishCount] = {
    {517, 543}, {831, 509}, {220, 499}, {622, 414}, {434, 422}};
const char* const kFoodLetters = "cebad";
const Vec2 kEaterAt(542, 256);  // from the top
const Vec2 kTableAt(512, 495);  // from the top

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

Scene* GameKitoki04_22::createScene() {
    return sceneOf<GameKitoki04_22>();
}

GameKitoki04_22::~GameKitoki04_22() {
    safeRelease(_s.feedTwinkle);
}

bool GameKitoki04_22::init() {
    if (!initFrame("Kitoki04_22_EN")) return false;
    Clock::seedRandom();
    // Not swallowing: the activities lie above and take their own touches. The first finger is
    // always claimed, so a picked food hears its moves and its release.
    kit::listenForPlay(this, {.swallow = false});
    addInfo();
    initOpeningScene(nullptr, "");
    return true;
}

void GameKitoki04_22::addInfo() {
    addGameSheet("data_item");
    _s.sketchPoints.clear();
    for (int r = 0; r < kMaskRows; ++r)
        for (int c = 0; c < kMaskColumns; ++c)
            if (kSketchMask[r][c] == 1)
                _s.sketchPoints.pushBack(PointNode::createWithPos(
                    kit::fromTop(kGridLeft + kGridStep * c, kGridTop) - Vec2(0, kGridStep * r)));
}

void GameKitoki04_22::gameBegin() {
    initGame();
    makeBg();
}

void GameKitoki04_22::initGame() {
    _s.stepIndex = kJigsaw;
    _s.emptyDishCount = 0;
    _s.pieceCount = 0;
    _s.eatSoundId = -1;
    setPlayEnable(false);
    _s.dishes.clear();
    for (auto*& layer : _s.stepLayers) {
        layer = Layer::create();
        layer->setPosition(_winW, 0);
        addChild(layer);
    }
    _s.stepLayers[kJigsaw]->setPositionX(0);
}

void GameKitoki04_22::makeBg() {
    switch (_s.stepIndex) {
        case kJigsaw:
            makeJigsaw();
            break;
        case kFeeding:
            makeFeeding();
            break;
        default:
            makeSketch();
            break;
    }
}

// --- step 1: jigsaw ----------------------------------------------------------------------------

void GameKitoki04_22::makeJigsaw() {
    auto* jigsaw = Jigsaw_PuzzleLayer::create(kit::pictureOrEmpty(_gameDir + "puzzle_bg.jpg"),
                                              kit::pictureOrEmpty(_gameDir + "puzzle_a.jpg"));
    if (!jigsaw) return;
    jigsaw->setDelegate(this);
    jigsaw->setTag(0);
    jigsaw->setPlayEnable(true, false);
    jigsaw->setActionCallBack();
    _s.stepLayers[kJigsaw]->addChild(jigsaw);
    playEffectsDelayed({_gameDir + "narr_1.mp3",
                        GameFormatLayer::instructionPath(GameFormatLayer::kJigsaw, _isEnglish)},
                       2, 1);
}

void GameKitoki04_22::actionFormat(Node*) {
    // The Korean variant alone has the friend's line about the finished picture.
    if (++_s.pieceCount == Jigsaw_PuzzleLayer::kPieceCount && !_isEnglish)
        playEffect(_gameDir + "snd_cold.mp3");
}

// --- step 2: feeding ---------------------------------------------------------------------------

void GameKitoki04_22::makeFeeding() {
    const std::string& dir = _gameDir;
    Sprite* background = kit::pictureOrEmpty(dir + "back.jpg");
    background->setAnchorPoint(Vec2(0, 0));
    _s.stepLayers[kFeeding]->addChild(background);

    _s.eaterSkeleton =
        SkeletonAnimation::createWithJsonFile(dir + "wumba_eat.json", dir + "wumba_eat.atlas", 1);
    if (_s.eaterSkeleton) {
        _s.eaterSkeleton->setPosition(kit::fromTop(kEaterAt.x, kEaterAt.y));
        _s.eaterSkeleton->setAnimation(kIdleTrack, "1", true);
        _s.eaterSkeleton->setEndListener(
            [this](TrackEntry* e) { callBack(_s.eaterSkeleton, e->getTrackIndex()); });
        background->addChild(_s.eaterSkeleton);
    }
    Sprite* table = kit::frameOrEmpty("table.png");
    table->setPosition(kit::fromTop(kTableAt.x, kTableAt.y));
    background->addChild(table);

    _s.dishes.clear();
    for (int k = 1; k <= kDishCount; ++k) {
        Sprite* dish = kit::frameOrEmpty(kit::numbered("%d_%d.png", k, kDishFull));
        dish->setAnchorPoint(Vec2(0.5f, 0));
        const Vec2& base = kDishBases[k - 1];
        dish->setPosition(kit::fromTop(base.x, base.y) -
                          Vec2(0, dish->getContentSize().height / 2));
        dish->setTag(kDishFull);
        dish->setName(kit::numbered("dish_%d", k));  // for scripts and tests
        background->addChild(dish);
        _s.dishes.pushBack(dish);
    }
    _s.food = Sprite::create();
    _s.food->setTag(kNoFood);
    _s.food->setVisible(false);
    _s.food->setName("food");
    background->addChild(_s.food, 1);
}

void GameKitoki04_22::playGame(PlayTouch kind) {
    if (_s.stepIndex != kFeeding || !_s.food) return;
    const Vec2 at = _s.food->getParent()->convertToNodeSpace(touchLocation());
    switch (kind) {
        case PlayTouch::kBegan:
            pickFood(at);
            break;
        case PlayTouch::kMoved:
            dragFood(at);
            break;
        case PlayTouch::kEnded:
        case PlayTouch::kCancelled:
            dropFood();
            break;
    }
}

void GameKitoki04_22::pickFood(const Vec2& point) {
    // The first dish under the finger is the one touched, empty or not.
    const int i = kit::DragHold().pick(_s.dishes, point);
    if (i < 0 || _s.dishes.at(static_cast<size_t>(i))->getTag() >= kDishEmpty) return;
    playEffect(kit::kClickSound);
    if (SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(
            kit::numbered("%c.png", kFoodLetters[i])))
        _s.food->setSpriteFrame(frame);
    _s.food->setVisible(true);
    _s.food->setPosition(point);
    _s.food->setTag(i);
}

void GameKitoki04_22::dragFood(const Vec2& point) {
    if (_s.food->getTag() == kNoFood) return;
    _s.food->setPosition(point);
    const Vec2 eater =
        _s.eaterSkeleton ? _s.eaterSkeleton->getPosition() : kit::fromTop(kEaterAt.x, kEaterAt.y);
    if (point.distance(eater) <= kEatReach) bite();
}

void GameKitoki04_22::dropFood() {
    // Away from the friend the bite is lost; the dish keeps what it had.
    if (_s.food->getTag() == kNoFood) return;
    _s.food->setTag(kNoFood);
    _s.food->setVisible(false);
}

void GameKitoki04_22::bite() {
    const int i = _s.food->getTag();
    Sprite* dish = _s.dishes.at(static_cast<size_t>(i));
    dish->setTag(dish->getTag() + 1);
    if (SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(
            kit::numbered("%d_%d.png", i + 1, dish->getTag())))
        dish->setSpriteFrame(frame);
    _s.food->setVisible(false);
    _s.food->setTag(kNoFood);
    if (_s.eaterSkeleton) _s.eaterSkeleton->clearTracks();
    auto* audio = SimpleAudioEngine::getInstance();
    if (dish->getTag() != kDishEmpty) {
        if (_s.eatSoundId != -1) audio->stopEffect(static_cast<unsigned>(_s.eatSoundId));
        _s.eatSoundId = static_cast<int>(audio->playEffect(_gameDir + "snd_eat.mp3"));
        if (_s.eaterSkeleton) _s.eaterSkeleton->setAnimation(kBiteTrack, "2", false);
        return;
    }
    ++_s.emptyDishCount;
    if (_s.eatSoundId != -1) audio->stopEffect(static_cast<unsigned>(_s.eatSoundId));
    _s.eatSoundId = -1;
    playEffect(_gameDir + "snd_good.mp3");
    playEffect("minigame_assets/sound/game_base_3.mp3");
    if (_s.emptyDishCount < kDishCount) {
        if (_s.eaterSkeleton) _s.eaterSkeleton->setAnimation(kBiteTrack, "3", false);
        return;
    }
    playEffect(kit::kSuccessSound);
    safeRelease(_s.feedTwinkle);
    _s.feedTwinkle =
        BlingBling::create(Size(0.8f * _winW, 0.8f * _winH), BlingBling::kTwinkle, 1.5f, 0, true);
    if (_s.feedTwinkle) {
        _s.feedTwinkle->retain();
        _s.feedTwinkle->setAnchorPoint(Vec2(0.5f, 0.5f));
        _s.feedTwinkle->setPosition(_winW / 2, _winH / 2);
        _s.stepLayers[kFeeding]->addChild(_s.feedTwinkle, 10);
    }
    setPlayEnable(false);
    if (_s.eaterSkeleton) _s.eaterSkeleton->setAnimation(kIdleTrack, "3", true);
    ++_s.stepIndex;
    makeBg();  // the sketch, off screen until the slide
    Node* handOver = Node::create();
    addChild(handOver);
    kit::after(handOver, 3, [this, handOver] { callBack(handOver, kHandOver); });
}

// --- step 3: sketch ----------------------------------------------------------------------------

void GameKitoki04_22::makeSketch() {
    const std::string& dir = _gameDir;
    auto* sketch = SketchLayer::create(
        kit::pictureOrEmpty(dir + "sketch_bg.jpg"), kit::pictureOrEmpty(dir + "sketch_a_2.png"),
        kit::pictureOrEmpty(dir + "sketch_a_1.png"), kit::fromTop(kSketchCentre.x, kSketchCentre.y),
        _s.sketchPoints, static_cast<int>(_s.sketchPoints.size()) - kSketchSpare);
    if (!sketch) return;
    sketch->setDelegate(this);
    sketch->setTag(0);
    _s.stepLayers[kSketch]->addChild(sketch);
}

// --- hand-over between the steps, call-back codes ----------------------------------------------

void GameKitoki04_22::endFormat(GameFormatLayer* activity) {
    kit::endStep(
        _s.stepIndex, kSketch, _s.stepLayers[_s.stepIndex], activity,
        [this] { makeBg(); },  // off screen until the slide
        [this](int step) {
            endGame();
            retire(step);
        },
        [this, activity] { callBack(activity, kHandOver); });
}

void GameKitoki04_22::callBack(Node* node, int code) {
    switch (code) {
        case kHandOver: {
            if (_s.stepIndex == kSketch) {
                if (_s.feedTwinkle) _s.feedTwinkle->pauseBlingAction();
            } else if (auto* activity = dynamic_cast<GameFormatLayer*>(node)) {
                activity->pauseBling();
            }
            node->runAction(Sequence::create(DelayTime::create(1), RemoveSelf::create()));
            const int done = _s.stepIndex - 1;
            Node* next = _s.stepLayers[_s.stepIndex];
            kit::slidePhases(
                *this, _s.stepLayers[done], next, kit::Slide(0, 0, 1), nullptr,
                [this, done] { retire(done); }, [this, next] { callBack(next, kNextStarts); });
            break;
        }
        case kNextStarts:
            if (_s.stepIndex == kFeeding) {
                setPlayEnable(true);
                playEffect(_gameDir + "narr_2.mp3");
            } else if (auto* sketch = dynamic_cast<GameFormatLayer*>(
                           _s.stepLayers[kSketch]->getChildByTag(0))) {
                sketch->setPlayEnable(true, false);
                playEffects({_gameDir + "narr_3.mp3", GameFormatLayer::instructionPath(
                                                          GameFormatLayer::kSketch, _isEnglish)},
                            2);
            }
            break;
        case kBiteDone:
            if (_s.eaterSkeleton && node == _s.eaterSkeleton) {
                _s.eaterSkeleton->setToSetupPose();
                _s.eaterSkeleton->setAnimation(kIdleTrack, "1", true);
            }
            break;
        default:
            break;
    }
}

void GameKitoki04_22::retire(int step) {
    Node* layer = _s.stepLayers[step];
    _s.stepLayers[step] = nullptr;
    if (step == kFeeding) {
        // They go with the feeding picture.
        if (_s.eaterSkeleton) _s.eaterSkeleton->setEndListener(nullptr);
        _s.eaterSkeleton = nullptr;
        _s.food = nullptr;
        _s.dishes.clear();
    }
    if (layer) layer->removeFromParent();
}

void GameKitoki04_22::endGame() {
    initEndingScene(kit::pictureOrEmpty(_gameDir + "ed.jpg"), nullptr, "");
}

}  // namespace pn
