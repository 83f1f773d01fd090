// Counting friends game: a launch phase (ten taps on the box, ten friends flown to their places)
// and a feeding phase (ten cookies dragged to the friends in counting order).
#include "games/GameZubi01_02.h"

#include <cstdio>
#include <cstdlib>

#include "audio/SimpleAudioEngine.h"
#include "base/Log.h"
#include "core/Action.h"
#include "nodes/SpriteFrameCache.h"
#include "base/RandomShuffle.h"
#include "widgets/BlingBling.h"
#include "widgets/ToolTipNode.h"

namespace pn {

namespace {  // --- numbers and tables of the game, once ----------------------------------------

// Five columns by two rows give the ten places, numbered row by row from the left. Index 7 is the
// third place of the second row: x 518, 373 from the top.
const float kPlaceXs[] = {170, 345, 518, 673, 846};
const float kPlaceRowsFromTop[] = {209, 373};
// Homes are in the tray's own coordinates. makeSecondBg copies them into the state, because
// feeding erases entries from that copy.
const Vec2 kCookieHomes[] = {{81, 60},  {177, 60}, {272, 60}, {368, 60}, {465, 60},
                             {566, 60}, {663, 60}, {757, 60}, {853, 60}, {950, 60}};
constexpr float kLabelRaise = 75;
constexpr float kBoxX = 516, kBoxFromTop = 510;
// The flight time divides the straight distance by this speed. The arc is longer than that line,
// so a friend really moves somewhat faster: a place 400 points away is reached in one second.
constexpr float kFlightSpeed = 400;  // points per second
constexpr float kArcRaise = 100;
constexpr float kLaunchRaise = 100;
constexpr float kEndDelay = 6;

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

Scene* GameZubi01_02::createScene() {
    return sceneOf<GameZubi01_02>();
}

// Touch play stays off until gameBegin has built the first phase, since launchTouch needs the box.
bool GameZubi01_02::init() {
    if (!initFrame("Zubi01_02_EN")) return false;
    kit::listenForPlay(this);
    _s.launchPhase = true;
    setPlayEnable(false);
    addGameSheet("data_item");
    initOpeningScene(nullptr, "");
    return true;
}

// The order matters: makeFirstBg reads the places and adds to the launch layer, and initGame
// creates both.
void GameZubi01_02::gameBegin() {
    initGame();
    makeFirstBg();
    setPlayEnable(true);
}

void GameZubi01_02::initGame() {
    setPlayEnable(false);
    _s.drag.release();
    _s.count = 0;
    _s.launchPhase = true;
    _s.places.clear();
    for (float fromTop : kPlaceRowsFromTop) {
        for (float x : kPlaceXs) {
            // A place only carries a position and is never added to the scene. Friends, labels and
            // drop tests all read it by counting index.
            auto* place = Node::create();
            place->setPosition(kit::fromTop(x, fromTop));
            _s.places.pushBack(place);
        }
    }
    _s.launchLayer = Layer::create();
    addChild(_s.launchLayer, 1);
    // The feeding layer lies under the launch layer, so it can be filled while the first phase is
    // still on screen.
    _s.feedingLayer = Layer::create();
    addChild(_s.feedingLayer, 0);
}

void GameZubi01_02::addToolTip(Node* layer, const std::string& key) {
    auto* tip = ToolTipNode::create();
    tip->setString(text(key));
    layer->addChild(tip, 10, kToolTipTag);
}

Sprite* GameZubi01_02::makeArrow(Node* layer, const Vec2& at, int z) {
    Sprite* arrow = kit::pictureOrEmpty(getGameDirectory() + "arrow.png");
    arrow->setPosition(at);
    arrow->setRotation(180);
    layer->addChild(arrow, z);
    // A jump with no displacement brings the arrow back to where it began, so it bobs on the spot
    // until it is removed.
    arrow->runAction(RepeatForever::create(JumpBy::create(0.5f, Vec2(0, 0), 10, 1)));
    return arrow;
}

void GameZubi01_02::playGame(PlayTouch kind) {
    // The flag turns false in makeSecondBg, 1.5 seconds after the tenth landing. Play has been off
    // since that last launch.
    if (_s.launchPhase)
        launchTouch(kind, touchLocation());
    else
        feedingTouch(kind, touchLocation());
}

// Every friend hops `times` times at a beat of its own, drawn once per friend.
void GameZubi01_02::jumpFriends(int times) {
    for (auto* friendFigure : _s.friends) {
        // The wait before a hop and the wait after it add up to one second, so a cycle lasts 1.5
        // seconds whatever r is: for r = 0.3, 0.3 + 0.5 + 0.7. Friends hop out of step yet finish
        // together, two cycles taking 3 seconds and three taking 4.5. Heights range from 20 to 39.
        float r = static_cast<float>(lrand48() % 10) / 10.0f;
        float h = static_cast<float>(lrand48() % 20);
        friendFigure->runAction(Repeat::create(
            Sequence::create(DelayTime::create(r), JumpBy::create(0.5f, Vec2(0, 0), 20 + h, 1),
                             DelayTime::create(1 - r)),
            static_cast<unsigned>(times)));
    }
}

// --- phase 1: launch ---------------------------------------------------------------------------

void GameZubi01_02::makeFirstBg() {
    const std::string& dir = getGameDirectory();
    playEffectDelayed(dir + "narr_1.mp3", 1);
    addToolTip(_s.launchLayer, "tooltip1");

    Sprite* back = kit::pictureOrEmpty(dir + "back_1.jpg");
    back->setAnchorPoint(Vec2(0, 0));
    back->setPosition(0, 0);
    _s.launchLayer->addChild(back);
    Sprite* stand = kit::frameOrEmpty("b_1.png");
    stand->setPosition(kit::fromTop(514, 599));
    _s.launchLayer->addChild(stand);

    _s.box = kit::frameOrEmpty("b_2.png");
    float boxHeight = _s.box->getContentSize().height;
    // The anchor is at the bottom edge, so the press squashes the box downwards while its base
    // stays put. The position is lowered by half the height to keep the middle of the box at
    // kBoxFromTop.
    _s.box->setAnchorPoint(Vec2(0.5f, 0));
    _s.box->setPosition(kit::fromTop(kBoxX, kBoxFromTop) - Vec2(0, boxHeight / 2));
    _s.box->setTag(kBoxUp);
    // The box is a child of the scene, not of the launch layer, and lies above the friends at
    // level 1, so they start out from behind it. endLaunchPhase must therefore fade and remove it
    // separately.
    addChild(_s.box, 2);

    _s.arrow = makeArrow(_s.launchLayer, _s.box->getPosition() + Vec2(0, boxHeight + 20), 2);
    _s.launchPoint = _s.box->getPosition() + Vec2(0, kLaunchRaise);

    _s.pictures.clear();
    for (int n = 1; n <= kFriends; ++n)
        _s.pictures.push_back(n);
    // Only the pictures are shuffled, not the counting. If pictures[2] is 7, friend a_7 flies
    // third, to the third place, with label c_3 and voice 44_3.
    randomShuffle(_s.pictures);

    _s.friends.clear();
    _s.labels.clear();
    for (size_t i = 0; i < kFriends; ++i) {
        int n = _s.pictures[i];
        Node* figure = SkeletonAnimation::createWithJsonFile(
            dir + kit::numbered("a_%d.json", n), dir + kit::numbered("a_%d.atlas", n), 1.0f);
        if (!figure) {
            // An empty stand-in keeps the count going; the miss is already logged.
            log("friend %d is missing; an empty stand-in flies instead", n);
            figure = Node::create();
        }
        figure->setPosition(_s.launchPoint);
        figure->setVisible(false);
        // Friends belong to the scene, so they outlive the launch layer and are fed in the second
        // phase. All wait hidden at the launch point until their own flight.
        addChild(figure, 1);
        _s.friends.pushBack(figure);
        Sprite* label = kit::frameOrEmpty(kit::numbered("c_%d.png", static_cast<int>(i) + 1));
        label->setPosition(_s.places.at(i)->getPosition() + Vec2(0, kLabelRaise));
        label->setOpacity(0);
        _s.launchLayer->addChild(label);
        _s.labels.pushBack(label);
    }
}

// A launch takes two steps, press and lift, and the box's tag remembers the press between them. A
// touch that began off the box leaves the tag at kBoxUp, so lifting the finger does nothing.
void GameZubi01_02::launchTouch(PlayTouch kind, const Vec2& at) {
    if (!_s.box) return;  // gone after the tenth landing; a cancel may still come
    switch (kind) {
        case PlayTouch::kBegan:
            if (!_s.box->getBoundingBox().containsPoint(at)) return;
            if (_s.arrow) {
                _s.arrow->removeFromParent();
                _s.arrow = nullptr;
            }
            playEffect(getGameDirectory() + "snd_click.mp3");
            _s.box->stopAllActions();
            _s.box->setTag(kBoxPressed);
            _s.box->runAction(ScaleTo::create(0.1f, 1.0f, 0.9f));
            return;
        case PlayTouch::kMoved:
            return;
        case PlayTouch::kEnded:
            // Wherever the finger is lifted: the press on the box launches.
            if (_s.box->getTag() != kBoxPressed) return;
            // Play stays off until the landing turns it on again. A second launch in between would
            // use the same count and send the same friend twice.
            setPlayEnable(false);
            _s.box->setTag(kBoxUp);
            _s.box->stopAllActions();
            _s.box->runAction(Sequence::create(ScaleTo::create(0.1f, 1.0f, 1.0f),
                                               CallFunc::create([this] { callBack(kFlight); })));
            return;
        case PlayTouch::kCancelled:
            // A press the pause box interrupted launches nothing; the box just comes up again.
            if (_s.box->getTag() != kBoxPressed) return;
            _s.box->setTag(kBoxUp);
            _s.box->stopAllActions();
            _s.box->setScale(1.0f);
            return;
    }
}

// Timeline in seconds from the tenth landing: 1.5 the second background is built and hidden; 4
// friends and labels fade out; 5 the launch layer and the box fade out while the feeding layer
// fades in; 6 narration, feeding set-up and the friends' return; 7 the launch layer is removed.
void GameZubi01_02::endLaunchPhase() {
    const std::string& dir = getGameDirectory();
    kit::Celebration how(kToolTipTag);
    how.removeAfter = 5;
    kit::celebrate(*this, _s.launchLayer, how);

    // The delayed steps capture a local pointer, because the member is cleared below, long before
    // they run.
    Node* launch = _s.launchLayer;
    launch->runAction(Sequence::create(
        DelayTime::create(5), CallFunc::create([launch] { GameScene::fadeAll(launch, true, 1); }),
        DelayTime::create(2), RemoveSelf::create()));
    _s.launchLayer = nullptr;
    Node* feeding = _s.feedingLayer;
    feeding->runAction(Sequence::create(DelayTime::create(1.5f), CallFunc::create([this, feeding] {
                                            makeSecondBg();
                                            GameScene::fadeAll(feeding, true, 0);
                                        }),
                                        DelayTime::create(3.5f), CallFunc::create([feeding] {
                                            GameScene::fadeAll(feeding, false, 1);
                                        })));

    playEffectDelayed(dir + "narr_2.mp3", 6);
    Sprite* box = _s.box;
    // From here launchTouch returns at its first check. The local pointer carries the fade and the
    // removal.
    _s.box = nullptr;
    box->runAction(
        Sequence::create(DelayTime::create(5), FadeOut::create(1), RemoveSelf::create()));
    kit::after(this, 6, [this] { callBack(kFeedingSetUp); });

    // The two hops take 3 seconds, so they are over before the fade at 4 begins.
    jumpFriends(2);
    for (auto* figure : _s.friends)
        figure->runAction(Sequence::create(DelayTime::create(4), FadeOut::create(1),
                                           DelayTime::create(1), FadeIn::create(1)));
    for (auto* label : _s.labels)
        label->runAction(Sequence::create(DelayTime::create(4), FadeOut::create(1)));
}

// --- phase 2: feeding --------------------------------------------------------------------------

void GameZubi01_02::makeSecondBg() {
    _s.launchPhase = false;
    // The same counter now counts fed friends, so index 0 is again the first place.
    _s.count = 0;
    _s.cookieHomes.assign(std::begin(kCookieHomes), std::end(kCookieHomes));
    // This empties only the list. The launch labels remain children of their layer, and their fade
    // from endLaunchPhase still runs.
    _s.labels.clear();
    Sprite* back = kit::pictureOrEmpty(getGameDirectory() + "back_2.jpg");
    back->setAnchorPoint(Vec2(0, 0));
    back->setPosition(0, 0);
    _s.feedingLayer->addChild(back);
}

void GameZubi01_02::pulseCookies() {
    kit::restartPulses(_s.cookies, [](Node*) { return true; });
}

void GameZubi01_02::feedingTouch(PlayTouch kind, const Vec2& at) {
    switch (kind) {
        case PlayTouch::kBegan: {
            if (at.y > kPickHeight) return;
            // Cookies are children of the tray, so the touch is converted to tray coordinates
            // before it is compared with them.
            Vec2 inTray = _s.tray->convertToNodeSpace(at);
            if (_s.drag.pick(_s.cookies, inTray,
                             [](Node* c) { return c->getTag() == kCookieFree; }) < 0)
                return;
            playEffect(kit::kClickSound);
            Node* cookie = _s.drag.piece();
            cookie->setScale(1.2f);
            cookie->setTag(kCookieHeld);
            cookie->setLocalZOrder(1);
            // All cookies stop pulsing during a drag. pulseCookies starts them again after a drop,
            // except after the tenth feeding, when none are left.
            for (auto* each : _s.cookies)
                each->stopAllActions();
            return;
        }
        case PlayTouch::kMoved: {
            if (!_s.drag.isHolding()) return;
            _s.drag.follow(_s.tray->convertToNodeSpace(at));
            Node* next = _s.places.at(static_cast<size_t>(_s.count));
            // While the finger is within reach, only the friend whose turn it is grows, as a hint.
            // Both feedFriend and missFriend set the scale back to 1.
            float scale = next->getPosition().distance(at) <= kReach ? 1.2f : 1.0f;
            _s.friends.at(static_cast<size_t>(_s.count))->setScale(scale);
            return;
        }
        case PlayTouch::kEnded: {
            if (!_s.drag.isHolding()) return;
            // The drop is judged by where the cookie is, not the finger. Its tray position goes
            // through world to scene coordinates, in which the places are given.
            Vec2 cookieAt = _s.tray->convertToWorldSpace(_s.drag.piece()->getPosition());
            Node* next = _s.places.at(static_cast<size_t>(_s.count));
            if (convertToNodeSpace(cookieAt).distance(next->getPosition()) <= kReach)
                feedFriend();
            else
                missFriend(at);
            return;
        }
        case PlayTouch::kCancelled:
            // As a drop that reaches no friend: home, and no wrong feedback.
            if (_s.drag.isHolding()) missFriend(Vec2(-10000, -10000));
            return;
    }
}

// Needs a held cookie. The count stays at the fed friend's index until friend, label, voice and
// burst have used it, and only then goes up.
void GameZubi01_02::feedFriend() {
    const std::string& dir = getGameDirectory();
    size_t n = static_cast<size_t>(_s.count);
    Node* figure = _s.friends.at(n);
    if (auto* skeleton = dynamic_cast<SkeletonAnimation*>(figure)) {
        skeleton->setToSetupPose();
        skeleton->clearTracks();
        skeleton->setAnimation(0, "2", true);
    }
    figure->setScale(1.0f);
    _s.labels.at(n)->runAction(FadeIn::create(0.5f));

    // The fed cookie leaves the tray and the lists together, so no later loop meets it again.
    size_t held = static_cast<size_t>(_s.drag.release());
    Sprite* cookie = _s.cookies.at(held);
    cookie->removeFromParent();
    _s.cookies.erase(held);
    // Erasing the same index from both lists keeps each cookie paired with its home. If cookie 3
    // is fed, cookie 4 and its home both move to index 3.
    _s.cookieHomes.erase(_s.cookieHomes.begin() + static_cast<long>(held));

    playEffect(dir + kit::numbered(isEnglish() ? "44_%d.mp3" : "45_%d.mp3", _s.count + 1));
    kit::burst(this, _s.places.at(n)->getPosition());
    ++_s.count;
    // The check must come before the lookup: after the tenth feeding the count is 10, and the
    // labels end at index 9.
    if (_s.count < kFriends) {
        _s.arrow->setPosition(_s.labels.at(static_cast<size_t>(_s.count))->getPosition());
        pulseCookies();
        return;
    }
    endFeedingPhase();
}

// Needs a held cookie. It goes home and becomes free to pick again, and the count does not change,
// so the same friend is still next.
void GameZubi01_02::missFriend(const Vec2& at) {
    size_t held = static_cast<size_t>(_s.drag.release());
    Sprite* cookie = _s.cookies.at(held);
    kit::DragHold::goHome(cookie, _s.cookieHomes[held]);
    cookie->setScale(1.0f);
    cookie->setTag(kCookieFree);
    cookie->setLocalZOrder(0);
    _s.friends.at(static_cast<size_t>(_s.count))->setScale(1.0f);
    // Only a later friend gets the wrong feedback; an earlier one was fed already.
    for (size_t p = static_cast<size_t>(_s.count) + 1; p < _s.places.size(); ++p) {
        Vec2 place = _s.places.at(p)->getPosition();
        if (place.distance(at) > kReach) continue;
        playEffect(kit::kWrongSound);
        // The mark is a child of the tray, so the place is converted from scene to world to tray
        // coordinates.
        kit::flashWrongMark(_s.wrongMark, _s.tray->convertToNodeSpace(convertToWorldSpace(place)));
        break;
    }
    pulseCookies();
}

void GameZubi01_02::endFeedingPhase() {
    setPlayEnable(false);
    kit::celebrate(*this, _s.feedingLayer, kToolTipTag);
    _s.tray->runAction(Sequence::create(DelayTime::create(1), FadeOut::create(1)));
    jumpFriends(3);
    _s.arrow->removeFromParent();
    _s.arrow = nullptr;
    // The delay of 6 seconds leaves room for the three hops, which take 4.5, before endGame
    // removes the friends.
    kit::after(this, kEndDelay, [this] { endGame(); });
}

// --- call-back codes ---------------------------------------------------------------------------

void GameZubi01_02::callBack(int code) {
    const std::string& dir = getGameDirectory();
    switch (code) {
        case kFlight: {
            size_t n = static_cast<size_t>(_s.count);
            Vec2 to = _s.places.at(n)->getPosition();
            Node* figure = _s.friends.at(n);
            figure->setVisible(true);
            // The spin never ends by itself. The landing stops it and sets the rotation to 0,
            // since it may be cut off at any angle.
            figure->runAction(RepeatForever::create(RotateBy::create(0.5f, 360)));
            BezierConfig arc;
            arc.controlPoint_1 = Vec2(kBoxX, to.y + kArcRaise);
            // Both control points are the same, above the box's middle line and 100 higher than
            // the target, so the friend rises first and then comes down on its place from the
            // side.
            arc.controlPoint_2 = arc.controlPoint_1;
            arc.endPosition = to;
            float seconds = _s.launchPoint.distance(to) / kFlightSpeed;
            figure->runAction(Sequence::create(BezierTo::create(seconds, arc),
                                               CallFunc::create([this] { callBack(kLanding); })));
            // The sound loops for the whole flight, so its id is kept for the landing to stop it.
            _s.flightSound = static_cast<int>(
                SimpleAudioEngine::getInstance()->playEffect(dir + "snd_move.mp3", true));
            return;
        }
        case kLanding: {
            SimpleAudioEngine::getInstance()->stopEffect(static_cast<unsigned>(_s.flightSound));
            _s.flightSound = -1;
            playEffect(dir + "snd_stop.mp3");
            size_t n = static_cast<size_t>(_s.count);
            Node* figure = _s.friends.at(n);
            figure->stopAllActions();
            figure->setRotation(0);
            if (auto* skeleton = dynamic_cast<SkeletonAnimation*>(figure))
                skeleton->setAnimation(0, "1", true);
            _s.labels.at(n)->runAction(FadeIn::create(0.5f));
            playEffect(dir + kit::numbered("44_%d.mp3", _s.count + 1));
            // Raised only after friend, label and voice have used the old value. Play comes back
            // on for the first nine landings; the tenth ends the phase instead.
            ++_s.count;
            if (_s.count < kFriends)
                setPlayEnable(true);
            else
                endLaunchPhase();
            return;
        }
        case kFeedingSetUp: {
            addToolTip(_s.feedingLayer, "tooltip2");
            Node* tip = _s.feedingLayer->getChildByTag(kToolTipTag);
            // The tip joins a layer whose own fade-in started a second earlier, so it is hidden at
            // once and then faded in by itself.
            GameScene::fadeAll(tip, true, 0);
            GameScene::fadeAll(tip, false, 1);

            _s.tray = kit::frameOrEmpty("e_back.png");
            _s.tray->setAnchorPoint(Vec2(0, 0));
            _s.tray->setPosition(0, 0);
            _s.tray->setOpacity(0);
            // The tray is a child of the scene at level 2, which draws its cookies above the
            // friends at level 1 when they are dragged over them.
            addChild(_s.tray, 2, kTrayTag);
            _s.wrongMark = kit::frameOrEmpty("x.png");
            _s.wrongMark->setVisible(false);
            _s.tray->addChild(_s.wrongMark, 2);

            _s.cookies.clear();
            for (size_t i = 0; i < _s.cookieHomes.size(); ++i) {
                Sprite* cookie = kit::frameOrEmpty("e_cookie.png");
                cookie->setPosition(_s.cookieHomes[i]);
                cookie->setTag(kCookieFree);
                cookie->setOpacity(0);
                _s.tray->addChild(cookie);
                cookie->runAction(FadeIn::create(1));
                kit::pulse(cookie, static_cast<int>(i));
                _s.cookies.pushBack(cookie);
            }
            // From here the list holds the feeding labels. They start transparent, and feedFriend
            // shows each one as its friend is fed.
            _s.labels.clear();
            for (size_t i = 0; i < kFriends; ++i) {
                Sprite* label =
                    kit::frameOrEmpty(kit::numbered("d_%d.png", static_cast<int>(i) + 1));
                label->setPosition(_s.places.at(i)->getPosition() + Vec2(0, kLabelRaise));
                label->setOpacity(0);
                _s.feedingLayer->addChild(label);
                _s.labels.pushBack(label);
            }
            _s.arrow = makeArrow(_s.feedingLayer, _s.labels.at(0)->getPosition(), 1);
            _s.arrow->setScale(0.7f);
            // Touches are accepted only after the tray has faded in. By then the tray, cookies,
            // labels and arrow that feedingTouch relies on all exist.
            _s.tray->runAction(Sequence::create(FadeIn::create(1),
                                                CallFunc::create([this] { setPlayEnable(true); })));
            return;
        }
        default:
            return;
    }
}

void GameZubi01_02::endGame() {
    _s.places.clear();
    _s.cookies.clear();
    _s.cookieHomes.clear();
    _s.labels.clear();
    // Friends are children of the scene and must be removed one by one, while the feeding labels
    // go with their layer.
    for (auto* figure : _s.friends)
        figure->removeFromParent();
    _s.friends.clear();
    if (_s.feedingLayer) _s.feedingLayer->removeFromParent();
    _s.feedingLayer = nullptr;
    kit::endWithPicture(*this);
}

}  // namespace pn
