#include "games/GameZubi01_01.h"

#include <cstdio>
#include <cstdlib>

#include "base/Clock.h"
#include "base/Log.h"
#include "core/Action.h"
#include "core/Director.h"
#include "core/Input.h"
#include "shell/RandomShuffle.h"
#include "nodes/Animation.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrameCache.h"
#include "platform/UserDefault.h"
#include "shell/Util.h"
#include "skeleton/SkeletonAnimation.h"
#include "widgets/BlingBling.h"
#include "widgets/MoveBackGround.h"
#include "widgets/ToolTipNode.h"

using namespace pn;

namespace {

const char* const kVehicleKinds[3] = {"bus", "car", "truck"};
// Where a rider sits inside a bus, a car and a truck.
const Vec2 kRiderOffsets[3] = {Vec2(22, -9), Vec2(13, -2), Vec2(-17, -7)};
const Color4B kGrey(54, 54, 54, 255);

Color4B rideTextColour(const std::string& c) {
    if (c == "black") return Color4B(0, 0, 0, 255);
    if (c == "blue") return Color4B(0, 84, 255, 255);
    if (c == "green") return Color4B(47, 157, 39, 255);
    if (c == "red") return Color4B(255, 0, 0, 255);
    if (c == "white") return Color4B(255, 255, 255, 255);
    return Color4B(255, 255, 0, 255);  // yellow
}

Color4B cartTextColour(const std::string& c) {
    if (c == "green") return Color4B(0, 255, 0, 255);
    if (c == "orange") return Color4B(255, 127, 0, 255);
    if (c == "red") return Color4B(255, 0, 0, 255);
    return Color4B(255, 255, 0, 255);  // yellow
}

BlingBling* twinkle(const Size& size, int type, float scale, float delay) {
    auto* bling = BlingBling::create(size, type, scale, delay, true);
    if (bling) bling->setAnchorPoint(Vec2(0.5f, 0.5f));  // centred on where it is put
    return bling;
}

}  // namespace

Scene* GameZubi01_01::createScene() {
    auto* scene = Scene::create();
    if (auto* layer = GameZubi01_01::create()) scene->addChild(layer);
    return scene;
}

GameZubi01_01::~GameZubi01_01() {
    detachCompanions();
}

bool GameZubi01_01::init() {
    _itemSlotCount = 0;
    if (!GameScene::init()) return false;

    if (UserDefault::getInstance()->getStringForKey(keys::kGameKey, "Kitoki03_03") ==
        "Zubi01_01_EN")
        _isEnglish = true;
    Util::getInstance()->isEnglish = _isEnglish;
    Clock::seedRandom();

    auto* touch = EventListenerTouchOneByOne::create();
    touch->setSwallowTouches(true);
    touch->onTouchBegan = [this](Touch* t, Event*) {
        if (t->getID() != 0) return false;
        _touchLocation = t->getLocation();
        playGame(0);
        return true;
    };
    touch->onTouchMoved = [this](Touch* t, Event*) {
        _touchLocation = t->getLocation();
        playGame(1);
    };
    touch->onTouchEnded = [this](Touch* t, Event*) {
        _touchLocation = t->getLocation();
        playGame(2);
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touch,
                                                                                          this);
    _playEnabled = false;
    addInfo();
    initOpeningScene(nullptr, "");
    return true;
}

void GameZubi01_01::addInfo() {
    SpriteFrameCache::getInstance()->addSpriteFramesWithFile(_gameDir + "data_item.plist",
                                                             _gameDir + "data_item.png");
    _round = 0;
    _rideColours = {"black", "blue", "green", "red", "white", "yellow"};
    gameutil::randomShuffle(_rideColours);

    _charKeys = {"kitoki", "zubi", "tusko", "nerri"};
    for (const auto& key : _charKeys) {
        auto* anim = Animation::create();
        for (int i = 1; i <= 2; ++i) {
            char name[64];
            snprintf(name, sizeof name, "b_%s_%d.png", key.c_str(), i);
            anim->addSpriteFrameWithName(name);
        }
        anim->setDelayPerUnit(0.3f);
        AnimationCache::getInstance()->addAnimation(anim, "animation" + key);
    }
    _seats = {Vec2(210, 79), Vec2(418, 79), Vec2(631, 79), Vec2(840, 79)};
    _cartColours = {"green", "orange", "red", "yellow"};
    gameutil::randomShuffle(_cartColours);
}

