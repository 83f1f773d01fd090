// Skate runner.
#include "games/GameKitoki04_06.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "core/Action.h"
#include "nodes/Animation.h"
#include "nodes/ParticleSystem.h"
#include "nodes/SpriteFrameCache.h"
#include "nodes/TextureCache.h"

namespace pn {

namespace {  // --- numbers and tables of the game, once ----------------------------------------

constexpr float kSpeed = 400;  // points a second at speed factor 1
constexpr float kSlideFactor = 0.5f, kFeverFactor = 2;
constexpr int kLastRefill = 12;       // changes 13 and 14 bring their piece back unfilled
constexpr float kMarkerCourse = 331;  // points the marker moves over the whole course
constexpr float kObstacleY = 110, kShadowY = 120;
const float kStarHeights[] = {120, 320};
const float kBlockShadowScales[] = {1.2f, 1.4f, 0.8f};
constexpr float kBananaShadowScale = 0.8f;
constexpr float kFeverSeconds = 5;
constexpr int kTrailPerCombo = 20;
constexpr int kFeverTrail = 200;
constexpr float kFeverTrailSize = 20;
// The trail's particles live 0.5 s give or take 0.4 s, so no particle is born dead.
constexpr float kTrailLife = 0.5f, kTrailLifeVar = 0.4f;

// From the top of the screen.
const Vec2 kSkaterAt(186, 408), kShadowAt(176, 495), kBarAt(255, 92), kMarkerAt(87, 68);
const Vec2 kFinishLineAt(1300, 110);
constexpr float kFinishRunX = 1300;

constexpr float kRideDelay = 0.25f, kFeverRideDelay = 0.125f, kJumpDelay = 0.125f;

// The jump of a combo: the row whose `upTo` is the first at least the combo before the jump.
struct ComboRow {
    int upTo;
    float spin;        // degrees in 1 s, with the jump
    bool thenAnimate;  // "skate_jump" after the spin
    float jump, hop;   // the character's jump in 1 s and the hop after it in 0.5 s (0: none)
    float trailJump, trailHop;
};
const ComboRow kCombo[] = {{1, 0, false, 180, 0, 180, 0},
                           {3, -360, false, 180, 0, 230, 0},
                           {5, -360, true, 200, 50, 240, 50},
                           {9, -720, true, 200, 50, 240, 50},
                           {GameKitoki04_06::kMaxCombo, -1080, true, 250, 50, 290, 50}};

const ComboRow& comboRow(int combo) {
    for (const auto& row : kCombo)
        if (combo <= row.upTo) return row;
    return kCombo[std::size(kCombo) - 1];
}

Animation* cachedLoop(const char* format, int first, int last, float delay) {
    auto* a = Animation::create();
    for (int n = first; n <= last; ++n)
        a->addSpriteFrameWithName(kit::numbered(format, n));
    a->setDelayPerUnit(delay);
    a->setLoops(Animation::LOOP_FOREVER);
    return a;
}

// A jump in place, then an optional hop.
FiniteTimeAction* jumps(float height, float hop) {
    FiniteTimeAction* first = JumpBy::create(1, Vec2::ZERO, height, 1);
    if (hop <= 0) return first;
    return Sequence::create(first, JumpBy::create(0.5f, Vec2::ZERO, hop, 1));
}

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

Scene* GameKitoki04_06::createScene() {
    return sceneOf<GameKitoki04_06>();
}

bool GameKitoki04_06::init() {
    if (!initFrame("Kitoki04_06_EN", {.itemSlots = 0, .countdown = true})) return false;
    kit::listenForPlay(this, {.swallow = false, .touchEffect = false});
    _s.gameLayer = nullptr;
    addInfo();
    initOpeningScene(nullptr, "");
    return true;
}

void GameKitoki04_06::addInfo() {
    addGameSheet("data_item");
    auto* cache = AnimationCache::getInstance();
    cache->addAnimation(cachedLoop("skate_a_%d.png", 1, 4, kRideDelay), "skate_move");
    cache->addAnimation(cachedLoop("skate_b_%d.png", 1, 4, kJumpDelay), "skate_jump");
    cache->addAnimation(cachedLoop("skate_f_%d.png", 2, 3, 0.5f), "skate_gage");
    _s.skaterSize = kit::frameOrEmpty("skate_a_1.png")->getContentSize();
    // Decoded now, so the frame that builds the ending does not wait for it.
    TextureCache::getInstance()->addImage(_gameDir + "ed.jpg");
}

Animate* GameKitoki04_06::animate(const char* name, float delay, int loops) {
    Animation* cached = AnimationCache::getInstance()->getAnimation(name);
    if (!cached) return Animate::create(nullptr);
    Animation* mine = cached->clone();
    mine->setDelayPerUnit(delay);
    mine->setLoops(loops);
    return Animate::create(mine);
}

void GameKitoki04_06::gameBegin() {
    initGame();
    makeBg();
}

void GameKitoki04_06::initGame() {
    setPlayEnable(false);
    _s.isFever = _s.isJumping = _s.isStuck = _s.isSliding = false;
    _s.segmentCount = 0;
    _s.jumpCount = 0;
    for (int k = 0; k < 2; ++k) {
        _s.obstacles[k].clear();
        _s.obstacleShadows[k].clear();
    }
}

void GameKitoki04_06::makeBg() {
    if (_s.gameLayer) _s.gameLayer->removeFromParent();
    _s.gameLayer = Node::create();
    addChild(_s.gameLayer);
    for (int k = 0; k < 2; ++k) {
        Sprite* piece = kit::pictureOrEmpty(_gameDir + "skate_bg.jpg");
        piece->setAnchorPoint(Vec2(0, 0));
        // A missing picture still scrolls a screen's width, or the pieces would swap every frame.
        if (k == 0) {
            _s.pieceWidth = piece->getContentSize().width;
            if (_s.pieceWidth <= 0) _s.pieceWidth = _winW;
        }
        piece->setPositionX(k * _s.pieceWidth);
        _s.gameLayer->addChild(piece);
        _s.backgrounds[k] = piece;
        auto* items = Layer::create();
        items->setTag(kItemLayerTag + k);
        items->setPositionX(k * _s.pieceWidth);
        _s.gameLayer->addChild(items);
        _s.itemLayers[k] = items;
    }
    _s.frontIndex = 0;
    makeItems(_s.itemLayers[1]);  // the first piece on screen stays empty

    Sprite* bar = kit::frameOrEmpty("skate_f_1.png");
    bar->setPosition(kit::fromTop(kBarAt.x, kBarAt.y));
    _s.gameLayer->addChild(bar);
    _s.progressMarker = Sprite::create();
    _s.progressMarker->setPosition(kit::fromTop(kMarkerAt.x, kMarkerAt.y));
    _s.progressMarker->runAction(
        Animate::create(AnimationCache::getInstance()->getAnimation("skate_gage")));
    _s.gameLayer->addChild(_s.progressMarker);
    _s.skaterShadow = kit::frameOrEmpty("skate_c.png");
    _s.skaterShadow->setPosition(kit::fromTop(kShadowAt.x, kShadowAt.y));
    _s.gameLayer->addChild(_s.skaterShadow, 1);
    _s.skater = Sprite::create();
    _s.gameLayer->addChild(_s.skater, 2);
    runZubiAnimation(kRide);

    auto* trail = ParticleFireworks::createWithTotalParticles(0);
    trail->setTexture(_gameDir + "stars.png");
    trail->setBlendAdditive(true);
    trail->setAngle(180);
    trail->setAngleVar(30);
    trail->setStartSize(12);
    trail->setLife(kTrailLife);
    trail->setLifeVar(kTrailLifeVar);
    // The stars keep the colours of their picture and fade out: an untinted picture is drawn as
    // it is, where every tint would be a copy of the picture made for that particle.
    trail->setStartColor(Color4F(1, 1, 1, 1));
    trail->setStartColorVar(Color4F(0, 0, 0, 0));
    trail->setEndColor(Color4F(1, 1, 1, 0));
    trail->setEndColorVar(Color4F(0, 0, 0, 0));
    trail->setTotalParticles(0);
    trail->setPosition(kit::fromTop(kShadowAt.x, kShadowAt.y));
    _s.gameLayer->addChild(trail, 1);
    _s.starTrail = trail;

    setPlayEnable(true);
    scheduleUpdate();
}

// --- the track: obstacles on each piece --------------------------------------------------------

void GameKitoki04_06::makeItems(Node* layer) {
    const int k = layer->getTag() - kItemLayerTag;
    layer->removeAllChildren();
    _s.obstacles[k].clear();
    _s.obstacleShadows[k].clear();
    const int skip = static_cast<int>(lrand48() % 4);
    for (int i = 0; i < 3; ++i) {
        if (i == skip) continue;
        const int kind = static_cast<int>(lrand48() % 3);
        Sprite* shadow = kit::frameOrEmpty("skate_c.png");
        Sprite* obstacle = nullptr;
        if (kind == kBanana) {
            obstacle = kit::frameOrEmpty("skate_d_1.png");
            shadow->setScaleX(kBananaShadowScale);
        } else if (kind == kBlock) {
            const int c = static_cast<int>(lrand48() % 3);
            obstacle = kit::frameOrEmpty(kit::numbered("skate_d_%d.png", c + 2));
            shadow->setScaleX(kBlockShadowScales[c]);
        } else {
            obstacle = kit::frameOrEmpty("skate_d_5.png");
            shadow->setVisible(false);
        }
        obstacle->setTag(kind);
        obstacle->setAnchorPoint(Vec2(0, 0));
        const float x = _s.pieceWidth / 3 * static_cast<float>(i);
        obstacle->setPosition(x, kObstacleY);
        if (kind == kStar) obstacle->setPositionY(kStarHeights[lrand48() % 2]);
        layer->addChild(obstacle, 1);
        _s.obstacles[k].pushBack(obstacle);
        shadow->setPosition(x + obstacle->getContentSize().width * 0.5f, kShadowY);
        layer->addChild(shadow);
        _s.obstacleShadows[k].pushBack(shadow);
    }
}

// --- the run: scrolling, piece changes, marker and collisions, every frame ---------------------

void GameKitoki04_06::update(float dt) {
    if (_s.isStuck) return;
    const float f = _s.isSliding ? kSlideFactor : _s.isFever ? kFeverFactor : 1;
    int left = -1;
    for (int k = 0; k < 2; ++k) {
        const float x = _s.backgrounds[k]->getPositionX() - f * kSpeed * dt;
        _s.backgrounds[k]->setPositionX(x);
        _s.itemLayers[k]->setPositionX(x);
        if (-x >= _s.pieceWidth) left = k;
    }
    if (left >= 0) {
        _s.frontIndex = 1 - left;
        const float x = _s.pieceWidth + _s.backgrounds[1 - left]->getPositionX();
        _s.backgrounds[left]->setPositionX(x);
        _s.itemLayers[left]->setPositionX(x);
        ++_s.segmentCount;
        if (_s.segmentCount <= kLastRefill) makeItems(_s.itemLayers[left]);
        if (_s.segmentCount == kPieces) {
            finishGame();
            return;  // the finish took the front piece's obstacles away
        }
    }
    _s.progressMarker->setPositionX(_s.progressMarker->getPositionX() +
                                    dt * kMarkerCourse * kSpeed / (_s.pieceWidth * kPieces) * f);

    const Vec2 s = _s.skater->getPosition();
    const Size& size = _s.skaterSize;
    const Rect skaterBox(s.x - 0.25f * size.width, s.y - 0.5f * size.height, 0.5f * size.width,
                         0.7f * size.height);
    for (int k = 0; k < 2; ++k) {
        const float layerX = _s.itemLayers[k]->getPositionX();
        for (size_t i = 0; i < _s.obstacles[k].size(); ++i) {
            Sprite* o = _s.obstacles[k].at(i);
            const Vec2 p = o->getPosition() + Vec2(layerX, 0);
            const Size os = o->getContentSize();
            const Rect box(p.x + 0.3f * os.width, p.y, 0.4f * os.width, 0.7f * os.height);
            if (box.intersectsRect(skaterBox)) {
                collide(k, i, box, p);
                break;
            }
        }
    }
}

void GameKitoki04_06::collide(int piece, size_t index, const Rect& box, const Vec2& at) {
    // Out of both lists first; the piece's layer holds the nodes until they go.
    Sprite* o = _s.obstacles[piece].at(index);
    Sprite* shadow = _s.obstacleShadows[piece].at(index);
    o->retain();
    shadow->retain();
    _s.obstacles[piece].erase(index);
    _s.obstacleShadows[piece].erase(index);
    const int kind = o->getTag();
    auto fadeAway = [](Node* n) {
        n->runAction(Sequence::create(FadeOut::create(0.5f), RemoveSelf::create()));
    };
    if (!_s.isFever) {
        if (kind == kStar) {
            playEffect(sound("snd_zubi_fever.mp3"));
            playEffect("minigame_assets/sound/character/zubi_yaho.mp3");
            _s.starTrail->setStartSize(kFeverTrailSize);
            setTrail(kFeverTrail);
            _s.isFever = true;
            kit::after(this, kFeverSeconds, [this] { endFever(); });
            runZubiAnimation(kRide);
            auto* copy = Sprite::createWithSpriteFrame(o->getSpriteFrame());
            copy->setAnchorPoint(o->getAnchorPoint());
            copy->setPosition(at);
            _s.gameLayer->addChild(copy);
            copy->runAction(
                Sequence::create(JumpBy::create(0.8f, Vec2::ZERO, 100, 1), RemoveSelf::create()));
            copy->runAction(FadeOut::create(0.6f));
            o->removeFromParent();
            shadow->removeFromParent();
        } else {
            fadeAway(o);
            fadeAway(shadow);
            if (kind == kBanana)
                runZubiAnimation(kSlide);
            else
                runZubiAnimation(box.getMinX() <= _s.skater->getPositionX() ? kLand : kCrash);
        }
    } else if (kind == kStar) {
        // Nothing for a star in fever: it scrolls on with its piece for a second.
        for (Node* n : {static_cast<Node*>(o), static_cast<Node*>(shadow)})
            n->runAction(Sequence::create(DelayTime::create(1), RemoveSelf::create()));
    } else {
        playEffect(sound("snd_zubi_kick.mp3"));
        kickAway(o, at);
        o->removeFromParent();
        shadow->removeFromParent();
    }
    o->release();
    shadow->release();
}

void GameKitoki04_06::kickAway(Sprite* obstacle, const Vec2& at) {
    auto* copy = Sprite::createWithSpriteFrame(obstacle->getSpriteFrame());
    copy->setAnchorPoint(obstacle->getAnchorPoint());
    copy->setPosition(at);
    _s.gameLayer->addChild(copy, 1);
    const float rise = 600 + static_cast<float>(lrand48() % 100);
    copy->runAction(Sequence::create(
        Spawn::create(RotateBy::create(0.5f, 1440), MoveBy::create(0.5f, Vec2(1500, rise))),
        RemoveSelf::create()));
    Sprite* shadow = kit::frameOrEmpty("skate_c.png");
    shadow->setPosition(copy->getPositionX() - 0.5f * copy->getContentSize().width, kObstacleY);
    _s.gameLayer->addChild(shadow, 1);
    shadow->runAction(Sequence::create(
        Spawn::create(MoveBy::create(0.5f, Vec2(1500, 0)), ScaleBy::create(0.5f, 0.5f)),
        RemoveSelf::create()));
}

// --- the character -----------------------------------------------------------------------------

void GameKitoki04_06::playGame(PlayTouch kind) {
    if (kind != PlayTouch::kBegan) return;
    if (_s.isJumping || _s.isStuck || _s.isSliding) return;  // taken, and nothing more
    runZubiAnimation(kJump);
}

void GameKitoki04_06::initZubi() {
    _s.isJumping = _s.isStuck = _s.isSliding = false;
    _s.skater->stopAllActions();
    _s.skater->setPosition(kit::fromTop(kSkaterAt.x, kSkaterAt.y));
    _s.skater->setRotation(0);
    _s.skaterShadow->setScale(1);
    _s.skaterShadow->setPosition(kit::fromTop(kShadowAt.x, kShadowAt.y));
}

void GameKitoki04_06::setTrail(int particles) {
    _s.starTrail->setTotalParticles(particles);
}

void GameKitoki04_06::runZubiAnimation(int move) {
    auto rideOn = [this] { runZubiAnimation(kRide); };
    auto shadowDips = [this](float to) {
        _s.skaterShadow->runAction(
            Sequence::create(ScaleTo::create(0.5f, to), ScaleTo::create(0.5f, 1)));
    };
    Sprite* skater = _s.skater;
    switch (move) {
        case kRide:
            if (_s.isJumping || _s.isStuck || _s.isSliding) return;
            initZubi();
            skater->runAction(animate("skate_move", _s.isFever ? kFeverRideDelay : kRideDelay,
                                      Animation::LOOP_FOREVER));
            return;
        case kJump:
            playEffect(sound("snd_zubi_jump.mp3"));
            initZubi();
            _s.isJumping = true;
            shadowDips(0.85f);
            jump();
            return;
        case kSlide:
            playEffect(sound("snd_zubi_slidding.mp3"));
            playEffect(sound("snd_banana.mp3"));
            initZubi();
            _s.jumpCount = 0;
            setTrail(0);
            _s.isSliding = true;
            shadowDips(0.85f);
            skater->setSpriteFrame("skate_a_1.png");
            skater->runAction(Sequence::create(RotateTo::create(0.5f, -50), DelayTime::create(0.5f),
                                               CallFunc::create([this, skater, rideOn] {
                                                   skater->setRotation(0);
                                                   endSliding();
                                                   rideOn();
                                               })));
            skater->runAction(JumpBy::create(1, Vec2::ZERO, 50, 1));
            return;
        case kCrash: {
            playEffect(sound("snd_zubi_stuck2.mp3"));
            playEffect(sound("snd_zubi_stuck.mp3"));
            initZubi();
            _s.jumpCount = 0;
            setTrail(0);
            _s.isStuck = true;  // the world stops
            skater->runAction(animate("skate_move", 0.1f, 5));
            Sprite* shadow = _s.skaterShadow;
            shadow->runAction(
                Sequence::create(ScaleTo::create(0.7f, 0.9f), ScaleTo::create(0.8f, 1)));
            const float shadowY = shadow->getPositionY();
            shadow->runAction(Sequence::create(
                EaseBounceOut::create(MoveBy::create(0.5f, Vec2(-120, 0))), DelayTime::create(1.5f),
                Place::create(Vec2(kShadowAt.x, shadowY))));
            skater->runAction(
                Sequence::create(Spawn::create(RotateBy::create(0.5f, -90),
                                               JumpBy::create(0.5f, Vec2(-150, -50), 80, 1)),
                                 JumpBy::create(0.2f, Vec2::ZERO, 20, 1), DelayTime::create(1.3f),
                                 CallFunc::create([this, skater, rideOn] {
                                     skater->setRotation(skater->getRotation() + 90);
                                     skater->setPosition(skater->getPosition() + Vec2(150, 50));
                                     endStuck();
                                     rideOn();
                                 })));
            return;
        }
        case kLand:
            playEffect(sound("snd_zubi_stuck_jump.mp3"));
            skater->stopAllActions();
            skater->setSpriteFrame("skate_a_1.png");
            _s.isJumping = true;
            skater->runAction(Sequence::create(JumpBy::create(0.3f, Vec2::ZERO, 50, 1),
                                               CallFunc::create([this, rideOn] {
                                                   endJump();
                                                   rideOn();
                                               })));
            return;
        default:
            return;
    }
}

void GameKitoki04_06::jump() {
    Sprite* skater = _s.skater;
    auto landed = CallFunc::create([this] {
        endJump();
        runZubiAnimation(kRide);
    });
    if (_s.isFever) {
        skater->runAction(animate("skate_jump", kJumpDelay, Animation::LOOP_FOREVER));
        skater->runAction(Sequence::create(jumps(250, 100), landed));
        _s.starTrail->runAction(jumps(250, 100));
        return;  // the combo stands still in fever
    }
    setTrail(_s.jumpCount * kTrailPerCombo);
    const ComboRow& row = comboRow(_s.jumpCount);
    if (row.spin != 0) {
        FiniteTimeAction* spin = RotateBy::create(1, row.spin);
        if (row.thenAnimate)
            skater->runAction(Sequence::create(
                spin, CallFunc::create([skater] {
                    skater->runAction(animate("skate_jump", kJumpDelay, Animation::LOOP_FOREVER));
                })));
        else
            skater->runAction(spin);
    }
    skater->runAction(Sequence::create(jumps(row.jump, row.hop), landed));
    _s.starTrail->runAction(jumps(row.trailJump, row.trailHop));
    if (_s.jumpCount < kMaxCombo) ++_s.jumpCount;
}

// --- the finish and the ending -----------------------------------------------------------------

void GameKitoki04_06::finishGame() {
    setPlayEnable(false);
    unscheduleUpdate();
    _s.jumpCount = 0;
    setTrail(0);
    // The piece on screen is cleared: its obstacles leave both lists with it.
    const int front = _s.frontIndex;
    _s.itemLayers[front]->removeAllChildren();
    _s.obstacles[front].clear();
    _s.obstacleShadows[front].clear();
    for (Sprite* piece : _s.backgrounds)
        piece->runAction(MoveBy::create(3, Vec2(-500, 0)));
    Sprite* line = kit::frameOrEmpty("skate_e.png");
    line->setAnchorPoint(Vec2(0.5f, 0));
    line->setPosition(kFinishLineAt);
    _s.gameLayer->addChild(line);
    line->runAction(MoveBy::create(3, Vec2(-500, 0)));
    _s.isFever = false;
    initZubi();
    runZubiAnimation(kRide);
    for (Sprite* n : {_s.skater, _s.skaterShadow})
        n->runAction(Sequence::create(DelayTime::create(3),
                                      MoveTo::create(4, Vec2(kFinishRunX, n->getPositionY()))));
    kit::after(this, 4, [this] { playEffect(sound("snd_zubi_end.mp3")); });
    kit::after(this, 8, [this] { endGame(); });
}

void GameKitoki04_06::endGame() {
    unscheduleUpdate();
    initEndingScene(kit::pictureOrEmpty(_gameDir + "ed.jpg"), nullptr, "");
}

}  // namespace pn
