// Seesaw balance and measuring game: the seesaw phase (friends onto the right end until it
// balances), then three measuring rounds (unit sticks into the outlines along an object).
#include "games/GameZubi01_06.h"

#include <cstdio>
#include <cstdlib>

#include "core/Action.h"
#include "nodes/SpriteFrameCache.h"
#include "base/RandomShuffle.h"
#include "widgets/ToolTipNode.h"

namespace pn {

namespace {  // --- numbers and tables of the game, once ----------------------------------------

// Points below are x and the distance below the top edge.
const Vec2 kWaitingSpots[] = {{567, 571}, {682, 554}, {793, 537}, {923, 505}};
// Seats fill from the lowest free index, so the first friend dropped on an empty end sits at x 567
// and a fourth at x 771.
const Vec2 kSeats[] = {{567, 321}, {630, 321}, {696, 321}, {771, 321}};
const char* const kLightNames[] = {"tusko", "zubi", "fimma", "nerri"};
const char* const kHeavyNames[] = {"wumba", "dalidalie"};
// The names list holds four light names and then two heavy ones, so index 4 is the first heavy
// name after the shuffle. The light name at 3 and the heavy name at 5 get no candidate.
constexpr size_t kHeavyName = 4;  // names[4] is the heavy candidate
constexpr int kCandidates = 4;
// Unlike the tables above, this is not measured from the top edge: it is compared with the touch
// point as it comes, x 470 to 830 and y 300 to 500.
const Rect kRightEnd(470, 300, 360, 200);  // where a drop seats a candidate (absolute)
constexpr float kPlankX = 449, kPlankFromTop = 319;
constexpr float kTilt = 10;
constexpr float kRaise = 20;  // a candidate drops into place from this high

// The length of outlineXs is also the number of units the round asks for: 6, 4 or 3 with the table
// below.
struct ObjectSet {
    Vec2 objectFromTop;
    float outlineFromTop;
    std::vector<float> outlineXs;
};
// The row number picks the other assets too: row 0 goes with picture letter a, text tooltip2_0 and
// narr_2_1.mp3, row 1 with b, tooltip2_1 and narr_2_2.mp3. Moving a row alone would set outlines
// along the wrong object.
const ObjectSet kObjectSets[GameZubi01_06::kRounds] = {
    {{609, 200}, 369, {396, 482, 567, 652, 737, 822}},
    {{610, 189}, 337, {399, 540, 681, 821}},
    {{605, 193}, 341, {456, 604, 753}},
};
constexpr float kStickX = 512, kStickFromTop = 550;
constexpr float kStickScale = 1.2f;
// Seconds from makeSecondBg until the first round's narration, tooltip, strip and stick appear;
// the later rounds wait 0.
constexpr float kFirstRoundDelay = 4;
const Color4B kStripColour(0, 0, 0, 255);
constexpr float kStripHeight = 118;
constexpr uint8_t kStripOpacity = 153;

SkeletonAnimation* skeletonOf(Node* n) {
    return dynamic_cast<SkeletonAnimation*>(n);
}

// Resets the pose first, so that nothing the former animation left behind shows in the new loop. A
// node without a skeleton is left as it is.
void loopFrom(Node* n, const char* name) {
    if (auto* s = skeletonOf(n)) {
        s->setToSetupPose();
        s->setAnimation(0, name, true);
    }
}

// Candidates 0 to 2 take the shuffled light name at their own index; candidate 3, the one of
// weight 2, jumps to index 4. The names must have been filled by initGame, or at() throws.
const std::string& nameOf(const GameZubi01_06::State& s, int candidate) {
    return s.names.at(candidate == 3 ? kHeavyName : static_cast<size_t>(candidate));
}

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

Scene* GameZubi01_06::createScene() {
    return sceneOf<GameZubi01_06>();
}

GameZubi01_06::~GameZubi01_06() {
    detachFigure();
}

bool GameZubi01_06::init() {
    if (!initFrame("Zubi01_06_EN")) return false;
    kit::listenForPlay(this);
    // Play stays off until makeFirstBg has built the plank and candidates that playGame reads.
    setPlayEnable(false);
    addInfo();
    initOpeningScene(nullptr, "");
    return true;
}

void GameZubi01_06::addInfo() {
    addGameSheet("data_item");
    // Cleared first, so that a repeated call leaves four spots and not eight. A spot's index is
    // the index of the candidate that waits there.
    _s.waitingSpots.clear();
    for (const Vec2& p : kWaitingSpots)
        _s.waitingSpots.push_back(kit::fromTop(p.x, p.y));
}

void GameZubi01_06::gameBegin() {
    initGame();
    makeFirstBg();
}

void GameZubi01_06::initGame() {
    _s.narrationId = -1;
    _s.drag.release();
    _s.count = 0;
    _s.rightWeight = 0;
    _s.round = 0;
    _s.seesawPhase = true;
    _s.seesawLayer = Layer::create();
    addChild(_s.seesawLayer, 1, kSeesawLayerTag);
    // A permutation of 0 to 2, so the three rounds show each object set once, in random order.
    _s.setOrder = {0, 1, 2};
    randomShuffle(_s.setOrder);
    _s.measuringLayer = Layer::create();
    // Parked one screen width to the right until the slide after the balance brings it in.
    _s.measuringLayer->setPositionX(visibleWidth());
    addChild(_s.measuringLayer, 0, kMeasuringLayerTag);
    std::vector<std::string> light(std::begin(kLightNames), std::end(kLightNames));
    std::vector<std::string> heavy(std::begin(kHeavyNames), std::end(kHeavyNames));
    randomShuffle(light);
    randomShuffle(heavy);
    _s.names = light;
    _s.names.insert(_s.names.end(), heavy.begin(), heavy.end());
    _s.seats.clear();
    for (const Vec2& p : kSeats)
        _s.seats.push_back({kit::fromTop(p.x, p.y), kSeatFree});
}

// A missing frame gives 0, which puts a held friend right at the finger and the burst at the seat
// itself.
float GameZubi01_06::fullHeight(int candidate) const {
    auto* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(
        "seesaw_" + nameOf(_s, candidate) + "_full.png");
    return frame ? frame->getOriginalSize().height : 0;
}

// Reads the seat from the node tag, which is the weight alone while standing and weight + 10 *
// (seat + 1) once seated. The friend of weight 2 on seat 1 has tag 22: (22 - 2) / 10 - 1 = 1.
// Weights must stay below 10 for this to work.
int GameZubi01_06::seatOf(int candidate) const {
    int tag = _s.candidates.at(static_cast<size_t>(candidate))->getTag();
    return tag >= 10 ? (tag - weightOf(candidate)) / 10 - 1 : -1;
}

Vec2 GameZubi01_06::plankLocal(const Vec2& scenePoint) const {
    // The rotation is set to 0 just for the conversion and put back before returning, so a place
    // worked out while the plank is tilted is the same as on a level plank. Without this, twins
    // would land off their seats.
    float was = _s.plank->getRotation();
    _s.plank->setRotation(0);
    Vec2 local = _s.plank->convertToNodeSpace(scenePoint);
    _s.plank->setRotation(was);
    return local;
}

// Routes a touch by phase. The seesaw phase works in touch coordinates, the measuring phase in
// those of its layer. A held friend's state lives in the drag object between the calls, from began
// to ended or cancelled.
void GameZubi01_06::playGame(PlayTouch kind) {
    if (_s.seesawPhase) {
        Vec2 at = touchLocation();
        switch (kind) {
            case PlayTouch::kBegan: {
                if (_s.drag.isHolding()) return;
                int i = pickCandidate(at);
                if (i < 0) return;
                playEffect(kit::kClickSound);
                _s.lifted = false;
                // Must come before the friend is held: it frees the seat, takes the weight off and
                // makes the hidden standing node visible again.
                if (seatOf(i) >= 0) liftOff(i);
                Node* who = _s.candidates.at(static_cast<size_t>(i));
                who->stopAllActions();  // caught while bouncing home: the finger holds it now
                _s.shadows.at(static_cast<size_t>(i))->setVisible(false);
                holdAt(who, at);
                who->setLocalZOrder(2);
                who->setScale(0.9f);
                _s.drag.hold(i, who);
                return;
            }
            case PlayTouch::kMoved:
                if (_s.drag.isHolding()) holdAt(_s.drag.piece(), at);
                return;
            case PlayTouch::kEnded:
                if (_s.drag.isHolding()) dropCandidate(at);
                return;
            case PlayTouch::kCancelled:
                // A cancelled touch sends the friend to its waiting spot even if it was lifted
                // from a seat, since liftOff has already freed that seat.
                if (_s.drag.isHolding()) sendBack(_s.drag.held());
                return;
        }
    }
    if (_s.measuringLayer)  // gone with the ending; a late cancel finds nothing to hold
        measureTouch(kind, _s.measuringLayer->convertToNodeSpace(touchLocation()));
}

// --- phase 1: seesaw ---------------------------------------------------------------------------

void GameZubi01_06::makeFirstBg() {
    const std::string& dir = getGameDirectory();
    Node* layer = _s.seesawLayer;
    playEffectDelayed(dir + "narr_1.mp3", 1);
    auto* tip = ToolTipNode::create();
    tip->setString(text("tooltip1"));
    layer->addChild(tip, 10, kToolTipTag);

    kit::backdrop(layer, dir + "seesaw_bg.jpg");
    Sprite* stand = kit::frameOrEmpty("seesaw_a_1.png");
    stand->setPosition(kit::fromTop(kPlankX, 344));
    layer->addChild(stand, 1);
    Sprite* foot = kit::frameOrEmpty("seesaw_a_3.png");
    foot->setPosition(kit::fromTop(kPlankX, 369));
    layer->addChild(foot, 1);
    _s.plank = kit::frameOrEmpty("seesaw_a_2.png");
    _s.plank->setPosition(kit::fromTop(kPlankX, kPlankFromTop));
    // The plank is drawn at order 0, under the stand and foot at 1. Plank characters and twins are
    // its children, so they tilt with it without any work of their own.
    layer->addChild(_s.plank, 0, kPlankTag);

    _s.plankCharacters.clear();
    const std::pair<const char*, float> onPlank[] = {{"kitoki", 253}, {"wabo", 150}};
    for (const auto& [key, x] : onPlank) {
        Node* who = kit::skeletonOrEmpty(dir + "seesaw_" + key, 0.8f);
        who->setPosition(plankLocal(kit::fromTop(x, 321)));
        _s.plank->addChild(who);
        _s.plankCharacters.pushBack(who);
    }

    _s.candidates.clear();
    _s.twins.clear();
    _s.shadows.clear();
    // A candidate is three nodes under one index: the standing figure on the layer, a smaller twin
    // on the plank and a shadow on the ground. Seating hides the first and shows the second, so
    // the three lists must keep the same order.
    for (int i = 0; i < kCandidates; ++i) {
        const std::string stem = dir + "seesaw_" + nameOf(_s, i);
        const Vec2& spot = _s.waitingSpots[static_cast<size_t>(i)];
        Node* who = kit::skeletonOrEmpty(stem, 1.0f);
        // The bare weight as tag means "standing" to seatOf; seat() later adds the seat to it.
        who->setTag(weightOf(i));
        who->setPosition(spot);
        layer->addChild(who, 1);
        _s.candidates.pushBack(who);
        Node* twin = kit::skeletonOrEmpty(stem, 0.8f);
        twin->setTag(weightOf(i));
        twin->setVisible(false);
        twin->setPosition(plankLocal(_s.seats[static_cast<size_t>(i)].at));
        _s.plank->addChild(twin, 1);
        _s.twins.pushBack(twin);
        Sprite* shadow = kit::frameOrEmpty("shadow_" + nameOf(_s, i) + ".png");
        shadow->setPosition(spot);
        layer->addChild(shadow);
        _s.shadows.pushBack(shadow);
    }
    // Tilted last, after the children have their places. Negative angles stand for a right end
    // that is too light, positive ones for one that is too heavy.
    _s.plank->setRotation(-kTilt);
    setPlayEnable(true);
}

// Returns the lowest index hit, or -1. Where boxes overlap, the lower index wins.
int GameZubi01_06::pickCandidate(const Vec2& at) {
    // A seated candidate is taken where the child sees it: its twin on the tilted plank.
    const Vec2 onPlank = _s.plank->convertToNodeSpace(at);
    for (int i = 0; i < kCandidates; ++i) {
        const size_t n = static_cast<size_t>(i);
        bool hit = seatOf(i) >= 0 ? _s.twins.at(n)->getBoundingBox().containsPoint(onPlank)
                                  : _s.candidates.at(n)->getBoundingBox().containsPoint(at);
        if (hit) return i;
    }
    return -1;
}

// Undoes seat(). The seat has to be read before the tag is set back to the bare weight, because
// seatOf works it out from that tag.
void GameZubi01_06::liftOff(int i) {
    const size_t n = static_cast<size_t>(i);
    Node* who = _s.candidates.at(n);
    _s.lifted = true;
    _s.seats.at(static_cast<size_t>(seatOf(i))).state = kSeatFree;
    who->setTag(weightOf(i));
    who->setVisible(true);
    loopFrom(who, "1");
    _s.rightWeight -= weightOf(i);
    _s.twins.at(n)->setVisible(false);
    --_s.count;
    // A tilt still running would fight with the new one. With all four seated the weight is 5:
    // lifting a light friend leaves 4 and the plank levels, lifting the heavy one leaves 3 and it
    // tips back. At lower weights it is already headed for -kTilt, so no new tilt starts.
    _s.plank->stopAllActions();
    if (_s.rightWeight == kBalanceWeight)
        _s.plank->runAction(EaseBounceOut::create(RotateTo::create(1, 0)));
    else if (_s.rightWeight == 3)
        _s.plank->runAction(EaseBounceOut::create(RotateTo::create(2, -kTilt)));
}

// Places the friend's origin below the finger by 45% of its picture height, so that the finger
// holds it near the middle: a height of 200 gives 90 points.
void GameZubi01_06::holdAt(Node* who, const Vec2& finger) {
    int i = static_cast<int>(_s.candidates.getIndex(who));
    who->setPosition(finger - Vec2(0, 0.45f * fullHeight(i)));
}

void GameZubi01_06::dropCandidate(const Vec2& at) {
    if (kRightEnd.containsPoint(at))
        seat(_s.drag.held());
    else
        sendBack(_s.drag.held());
}

void GameZubi01_06::sendBack(int i) {
    const size_t n = static_cast<size_t>(i);
    Node* who = _s.candidates.at(n);
    who->stopAllActions();
    // Starts kRaise above the spot and falls by the same amount, so it ends exactly on the spot
    // even if the friend was caught in the middle of an earlier bounce.
    who->setPosition(_s.waitingSpots[n] + Vec2(0, kRaise));
    who->setScale(1.0f);
    who->setLocalZOrder(1);
    who->runAction(Sequence::create(EaseBounceOut::create(MoveBy::create(1, Vec2(0, -kRaise))),
                                    CallFunc::create([this] {
                                        // Once balanced, only the measuring phase turns play on.
                                        if (!_s.balanced) setPlayEnable(true);
                                    })));
    Sprite* shadow = _s.shadows.at(n);
    shadow->setVisible(true);
    shadow->setScale(0.8f);
    shadow->runAction(EaseBounceOut::create(ScaleTo::create(1, 1.0f)));
    _s.drag.release();
    // Lifted off an over-weight seesaw, the rest may balance it.
    if (_s.rightWeight == kBalanceWeight) {
        // Here the weight can be 4 because a light friend was taken off 5; liftOff has already
        // started to level the plank, so the celebration begins at once. Setting the balanced flag
        // now also keeps the bounce above from turning play back on a second later.
        balance();
        callBack(_s.plank, kBalanced);
    }
}

// Adds the weight, gives out the first free seat, swaps the standing figure for its twin and then
// tilts the plank by the new total.
void GameZubi01_06::seat(int i) {
    const size_t n = static_cast<size_t>(i);
    Node* who = _s.candidates.at(n);
    _s.rightWeight += weightOf(i);
    // The search ends without a bounds check because there are four seats for four candidates, and
    // the one being seated holds none. A fifth candidate would need a fifth seat.
    size_t s = 0;
    while (_s.seats[s].state != kSeatFree)
        ++s;
    // Adds 10 for seat 0, 20 for seat 1 and so on, the form that seatOf decodes.
    who->setTag(who->getTag() + 10 * static_cast<int>(s + 1));
    _s.seats[s].state = kSeatTaken;
    who->setPosition(_s.seats[s].at);
    who->setScale(1.0f);
    who->setLocalZOrder(1);
    if (auto* skeleton = skeletonOf(who)) {
        skeleton->setToSetupPose();
        skeleton->clearTracks();
    }
    who->setVisible(false);
    _s.shadows.at(n)->setVisible(false);
    Node* twin = _s.twins.at(n);
    // Worked out in the plank's unrotated space, so the twin drops onto its seat whatever the tilt
    // is at this moment.
    Vec2 place = plankLocal(_s.seats[s].at);
    twin->stopAllActions();
    twin->setVisible(true);
    twin->setPosition(place + Vec2(0, kRaise));
    twin->setLocalZOrder(static_cast<int>(s));
    twin->runAction(EaseBounceOut::create(MoveTo::create(1, place)));
    _s.drag.release();
    kit::burst(_s.seesawLayer, _s.seats[s].at + Vec2(0, fullHeight(i) / 2));
    ++_s.count;

    _s.plank->stopAllActions();
    // Looks at the flag when the tilt has ended, not now, so a balance reached in between keeps
    // play off.
    auto enable = CallFunc::create([this] {
        if (!_s.balanced) setPlayEnable(true);
    });
    // Three outcomes by weight: 4 levels the plank and then celebrates, 5 tips it to the right,
    // and less lets it wobble. The total 5 comes from seating three light friends and then the
    // heavy one; two light ones and the heavy one make 4.
    if (_s.rightWeight == kBalanceWeight) {
        balance();
        _s.plank->runAction(
            Sequence::create(EaseBounceOut::create(RotateTo::create(1, 0)),
                             CallFunc::create([this] { callBack(_s.plank, kBalanced); })));
    } else if (_s.rightWeight == 5) {
        _s.plank->runAction(
            Sequence::create(EaseBounceOut::create(RotateTo::create(2, kTilt)), enable));
    } else {
        // The wobble runs through small angles for 0.9 seconds and ends on -10, the same as
        // -kTilt, so the plank rests where it started.
        _s.plank->runAction(
            Sequence::create(RotateTo::create(0.1f, -6), RotateTo::create(0.15f, -8),
                             RotateTo::create(0.1f, -7), RotateTo::create(0.2f, -8),
                             RotateTo::create(0.1f, -9), RotateTo::create(0.25f, -10), enable));
    }
}

// Both ways to a balance end here: play stays off until the measuring phase.
void GameZubi01_06::balance() {
    _s.balanced = true;
    setPlayEnable(false);
}

// --- phase 2: measuring ------------------------------------------------------------------------

int GameZubi01_06::objectSet() const {
    // The modulo keeps the index in range after the last round, when round is 3: 3 % 3 gives 0 and
    // at() does not throw.
    return _s.setOrder.at(static_cast<size_t>(_s.round % kRounds));
}

// Builds one measuring round, for the first time during the slide from the seesaw and then from
// roundDone's timer. The backdrop and the figure are made in the first round and stay; the
// tooltip, strip, stick, object and outlines are new in each.
void GameZubi01_06::makeSecondBg() {
    const int j = objectSet();
    const ObjectSet& set = kObjectSets[j];
    const char L = static_cast<char>('a' + j);
    const std::string letter(1, L);
    const float d = _s.round == 0 ? kFirstRoundDelay : 0;
    const std::string& dir = getGameDirectory();
    Node* layer = _s.measuringLayer;

    // The counter held seated friends in the first phase; from here it holds the units placed in
    // this round.
    _s.count = 0;
    _s.seesawPhase = false;
    setPlayEnable(false);
    // The tag lets placeUnit cancel a narration that has not begun yet.
    kit::after(this, d, [this] { callBack(this, kMeasureNarration); })->setTag(kNarrationActionTag);

    char name[64];
    snprintf(name, sizeof name, "tooltip2_%d", j);
    auto* tip = ToolTipNode::create();
    tip->setString(text(name));
    tip->setScale(0);
    layer->addChild(tip, 10, kToolTipTag);
    fadeAll(tip, true, 0);
    kit::after(tip, d, [tip] {
        tip->setScale(1);
        fadeAll(tip, false, 1);
    });

    if (_s.round == 0) {
        kit::backdrop(layer, dir + "length_bg.jpg");
        _s.figure =
            SkeletonAnimation::createWithJsonFile(dir + "length_d.json", dir + "length_d.atlas", 1);
        if (_s.figure) {
            _s.figure->setPosition(kit::fromTop(127, 278));
            _s.figure->setAnimation(0, "1", true);
            // The end listener passes the track number on as a call-back code: the one-shot on
            // track 100 arrives as kFigureDone, while track 0 gives code 0, which callBack
            // ignores. A new track number must not equal one of the other codes.
            SkeletonAnimation* figure = _s.figure;
            _s.figure->setEndListener(
                [this, figure](TrackEntry* e) { callBack(figure, e->getTrackIndex()); });
            layer->addChild(_s.figure);
        }
    } else {
        // Later rounds are on screen already and can be played at once; the first waits for the
        // end of the slide, which turns play on.
        setPlayEnable(true);
        loopFrom(_s.figure, "1");
    }

    auto* strip = LayerColor::create(kStripColour, visibleWidth(), kStripHeight);
    strip->setPosition(0, 0);
    strip->setOpacity(0);
    layer->addChild(strip, 0, kStripTag);
    strip->runAction(Sequence::create(DelayTime::create(d), FadeTo::create(1, kStripOpacity)));

    _s.stick = kit::frameOrEmpty("length_" + letter + "_1.png");
    _s.stick->setPosition(kit::fromTop(kStickX, kStickFromTop));
    _s.stick->setScale(kStickScale);
    _s.stick->setTag(kStickTag);
    _s.stick->setOpacity(0);
    layer->addChild(_s.stick);
    _s.stick->runAction(Sequence::create(DelayTime::create(d), FadeIn::create(1)));

    Sprite* object = kit::frameOrEmpty("length_" + letter + "_3.png");
    object->setPosition(kit::fromTop(set.objectFromTop.x, set.objectFromTop.y));
    object->setTag(kObjectTag);
    layer->addChild(object);
    // Both lists must hold this round's sprites alone, because callBack compares the count with
    // the number of outlines.
    _s.outlines.clear();
    _s.units.clear();
    for (float x : set.outlineXs) {
        Sprite* outline = kit::frameOrEmpty("length_" + letter + "_2.png");
        outline->setPosition(kit::fromTop(x, set.outlineFromTop));
        outline->setTag(kOutlineFree);
        layer->addChild(outline);
        _s.outlines.pushBack(outline);
    }
    // The first round slides in with its object and outlines in view; later ones appear in place,
    // so they fade in.
    if (_s.round > 0) {
        object->setOpacity(0);
        object->runAction(FadeIn::create(1));
        for (auto* outline : _s.outlines) {
            outline->setOpacity(0);
            outline->runAction(FadeIn::create(1));
        }
    }
}

void GameZubi01_06::measureTouch(PlayTouch kind, const Vec2& at) {
    Sprite* stick = _s.stick;
    // The stick is null from the end of a round until the next is built, so touches in that gap do
    // nothing.
    if (!stick) return;
    // The stick's tag is the drag state itself: kStickHeld while a finger has it, kStickTag at
    // rest.
    const bool held = stick->getTag() == kStickHeld;
    switch (kind) {
        case PlayTouch::kBegan:
            if (touchLocation().y > kStickTop || !stick->getBoundingBox().containsPoint(at)) return;
            playEffect(kit::kClickSound);
            // At rest the stick is 1.2 times its size; held, it shrinks to 1.0, the size of the
            // unit that will fill the outline.
            stick->setScale(1.0f);
            stick->setTag(kStickHeld);
            stick->setLocalZOrder(1);
            return;
        case PlayTouch::kMoved:
            if (held) stick->setPosition(at);
            return;
        case PlayTouch::kEnded:
        case PlayTouch::kCancelled: {
            if (!held) return;
            // A cancelled touch counts as a miss. Outlines already filled are passed over, so a
            // drop near one can still reach a free neighbour.
            int o = kind == PlayTouch::kEnded
                        ? kit::firstWithin(_s.outlines, at, kStickReach,
                                           [](Node* n) { return n->getTag() == kOutlineFree; })
                        : -1;
            // The stick goes back to its place after a hit as well, ready for the next unit; what
            // stays in the outline is a new sprite made by placeUnit.
            stick->setPosition(kit::fromTop(kStickX, kStickFromTop));
            stick->setScale(kStickScale);
            stick->setTag(kStickTag);
            if (o < 0) {
                stick->setLocalZOrder(0);
                return;
            }
            placeUnit(_s.outlines.at(static_cast<size_t>(o)));
            return;
        }
    }
}

void GameZubi01_06::placeUnit(Sprite* outline) {
    // Stops the narration whether it is still pending or already playing, so that it does not talk
    // over the counting.
    stopActionByTag(kNarrationActionTag);
    stopEffectNew(_s.narrationId);
    _s.narrationId = -1;
    // Raised before the file name is made, so the third unit plays snd_3.mp3.
    ++_s.count;
    char name[32];
    snprintf(name, sizeof name, "snd_%d.mp3", _s.count);
    playEffect(getGameDirectory() + name);
    outline->setTag(kOutlineFilled);
    // Hidden but kept in the list, whose size is the number of units the round needs.
    outline->setOpacity(0);
    Sprite* unit = kit::frameOrEmpty("length_" + std::string(1, 'a' + objectSet()) + "_1.png");
    unit->setPosition(outline->getPosition());
    unit->setOpacity(0);
    _s.measuringLayer->addChild(unit);
    unit->runAction(FadeIn::create(1));
    _s.units.pushBack(unit);
    if (_s.figure) {
        _s.figure->setToSetupPose();
        _s.figure->setAnimation(kFigureDone, "2", false);
    }
    callBack(this, kUnitPlaced);
}

void GameZubi01_06::roundDone() {
    setPlayEnable(false);
    if (_s.figure) {
        _s.figure->setToSetupPose();
        _s.figure->clearTracks();
        _s.figure->setAnimation(0, "2", true);
    }
    Node* layer = _s.measuringLayer;
    kit::Celebration how(-1, 2);
    // The celebration goes just before the next round is built at 5 seconds.
    how.removeAfter = 4.9f;
    kit::celebrate(*this, layer, how);
    // Raised before the timers are set, so makeSecondBg reads the next object set when it runs. At
    // 3 the game closes instead and no further round is built.
    ++_s.round;
    if (_s.round == kRounds) {
        kit::after(this, 1, [this] { callBack(this, kLastSmile); });
        callBack(this, kLastRoundClosing);
        return;
    }
    playEffectDelayed(kit::voice(*this, "zubi", "smile"), 1);
    if (Node* tip = layer->getChildByTag(kToolTipTag))
        tip->runAction(Sequence::create(DelayTime::create(1), RemoveSelf::create()));
    for (Node* n : {layer->getChildByTag(kStripTag), static_cast<Node*>(_s.stick)})
        if (n)
            n->runAction(
                Sequence::create(DelayTime::create(1), FadeOut::create(1), RemoveSelf::create()));
    // The sprite removes itself after its fade, so the pointer is dropped now, before it could
    // dangle.
    _s.stick = nullptr;
    if (Node* object = layer->getChildByTag(kObjectTag))
        object->runAction(Sequence::create(DelayTime::create(5), RemoveSelf::create()));
    for (auto* unit : _s.units)
        unit->runAction(Sequence::create(DelayTime::create(5), RemoveSelf::create()));
    // These are already invisible under their units, so they can go at once without a fade.
    for (auto* outline : _s.outlines)
        outline->removeFromParent();
    _s.outlines.clear();
    kit::after(this, 5, [this] { makeSecondBg(); });
}

// --- call-back codes ---------------------------------------------------------------------------

void GameZubi01_06::callBack(Node* sender, int code) {
    switch (code) {
        case kBalanced: {
            if (_s.phaseEnded) return;  // the balance is celebrated once
            _s.phaseEnded = true;
            setPlayEnable(false);
            for (auto* who : _s.plankCharacters)
                loopFrom(who, "2");
            // Friends still waiting have no visible twin and are left out. A balance of 4 needs
            // the heavy friend, as the three light ones make 3, so its voice below belongs to a
            // seated friend.
            for (int i = 0; i < kCandidates; ++i)
                if (seatOf(i) >= 0) loopFrom(_s.twins.at(static_cast<size_t>(i)), "2");
            playEffect(kit::voice(*this, "kitoki", "yaho"));
            playEffect(kit::voice(*this, "wabo", "yaho"));
            playEffect(kit::voice(*this, _s.names.at(kHeavyName), "yaho"));
            kit::celebrate(*this, _s.seesawLayer, kToolTipTag);
            kit::slidePhases(
                *this, _s.seesawLayer, _s.measuringLayer, kit::Slide(), [this] { makeSecondBg(); },
                [this] {
                    // The plank is a child of this layer and goes with it, so both pointers are
                    // cleared together.
                    _s.seesawLayer->removeFromParent();
                    _s.seesawLayer = nullptr;
                    _s.plank = nullptr;
                },
                [this] { setPlayEnable(true); });
            break;
        }
        case kUnitPlaced:
            // With set 0 the sixth unit ends the round; up to then play is turned on again after
            // each unit.
            if (_s.count != static_cast<int>(_s.outlines.size()))
                setPlayEnable(true);
            else
                roundDone();
            break;
        case kLastRoundClosing: {
            // Here the nodes fade but are not removed one by one; endGame takes them away with the
            // whole layer.
            Node* layer = _s.measuringLayer;
            if (Node* tip = layer->getChildByTag(kToolTipTag))
                kit::after(tip, 1, [tip] { fadeAll(tip, true, 1); });
            for (Node* n : {layer->getChildByTag(kStripTag), static_cast<Node*>(_s.stick)})
                if (n) n->runAction(Sequence::create(DelayTime::create(1), FadeOut::create(1)));
            kit::after(this, 5, [this] { endGame(); });
            break;
        }
        case kLastSmile:
            playEffectNew(kit::voice(*this, "zubi", "smile"), true);
            break;
        case kMeasureNarration: {
            stopEffectNew(_s.narrationId);
            char name[32];
            // The narration files count from 1, so set 0 plays narr_2_1.mp3.
            snprintf(name, sizeof name, "narr_2_%d.mp3", objectSet() + 1);
            _s.narrationId = playEffectNew(getGameDirectory() + name, false);
            break;
        }
        case kFigureDone:
            if (sender == _s.figure) loopFrom(_s.figure, "1");
            break;
        default:
            break;
    }
}

void GameZubi01_06::detachFigure() {
    // Its end listener points back here.
    if (_s.figure) _s.figure->setEndListener(nullptr);
    _s.figure = nullptr;
}

void GameZubi01_06::endGame() {
    // Comes before the layer is removed, because the figure is a child of that layer and its
    // listener must be cut while the figure is still there.
    detachFigure();
    _s.measuringLayer->removeFromParent();
    // The null pointer is what playGame tests, so a touch that ends late is ignored.
    _s.measuringLayer = nullptr;
    _s.stick = nullptr;
    _s.candidates.clear();
    _s.twins.clear();
    _s.shadows.clear();
    _s.plankCharacters.clear();
    _s.outlines.clear();
    _s.units.clear();
    kit::endWithPicture(*this);
}

}  // namespace pn