void GameZubi01_01::gameBegin() {
    initGame();
    makeFirstBg();
}

void GameZubi01_01::initGame() {
    _rideLayer = Layer::create();
    _rideLayer->setPosition(0, 0);
    addChild(_rideLayer);
    _cartLayer = Layer::create();
    _cartLayer->setPosition(_winW, 0);
    addChild(_cartLayer);
}

std::string GameZubi01_01::rideColour() const {
    return _rideColours.empty() ? "" : _rideColours[static_cast<size_t>(_round % 6)];
}

std::string GameZubi01_01::cartColour() const {
    return _cartColours.empty() ? "" : _cartColours[static_cast<size_t>(_round % 4)];
}

std::string GameZubi01_01::voice(const std::string& who, const std::string& what) const {
    return "minigame_assets/sound/character" + std::string(_isEnglish ? "_EN" : "") + "/" + who +
           "_" + what + ".mp3";
}

void GameZubi01_01::addToolTip(Node* layer, const std::vector<std::string>& segments,
                               const std::vector<Color4B>& colours, float delay) {
    auto* tip = ToolTipNode::create();
    tip->setStrings(segments, colours);
    layer->addChild(tip, 10, kToolTipTag);
    fadeAll(tip, true, 0);
    tip->runAction(Sequence::create(DelayTime::create(delay),
                                    CallFunc::create([tip] { fadeAll(tip, false, 1); })));
}

SkeletonAnimation* GameZubi01_01::makeVehicle(int kind, const std::string& colour, const Vec2& at) {
    char json[512], atlas[512];
    snprintf(json, sizeof json, "%s%s_%s.json", _gameDir.c_str(), kVehicleKinds[kind],
             colour.c_str());
    snprintf(atlas, sizeof atlas, "%s%s_%s.atlas", _gameDir.c_str(), kVehicleKinds[kind],
             colour.c_str());
    auto* vehicle = SkeletonAnimation::createWithJsonFile(json, atlas, 0.9f);
    if (!vehicle) return nullptr;
    vehicle->setPosition(at);
    vehicle->setToSetupPose();
    vehicle->setAnimation(0, "1", true);
    _rideLayer->addChild(vehicle);
    return vehicle;
}

// --- ride phase ------------------------------------------------------------------------------

