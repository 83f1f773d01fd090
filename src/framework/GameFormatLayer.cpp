/*
 * Gives an activity its screen measures, its switches, its end sequence and the small sprites and
 * sounds it shares with the others. init() must run before endGame1(), which builds the twinkle
 * from the size and position computed there. It also clears the delegate, so a game sets its
 * delegate after the activity is created. The end runs from endGame1(), where _isEnded lets only
 * one call through, over an action on the layer to endGame2() and from there to the delegate.
 */
#include "framework/GameFormatLayer.h"

#include "audio/SimpleAudioEngine.h"
#include "base/Log.h"
#include "core/Action.h"
#include "core/Director.h"
#include "nodes/Animation.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrameCache.h"
#include "nodes/TextureCache.h"
#include "common/Util.h"
#include "widgets/BlingBling.h"

namespace pn {

GameFormatLayer::~GameFormatLayer() {
    // The activity's pictures are big; whatever only it used goes with it. The children hold
    // their textures until they go, so they go first.
    removeAllChildren();
    TextureCache::getInstance()->removeUnusedTextures();
}

bool GameFormatLayer::init() {
    if (!Layer::init()) return false;
    _isEnded = false;
    _isPlayEnable = false;
    _isActionCallBack = false;
    _count = 0;
    _delegate = nullptr;
    Size visible = Director::getInstance()->getVisibleSize();
    _winW = visible.width;
    _winH = visible.height;
    // The end twinkle covers 80% of each side and is centred, so a 1280 x 720 view gives a 1024 x
    // 576 twinkle at (640, 360).
    _blingSize = Size(0.8f * _winW, 0.8f * _winH);
    _blingPosition = Vec2(_winW / 2, _winH / 2);
    return true;
}

const char* GameFormatLayer::kindWord(int kind) {
    switch (kind) {
        case kSketch:
            return "sketch";
        case kHidden:
            return "hidden";
        case kWrong:
            return "wrong";
        case kSticker:
            return "sticker";
        case kJigsaw:
            return "jigsaw";
        default:
            return "";
    }
}

// kWrong in English gives "minigame_assets/sound/narr_EN/wrong.mp3"; an unknown kind leaves the
// file name as a bare ".mp3".
std::string GameFormatLayer::instructionPath(int kind, bool english) {
    return std::string("minigame_assets/sound/narr") + (english ? "_EN" : "") + "/" +
           kindWord(kind) + ".mp3";
}

void GameFormatLayer::setPlayEnable(bool enable, bool withNarration) {
    _isPlayEnable = enable;
    if (withNarration) playEffect(instructionPath(_kind, Util::getInstance()->isEnglish));
    playEnableChanged(enable);
}

void GameFormatLayer::setActionCallBack() {
    _isActionCallBack = true;
}

void GameFormatLayer::endGame1() {
    if (_isEnded) return;
    _isEnded = true;
    playEffect(kSuccessSound);
    _endBling = BlingBling::create(_blingSize, BlingBling::kTwinkle, 1.5f, 0, true);
    if (_endBling) {
        _endBling->setAnchorPoint(Vec2(0.5f, 0.5f));
        _endBling->setPosition(_blingPosition);
        addChild(_endBling, 10);
    }
    // The wait is an action of this layer, so stopping the layer's actions within the 2 s also
    // drops the report to the game.
    runAction(Sequence::create(DelayTime::create(2), CallFunc::create([this] { endGame2(); })));
}

void GameFormatLayer::endGame2() {
    if (!_delegate) {
        log("%s: complete, but no game listens", getDescription().c_str());
        return;
    }
    _delegate->endFormat(this);
}

void GameFormatLayer::pauseBling() {
    if (_endBling) _endBling->pauseBlingAction();
}

void GameFormatLayer::showEffect(const Vec2& point) {
    showStarEffect(this, point);
}

void GameFormatLayer::showStarEffect(Node* parent, const Vec2& point) {
    auto* star = Sprite::create();
    star->setPosition(point);
    star->setScale(1.2f);
    parent->addChild(star, 98);
    // GameScene::init() registers this animation, so it is found only after a game scene has been
    // set up or something else has cached that name.
    Animation* anim = AnimationCache::getInstance()->getAnimation("effect_anim");
    if (!anim) {
        // Without the frame's animation there is nothing to show.
        star->removeFromParent();
        return;
    }
    star->runAction(Sequence::create(Animate::create(anim), RemoveSelf::create()));
}

Vec2 GameFormatLayer::touchPoint(Touch* touch) const {
    return convertToNodeSpace(touch->getLocation());
}

EventListenerTouchOneByOne* GameFormatLayer::addTouchListener() {
    auto* listener = EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(true);
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener,
                                                                                          this);
    return listener;
}

void GameFormatLayer::addItemSheet() {
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(kItemSheet, kItemSheetTexture);
}

// The result can be used without a null test, and addRing() relies on that: with the frame
// missing, the ring is an empty sprite that still takes its position and its fade.
Sprite* GameFormatLayer::frameSprite(const std::string& frame) {
    Sprite* s = Sprite::createWithSpriteFrameName(frame);
    return s ? s : Sprite::create();
}

BlingBling* GameFormatLayer::addBurst(const Vec2& at, int z) {
    auto* burst = BlingBling::create(Size(100, 100), BlingBling::kBurst, 1.0f, 0, true);
    if (!burst) return nullptr;
    burst->setAnchorPoint(Vec2(0.5f, 0.5f));
    burst->setPosition(at);
    addChild(burst, z);
    return burst;
}

Sprite* GameFormatLayer::addRing(const Vec2& at, int z) {
    Sprite* ring = frameSprite("o.png");
    ring->setPosition(at);
    ring->setOpacity(0);
    addChild(ring, z);
    ring->runAction(FadeIn::create(0.5f));
    return ring;
}

void GameFormatLayer::flashWrongMark(Sprite* mark, const Vec2& at) {
    if (!mark) return;
    // A second wrong touch can come within the 1.5 s of the first flash. Without this stop, the
    // older sequence would go on and its Hide would take the mark away in the middle of the new
    // flash.
    mark->stopAllActions();
    mark->setPosition(at);
    mark->setVisible(true);
    mark->setOpacity(0);
    mark->runAction(Sequence::create(FadeIn::create(0.5f), DelayTime::create(0.5f),
                                     FadeOut::create(0.5f), Hide::create()));
}

void GameFormatLayer::playEffect(const std::string& path) {
    SimpleAudioEngine::getInstance()->playEffect(path, false, 1.0f, 0.0f, 1.0f);
}

}  // namespace pn
