/*
 * Plays three steps, each on its own layer: spraying water at a burning house, a jigsaw and a
 * sticker picture. In the fire step touches set the aim, update() launches drops while the spray
 * is on, and checkWater() weakens the fire when a drop lands on the house. The jigsaw and sticker
 * layers report their end through endFormat(). The step number is advanced before makeBg() builds
 * the next step off screen, and callBack() then slides the layers, so the layer being left is
 * always the step minus one. retire() clears a layer's pointers as it is removed.
 */
#include "games/GameSongToad.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "audio/SimpleAudioEngine.h"
#include "base/Clock.h"
#include "core/Action.h"
#include "core/Director.h"
#include "framework/Jigsaw_PuzzleLayer.h"
#include "framework/PlayKit.h"
#include "framework/StickerLayer.h"
#include "nodes/ParticleSystem.h"
#include "nodes/SpriteFrameCache.h"
#include "skeleton/SkeletonAnimation.h"

namespace pn {

namespace {  // --- numbers and tables of the game, once ----------------------------------------

constexpr float kPi = 3.14159265358979f;
// Start and target places are matched by index, so both tables must keep the same sticker order.
const float kStartX[GameSongToad::kStickerCount] = {113, 263, 401, 588, 771, 920};
constexpr float kStartFromTop = 554;
const Vec2 kTargets[GameSongToad::kStickerCount] = {{868, 320}, {498, 298}, {288, 300},
                                                    {498, 114}, {279, 124}, {708, 300}};
const Color4B kBarColour(246, 87, 115, 255);

// Fire step, from the top of the screen.
const Vec2 kHolderAt[2] = {{160, 316}, {99, 446}};
// Goes by index with kHolderAt.
const char* const kHolderNames[2] = {"fire_d", "fire_e"};
const Vec2 kFireAt(702, 332);
// The sprite is anchored at its left edge, so makeFire() takes half its width off this x.
const Vec2 kNozzleCentre(270, 373.5f);
constexpr float kDropScale = 0.7f;
// A drop stays hidden for this long after launch.
constexpr float kDropShowAfter = 0.08f;
constexpr float kDropFade = 0.1f;
constexpr float kSplashScale = 0.6f;
constexpr float kSplashLife = 0.2f;
const Color4F kSplashTint(0, 0.51f, 1, 0.1f);

const char* const kSpraySound = "snd_fire1.mp3";
const char* const kSecondFireSound = "snd_fire2.mp3";
const char* const kFirstFireSound = "snd_fire3.mp3";

// Callers test the result for null and go on without the figure.
SkeletonAnimation* skeleton(const std::string& stem) {
    return SkeletonAnimation::createWithJsonFile(stem + ".json", stem + ".atlas", 1);
}
// The jigsaw's background: "puzzle_bg.jgp" is the file's own name.
constexpr const char* kJigsawBackground = "puzzle_bg.jgp";

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

Scene* GameSongToad::createScene() {
    return sceneOf<GameSongToad>();
}

bool GameSongToad::init() {
    if (!initFrame("")) return false;
    Clock::seedRandom();
    // Its own claim rule: a touch counts only in the fire step while a fire burns.
    auto* touch = EventListenerTouchOneByOne::create();
    touch->setSwallowTouches(true);
    touch->onTouchBegan = [this](Touch* t, Event*) {
        // Only the first finger can aim, and only while play is enabled.
        if (t->getID() != 0 || !canPlay()) return false;
        return touchBegan(t->getLocation());
    };
    touch->onTouchMoved = [this](Touch* t, Event*) {
        if (canPlay()) touchMoved(t->getLocation());
    };
    // Not tied to canPlay(), so a finger lifted while play is off still ends the spray and its
    // looping sound.
    touch->onTouchEnded = [this](Touch*, Event*) { touchEnded(); };
    touch->onTouchCancelled = [this](Touch*, Event*) { touchEnded(); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touch,
                                                                                          this);
    addInfo();
    Jigsaw_PuzzleLayer::decodeAhead({_gameDir + kJigsawBackground});
    initOpeningScene(nullptr, "");
    return true;
}

void GameSongToad::addInfo() {
    addGameSheet("data_item");
    // Cleared first, so a repeated call would not double the lists that the sticker layer reads.
    _s.startPlaces.clear();
    _s.targetPlaces.clear();
    for (int i = 0; i < kStickerCount; ++i) {
        _s.startPlaces.pushBack(PointNode::createWithPos(kit::fromTop(kStartX[i], kStartFromTop)));
        _s.targetPlaces.pushBack(
            PointNode::createWithPos(kit::fromTop(kTargets[i].x, kTargets[i].y)));
    }
}

void GameSongToad::gameBegin() {
    initGame();
    makeBg();
}

void GameSongToad::initGame() {
    _s.step = kFire;
    _s.dropTimer = 0;
    // -1 means no sound is playing; stopSpraySound() and touchMoved() test for it.
    _s.fireSound = -1;
    _s.spraySound = -1;
    // The layers start one screen width to the right, and then the fire layer alone is put on
    // screen. They must exist before makeBg(), which fills them.
    for (auto*& layer : _s.stepLayers) {
        layer = Layer::create();
        layer->setPosition(_winW, 0);
        addChild(layer);
    }
    _s.stepLayers[kFire]->setPositionX(0);
}

void GameSongToad::makeBg() {
    // Builds the step that _s.step names, so callers set the step first.
    switch (_s.step) {
        case kFire:
            makeFire();
            break;
        case kJigsaw:
            makeJigsaw();
            break;
        default:
            makeStickers();
            break;
    }
}

// --- step 1: fire ------------------------------------------------------------------------------

float GameSongToad::aimAngle(const Vec2& nozzle, const Vec2& aim) {
    // Degrees anticlockwise from pointing right: an aim 100 to the right and 100 up gives 45.
    return std::atan2(aim.y - nozzle.y, aim.x - nozzle.x) * 180 / kPi;
}

bool GameSongToad::aimInRange(const Vec2& nozzle, const Vec2& aim) {
    // Behind the nozzle or straight above it the hose cannot spray.
    if (aim.x <= nozzle.x) return false;
    // With the aim to the right of the nozzle the angle lies between -90 and 90, so it cannot wrap
    // round; the limits themselves are excluded.
    const float angle = aimAngle(nozzle, aim);
    return angle > -kAimRange && angle < kAimRange;
}

Rect GameSongToad::houseRect() {
    // Covers x 560 to 900 and y 190 to 440, with y counted upwards as in the drops' target points.
    return Rect(560, 190, 340, 250);
}

void GameSongToad::makeFire() {
    Node* layer = _s.stepLayers[kFire];
    _s.spraying = false;
    scheduleUpdate();
    Sprite* background = kit::pictureOrEmpty(_gameDir + "fire_bg.jpg");
    background->setAnchorPoint(Vec2(0, 0));
    layer->addChild(background);
    for (int i = 0; i < 2; ++i) {
        SkeletonAnimation* holder = skeleton(_gameDir + kHolderNames[i]);
        // Stored even when null, so the loops over the holders skip a missing one.
        _s.holders[i] = holder;
        if (!holder) continue;
        holder->setPosition(kit::fromTop(kHolderAt[i].x, kHolderAt[i].y));
        holder->setAnimation(0, "1", true);
        // The tag records the current pose; poseHolders() uses it to choose whom to switch.
        holder->setTag(kIdle);
        layer->addChild(holder);
    }
    // The level also names the fire's picture and animation, so the three must start at 1
    // together.
    _s.fireLevel = 1;
    _s.firePicture = kit::frameOrEmpty("fire_b_1.png");
    _s.firePicture->setPosition(kit::fromTop(kFireAt.x, kFireAt.y));
    layer->addChild(_s.firePicture);
    _s.fireSkeleton = skeleton(_gameDir + "fire_a");
    if (_s.fireSkeleton) {
        _s.fireSkeleton->setPosition(kit::fromTop(kFireAt.x, kFireAt.y));
        // The tag is the fire's remaining strength, which checkWater() counts down.
        _s.fireSkeleton->setTag(kFullFire);
        _s.fireSkeleton->setAnimation(0, "1", true);
        layer->addChild(_s.fireSkeleton, 1);
    }
    _s.nozzle = kit::frameOrEmpty("fire_d_11.png");
    // The left middle is the turning point for aiming and also the place where drops start.
    _s.nozzle->setAnchorPoint(Vec2(0, 0.5f));
    _s.nozzle->setPosition(
        kit::fromTop(kNozzleCentre.x - _s.nozzle->getContentSize().width / 2, kNozzleCentre.y));
    _s.nozzle->setName("nozzle");  // for scripts and tests
    layer->addChild(_s.nozzle, 1);
    // The id is kept because this sound loops until it is stopped by it.
    _s.fireSound = playEffectNew(_gameDir + kFirstFireSound, true);
    setPlayEnable(true);
}

bool GameSongToad::touchBegan(const Vec2& at) {
    if (_s.step != kFire || _s.fireLevel >= kAllOut) return false;
    for (SkeletonAnimation* holder : _s.holders) {
        if (!holder) continue;
        holder->setToSetupPose();
        holder->setAnimation(0, "2", true);
        holder->setTag(kSpraying);
    }
    _s.aimPoint = at;
    if (aimInRange(_s.nozzle->getPosition(), at)) {
        _s.spraying = true;
        aimNozzle();
        // The old loop is stopped first, since starting a new one overwrites the only id it can be
        // stopped by.
        stopSpraySound();
        startSpraySound();
    }
    // Claimed even with the aim out of range, so that a later move into range can start the spray.
    return true;
}

void GameSongToad::touchMoved(const Vec2& at) {
    // The nozzle pointer is null once the fire layer has been retired.
    if (_s.step != kFire || !_s.nozzle) return;
    _s.aimPoint = at;
    if (aimInRange(_s.nozzle->getPosition(), at)) {
        aimNozzle();
        _s.spraying = true;
        // Moves arrive many times in one touch, so the loop starts only when none is playing.
        if (_s.spraySound == -1 && _s.fireLevel < kAllOut) startSpraySound();
        poseHolders(kIdle, kSpraying);
    } else {
        _s.spraying = false;
        stopSpraySound();
        poseHolders(kSpraying, kIdle);
    }
}

void GameSongToad::touchEnded() {
    // Also called by fireOut() and possibly again when the finger lifts. A second run does
    // nothing, as the sound id is then -1 and no holder has the spraying tag.
    stopSpraySound();
    _s.spraying = false;
    poseHolders(kSpraying, kIdle);
}

void GameSongToad::aimNozzle() {
    // A node's rotation counts clockwise while aimAngle() counts anticlockwise, hence the minus
    // sign.
    _s.nozzle->setRotation(-aimAngle(_s.nozzle->getPosition(), _s.aimPoint));
}

void GameSongToad::startSpraySound() {
    _s.spraySound = static_cast<int>(
        SimpleAudioEngine::getInstance()->playEffect(_gameDir + kSpraySound, true));
}

void GameSongToad::stopSpraySound() {
    if (_s.spraySound == -1) return;
    SimpleAudioEngine::getInstance()->stopEffect(static_cast<unsigned>(_s.spraySound));
    _s.spraySound = -1;
}

void GameSongToad::poseHolders(int from, int to) {
    for (SkeletonAnimation* holder : _s.holders) {
        // Holders already in the wanted pose are passed over, so their animation isn't restarted
        // on every move.
        if (!holder || holder->getTag() != from) continue;
        holder->setAnimation(0, to == kSpraying ? "2" : "1", true);
        holder->setTag(to);
    }
}

void GameSongToad::update(float dt) {
    if (_s.step != kFire || !_s.spraying || _s.fireLevel >= kAllOut) return;
    _s.dropTimer += dt;
    if (_s.dropTimer < kDropInterval) return;
    // Set to zero rather than reduced by the interval, so a long frame still launches just two
    // drops.
    _s.dropTimer = 0;
    emitDrop();
    emitDrop();
}

void GameSongToad::emitDrop() {
    const Vec2 from = _s.nozzle->getPosition();
    const float d = from.distance(_s.aimPoint);
    // The spread grows with the distance: 5 points, and 5 more per 50 points.
    const int f = static_cast<int>((d / 50 + 1) * 5);
    // At distance 200, f is (4 + 1) * 5 = 25, and the remainder of 51 less 25 gives -25 to 25. At
    // distance 0, f is still 5, so the divisor is never zero.
    const float dx = static_cast<float>(lrand48() % (2 * f + 1) - f);
    const float dy = static_cast<float>(lrand48() % (2 * f + 1) - f);
    const Vec2 target = _s.aimPoint + Vec2(dx, dy);
    // The hit is settled at launch from the landing point; checkWater() only looks again at
    // whether the fire still burns.
    const bool hit = houseRect().containsPoint(target);

    Sprite* drop = kit::frameOrEmpty("fire_d_12.png");
    drop->setScale(kDropScale);
    drop->setAnchorPoint(Vec2(0, 0.5f));
    drop->setPosition(from);
    drop->setRotation(-aimAngle(from, target));
    drop->setVisible(false);
    _s.stepLayers[_s.step]->addChild(drop, 0);
    // The flight time comes from the distance to the aim point, not to the scattered target, so
    // drops with the same aim fly equally long. Spawn lasts as long as its longer part, so even a
    // very short flight shows the drop before it fades.
    drop->runAction(Sequence::create(
        Spawn::create(MoveTo::create(d / kDropSpeed, target),
                      Sequence::create(DelayTime::create(kDropShowAfter), Show::create())),
        FadeOut::create(kDropFade),
        CallFunc::create([this, drop, hit] { checkWater(drop, hit); })));
    ++_s.drops;
}

void GameSongToad::checkWater(Sprite* drop, bool hit) {
    // The level is tested again because other drops may have put the fire out during this one's
    // flight.
    const bool quench = hit && _s.fireLevel < kAllOut && _s.fireSkeleton;
    // Comes before the removal because the splash takes its place from the drop.
    splash(drop, quench);
    if (drop) drop->removeFromParent();
    if (!quench) return;
    // Each hit costs one point of strength. The same number serves as opacity, so the flame grows
    // fainter as it weakens.
    const int strength = _s.fireSkeleton->getTag() - 1;
    _s.fireSkeleton->setTag(strength);
    _s.fireSkeleton->setOpacity(static_cast<uint8_t>(strength));
    if (strength > kFireOutAt) return;
    ++_s.fireLevel;
    if (_s.fireLevel == kAllOut) {
        // Only the step and the sounds change at once; the fire's nodes stay until retire(), so
        // the lines below can still show the last level's picture and animation.
        fireOut();
    } else {
        stopEffectNew(_s.fireSound);
        _s.fireSound = playEffectNew(_gameDir + kSecondFireSound, true);
    }
    // If the sheet has no such frame, the picture of the level before stays.
    if (SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(
            kit::numbered("fire_b_%d.png", _s.fireLevel)))
        _s.firePicture->setSpriteFrame(frame);
    _s.fireSkeleton->setToSetupPose();
    _s.fireSkeleton->setAnimation(0, std::to_string(_s.fireLevel), true);
    // The next level starts again at full strength and full opacity.
    _s.fireSkeleton->setTag(kFullFire);
    _s.fireSkeleton->setOpacity(kFullFire);
}

void GameSongToad::splash(Sprite* drop, bool smoke) {
    ParticleSystem* effect = nullptr;
    // Smoke marks a hit on a burning fire; any other drop gives a tinted splash.
    if (smoke) {
        effect = ParticleSmoke::create();
    } else {
        effect = ParticleSun::create();
        if (effect) effect->setStartColor(kSplashTint);
    }
    if (!effect) return;
    effect->setPosition(drop ? drop->getPosition() : _s.aimPoint);
    effect->setScale(kSplashScale);
    // Drops in flight when the last fire goes out splash into the step that follows.
    Node* layer = _s.stepLayers[_s.step];
    (layer ? layer : this)->addChild(effect);
    effect->runAction(Sequence::create(DelayTime::create(kSplashLife), RemoveSelf::create()));
}

void GameSongToad::fireOut() {
    stopEffectNew(_s.fireSound);
    _s.fireSound = -1;
    touchEnded();
    setPlayEnable(false);
    unscheduleUpdate();
    // From here touches and updates of the fire step are refused, and makeBg() will build the
    // jigsaw.
    _s.step = kJigsaw;
    // The celebration comes after 2 s, the jigsaw is built at 3 s on its layer off screen, and the
    // slide starts at 4 s.
    runAction(Sequence::create(
        DelayTime::create(2), CallFunc::create([this] { callBack(this, kFireOut); }),
        DelayTime::create(1), CallFunc::create([this] { makeBg(); }), DelayTime::create(1),
        CallFunc::create([this] { callBack(this, kNextStep); })));
}

// --- step 2: jigsaw ----------------------------------------------------------------------------

void GameSongToad::makeJigsaw() {
    // The picture is a frame of the game's sheet: the pieces are cut from that frame alone.
    auto* jigsaw = Jigsaw_PuzzleLayer::create(kit::pictureOrEmpty(_gameDir + kJigsawBackground),
                                              kit::frameOrEmpty("puzzle_a.png"));
    if (!jigsaw) return;
    // The delegate is how the finished jigsaw gets to endFormat().
    jigsaw->setDelegate(this);
    // kEnableStep looks the activity up by tag 0 on its layer.
    jigsaw->setTag(0);
    _s.stepLayers[kJigsaw]->addChild(jigsaw);
}

// --- step 3: stickers --------------------------------------------------------------------------

void GameSongToad::makeStickers() {
    static_assert(kStickerCount == 6, "one id per sticker");
    kit::StickerSprites sprites =
        kit::stickerSprites("house_c_%c.png", "house_a_%c.png", "house_b_%c.png", "123456");
    auto* stickers = StickerLayer::create(kit::pictureOrEmpty(_gameDir + "house_bg.jpg"),
                                          kBarColour, sprites.bar, sprites.placed, sprites.outlines,
                                          _s.startPlaces, _s.targetPlaces);
    if (!stickers) return;
    stickers->setDelegate(this);
    stickers->setTag(0);
    stickers->setPlayEnable(true, false);
    _s.stepLayers[kStickers]->addChild(stickers);
}

// --- hand-over between the steps, call-back codes ----------------------------------------------

void GameSongToad::endFormat(GameFormatLayer* activity) {
    // The end of the jigsaw builds the stickers at once and slides 1 s later; the end of the
    // stickers leads to the ending scene instead.
    if (_s.step == kJigsaw) {
        _s.step = kStickers;
        makeBg();
        kit::after(activity, 1, [this, activity] { callBack(activity, kNextStep); });
        return;
    }
    kit::after(_s.stepLayers[kStickers], 1, [this] {
        endGame();
        retire(kStickers);
    });
}

void GameSongToad::callBack(Node* node, int code) {
    switch (code) {
        case kNextStep: {
            // When the stickers are next, the node is the finished jigsaw, which is removed after
            // 1 s. Coming from the fire the node is the game itself, and this part is skipped.
            if (_s.step >= kStickers) {
                if (auto* activity = dynamic_cast<GameFormatLayer*>(node)) {
                    activity->pauseBling();
                    activity->runAction(
                        Sequence::create(DelayTime::create(1), RemoveSelf::create()));
                }
            }
            // The step was advanced before this call, so the layer to slide out is one less. This
            // needs the step values to be consecutive.
            const int done = _s.step - 1;
            Node* next = _s.stepLayers[_s.step];
            kit::slidePhases(
                *this, _s.stepLayers[done], next, kit::Slide(0, 0, 1), nullptr,
                [this, done] { retire(done); }, [this, next] { callBack(next, kEnableStep); });
            break;
        }
        case kEnableStep:
            // If the activity could not be created there is no such child; the cast then gives
            // null and nothing is enabled.
            if (auto* activity = dynamic_cast<GameFormatLayer*>(node->getChildByTag(0)))
                activity->setPlayEnable(true, false);
            break;
        case kFireOut:
            kit::celebrate(*this, _s.stepLayers[kFire], kit::Celebration(-1, 0));
            break;
        default:
            break;
    }
}

void GameSongToad::retire(int step) {
    Node* layer = _s.stepLayers[step];
    // Cleared before the layer is removed, so splash() falls back to the game node and a second
    // call for the same step does nothing.
    _s.stepLayers[step] = nullptr;
    if (step == kFire) {
        // These nodes go with the fire layer; the null tests in touchMoved(), poseHolders() and
        // checkWater() depend on the pointers being cleared here.
        _s.holders[0] = _s.holders[1] = nullptr;
        _s.fireSkeleton = nullptr;
        _s.firePicture = nullptr;
        _s.nozzle = nullptr;
    }
    if (layer) layer->removeFromParent();
}

void GameSongToad::endGame() {
    initEndingScene(kit::pictureOrEmpty(_gameDir + "ed.jpg"), nullptr, "");
}

}  // namespace pn