void GameZubi01_01::makeFirstBg() {
    _spots.clear();
    for (float x : {106.0f, 309.0f, 512.0f, 716.0f, 917.0f}) {
        for (float y : {_winH - 202, _winH - 374}) {
            auto* spot = Node::create();
            spot->setPosition(x, y);
            spot->setTag(kOtherVehicle);
            _spots.pushBack(spot);
        }
    }
    gameutil::randomShuffle(_spots);

    _isRidePhase = true;
    _playEnabled = false;
    _placedCount = 0;
    _selectedIndex = -1;
    _characters.clear();
    _targets.clear();

    float d = 0;
    if (_round > 0) {
        d = 5;
        _rideLayer->setPositionX(_winW);
    }
    gameutil::randomShuffle(_charKeys);

    std::string c = rideColour();
    Color4B colour = rideTextColour(c);
    playEffectDelayed(_gameDir + "narr_bus_" + c + ".mp3", _round == 0 ? 1.0f : 5.0f);

    if (_isEnglish)
        addToolTip(_rideLayer, {text("tooltip1"), c, " car"}, {kGrey, colour, kGrey}, d);
    else
        addToolTip(_rideLayer, {text(c), text("tooltip1")}, {colour, kGrey}, d);

    if (auto* back = MoveBackGround::create((_gameDir + "1_back.jpg").c_str(), false, 5)) {
        back->setAnchorPoint(Vec2(0, 0));
        back->setPosition(0, 0);
        _rideLayer->addChild(back);
    }

    auto* strip = LayerColor::create(Color4B(0, 217, 173, 255), _winW, kStripHeight);
    strip->setPosition(0, 0);
    strip->setOpacity(0);
    _rideLayer->addChild(strip, 0, kStripTag);

    for (size_t i = 0; i < 4; ++i) {
        int kind = static_cast<int>(lrand48() % 3);
        if (auto* vehicle = makeVehicle(kind, c, _spots.at(i)->getPosition()))
            _targets.pushBack(vehicle);
        _spots.at(i)->setTag(kind);
    }

    std::vector<std::string> others;
    for (const auto& o : _rideColours)
        if (o != c && others.size() < 3) others.push_back(o);
    for (size_t j = 0; j < others.size(); ++j) {
        for (size_t s : {4 + 2 * j, 5 + 2 * j})
            makeVehicle(static_cast<int>(lrand48() % 3), others[j], _spots.at(s)->getPosition());
    }

    _wrongMark = Sprite::createWithSpriteFrameName("x.png");
    if (!_wrongMark) _wrongMark = Sprite::create();
    _wrongMark->setVisible(false);
    _rideLayer->addChild(_wrongMark);

    for (size_t i = 0; i < 4; ++i) {
        auto* who = Sprite::createWithSpriteFrameName("a_" + _charKeys[i] + ".png");
        if (!who) who = Sprite::create();
        who->setTag(kSeated);
        who->setPosition(_seats[i]);
        who->setOpacity(0);
        _rideLayer->addChild(who);
        who->runAction(Sequence::create(DelayTime::create(d), FadeIn::create(1)));
        float lead = 0.1f * static_cast<float>(i);
        who->runAction(RepeatForever::create(
            Sequence::create(DelayTime::create(3 + lead), ScaleTo::create(0.1f, 1.1f),
                             ScaleTo::create(0.1f, 1.0f), DelayTime::create(2 - lead))));
        _characters.pushBack(who);
    }

    strip->runAction(Sequence::create(DelayTime::create(d), FadeIn::create(1),
                                      CallFunc::create([this] { setPlayEnable(true); })));
}

void GameZubi01_01::playGame(int kind) {
    if (!_playEnabled || _isPaused) return;
    if (kind == 0) showEffect(_touchLocation);
    if (_isRidePhase)
        rideTouch(kind);
    else
        cartTouch(kind);
}

void GameZubi01_01::rideTouch(int kind) {
    Vec2 at = _rideLayer->convertToNodeSpace(_touchLocation);
    if (kind == 0) {
        if (at.y >= kStripHeight || _selectedIndex != -1) return;
        for (size_t i = 0; i < _characters.size(); ++i) {
            Sprite* who = _characters.at(i);
            if (!who->getBoundingBox().containsPoint(at)) continue;
            for (auto* each : _characters) {
                each->stopAllActions();
                each->setScale(1.0f);
            }
            playEffect("minigame_assets/sound/snd_click.mp3");
            who->setScale(1.1f);
            who->setLocalZOrder(1);
            _selectedIndex = static_cast<int>(i);
            return;
        }
        return;
    }
    if (_selectedIndex < 0) return;
    if (kind == 1) {
        _characters.at(static_cast<size_t>(_selectedIndex))->setPosition(at);
        int near = -1;
        for (size_t i = 0; i < _targets.size() && i < 4; ++i) {
            _targets.at(i)->setScale(1.0f);
            Node* spot = _spots.at(i);
            if (spot->getTag() >= 0 && spot->getTag() <= 2 &&
                spot->getPosition().distance(at) <= kReach)
                near = static_cast<int>(i);
        }
        if (near >= 0) _targets.at(static_cast<size_t>(near))->setScale(1.2f);
        return;
    }
    dropCharacter();
}

