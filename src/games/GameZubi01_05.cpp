// Comparison sharing game: four stages, one per picture set in random order; the two extreme
// cards of each tray go to the characters the spoken question names.
#include "games/GameZubi01_05.h"

#include <cstdio>
#include <cstdlib>

#include "core/Action.h"
#include "nodes/SpriteFrameCache.h"
#include "base/RandomShuffle.h"
#include "skeleton/SkeletonAnimation.h"
#include "widgets/ToolTipNode.h"

namespace pn {

namespace {  // --- numbers and tables of the game, once ----------------------------------------

// The length of cardXs also sets how many cards a stage has, from two to four here, and entry j is
// the home x of the card in slot j.
struct PictureSet {
    Vec2 fromTop[2];  // the two characters: x, and y below the top edge
    std::vector<float> cardXs;
    const char* keys[2];
};
// The row index is the picture set number, which also builds the file names, so reordering rows
// means renaming pictures, sounds and tooltips.
const PictureSet kSets[GameZubi01_05::kStages] = {
    {{{370, 293}, {707, 333}}, {432, 592}, {"wabo", "jonko"}},
    {{{361, 299}, {698, 299}}, {272, 432, 592, 752}, {"fimma", "nerri"}},
    {{{363, 306}, {694, 306}}, {272, 432, 592, 752}, {"tusko", "kitoki"}},
    {{{355, 286}, {699, 272}}, {312, 512, 712}, {"zubi", "wumba"}},
};
constexpr float kFirstDelay = 1, kLaterDelay = 3;

// Returns null for a character that is a plain node instead of a skeleton, so callers test the
// result before animating.
SkeletonAnimation* skeletonOf(Node* n) {
    return dynamic_cast<SkeletonAnimation*>(n);
}

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

Scene* GameZubi01_05::createScene() {
    return sceneOf<GameZubi01_05>();
}

GameZubi01_05::~GameZubi01_05() {
    // The listeners capture this scene, so they are removed before it goes.
    detachCharacters();
}

bool GameZubi01_05::init() {
    if (!initFrame("Zubi01_05_EN")) return false;
    kit::listenForPlay(this);
    setPlayEnable(false);
    addInfo();
    initOpeningScene(nullptr, "");
    return true;
}

void GameZubi01_05::addInfo() {
    addGameSheet("data_item");
}

const std::vector<float>& GameZubi01_05::cardXs(int set) {
    return kSets[set].cardXs;
}

const char* GameZubi01_05::characterKey(int set, int i) {
    return kSets[set].keys[i];
}

int GameZubi01_05::pictureSet() const {
    // After the last stage _s.stage equals kStages, one past the end of order; the clamp then
    // keeps returning the last set instead of letting at() throw.
    return _s.order.at(static_cast<size_t>(_s.stage < kStages ? _s.stage : kStages - 1));
}

void GameZubi01_05::gameBegin() {
    initGame();
    makeBg();
}

void GameZubi01_05::initGame() {
    setPlayEnable(false);
    _s.stage = 0;
    _s.drag.release();
    _s.order = {0, 1, 2, 3};
    randomShuffle(_s.order);
    for (int i = 0; i < kStages; ++i) {
        _s.layers[i] = Layer::create();
        // Stage 0 gets the highest z and stage 3 the lowest, so each new stage can be built out of
        // sight beneath the one before.
        addChild(_s.layers[i], kStages - i);
    }
}

// --- a stage -----------------------------------------------------------------------------------

void GameZubi01_05::makeBg() {
    const int k = pictureSet();
    const PictureSet& set = kSets[k];
    // Set 2 becomes 'c' and loads back_c.jpg, the skeletons c_1 and c_2, and cards from c_3_1.png
    // on.
    const char L = static_cast<char>('a' + k);
    const float d = _s.stage == 0 ? kFirstDelay : kLaterDelay;
    const std::string& dir = getGameDirectory();
    Node* layer = _s.layers[_s.stage];

    // Has to come before the clear, because it walks the characters list. The old stage is still
    // fading at this point, and a late animation end from it would otherwise act on the new one.
    detachCharacters();
    _s.characters.clear();
    _s.cards.clear();
    _s.matches = 0;
    // One draw picks the tooltip, the narration and which character wants which card, so the
    // question and the right answer agree.
    _s.variant = static_cast<int>(lrand48() % 2);

    char name[64];
    snprintf(name, sizeof name, "tooltip%d_%d", k, _s.variant);
    auto* tip = ToolTipNode::create();
    tip->setString(text(name));
    layer->addChild(tip, 10, kToolTipTag);
    // Hidden at once, then faded in over a second when the delay is up.
    fadeAll(tip, true, 0);
    kit::after(tip, d, [tip] { fadeAll(tip, false, 1); });

    snprintf(name, sizeof name, "narr_%d_%d.mp3", k, _s.variant);
    playEffectDelayed(dir + name, d);

    Sprite* back = kit::backdrop(layer, dir + "back_" + L + ".jpg");

    for (int i = 0; i < 2; ++i) {
        snprintf(name, sizeof name, "%c_%d", L, i + 1);
        Node* who = kit::skeletonOrEmpty(dir + name, 1);
        // The track index serves as the callBack code, so the track an animation is started on
        // decides which case runs at its end.
        if (auto* skeleton = skeletonOf(who))
            skeleton->setEndListener(
                [this, skeleton](TrackEntry* e) { callBack(skeleton, e->getTrackIndex()); });
        who->setPosition(kit::fromTop(set.fromTop[i].x, set.fromTop[i].y));
        // Character 1 wants the first card in variant 1, the last in variant 0.
        bool wantsFirst = (i == 0) == (_s.variant == 1);
        // The character carries the tag of the card it wants, so dropCard only has to compare two
        // tags. The tag turns to kDelivered once it is served.
        who->setTag(wantsFirst ? kFirstCard : kLastCard);
        back->addChild(who);
        _s.characters.pushBack(who);
    }

    Sprite* tray = kit::frameOrEmpty("back_box.png");
    tray->setAnchorPoint(Vec2(0, 0));
    tray->setPosition(0, 0);
    tray->setOpacity(0);
    layer->addChild(tray, 1, kTrayTag);
    tray->runAction(Sequence::create(DelayTime::create(d), FadeIn::create(1)));

    const int count = static_cast<int>(set.cardXs.size());
    for (int i = 1; i <= count; ++i) {
        snprintf(name, sizeof name, "%c_3_%d.png", L, i);
        Sprite* card = kit::frameOrEmpty(name);
        card->setPositionY(kCardY);
        // Tags follow the picture number, before the shuffle. With four cards, 1 is first, 4 is
        // last, and 2 and 3 are middle cards that no character accepts; with two cards there is no
        // middle one.
        card->setTag(i == 1 ? kFirstCard : i == count ? kLastCard : kMiddleCard);
        card->setOpacity(0);
        tray->addChild(card);
        card->runAction(Sequence::create(DelayTime::create(d), FadeIn::create(1)));
        _s.cards.pushBack(card);
    }
    // From here on the index in _s.cards is the card's slot on the tray. cardHome relies on that,
    // so the list must keep its order and length for the rest of the stage.
    randomShuffle(_s.cards);
    for (size_t j = 0; j < _s.cards.size(); ++j) {
        _s.cards.at(j)->setPositionX(set.cardXs[j]);
        kit::pulse(_s.cards.at(j), static_cast<int>(j));
    }

    _s.running = false;
    // Play opens when the delay ends, just as the tray and cards begin to fade in.
    kit::after(layer, d, [this] {
        _s.running = true;
        setPlayEnable(true);
    });
}

void GameZubi01_05::playGame(PlayTouch kind) {
    // After the last stage (and at its cancel) there is no tray to touch.
    Node* stage = _s.stage < kStages ? _s.layers[_s.stage] : nullptr;
    Node* tray = stage ? stage->getChildByTag(kTrayTag) : nullptr;
    if (!tray) return;
    // This point is in the tray's space but is also compared with the characters, which are
    // children of the backdrop. Tray and backdrop must therefore share the same origin.
    const Vec2 at = tray->convertToNodeSpace(touchLocation());
    switch (kind) {
        case PlayTouch::kBegan: {
            if (touchLocation().y > kPickTop) return;
            // A negative result means no undelivered card was in reach, and the touch is ignored.
            if (_s.drag.pickNear(_s.cards, at, kPickReach,
                                 [](Node* c) { return c->getTag() != kDelivered; }) < 0)
                return;
            playEffect(kit::kClickSound);
            // Stops the pulsing of every card, not just the one picked up; dropCard starts it
            // again.
            for (auto* card : _s.cards) {
                card->stopAllActions();
                // A card caught in its fade-in shows in full from now on.
                if (card->getTag() != kDelivered) card->setOpacity(255);
            }
            // Lifts the held card above its neighbours on the tray.
            _s.drag.piece()->setLocalZOrder(1);
            _s.drag.piece()->setScale(1.2f);
            return;
        }
        case PlayTouch::kMoved:
            if (!_s.drag.isHolding()) return;
            _s.drag.follow(at);
            for (auto* who : _s.characters) {
                bool near = who->getPosition().distance(at) <= kCharacterReach;
                who->setScale(near ? 1.1f : 1.0f);
            }
            return;
        case PlayTouch::kEnded:
            if (_s.drag.isHolding()) dropCard(at);
            return;
        case PlayTouch::kCancelled:
            if (!_s.drag.isHolding()) return;
            for (auto* who : _s.characters)
                who->setScale(1.0f);
            // A cancelled touch goes straight home without looking for a character, so it cannot
            // deliver a card.
            cardHome(static_cast<Sprite*>(_s.drag.piece()));
            return;
    }
}

void GameZubi01_05::dropCard(const Vec2& at) {
    auto* card = static_cast<Sprite*>(_s.drag.piece());
    // Every character lets go of its grown look, not only the one that decides.
    for (auto* who : _s.characters)
        who->setScale(1.0f);
    // Served characters are still in the list and can be hit, hence the separate check for them
    // below.
    int i = kit::firstWithin(_s.characters, at, kCharacterReach);
    if (i < 0) {
        cardHome(card);
    } else {
        Node* who = _s.characters.at(static_cast<size_t>(i));
        if (who->getTag() == kDelivered) {
            // Only the sound here: refuse would clear the tracks and cut off the celebration of a
            // character already served.
            playEffect(kit::kWrongSound);
            cardHome(card);
        } else if (who->getTag() == card->getTag()) {
            deliver(who, static_cast<size_t>(i), card);
        } else {
            refuse(who, static_cast<size_t>(i));
            cardHome(card);
        }
    }
    kit::restartPulses(_s.cards, [](Node* c) { return c->getTag() != kDelivered; });
}

void GameZubi01_05::deliver(Node* who, size_t which, Sprite* card) {
    // Read first, because the tag is overwritten below and the choice of celebration still depends
    // on it.
    const int wanted = who->getTag();
    // Served before its tracks are cleared: the end of a head shake cut short here must not put
    // it back to idle over its celebration.
    who->setTag(kDelivered);
    if (auto* skeleton = skeletonOf(who)) {
        skeleton->clearTracks();
        skeleton->setToSetupPose();
        skeleton->setAnimation(0, wanted == kLastCard ? "2" : "3", true);
    }
    // Hidden and tagged but kept in the list, so the slots of the remaining cards do not shift.
    card->setVisible(false);
    card->setTag(kDelivered);
    kit::burst(this, who->getParent()->convertToWorldSpace(who->getPosition()));
    playEffect(kit::voice(*this, characterKey(pictureSet(), static_cast<int>(which)), "thanks"));
    _s.drag.release();
    // The match is counted a second later, in callBack, which gives the celebration time to show
    // before the stage can end.
    kit::after(this, 1, [this] { callBack(this, kCelebrated); });
}

void GameZubi01_05::refuse(Node* who, size_t which) {
    if (auto* skeleton = skeletonOf(who)) {
        skeleton->setToSetupPose();
        skeleton->clearTracks();
        // Plays once on track 2. When it ends, the listener set in makeBg reports that track to
        // callBack, which puts the character back to idle.
        skeleton->setAnimation(2, "4", false);
    }
    playEffect(kit::kWrongSound);
    playEffect(kit::voice(*this, characterKey(pictureSet(), static_cast<int>(which)), "cry"));
}

void GameZubi01_05::cardHome(Sprite* card) {
    // A card must be held when this is called, and its index is read before the release below. In
    // set 3 a card from slot 1 goes back to x 512.
    int j = _s.drag.held();
    kit::DragHold::goHome(card, Vec2(cardXs(pictureSet()).at(static_cast<size_t>(j)), kCardY));
    card->setLocalZOrder(0);
    card->setScale(1.0f);
    _s.drag.release();
}

void GameZubi01_05::endStage() {
    _s.running = false;
    setPlayEnable(false);
    // A card still in hand goes home: its release will not count any more.
    if (_s.drag.isHolding()) cardHome(static_cast<Sprite*>(_s.drag.piece()));
    Node* layer = _s.layers[_s.stage];
    if (Node* tray = layer->getChildByTag(kTrayTag)) tray->runAction(FadeOut::create(1));
    if (Node* tip = layer->getChildByTag(kToolTipTag)) fadeAll(tip, true, 1);
    kit::celebrate(*this, layer, kit::Celebration(-1, 1));
    for (auto* card : _s.cards)
        card->runAction(FadeOut::create(1));
    // After the last stage the number stays at kStages, which playGame and pictureSet both allow
    // for.
    if (++_s.stage == kStages) {
        kit::after(this, 5, [this] { endGame(); });
        return;
    }
    // The next stage is built underneath while this one fades away.
    const int finished = _s.stage - 1;
    // Counted from here, the next stage is built at 2 seconds, this one fades from 4 to 5, and it
    // is removed at 6. The new stage waits its 3 seconds from 2, so it opens for play at 5, just
    // as the old one is gone from view.
    layer->runAction(Sequence::create(DelayTime::create(2), CallFunc::create([this] { makeBg(); }),
                                      DelayTime::create(2),
                                      CallFunc::create([layer] { fadeAll(layer, true, 1); })));
    // Runs on the scene and not on the layer it removes. The index is captured because _s.stage
    // already names the next stage.
    kit::after(this, 6, [this, finished] {
        Node* old = _s.layers[finished];
        _s.layers[finished] = nullptr;
        if (old) old->removeFromParent();
    });
}

// --- call-back codes ---------------------------------------------------------------------------

void GameZubi01_05::callBack(Node* sender, int code) {
    switch (code) {
        case kCelebrated:
            // Two characters make two matches: the first reopens play, the second ends the stage.
            if (++_s.matches < 2)
                setPlayEnable(true);
            else
                endStage();
            break;
        case kHeadShakeDone: {
            // Only a stage still open for play takes touches again.
            if (_s.running && _s.matches < 2) setPlayEnable(true);
            auto* skeleton = skeletonOf(sender);
            // A served character keeps its celebration, even if the end of an earlier head shake
            // is reported late.
            if (skeleton && skeleton->getTag() != kDelivered) {
                skeleton->setToSetupPose();
                skeleton->setAnimation(0, "1", true);
            }
            break;
        }
        default:
            break;
    }
}

void GameZubi01_05::detachCharacters() {
    // The end listeners point back here; they must not outlive the stage or the scene.
    for (auto* who : _s.characters)
        if (auto* skeleton = skeletonOf(who)) skeleton->setEndListener(nullptr);
}

void GameZubi01_05::endGame() {
    kit::endWithPicture(*this);
}

}  // namespace pn
