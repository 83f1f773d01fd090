/*
 * Shared building blocks for the games: touch forwarding, delayed calls, celebrations, wrong
 * marks, phase changes, quiz rounds and sprite loading. Nearly all timing is done with actions run
 * on a node, so a pending step depends on that node and is lost when its actions are stopped. Quiz
 * rounds go from shuffled answers to a disabled menu whose button tags index those answers. The
 * loaders put an empty node in place of a missing picture, so callers can position and add the
 * result without a null check.
 */
#include "framework/PlayKit.h"

#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

#include "base/Log.h"
#include "core/Director.h"
#include "nodes/Menu.h"
#include "nodes/Sprite.h"
#include "base/RandomShuffle.h"
#include "skeleton/SkeletonAnimation.h"
#include "widgets/BlingBling.h"
#include "widgets/MyMenuItem.h"

namespace pn {

namespace kit {

namespace {

constexpr int kFieldTwinkleZ = 10;
constexpr int kBurstZ = 199;
constexpr float kFieldShare = 0.8f;

BlingBling* centredBling(const Size& size, int type, float scale, float delay) {
    auto* bling = BlingBling::create(size, type, scale, delay, true);
    if (bling) bling->setAnchorPoint(Vec2(0.5f, 0.5f));  // centred on where it is put
    return bling;
}

}  // namespace

// --- touches ---------------------------------------------------------------------------------

EventListenerTouchOneByOne* listenForPlay(GameScene* game, const PlayListen& how) {
    auto* touch = EventListenerTouchOneByOne::create();
    touch->setSwallowTouches(how.swallow);
    // Copied out of `how`, because the callbacks run long after this call has returned.
    bool effect = how.touchEffect;
    std::function<bool()> claimed = how.claimed;
    touch->onTouchBegan = [game, effect, claimed](Touch* t, Event*) {
        // Only the touch with id 0 plays; further fingers are refused.
        if (t->getID() != 0) return false;
        if (effect && game->canPlay()) game->showEffect(t->getLocation());
        game->forwardTouch(PlayTouch::kBegan, t->getLocation());
        // `claimed` is asked after forwardTouch, so it can answer from what the game has just done
        // with this touch, such as picking up a piece. Without it every first touch is claimed.
        return !claimed || claimed();
    };
    touch->onTouchMoved = [game](Touch* t, Event*) {
        game->forwardTouch(PlayTouch::kMoved, t->getLocation());
    };
    touch->onTouchEnded = [game](Touch* t, Event*) {
        game->forwardTouch(PlayTouch::kEnded, t->getLocation());
    };
    touch->onTouchCancelled = [game](Touch* t, Event*) {
        game->forwardTouch(PlayTouch::kCancelled, t->getLocation());
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(touch,
                                                                                          game);
    return touch;
}

// --- timing ----------------------------------------------------------------------------------

Action* after(Node* runner, float delay, std::function<void()> fn) {
    // `fn` runs only if `runner` keeps its actions until the delay is over, so choose a runner
    // that lives at least as long as whatever `fn` uses. The returned action lets a caller stop
    // the call.
    return runner->runAction(
        Sequence::create(DelayTime::create(delay), CallFunc::create(std::move(fn))));
}

// --- end of a phase --------------------------------------------------------------------------

BlingBling* celebrate(GameScene& game, Node* layer, const Celebration& how) {
    if (how.successSound) game.playEffectDelayed(kSuccessSound, how.delay);
    Size field = how.field;
    // One missing side is enough to replace both: on a 1000 by 600 screen the field becomes 800 by
    // 480.
    if (field.width <= 0 || field.height <= 0)
        field = Size(kFieldShare * game.visibleWidth(), kFieldShare * game.visibleHeight());
    auto* twinkle = centredBling(field, BlingBling::kTwinkle, how.twinkleScale, how.delay);
    if (twinkle) {
        twinkle->setPosition(game.visibleWidth() / 2, game.visibleHeight() / 2);
        layer->addChild(twinkle, kFieldTwinkleZ);
        // Zero or less leaves the twinkle on the layer. The wait counts from this call, not from
        // the end of `how.delay`.
        if (how.removeAfter > 0)
            twinkle->runAction(
                Sequence::create(DelayTime::create(how.removeAfter), RemoveSelf::create()));
    }
    if (how.tooltipTag != -1) {
        // The tooltip runs its own delay, so the captured pointer is not used once the tooltip has
        // been removed.
        if (Node* tip = layer->getChildByTag(how.tooltipTag))
            after(tip, 1, [tip] { GameScene::fadeAll(tip, true, 1); });
    }
    return twinkle;
}

BlingBling* burst(Node* layer, const Vec2& at) {
    auto* sparkles = centredBling(Size(100, 100), BlingBling::kBurst, 1.0f, 0);
    if (!sparkles) return nullptr;
    sparkles->setPosition(at);
    layer->addChild(sparkles, kBurstZ);
    return sparkles;
}

// --- wrong marks -----------------------------------------------------------------------------

void flashWrongMark(Node* mark) {
    if (!mark) return;
    // Ends a flash still in progress; otherwise two fades would both drive the opacity and the
    // older Hide would cut the new flash short.
    mark->stopAllActions();
    mark->setVisible(true);
    mark->setOpacity(0);
    mark->runAction(Sequence::create(FadeIn::create(0.5f), FadeOut::create(0.5f), Hide::create()));
}

void flashWrongMark(Node* mark, const Vec2& at) {
    if (!mark) return;
    mark->setPosition(at);
    flashWrongMark(mark);
}

Sprite* popWrongMark(Node* parent, const Vec2& at, int z) {
    auto* mark = Sprite::createWithSpriteFrameName("x.png");
    // A missing frame still gives a sprite, so the lines below need no check.
    if (!mark) mark = Sprite::create();
    mark->setPosition(at);
    mark->setOpacity(0);
    parent->addChild(mark, z);
    // The mark removes itself after 0.2 + 0.5 + 0.2 + 0.1 = 1 second; the returned pointer must
    // not be used after that unless the caller retains it.
    mark->runAction(Sequence::create(FadeIn::create(0.2f), DelayTime::create(0.5f),
                                     FadeOut::create(0.2f), DelayTime::create(0.1f),
                                     RemoveSelf::create()));
    return mark;
}

// --- waiting figures -------------------------------------------------------------------------

void pulse(Node* figure, int n, const Pulse& how) {
    // The lead is added before the beat and taken off the rest after it, so every figure has the
    // same period and the stagger never drifts. With stagger 0.2, figure 2 waits 0.4 longer and
    // rests 0.4 less. The lead must not exceed `how.rest`.
    float lead = how.stagger * static_cast<float>(n);
    figure->runAction(RepeatForever::create(
        Sequence::create(DelayTime::create(how.wait + lead), ScaleTo::create(how.beat, how.peak),
                         ScaleTo::create(how.beat, 1.0f), DelayTime::create(how.rest - lead))));
}

// --- phase slides ----------------------------------------------------------------------------

namespace {

// Appends a call of `fn` to `steps` when there is one.
void callIf(std::vector<FiniteTimeAction*>& steps, std::function<void()> fn) {
    if (fn) steps.push_back(CallFunc::create(std::move(fn)));
}

}  // namespace

void slidePhases(GameScene& game, Node* out, Node* in, const Slide& how,
                 std::function<void()> build, std::function<void()> outDone,
                 std::function<void()> inDone) {
    // Both nodes move left by one screen width, so `in` must start one width to the right of where
    // it is to end up.
    Vec2 left(-game.visibleWidth(), 0);
    if (in) {
        std::vector<FiniteTimeAction*> steps;
        steps.push_back(DelayTime::create(how.buildAt));
        callIf(steps, std::move(build));
        // Waits only for the remainder, so both nodes start moving together: buildAt 1 and slideAt
        // 3 give waits of 1 and 2 here against a single 3 for `out`. buildAt must not be later
        // than slideAt. `build` is called only when there is an `in`.
        steps.push_back(DelayTime::create(how.slideAt - how.buildAt));
        steps.push_back(MoveBy::create(how.duration, left));
        callIf(steps, std::move(inDone));
        in->runAction(Sequence::create(steps));
    }
    if (out) {
        std::vector<FiniteTimeAction*> steps;
        steps.push_back(DelayTime::create(how.slideAt));
        steps.push_back(MoveBy::create(how.duration, left));
        callIf(steps, std::move(outDone));
        out->runAction(Sequence::create(steps));
    }
}

// --- activities in sliding containers ------------------------------------------------------

void endStep(int& step, int lastStep, Node* container, Node* activity,
             const std::function<void()>& buildNext, std::function<void(int)> finish,
             std::function<void()> handOver) {
    if (step >= lastStep) {
        // Copied because `step` is the caller's variable and may change or be gone when the
        // delayed call runs.
        const int last = step;
        after(container, 1, [finish = std::move(finish), last] {
            if (finish) finish(last);
        });
        return;
    }
    // Raised before `buildNext`, which therefore sees the number of the step it is to build.
    ++step;
    if (buildNext) buildNext();
    // Timed on the old activity, so `buildNext` must leave it in place for `handOver` to be
    // called.
    after(activity, 1, std::move(handOver));
}

// --- dragging --------------------------------------------------------------------------------

void DragHold::goHome(Node* piece, const Vec2& home, float flight) {
    if (!piece) return;
    // No flight time means the piece is home at once, with no action left running.
    if (flight <= 0) {
        piece->setPosition(home);
        return;
    }
    piece->runAction(MoveTo::create(flight, home));
}

// --- picture quizzes -------------------------------------------------------------------------

std::vector<std::string> quizAnswers(const std::string& right, std::vector<std::string> keys) {
    // The right answer goes in first and up to three others follow in shuffled order. With right
    // "a" and keys shuffled to d, a, e, b, c the result is a, d, e, b. Wrong keys should be
    // distinct, since a repeated one would be taken twice; a short list gives fewer answers.
    randomShuffle(keys);
    std::vector<std::string> answers{right};
    for (const auto& key : keys)
        if (key != right && answers.size() < 4) answers.push_back(key);
    return answers;
}

QuizRound quizRound(Node* back, const std::string& right, std::vector<std::string> keys,
                    const std::string& framePrefix, QuizGrid gridFromTop,
                    const std::function<void(Ref*)>& pressed) {
    QuizRound round;
    round.answers = quizAnswers(right, std::move(keys));
    std::vector<std::string> frames;
    for (const auto& key : round.answers)
        frames.push_back(framePrefix + key + ".png");
    // The grid comes in measured from the top, while quizMenu places buttons in upward
    // coordinates. It is a by-value copy, so the caller's grid stays as it was.
    for (float& y : gridFromTop.ys)
        y = fromTop(0, y).y;
    // Frames and answers share their order, so a button's tag is its index in `round.answers` and
    // tag 0 is the right one.
    round.menu = quizMenu(frames, gridFromTop, pressed);
    back->addChild(round.menu);
    return round;
}

void wrongQuizAnswer(GameScene& game, Node* layer, Node* shaken, const std::string& markFrame,
                     const Vec2& at, std::function<void()> done) {
    if (shaken) jiggle(shaken);
    game.playEffect(kWrongSound);
    flashQuizMark(layer, markFrame, at, std::move(done));
}

// Unlike flashQuizMark, this mark stays after fading in and leaves only with its layer or by the
// caller's hand.
Sprite* rightQuizMark(Node* layer, const std::string& frame, const Vec2& at) {
    Sprite* mark = frameOrEmpty(frame);
    mark->setPosition(at);
    mark->setOpacity(0);
    layer->addChild(mark, 1);
    mark->runAction(FadeIn::create(0.5f));
    return mark;
}

Menu* quizMenu(const std::vector<std::string>& frames, QuizGrid grid,
               const std::function<void(Ref*)>& pressed) {
    // Swapping columns and rows independently lets answer 0, the right one in a quiz round, land
    // in any of the four places, although the tags keep their order.
    if (lrand48() % 2) std::swap(grid.xs[0], grid.xs[1]);
    if (lrand48() % 2) std::swap(grid.ys[0], grid.ys[1]);
    auto* menu = Menu::create();
    for (size_t i = 0; i < frames.size(); ++i) {
        auto* button = new MyMenuItem(frames[i], pressed);
        // The buttons click when pressed, like every other button of the games.
        button->setSoundEnable(true);
        button->setTag(static_cast<int>(i));
        // Answers 0 and 1 share the first column, 2 and 3 the second. A fifth would fall on the
        // place of the first, so at most four frames fit.
        button->setPosition(grid.xs[(i / 2) % 2], grid.ys[i % 2]);
        menu->addChild(button);
    }
    menu->setAnchorPoint(Vec2(0, 0));
    menu->setPosition(0, 0);
    // Presses are ignored until the caller enables the menu.
    menu->setEnabled(false);
    return menu;
}

void jiggle(Node* node) {
    if (!node) return;
    // Zero-length moves make it jump 3 points up and back, five times in 0.5 seconds. The moves
    // are relative and cancel out, so the node ends where it began.
    node->runAction(
        Repeat::create(Sequence::create(MoveBy::create(0, Vec2(0, 3)), DelayTime::create(0.05f),
                                        MoveBy::create(0, Vec2(0, -3)), DelayTime::create(0.05f)),
                       5));
}

Sprite* flashQuizMark(Node* layer, const std::string& frame, const Vec2& at,
                      std::function<void()> done) {
    Sprite* mark = frameOrEmpty(frame);
    mark->setPosition(at);
    mark->setOpacity(0);
    layer->addChild(mark, 1);
    std::vector<FiniteTimeAction*> steps = {FadeIn::create(0.2f), DelayTime::create(0.5f),
                                            FadeOut::create(0.2f), DelayTime::create(0.1f)};
    // Called after one second, just before the mark is removed.
    if (done) steps.push_back(CallFunc::create(std::move(done)));
    steps.push_back(RemoveSelf::create());
    mark->runAction(Sequence::create(steps));
    return mark;
}

void handOverRound(Node* finished, std::function<void()> buildNext) {
    // Counted from the call: the next round is built at 1 second, the finished one starts to fade
    // at 3 and is removed at 5. `buildNext` must not remove `finished` itself, or the later steps
    // are lost.
    finished->runAction(Sequence::create(
        DelayTime::create(1), CallFunc::create(std::move(buildNext)), DelayTime::create(2),
        CallFunc::create([finished] { GameScene::fadeAll(finished, true, 1); }),
        DelayTime::create(2), RemoveSelf::create()));
}

void closeRound(GameScene& game, Node* finished, const Vec2& at, int& round, int rounds,
                std::function<void()> buildNext, std::function<void()> finish) {
    if (auto* twinkle = BlingBling::create(Size(400, 500), BlingBling::kTwinkle, 1.5f, 0, true)) {
        twinkle->setAnchorPoint(Vec2(0.5f, 0.5f));
        twinkle->setPosition(at);
        finished->addChild(twinkle, 10);
    }
    // Counted up before the test, so `buildNext` finds the new number. With 3 rounds, going from 2
    // to 3 ends the game; the test is for equality, so `round` must start below `rounds`.
    ++round;
    if (round == rounds) {
        // Runs on the game rather than on `finished`, which stays on screen after the last round.
        after(&game, 3, std::move(finish));
        return;
    }
    handOverRound(finished, std::move(buildNext));
}

// --- pictures --------------------------------------------------------------------------------

std::string voice(const GameScene& game, const std::string& who, const std::string& what) {
    // For example, who "bear" and what "hi" in English give
    // minigame_assets/sound/character_EN/bear_hi.mp3.
    return "minigame_assets/sound/character" + std::string(game.isEnglish() ? "_EN" : "") + "/" +
           who + "_" + what + ".mp3";
}

void endWithPicture(GameScene& game) {
    // The name is appended directly, so the game directory has to end with a slash.
    game.initEndingScene(Sprite::create(game.getGameDirectory() + "ed.jpg"), nullptr, "");
}

std::string numbered(const char* format, ...) {
    char name[256];
    va_list args;
    va_start(args, format);
    // Names longer than 255 characters are cut. The arguments must match the format as with
    // printf, so strings go in as C strings.
    vsnprintf(name, sizeof name, format, args);
    va_end(args);
    return name;
}

Sprite* pictureOrEmpty(const std::string& path) {
    Sprite* s = Sprite::create(path);
    return s ? s : Sprite::create();
}

Sprite* frameOrEmpty(const std::string& name) {
    Sprite* s = Sprite::createWithSpriteFrameName(name);
    return s ? s : Sprite::create();
}

StickerSprites stickerSprites(const char* barFormat, const char* placedFormat,
                              const char* outlineFormat, const char* ids) {
    StickerSprites out;
    // Each character of `ids` is one sticker, passed to the formats as a character: "ab" with
    // "bar_%c.png" gives bar_a.png and bar_b.png. Placeholders for missing frames keep the three
    // lists aligned by index.
    for (const char* id = ids; *id; ++id) {
        out.bar.pushBack(frameOrEmpty(numbered(barFormat, *id)));
        out.placed.pushBack(frameOrEmpty(numbered(placedFormat, *id)));
        out.outlines.pushBack(frameOrEmpty(numbered(outlineFormat, *id)));
    }
    return out;
}

RefVector<PointNode> placesFromTop(const std::vector<Place>& places, float visibleHeight) {
    RefVector<PointNode> out;
    for (const Place& p : places)
        out.pushBack(PointNode::createWithPos(Vec2(p.x, visibleHeight - p.fromTop)));
    return out;
}

RefVector<PointNode> circles(const std::vector<Circle>& list, bool yFromTop, float visibleHeight) {
    RefVector<PointNode> out;
    for (const Circle& c : list)
        out.pushBack(
            PointNode::createWithCircle(c.x, yFromTop ? visibleHeight - c.y : c.y, c.radius));
    return out;
}

RefVector<PointNode> gridPoints(const std::vector<std::vector<int>>& mask, float left, float top,
                                float pitch, float visibleHeight) {
    // Row 0 is the top row, and only cells equal to 1 give a point, row by row. With left 100, top
    // 50, pitch 20 and height 600, the cell in row 2, column 3 lies at (160, 510).
    RefVector<PointNode> out;
    for (size_t r = 0; r < mask.size(); ++r)
        for (size_t c = 0; c < mask[r].size(); ++c)
            if (mask[r][c] == 1)
                out.pushBack(PointNode::createWithPos(
                    Vec2(left + pitch * static_cast<float>(c),
                         visibleHeight - top - pitch * static_cast<float>(r))));
    return out;
}

Sprite* backdrop(Node* layer, const std::string& path) {
    Sprite* back = pictureOrEmpty(path);
    back->setAnchorPoint(Vec2(0, 0));
    back->setPosition(0, 0);
    layer->addChild(back);
    return back;
}

Node* skeletonOrEmpty(const std::string& stem, float scale, const char* loop) {
    if (auto* s = SkeletonAnimation::createWithJsonFile(stem + ".json", stem + ".atlas", scale)) {
        s->setToSetupPose();
        // Without `loop` the skeleton stays in its setup pose.
        if (loop) s->setAnimation(0, loop, true);
        return s;
    }
    log("skeleton %s is missing; an empty node takes its place", stem.c_str());
    return Node::create();
}

}  // namespace kit

}  // namespace pn