void GameZubi01_01::dropCharacter() {
    Vec2 at = _rideLayer->convertToNodeSpace(_touchLocation);
    Sprite* held = _characters.at(static_cast<size_t>(_selectedIndex));
    const std::string key = _charKeys[static_cast<size_t>(_selectedIndex)];
    bool correct = false;
    for (size_t s = 0; s < _spots.size(); ++s) {
        Node* spot = _spots.at(s);
        if (spot->getPosition().distance(at) > kReach) continue;
        int mark = spot->getTag();
        if (mark >= 0 && mark <= 2) {
            correct = true;
            playEffect(voice(key, "yaho"));
            held->setVisible(false);
            held->setTag(kRiding);
            SkeletonAnimation* vehicle = s < _targets.size() ? _targets.at(s) : nullptr;
            if (vehicle) {
                auto* rider = Sprite::create();
                rider->setAnchorPoint(Vec2(0.5f, 0));
                rider->setOpacity(0);
                rider->setPosition(kRiderOffsets[mark]);
                vehicle->addChild(rider);
                rider->runAction(FadeIn::create(0.5f));
                rider->runAction(RepeatForever::create(Animate::create(
                    AnimationCache::getInstance()->getAnimation("animation" + key))));
                Vec2 home = vehicle->getPosition();
                vehicle->runAction(Sequence::create(
                    JumpTo::create(0.6f, home, 30, 1), JumpTo::create(0.3f, home, 10, 1),
                    JumpTo::create(0.1f, home, 0, 1), ScaleTo::create(0.1f, 1.0f)));
            }
            _selectedIndex = -1;
            spot->setTag(kTakenVehicle);
            if (auto* burst = twinkle(Size(100, 100), BlingBling::kBurst, 1.0f, 0)) {
                burst->setPosition(spot->getPosition());
                _rideLayer->addChild(burst, 199);
            }
            if (++_placedCount == 4) {
                endRidePhase();
                return;
            }
        } else if (mark == kOtherVehicle) {
            playEffect("minigame_assets/sound/game_base_6.mp3");
            _wrongMark->setPosition(spot->getPosition());
            _wrongMark->stopAllActions();
            _wrongMark->setVisible(true);
            _wrongMark->setOpacity(0);
            _wrongMark->runAction(
                Sequence::create(FadeIn::create(0.5f), FadeOut::create(0.5f), Hide::create()));
        }
        break;
    }
    restartPulses();
    if (!correct) {
        held->setPosition(_seats[static_cast<size_t>(_selectedIndex)]);
        held->setScale(1.0f);
        held->setLocalZOrder(0);
        _selectedIndex = -1;
    }
}

void GameZubi01_01::restartPulses() {
    int t = 0;
    for (auto* who : _characters) {
        if (who->getTag() == kRiding) continue;
        float lead = 0.1f * static_cast<float>(t++);
        who->stopAllActions();
        who->runAction(RepeatForever::create(
            Sequence::create(DelayTime::create(3 + lead), ScaleTo::create(0.1f, 1.1f),
                             ScaleTo::create(0.1f, 1.0f), DelayTime::create(2 - lead))));
    }
}

