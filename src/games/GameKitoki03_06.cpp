// Apple flight.
#include "games/GameKitoki03_06.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "audio/SimpleAudioEngine.h"
#include "base/Clock.h"
#include "core/Action.h"
#include "nodes/Animation.h"
#include "nodes/ProgressTimer.h"
#include "nodes/SpriteFrameCache.h"
#include "nodes/TextureCache.h"
#include "common/Util.h"

namespace pn {

namespace {  // --- numbers and tables of the game, once ----------------------------------------

constexpr float kSpeed = 250, kFeverSpeed = 680;  // points a second
// Each strip travels 1023 points before the other takes its place, so a full round is 2 x 1023 =
// 2046. The pieces are 1024 wide, which makes neighbours overlap by one point at the seam. This
// number and the 1023 in update have to change together.
constexpr int kStripPeriod = 2046;                // the two strips of a picture repeat so
constexpr float kStripHalf = 1024;
constexpr float kDecorStep = 2048;
constexpr int kClouds = 20;
constexpr float kCloudsAhead = 1324;
constexpr int kItemsAhead = 21;    // fewer items than this: 20 more
constexpr float kItemGone = -500;  // an item this far left of the screen goes
constexpr float kCloudGone = -300;
const float kRows[] = {200, 400};
const Vec2 kBarFromTop(258, 82), kPlaneFromTop(202, 321);
constexpr float kIconX = 80;
// The plane's picture is larger than the plane: its box leaves this much out at each side.
constexpr float kBoxInsetX = 110, kBoxInsetY = 50;
const Vec2 kGone(0, -1000);
constexpr float kMusicDimmed = 0.5f, kMusicFull = 0.8f;

struct ItemKind {
    int below;  // of a draw % 50
    int tag;
    const char* frame;  // null: the "poison_apple" animation
    float step;         // nextItemX moves on by this plus (draw % 10) x 20
};
// The rows must rise in below and the last must be 50, or makeItem's search would run off the
// table. The draw is 0 to 49, so 0 to 5 gives a booster (6 in 50), 6 to 20 poison (15 in 50) and
// 21 to 49 an apple (29 in 50).
const ItemKind kItems[] = {{6, GameKitoki03_06::kBooster, nullptr, 150},
                           {21, GameKitoki03_06::kPoison, "apple_c_4.png", 300},
                           {50, GameKitoki03_06::kApple, "apple_c_1.png", 150}};

struct NamedLoop {
    const char* name;
    const char* frames[3];
    float delay;
};
const NamedLoop kLoops[] = {
    {"normal_plane", {"apple_b_1.png", "apple_b_2.png", "apple_b_3.png"}, 1.0f / 12},
    {"poison_plane", {"apple_b_4.png", "apple_b_5.png", "apple_b_6.png"}, 1.0f / 12},
    {"booster_effect", {"apple_b_7.png", "apple_b_8.png", nullptr}, 1.0f / 16},
    {"poison_effect", {"apple_b_9.png", "apple_b_10.png", nullptr}, 1.0f / 8},
    {"poison_apple", {"apple_c_2.png", "apple_c_3.png", nullptr}, 0.5f}};

// The name must be one that addInfo has registered. Those animations loop forever, so the action
// never ends by itself and has to be stopped before the sprite gets another loop.
Animate* loop(const char* name) {
    return Animate::create(AnimationCache::getInstance()->getAnimation(name));
}

// A part of a picture file; an empty sprite when the file is missing (already reported).
Sprite* partOf(const std::string& path, const Rect& rect) {
    Sprite* s = Sprite::create(path, rect);
    return s ? s : Sprite::create();
}

void setMusic(float volume) {
    if (Util::getInstance()->soundOn)
        SimpleAudioEngine::getInstance()->setBackgroundMusicVolume(volume);
}

// A draw of the scenes' generator below n.
float randomBelow(long n) {
    return static_cast<float>(lrand48() % n);
}

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

Scene* GameKitoki03_06::createScene() {
    return sceneOf<GameKitoki03_06>();
}

bool GameKitoki03_06::init() {
    if (!initFrame("Kitoki03_06_EN", {.itemSlots = 0, .countdown = true})) return false;
    setPlayEnable(false);
    Clock::seedRandom();
    // Swallowing; the star shows only where the plane can be steered (playGame).
    kit::listenForPlay(this, {.swallow = true, .touchEffect = false});
    addInfo();
    initOpeningScene(kit::pictureOrEmpty(_gameDir + "op.jpg"), "");
    return true;
}

void GameKitoki03_06::addInfo() {
    addGameSheet("data_item");
    for (const NamedLoop& l : kLoops) {
        auto* a = Animation::create();
        for (const char* f : l.frames)
            if (f) a->addSpriteFrameWithName(f);
        a->setDelayPerUnit(l.delay);
        a->setLoops(Animation::LOOP_FOREVER);
        AnimationCache::getInstance()->addAnimation(a, l.name);
    }
    // Decoded now, so the frame that starts play and the one that ends it do not wait for it.
    for (const char* picture : {"apple_bg.jpg", "apple_a_1.png", "ed.jpg"})
        TextureCache::getInstance()->addImage(_gameDir + picture);
    _s.worldLayer = Layer::create();
    addChild(_s.worldLayer);
    auto* audio = SimpleAudioEngine::getInstance();
    for (const char* name : {"game_fly_2.mp3", "game_fly_3.mp3", "game_fly_5.mp3"})
        audio->preloadEffect(sound(name));
    audio->preloadEffect("minigame_assets/sound/game_base_2.mp3");
}

void GameKitoki03_06::gameBegin() {
    initGame();
    makeBg();
}

// scheduleUpdate is called here although makeBg has yet to make the plane and layers that update
// uses. That holds because gameBegin runs both in one go, before the next frame.
void GameKitoki03_06::initGame() {
    _s.worldLayer->removeAllChildren();
    // Counting from 7, it takes 40 - 7 = 33 apples to reach kFullCount. The bar is drawn at 0
    // until the first apple sets it to 8 / 40 x 100 = 20.
    _s.appleCount = kFirstCount;
    _s.scrollTotal = 0;
    _s.nextDecorX = 1024;
    _s.nextItemX = 2000;
    setPlayEnable(false);
    _s.isFever = _s.isStuck = _s.isProtected = false;
    scheduleUpdate();
}

void GameKitoki03_06::makeBg() {
    for (int k = 0; k < 2; ++k) {
        const float x = kStripHalf * static_cast<float>(k);
        _s.skyPieces[k] = partOf(_gameDir + "apple_bg.jpg", Rect(x, 0, kStripHalf, 614));
        _s.groundPieces[k] = partOf(_gameDir + "apple_a_1.png", Rect(x, 0, kStripHalf, 174));
        for (Sprite* piece : {_s.skyPieces[k], _s.groundPieces[k]}) {
            piece->setAnchorPoint(Vec2(0, 0));
            piece->setPosition(x, 0);
        }
    }
    // The sky first, the ground over it.
    for (Sprite* piece : _s.skyPieces)
        _s.worldLayer->addChild(piece);
    for (Sprite* piece : _s.groundPieces)
        _s.worldLayer->addChild(piece);
    Sprite* decoration = kit::frameOrEmpty("apple_a_3.png");
    decoration->setPosition(300, 250 + randomBelow(200));
    decoration->setTag(kDecorationTag);
    _s.skyPieces[0]->addChild(decoration);

    // These two layers hang on the scene, not on worldLayer, so initGame's clearing does not reach
    // them.
    for (Node* old : {_s.cloudLayer, _s.itemLayer})
        if (old) old->removeFromParent();
    _s.cloudLayer = Layer::create();
    addChild(_s.cloudLayer, 1);
    makeClouds(0);
    _s.itemLayer = Layer::create();
    addChild(_s.itemLayer, 1);
    makeItem(40);

    const Vec2 barAt = kit::fromTop(kBarFromTop.x, kBarFromTop.y);
    Sprite* frame = kit::frameOrEmpty("apple_d_1.png");
    frame->setPosition(barAt);
    addChild(frame, 4);
    _s.progressBar = ProgressTimer::create(kit::frameOrEmpty("apple_d_2.png"));
    _s.progressBar->setType(ProgressTimer::Type::BAR);
    _s.progressBar->setMidpoint(Vec2(0, 0));
    _s.progressBar->setBarChangeRate(Vec2(1, 0));
    _s.progressBar->setPosition(barAt);
    _s.progressBar->setPercentage(0);
    addChild(_s.progressBar, 5);
    Sprite* icon = kit::frameOrEmpty("apple_d_3.png");
    icon->setPosition(kIconX, barAt.y);
    addChild(icon, 6);

    _s.plane = Sprite::create();
    _s.plane->setName("plane");  // for scripts
    _s.plane->setPosition(kit::fromTop(kPlaneFromTop.x, kPlaneFromTop.y));
    _s.plane->runAction(loop("normal_plane"));
    addChild(_s.plane, 3);
    setPlayEnable(true);
    playEffectsDelayed({_gameDir + "narr_1.mp3"}, 1, 1);
}

// --- the sky: clouds and items ahead -----------------------------------------------------------

void GameKitoki03_06::makeClouds(float fromX) {
    // One cloud for each height from 500 down to -70 in steps of 30, which makes 20, the same as
    // kClouds. The scale is 0.4, 0.6, 0.8 or 1.0, and x lands 0 to 1899 to the right of fromX.
    for (int n = 500; n >= -70; n -= 30) {
        Sprite* cloud = kit::frameOrEmpty("apple_a_2.png");
        cloud->setScale(0.4f + randomBelow(4) * 0.2f);
        // One draw a statement, so they come in this order.
        float x = randomBelow(10) * 200;
        x += randomBelow(100) + fromX;
        cloud->setPosition(x, static_cast<float>(n) + randomBelow(21) - 10);
        _s.cloudLayer->addChild(cloud);
    }
}

// Cloud positions belong to the layer, which update shifts by -scrollTotal. Adding the total puts
// the batch's left end at screen x 1324: after 3000 points of flight it starts at layer x 4324.
void GameKitoki03_06::makeBackCloud() {
    makeClouds(_s.scrollTotal + kCloudsAhead);
}

void GameKitoki03_06::makeItem(int n) {
    for (int i = 0; i < n; ++i) {
        const float y = kRows[lrand48() % 2];
        const int a = static_cast<int>(lrand48() % 50);
        const ItemKind* kind = &kItems[0];
        while (a >= kind->below)
            ++kind;
        Sprite* item = nullptr;
        if (kind->frame) {
            item = kit::frameOrEmpty(kind->frame);
        } else {
            item = Sprite::create();
            item->runAction(loop("poison_apple"));
        }
        item->setTag(kind->tag);
        item->setPosition(_s.nextItemX, y);
        _s.itemLayer->addChild(item);
        item->runAction(RepeatForever::create(Sequence::create(
            JumpBy::create(0.7f, Vec2::ZERO, 5, 1), JumpBy::create(0.7f, Vec2::ZERO, -5, 1))));
        // The gap depends on the item just placed: 150 to 330 after a booster or an apple, 300 to
        // 480 after poison. Poison at 2000 with a draw of 7 puts the next item at 2000 + 140 + 300
        // = 2440. The value carries over, so the next batch continues the row.
        _s.nextItemX += randomBelow(10) * 20 + kind->step;
    }
}

// --- steering ----------------------------------------------------------------------------------

void GameKitoki03_06::playGame(PlayTouch kind) {
    if (kind != PlayTouch::kBegan && kind != PlayTouch::kMoved) return;
    _s.touchPoint = touchLocation();
    // While stuck neither point is taken: the first move after it applies the whole way.
    if (_s.isStuck) return;
    if (kind == PlayTouch::kBegan) {
        showEffect(_s.touchPoint);
    } else {
        // The plane follows the finger's movement, not its place, so it does not jump to the
        // touch: a move from (300, 200) to (320, 190) shifts it by (20, -10). Movement past an
        // edge is dropped, so dragging back takes effect at once.
        Vec2 to = _s.plane->getPosition() + (_s.touchPoint - _s.lastTouchPoint);
        to.x = std::clamp(to.x, 0.0f, _winW);
        to.y = std::clamp(to.y, 0.0f, _winH);
        _s.plane->setPosition(to);
    }
    _s.lastTouchPoint = _s.touchPoint;
}

// The bounding box includes the plane's scale but the insets stay the same. A 300 x 200 box leaves
// 80 x 100; at the fever's scale of 1.5 it is 450 x 300 and leaves 230 x 200, so the reach grows
// by more than the picture.
Rect GameKitoki03_06::planeBox() const {
    const Rect b = _s.plane->getBoundingBox();
    const float w = std::max(0.0f, b.size.width - 2 * kBoxInsetX);
    const float h = std::max(0.0f, b.size.height - 2 * kBoxInsetY);
    return Rect(b.getMidX() - w / 2, b.getMidY() - h / 2, w, h);
}

// --- the flight, every frame -------------------------------------------------------------------

void GameKitoki03_06::update(float dt) {
    _s.scrollTotal += dt * (_s.isFever ? kFeverSpeed : kSpeed);
    const float S = _s.scrollTotal;
    const int flown = static_cast<int>(S);
    // Each strip runs from 1023 down to -1022 and then jumps back to the right, half a round after
    // the other. At flown 0 they stand at 0 and 1023, at 1022 they stand at -1022 and 1, and at
    // 1023 they have swapped to 1023 and 0.
    const float x0 = 1023 - static_cast<float>((flown + 1023) % kStripPeriod);
    const float x1 = 1023 - static_cast<float>(flown % kStripPeriod);
    _s.skyPieces[0]->setPositionX(x0);
    _s.groundPieces[0]->setPositionX(x0);
    _s.skyPieces[1]->setPositionX(x1);
    _s.groundPieces[1]->setPositionX(x1);
    _s.cloudLayer->setPositionX(-S);
    _s.itemLayer->setPositionX(-S);

    // At 1024 points strip 0 has just jumped back to x 1022, and the decoration is its child, 300
    // further right. Its height is changed there, at the start of a new pass.
    if (S >= _s.nextDecorX) {
        _s.nextDecorX += kDecorStep;
        if (Node* decoration = _s.skyPieces[0]->getChildByTag(kDecorationTag))
            decoration->setPositionY(250 + randomBelow(200));
    }

    if (_s.cloudLayer->getChildrenCount() < static_cast<size_t>(kClouds)) {
        makeBackCloud();
    } else {
        // Collected first, because removing a cloud inside the first loop would change the list
        // being walked.
        std::vector<Node*> gone;
        for (Node* cloud : _s.cloudLayer->getChildren())
            if (cloud->getPositionX() - S < kCloudGone) gone.push_back(cloud);
        for (Node* cloud : gone)
            cloud->removeFromParent();
    }

    if (_s.itemLayer->getChildrenCount() < static_cast<size_t>(kItemsAhead)) makeItem(20);

    const Rect plane = planeBox();
    // At most one item is met or removed in a frame: a removal changes the list being walked, so
    // the loop ends there and the rest wait for the next frame. Item positions belong to the
    // layer, so the scroll is taken off before they are compared with the plane's box.
    for (Node* node : _s.itemLayer->getChildren()) {
        auto* item = static_cast<Sprite*>(node);
        const Vec2 at(item->getPositionX() - S, item->getPositionY());
        Rect box = item->getBoundingBox();
        box.origin.x -= S;
        if (item->getTag() >= 0 && box.intersectsRect(plane)) {
            handle(item, at);
            return;
        }
        if (item->getPositionX() - S < kItemGone) {
            item->removeFromParent();
            return;
        }
    }
}

// --- items met ---------------------------------------------------------------------------------

void GameKitoki03_06::handle(Sprite* item, const Vec2& at) {
    // A case sets kHandled only when the item takes effect. After an early return the tag stays as
    // it was, and the item can be met again in a later frame while it still overlaps the plane.
    switch (item->getTag()) {
        case kApple: {
            if (_s.isStuck) return;  // it stays in play
            item->setTag(kHandled);
            hopAway(item, at);
            ++_s.appleCount;
            _s.progressBar->setPercentage(static_cast<float>(_s.appleCount) / kFullCount * 100);
            playEffect("minigame_assets/sound/game_base_2.mp3");
            // The count rises by one at a time, so a test for equality cannot step over 40. finish
            // moves the items but removes none, which keeps update's walk over the list valid
            // until it returns.
            if (_s.appleCount == kFullCount) finish();
            item->setPosition(kGone);
            return;
        }
        case kBooster: {
            if (_s.isFever || _s.isStuck) return;
            item->setTag(kHandled);
            playEffect(sound("game_fly_3.mp3"));
            _s.isFever = true;
            Sprite* plane = _s.plane;
            plane->runAction(ScaleTo::create(0.5f, 1.5f));
            // This sequence and the flame's both take 3.6 + 0.4 = 4 s, so the flame goes as the
            // plane is back to its size. The higher speed lasts until endFever at the end.
            plane->runAction(Sequence::create(DelayTime::create(3.6f), ScaleTo::create(0.4f, 1),
                                              CallFunc::create([this] { endFever(); })));
            auto* flame = Sprite::create();
            flame->setPosition(plane->getContentSize().width * 0.5f, 80);
            flame->runAction(loop("booster_effect"));
            flame->runAction(Sequence::create(DelayTime::create(3.6f), FadeOut::create(0.4f),
                                              RemoveSelf::create()));
            plane->addChild(flame);
            hopAway(item, at);
            item->setPosition(kGone);
            return;
        }
        case kPoison: {
            if (_s.isProtected) return;  // not handled at all
            item->setTag(kHandled);
            item->runAction(Sequence::create(DelayTime::create(0.5f), FadeOut::create(1)));
            auto* cloud = Sprite::create();
            cloud->setPosition(item->getContentSize().width / 2, item->getContentSize().height / 2);
            cloud->setOpacity(0);
            cloud->setScale(0);
            cloud->runAction(loop("poison_effect"));
            cloud->runAction(
                Sequence::create(Spawn::create(FadeIn::create(0.5f), ScaleTo::create(0.5f, 1)),
                                 DelayTime::create(0.5f),
                                 Spawn::create(FadeOut::create(0.5f), ScaleTo::create(0.5f, 0)),
                                 RemoveSelf::create()));
            item->addChild(cloud, 100);
            // In a fever, or while already stuck, the poison is used up without harm. Going on
            // would stop the plane's actions, and with them the endFever or endStuck call still
            // waiting there.
            if (_s.isFever || _s.isStuck) {
                playEffect(sound("game_fly_5.mp3"));
                return;
            }
            playEffect(sound("game_fly_2.mp3"));
            setMusic(kMusicDimmed);
            _s.isStuck = true;
            Sprite* plane = _s.plane;
            plane->stopAllActions();
            plane->runAction(loop("poison_plane"));
            std::vector<FiniteTimeAction*> shake;
            // Each shift is -40 to 30 points in tens on either axis, and the shifts add up. The
            // plane is stuck for 4 x 0.05 + 1.8 = 2 s.
            for (int i = 0; i < 4; ++i) {
                const float dx = randomBelow(8) * 10 - 40;
                const float dy = randomBelow(8) * 10 - 40;  // after dx
                shake.push_back(MoveBy::create(0.05f, Vec2(dx, dy)));
            }
            shake.push_back(DelayTime::create(1.8f));
            shake.push_back(CallFunc::create([this] { endStuck(); }));
            plane->runAction(Sequence::create(shake));
            return;
        }
        default:
            return;
    }
}

// The copy goes on the scene, not on the scrolling item layer, so it hops on the spot; that is why
// at must be a screen position. The removal sits in the 0.8 s jump because the fade is over
// sooner, at 0.6 s.
void GameKitoki03_06::hopAway(Sprite* item, const Vec2& at) {
    auto* copy = Sprite::createWithSpriteFrame(item->getSpriteFrame());
    copy->setAnchorPoint(Vec2(0.5f, 0));
    copy->setPosition(at);
    addChild(copy, 3);
    copy->runAction(
        Sequence::create(JumpBy::create(0.8f, Vec2::ZERO, 100, 1), RemoveSelf::create()));
    copy->runAction(FadeOut::create(0.6f));
}

// Ten rounds of 0.1 + 0.1 s give 2 s of protection. The callers set isProtected first and endReady
// clears it at the end, so stopping the plane's actions in between would leave it set.
void GameKitoki03_06::blinkThenReady() {
    _s.plane->runAction(Sequence::create(
        Repeat::create(Sequence::create(FadeTo::create(0.1f, 100), FadeTo::create(0.1f, 255)), 10),
        CallFunc::create([this] {
            _s.plane->setOpacity(255);
            endReady();
        })));
}

void GameKitoki03_06::endFever() {
    _s.isFever = false;
    _s.isProtected = true;
    blinkThenReady();
}

void GameKitoki03_06::endStuck() {
    _s.isStuck = false;
    _s.isProtected = true;
    setMusic(kMusicFull);
    // The sick loop has to stop before the normal one starts. The blink must come after this line,
    // since stopAllActions would drop it too and the protection would not end.
    _s.plane->stopAllActions();
    _s.plane->runAction(loop("normal_plane"));
    blinkThenReady();
}

// --- the fly-away and the ending ---------------------------------------------------------------

void GameKitoki03_06::finish() {
    setPlayEnable(false);
    // Cleared by hand, because stopAllActions below drops the sequence that would have called
    // endFever. Setting the scale back to 1 and removing the children undo the rest of a fever cut
    // short.
    _s.isFever = false;
    for (Node* item : _s.itemLayer->getChildren()) {
        item->stopAllActions();
        item->setPosition(kGone);
    }
    unscheduleUpdate();
    playEffectDelayed("minigame_assets/sound/game_base_9.mp3", 1);
    Sprite* plane = _s.plane;
    plane->setScale(1);
    plane->stopAllActions();
    plane->removeAllChildren();
    plane->runAction(Sequence::create(DelayTime::create(1), MoveTo::create(2, Vec2(1000, -500)),
                                      DelayTime::create(1),
                                      CallFunc::create([this] { endGame(); })));
}

void GameKitoki03_06::endGame() {
    initEndingScene(kit::pictureOrEmpty(_gameDir + "ed.jpg"),
                    kit::pictureOrEmpty(_gameDir + "op.jpg"), "");
}

}  // namespace pn
