/*
 * Runs a two-part game on two layers that lie side by side. In the bubble part, update() spawns
 * bubbles on a timer, touches go to pop(), and the last item won leads to endBubbles(), which
 * switches the phase and slides the second layer in. In the line part a touch draws a segment from
 * a top dot, snaps it to a free bottom dot and, on release, either keeps it or hands it to
 * retract(). Both parts share the timer, the win counter and update(), so the phase must change
 * before makeBg() is called again, and update() runs in the line part only while a line retracts.
 */
#include "games/GameSongKorean.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "base/Clock.h"
#include "core/Action.h"
#include "core/Director.h"
#include "framework/PlayKit.h"
#include "nodes/SpriteFrameCache.h"
#include "base/RandomShuffle.h"
#include "widgets/BlingBling.h"

namespace pn {

namespace {  // --- numbers and tables of the game, once ----------------------------------------

// Bubbles.
constexpr float kSpawnEvery = 1;     // s between the bubbles of a group
// Counted after the 1 s that follows the group's last bubble and before a fresh 1 s wait, so about
// 2.5 s pass between the last bubble of one group and the first of the next.
constexpr float kGroupPause = 0.5f;  // s of pause after a group, before the next one's wait
constexpr float kRise = 4;           // s from below the screen to its top

// Lines: the five columns, the rows from the top of the screen, the dots' touch rectangles.
const float kColumns[GameSongKorean::kPairs] = {141, 324, 513, 696, 885};
// Each picture's centre lies 81 points from its dot (215 - 134 and 479 - 398), which the touch
// rectangles below must cover.
constexpr float kTopPictureY = 134, kTopDotY = 215, kBottomDotY = 398, kBottomPictureY = 479;
constexpr float kLineRadius = 7;
constexpr float kSnapDistance = 20;    // a retracting end this close to its dot is home
constexpr float kRetractTime = 0.15f;  // s before a retracting line goes anyway
const Color4F kLineColour(1, 0, 0, 1);

constexpr const char* kRightSound = "minigame_assets/sound/ui_base_4.mp3";

// The rectangle of a top dot (the dot and its picture above) and of a bottom dot (the dot and
// its picture below).
Rect topArea(const Vec2& dot) {
    // Reaches from 30 below the dot to 150 above it. The columns are at least 183 apart and the
    // rectangle is 140 wide, so neighbours never overlap.
    return Rect(dot.x - 70, dot.y - 30, 140, 180);
}
// The mirror of topArea: 150 below the dot and 30 above it.
Rect bottomArea(const Vec2& dot) {
    return Rect(dot.x - 70, dot.y - 150, 140, 180);
}

// Gives the index of the first unmatched dot whose area holds the point, or -1. The point must be
// in the line layer's space, as the dots' positions are.
template <class Dots>
int firstFreeDot(const Dots& dots, const Vec2& at, Rect (*area)(const Vec2&)) {
    for (size_t i = 0; i < dots.size(); ++i)
        if (dots.at(i)->getTag() != GameSongKorean::kMatched &&
            area(dots.at(i)->getPosition()).containsPoint(at))
            return static_cast<int>(i);
    return -1;
}

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

Scene* GameSongKorean01::createScene() {
    return sceneOf<GameSongKorean01>();
}

Scene* GameSongKorean02::createScene() {
    return sceneOf<GameSongKorean02>();
}

bool GameSongKorean::init() {
    if (!initFrame("", {.itemSlots = kItems})) return false;
    Clock::seedRandom();
    auto* touch = EventListenerTouchOneByOne::create();
    touch->setSwallowTouches(true);
    touch->onTouchBegan = [this](Touch* t, Event*) {
        // The finger's id is passed on because the line part takes finger 0 alone, while the
        // bubble part takes any.
        return touchBegan(t->getID(), t->getLocation());
    };
    touch->onTouchMoved = [this](Touch* t, Event*) { touchMoved(t->getLocation()); };
    touch->onTouchEnded = [this](Touch*, Event*) { touchEnded(); };
    // A cancelled line (the pause box opened) goes back as a loose one does.
    touch->onTouchCancelled = [this](Touch*, Event*) { touchEnded(); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touch,
                                                                                          this);
    addInfo();
    initOpeningScene(nullptr, "");
    return true;
}

void GameSongKorean::addInfo() {
    addGameSheet("data_item");
    addGameSheet("data_card");
}

void GameSongKorean::gameBegin() {
    initGame();
    makeBg();
}

void GameSongKorean::initGame() {
    _s.timer = 0;
    _s.phase = kBubbles;
    _s.currentItem = 0;
    // The number is raised before it is used, so -1 makes the first bubble number 0.
    _s.bubbleNumber = -1;
    _s.wonCount = 0;
    shufflePattern();
    setAllTouchEnable(true);
    _s.groupPause = false;
    for (int& count : _s.popCounts)
        count = 0;
    _s.bubbleLayer = Layer::create();
    _s.lineLayer = Layer::create();
    addChild(_s.bubbleLayer);
    addChild(_s.lineLayer);
    // The line layer waits one screen width to the right until endBubbles() slides it in.
    _s.lineLayer->setPositionX(_winW);
}

void GameSongKorean::shufflePattern() {
    // Only swaps entries, so a group keeps its three 1s and two 0s in a new order.
    shuffleSteps(kGroupSize,
                 [this](size_t i, size_t j) { std::swap(_s.pattern[i], _s.pattern[j]); });
}

void GameSongKorean::makeBg() {
    // Reached twice: from gameBegin() for the bubbles, and from endBubbles() once the phase is
    // kLines.
    if (_s.phase == kLines) {
        makeLines();
        return;
    }
    setAllTouchEnable(true);
    Sprite* background = kit::pictureOrEmpty(_gameDir + "bubble_bg.jpg");
    background->setAnchorPoint(Vec2(0, 0));
    _s.bubbleLayer->addChild(background);
    scheduleUpdate();
}

void GameSongKorean::update(float dt) {
    if (_s.phase == kLines) {
        // In this phase updates are scheduled by touchEnded() and stopped by retract() itself.
        if (_s.retracting) retract(dt);
        return;
    }
    _s.timer += dt;
    // The end of the pause also clears the timer, so a full kSpawnEvery must pass before the next
    // bubble.
    if (_s.groupPause && _s.timer >= kGroupPause) {
        _s.groupPause = false;
        _s.timer = 0;
    }
    if (!(_s.timer > kSpawnEvery && _s.wonCount < kItems && !_s.groupPause)) return;
    _s.timer = 0;
    // Numbers 0 to 4 spawn a bubble; reaching 5 ends the group, and nextGroup() sets the number
    // back to -1.
    if (++_s.bubbleNumber >= kGroupSize)
        nextGroup();
    else
        spawnBubble();
}

// --- bubble phase ------------------------------------------------------------------------------

void GameSongKorean::nextGroup() {
    _s.groupPause = true;
    _s.bubbleNumber = -1;
    int next = _s.currentItem;
    // Looks round the ring for the next item not yet won, the current one last. With item 5
    // current and item 6 won, step 1 tests 6, step 2 wraps to 0. If none qualifies, next stays at
    // the current item.
    for (int step = 1; step <= kItems; ++step) {
        const int item = (_s.currentItem + step) % kItems;
        if (_s.popCounts[item] < kPopsToWin) {
            next = item;
            break;
        }
    }
    // The last item left keeps its count from one group to the next.
    if (next == _s.currentItem) return;
    _s.currentItem = next;
    // An item that comes round again starts from zero, so pops from its earlier turn don't add up
    // with the new ones.
    _s.popCounts[next] = 0;
    shufflePattern();
}

void GameSongKorean::spawnBubble() {
    Sprite* bubble = kit::frameOrEmpty("bubble_c_1.png");
    bubble->setAnchorPoint(Vec2(0.5f, 0));
    // One of the scales 1, 0.9, 0.8 or 0.7; pop() reads it back for the size of the hit circle.
    bubble->setScale(1 - 0.1f * static_cast<float>(lrand48() % 4));
    const float x = _winW * static_cast<float>(20 + lrand48() % 60) / 100;
    // The anchor is the bottom centre, so one scaled height below zero hides the bubble just under
    // the screen.
    bubble->setPosition(x, -bubble->getContentSize().height * bubble->getScale());
    // The tag ties the bubble to its item, so a late pop still counts for that item after the
    // group has moved on.
    bubble->setTag(_s.currentItem);
    _s.bubbleLayer->addChild(bubble);
    // The foot ends at the top edge, so the bubble has left the screen when it is reported.
    bubble->runAction(
        Sequence::create(MoveTo::create(kRise, Vec2(x, _winH)),
                         CallFuncN::create([this](Node* n) { callBack(n, kBubbleAtTop); })));
    const float sway = static_cast<float>(lrand48() % 20);
    const float swing = 1 + 0.1f * static_cast<float>(lrand48() % 5);
    bubble->runAction(RepeatForever::create(
        Sequence::create(RotateTo::create(swing, sway), RotateTo::create(swing, -sway))));
    char name[32];
    // A pattern value of 0 gives the letter a and 1 gives b: item 2 with value 1 asks for
    // bubble_b_3.png. bubbleNumber must be within 0 to 4 here.
    snprintf(name, sizeof name, "bubble_%c_%d.png", 'a' + _s.pattern[_s.bubbleNumber],
             _s.currentItem + 1);
    Sprite* picture = kit::frameOrEmpty(name);
    // pop() and endBubbles() find the picture by this tag.
    picture->setTag(0);
    picture->setPosition(bubble->getContentSize().width / 2, bubble->getContentSize().height / 2);
    bubble->addChild(picture);
    _s.bubbles.pushBack(bubble);
}

void GameSongKorean::pop(const Vec2& point) {
    const Vec2 at = _s.bubbleLayer->convertToNodeSpace(point);
    Sprite* bubble = nullptr;
    size_t index = 0;
    // Takes the first hit in spawn order, so one touch pops one bubble even where two overlap. The
    // hit circle has half the scaled width as its radius and ignores the sway.
    for (; index < _s.bubbles.size(); ++index) {
        Sprite* b = _s.bubbles.at(index);
        const float scale = b->getScale();
        const Vec2 centre = b->getPosition() + Vec2(0, b->getContentSize().height * scale / 2);
        if (b->getTag() != kPopped &&
            centre.distance(at) <= b->getContentSize().width * scale / 2) {
            bubble = b;
            break;
        }
    }
    if (!bubble) return;
    bubble->retain();  // it leaves the list below

    // Read before the tag is overwritten with kPopped below.
    const int item = bubble->getTag();
    // Exactly the fifth pop wins, so a stray late bubble cannot win an item twice.
    if (++_s.popCounts[item] == kPopsToWin) {
        ++_s.wonCount;
        showGetItemPopup(SpriteFrameCache::getInstance()->getSpriteFrameByName(
                             kit::numbered("%d.png", item + 1)),
                         0);
    }
    // Must come after the count above. endBubbles() empties the list and starts a fade on this
    // bubble too; stopAllActions() below cancels that fade, so the popped bubble still gets its
    // own ending.
    if (_s.wonCount >= kItems && _s.phase == kBubbles) endBubbles();

    const Vec2 centre =
        bubble->getPosition() + Vec2(0, bubble->getContentSize().height * bubble->getScale() / 2);
    bubble->stopAllActions();
    bubble->setOpacity(0);
    bubble->setTag(kPopped);
    // The hidden bubble stays for 1 s because its picture is a child and needs 0.15 + 0.3 + 0.5 =
    // 0.95 s to finish.
    bubble->runAction(Sequence::create(DelayTime::create(1), RemoveSelf::create()));
    if (Node* picture = bubble->getChildByTag(0)) {
        picture->runAction(Sequence::create(ScaleTo::create(0.15f, 1.15f), DelayTime::create(0.3f),
                                            FadeOut::create(0.5f)));
    }
    _s.bubbles.eraseObject(bubble);
    if (auto* sparkles = BlingBling::create(Size(100, 100), BlingBling::kBurst, 1, 0, true)) {
        sparkles->setAnchorPoint(Vec2(0.5f, 0.5f));
        sparkles->setPosition(centre);
        _s.bubbleLayer->addChild(sparkles, 10);
        sparkles->runAction(Sequence::create(DelayTime::create(1), RemoveSelf::create()));
    }
    bubble->release();
}

void GameSongKorean::endBubbles() {
    for (Sprite* b : _s.bubbles) {
        b->runAction(Sequence::create(FadeOut::create(0.5f), RemoveSelf::create()));
        if (Node* picture = b->getChildByTag(0)) picture->runAction(FadeOut::create(0.5f));
    }
    _s.bubbles.clear();  // each goes with its fade
    // Stops the spawning; touchEnded() schedules updates again when a line has to retract.
    unscheduleUpdate();
    // At 2 s the bubble layer is still there to celebrate on; it starts to slide at 5 s and its
    // pointer is cleared at 6 s.
    kit::after(this, 2, [this] { callBack(this, kBubblesDone); });
    setAllTouchEnable(false);
    Node* bubbles = _s.bubbleLayer;
    bubbles->runAction(Sequence::create(DelayTime::create(5), MoveBy::create(1, Vec2(-_winW, 0)),
                                        CallFunc::create([this] { _s.bubbleLayer = nullptr; }),
                                        RemoveSelf::create()));
    _s.phase = kLines;
    // The waits of 1 s and 4 s add up to the bubble layer's 5 s, so both layers slide together.
    // Touches come back only when the slide ends, 6 s after the last win.
    _s.lineLayer->runAction(Sequence::create(
        DelayTime::create(1), CallFunc::create([this] { makeBg(); }), DelayTime::create(4),
        CallFunc::create([this] { setVisibleCardLayer(false); }),
        MoveBy::create(1, Vec2(-_winW, 0)), CallFunc::create([this] { setAllTouchEnable(true); })));
}

// --- line phase --------------------------------------------------------------------------------

void GameSongKorean::makeLines() {
    // The counter held the items won; from here it counts matches and must start at zero.
    _s.wonCount = 0;
    Sprite* background = kit::pictureOrEmpty(_gameDir + "line_bg.jpg");
    background->setAnchorPoint(Vec2(0, 0));
    _s.lineLayer->addChild(background);
    std::vector<int> numbers(kItems);
    std::iota(numbers.begin(), numbers.end(), 1);
    // Seven numbers are shuffled and makeRow() uses the first five, so two items stay out of each
    // round.
    randomShuffle(numbers);
    std::vector<float> xs(kColumns, kColumns + kPairs);
    makeRow(numbers, xs, true);
    // Only the columns are shuffled again. The numbers keep their order, so index k means the same
    // pair in both rows, which touchEnded() relies on.
    randomShuffle(xs);
    makeRow(numbers, xs, false);
}

// One row of pictures and their dots; top_k and bottom_k (names for scripts) belong together.
void GameSongKorean::makeRow(const std::vector<int>& numbers, const std::vector<float>& xs,
                             bool top) {
    for (int k = 0; k < kPairs; ++k) {
        Sprite* picture =
            kit::frameOrEmpty(kit::numbered(top ? "line_c_%d.png" : "line_b_%d.png", numbers[k]));
        picture->setPosition(kit::fromTop(xs[k], top ? kTopPictureY : kBottomPictureY));
        _s.lineLayer->addChild(picture);
        Sprite* dot = kit::frameOrEmpty("line_a_1.png");
        dot->setPosition(kit::fromTop(xs[k], top ? kTopDotY : kBottomDotY));
        dot->setTag(top ? kTopDotTag : kBottomDotTag);
        dot->setName(kit::numbered(top ? "top_%d" : "bottom_%d", k));
        // Dots at 1 cover the line, which is added at 0; the ring and the cross go above both at
        // 2.
        _s.lineLayer->addChild(dot, 1);
        (top ? _s.topDots : _s.bottomDots).pushBack(dot);
    }
}

bool GameSongKorean::touchBegan(int id, const Vec2& point) {
    if (!canPlay()) return false;
    if (_s.phase == kBubbles) {
        // Any finger pops; the touch is never claimed.
        showEffect(point);
        pop(point);
        return false;
    }
    if (id != 0) return false;
    showEffect(point);
    const Vec2 at = _s.lineLayer->convertToNodeSpace(point);
    const int dot = firstFreeDot(_s.topDots, at, topArea);
    // An unclaimed touch gets no move or end events, so the drawing state stays untouched.
    if (dot < 0) return false;
    playEffect(kit::kClickSound);
    _s.line = DrawNode::create();
    _s.line->setTag(-1);
    _s.lineLayer->addChild(_s.line);
    // Must be set before drawLine(), which starts the segment at this dot.
    _s.selectedDot = dot;
    drawLine(at);
    return true;
}

// Replaces the segment and remembers its loose end, from which retract() starts. It needs a line
// and a selected dot.
void GameSongKorean::drawLine(const Vec2& end) {
    _s.line->clear();
    _s.line->drawSegment(_s.topDots.at(static_cast<size_t>(_s.selectedDot))->getPosition(), end,
                         kLineRadius, kLineColour);
    _s.lastPoint = end;
}

void GameSongKorean::touchMoved(const Vec2& point) {
    if (_s.phase != kLines || !_s.line || _s.selectedDot < 0 || _s.retracting) return;
    const Vec2 at = _s.lineLayer->convertToNodeSpace(point);
    const int dot = firstFreeDot(_s.bottomDots, at, bottomArea);
    if (dot >= 0) {
        // Already snapped to this dot, so there is nothing to redraw.
        if (_s.line->getTag() == dot) return;
        _s.line->setTag(dot);
        // The end jumps to the dot's centre even when the finger is on the picture; moving out of
        // the area frees it again below.
        drawLine(_s.bottomDots.at(static_cast<size_t>(dot))->getPosition());
        return;
    }
    _s.line->setTag(-1);
    drawLine(at);
}

void GameSongKorean::touchEnded() {
    if (_s.phase != kLines || !_s.line || _s.selectedDot < 0 || _s.retracting) return;
    const int snapped = _s.line->getTag();
    // Equal indices are a right pair, because both rows were built in the same order.
    if (snapped == _s.selectedDot) {
        playEffect(kRightSound);
        _s.topDots.at(static_cast<size_t>(snapped))->setTag(kMatched);
        Sprite* bottom = _s.bottomDots.at(static_cast<size_t>(snapped));
        bottom->setTag(kMatched);
        _s.line = nullptr;  // it stays on the screen
        _s.selectedDot = -1;
        Sprite* ring = kit::frameOrEmpty("o.png");
        ring->setScale(1.6f);
        ring->setOpacity(0);
        ring->setPosition(kit::fromTop(bottom->getPositionX(), kBottomPictureY));
        _s.lineLayer->addChild(ring, 2);
        ring->runAction(
            Sequence::create(FadeIn::create(1), FadeOut::create(1), RemoveSelf::create()));
        if (++_s.wonCount == kPairs) {
            setAllTouchEnable(false);
            kit::after(this, 2, [this] { callBack(this, kLinesDone); });
            kit::after(this, 5, [this] { endGame(); });
        }
        return;
    }
    if (snapped >= 0) {
        playEffect(kit::kWrongSound);
        _s.wrongMark = kit::frameOrEmpty("x.png");
        _s.wrongMark->setScale(1.6f);
        _s.wrongMark->setOpacity(0);
        _s.wrongMark->setPosition(kit::fromTop(
            _s.bottomDots.at(static_cast<size_t>(snapped))->getPositionX(), kBottomPictureY));
        _s.lineLayer->addChild(_s.wrongMark, 2);
        Sprite* mark = _s.wrongMark;
        _s.wrongMark->runAction(Sequence::create(FadeIn::create(0.3f), DelayTime::create(0.4f),
                                                 FadeOut::create(0.3f),
                                                 CallFunc::create([this, mark] {
                                                     // A retraction takes about 0.15 s and the cross 1 s,
                                                     // so a second wrong line may have set a newer mark
                                                     // by now; only the mark's own pointer is cleared.
                                                     if (_s.wrongMark == mark)
                                                         _s.wrongMark = nullptr;
                                                 }),
                                                 RemoveSelf::create()));
    }
    // A loose line (or one on the wrong dot) goes back to its top dot.
    _s.timer = 0;
    // Touches stay off until retract() ends, so no new line can take the place of the one going
    // back.
    setAllTouchEnable(false);
    _s.retracting = true;
    scheduleUpdate();
}

void GameSongKorean::retract(float dt) {
    _s.timer += dt;
    const Vec2 dot = _s.topDots.at(static_cast<size_t>(_s.selectedDot))->getPosition();
    const Vec2 from = _s.lastPoint;
    Vec2 end;
    if (from.x != dot.x) {
        // Covers the way in 0.2 s, with y kept on the original line. From x 324 to a dot at 141,
        // after 0.1 s the end is at 324 - 183 * 0.5 = 232.5. The division below needs the two x
        // values to differ, which the branch ensures.
        end.x = from.x + (dot.x - from.x) * 5 * _s.timer;
        end.y = dot.y + (end.x - dot.x) * (from.y - dot.y) / (from.x - dot.x);
    } else {  // a vertical line has no slope to follow
        end.x = from.x;
        end.y = from.y + (dot.y - from.y) * 2 * _s.timer;
    }
    // The time limit cuts the motion off: at 0.15 s a slanted line has covered 75 % of its way and
    // a vertical one 30 %.
    if (end.distance(dot) <= kSnapDistance || _s.timer >= kRetractTime) {
        unscheduleUpdate();
        _s.retracting = false;
        _s.line->removeFromParent();
        _s.line = nullptr;
        setAllTouchEnable(true);
        _s.selectedDot = -1;
        return;
    }
    _s.line->clear();
    _s.line->drawSegment(end, dot, kLineRadius, kLineColour);
}

// --- call-back codes ---------------------------------------------------------------------------

void GameSongKorean::callBack(Node* node, int code) {
    switch (code) {
        case kBubbleAtTop:
            if (auto* bubble = dynamic_cast<Sprite*>(node)) {
                // The extra reference keeps the bubble alive between leaving the list and leaving
                // its layer.
                bubble->retain();
                _s.bubbles.eraseObject(bubble);
                bubble->removeFromParent();
                bubble->release();
            }
            break;
        case kBubblesDone:
        case kLinesDone: {
            kit::Celebration how(-1, 0);
            kit::celebrate(*this, code == kBubblesDone ? _s.bubbleLayer : _s.lineLayer, how);
            break;
        }
        default:
            break;
    }
}

void GameSongKorean::endGame() {
    initEndingScene(kit::pictureOrEmpty(_gameDir + "ed.jpg"), nullptr, "");
}

}  // namespace pn