void GameZubi01_01::endRidePhase() {
    _playEnabled = false;
    playEffectDelayed("minigame_assets/sound/game_base_7.mp3", 2);
    if (auto* field = twinkle(Size(0.8f * _winW, 0.8f * _winH), BlingBling::kTwinkle, 1.5f, 2)) {
        field->setPosition(_winW / 2, _winH / 2);
        _rideLayer->addChild(field, 10);
    }
    if (Node* strip = _rideLayer->getChildByTag(kStripTag))
        strip->runAction(Sequence::create(DelayTime::create(1), FadeOut::create(1)));
    if (Node* tip = _rideLayer->getChildByTag(kToolTipTag))
        tip->runAction(Sequence::create(DelayTime::create(1),
                                        CallFunc::create([tip] { fadeAll(tip, true, 1); })));
    _cartLayer->runAction(Sequence::create(
        DelayTime::create(1), CallFunc::create([this] { makeSecondBg(); }), DelayTime::create(4),
        MoveBy::create(1, Vec2(-_winW, 0)), CallFunc::create([this] { setPlayEnable(true); })));
    _rideLayer->runAction(Sequence::create(DelayTime::create(5), MoveBy::create(1, Vec2(-_winW, 0)),
                                           CallFunc::create([this] { callBack(100); })));
}

// --- cart phase ------------------------------------------------------------------------------

void GameZubi01_01::makeSecondBg() {
    _isRidePhase = false;
    _placedCount = 0;
    _spots.clear();
    _items.clear();

    Size shelf;
    if (auto* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName("b_back.png"))
        shelf = frame->getOriginalSize();
    const float bw = shelf.width, bh = shelf.height;
    Vec2 offset(687 - bw / 2, _winH - 444 - bh / 2);
    for (float x : {112.0f, 201.0f, 290.0f, 380.0f, 468.0f, 557.0f}) {
        auto* spot = Node::create();
        spot->setPosition(Vec2(x, bh - 28) + offset);
        spot->setTag(kBackRow);
        _spots.pushBack(spot);
    }
    for (float x : {82.0f, 184.0f, 286.0f, 387.0f, 489.0f, 590.0f}) {
        auto* spot = Node::create();
        spot->setPosition(Vec2(x, bh - 125) + offset);
        spot->setTag(kFrontRow);
        _spots.pushBack(spot);
    }
    gameutil::randomShuffle(_spots);

    if (auto* back = Sprite::create(_gameDir + "2_back.jpg")) {
        back->setAnchorPoint(Vec2(0, 0));
        back->setPosition(0, 0);
        _cartLayer->addChild(back);
    }

    detachCompanions();
    _wabo = SkeletonAnimation::createWithJsonFile(_gameDir + "a_wabo.json",
                                                  _gameDir + "a_wabo.atlas", 1.0f);
    _fimma = SkeletonAnimation::createWithJsonFile(_gameDir + "a_fimma.json",
                                                   _gameDir + "a_fimma.atlas", 1.0f);
    const std::pair<SkeletonAnimation*, Vec2> companions[2] = {{_wabo, Vec2(696, _winH - 265)},
                                                               {_fimma, Vec2(77, _winH - 456)}};
    for (const auto& [figure, at] : companions) {
        if (!figure) continue;
        figure->setPosition(at);
        figure->setAnimation(0, "1", true);
        // The track whose animation ended picks the step: 1 and 2 are the one-shots.
        figure->setEndListener([this](TrackEntry* e) { callBack(e->getTrackIndex()); });
        _cartLayer->addChild(figure);
    }

    if (auto* shelfSprite = Sprite::createWithSpriteFrameName("b_back.png")) {
        shelfSprite->setPosition(687, _winH - 444);
        _cartLayer->addChild(shelfSprite);
    }
    _cart = Sprite::createWithSpriteFrameName("c.png");
    if (!_cart) _cart = Sprite::create();
    float ch = _cart->getContentSize().height;
    _cart->setAnchorPoint(Vec2(0.5f, 0));
    _cart->setPosition(250, _winH - 481 - ch / 2);
    _cartLayer->addChild(_cart, 1);
    _wrongMark = Sprite::createWithSpriteFrameName("x.png");
    if (!_wrongMark) _wrongMark = Sprite::create();
    _wrongMark->setPosition(250, _winH - 481);
    _wrongMark->setVisible(false);
    _cartLayer->addChild(_wrongMark, 2);

    std::string c = cartColour();
    Color4B colour = cartTextColour(c);
    playEffectDelayed(_gameDir + "narr_cart_" + c + ".mp3", 5);
    if (_isEnglish)
        addToolTip(_cartLayer, {"Put ", c, text("tooltip2")}, {kGrey, colour, kGrey}, 5);
    else
        addToolTip(_cartLayer, {text(c), text("tooltip2")}, {colour, kGrey}, 5);

    for (size_t j = 0; j < 4; ++j) {
        for (size_t k = 0; k < 3; ++k) {
            Node* spot = _spots.at(3 * j + k);
            char name[64];
            snprintf(name, sizeof name, "b_%s_%ld.png", _cartColours[j].c_str(), lrand48() % 2 + 1);
            auto* item = Sprite::createWithSpriteFrameName(name);
            if (!item) item = Sprite::create();
            item->setPosition(spot->getPosition());
            if (spot->getTag() == kBackRow) item->setScale(0.9f);
            item->setTag(_cartColours[j] == c ? kNamedItem : kOtherItem);
            _cartLayer->addChild(item);
            _items.pushBack(item);
        }
    }
}

