// Cookie sharing and adding game: the sharing phase (cookies from the tray onto two plates until
// each holds the same share), then the adding phase (three sums, answered with picture buttons).
#include "games/GameZubi01_08.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/Action.h"
#include "nodes/SpriteFrameCache.h"
#include "base/RandomShuffle.h"
#include "widgets/BlingBling.h"
#include "widgets/ToolTipNode.h"

namespace pn {

namespace {  // --- numbers and tables of the game, once ----------------------------------------

// Shared by the two bottom strips, one per phase layer. The tray cookies and the answer buttons
// have their centres at y 57, half of 114, so they sit midway up the strip.
constexpr float kStripHeight = 114;
constexpr uint8_t kStripOpacity = 100;
constexpr float kCookieY = 57;

// One of the two sharers with its plate. The fromTop fields go through kit::fromTop when the layer
// is built, while the drop rectangle is compared directly with world coordinates in dropCookie, so
// the two kinds of numbers cannot be swapped.
struct Side {
    const char* character;  // skeleton stem
    const char* key;        // voice
    Vec2 fromTop;           // character: x, and y below the top edge
    const char* plate;
    Vec2 plateFromTop;
    Rect drop;  // where a cookie lands on this plate (absolute)
};
// The index is the side used throughout: counts, plates and characters follow the same order. The
// drop areas span x 200 to 440 and 590 to 830, so they never overlap and a point matches one side
// at most.
const Side kSides[2] = {
    {"1_a", "kitoki", {319, 269}, "1_d_1.png", {321, 416}, Rect(200, 150, 240, 350)},
    {"1_b", "tusko", {710, 271}, "1_d_2.png", {717, 416}, Rect(590, 150, 240, 350)},
};
// Where the n-th cookie lies on a plate (x, and y below the plate's top), by share size 2 to 4.
const std::vector<Vec2> kOnPlate[3] = {
    {{88, 56}, {147, 56}},
    {{58, 56}, {117, 56}, {176, 56}},
    {{103, 33}, {75, 80}, {163, 33}, {134, 80}},
};
// Columns for the first addend, the second addend and the sum. Each digit shares its picture's x,
// 133 below it.
const float kPictureXs[3] = {380, 618, 849};
constexpr float kPictureFromTop = 221, kDigitFromTop = 354;
const float kButtonXs[4] = {315, 451, 587, 723};
constexpr float kButtonY = 57;

// A name missing from the cache leaves the sprite with the frame it had, so a reused sprite would
// go on showing the previous question's picture.
void showFrame(Sprite* sprite, const std::string& name) {
    if (auto* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(name))
        sprite->setSpriteFrame(frame);
}

// Returns null when the skeleton cannot be created. The pointer is stored as it is, which is why
// loop, playThenIdle and the direct uses of a figure test for null first.
SkeletonAnimation* figureAt(Node* layer, const std::string& stem, const Vec2& at, int z) {
    auto* figure = SkeletonAnimation::createWithJsonFile(stem + ".json", stem + ".atlas", 1.0f);
    if (!figure) return nullptr;
    figure->setPosition(at);
    // Back to its setup pose whenever an animation ends.
    figure->setEndListener([figure](TrackEntry*) { figure->setToSetupPose(); });
    layer->addChild(figure, z);
    return figure;
}

// Plays `name` once (`times` times over), then loops "1".
void playThenIdle(SkeletonAnimation* figure, const char* name, int times = 1) {
    // setAnimation replaces whatever track 0 is doing, and each addAnimation queues behind it.
    // With times = 3 the named animation is set once and queued twice, then "1" loops until
    // something replaces it.
    if (!figure) return;
    figure->setAnimation(0, name, false);
    for (int i = 1; i < times; ++i)
        figure->addAnimation(0, name, false);
    figure->addAnimation(0, "1", true);
}

void loop(SkeletonAnimation* figure, const char* name) {
    if (figure) figure->setAnimation(0, name, true);
}

LayerColor* strip(Node* layer, float width) {
    // W wide along the bottom edge (centred on W/2).
    auto* s = LayerColor::create(Color4B(0, 0, 0, 255), width, kStripHeight);
    s->setPosition(0, 0);
    s->setOpacity(kStripOpacity);
    layer->addChild(s, 2, GameZubi01_08::kStripTag);
    return s;
}

}  // namespace

// The sums a question can ask, built once on first use. Both addends are at least 1 and the total
// is at most 6, which gives 5 + 4 + 3 + 2 + 1 = 15 ordered pairs; 2 + 3 and 3 + 2 count
// separately. The limit of 6 matches the numbers makeAnswer chooses from.
const std::vector<GameZubi01_08::Fact>& GameZubi01_08::facts() {
    static const std::vector<Fact> all = [] {
        std::vector<Fact> f;
        for (int a = 1; a <= 5; ++a)
            for (int b = 1; a + b <= 6; ++b)
                f.push_back({a, b});
        return f;
    }();
    return all;
}

// --- set-up ------------------------------------------------------------------------------------

Scene* GameZubi01_08::createScene() {
    return sceneOf<GameZubi01_08>();
}

bool GameZubi01_08::init() {
    if (!initFrame("Zubi01_08_EN")) return false;
    addGameSheet("game_cookie_img");
    // A touch is kept only when its start took a cookie or a button.
    kit::PlayListen how;
    how.swallow = false;
    how.claimed = [this] { return holdsSomething(); };
    kit::listenForPlay(this, how);
    initOpeningScene(nullptr, "");
    return true;
}

void GameZubi01_08::gameBegin() {
    initGame();
}

// Builds both phases up front and leaves the adding layer one screen width to the right, ready for
// endSharing to slide it in. The first question is therefore already prepared while the cookies
// are being shared.
void GameZubi01_08::initGame() {
    _s.questionNumber = 0;
    _s.narrationId = _s.helloId = -1;
    // A shuffled order of picture kinds. Each question takes the next entry, so three questions in
    // a row show three different kinds.
    _s.kinds = {1, 2, 3};
    randomShuffle(_s.kinds);
    buildSharing();
    _s.tooltip = ToolTipNode::create();
    _s.tooltip->setString(text("tooltip1"));
    addChild(_s.tooltip, 2);
    buildAdding();
    // Must come before dealCookies. makeQuestion ends up setting the phase to kAnswering through
    // makeAnswer, and dealCookies then sets it to kSharing; the other way round the game would
    // start by waiting for an answer.
    makeQuestion();
    dealCookies();

    for (int side = 0; side < 2; ++side) {
        _s.plates[side]->removeAllChildren();
        loop(_s.characters[side], "1");
    }
    if (_s.figure) _s.figure->clearTracks();
    _s.sharingLayer->setPosition(0, 0);
    _s.addingLayer->setPosition(visibleWidth(), 0);
    _s.strips[0]->setOpacity(kStripOpacity);
    // makeQuestion has just started a fade on this strip. Without stopping it, the running action
    // would overwrite the zero opacity and bring the strip up during the sharing phase.
    _s.strips[1]->stopAllActions();
    _s.strips[1]->setOpacity(0);
    fadeAll(_s.tooltip, false, 0);
    // The answers wait for the adding phase, whatever the first question started.
    for (auto* button : _s.buttons) {
        button->stopAllActions();
        button->setOpacity(0);
        for (auto* picture : button->getChildren()) {
            picture->stopAllActions();
            static_cast<Sprite*>(picture)->setOpacity(0);
        }
    }
    setPlayEnable(true);
    playEffectDelayed(getGameDirectory() + "narr_1.mp3", 1);
}

// Draw order matters here: characters at 1 stand behind the table and plates at 2, tray cookies
// lie at 3, and the dragged copy goes to 4 so it passes over everything else.
void GameZubi01_08::buildSharing() {
    const float H = visibleHeight();
    const std::string& dir = getGameDirectory();
    _s.sharingLayer = Layer::create();
    addChild(_s.sharingLayer, 0);
    Sprite* back = kit::pictureOrEmpty(dir + "1_back.jpg");
    back->setPosition(visibleWidth() / 2, H / 2);
    _s.sharingLayer->addChild(back);
    for (int side = 0; side < 2; ++side) {
        const Side& s = kSides[side];
        _s.characters[side] =
            figureAt(_s.sharingLayer, dir + s.character, kit::fromTop(s.fromTop.x, s.fromTop.y), 1);
    }
    Sprite* table = kit::frameOrEmpty("1_c.png");
    table->setPosition(kit::fromTop(512, 491));
    _s.sharingLayer->addChild(table, 2);
    for (int side = 0; side < 2; ++side) {
        const Side& s = kSides[side];
        _s.plates[side] = kit::frameOrEmpty(s.plate);
        _s.plates[side]->setPosition(kit::fromTop(s.plateFromTop.x, s.plateFromTop.y));
        _s.sharingLayer->addChild(_s.plates[side], 2, side == 0 ? kLeftPlateTag : kRightPlateTag);
    }
    _s.strips[0] = strip(_s.sharingLayer, visibleWidth());
}

void GameZubi01_08::buildAdding() {
    const float H = visibleHeight();
    const std::string& dir = getGameDirectory();
    _s.addingLayer = Layer::create();
    addChild(_s.addingLayer, 1);
    Sprite* back = kit::pictureOrEmpty(dir + "2_back.jpg");
    back->setPosition(visibleWidth() / 2, H / 2);
    _s.addingLayer->addChild(back);
    for (int i = 0; i < 3; ++i) {
        _s.pictures[i] = Sprite::create();
        _s.pictures[i]->setPosition(kit::fromTop(kPictureXs[i], kPictureFromTop));
        _s.addingLayer->addChild(_s.pictures[i]);
        _s.digits[i] = Sprite::create();
        _s.digits[i]->setScale(1.5f);
        _s.digits[i]->setPosition(kit::fromTop(kPictureXs[i], kDigitFromTop));
        _s.pictures[i]->setUserData(_s.digits[i]);
        _s.addingLayer->addChild(_s.digits[i]);
    }
    // The third digit is the answer itself, so it stays hidden until answerRight fades it in.
    _s.digits[2]->setOpacity(0);
    _s.strips[1] = strip(_s.addingLayer, visibleWidth());
    _s.buttons.clear();
    for (float x : kButtonXs) {
        Sprite* button = kit::frameOrEmpty("2_b_2.png");
        button->setPosition(x, kButtonY);
        auto* picture = Sprite::create();
        picture->setScale(0.6f);
        picture->setPosition(button->getContentSize().width / 2,
                             button->getContentSize().height / 2);
        // The picture has to be the button's first child, because makeAnswer changes the frame of
        // child 0.
        button->addChild(picture);
        _s.addingLayer->addChild(button, 2);
        _s.buttons.pushBack(button);
    }
    _s.figure = figureAt(_s.addingLayer, dir + "2_a", kit::fromTop(135, 280), 2);
    _s.wrongMark = kit::frameOrEmpty("x.png");
    _s.wrongMark->setOpacity(0);
    _s.wrongMark->setScale(0.6f);
    _s.addingLayer->addChild(_s.wrongMark, 3);
}

// Routes a touch by phase and converts it to the space of the layer concerned, so the bounding
// boxes there can be tested directly. A held cookie keeps its touch in shareTouch whatever the
// phase. In the blocked phase touches reach answerTouch, which picks up nothing unless the phase
// is kAnswering.
void GameZubi01_08::playGame(PlayTouch kind) {
    if (!_s.sharingLayer) return;  // the ending: both layers are gone
    if (_s.phase == kSharing || _s.dragCopy)
        shareTouch(kind, _s.sharingLayer->convertToNodeSpace(touchLocation()));
    else
        answerTouch(kind, _s.addingLayer->convertToNodeSpace(touchLocation()));
}

// --- phase 1: sharing --------------------------------------------------------------------------

void GameZubi01_08::dealCookies() {
    // The share per plate, 2 to 4. It also sets the number of cookies, 2 * k, and selects the
    // layout kOnPlate[k - 2].
    _s.k = 2 + static_cast<int>(lrand48() % 3);
    _s.counts[0] = _s.counts[1] = 0;
    _s.rightAnswers = 0;
    _s.phase = kSharing;
    for (auto* cookie : _s.cookies)
        cookie->removeFromParent();
    _s.cookies.clear();
    kit::Pulse beat(0, 1.2f);
    beat.beat = 0.2f;
    for (int i = 0; i < 2 * _s.k; ++i) {
        Sprite* cookie = kit::frameOrEmpty("1_f_1.png");
        // Keeps the row centred on x = 515.5 for each share size. With k = 2 the four cookies take
        // places 2 to 5, x = 355 to 676; with k = 4 the eight take places 0 to 7, x = 141 to 890.
        cookie->setPosition(141 + 107.0f * static_cast<float>(i + 4 - _s.k), kCookieY);
        cookie->setTag(kCookieTag);
        _s.sharingLayer->addChild(cookie, 3);
        kit::pulse(cookie, i, beat);
        _s.cookies.pushBack(cookie);
    }
}

void GameZubi01_08::shareTouch(PlayTouch kind, const Vec2& at) {
    switch (kind) {
        case PlayTouch::kBegan: {
            // One cookie at a time: a second pick-up would overwrite heldCookie and dragCopy and
            // leave the first cookie hidden.
            if (_s.phase != kSharing || holdsSomething()) return;
            int i = 0;
            for (auto* cookie : _s.cookies) {
                if (cookie->isVisible() && cookie->getBoundingBox().containsPoint(at)) break;
                ++i;
            }
            // The loop stopped at the index of the touched cookie; reaching the size means the
            // touch hit none.
            if (i == static_cast<int>(_s.cookies.size())) return;
            Sprite* cookie = _s.cookies.at(static_cast<size_t>(i));
            _s.heldCookie = i;
            // The cookie is hidden, not removed, so its index stays valid and its position remains
            // the origin of the drag. An enlarged copy follows the finger in its place.
            cookie->setVisible(false);
            _s.dragCopy = kit::frameOrEmpty("1_f_1.png");
            _s.dragCopy->setScale(1.4f);
            _s.dragCopy->setPosition(cookie->getPosition());
            _s.sharingLayer->addChild(_s.dragCopy, 4);
            _s.touchStart = at;
            playEffect(getGameDirectory() + "snd_pickup.mp3");
            return;
        }
        case PlayTouch::kMoved:
            // Moves the copy by the finger's travel since the start, so it does not jump to centre
            // itself under the finger. A cookie at (355, 57) grabbed at (365, 60) and moved to
            // (465, 260) puts the copy at (455, 257).
            if (_s.dragCopy)
                _s.dragCopy->setPosition(
                    _s.cookies.at(static_cast<size_t>(_s.heldCookie))->getPosition() + at -
                    _s.touchStart);
            return;
        case PlayTouch::kEnded:
            if (_s.dragCopy) dropCookie();
            return;
        // Puts the cookie back in the tray without counting it or judging where the finger was.
        case PlayTouch::kCancelled:
            if (!_s.dragCopy) return;
            _s.cookies.at(static_cast<size_t>(_s.heldCookie))->setVisible(true);
            _s.dragCopy->removeFromParent();
            _s.dragCopy = nullptr;
            _s.heldCookie = -1;
            return;
    }
}

// Decides by the centre of the dragged copy, not by the finger. A plate with room takes the
// cookie; a full plate refuses it with a cry; a drop outside both areas just returns it to the
// tray.
void GameZubi01_08::dropCookie() {
    Vec2 at = _s.sharingLayer->convertToWorldSpace(_s.dragCopy->getPosition());
    int side = -1;
    for (int s = 0; s < 2; ++s)
        if (kSides[s].drop.containsPoint(at)) side = s;
    // Use this pointer only in the branch that returns the cookie. putOnPlate removes the sprite
    // from both its layer and the list, so it may no longer exist afterwards.
    Sprite* cookie = _s.cookies.at(static_cast<size_t>(_s.heldCookie));
    if (side >= 0 && _s.counts[side] < _s.k) {
        putOnPlate(side);
    } else {
        if (side >= 0) {
            playEffect(kit::voice(*this, kSides[side].key, "cry"));
            playThenIdle(_s.characters[side], "3");
        }
        cookie->setVisible(true);
    }
    _s.dragCopy->removeFromParent();
    _s.dragCopy = nullptr;
    _s.heldCookie = -1;
    // There are exactly 2 * k cookies and neither plate accepts more than k, so this holds once
    // the tray is empty.
    if (_s.counts[0] == _s.k && _s.counts[1] == _s.k) endSharing();
}

// Needs heldCookie to be valid and the plate to hold fewer than k cookies, both ensured by
// dropCookie. Erasing shifts the later indices, so heldCookie is stale until dropCookie resets it.
void GameZubi01_08::putOnPlate(int side) {
    playEffect(kit::voice(*this, kSides[side].key, "smile"));
    playThenIdle(_s.characters[side], "2");
    Sprite* cookie = _s.cookies.at(static_cast<size_t>(_s.heldCookie));
    cookie->removeFromParent();
    _s.cookies.erase(static_cast<size_t>(_s.heldCookie));
    Sprite* plate = _s.plates[side];
    // The count before this cookie is its place in the layout. The second cookie of a share of 3
    // gets kOnPlate[1][1] = (117, 56), and its y is then measured down from the plate's top.
    const Vec2& place = kOnPlate[_s.k - 2].at(static_cast<size_t>(_s.counts[side]));
    Sprite* small = kit::frameOrEmpty("1_f_1.png");
    small->setScale(0.7f);
    small->setPosition(place.x, plate->getContentSize().height - place.y);
    plate->addChild(small);
    small->runAction(EaseElasticOut::create(ScaleTo::create(0.4f, 0.55f)));
    ++_s.counts[side];
}

void GameZubi01_08::endSharing() {
    for (const Side& s : kSides)
        playEffect(kit::voice(*this, s.key, "thanks"));
    for (auto* who : _s.characters)
        loop(who, "2");
    // Blocks input during the celebration and the slide; nextScene opens it again by setting
    // kAnswering.
    _s.phase = kBlocked;
    fadeAll(_s.tooltip, true, 0.5f);
    _s.strips[0]->runAction(FadeTo::create(0.5f, 0));
    for (auto* plate : _s.plates) {
        Vec2 home = plate->getPosition();
        // Both jumps end where the plate already stands, so it hops 20 high, then 10, and does not
        // drift.
        plate->runAction(
            Sequence::create(JumpTo::create(0.5f, home, 20, 1), JumpTo::create(0.3f, home, 10, 1)));
    }
    kit::Celebration how(-1, 1);
    kit::celebrate(*this, _s.sharingLayer, how);
    kit::slidePhases(*this, _s.sharingLayer, _s.addingLayer, kit::Slide(0, 4, 1), nullptr, nullptr,
                     [this] { nextScene(); });
}

// --- phase 2: adding ---------------------------------------------------------------------------

void GameZubi01_08::nextScene() {
    _s.phase = kAnswering;
    _s.tooltip->setString(text("tooltip2"));
    fadeAll(_s.tooltip, true, 0);
    if (_s.figure) {
        _s.figure->setToSetupPose();
        loop(_s.figure, "1");
    }
    for (auto* who : _s.characters)
        if (who) who->clearTracks();
    fadeAll(_s.tooltip, false, 0.5f);
    _s.strips[1]->runAction(FadeTo::create(0.5f, kStripOpacity));
    fadeAnswers(true, 0.5f);
    _s.narrationId = playEffectNew(getGameDirectory() + "narr_2.mp3", false);
    Action* talk = kit::after(this, 2.5f, [this] { playZubiSnd(); });
    // The tag lets stopTalk cancel the greeting if the child answers before the 2.5 seconds are
    // over.
    talk->setTag(kTalkActionTag);
}

// Silences the talk and also cancels a greeting that has not started yet; otherwise it could sound
// over the spoken sum in answerRight. The ids return to -1, their value at the start of the game.
void GameZubi01_08::stopTalk() {
    stopActionByTag(kTalkActionTag);
    stopEffectNew(_s.narrationId);
    stopEffectNew(_s.helloId);
    _s.narrationId = _s.helloId = -1;
}

void GameZubi01_08::playZubiSnd() {
    stopTalk();
    // Stored after stopTalk, which would reset it to -1.
    _s.helloId = playEffectNew(getGameDirectory() + "snd_zubi_hello.mp3", false);
}

// Fades each picture alongside its button rather than relying on the button's opacity to reach its
// child.
void GameZubi01_08::fadeAnswers(bool in, float duration) {
    for (auto* button : _s.buttons) {
        // The cast gives both branches one type, since FadeIn and FadeOut pointers do not convert
        // to each other.
        button->runAction(in ? static_cast<Action*>(FadeIn::create(duration))
                             : FadeOut::create(duration));
        for (auto* picture : button->getChildren())
            picture->runAction(in ? static_cast<Action*>(FadeIn::create(duration))
                                  : FadeOut::create(duration));
    }
}

// Sets up the next sum and then counts it, so while a question is on screen questionNumber is one
// ahead. The first question uses kinds[0] and leaves the number at 1, which is why the answer
// methods subtract 1 to find its kind.
void GameZubi01_08::makeQuestion() {
    const int t = _s.kinds.at(static_cast<size_t>(_s.questionNumber % kQuestions));
    // Drawn afresh each time with no memory of earlier draws, so the same sum can come up twice in
    // a game.
    _s.fact = static_cast<int>(lrand48() % static_cast<long>(facts().size()));
    const Fact& f = currentFact();
    showFrame(_s.pictures[0], kit::numbered("2_c_%d_%d.png", t, f.a));
    showFrame(_s.pictures[1], kit::numbered("2_c_%d_%d.png", t, f.b));
    showFrame(_s.pictures[2], "2_c_4.png");
    showFrame(_s.digits[0], kit::numbered("2_d_%d.png", f.a));
    showFrame(_s.digits[1], kit::numbered("2_d_%d.png", f.b));
    showFrame(_s.digits[2], kit::numbered("2_d_%d.png", f.sum()));
    // After a right answer this digit is still showing the previous sum; it must be hidden before
    // the new question appears.
    _s.digits[2]->stopAllActions();
    _s.digits[2]->setOpacity(0);
    // Only what the question shows fades in: the sum's digit waits for the answer, the wrong
    // mark for a wrong one.
    for (Sprite* shown :
         {_s.pictures[0], _s.pictures[1], _s.pictures[2], _s.digits[0], _s.digits[1]})
        shown->runAction(FadeIn::create(0.5f));
    _s.strips[1]->runAction(FadeTo::create(0.5f, kStripOpacity));
    fadeAnswers(true, 0.5f);
    makeAnswer(t, _s.fact);
    // Skipped for the first question, which is made while the sharing phase is being set up.
    if (_s.questionNumber > 0) playEffect(getGameDirectory() + "snd_zubi_hello.mp3");
    ++_s.questionNumber;
}

// Gives the four buttons four different numbers, one of them the sum, and opens the phase for
// answers. Called for a new question and again after a wrong answer, when the same sum gets a new
// arrangement.
void GameZubi01_08::makeAnswer(int kind, int fact) {
    _s.phase = kAnswering;
    const int c = facts().at(static_cast<size_t>(fact)).sum();
    const size_t r = static_cast<size_t>(lrand48() % 4);
    std::vector<int> numbers = {1, 2, 3, 4, 5, 6};
    randomShuffle(numbers);
    size_t next = 0;
    for (size_t slot = 0; slot < _s.buttons.size(); ++slot) {
        int value = c;
        if (slot != r) {
            // Skips the sum so it appears on one button only. With c = 5, r = 1 and numbers 3, 5,
            // 1, 6, 2, 4 the buttons show 3, 5, 1, 6. The sum occurs once in the list, so one skip
            // is enough, and at most four of the six entries are used.
            if (numbers[next] == c) ++next;
            value = numbers[next++];
        }
        Sprite* button = _s.buttons.at(slot);
        // The tag carries the button's number, and answerTouch compares it with the sum to judge
        // the answer.
        button->setTag(value);
        button->setName(slot == r ? kAnswerName : kChoiceName);
        if (!button->getChildren().empty())
            showFrame(static_cast<Sprite*>(button->getChildren().at(0)),
                      kit::numbered("2_c_%d_%d.png", kind, value));
    }
}

void GameZubi01_08::answerTouch(PlayTouch kind, const Vec2& at) {
    switch (kind) {
        case PlayTouch::kBegan:
            if (_s.phase != kAnswering || holdsSomething()) return;
            for (auto* button : _s.buttons) {
                if (button->getBoundingBox().containsPoint(at)) {
                    _s.heldButton = button;
                    button->setScale(1.1f);
                    return;
                }
            }
            return;
        case PlayTouch::kMoved:
            if (!_s.heldButton) return;
            // Back to normal size before measuring, because the bounding box grows with the scale.
            // Testing the enlarged box would make the button let go later than it takes hold.
            _s.heldButton->setScale(1.0f);
            _s.heldButton->setScale(_s.heldButton->getBoundingBox().containsPoint(at) ? 1.1f
                                                                                      : 1.0f);
            return;
        case PlayTouch::kEnded: {
            Sprite* button = _s.heldButton;
            if (!button) return;
            button->setScale(1.0f);
            _s.heldButton = nullptr;
            // Letting go outside the button withdraws the choice. The phase is checked again
            // because it may have changed since the touch began.
            if (!button->getBoundingBox().containsPoint(at) || _s.phase != kAnswering) return;
            if (button->getTag() == currentFact().sum())
                answerRight();
            else
                answerWrong(button);
            return;
        }
        case PlayTouch::kCancelled:
            if (!_s.heldButton) return;
            _s.heldButton->setScale(1.0f);
            _s.heldButton = nullptr;
            return;
    }
}

// Reveals the sum as picture and digit, then goes on to the next question or to the ending. The
// digit's own action sequence is the timer: 1 + 3 seconds before makeQuestion, or 1 + 4 seconds
// before endGame after the last sum.
void GameZubi01_08::answerRight() {
    stopTalk();
    const int c = currentFact().sum();
    const int t = _s.kinds.at(static_cast<size_t>((_s.questionNumber - 1) % kQuestions));
    playEffect(getGameDirectory() + kit::numbered("85_%d.mp3", c));
    ++_s.rightAnswers;
    kit::Celebration how(-1, 1);
    how.successSound = false;
    if (_s.rightAnswers < kQuestions) how.removeAfter = 4;
    kit::celebrate(*this, _s.addingLayer, how);
    fadeAll(_s.tooltip, true, 0.5f);
    fadeAnswers(false, 0.5f);
    _s.strips[1]->runAction(FadeTo::create(0.5f, 0));
    Sprite* sum = _s.pictures[2];
    // Ends a fade-in from makeQuestion that may still be running if the answer came within half a
    // second.
    sum->stopAllActions();
    sum->setOpacity(0);
    showFrame(sum, kit::numbered("2_c_%d_%d.png", t, c));
    sum->runAction(FadeIn::create(1));
    // Fading does not take the buttons out of the bounding box test, so the phase is what keeps
    // them from being pressed while invisible.
    _s.phase = kBlocked;
    Sprite* digit = _s.digits[2];
    if (_s.rightAnswers == kQuestions) {
        playEffectDelayed(kit::voice(*this, "kitoki", "yaho"), 1);
        loop(_s.figure, "2");
        digit->runAction(Sequence::create(FadeIn::create(1), DelayTime::create(4),
                                          CallFunc::create([this] { endGame(); })));
        return;
    }
    playThenIdle(_s.figure, "2", 3);
    digit->runAction(Sequence::create(FadeIn::create(1), DelayTime::create(3),
                                      CallFunc::create([this] { makeQuestion(); })));
}

void GameZubi01_08::answerWrong(Sprite* button) {
    playEffect("minigame_assets/sound/game_base_10.mp3");
    playEffect(kit::voice(*this, "zubi", "cry"));
    playThenIdle(_s.figure, "3");
    _s.phase = kBlocked;
    // The previous mark fades for 0.2 seconds after answers are open again. A quick second mistake
    // would otherwise have its mark faded out by the old action.
    _s.wrongMark->stopAllActions();
    _s.wrongMark->setPosition(button->getPosition());
    _s.wrongMark->setOpacity(255);
    const int fact = _s.fact;
    const int t = _s.kinds.at(static_cast<size_t>((_s.questionNumber - 1) % kQuestions));
    // After one second the same sum and kind are dealt out again in a new order, which also ends
    // the blocked phase. Neither rightAnswers nor questionNumber changes, so a mistake costs no
    // question.
    _s.wrongMark->runAction(Sequence::create(
        DelayTime::create(1), CallFunc::create([this, t, fact] { makeAnswer(t, fact); }),
        FadeOut::create(0.2f)));
    for (auto* each : _s.buttons) {
        auto* shake =
            Sequence::create(MoveBy::create(0.05f, Vec2(0, -5)), MoveBy::create(0.05f, Vec2(0, 5)));
        // Five shakes of 0.1 second are over before the answers change at one second. Each goes
        // down 5 and up 5, so the buttons finish where they began.
        each->runAction(Repeat::create(shake, 5));
    }
}

// Removes both phases and clears the pointers to what went with them. The null sharingLayer is
// what makes playGame ignore later touches, so it must be reset along with the layers.
void GameZubi01_08::endGame() {
    _s.cookies.clear();
    _s.buttons.clear();
    _s.tooltip->removeFromParent();
    _s.sharingLayer->removeFromParent();
    _s.addingLayer->removeFromParent();
    _s.tooltip = nullptr;
    _s.sharingLayer = _s.addingLayer = nullptr;
    _s.figure = nullptr;
    _s.characters[0] = _s.characters[1] = nullptr;
    _s.phase = kBlocked;
    setPlayEnable(false);
    kit::endWithPicture(*this);
}

}  // namespace pn
