// Christmas picture and sticker game: four visits in shuffled order, each a picture phase (four
// touches on the marked parts of a picture made of skeleton parts) and a sticker phase (three
// stickers dragged onto their outlines), then a card.
#include "games/GameChristmasZubi.h"

#include <cstring>

#include "base/Log.h"
#include "core/Action.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrameCache.h"
#include "base/RandomShuffle.h"
#include "skeleton/SkeletonAnimation.h"
#include "widgets/BlingBling.h"
#include "widgets/MoveBackGround.h"

namespace pn {

namespace {  // --- numbers and tables of the game, once ----------------------------------------

// The assets' own spellings of the character keys.
const char* const kKeys[] = {"nerry", "wabo", "kitoki", "fimmy"};

// Index i means the same part in letters and z; the string's end stops the loop in makeFirstBg, so
// spare z entries are not read. The touch order comes from letters, not from touchable: for
// "cabdefg" with "adfg" the steps are a, d, f, g.
struct Picture {
    const char* letters;  // the parts in table order
    int z[7];             // drawing order of each part
    const char* touchable;
};
const Picture kPictures[] = {{"abcdefg", {0, 0, 0, 0, 0, 0, 0}, "bceg"},
                             {"abcdef", {0, 1, 0, 0, 2, 3}, "bcef"},
                             {"abcde", {0, 2, 1, 3, 4}, "bcde"},
                             {"cabdefg", {2, 1, 0, 1, 1, 3, 3}, "adfg"}};
// Character 2's part 4 idles on its own loop.
constexpr int kOwnIdleCharacter = 2, kOwnIdlePart = 4;

// A point or rectangle whose y is counted down from the top edge, or up from the bottom.
struct Place {
    float x, y;
    bool fromTop;
};
// The point is the lower left corner even when it is counted from the top: {140, 280, true} with
// height 280 spans 488 to 768 on a 768-high screen.
struct Region {
    Place at;
    float w, h;
};
// Indexed by character, then by step - 1. Regions of one character may overlap, like the last two
// of character 1, which share a corner; only the current step's region is tested.
const Region kRegions[4][4] = {{{{140, 280, true}, 235, 280},
                                {{555, 190, true}, 100, 120},
                                {{80, 500, true}, 200, 180},
                                {{150, 0, false}, 500, 300}},
                               {{{800, 300, true}, 230, 300},
                                {{590, 330, true}, 220, 150},
                                {{500, 0, false}, 500, 300},
                                {{500, 0, false}, 260, 250}},
                               {{{330, 170, true}, 200, 110},
                                {{80, 360, true}, 280, 180},
                                {{90, 500, true}, 350, 240},
                                {{520, 520, true}, 130, 100}},
                               {{{550, 160, true}, 250, 150},
                                {{775, 315, true}, 190, 260},
                                {{400, 460, true}, 330, 240},
                                {{810, 500, true}, 190, 180}}};
// The arrow for step 1, then after steps 1, 2 and 3.
const Place kArrows[4][4] = {
    {{255, 75, true}, {600, 40, true}, {175, 350, true}, {400, 460, true}},
    {{920, 55, true}, {685, 140, true}, {705, 370, true}, {570, 370, true}},
    {{430, 42, true}, {225, 160, true}, {275, 330, true}, {575, 400, true}},
    {{668, 42, true}, {875, 40, true}, {560, 190, true}, {905, 285, true}}};
// (character, step) at which the part of the step before idles on "3" rather than "1".
const std::pair<int, int> kIdleOnThree[] = {{0, 3}, {1, 2}, {2, 2}, {2, 4}, {3, 2}, {3, 4}};
// Character 2 at step 2 puts the part of step 1 back to z-order 0.
constexpr int kRestackCharacter = 2, kRestackStep = 2;

// Indexed like kOutlines by character, then by sticker, not from left to right: in the last row
// sticker 1 sits at x 714 and sticker 3 at 313.
const Place kPieces[4][3] = {{{368, 538, true}, {532, 512, true}, {721, 544, true}},
                             {{323, 538, true}, {526, 544, true}, {718, 551, true}},
                             {{312, 551, true}, {511, 544, true}, {714, 538, true}},
                             {{714, 538, true}, {519, 516, true}, {313, 551, true}}};
const Place kOutlines[4][3] = {{{762, 302, true}, {243, 259, true}, {512, 104, true}},
                               {{719, 302, true}, {278, 346, true}, {512, 104, true}},
                               {{512, 104, true}, {741, 346, true}, {299, 302, true}},
                               {{299, 302, true}, {737, 278, true}, {512, 111, true}}};
constexpr int kSnapTwinkleZ = 199;
// Seconds of the cross-fade between the phases; touches come back after the same time, so a change
// here moves both.
constexpr float kPhaseFade = 2;

Vec2 onScreen(const Place& p, float H) {
    return p.fromTop ? kit::fromTop(p.x, p.y) : Vec2(p.x, p.y);
}

// The step is the one now touched; the answer is for the part before it. Character 2 has entries
// for 2 and 4, so the parts of steps 1 and 3 idle on "3" and that of step 2 on "1".
bool idlesOnThree(int k, int step) {
    for (const auto& [ck, cs] : kIdleOnThree)
        if (ck == k && cs == step) return true;
    return false;
}

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

Scene* GameChristmasZubi::createScene() {
    return sceneOf<GameChristmasZubi>();
}

// Covers a game left in the middle of a picture, where neither makeFirstBg nor endGame has cut the
// listeners, which hold this.
GameChristmasZubi::~GameChristmasZubi() {
    forgetParts();
}

bool GameChristmasZubi::init() {
    if (!initFrame("christmasZubi_EN", {.itemSlots = kVisits})) return false;
    kit::listenForPlay(this);
    setPlayEnable(false);
    addGameSheet("data_item");
    addGameSheet("data_card");
    initOpeningScene(openingPicture(), getGameDirectory() + "samta_op_a");
    return true;
}

Node* GameChristmasZubi::openingPicture() const {
    return MoveBackGround::create((getGameDirectory() + "op.jpg").c_str(), false, 10);
}

// initGame makes the layers that makeFirstBg fills, and switches play off; so play goes on only at
// the end, when the picture can answer a touch.
void GameChristmasZubi::gameBegin() {
    playEffect(getGameDirectory() + "narr_01.mp3");
    initGame();
    makeFirstBg();
    setPlayEnable(true);
}

void GameChristmasZubi::initGame() {
    _s.keys.assign(std::begin(kKeys), std::end(kKeys));
    _s.stage = 1;
    // A shuffle of four different indices, so each character comes once. Stage counts from 1: with
    // {2, 0, 3, 1} stage 1 visits character 2 and stage 4 character 1.
    _s.visitOrder = {0, 1, 2, 3};
    randomShuffle(_s.visitOrder);
    setPlayEnable(false);
    _s.pictureLayer = Layer::create();
    _s.pictureLayer->setPosition(0, 0);
    addChild(_s.pictureLayer);
    _s.stickerLayer = Layer::create();
    _s.stickerLayer->setPosition(0, 0);
    addChild(_s.stickerLayer);
}

// Valid for stages 1 to 4 only. After the last card the stage is 5 and would ask for index 4, so
// key(), touchRegion and the scene builders must not run then.
int GameChristmasZubi::character() const {
    return _s.visitOrder.at(static_cast<size_t>(_s.stage - 1));
}

std::string GameChristmasZubi::key() const {
    return _s.keys.at(static_cast<size_t>(character()));
}

Rect GameChristmasZubi::touchRegion(int step) const {
    const Region& r = kRegions[character()][step - 1];
    Vec2 at = onScreen(r.at, visibleHeight());
    return Rect(at.x, at.y, r.w, r.h);
}

// Picture touches are compared in the coordinates touchLocation gives, sticker touches in the
// sticker layer's own. The stickers hang on the backdrop, not on the layer; the two agree because
// the backdrop's lower left corner is at (0, 0).
void GameChristmasZubi::playGame(PlayTouch kind) {
    if (_s.picturePhase)
        pictureTouch(kind, touchLocation());
    else
        stickerTouch(kind, _s.stickerLayer->convertToNodeSpace(touchLocation()));
}

// The parts' end listeners point back here: they must not outlive the picture.
void GameChristmasZubi::forgetParts() {
    for (auto* part : _s.activeParts)
        part->setEndListener(nullptr);
    _s.activeParts.clear();
}

void GameChristmasZubi::bounceArrow(const Vec2& at) {
    // The old jump is stopped before the arrow is moved, or the jumps would add up; each jump of
    // 10 points ends where it began, so the arrow keeps its place.
    _s.arrow->stopAllActions();
    _s.arrow->setPosition(at);
    _s.arrow->setVisible(true);
    _s.arrow->runAction(RepeatForever::create(JumpBy::create(0.5f, Vec2(0, 0), 10, 1)));
}

// --- phase 1: the picture ----------------------------------------------------------------------

void GameChristmasZubi::makeFirstBg() {
    // The old parts lose their listeners before the layer drops them. The old arrow goes with
    // them, so _s.arrow must not be used until the new one is made further down.
    forgetParts();
    _s.picturePhase = true;
    _s.step = 1;
    _s.pictureLayer->removeAllChildren();
    const std::string& dir = getGameDirectory();
    const int k = character();
    const std::string name = key();

    Sprite* back = kit::pictureOrEmpty(dir + name + "_bg.jpg");
    back->setAnchorPoint(Vec2(0, 0));
    back->setPosition(0, 0);
    _s.pictureLayer->addChild(back);

    const Picture& picture = kPictures[k];
    for (int i = 0; picture.letters[i]; ++i) {
        char letter = picture.letters[i];
        std::string base = dir + "santa_" + name + "_" + letter;
        auto* part = SkeletonAnimation::createWithJsonFile(base + ".json", base + ".atlas", 1.0f);
        if (!part) {
            log("picture part %s is missing; the picture goes on without it", base.c_str());
            continue;
        }
        part->setPosition(visibleWidth() / 2, visibleHeight() / 2);
        bool ownIdle = k == kOwnIdleCharacter && i == kOwnIdlePart;
        part->setAnimation(0, ownIdle ? "4" : "1", true);
        if (strchr(picture.touchable, letter)) {
            // Only the end of the touch animation's track moves the picture on; the end of a
            // cleared loop (track 0) or of any other track does nothing.
            part->setEndListener([this](TrackEntry* e) {
                if (e->getTrackIndex() == kTouchTrack) kitokiCallBack(kPartAnimated);
            });
            // Step n finds its part at index n - 1, so parts have to be added in the order of
            // touching.
            _s.activeParts.pushBack(part);
            part->setName("step" + std::to_string(_s.activeParts.size()));
        }
        back->addChild(part, picture.z[i]);
    }

    _s.arrow = kit::pictureOrEmpty(dir + "arrow.png");
    _s.pictureLayer->addChild(_s.arrow, kArrowZ);
    bounceArrow(onScreen(kArrows[k][0], visibleHeight()));
}

// Takes touch starts inside the current region only. Play goes off here and comes back in
// partAnimated, so a second touch cannot start the same step twice.
void GameChristmasZubi::pictureTouch(PlayTouch kind, const Vec2& at) {
    if (kind != PlayTouch::kBegan) return;
    if (!touchRegion(_s.step).containsPoint(at)) return;
    setPlayEnable(false);
    char name[256];
    snprintf(name, sizeof name, "%szubi_%s_%d.mp3", getGameDirectory().c_str(), key().c_str(),
             _s.step);
    playEffect(name);
    kitokiCallBack(kPartTouched);
}

// Null when the step has no part. Step 0 would become a huge index and also give null.
static SkeletonAnimation* partOfStep(const RefVector<SkeletonAnimation>& parts, int step) {
    size_t i = static_cast<size_t>(step - 1);
    return i < parts.size() ? parts.at(i) : nullptr;
}

void GameChristmasZubi::partTouched() {
    _s.arrow->stopAllActions();
    _s.arrow->setVisible(false);
    const int k = character();
    // partAnimated leaves the touched part as its animation ended; it returns to a loop only here,
    // at the next touch. The pose is reset first, because a Spine animation changes only what it
    // has keys for.
    if (_s.step > 1) {
        if (SkeletonAnimation* before = partOfStep(_s.activeParts, _s.step - 1)) {
            before->setToSetupPose();
            before->clearTracks();
            before->setAnimation(0, idlesOnThree(k, _s.step) ? "3" : "1", true);
            // Part b starts at z-order 2, above c at 1. At 0 it lies below c, the part that moves
            // at step 2.
            if (k == kRestackCharacter && _s.step == kRestackStep) before->setLocalZOrder(0);
        }
    }
    SkeletonAnimation* part = partOfStep(_s.activeParts, _s.step);
    if (!part) {
        // A missing part cannot play: the picture moves on as if it had.
        kit::after(this, 0, [this] { kitokiCallBack(kPartAnimated); });
        return;
    }
    part->setToSetupPose();
    part->clearTracks();
    // Played once. When this track ends, the listener set in makeFirstBg sends kPartAnimated,
    // which moves the game on.
    part->setAnimation(kTouchTrack, "2", false);
}

void GameChristmasZubi::partAnimated() {
    // The arrow index is read before the step goes up: after step 1 it is 1, the place for step 2.
    // After the last step play stays off until the stickers have faded in.
    if (_s.step < kSteps) {
        bounceArrow(onScreen(kArrows[character()][_s.step], visibleHeight()));
        ++_s.step;
        setPlayEnable(true);
        return;
    }
    // The wait lets the part's end listener return before kPictureDone clears that part's tracks.
    kit::after(this, 0.1f, [this] { kitokiCallBack(kPictureDone); });
}

// --- phase 2: the stickers ---------------------------------------------------------------------

void GameChristmasZubi::makeSecondBg() {
    const std::string& dir = getGameDirectory();
    // Only the first visit has this narration. The stickers fade in from 3 s to 5 s after this
    // call, so it starts in the middle of the fade.
    if (_s.stage == 1) playEffectDelayed(dir + "narr_02.mp3", 4);
    _s.picturePhase = false;
    _s.stickers = 0;
    _s.drag.release();
    _s.stickerLayer->removeAllChildren();
    // The three lists run in step: index i is one sticker as the piece in the row, its outline and
    // the copy that is dragged.
    _s.pieces.clear();
    _s.outlines.clear();
    _s.copies.clear();

    const int k = character();
    const std::string name = key();
    const float H = visibleHeight();
    Sprite* back = kit::pictureOrEmpty(dir + name + "_sticker_bg.jpg");
    back->setAnchorPoint(Vec2(0, 0));
    back->setPosition(0, 0);
    back->setOpacity(0);
    _s.stickerLayer->addChild(back);
    for (int i = 0; i < kStickers; ++i) {
        std::string n = std::to_string(i + 1);
        Sprite* piece = kit::frameOrEmpty(name + "_a_" + n + ".png");
        piece->setPosition(onScreen(kPieces[k][i], H));
        piece->setTag(kToPlace);
        piece->setName("piece" + n);
        piece->setOpacity(0);
        back->addChild(piece);
        _s.pieces.pushBack(piece);
    }
    for (int i = 0; i < kStickers; ++i) {
        std::string n = std::to_string(i + 1);
        Sprite* outline = kit::frameOrEmpty(name + "_c_" + n + ".png");
        outline->setName("outline" + n);
        outline->setPosition(onScreen(kOutlines[k][i], H));
        outline->setOpacity(0);
        back->addChild(outline);
        _s.outlines.pushBack(outline);
    }
    for (int i = 0; i < kStickers; ++i) {
        Sprite* copy = kit::frameOrEmpty(name + "_b_" + std::to_string(i + 1) + ".png");
        copy->setVisible(false);
        // z-order 2 keeps a dragged copy above pieces, outlines and copies already placed.
        back->addChild(copy, 2);
        _s.copies.pushBack(copy);
    }
}

void GameChristmasZubi::stickerTouch(PlayTouch kind, const Vec2& at) {
    switch (kind) {
        case PlayTouch::kBegan: {
            // Placed pieces have another tag and cannot be picked again. The index picked also
            // finds the copy, which takes the hidden piece's place under the finger.
            int i = _s.drag.pick(_s.pieces, at, [](Node* p) { return p->getTag() == kToPlace; });
            if (i < 0) return;
            _s.drag.piece()->setVisible(false);
            playEffect(getGameDirectory() + "snd1.mp3");
            Sprite* copy = _s.copies.at(static_cast<size_t>(i));
            copy->setVisible(true);
            copy->setPosition(at);
            return;
        }
        case PlayTouch::kMoved: {
            if (!_s.drag.isHolding()) return;
            size_t i = static_cast<size_t>(_s.drag.held());
            _s.copies.at(i)->setPosition(at);
            // Only its own outline takes a sticker, and as soon as the finger is near it.
            if (_s.outlines.at(i)->getPosition().distance(at) <= kSnapReach) snapSticker(i);
            return;
        }
        case PlayTouch::kEnded:
        case PlayTouch::kCancelled:
            // A snap has already released the sticker, so one still held here was let go away from
            // its outline, whether the touch ended or was cancelled.
            if (_s.drag.isHolding()) letGoSticker();
            return;
    }
}

void GameChristmasZubi::snapSticker(size_t i) {
    Sprite* outline = _s.outlines.at(i);
    outline->setVisible(false);
    Size size = outline->getContentSize();
    if (auto* twinkle = BlingBling::create(size, BlingBling::kTwinkle, 1.0f, 0, true)) {
        twinkle->setAnchorPoint(Vec2(0.5f, 0.5f));
        // The twinkle is added to the game, not to the backdrop, so the outline's position goes
        // through world coordinates.
        twinkle->setPosition(
            convertToNodeSpace(outline->getParent()->convertToWorldSpace(outline->getPosition())));
        twinkle->setOpacity(0);
        addChild(twinkle, kSnapTwinkleZ);
        twinkle->runAction(Sequence::create(DelayTime::create(1), FadeIn::create(0),
                                            DelayTime::create(2), RemoveSelf::create()));
    }
    _s.pieces.at(i)->setTag(kPlaced);
    Sprite* copy = _s.copies.at(i);
    copy->setPosition(outline->getPosition());
    // Back down from 2, so that the next copy is dragged over it.
    copy->setLocalZOrder(0);
    // Ends the hold in mid-touch: further moves and the end of this touch find nothing held.
    _s.drag.release();
    if (++_s.stickers == kStickers) {
        setPlayEnable(false);
        kit::after(this, 1, [this] { kitokiCallBack(kCardWon); });
    }
}

// Let go away from its outline: the piece is back in the row at once, without a sound.
void GameChristmasZubi::letGoSticker() {
    size_t i = static_cast<size_t>(_s.drag.release());
    _s.pieces.at(i)->setVisible(true);
    _s.copies.at(i)->setVisible(false);
}

// --- the sequence ------------------------------------------------------------------------------

void GameChristmasZubi::kitokiCallBack(int code) {
    // One visit runs kPartTouched and kPartAnimated once per step, then kPictureDone, kToStickers
    // and kCardWon; then kToPicture opens the next, or endGame follows. The waits scheduled here
    // run with play off.
    switch (code) {
        case kPartTouched:
            partTouched();
            return;
        case kPartAnimated:
            partAnimated();
            return;
        case kPictureDone: {
            // No later touch will reset the last part, so it is done here; it loops "3" while the
            // picture waits 3 s and fades.
            if (SkeletonAnimation* last = _s.activeParts.back()) {
                last->setToSetupPose();
                last->clearTracks();
                last->setAnimation(0, "3", true);
            }
            playEffect(getGameDirectory() + "zubi_" + key() + "_5.mp3");
            makeSecondBg();
            // True hides, false shows. With 0 seconds the sticker scene vanishes at once, while
            // the picture stays for 3 s more.
            fadeAll(_s.stickerLayer, true, 0);
            kit::after(this, 3, [this] { kitokiCallBack(kToStickers); });
            return;
        }
        case kToStickers:
            fadeAll(_s.pictureLayer, true, kPhaseFade);
            fadeAll(_s.stickerLayer, false, kPhaseFade);
            kit::after(this, kPhaseFade, [this] { setPlayEnable(true); });
            return;
        case kCardWon: {
            // Every card of this game is item 0, so its card sound is card_0 each time.
            showGetItemPopup(SpriteFrameCache::getInstance()->getSpriteFrameByName(key() + ".png"),
                             0);
            // The card above needs the old stage, since key() follows it. After the fourth card
            // the stage is 5, and the return below keeps makeFirstBg from asking for a fifth
            // character.
            ++_s.stage;
            if (_s.stage > getItemSlotCount()) {
                kit::after(this, 3, [this] { endGame(); });
                return;
            }
            // The next picture is built and hidden at once; the finished stickers stay in view for
            // 3 s until kToPicture fades between them.
            makeFirstBg();
            fadeAll(_s.pictureLayer, true, 0);
            kit::after(this, 3, [this] { kitokiCallBack(kToPicture); });
            return;
        }
        case kToPicture:
            fadeAll(_s.pictureLayer, false, kPhaseFade);
            fadeAll(_s.stickerLayer, true, kPhaseFade);
            kit::after(this, kPhaseFade, [this] { setPlayEnable(true); });
            return;
        default:
            return;
    }
}

void GameChristmasZubi::endGame() {
    // The lists and the arrow are dropped before the layers that hold their nodes go. The ending
    // gets its own openingPicture, since each call creates a new one.
    forgetParts();
    _s.pieces.clear();
    _s.copies.clear();
    _s.outlines.clear();
    _s.drag.release();
    _s.arrow = nullptr;
    if (_s.pictureLayer) _s.pictureLayer->removeFromParent();
    if (_s.stickerLayer) _s.stickerLayer->removeFromParent();
    _s.pictureLayer = nullptr;
    _s.stickerLayer = nullptr;
    initEndingScene(Sprite::create(getGameDirectory() + "ed.jpg"), openingPicture(),
                    getGameDirectory() + "samta_op_a");
}

}  // namespace pn