void GameZubi01_01::cartTouch(int kind) {
    Vec2 at = _cartLayer->convertToNodeSpace(_touchLocation);
    if (kind == 0) {
        if (_selectedIndex != -1) return;
        for (size_t i = 0; i < _items.size(); ++i) {
            Sprite* item = _items.at(i);
            if (item->getTag() == kInCart || !item->getBoundingBox().containsPoint(at)) continue;
            playEffect("minigame_assets/sound/snd_click.mp3");
            _selectedIndex = static_cast<int>(i);
            item->setLocalZOrder(1);
            item->setScale(1.1f);
            return;
        }
        return;
    }
    if (_selectedIndex < 0) return;
    if (kind == 1) {
        _items.at(static_cast<size_t>(_selectedIndex))->setPosition(at);
        _cart->setScale(_cart->getBoundingBox().containsPoint(at) ? 1.01f : 1.0f);
        return;
    }
    dropItem();
}

void GameZubi01_01::returnItem(Sprite* item, int spotIndex) {
    Node* spot = _spots.at(static_cast<size_t>(spotIndex));
    item->setPosition(spot->getPosition());
    item->setScale(spot->getTag() == kBackRow ? 0.9f : 1.0f);
    item->setLocalZOrder(0);
}

void GameZubi01_01::dropItem() {
    Sprite* item = _items.at(static_cast<size_t>(_selectedIndex));
    // Tested at the size the cart had under the finger, so a cart that grew to accept the item
    // does accept it.
    bool inCart = _cart->getBoundingBox().containsPoint(item->getPosition());
    _cart->setScale(1.0f);
    if (!inCart) {
        returnItem(item, _selectedIndex);
    } else if (item->getTag() == kNamedItem) {
        int p = _placedCount;
        Size cartSize = _cart->getContentSize();
        Vec2 drop(_cart->getPositionX() + 50.0f * static_cast<float>(p - 1) + 10,
                  _cart->getPositionY() + cartSize.height / 2);
        item->setTag(kInCart);
        item->setVisible(false);
        auto* fallen = Sprite::createWithSpriteFrame(item->getSpriteFrame());
        if (!fallen) fallen = Sprite::create();
        fallen->setAnchorPoint(Vec2(0.5f, 0));
        Vec2 start = drop + Vec2(0, 50 - fallen->getContentSize().height / 2);
        fallen->setPosition(_cart->convertToNodeSpace(_cartLayer->convertToWorldSpace(start)));
        _cart->addChild(fallen, -1);
        fallen->runAction(EaseBounceOut::create(MoveBy::create(1, Vec2(0, -50))));
        _cart->setScaleX(1.0f);
        _cart->runAction(Sequence::create(ScaleTo::create(0.1f, 1.0f, 0.9f),
                                          EaseBounceOut::create(ScaleTo::create(1, 1.0f))));
        if (auto* burst = twinkle(Size(100, 100), BlingBling::kBurst, 1.0f, 0)) {
            burst->setPosition(_wrongMark->getPosition());
            _cartLayer->addChild(burst, 199);
        }
        playEffect(voice("wabo", "yaho"));
        playEffect(voice("fimma", "yaho"));
        if (_fimma) {
            _fimma->clearTracks();
            _fimma->setAnimation(1, "2", false);
        }
        if (_wabo) {
            _wabo->clearTracks();
            _wabo->setAnimation(2, "2", false);
        }
        if (++_placedCount == 3) {
            _selectedIndex = -1;
            endCartPhase();
            return;
        }
    } else {
        _wrongMark->stopAllActions();
        _wrongMark->setVisible(true);
        _wrongMark->setOpacity(0);
        _wrongMark->runAction(
            Sequence::create(FadeIn::create(0.5f), FadeOut::create(0.5f), Hide::create()));
        playEffect("minigame_assets/sound/game_base_6.mp3");
        returnItem(item, _selectedIndex);
        playEffect(voice("wabo", "cry"));
        playEffect(voice("fimma", "cry"));
        if (_fimma) {
            _fimma->setToSetupPose();
            _fimma->setAnimation(1, "3", false);
        }
        if (_wabo) {
            _wabo->setToSetupPose();
            _wabo->setAnimation(2, "3", false);
        }
    }
    _selectedIndex = -1;
}

