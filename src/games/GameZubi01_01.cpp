// Colour ride and cart game: three rounds, each a ride phase (four friends into the vehicles of
// the named colour) and a cart phase (three things of the named colour into the cart).
#include "games/GameZubi01_01.h"

#include <cstdio>
#include <cstdlib>

#include "base/Log.h"
#include "core/Action.h"
#include "nodes/Animation.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrameCache.h"
#include "nodes/TextureCache.h"
#include "base/RandomShuffle.h"
#include "widgets/MoveBackGround.h"
#include "widgets/ToolTipNode.h"

namespace pn {

namespace {  // --- numbers and tables of the game, once ----------------------------------------

// Drives a drag game on two layers that take turns on screen, with each phase built as it is
// needed. Touches go to the handler of the current phase, in that layer's own coordinates. A drag
// is known by its list index, and the same index finds a friend's seat and voice or an item's
// shelf spot, so lists built side by side must stay in step. Tags hold the state of spots, friends
// and items, and a count of placed pieces ends a phase. Slide callbacks and companion animation
// ends both return through one switch of codes.
constexpr int kRounds = 3;
// Also splits the shuffled ride spots: indices 0 to 3 get vehicles of the named colour, 4 to 9 the
// other colours.
constexpr int kRiders = 4;
// Must not exceed the three things made per colour in makeSecondBg, or the cart phase could not be
// finished.
constexpr int kCartItems = 3;
// In seconds. The first round uses 0 instead, so play opens after 1 second there and after 6 in
// later rounds, counting the strip's fade.
constexpr float kLaterRoundDelay = 5;  // a later ride phase waits for its slide
constexpr const char* kCartBackground = "2_back.jpg";

// The name is matched in code and also forms file names such as narr_bus_red.mp3, so it must agree
// with the assets. The text colour is for that word in the tip.
struct NamedColour {
    const char* name;
    Color4B text;
};
// In the order the lists are filled before their shuffle; the last one is the fallback.
const NamedColour kRideColours[] = {
    {"black", {0, 0, 0, 255}}, {"blue", {0, 84, 255, 255}},     {"green", {47, 157, 39, 255}},
    {"red", {255, 0, 0, 255}}, {"white", {255, 255, 255, 255}}, {"yellow", {255, 255, 0, 255}}};
// Four colours at three things each fill the twelve shelf spots exactly; a fifth colour would run
// past the end of the spot list.
const NamedColour kCartColours[] = {{"green", {0, 255, 0, 255}},
                                    {"orange", {255, 127, 0, 255}},
                                    {"red", {255, 0, 0, 255}},
                                    {"yellow", {255, 255, 0, 255}}};
const Color4B kGrey(54, 54, 54, 255);

// Each key forms several names, for example a_zubi.png for the seated friend, b_zubi_1.png for the
// rider and animationzubi in the animation cache.
const char* const kCharacterKeys[] = {"kitoki", "zubi", "tusko", "nerri"};
// Seat i belongs to whichever friend is at index i after the round's shuffle, so there must be at
// least kRiders seats.
const Vec2 kSeats[] = {{210, 79}, {418, 79}, {631, 79}, {840, 79}};

// The index into kVehicles doubles as the tag of a free target spot, so the table order must match
// the marks kBus to kTruck.
struct VehicleKind {
    const char* word;
    Vec2 rider;  // where a rider sits inside it
};
const VehicleKind kVehicles[] = {{"bus", {22, -9}}, {"car", {13, -2}}, {"truck", {-17, -7}}};

// Ride spots: x outer, rows counted down from the top edge.
const float kSpotXs[] = {106, 309, 512, 716, 917};
// Five columns by two rows make ten spots, just enough for four targets and six vehicles in other
// colours.
const float kSpotRowsFromTop[] = {202, 374};
const Color4B kStripColour(0, 217, 173, 255);

// Cart spots on the shelf picture, from its lower-left corner; the shelf is centred here.
const float kShelfX = 687, kShelfFromTop = 444;
// makeSecondBg binds a row as a reference to an array of exactly six, so a row of another length
// would not compile.
const float kBackRowXs[] = {112, 201, 290, 380, 468, 557};
const float kFrontRowXs[] = {82, 184, 286, 387, 489, 590};
// Counted down from the top edge of the shelf picture; makeSecondBg turns them round with the
// picture's height.
const float kBackRowBelowTop = 28, kFrontRowBelowTop = 125;
// Things in the back row rest at this scale. A drag sets 1.1, so returnItem has to restore it.
constexpr float kBackRowScale = 0.9f;
const float kCartX = 250, kCartFromTop = 481;
const float kWaboX = 696, kWaboFromTop = 265, kFimmaX = 77, kFimmaFromTop = 456;

// Searches by name, with N taken from the array type. An unknown or empty name gets the last row's
// colour, which is yellow in both tables.
template <size_t N>
Color4B textColourOf(const NamedColour (&table)[N], const std::string& name) {
    for (const auto& c : table)
        if (name == c.name) return c.text;
    return table[N - 1].text;
}

// Returns a copy in table order, which the caller can shuffle while the table itself stays fixed.
template <size_t N>
std::vector<std::string> namesOf(const NamedColour (&table)[N]) {
    std::vector<std::string> names;
    for (const auto& c : table)
        names.push_back(c.name);
    return names;
}

// True while a target spot still waits for a rider, because its tag is then the vehicle kind.
// Spots that are taken or hold another colour carry other marks, which keeps them from lighting up
// or being boarded.
bool isFreeVehicle(Node* spot) {
    int mark = spot->getTag();
    return mark >= GameZubi01_01::kBus && mark <= GameZubi01_01::kTruck;
}

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

Scene* GameZubi01_01::createScene() {
    return sceneOf<GameZubi01_01>();
}

// The companions' end listeners capture this object, so they are unhooked before it goes.
GameZubi01_01::~GameZubi01_01() {
    detachCompanions();
}

// Gives up with false before anything else is set up if the frame fails. addInfo comes before the
// opening scene so that the colour lists and animations are ready when gameBegin builds the first
// ride.
bool GameZubi01_01::init() {
    if (!initFrame("Zubi01_01_EN")) return false;
    kit::listenForPlay(this);
    addInfo();
    initOpeningScene(nullptr, "");
    return true;
}

void GameZubi01_01::addInfo() {
    // Loaded first because the animations below ask for their frames by name.
    addGameSheet("data_item");
    _s.round = 0;
    _s.rideColours = namesOf(kRideColours);
    // The names are distinct and are read by round number, so the three rounds name three
    // different colours.
    randomShuffle(_s.rideColours);

    _s.characterKeys.assign(std::begin(kCharacterKeys), std::end(kCharacterKeys));
    for (const auto& key : _s.characterKeys) {
        // Two frames at 0.3 seconds each, stored under a name that boardVehicle builds again from
        // the same key to fetch it.
        auto* anim = Animation::create();
        for (int i = 1; i <= 2; ++i) {
            char name[64];
            snprintf(name, sizeof name, "b_%s_%d.png", key.c_str(), i);
            anim->addSpriteFrameWithName(name);
        }
        anim->setDelayPerUnit(0.3f);
        AnimationCache::getInstance()->addAnimation(anim, "animation" + key);
    }
    _s.seats.assign(std::begin(kSeats), std::end(kSeats));
    _s.cartColours = namesOf(kCartColours);
    randomShuffle(_s.cartColours);
}

void GameZubi01_01::gameBegin() {
    // Creates both layers, which must exist before makeFirstBg adds anything to them.
    initGame();
    makeFirstBg();
    // The cart phase's picture is decoded during the first ride, not when the phase is built.
    TextureCache::getInstance()->prefetch({getGameDirectory() + kCartBackground});
}

void GameZubi01_01::initGame() {
    _s.rideLayer = Layer::create();
    _s.rideLayer->setPosition(0, 0);
    addChild(_s.rideLayer);
    _s.cartLayer = Layer::create();
    // Parked one screen width to the right, out of view, until endRidePhase slides it in.
    _s.cartLayer->setPosition(visibleWidth(), 0);
    addChild(_s.cartLayer);
}

std::string GameZubi01_01::rideColour() const {
    // The 6 is the length of kRideColours and must follow it if the table changes. An empty list
    // gives an empty name.
    return _s.rideColours.empty() ? "" : _s.rideColours[static_cast<size_t>(_s.round % 6)];
}

std::string GameZubi01_01::cartColour() const {
    // The 4 is the length of kCartColours and must follow it in the same way.
    return _s.cartColours.empty() ? "" : _s.cartColours[static_cast<size_t>(_s.round % 4)];
}

// Segments and colours pair up by index, so callers pass lists of equal length. The tag is the one
// the phase endings hand to celebrate.
void GameZubi01_01::addToolTip(Node* layer, const std::vector<std::string>& segments,
                               const std::vector<Color4B>& colours, float delay) {
    auto* tip = ToolTipNode::create();
    tip->setStrings(segments, colours);
    layer->addChild(tip, 10, kToolTipTag);
    fadeAll(tip, true, 0);
    kit::after(tip, delay, [tip] { fadeAll(tip, false, 1); });
}

void GameZubi01_01::playGame(PlayTouch kind) {
    // Converting through the layer of the phase puts the touch in the same coordinates as the
    // spots and pieces it is compared with.
    if (_s.ridePhase)
        rideTouch(kind, _s.rideLayer->convertToNodeSpace(touchLocation()));
    else
        cartTouch(kind, _s.cartLayer->convertToNodeSpace(touchLocation()));
}

// --- phase 1: ride -----------------------------------------------------------------------------

Node* GameZubi01_01::makeVehicle(int kind, const std::string& colour, const Vec2& at) {
    // Kind 0 with red, for example, gives bus_red and so the files bus_red.json and bus_red.atlas.
    std::string base = getGameDirectory() + kVehicles[kind].word + "_" + colour;
    Node* vehicle = nullptr;
    if (auto* skeleton =
            SkeletonAnimation::createWithJsonFile(base + ".json", base + ".atlas", 0.9f)) {
        skeleton->setToSetupPose();
        skeleton->setAnimation(0, "1", true);
        vehicle = skeleton;
    } else {
        // An empty stand-in keeps its spot: the targets stay in spot order and a rider still
        // shows where the vehicle should be.
        log("vehicle %s is missing; an empty stand-in takes its spot", base.c_str());
        vehicle = Node::create();
    }
    vehicle->setPosition(at);
    _s.rideLayer->addChild(vehicle);
    return vehicle;
}

void GameZubi01_01::makeFirstBg() {
    // The spots are bare markers kept in this list and not added to the layer; they hold a
    // position and a state tag.
    _s.spots.clear();
    for (float x : kSpotXs) {
        for (float fromTop : kSpotRowsFromTop) {
            auto* spot = Node::create();
            spot->setPosition(kit::fromTop(x, fromTop));
            // Every spot starts as a wrong answer; the first four after the shuffle are tagged
            // again below.
            spot->setTag(kOtherVehicle);
            _s.spots.pushBack(spot);
        }
    }
    randomShuffle(_s.spots);

    _s.ridePhase = true;
    setPlayEnable(false);
    _s.placed = 0;
    // Forgets a leftover hold, whose index would refer to the lists cleared next.
    _s.drag.release();
    _s.characters.clear();
    _s.targets.clear();

    float d = 0;
    if (_s.round > 0) {
        d = kLaterRoundDelay;
        // Starts beyond the right edge, so the new round is built out of view and then slides in.
        _s.rideLayer->setPositionX(visibleWidth());
    }
    // Must happen before the friends are made and not again during the round: boardVehicle reads
    // the key at the index of the held friend.
    randomShuffle(_s.characterKeys);

    std::string c = rideColour();
    Color4B colour = textColourOf(kRideColours, c);
    playEffectDelayed(getGameDirectory() + "narr_bus_" + c + ".mp3", _s.round == 0 ? 1.0f : d);
    // The word order differs by language: English has the colour in the middle, otherwise it comes
    // first. The colour list has to follow the same order.
    if (isEnglish())
        addToolTip(_s.rideLayer, {text("tooltip1"), c, " car"}, {kGrey, colour, kGrey}, d);
    else
        addToolTip(_s.rideLayer, {text(c), text("tooltip1")}, {colour, kGrey}, d);

    if (auto* back =
            MoveBackGround::create((getGameDirectory() + "1_back.jpg").c_str(), false, 5)) {
        back->setAnchorPoint(Vec2(0, 0));
        back->setPosition(0, 0);
        _s.rideLayer->addChild(back);
    }
    auto* strip = LayerColor::create(kStripColour, visibleWidth(), kStripHeight);
    strip->setPosition(0, 0);
    strip->setOpacity(0);
    _s.rideLayer->addChild(strip, 0, kStripTag);

    // Target i stands on spot i, and the spot's tag records its vehicle kind. Moving and dropping
    // rely on this shared index.
    for (size_t i = 0; i < kRiders; ++i) {
        int kind = static_cast<int>(lrand48() % 3);
        _s.targets.pushBack(makeVehicle(kind, c, _s.spots.at(i)->getPosition()));
        _s.spots.at(i)->setTag(kind);
    }
    // Two vehicles in each of the first three other colours, on the spots after the targets.
    std::vector<std::string> others;
    // Takes the first three names that differ from the round's colour. If the list starts red,
    // blue, black, green and red is named, blue gets spots 4 and 5, black 6 and 7, green 8 and 9.
    for (const auto& o : _s.rideColours)
        if (o != c && others.size() < 3) others.push_back(o);
    for (size_t j = 0; j < others.size(); ++j)
        for (size_t s : {kRiders + 2 * j, kRiders + 1 + 2 * j})
            makeVehicle(static_cast<int>(lrand48() % 3), others[j], _s.spots.at(s)->getPosition());

    _s.wrongMark = Sprite::createWithSpriteFrameName("x.png");
    // An empty sprite stands in for a missing picture, so later uses of the pointer need no null
    // check.
    if (!_s.wrongMark) _s.wrongMark = Sprite::create();
    _s.wrongMark->setVisible(false);
    _s.rideLayer->addChild(_s.wrongMark);

    // Friend i, key i and seat i belong together from here until the next round.
    for (size_t i = 0; i < kRiders; ++i) {
        auto* who = Sprite::createWithSpriteFrameName("a_" + _s.characterKeys[i] + ".png");
        if (!who) who = Sprite::create();
        who->setTag(kSeated);
        who->setPosition(_s.seats[i]);
        who->setOpacity(0);
        _s.rideLayer->addChild(who);
        who->runAction(Sequence::create(DelayTime::create(d), FadeIn::create(1)));
        kit::pulse(who, static_cast<int>(i));
        _s.characters.pushBack(who);
    }
    // Opens play once the friends and the strip have faded in together, at d + 1 seconds. For
    // later rounds this is what turns touches back on, since the slide is given no callback for
    // it.
    strip->runAction(Sequence::create(DelayTime::create(d), FadeIn::create(1),
                                      CallFunc::create([this] { setPlayEnable(true); })));
}

void GameZubi01_01::rideTouch(PlayTouch kind, const Vec2& at) {
    switch (kind) {
        case PlayTouch::kBegan: {
            // A drag can start only on the strip at the bottom, where the friends sit.
            if (at.y >= kStripHeight) return;
            // Only a seated friend: a rider's box can reach down onto the strip.
            int i =
                _s.drag.pick(_s.characters, at, [](Node* who) { return who->getTag() == kSeated; });
            if (i < 0) return;
            // Stops the pulsing of the whole row and resets its scale, so that no friend stays
            // frozen at a size from the middle of a pulse.
            for (auto* each : _s.characters) {
                each->stopAllActions();
                each->setScale(1.0f);
            }
            playEffect(kit::kClickSound);
            _s.drag.piece()->setScale(1.1f);
            // Lifts the held friend above the vehicles, which lie at order 0; seatAgain puts it
            // back.
            _s.drag.piece()->setLocalZOrder(1);
            return;
        }
        case PlayTouch::kMoved: {
            if (!_s.drag.isHolding()) return;
            _s.drag.follow(at);
            // Clears the previous highlight first, so at most one vehicle is enlarged as the
            // finger moves between them.
            for (auto* vehicle : _s.targets)
                vehicle->setScale(1.0f);
            // The result indexes the spots but is used on the targets. Free marks occur on spots 0
            // to 3 alone, so the index is in range and means the same vehicle.
            int near = kit::lastWithin(_s.spots, at, kReach, isFreeVehicle);
            if (near >= 0) _s.targets.at(static_cast<size_t>(near))->setScale(1.2f);
            return;
        }
        case PlayTouch::kEnded:
            if (_s.drag.isHolding()) dropCharacter(at);
            return;
        case PlayTouch::kCancelled:
            if (_s.drag.isHolding()) seatAgain();
            return;
    }
}

void GameZubi01_01::dropCharacter(const Vec2& at) {
    // Searches without a filter, unlike the highlight, so that a vehicle of another colour is
    // found too and can be answered with the wrong mark.
    int s = kit::firstWithin(_s.spots, at, kReach);
    Node* spot = s >= 0 ? _s.spots.at(static_cast<size_t>(s)) : nullptr;
    if (spot && isFreeVehicle(spot)) {
        boardVehicle(static_cast<Sprite*>(_s.drag.piece()), static_cast<size_t>(s));
        // The last friend aboard ends the phase, and the pulses are not restarted.
        if (_s.placed == kRiders) {
            endRidePhase();
            return;
        }
        kit::restartPulses(_s.characters, [](Node* who) { return who->getTag() != kRiding; });
        return;
    }
    if (spot && spot->getTag() == kOtherVehicle) {
        playEffect(kit::kWrongSound);
        kit::flashWrongMark(_s.wrongMark, spot->getPosition());
    }
    // A taken vehicle or no vehicle in reach: nothing to see; the friend goes home.
    seatAgain();
}

void GameZubi01_01::boardVehicle(Sprite* who, size_t s) {
    Node* spot = _s.spots.at(s);
    // Read before the tag becomes kTakenVehicle, since the kind is needed to place the rider.
    int kind = spot->getTag();
    // The held index is valid only until the release further down, so the key is copied now.
    const std::string key = _s.characterKeys[static_cast<size_t>(_s.drag.held())];
    playEffect(kit::voice(*this, key, "yaho"));
    who->setVisible(false);
    // Takes the friend out of further picks and pulses. It stays in the list, hidden, so the other
    // indices do not shift.
    who->setTag(kRiding);

    Node* vehicle = _s.targets.at(s);
    auto* rider = Sprite::create();
    rider->setAnchorPoint(Vec2(0.5f, 0));
    rider->setOpacity(0);
    rider->setPosition(kVehicles[kind].rider);
    // As a child of the vehicle the rider hops and scales with it, and its position is in the
    // vehicle's own coordinates.
    vehicle->addChild(rider);
    rider->runAction(FadeIn::create(0.5f));
    rider->runAction(RepeatForever::create(
        Animate::create(AnimationCache::getInstance()->getAnimation("animation" + key))));
    // All three hops aim at this fixed place, with heights 30, 10 and 0, so the vehicle ends where
    // it began. The closing scale step undoes the 1.2 set while hovering.
    Vec2 home = vehicle->getPosition();
    vehicle->runAction(
        Sequence::create(JumpTo::create(0.6f, home, 30, 1), JumpTo::create(0.3f, home, 10, 1),
                         JumpTo::create(0.1f, home, 0, 1), ScaleTo::create(0.1f, 1.0f)));
    _s.drag.release();
    spot->setTag(kTakenVehicle);
    kit::burst(_s.rideLayer, spot->getPosition());
    ++_s.placed;
}

// A miss (or a cancelled drag): the held friend goes back to its seat and the row pulses again.
void GameZubi01_01::seatAgain() {
    kit::restartPulses(_s.characters, [](Node* who) { return who->getTag() != kRiding; });
    Node* held = _s.drag.piece();
    // Needs the held index to find the seat, so the release comes last.
    kit::DragHold::goHome(held, _s.seats[static_cast<size_t>(_s.drag.held())]);
    held->setScale(1.0f);
    held->setLocalZOrder(0);
    _s.drag.release();
}

void GameZubi01_01::endRidePhase() {
    setPlayEnable(false);
    kit::celebrate(*this, _s.rideLayer, kToolTipTag);
    // Looked up by tag because no pointer to the strip is kept; it fades out after 1 second.
    if (Node* strip = _s.rideLayer->getChildByTag(kStripTag))
        strip->runAction(Sequence::create(DelayTime::create(1), FadeOut::create(1)));
    // Passes three steps to the slide: building the cart phase, emptying the ride layer, and
    // turning touches back on.
    kit::slidePhases(
        *this, _s.rideLayer, _s.cartLayer, kit::Slide(), [this] { makeSecondBg(); },
        [this] { callBack(kRideCleared); }, [this] { setPlayEnable(true); });
}

// --- phase 2: cart -----------------------------------------------------------------------------

void GameZubi01_01::makeSecondBg() {
    // Sends touches to cartTouch from now on; callBack reads it as well before enabling play.
    _s.ridePhase = false;
    _s.placed = 0;
    _s.spots.clear();
    _s.items.clear();

    Size shelf;
    if (auto* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName("b_back.png"))
        shelf = frame->getOriginalSize();
    // The lower-left corner of the shelf picture, that is its centre less half its size. With a
    // height of 200, a back-row spot lies 200 - 28 = 172 above this corner, or 72 above the
    // centre.
    Vec2 offset =
        kit::fromTop(kShelfX - shelf.width / 2, kShelfFromTop) - Vec2(0, shelf.height / 2);
    const struct {
        const float (&xs)[6];
        float belowTop;
        SpotMark mark;
    } rows[] = {{kBackRowXs, kBackRowBelowTop, kBackRow},
                {kFrontRowXs, kFrontRowBelowTop, kFrontRow}};
    for (const auto& row : rows) {
        for (float x : row.xs) {
            auto* spot = Node::create();
            spot->setPosition(Vec2(x, shelf.height - row.belowTop) + offset);
            spot->setTag(row.mark);
            _s.spots.pushBack(spot);
        }
    }
    // The tag travels with the spot, so after the shuffle each one still knows its row and
    // therefore its item's scale.
    randomShuffle(_s.spots);

    if (auto* back = Sprite::create(getGameDirectory() + kCartBackground)) {
        back->setAnchorPoint(Vec2(0, 0));
        back->setPosition(0, 0);
        _s.cartLayer->addChild(back);
    }

    // Unhooks figures from an earlier cart phase before the pointers are overwritten; with null
    // pointers it does nothing.
    detachCompanions();
    const std::string& dir = getGameDirectory();
    _s.wabo = SkeletonAnimation::createWithJsonFile(dir + "a_wabo.json", dir + "a_wabo.atlas", 1);
    _s.fimma =
        SkeletonAnimation::createWithJsonFile(dir + "a_fimma.json", dir + "a_fimma.atlas", 1);
    const std::pair<SkeletonAnimation*, Vec2> companions[2] = {
        {_s.wabo, kit::fromTop(kWaboX, kWaboFromTop)},
        {_s.fimma, kit::fromTop(kFimmaX, kFimmaFromTop)}};
    for (const auto& [figure, at] : companions) {
        if (!figure) continue;
        figure->setPosition(at);
        // The idle loop lives on track 0, which leaves tracks 1 and 2 for the reactions.
        figure->setAnimation(0, "1", true);
        // The track whose animation ended picks the step: 1 and 2 are the one-shots.
        figure->setEndListener([this](TrackEntry* e) { callBack(e->getTrackIndex()); });
        _s.cartLayer->addChild(figure);
    }

    if (auto* shelfSprite = Sprite::createWithSpriteFrameName("b_back.png")) {
        shelfSprite->setPosition(kit::fromTop(kShelfX, kShelfFromTop));
        _s.cartLayer->addChild(shelfSprite);
    }
    _s.cart = Sprite::createWithSpriteFrameName("c.png");
    if (!_s.cart) _s.cart = Sprite::create();
    // With the anchor at the bottom edge, the squash in takeItem keeps the cart's base in place.
    // The position is lowered by half the height to put its centre where the constants say.
    _s.cart->setAnchorPoint(Vec2(0.5f, 0));
    _s.cart->setPosition(kit::fromTop(kCartX, kCartFromTop) -
                         Vec2(0, _s.cart->getContentSize().height / 2));
    _s.cartLayer->addChild(_s.cart, 1);
    _s.wrongMark = Sprite::createWithSpriteFrameName("x.png");
    if (!_s.wrongMark) _s.wrongMark = Sprite::create();
    // The centre of the cart; takeItem also uses this position for its burst.
    _s.wrongMark->setPosition(kit::fromTop(kCartX, kCartFromTop));
    _s.wrongMark->setVisible(false);
    _s.cartLayer->addChild(_s.wrongMark, 2);

    std::string c = cartColour();
    Color4B colour = textColourOf(kCartColours, c);
    playEffectDelayed(dir + "narr_cart_" + c + ".mp3", 5);
    if (isEnglish())
        addToolTip(_s.cartLayer, {"Put ", c, text("tooltip2")}, {kGrey, colour, kGrey}, 5);
    else
        addToolTip(_s.cartLayer, {text(c), text("tooltip2")}, {colour, kGrey}, 5);

    // Three things of each colour, on the shuffled spots in colour order.
    for (size_t j = 0; j < _s.cartColours.size(); ++j) {
        // Colour j fills spots 3j to 3j + 2, so the third colour takes 6, 7 and 8. Item and spot
        // share one index, which returnItem depends on.
        for (size_t k = 0; k < 3; ++k) {
            Node* spot = _s.spots.at(3 * j + k);
            char name[64];
            // The remainder plus one picks picture 1 or 2 at random, for example b_red_2.png.
            snprintf(name, sizeof name, "b_%s_%ld.png", _s.cartColours[j].c_str(),
                     lrand48() % 2 + 1);
            auto* item = Sprite::createWithSpriteFrameName(name);
            if (!item) item = Sprite::create();
            item->setPosition(spot->getPosition());
            if (spot->getTag() == kBackRow) item->setScale(kBackRowScale);
            item->setTag(_s.cartColours[j] == c ? kNamedItem : kOtherItem);
            _s.cartLayer->addChild(item);
            _s.items.pushBack(item);
        }
    }
}

void GameZubi01_01::cartTouch(PlayTouch kind, const Vec2& at) {
    switch (kind) {
        case PlayTouch::kBegan:
            // Things of any colour can be picked up; whether the colour is right is decided on the
            // drop.
            if (_s.drag.pick(_s.items, at, [](Node* item) { return item->getTag() != kInCart; }) <
                0)
                return;
            playEffect(kit::kClickSound);
            _s.drag.piece()->setLocalZOrder(1);
            _s.drag.piece()->setScale(1.1f);
            return;
        case PlayTouch::kMoved:
            if (!_s.drag.isHolding()) return;
            _s.drag.follow(at);
            // Grows by one percent while the finger is over the cart. The box is read at the
            // present scale, so a cart 200 wide that has grown reaches 101 from its centre instead
            // of 100.
            _s.cart->setScale(_s.cart->getBoundingBox().containsPoint(at) ? 1.01f : 1.0f);
            return;
        case PlayTouch::kEnded:
            if (_s.drag.isHolding()) dropItem();
            return;
        case PlayTouch::kCancelled:
            if (!_s.drag.isHolding()) return;
            _s.cart->setScale(1.0f);
            // The held index names the home spot, so the hold is released afterwards.
            returnItem(static_cast<Sprite*>(_s.drag.piece()), static_cast<size_t>(_s.drag.held()));
            _s.drag.release();
            return;
    }
}

void GameZubi01_01::dropItem() {
    auto* item = static_cast<Sprite*>(_s.drag.piece());
    // Tested at the size the cart had under the finger, so a cart that grew to accept the item
    // does accept it.
    bool inCart = _s.cart->getBoundingBox().containsPoint(item->getPosition());
    _s.cart->setScale(1.0f);
    if (!inCart) {
        returnItem(item, static_cast<size_t>(_s.drag.held()));
    } else if (item->getTag() == kNamedItem) {
        takeItem(item);
        // takeItem has just raised the count, so 3 means the last named thing is in. The hold is
        // released before the phase ends.
        if (_s.placed == kCartItems) {
            _s.drag.release();
            endCartPhase();
            return;
        }
    } else {
        refuseItem(item);
    }
    _s.drag.release();
}

void GameZubi01_01::takeItem(Sprite* item) {
    Sprite* cart = _s.cart;
    int p = _s.placed;
    // Spreads the things across the cart: with the cart at x 250 they land at 210, 260 and 310 for
    // counts 0, 1 and 2. The height is the middle of the cart.
    Vec2 drop(cart->getPositionX() + 50.0f * static_cast<float>(p - 1) + 10,
              cart->getPositionY() + cart->getContentSize().height / 2);
    item->setTag(kInCart);
    item->setVisible(false);
    // A second sprite makes the fall while the picked one stays hidden in the list, so item and
    // spot indices remain matched.
    auto* fallen = Sprite::createWithSpriteFrame(item->getSpriteFrame());
    if (!fallen) fallen = Sprite::create();
    fallen->setAnchorPoint(Vec2(0.5f, 0));
    // Begins 50 above the resting place. With its anchor at the bottom, taking off half the height
    // makes the thing's centre, not its base, end at the drop height.
    Vec2 start = drop + Vec2(0, 50 - fallen->getContentSize().height / 2);
    // The start is in layer coordinates but the thing becomes a child of the cart, so it is
    // converted by way of world space. dropItem has already reset the cart's scale, and the squash
    // must come after this.
    fallen->setPosition(cart->convertToNodeSpace(_s.cartLayer->convertToWorldSpace(start)));
    // A negative order draws the thing behind the cart's own picture, so it seems to fall inside.
    cart->addChild(fallen, -1);
    fallen->runAction(EaseBounceOut::create(MoveBy::create(1, Vec2(0, -50))));
    cart->setScaleX(1.0f);
    cart->runAction(Sequence::create(ScaleTo::create(0.1f, 1.0f, 0.9f),
                                     EaseBounceOut::create(ScaleTo::create(1, 1.0f))));
    kit::burst(_s.cartLayer, _s.wrongMark->getPosition());
    playCompanions("yaho", "2", true);
    ++_s.placed;
}

void GameZubi01_01::refuseItem(Sprite* item) {
    kit::flashWrongMark(_s.wrongMark);
    playEffect(kit::kWrongSound);
    // Uses the held index, so dropItem releases the hold after this returns.
    returnItem(item, static_cast<size_t>(_s.drag.held()));
    playCompanions("cry", "3", false);
}

// Both companions say `voiceWord` and play `animation` once (fimma on track 1, wabo on track 2),
// after clearing their tracks or going back to the setup pose.
void GameZubi01_01::playCompanions(const std::string& voiceWord, const char* animation,
                                   bool clear) {
    playEffect(kit::voice(*this, "wabo", voiceWord));
    playEffect(kit::voice(*this, "fimma", voiceWord));
    const std::pair<SkeletonAnimation*, int> tracks[2] = {{_s.fimma, kFimmaDone},
                                                          {_s.wabo, kWaboDone}};
    for (const auto& [figure, track] : tracks) {
        if (!figure) continue;
        // Clearing also ends the idle loop on track 0, which stays away until callBack starts it
        // again. The other way leaves that loop running beneath the reaction.
        if (clear)
            figure->clearTracks();
        else
            figure->setToSetupPose();
        // Track numbers double as callBack codes, so the end of this animation reaches the
        // matching case without a lookup table.
        figure->setAnimation(track, animation, false);
    }
}

// s must be the item's own index, which is also that of its spot. Undoes the scale and drawing
// order set when the drag began.
void GameZubi01_01::returnItem(Sprite* item, size_t s) {
    Node* spot = _s.spots.at(s);
    kit::DragHold::goHome(item, spot->getPosition());
    item->setScale(spot->getTag() == kBackRow ? kBackRowScale : 1.0f);
    item->setLocalZOrder(0);
}

void GameZubi01_01::endCartPhase() {
    setPlayEnable(false);
    kit::celebrate(*this, _s.cartLayer, kToolTipTag);
    // The round is advanced before the next ride is built, so makeFirstBg names a new colour. The
    // counts 1 and 2 slide on, 3 leads to the ending.
    if (++_s.round == kRounds) {
        kit::after(this, 5, [this] { endGame(); });
        return;
    }
    // The next ride phase enables play itself once its strip has faded in.
    kit::slidePhases(
        *this, _s.cartLayer, _s.rideLayer, kit::Slide(), [this] { makeFirstBg(); },
        [this] { callBack(kCartCleared); }, nullptr);
}

// --- call-back codes ---------------------------------------------------------------------------

void GameZubi01_01::callBack(int code) {
    // Codes of two sources meet here: track indices from the figures and phase codes from the
    // slides, so their values must stay apart. An end on track 0, the idle loop, falls to the
    // default and does nothing.
    switch (code) {
        case kFimmaDone:
            // The end of fimma's reaction puts wabo back on its idle loop, and wabo's end does the
            // same for fimma.
            if (_s.wabo) {
                _s.wabo->setToSetupPose();
                _s.wabo->setAnimation(0, "1", true);
            }
            // After the last item touches stay off, although this reaction may end later than the
            // phase. The ridePhase test likewise keeps a late end from opening play before the
            // next ride is ready.
            if (_s.placed != kCartItems && !_s.ridePhase) setPlayEnable(true);
            break;
        case kWaboDone:
            if (_s.fimma) {
                _s.fimma->setToSetupPose();
                _s.fimma->setAnimation(0, "1", true);
            }
            break;
        case kRideCleared:
            // The layer itself is kept for the next round; its contents go, and it is parked at
            // the right for its next slide in.
            _s.rideLayer->removeAllChildren();
            _s.rideLayer->setPositionX(visibleWidth());
            break;
        case kCartCleared:
            // Must come before the children are removed, while the figures can still be reached to
            // unhook their listeners.
            detachCompanions();
            _s.cartLayer->removeAllChildren();
            _s.cartLayer->setPositionX(visibleWidth());
            _s.cart = nullptr;
            break;
        default:
            break;
    }
}

void GameZubi01_01::detachCompanions() {
    // The figures' end listeners point back here; they must not outlive the phase.
    for (SkeletonAnimation* figure : {_s.wabo, _s.fimma})
        if (figure) figure->setEndListener(nullptr);
    // With the pointers cleared, calling this again has no effect, and callBack skips the figures.
    _s.wabo = nullptr;
    _s.fimma = nullptr;
}

void GameZubi01_01::endGame() {
    kit::endWithPicture(*this);
}

}  // namespace pn
