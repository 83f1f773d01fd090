/*
 * Runs a shop where visitors come one after another, each asking for a thing on the table and
 * giving another in exchange. Set-up deals shuffled numbers to the table, then makeCharacter
 * brings in a visitor, opens a request and unlocks play. A right tap goes through tapTable to
 * changeItem, which swaps the two things, and on to exitCharacter, whose action sequence calls
 * makeCharacter again until kVisitors have been served. The steps share state: thingNumbers is
 * used up from the front, wantedIndex is -1 when no request is open, and visitorIndex moves on as
 * a visitor leaves.
 */
#include "games/GameKitoki04_24.h"

#include <cstdio>
#include <cstdlib>
#include <numeric>

#include "base/Clock.h"
#include "core/Action.h"
#include "framework/PlayKit.h"
#include "nodes/SpriteFrameCache.h"
#include "base/RandomShuffle.h"
#include "widgets/BlingBling.h"

namespace pn {

namespace {  // --- numbers and tables of the game, once ----------------------------------------

// Visitor letters and the character keys of their voices.
constexpr const char* kLetters = "defgh";
// Indexed by the visitor's letter minus 'd', so the order must follow kLetters: f gives 2, which
// is tusko.
const char* const kVisitorKeys[] = {"fimma", "zubi", "tusko", "nerri", "dalidalie"};

// Places, from the top of the screen.
const Vec2 kShopkeeperAt(323, 321);
const Vec2 kTableAt(313, 489);
constexpr float kThingFloor = 467;  // the things stand on this line
constexpr float kVisitorY = 355;
constexpr float kVisitorStopX = 798;
const Vec2 kBubbleAt(574, 191);

constexpr const char* kTapSound = "minigame_assets/sound/game_base_5.mp3";
constexpr const char* kBubbleSound = "minigame_assets/sound/ui_base_10.mp3";
constexpr const char* kSwapSound = "minigame_assets/sound/game_base_9.mp3";

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

Scene* GameKitoki04_24::createScene() {
    return sceneOf<GameKitoki04_24>();
}

bool GameKitoki04_24::init() {
    if (!initFrame("Kitoki04_24_EN", {.itemSlots = 5, .itemScaleType = 0})) return false;
    Clock::seedRandom();
    kit::listenForPlay(this, {.swallow = false});
    addInfo();
    initOpeningScene(nullptr, "");
    return true;
}

void GameKitoki04_24::addInfo() {
    addGameSheet("data_item");
}

void GameKitoki04_24::gameBegin() {
    initGame();
    makeBg();
}

void GameKitoki04_24::initGame() {
    _s.visitorIndex = 0;
    _s.wantedIndex = -1;
    setPlayEnable(false);
    _s.thingNumbers.resize(kThings);
    // Things are drawn from the front of this shuffled list of 1 to kThings: kTableSize for the
    // table, then one per visitor. kThings must cover that sum, because front on an empty list is
    // undefined.
    std::iota(_s.thingNumbers.begin(), _s.thingNumbers.end(), 1);
    randomShuffle(_s.thingNumbers);
    _s.tableThings.clear();
    _s.visitorOrder = kLetters;
    shuffleSteps(_s.visitorOrder.size(),
                 [this](size_t i, size_t j) { std::swap(_s.visitorOrder[i], _s.visitorOrder[j]); });
}

char GameKitoki04_24::visitorLetter() const {
    return _s.visitorOrder[static_cast<size_t>(_s.visitorIndex)];
}

std::string GameKitoki04_24::visitorFrame(int mood) const {
    // Mood 1 is the normal face, 2 follows a right tap and 3 a wrong one; letter f with mood 2
    // gives change_f_2.png.
    char name[32];
    snprintf(name, sizeof name, "change_%c_%d.png", visitorLetter(), mood);
    return name;
}

std::string GameKitoki04_24::visitorVoice(const std::string& what) const {
    return kit::voice(*this, kVisitorKeys[visitorLetter() - 'd'], what);
}

// --- the shop ----------------------------------------------------------------------------------

void GameKitoki04_24::makeBg() {
    _s.shopBackground = kit::pictureOrEmpty(_gameDir + "change_bg.jpg");
    _s.shopBackground->setAnchorPoint(Vec2(0, 0));
    addChild(_s.shopBackground);

    _s.shopkeeper = kit::frameOrEmpty("change_c_1.png");
    _s.shopkeeper->setPosition(kit::fromTop(kShopkeeperAt.x, kShopkeeperAt.y));
    _s.shopBackground->addChild(_s.shopkeeper);

    Sprite* table = kit::frameOrEmpty("change_table.png");
    table->setPosition(kit::fromTop(kTableAt.x, kTableAt.y));
    _s.shopBackground->addChild(table);

    // Four places spread evenly over the table top.
    const float step = (table->getContentSize().width - 20) * 0.25f;
    // With a table 420 wide, step is 100 and the centres fall at 177, 277, 377 and 477. Half the
    // thing's height is added, so things of different heights stand with their bottom edges on one
    // line.
    for (int i = 0; i < kTableSize; ++i) {
        const int n = _s.thingNumbers.front();
        _s.thingNumbers.erase(_s.thingNumbers.begin());
        Sprite* thing = kit::frameOrEmpty(kit::numbered("change_a_%d.png", n));
        thing->setPosition(
            kit::fromTop(127 + step * 0.5f + step * static_cast<float>(i), kThingFloor) +
            Vec2(0, thing->getContentSize().height / 2));
        thing->setTag(n);
        thing->setName("thing");  // the wanted one is named "wanted", for scripts
        _s.shopBackground->addChild(thing);
        _s.tableThings.pushBack(thing);
    }
    kit::after(this, 2, [this] { makeCharacter(); });
    playEffectsDelayed({_gameDir + "narr_1.mp3"}, 1, 1);
}

// --- a visitor comes ---------------------------------------------------------------------------

void GameKitoki04_24::makeCharacter() {
    const float w = _winW;
    if (_s.visitorIndex == kVisitors) {
        // This branch is reached from the last visitor's own exit sequence, whose next action
        // removes that sprite, so the pointers are cleared to keep anything from using it
        // afterwards.
        _s.visitor = nullptr;
        _s.visitorShadow = nullptr;
        kit::Celebration how(-1, 0);
        how.twinkleScale = 1;
        kit::celebrate(*this, _s.shopBackground, how);
        playEffect(_gameDir + "snd_good.mp3");
        kit::after(this, 2, [this] { endGame(); });
        return;
    }
    _s.shopkeeper->setSpriteFrame("change_c_1.png");

    _s.visitor = kit::frameOrEmpty(visitorFrame(1));
    const Size body = _s.visitor->getContentSize();
    // Starting half a body beyond the right edge hides the visitor: in a window 1024 wide, a body
    // of 200 starts at 1124.
    _s.visitor->setPosition(kit::fromTop(w + body.width / 2, kVisitorY));
    _s.visitor->setName("visitor");  // for scripts
    _s.shopBackground->addChild(_s.visitor, 1);
    _s.visitorShadow = kit::frameOrEmpty("a_shadow.png");
    _s.visitorShadow->setPosition(_s.visitor->getPositionX(),
                                  _s.visitor->getPositionY() - body.height / 2 + 5);
    _s.visitorShadow->setScaleX(2);
    _s.shopBackground->addChild(_s.visitorShadow);

    const int brought = _s.thingNumbers.front();  // taken from the list at the exchange
    Sprite* held = kit::frameOrEmpty(kit::numbered("change_a_%d.png", brought));
    held->setTag(0);
    held->setPosition(body.width / 2 - 2, body.height / 2 - 104);
    _s.visitor->addChild(held);
    _s.visitor->setTag(brought);

    // The request below is stored while the visitor is still walking, so the play lock is what
    // holds taps back until the two-second walk ends, just as the bubble opens.
    _s.visitor->runAction(
        Sequence::create(JumpTo::create(2, kit::fromTop(kVisitorStopX, kVisitorY), 8, 3),
                         CallFunc::create([this] { setPlayEnable(true); })));
    _s.visitorShadow->runAction(
        MoveTo::create(2, Vec2(kVisitorStopX, _s.visitorShadow->getPositionY())));
    for (int i = 0; i < 3; ++i)
        playEffectDelayed(_gameDir + "snd_move.mp3", 0.7f * static_cast<float>(i));

    _s.bubble = kit::frameOrEmpty("change_i_1.png");
    _s.bubble->setPosition(kit::fromTop(kBubbleAt.x, kBubbleAt.y));
    _s.bubble->setScale(0);
    _s.bubble->setVisible(false);
    _s.bubble->setName("bubble");
    _s.shopBackground->addChild(_s.bubble);
    // The place just exchanged may be drawn again, so a visitor can ask for what the previous one
    // brought.
    _s.wantedIndex = static_cast<int>(lrand48() % kTableSize);
    Sprite* wanted = _s.tableThings.at(static_cast<size_t>(_s.wantedIndex));
    wanted->setName("wanted");
    Sprite* icon = kit::frameOrEmpty(kit::numbered("change_b_%d.png", wanted->getTag()));
    icon->setTag(0);
    const Size bubble = _s.bubble->getContentSize();
    icon->setPosition(bubble.width / 2 + 3, bubble.height / 2 + 42);
    _s.bubble->addChild(icon);
    _s.bubble->runAction(Sequence::create(DelayTime::create(2), Show::create(),
                                          EaseBackOut::create(ScaleTo::create(0.3f, 1))));
    playEffectDelayed(kBubbleSound, 2);

    // The hint; both its wait and its beats carry the tag, so the exchange can stop it.
    kit::after(wanted, 10, [wanted] {
        // One beat lasts 0.5 s, so 1000 of them go on for 500 s unless changeItem stops them by
        // tag.
        Action* beats =
            Repeat::create(Sequence::create(ScaleTo::create(0.2f, 1.2f), DelayTime::create(0.1f),
                                            ScaleTo::create(0.2f, 1)),
                           1000);
        beats->setTag(kHintTag);
        wanted->runAction(beats);
    })->setTag(kHintTag);
}

// --- taps --------------------------------------------------------------------------------------

void GameKitoki04_24::playGame(PlayTouch kind) {
    // The frame's star has shown; only the start of a tap counts.
    if (kind != PlayTouch::kBegan) return;
    playEffect(kTapSound);
    tapTable(touchLocation());
}

void GameKitoki04_24::tapTable(const Vec2& point) {
    if (_s.wantedIndex == -1 || !_s.visitor) return;
    const Vec2 at = _s.shopBackground->convertToNodeSpace(point);
    int hit = -1;
    for (size_t i = 0; i < _s.tableThings.size() && hit < 0; ++i)
        if (_s.tableThings.at(i)->getBoundingBox().containsPoint(at)) hit = static_cast<int>(i);
    if (hit < 0) return;

    // Cancels a face reset still waiting from a wrong tap. Otherwise it could wipe off the happy
    // faces within the second, or cut the sad faces of a second wrong tap short.
    _s.shopkeeper->stopAllActions();
    if (hit == _s.wantedIndex) {
        _s.shopkeeper->setSpriteFrame("change_c_2.png");
        _s.visitor->setSpriteFrame(visitorFrame(2));
        playEffect(kit::voice(*this, "kitoki", "yaho"));
        playEffect(visitorVoice("smile"));
        changeItem();
        return;
    }
    _s.shopkeeper->setSpriteFrame("change_c_3.png");
    _s.visitor->setSpriteFrame(visitorFrame(3));
    kit::after(_s.shopkeeper, 1, [this] { callBack(_s.shopkeeper, kFacesBack); });
    playEffect(kit::voice(*this, "kitoki", "cry"));
    playEffect(visitorVoice("cry"));
}

// --- the exchange ------------------------------------------------------------------------------

void GameKitoki04_24::changeItem() {
    setPlayEnable(false);
    _s.bubble->stopAllActions();
    _s.bubble->runAction(Sequence::create(FadeOut::create(0.5f), RemoveSelf::create()));
    if (Node* icon = _s.bubble->getChildByTag(0)) icon->runAction(FadeOut::create(0.5f));
    _s.bubble = nullptr;

    Sprite* p = _s.tableThings.at(static_cast<size_t>(_s.wantedIndex));
    auto* q = static_cast<Sprite*>(_s.visitor->getChildByTag(0));
    // The hint belongs to this visitor only.
    p->stopActionByTag(kHintTag);
    // Stopping a beat halfway can leave the thing at up to 1.2 times its size, so the scale is set
    // back.
    p->setScale(1);
    p->setName("thing");
    p->setVisible(false);
    q->setVisible(false);
    _s.wantedIndex = -1;

    const Vec2 from = p->getPosition();
    // q's position is in the visitor's space and p's in the background's, so q's goes through
    // world space before the flight is laid out.
    const Vec2 to = _s.shopBackground->convertToNodeSpace(
        q->getParent()->convertToWorldSpace(q->getPosition()));
    // Both curves bend at the halfway x: from 200 to 800 gives 500. One is pulled towards 150
    // above the held thing and the other towards 150 below it, so the copies take separate paths.
    const float midX = from.x + (to.x - from.x) * 0.5f;
    SpriteFrame* pFrame = p->getSpriteFrame();
    SpriteFrame* qFrame = q->getSpriteFrame();
    auto fly = [this](SpriteFrame* frame, const Vec2& start, const Vec2& end, const Vec2& control) {
        Sprite* copy = frame ? Sprite::createWithSpriteFrame(frame) : Sprite::create();
        copy->setPosition(start);
        copy->setName("swap");
        _s.shopBackground->addChild(copy, 2);
        // Half a second's wait and one second's flight make 1.5 s, the same delay after which p
        // and q show again and the visitor leaves; these times must change together.
        copy->runAction(Sequence::create(DelayTime::create(0.5f),
                                         BezierTo::create(1, {control, control, end}),
                                         RemoveSelf::create()));
    };
    fly(pFrame, from, to, Vec2(midX, to.y + 150));
    fly(qFrame, to, from, Vec2(midX, to.y - 150));
    playEffectDelayed(kSwapSound, 0.5f);

    if (pFrame) pFrame->retain();  // p gives its frame away below
    if (qFrame) {
        // p takes qFrame while q still holds it, and only then does q take pFrame. The new picture
        // may have another height, so y is worked out again: one 80 high gets its centre 40 above
        // the line.
        p->setSpriteFrame(qFrame);
        p->setPositionY(kit::fromTop(0, kThingFloor).y + p->getContentSize().height / 2);
    }
    if (pFrame) q->setSpriteFrame(pFrame);
    p->runAction(Sequence::create(DelayTime::create(1.5f), Show::create()));
    q->runAction(Sequence::create(DelayTime::create(1.5f), Show::create()));
    // The front number is still the one makeCharacter read for the held thing, so nothing may take
    // from the list in between. With the tag updated, a later bubble shows the right icon for this
    // place.
    p->setTag(_s.thingNumbers.front());
    _s.thingNumbers.erase(_s.thingNumbers.begin());
    kit::after(this, 1.5f, [this] { exitCharacter(); });
    if (pFrame) {
        showGetItemPopup(pFrame, 0);
        pFrame->release();
    }
}

// --- the visitor leaves ------------------------------------------------------------------------

void GameKitoki04_24::exitCharacter() {
    ++_s.visitorIndex;
    Sprite* visitor = _s.visitor;
    Sprite* shadow = _s.visitorShadow;
    const float outX = _winW + visitor->getContentSize().width / 2;
    // The next visitor is made after 3.5 s (0.5 + 2 + 1), while this one is still in the scene.
    // makeCharacter replaces _s.visitor, but RemoveSelf acts on the sprite that runs the sequence,
    // so the new visitor stays.
    visitor->runAction(Sequence::create(
        JumpBy::create(0.5f, Vec2(0, 0), 8, 3),
        JumpTo::create(2, kit::fromTop(outX, kVisitorY), 8, 3), DelayTime::create(1),
        CallFunc::create([this] { makeCharacter(); }), RemoveSelf::create()));
    for (int i = 0; i < 3; ++i)
        playEffectDelayed(_gameDir + "snd_move.mp3", 0.5f + 0.7f * static_cast<float>(i));
    shadow->runAction(Sequence::create(DelayTime::create(0.5f),
                                       MoveTo::create(2, Vec2(outX, shadow->getPositionY())),
                                       CallFunc::create([this, shadow] {
                                           // This shadow is done after 2.5 s, a second before the
                                           // next one is made; the check keeps a newer shadow's
                                           // pointer from being cleared if these times change.
                                           if (_s.visitorShadow == shadow)
                                               _s.visitorShadow = nullptr;
                                       }),
                                       RemoveSelf::create()));
}

// --- call-back codes ---------------------------------------------------------------------------

void GameKitoki04_24::callBack(Node*, int code) {
    if (code != kFacesBack) return;
    _s.shopkeeper->setSpriteFrame("change_c_1.png");
    // visitorFrame reads the current visitorIndex, so this must run before exitCharacter moves it
    // on; the stop in tapTable sees to that.
    if (_s.visitor) _s.visitor->setSpriteFrame(visitorFrame(1));
}

void GameKitoki04_24::endGame() {
    // Removing the background takes its children along, so the pointers to them are dropped as
    // well; those to the visitor, its shadow and the bubble were cleared earlier.
    _s.shopBackground->removeFromParent();
    _s.shopBackground = nullptr;
    _s.shopkeeper = nullptr;
    _s.tableThings.clear();
    initEndingScene(kit::pictureOrEmpty(_gameDir + "ed.jpg"), nullptr, "");
}

}  // namespace pn
