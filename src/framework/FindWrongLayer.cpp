/*
 * Plays spot the difference against a burning fuse, with the two pictures side by side, half a
 * screen width apart. initWithInfo() builds the scene but leaves it idle; startFindWrong() begins
 * a round and sets the fuse, the walker and a timed sequence going together. Either found()
 * completes the round and cancels that sequence, or the sequence reaches callBack(1), which blows
 * up the bomb and has restartWrong() begin a new round. The tags on the circles and _count hold
 * the progress of a round and are reset at each start.
 */
#include "framework/FindWrongLayer.h"

#include <cstdio>

#include "base/Clock.h"
#include "base/Log.h"
#include "core/Action.h"
#include "framework/GameScene.h"
#include "framework/PlayKit.h"
#include "nodes/Animation.h"
#include "nodes/Label.h"
#include "nodes/ProgressTimer.h"
#include "nodes/Sprite.h"

namespace pn {

namespace {

// Two frames shown in turn: with a delay of 0.4 s, one full cycle takes 0.8 s.
Animation* loopingAnimation(const char* first, const char* second, float delay) {
    auto* anim = Animation::create();
    anim->addSpriteFrameWithName(first);
    anim->addSpriteFrameWithName(second);
    anim->setDelayPerUnit(delay);
    anim->setLoops(Animation::LOOP_FOREVER);
    return anim;
}

}  // namespace

FindWrongLayer* FindWrongLayer::create(Sprite* first, Sprite* second,
                                       const RefVector<PointNode>& circles) {
    auto* layer = new FindWrongLayer();
    if (layer->initWithInfo(first, second, circles)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

bool FindWrongLayer::initWithInfo(Sprite* first, Sprite* second,
                                  const RefVector<PointNode>& circles) {
    if (!GameFormatLayer::init()) return false;
    Clock::seedRandom();
    auto* touch = addTouchListener();
    touch->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    _kind = kWrong;
    _blingSize = Size(0.8f * _winW, 0.8f * _winH);
    _blingPosition = Vec2(_winW / 2, _winH / 2);

    // The circles are copied because the found state is kept in their tags; the caller's nodes
    // stay unmarked. Null entries are dropped, so the number shown on the label counts usable
    // circles.
    for (PointNode* p : circles)
        if (p)
            _circles.pushBack(
                PointNode::createWithCircle(p->circle.x, p->circle.y, p->circle.radius));
    addItemSheet();

    if (first) {
        first->setAnchorPoint(Vec2(0, 0));
        first->setPosition(0, 0);
        addChild(first);
    }
    if (second) {
        second->setAnchorPoint(Vec2(0, 0));
        // The same half-width offset is used in onTouchBegan() and found() to get from a place in
        // the left picture to its twin; the three must agree.
        second->setPosition(_winW / 2, 0);
        addChild(second);
    }

    Sprite* frame = frameSprite("wrong_a.png");
    frame->setAnchorPoint(Vec2(0, 0));
    frame->setPosition(0, 0);
    addChild(frame, 1);
    Sprite* empty = frameSprite("wrong_b_1.png");
    empty->setPosition(kit::fromTop(636, 571));
    frame->addChild(empty);
    _fuse = ProgressTimer::create(frameSprite("wrong_b_2.png"));
    _fuse->setType(ProgressTimer::Type::BAR);
    // A midpoint at the left and a change rate along x alone make the bar shrink horizontally
    // towards its left end as the percentage falls.
    _fuse->setMidpoint(Vec2(0, 0));
    _fuse->setBarChangeRate(Vec2(1, 0));
    _fuse->setPosition(empty->getPosition());
    _fuse->setPercentage(100);
    frame->addChild(_fuse, 1);
    _walkerStart = kit::fromTop(937, 557);
    _walker = Sprite::create();
    _walker->setPosition(_walkerStart);
    frame->addChild(_walker, 2);
    char count[16];
    snprintf(count, sizeof count, "%zu", _circles.size());
    _label = Label::createWithTTF(count, GameScene::kFont, 77);
    // The label can be missing if it could not be made; showRemaining() checks for that as well,
    // and the game runs without the number.
    if (_label) {
        _label->setTextColor(Color4B(232, 63, 130, 255));
        _label->enableOutline(Color4B::WHITE, 5);
        _label->setPosition(224, 58);
        frame->addChild(_label, 1);
    }

    auto* cache = AnimationCache::getInstance();
    cache->addAnimation(loopingAnimation("wrong_b_7.png", "wrong_b_8.png", 0.4f),
                        "kitoki_animation");
    cache->addAnimation(loopingAnimation("wrong_b_3.png", "wrong_b_4.png", 0.4f), "bomb_animation");

    _bomb = Sprite::create();
    // As a child of the fuse at x = 0, the bomb sits at the left end, which the burning bar
    // shrinks towards.
    _bomb->setPosition(0, 45);
    _fuse->addChild(_bomb);

    _wrongMark = frameSprite("x.png");
    _wrongMark->setVisible(false);
    addChild(_wrongMark, 10);
    return true;
}

void FindWrongLayer::showRemaining() {
    if (!_label) return;
    char text[16];
    // Shows what is left, not what is found: with five circles and two found, the text is "3".
    snprintf(text, sizeof text, "%d", static_cast<int>(_circles.size()) - _count);
    _label->setString(text);
}

// One beat grows to `to` and returns to 1, taking twice `half`. The tag lets callBack(0) replace
// this pulse without stopping the frame animation that runs on the same sprite.
void FindWrongLayer::pulseBomb(float half, float to) {
    auto* pulse = RepeatForever::create(
        Sequence::create(ScaleTo::create(half, to), ScaleTo::create(half, 1)));
    pulse->setTag(kPulseActionTag);
    _bomb->runAction(pulse);
}

// Begins a round from any state, the first as well as one after a time-out. It stops old actions
// and restores positions, scale and visibility before starting new ones, since callBack(1) leaves
// the walker hidden and away from its start and the fuse at 0.
void FindWrongLayer::startFindWrong() {
    // A second start must not leave the first fuse's time-out pending.
    stopActionByTag(kFuseActionTag);
    _count = 0;
    for (PointNode* c : _circles)
        c->setTag(0);
    // The rings are children of the layer, so they have to be removed from it as well as from the
    // list.
    for (Sprite* ring : _rings)
        ring->removeFromParent();
    _rings.clear();

    auto* cache = AnimationCache::getInstance();
    _fuse->stopAllActions();
    _fuse->setPercentage(100);
    _walker->stopAllActions();
    _walker->setPosition(_walkerStart);
    _walker->setScale(1);
    _walker->setVisible(true);
    if (Animation* walk = cache->getAnimation("kitoki_animation"))
        _walker->runAction(RepeatForever::create(Animate::create(walk)));
    // Runs beside the frame animation and the walk to the left; it squeezes the height to 98
    // percent and back, a cycle of 0.4 s.
    _walker->runAction(RepeatForever::create(
        Sequence::create(ScaleTo::create(0.2f, 1, 0.98f), ScaleTo::create(0.2f, 1, 1))));
    _bomb->stopAllActions();
    _bomb->setScale(1);
    if (Animation* fizz = cache->getAnimation("bomb_animation"))
        _bomb->runAction(RepeatForever::create(Animate::create(fizz)));
    pulseBomb(0.4f, 1.02f);
    showRemaining();

    float fuseWidth = _fuse->getContentSize().width;
    // The fuse and the walker's move last equally long, so the walker keeps going left for as long
    // as the bar burns.
    _fuse->runAction(ProgressFromTo::create(kFuseSeconds, 100, kFuseEndPercent));
    _walker->runAction(MoveBy::create(kFuseSeconds, Vec2(-0.95f * fuseWidth, 0)));
    // The second delay is the remainder, so callBack(1) comes kFuseSeconds after the start,
    // whatever kHurrySeconds is. The tag is what found() and a new start use to cancel both calls.
    auto* steps = Sequence::create(
        DelayTime::create(kHurrySeconds), CallFunc::create([this] { callBack(0); }),
        DelayTime::create(kFuseSeconds - kHurrySeconds), CallFunc::create([this] { callBack(1); }));
    steps->setTag(kFuseActionTag);
    runAction(steps);
    // Set here as well as by the chain, because a time-out switches play off and the new round has
    // to switch it on again.
    _isPlayEnable = true;

    // With no circles no touch could ever complete the round, so the time-out is cancelled and the
    // end is reported after 1 s.
    if (_circles.empty()) {
        log("FindWrongLayer: no differences to find; complete at once");
        _isPlayEnable = false;
        stopActionByTag(kFuseActionTag);
        runAction(Sequence::create(DelayTime::create(1), CallFunc::create([this] { endGame1(); })));
    }
}

// Steps of the fuse's story: 0 is the hurry signal, 1 the explosion, 2 the sound that follows it
// after 0.5 s, and 3 the replay sound played by restartWrong().
void FindWrongLayer::callBack(int step) {
    switch (step) {
        case 0:
            playEffect("minigame_assets/sound/snd_time.mp3");
            _bomb->stopActionByTag(kPulseActionTag);
            // The beat drops from 0.8 s to 0.4 s and swings wider, up to 1.1 instead of 1.02.
            pulseBomb(0.2f, 1.1f);
            break;
        case 1: {
            _fuse->stopAllActions();
            _fuse->setPercentage(0);
            _walker->stopAllActions();
            _walker->setVisible(false);
            _bomb->stopAllActions();
            // Stopping the pulse can leave the bomb at any size between its two scales, so it is
            // set back to 1 before the explosion.
            _bomb->setScale(1);
            auto* boom = Animation::create();
            boom->addSpriteFrameWithName("wrong_b_5.png");
            boom->addSpriteFrameWithName("wrong_b_6.png");
            boom->setDelayPerUnit(0.2f);
            // Two frames of 0.2 s played three times take 1.2 s, well within the 3 s before
            // restartWrong() covers the screen.
            boom->setLoops(3);
            _bomb->runAction(Animate::create(boom));
            playEffect("minigame_assets/sound/snd_bomb.mp3");
            runAction(Sequence::create(DelayTime::create(0.5f),
                                       CallFunc::create([this] { callBack(2); })));
            // Touches are refused from here until startFindWrong() runs again about 4 s later, so
            // no difference can be found between rounds.
            _isPlayEnable = false;
            restartWrong();
            break;
        }
        case 2:
            playEffect("minigame_assets/sound/character/kitoki_bomb.mp3");
            break;
        case 3:
            playEffect("minigame_assets/sound/snd_replay.mp3");
            break;
        default:
            break;
    }
}

// Waits 3 s behind a hidden black layer, shows it at once with the replay sound, and fades it out
// over 1 s. The new round starts after the fade, so its fuse doesn't burn while the pictures are
// covered. Order 100 puts the layer above the frame (1) and the cross (10).
void FindWrongLayer::restartWrong() {
    auto* dark = LayerColor::create(Color4B(0, 0, 0, 255));
    dark->setVisible(false);
    addChild(dark, 100);
    dark->runAction(Sequence::create(
        DelayTime::create(3), Show::create(), CallFunc::create([this] { callBack(3); }),
        FadeOut::create(1), CallFunc::create([this] { startFindWrong(); }), RemoveSelf::create()));
}

bool FindWrongLayer::onTouchBegan(Touch* touch, Event*) {
    if (touch->getID() != 0 || !_isPlayEnable) return false;
    Vec2 p = touchPoint(touch);
    if (p.y < kFrameHeight) return true;  // on the bottom frame
    // Circles are given in the left picture, and a touch on either side counts. At a screen width
    // of 1280, a circle at x = 200 is also tried at x = 840.
    Vec2 mirror(_winW / 2, 0);
    for (PointNode* c : _circles) {
        if (c->getTag() == kFoundTag) continue;
        Vec2 left = c->circle.centre();
        if (left.distance(p) <= c->circle.radius ||
            (left + mirror).distance(p) <= c->circle.radius) {
            found(c);
            return true;
        }
    }
    // Missed, or touched a difference already found.
    playEffect(kWrongSound);
    flashWrongMark(_wrongMark, p);
    return true;
}

// Counts a difference once although it marks two places. The tag makes onTouchBegan() skip it from
// now on, so _count can't pass the number of circles.
void FindWrongLayer::found(PointNode* c) {
    c->setTag(kFoundTag);
    ++_count;
    showRemaining();
    _wrongMark->stopAllActions();
    _wrongMark->setVisible(false);
    Vec2 left = c->circle.centre();
    for (Vec2 at : {left, left + Vec2(_winW / 2, 0)}) {
        addBurst(at);
        _rings.pushBack(addRing(at, 2));
    }
    if (_count < static_cast<int>(_circles.size())) return;
    _isPlayEnable = false;
    _fuse->stopAllActions();
    _walker->stopAllActions();
    _bomb->stopAllActions();
    // Without this the time-out could still fire during the 1 s wait below and restart a round
    // that has been won.
    stopActionByTag(kFuseActionTag);
    runAction(Sequence::create(DelayTime::create(1), CallFunc::create([this] { endGame1(); })));
}

}  // namespace pn