void GameZubi01_01::endCartPhase() {
    _playEnabled = false;
    playEffectDelayed("minigame_assets/sound/game_base_7.mp3", 2);
    if (auto* field = twinkle(Size(0.8f * _winW, 0.8f * _winH), BlingBling::kTwinkle, 1.5f, 2)) {
        field->setPosition(_winW / 2, _winH / 2);
        _cartLayer->addChild(field, 10);
    }
    if (Node* tip = _cartLayer->getChildByTag(kToolTipTag))
        tip->runAction(Sequence::create(DelayTime::create(1),
                                        CallFunc::create([tip] { fadeAll(tip, true, 1); })));
    if (++_round == 3) {
        runAction(Sequence::create(DelayTime::create(5), CallFunc::create([this] { endGame(); })));
        return;
    }
    _rideLayer->runAction(
        Sequence::create(DelayTime::create(1), CallFunc::create([this] { makeFirstBg(); }),
                         DelayTime::create(4), MoveBy::create(1, Vec2(-_winW, 0))));
    _cartLayer->runAction(Sequence::create(DelayTime::create(5), MoveBy::create(1, Vec2(-_winW, 0)),
                                           CallFunc::create([this] { callBack(101); })));
}

void GameZubi01_01::callBack(int code) {
    switch (code) {
        case 1:
            if (_wabo) {
                _wabo->setToSetupPose();
                _wabo->setAnimation(0, "1", true);
            }
            if (_placedCount != 3 && !_isRidePhase) _playEnabled = true;
            break;
        case 2:
            if (_fimma) {
                _fimma->setToSetupPose();
                _fimma->setAnimation(0, "1", true);
            }
            break;
        case 100:
            _rideLayer->removeAllChildren();
            _rideLayer->setPositionX(_winW);
            break;
        case 101:
            detachCompanions();
            _cartLayer->removeAllChildren();
            _cartLayer->setPositionX(_winW);
            _cart = nullptr;
            break;
        default:
            break;
    }
}

void GameZubi01_01::detachCompanions() {
    // The figures' end listeners point back here; they must not outlive the phase.
    for (SkeletonAnimation* figure : {_wabo, _fimma})
        if (figure) figure->setEndListener(nullptr);
    _wabo = nullptr;
    _fimma = nullptr;
}

void GameZubi01_01::endGame() {
    initEndingScene(Sprite::create(_gameDir + "ed.jpg"), nullptr, "");
}
