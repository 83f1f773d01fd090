/*
 * Plays a search game in which the i-th picture in the bar belongs to the i-th circle in the big
 * picture. initWithInfo() pairs the two lists and lays out the bar; from then on onTouchBegan()
 * looks for an unfound circle under the finger and calls found(), or flashes the cross. A thing's
 * tag records whether it has been found, and _count reaching _goal leads to complete(), which
 * fades the bar and reports the end.
 */
#include "framework/FindHiidenLayer.h"

#include <algorithm>

#include "base/Clock.h"
#include "base/Log.h"
#include "core/Action.h"
#include "nodes/Sprite.h"

namespace pn {

FindHiidenLayer* FindHiidenLayer::create(Sprite* picture, const Color4B& colour,
                                         const RefVector<Sprite>& things,
                                         const RefVector<PointNode>& circles) {
    auto* layer = new FindHiidenLayer();
    if (layer->initWithInfo(picture, colour, things, circles)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

bool FindHiidenLayer::initWithInfo(Sprite* picture, const Color4B& colour,
                                   const RefVector<Sprite>& things,
                                   const RefVector<PointNode>& circles) {
    if (!GameFormatLayer::init()) return false;
    Clock::seedRandom();
    auto* touch = addTouchListener();
    touch->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    _kind = kHidden;
    _blingSize = Size(0.8f * _winW, 0.8f * _winH);
    _blingPosition = Vec2(_winW / 2, _winH / 2);

    // Thing i belongs to circle i; a place without its thing (or a thing without its place)
    // could never be told apart, so only the pairs there are take part.
    size_t pairs = std::min(things.size(), circles.size());
    if (things.size() != circles.size())
        log("FindHiidenLayer: %zu things and %zu circles; the first %zu pairs are used",
            things.size(), circles.size(), pairs);
    for (size_t i = 0; i < pairs; ++i) {
        const PointCircle& c = circles.at(i)->circle;
        // New nodes are made from the circle values, so the caller's list is not shared with this
        // layer.
        _circles.pushBack(PointNode::createWithCircle(c.x, c.y, c.radius));
    }
    _goal = static_cast<int>(pairs);

    // The bar is added as a child of the picture, so an empty sprite has to stand in for a null
    // one.
    if (!picture) picture = Sprite::create();
    picture->setAnchorPoint(Vec2(0, 0));
    picture->setPosition(0, 0);
    addChild(picture);

    _bar = LayerColor::create(colour, _winW, kBarHeight);
    picture->addChild(_bar, 0);

    float widths = 0;
    for (size_t i = 0; i < pairs; ++i)
        widths += things.at(i)->getContentSize().width;
    // Spreads the free width evenly, with one gap before each picture and one after the last. At a
    // screen width of 1280 and three pictures 200 wide, the gap is (1280 - 600) / 4 = 170 and the
    // left edges lie at 170, 540 and 910. Adding 1 also keeps the divisor above zero when there
    // are no pairs.
    float gap = (_winW - widths) / static_cast<float>(pairs + 1);
    float x = gap;
    for (size_t i = 0; i < pairs; ++i) {
        Sprite* thing = things.at(i);
        thing->setAnchorPoint(Vec2(0, 0.5f));
        thing->setTag(0);
        thing->setPosition(x, kBarHeight / 2);
        _bar->addChild(thing);
        _things.pushBack(thing);
        x += thing->getContentSize().width + gap;
    }

    addItemSheet();
    _wrongMark = frameSprite("x.png");
    _wrongMark->setVisible(false);
    addChild(_wrongMark, 1);

    if (_goal == 0) log("FindHiidenLayer: nothing to find; complete as soon as play starts");
    return true;
}

void FindHiidenLayer::playEnableChanged(bool enabled) {
    // With nothing to find, the activity is complete as soon as the game starts it.
    if (enabled && _goal == 0 && !_isEnded) complete();
}

bool FindHiidenLayer::onTouchBegan(Touch* touch, Event*) {
    if (touch->getID() != 0 || !_isPlayEnable) return false;
    Vec2 p = touchPoint(touch);
    // The touch is accepted but has no effect, so tapping the bar doesn't count as a miss.
    if (p.y <= kBarHeight) return true;  // on the bar

    for (size_t i = 0; i < _circles.size(); ++i) {
        const PointCircle& c = _circles.at(i)->circle;
        // Found things are skipped before the distance matters, so where two circles overlap, a
        // second touch on the same spot can still find the other one.
        if (_things.at(i)->getTag() == kFoundTag || c.centre().distance(p) > c.radius) continue;
        found(i);
        if (_count >= _goal) {
            complete();
            return false;
        }
        return true;
    }
    // Missed, or touched a place already found.
    playEffect(kWrongSound);
    flashWrongMark(_wrongMark, p);
    return true;
}

void FindHiidenLayer::found(size_t i) {
    const PointCircle& c = _circles.at(i)->circle;
    addBurst(c.centre());
    Sprite* thing = _things.at(i);
    thing->setTag(kFoundTag);
    // A cross still flashing from an earlier miss is cut short, so it doesn't show beside the new
    // rings.
    _wrongMark->stopAllActions();
    _wrongMark->setVisible(false);
    // The thing's picture sits in the bar, which lies at the layer's origin.
    Vec2 inBar(thing->getPositionX() + thing->getContentSize().width / 2, thing->getPositionY());
    // Both rings are kept in _rings so that complete() can fade them with the bar.
    _rings.pushBack(addRing(c.centre(), 2));
    _rings.pushBack(addRing(inBar, 2));
    ++_count;
}

void FindHiidenLayer::complete() {
    _isPlayEnable = false;
    // Guards against a second run, which would schedule endGame1() twice.
    if (_isComplete) return;
    _isComplete = true;
    // Makes a new action on each call, because one action instance can't run on several nodes at
    // once. The wait of 1 s and the fade of 1 s add up to the 2 s before endGame1() below.
    auto fade = [] { return Sequence::create(DelayTime::create(1), FadeOut::create(1)); };
    _bar->runAction(fade());
    for (Sprite* ring : _rings)
        ring->runAction(fade());
    for (Sprite* thing : _things)
        thing->runAction(fade());
    runAction(Sequence::create(DelayTime::create(2), CallFunc::create([this] { endGame1(); })));
}

}  // namespace pn
