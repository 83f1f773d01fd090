/*
 * Plays three steps in a row: a hide-and-seek handled by the scene itself, a find-the-hidden
 * picture and a sketch. In the first, tuskoAppear runs a round as actions on the hider, playGame
 * tests touches, and a hit goes to catchHider, which leads to another round or, after enough
 * catches, to flyToSeeker. callBack is the common switch: actions send it codes and the seeker's
 * end listener sends it track numbers. The later activities report to endFormat. _s.stepIndex
 * already names the incoming step when a hand-over begins.
 */
#include "games/GameKitoki03_05.h"

#include <cstdlib>
#include <vector>

#include "base/Log.h"
#include "core/Action.h"
#include "framework/FindHiidenLayer.h"
#include "framework/SketchLayer.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrameCache.h"
#include "base/RandomShuffle.h"
#include "skeleton/SkeletonAnimation.h"
#include "widgets/BlingBling.h"

namespace pn {

namespace {  // --- numbers and tables of the game ---------------------------------------------

// Hiding places: hidden and peeking position (y from the top), and the hider's rotation.
struct Place {
    float hx, hy, px, py, rotation;
};
// A row's index is also the hider's tag. tuskoAppear draws it with % 4, so a fifth place needs
// that number changed too.
constexpr Place kPlaces[4] = {{211, 499, 211, 412, 0},
                              {433, 275, 357, 168, -35},
                              {592, 325, 658, 269, 47},
                              {864, 470, 896, 439, 47}};
constexpr float kPeekSpeed = 300;    // points per second, in and out of hiding
constexpr float kFlightSpeed = 500;  // points per second, to the seeker
// Equals the length of the shake in catchHider: five moves of 0.1 s, three times over, make 1.5 s.
// The later moves of the hider wait this long, so change both together.
constexpr float kShakeTime = 1.5f;

// Circles of the find-the-hidden picture (absolute y).
constexpr float kHiddenCircles[5][3] = {
    {613, 164, 50}, {131, 239, 70}, {87, 483, 50}, {472, 270, 50}, {772, 455, 50}};

// Checkpoints of the sketch (x, y from the top), in five groups.
constexpr float kSketchPoints[][2] = {
    // group 1
    {102, 142},
    {156, 143},
    {79, 192},
    {132, 192},
    {192, 193},
    {104, 239},
    {162, 238},
    // group 2
    {413, 88},
    {467, 88},
    {407, 143},
    {461, 139},
    {512, 135},
    {423, 191},
    {484, 188},
    // group 3
    {209, 327},
    {265, 321},
    {320, 319},
    {188, 380},
    {243, 374},
    {299, 367},
    {351, 365},
    {216, 425},
    {272, 423},
    {329, 416},
    {239, 477},
    {295, 474},
    // group 4
    {414, 288},
    {469, 283},
    {521, 290},
    {403, 341},
    {462, 336},
    {519, 345},
    {571, 341},
    {407, 393},
    {463, 392},
    {519, 402},
    {401, 451},
    {458, 448},
    {512, 458},
    {424, 502},
    {484, 503},
    // group 5
    {576, 212},
    {633, 209},
    {610, 261},
    {742, 172},
    {868, 199},
    {716, 230},
    {770, 225},
    {825, 226},
    {872, 251},
    {662, 294},
    {718, 282},
    {776, 277},
    {828, 281},
    {874, 302},
    {700, 335},
    {756, 333},
    {811, 336},
    {863, 353},
    {919, 336},
    {696, 388},
    {752, 388},
    {810, 391},
    {860, 405},
    {697, 439},
    {756, 441},
    {808, 443},
    {673, 488},
    {794, 501}};

const Color4B kBarColour(71, 122, 243, 255);
constexpr float kSketchCentreX = 523, kSketchCentreY = 310;  // y from the top
// The seeker's end listener passes the number of the ended track to callBack as a code, so these
// two numbers share one range with the cases of its switch.
constexpr int kSeekTrack = 100;
constexpr int kEscapeTrack = 13;

constexpr const char* kTuskoCry = "minigame_assets/sound/character/tusko_cry.mp3";
constexpr const char* kKitokiCry = "minigame_assets/sound/character/kitoki_cry.mp3";
constexpr const char* kKitokiSmile = "minigame_assets/sound/character/kitoki_smile.mp3";
constexpr const char* kJumpSound = "minigame_assets/sound/snd_jump.mp3";

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

Scene* GameKitoki03_05::createScene() {
    return sceneOf<GameKitoki03_05>();
}

GameKitoki03_05::~GameKitoki03_05() {
    // This runs before the base classes are destroyed and let go of their children, so a skeleton
    // still in use can have its listener taken off.
    detachSeeker();
}

bool GameKitoki03_05::init() {
    if (!initFrame("Kitoki03_05_EN")) return false;
    kit::listenForPlay(this);
    addInfo();
    initOpeningScene(nullptr, "");
    return true;
}

// place indexes kPlaces unchecked, here and in the next two functions, so it must be 0 to 3.
Vec2 GameKitoki03_05::hiddenPosition(int place) {
    return kit::fromTop(kPlaces[place].hx, kPlaces[place].hy);
}
Vec2 GameKitoki03_05::peekPosition(int place) {
    return kit::fromTop(kPlaces[place].px, kPlaces[place].py);
}
float GameKitoki03_05::placeRotation(int place) {
    return kPlaces[place].rotation;
}

float GameKitoki03_05::peekTime(int place) const {
    // The same time serves the way out and the way back. In place 0 the two positions are 499 -
    // 412 = 87 points apart, which takes 0.29 s at 300 points per second.
    return hiddenPosition(place).distance(peekPosition(place)) / kPeekSpeed;
}

void GameKitoki03_05::addInfo() {
    addGameSheet("data_item");
    _s.hiddenPoints.clear();
    // The circles go in as written, while the sketch points below are converted by fromTop.
    for (const auto& c : kHiddenCircles)
        _s.hiddenPoints.pushBack(PointNode::createWithCircle(c[0], c[1], c[2]));
    _s.sketchPoints.clear();
    for (const auto& p : kSketchPoints)
        _s.sketchPoints.pushBack(PointNode::createWithPos(kit::fromTop(p[0], p[1])));
}

void GameKitoki03_05::gameBegin() {
    initGame();
    makeBg();
}

void GameKitoki03_05::initGame() {
    _s.stepIndex = kHideAndSeek;
    _s.catchCount = 0;
    // The layers wait one screen width to the right and the first is then moved to 0, so the later
    // steps can be built off screen.
    for (auto*& layer : _s.stepLayers) {
        layer = Layer::create();
        layer->setPosition(visibleWidth(), 0);
        addChild(layer);
    }
    _s.stepLayers[0]->setPositionX(0);
    // Play stays closed until makeHideAndSeek opens it, one second after that step is built.
    setPlayEnable(false);
}

// voice("yaho") gives kitoki_yaho.mp3 in the folder character_EN for English, otherwise in
// character.
std::string GameKitoki03_05::voice(const std::string& what) const {
    return std::string("minigame_assets/sound/character") + (isEnglish() ? "_EN" : "") +
           "/kitoki_" + what + ".mp3";
}

void GameKitoki03_05::makeBg() {
    Node* layer = _s.stepLayers[_s.stepIndex];
    const std::string& dir = getGameDirectory();
    switch (_s.stepIndex) {
        case kHideAndSeek:
            makeHideAndSeek(layer);
            break;
        case kFindHidden: {
            RefVector<Sprite> things;
            for (int i = 1; i <= 5; ++i) {
                Sprite* thing =
                    Sprite::createWithSpriteFrameName("hidden_2_a_" + std::to_string(i) + ".png");
                // An empty sprite replaces a missing frame, so the list keeps five entries, as
                // many as hiddenPoints.
                things.pushBack(thing ? thing : Sprite::create());
            }
            auto* find = FindHiidenLayer::create(Sprite::create(dir + "bg_2.jpg"), kBarColour,
                                                 things, _s.hiddenPoints);
            if (!find) break;
            find->setDelegate(this);
            // kEnableStep finds the activity by this tag. It is not enabled here, since its layer
            // has yet to slide in.
            layer->addChild(find, 0, kActivityTag);
            break;
        }
        case kSketch: {
            // The table holds 69 points, so the last argument is 69 - 2 = 67.
            auto* sketch =
                SketchLayer::create(Sprite::create(dir + "bg_3.jpg"),
                                    Sprite::createWithSpriteFrameName("sketch_3_a_2.png"),
                                    Sprite::createWithSpriteFrameName("sketch_3_a_1.png"),
                                    kit::fromTop(kSketchCentreX, kSketchCentreY), _s.sketchPoints,
                                    static_cast<int>(_s.sketchPoints.size()) - 2);
            if (!sketch) break;
            sketch->setDelegate(this);
            layer->addChild(sketch, 0, kActivityTag);
            break;
        }
        default:
            break;
    }
}

// --- step 0: hide and seek ---------------------------------------------------------------------

void GameKitoki03_05::makeHideAndSeek(Node* layer) {
    const std::string& dir = getGameDirectory();
    if (auto* back = Sprite::create(dir + "bg_1.jpg")) {
        back->setAnchorPoint(Vec2(0, 0));
        back->setPosition(0, 0);
        layer->addChild(back);
    }
    if (auto* hidingPlace = Sprite::createWithSpriteFrameName("hiding_1_b_1.png")) {
        hidingPlace->setPosition(kit::fromTop(462, 328));
        layer->addChild(hidingPlace, 1);
    }
    // Takes the listener off an earlier seeker before its pointer is overwritten.
    detachSeeker();
    _s.seekerSkeleton =
        SkeletonAnimation::createWithJsonFile(dir + "hiding_c.json", dir + "hiding_c.atlas", 1);
    if (_s.seekerSkeleton) {
        _s.seekerSkeleton->setPosition(kit::fromTop(465, 480));
        _s.seekerSkeleton->setAnimation(kSeekTrack, "1", true);
        // The track whose animation ended picks the step: the escape's cry ends on its own track.
        _s.seekerSkeleton->setEndListener(
            [this](TrackEntry* e) { callBack(_s.seekerSkeleton, e->getTrackIndex()); });
        layer->addChild(_s.seekerSkeleton, 1);
    }
    // Added at z 0 after the background, the hider is drawn over that picture but behind the
    // hiding place at z 1, and so seems to come out from behind it.
    _s.hider = Sprite::create();
    layer->addChild(_s.hider);
    // Play opens after 1 s and the first round starts after 7 s. Touches in between do nothing,
    // because isCatchable is set only by a round.
    runAction(Sequence::create(DelayTime::create(1),
                               CallFunc::create([this] { setPlayEnable(true); }),
                               DelayTime::create(6), CallFunc::create([this] { tuskoAppear(); })));
    playEffectsDelayed({dir + "narr_1.mp3"}, 1, 1);
}

void GameKitoki03_05::tuskoAppear() {
    Sprite* hider = _s.hider;
    // Delayed actions on the scene lead here, and the hider is null once its step has slid away.
    if (!hider) return;
    int m = static_cast<int>(lrand48() % 4);
    // The tag remembers the place, so that catchHider can send the hider back the same way.
    hider->setTag(m);
    hider->setSpriteFrame("hiding_1_a_1.png");
    hider->setPosition(hiddenPosition(m));
    hider->setRotation(placeRotation(m));
    hider->setOpacity(255);
    playEffect(getGameDirectory() + "snd_appear.mp3");
    float t = peekTime(m);
    // The draw gives 0 to 4, so the hider stays out for 0.5 to 0.9 s.
    float stay = 0.5f + static_cast<float>(lrand48() % 5) * 0.1f;
    // Show undoes the Hide that closed the round before. A touch counts from the moment the hider
    // is fully out until kEscaped, not while it moves.
    hider->runAction(Sequence::create(
        Show::create(), MoveTo::create(t, peekPosition(m)),
        CallFunc::create([this, hider] { callBack(hider, kCatchable); }), DelayTime::create(stay),
        CallFunc::create([this, hider] { callBack(hider, kEscaped); }),
        MoveTo::create(t, hiddenPosition(m)), Hide::create()));
}

void GameKitoki03_05::playGame(PlayTouch kind) {
    // The step test also protects the next line, as stepLayers[0] is null after the first slide.
    if (kind != PlayTouch::kBegan || _s.stepIndex != kHideAndSeek || !_s.hider) return;
    // The bounding box is in the coordinates of the hider's parent, so the touch is converted to
    // that layer.
    Vec2 at = _s.stepLayers[0]->convertToNodeSpace(touchLocation());
    if (_s.isCatchable && _s.hider->getBoundingBox().containsPoint(at)) catchHider();
}

void GameKitoki03_05::catchHider() {
    Sprite* hider = _s.hider;
    Node* layer = _s.stepLayers[0];
    if (auto* burst = kit::burst(layer, hider->getPosition())) burst->setLocalZOrder(10);
    // Closed at once, so a second touch cannot count the same appearance twice.
    _s.isCatchable = false;
    // Cancels the rest of the round. Otherwise kEscaped and the move back would still follow the
    // catch.
    hider->stopAllActions();
    hider->setSpriteFrame("hiding_1_a_2.png");
    playEffect(kTuskoCry);
    ++_s.catchCount;
    if (_s.seekerSkeleton) _s.seekerSkeleton->setToSetupPose();

    Vec2 at = hider->getPosition();
    std::vector<Vec2> shake = {at + Vec2(1, -1), at + Vec2(1, 1), at + Vec2(-1, -1),
                               at + Vec2(-1, 1)};
    randomShuffle(shake);
    // The starting point comes last, after the four shuffled corners, so each pass ends where it
    // began and the shake leaves no offset.
    shake.push_back(at);
    std::vector<FiniteTimeAction*> moves;
    for (const Vec2& p : shake)
        moves.push_back(MoveTo::create(0.1f, p));
    hider->runAction(Repeat::create(Sequence::create(moves), 3));

    if (_s.seekerSkeleton) _s.seekerSkeleton->setAnimation(kSeekTrack, "2", true);
    if (_s.catchCount < kCatches) {
        playEffect(kKitokiSmile);
        int place = hider->getTag();
        // Runs beside the shake, so it waits for that to end before it moves the hider too. From
        // place 0 the next round starts after 1.5 + 0.29 + 0.5 s here and another 0.5 s in
        // kSeekAgain, about 2.8 s in all.
        hider->runAction(Sequence::create(
            DelayTime::create(kShakeTime), MoveTo::create(peekTime(place), hiddenPosition(place)),
            Hide::create(), DelayTime::create(0.5f),
            CallFunc::create([this, hider] { callBack(hider, kSeekAgain); })));
        return;
    }
    flyToSeeker();
}

void GameKitoki03_05::flyToSeeker() {
    Sprite* hider = _s.hider;
    Node* layer = _s.stepLayers[0];
    setPlayEnable(false);
    playEffect(voice("yaho"));
    // The fixed point is used if the skeleton could not be loaded.
    Vec2 seeker = _s.seekerSkeleton ? _s.seekerSkeleton->getPosition() : Vec2(465, 134);
    // At 250 points' distance the flight takes 0.5 s, and with the shake before it the landing
    // comes after 2 s.
    float d = seeker.distance(hider->getPosition()) / kFlightSpeed;
    float landing = d + kShakeTime;
    kit::Celebration party;
    party.delay = landing;
    kit::celebrate(*this, layer, party);
    // The step changes before the flight. makeBg can then build the next activity off screen, and
    // playGame ignores touches from here on.
    ++_s.stepIndex;
    makeBg();

    float hx = hider->getPositionX();
    Vec2 end(seeker.x + 120, seeker.y);
    // Halfway across and at the upper edge of the screen. From x = 211 to a seeker at 465, end.x
    // is 585 and top.x is 211 + 374 * 0.5 = 398.
    Vec2 top(hx + (end.x - hx) * 0.5f, visibleHeight());
    // The hider comes to the front as the flight begins and is upright halfway through it. The
    // hand-over waits 2 s after the landing; with a flight of 0.5 s it comes after 4 s.
    hider->runAction(Sequence::create(
        DelayTime::create(kShakeTime),
        CallFunc::create([this, hider] { callBack(hider, kHiderOnTop); }),
        Spawn::create(BezierTo::create(d, BezierConfig{top, top, end}), RotateTo::create(d / 2, 0)),
        DelayTime::create(2), CallFunc::create([this, hider] { callBack(hider, kHandOver); })));
    // A second sequence beside the first. Its three hops start when the flight is over and last 1
    // s, so they neither disturb the flight nor run into the hand-over.
    hider->runAction(Sequence::create(DelayTime::create(landing),
                                      CallFunc::create([this] { playEffect(kTuskoCry); }),
                                      JumpBy::create(1, Vec2(0, 0), 10, 3)));
    // Three sounds at the landing, 0.3 s and 0.6 s after it, to go with the three hops.
    runAction(Sequence::create(
        DelayTime::create(landing), CallFunc::create([this] { playEffect(kJumpSound); }),
        DelayTime::create(0.3f), CallFunc::create([this] { playEffect(kJumpSound); }),
        DelayTime::create(0.3f), CallFunc::create([this] { playEffect(kJumpSound); })));
}

void GameKitoki03_05::detachSeeker() {
    // The seeker's end listener points back here; it must not outlive the step.
    if (_s.seekerSkeleton) _s.seekerSkeleton->setEndListener(nullptr);
    _s.seekerSkeleton = nullptr;
}

// --- steps 1 and 2: the activities -------------------------------------------------------------

void GameKitoki03_05::endFormat(GameFormatLayer* activity) {
    kit::endStep(
        _s.stepIndex, kSketch, _s.stepLayers[_s.stepIndex], activity, [this] { makeBg(); },
        [this](int last) {
            // The ending is set up before the last layer is removed and its slot cleared.
            endGame();
            _s.stepLayers[last]->removeFromParent();
            _s.stepLayers[last] = nullptr;
        },
        [this, activity] { callBack(activity, kHandOver); });
}

// --- call-back codes ---------------------------------------------------------------------------

void GameKitoki03_05::callBack(Node* node, int code) {
    switch (code) {
        case kHandOver: {
            // stepIndex is the incoming step here, so 1 slides layer 0 out and layer 1 in, and 2
            // does the same with layers 1 and 2. Another value has no such pair.
            if (!node || _s.stepIndex < 1 || _s.stepIndex > 2) return;
            // At step 1 the node is the hider; later it is the finished activity.
            if (_s.stepIndex != kFindHidden)
                if (auto* activity = dynamic_cast<GameFormatLayer*>(node)) activity->pauseBling();
            node->runAction(Sequence::create(DelayTime::create(1), RemoveSelf::create()));
            Node* out = _s.stepLayers[_s.stepIndex - 1];
            Node* in = _s.stepLayers[_s.stepIndex];
            // Worked out now and copied into the lambda, which runs later in the slide.
            bool leavingSeeker = _s.stepIndex == kFindHidden;
            kit::slidePhases(
                *this, out, in, kit::Slide(0, 0, 1), {},
                [this, out, leavingSeeker] {
                    // The listener comes off while the layer still holds the skeleton; both
                    // pointers are cleared before the layer goes.
                    if (leavingSeeker) {
                        detachSeeker();
                        _s.hider = nullptr;
                    }
                    out->removeFromParent();
                    // The slot is found by its pointer, so this does not depend on stepIndex at
                    // that moment.
                    for (auto*& layer : _s.stepLayers)
                        if (layer == out) layer = nullptr;
                },
                [this, in] { callBack(in, kEnableStep); });
            break;
        }
        // The node is the layer that has slid in. Without a layer or a tagged activity nothing is
        // enabled.
        case kEnableStep:
            if (auto* activity =
                    node ? node->getChildByTag<GameFormatLayer*>(kActivityTag) : nullptr)
                activity->setPlayEnable(true, true);
            break;
        case kCatchable:
            _s.isCatchable = true;
            break;
        case kEscaped:
            // Closes the chance to catch before the hider starts back.
            _s.isCatchable = false;
            if (_s.hider) _s.hider->setSpriteFrame("hiding_1_a_3.png");
            playEffect(kKitokiCry);
            // Played once on a track of its own, so its end reaches callBack with a number
            // different from the seeking loop's.
            if (_s.seekerSkeleton) _s.seekerSkeleton->setAnimation(kEscapeTrack, "3", false);
            break;
        case kSeekAgain:
            if (_s.seekerSkeleton) {
                // Clears what the last animation left in the pose before the seeking loop starts
                // again.
                _s.seekerSkeleton->setToSetupPose();
                _s.seekerSkeleton->setAnimation(kSeekTrack, "1", true);
            }
            runAction(Sequence::create(DelayTime::create(0.5f),
                                       CallFunc::create([this] { tuskoAppear(); })));
            break;
        case kHiderOnTop:
            // Moves the hider from z 0 to 2, in front of the hiding place and the seeker, which
            // are both at 1.
            if (_s.hider) _s.hider->setLocalZOrder(2);
            break;
        default:
            break;
    }
}

void GameKitoki03_05::endGame() {
    kit::endWithPicture(*this);
}

}  // namespace pn
