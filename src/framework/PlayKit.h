// The play mechanics the mini-games share, once: the play listener, delayed calls, the end-of-phase
// celebration, wrong marks, pulses of waiting figures, the slide from one phase layer to the next
// and the hold of a dragged piece. A game calls these and keeps only what is its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/RefContainers.h"
#include "core/Action.h"
#include "core/Input.h"
#include "core/Node.h"
#include "framework/GameScene.h"
#include "framework/PointNode.h"

namespace pn {

class BlingBling;
class Menu;
class Ref;
class Sprite;

namespace kit {

// Sounds most games play.
constexpr const char* kClickSound = "minigame_assets/sound/snd_click.mp3";
constexpr const char* kWrongSound = "minigame_assets/sound/game_base_6.mp3";
constexpr const char* kSuccessSound = "minigame_assets/sound/game_base_7.mp3";

// A character's voice ("yaho", "cry", "smile", "thanks"), from the English folder in the
// English variant.
std::string voice(const GameScene& game, const std::string& who, const std::string& what);

// --- touches ---------------------------------------------------------------------------------

struct PlayListen {
    bool swallow = true;      // a claimed touch goes to no listener below the game
    bool touchEffect = true;  // the frame's star at every touch start that counts
    // Set: a touch start is kept (its moves and end follow) only when this holds once the game
    // has seen it, e.g. when the start took a piece; other touches go on to the nodes below.
    std::function<bool()> claimed = nullptr;
};

// A one-by-one listener on the game: the first finger (id 0) is claimed and its began, moved,
// ended and cancelled go to game->forwardTouch(); other fingers are refused.
EventListenerTouchOneByOne* listenForPlay(GameScene* game, const PlayListen& how = {});

// --- timing ----------------------------------------------------------------------------------

// Runs `fn` once after `delay` seconds, as an action of `runner` (it pauses with it).
Action* after(Node* runner, float delay, std::function<void()> fn);

// --- end of a phase --------------------------------------------------------------------------

// The option structs take their common settings in the constructor and the rare ones as fields
// (a designated initialiser that leaves out trailing fields draws a compiler warning):
//   kit::celebrate(*this, layer, kToolTipTag);       // sound and twinkle 2 s later
//   kit::Celebration how(kToolTipTag, 1);            // 1 s later ...
//   how.removeAfter = 5;                             // ... and gone after 5 s
struct Celebration {
    // Not explicit: a tooltip tag alone reads as the celebration.
    Celebration(int tooltipTag = -1, float delay = 2) : tooltipTag(tooltipTag), delay(delay) {}
    int tooltipTag;  // this child of the layer fades out (all of it) after 1 s over 1 s
    float delay;     // the success sound and the twinkle start this long after the call
    Size field;      // the twinkle's area; zero: 0.8 of the visible size
    float twinkleScale = 1.5f;
    float removeAfter = 0;  // > 0: the twinkle removes itself this long after the call
    bool successSound = true;
};

// The success sound (unless turned off), a field twinkle centred on the screen at z-order 10 of
// `layer`, and the tooltip's fade. Returns the twinkle (null when it could not be made).
BlingBling* celebrate(GameScene& game, Node* layer, const Celebration& how = {});

// A burst of sparkles (100 x 100, with its sound) at `at` in `layer`, z-order 199: a right drop.
BlingBling* burst(Node* layer, const Vec2& at);

// The usual ending: the game directory's "ed.jpg" with no replay picture (a missing picture
// leaves the game at once, as initEndingScene does with none).
void endWithPicture(GameScene& game);

// --- wrong marks -----------------------------------------------------------------------------

// The game's wrong mark shows at once and flashes: fade in 0.5 s, out 0.5 s, then hides.
void flashWrongMark(Node* mark);
void flashWrongMark(Node* mark, const Vec2& at);
// A new mark "x.png" at `at` in `parent`: fade in 0.2 s, stays 0.5 s, fades out 0.2 s, gone
// 0.1 s later.
Sprite* popWrongMark(Node* parent, const Vec2& at, int z);

// --- waiting figures -------------------------------------------------------------------------

struct Pulse {
    explicit Pulse(float wait = 3, float peak = 1.1f) : wait(wait), peak(peak) {}
    float wait;            // before the first beat
    float peak;            // scale at the top of a beat
    float stagger = 0.1f;  // added to the wait (and taken from the rest) per figure number
    float beat = 0.1f;     // up, then down again
    float rest = 2;        // after a beat
};

// The figure beats forever, numbered `n` in its row so the row does not beat together.
void pulse(Node* figure, int n, const Pulse& how = Pulse());
// Every figure that `waiting` accepts stops its actions and pulses again, numbered in order.
template <class Figures>
void restartPulses(const Figures& figures, const std::function<bool(Node*)>& waiting,
                   const Pulse& how = Pulse()) {
    int n = 0;
    for (auto* figure : figures) {
        if (!waiting(figure)) continue;
        figure->stopAllActions();
        pulse(figure, n++, how);
    }
}

// --- phase slides ----------------------------------------------------------------------------

struct Slide {
    explicit Slide(float buildAt = 1, float slideAt = 5, float duration = 1)
        : buildAt(buildAt), slideAt(slideAt), duration(duration) {}
    float buildAt;  // the next phase is built this long after the call, off screen
    float slideAt;  // both layers start moving left by the visible width
    float duration;
};

// `in` waits, runs `build`, waits for the slide and moves in, then `inDone`; `out` waits for the
// slide and moves out, then `outDone`. Each function may be empty.
void slidePhases(GameScene& game, Node* out, Node* in, const Slide& how,
                 std::function<void()> build, std::function<void()> outDone,
                 std::function<void()> inDone);

// --- activities in sliding containers ------------------------------------------------------

// An activity's end report, in a game whose steps each sit in a container that slides on to the
// next. At the last step (`step` at least `lastStep`), `finish(step)` runs 1 s later as an action
// of `container` (the step's container). Otherwise `step` counts on, `buildNext` builds the next
// step at once (off screen until the slide) and `handOver` runs 1 s later as an action of
// `activity`.
void endStep(int& step, int lastStep, Node* container, Node* activity,
             const std::function<void()>& buildNext, std::function<void(int)> finish,
             std::function<void()> handOver);

// --- dragging --------------------------------------------------------------------------------

// The first of `spots` (nodes, in the space of `at`) within `reach` points of `at` (distance at
// most `reach`) that `may` accepts; -1 when none. lastWithin gives the last one instead.
template <class Spots>
int firstWithin(const Spots& spots, const Vec2& at, float reach,
                const std::function<bool(Node*)>& may = nullptr) {
    int i = 0;
    for (auto* spot : spots) {
        if ((!may || may(spot)) && spot->getPosition().distance(at) <= reach) return i;
        ++i;
    }
    return -1;
}
template <class Spots>
int lastWithin(const Spots& spots, const Vec2& at, float reach,
               const std::function<bool(Node*)>& may = nullptr) {
    int found = -1, i = 0;
    for (auto* spot : spots) {
        if ((!may || may(spot)) && spot->getPosition().distance(at) <= reach) found = i;
        ++i;
    }
    return found;
}

// The piece under the finger: picked at the start of a touch, following the finger, then dropped
// by the game (a right drop, or a miss that sends it home). A cancelled touch is a miss.
class DragHold {
  public:
    bool isHolding() const { return _held >= 0; }
    // The index of the held piece in the list it was picked from; -1 when nothing is held.
    int held() const { return _held; }
    Node* piece() const { return _piece; }

    // Takes the first of `pieces` whose bounding box (in its parent's space, like `at`) holds
    // `at` and that `may` accepts. Nothing while a piece is held. Returns the index or -1.
    template <class Pieces>
    int pick(const Pieces& pieces, const Vec2& at,
             const std::function<bool(Node*)>& may = nullptr) {
        if (isHolding()) return -1;
        int i = 0;
        for (auto* p : pieces) {
            if ((!may || may(p)) && p->getBoundingBox().containsPoint(at)) {
                _held = i;
                _piece = p;
                return i;
            }
            ++i;
        }
        return -1;
    }
    // Takes the first of `pieces` whose position lies within `reach` points of `at` (distance at
    // most `reach`) and that `may` accepts: for pieces picked by their centre, not their outline.
    template <class Pieces>
    int pickNear(const Pieces& pieces, const Vec2& at, float reach,
                 const std::function<bool(Node*)>& may = nullptr) {
        if (isHolding()) return -1;
        int i = firstWithin(pieces, at, reach, may);
        if (i >= 0) {
            _held = i;
            _piece = pieces.at(static_cast<size_t>(i));
        }
        return i;
    }
    // Takes `piece`, number `index` of its list, that the game picked by a rule of its own.
    // Nothing while a piece is held.
    void hold(int index, Node* piece) {
        if (isHolding() || index < 0) return;
        _held = index;
        _piece = piece;
    }
    // The held piece goes to `at` (in its parent's space).
    void follow(const Vec2& at) const {
        if (_piece) _piece->setPosition(at);
    }
    // Lets go; returns the index that was held.
    int release() {
        int was = _held;
        _held = -1;
        _piece = nullptr;
        return was;
    }
    // Sends a piece home: at once (flight 0) or in a flight of that many seconds.
    static void goHome(Node* piece, const Vec2& home, float flight = 0);

  private:
    int _held = -1;
    Node* _piece = nullptr;  // owned by the game's list of pieces
};

// --- picture quizzes -------------------------------------------------------------------------

// Rounds in which the child picks who is shown from four picture buttons.

// The round's answer keys: `right` first, then the first three keys of a fresh shuffle of
// `keys` that differ from it (fewer when `keys` has fewer others).
std::vector<std::string> quizAnswers(const std::string& right, std::vector<std::string> keys);

struct QuizGrid {
    float xs[2];  // the two columns, drawn into random order
    float ys[2];  // the two rows, drawn into random order after the columns
};
// A disabled menu at the origin with one sounding button per frame name: button i is tagged i
// (0 the right answer) and stands at (xs[i / 2], ys[i % 2]) of the shuffled grid; a press calls
// `pressed` with the button.
Menu* quizMenu(const std::vector<std::string>& frames, QuizGrid grid,
               const std::function<void(Ref*)>& pressed);

// A round's answer buttons, added to `back`: the answers of `right` among `keys` (quizAnswers),
// each shown by the frame `framePrefix` + key + ".png" on `gridFromTop` (its rows measured down
// from the top), still disabled.
struct QuizRound {
    std::vector<std::string> answers;
    Menu* menu = nullptr;
};
QuizRound quizRound(Node* back, const std::string& right, std::vector<std::string> keys,
                    const std::string& framePrefix, QuizGrid gridFromTop,
                    const std::function<void(Ref*)>& pressed);

// A wrong answer: `shaken` jiggles (when there is one), the wrong sound plays and the mark
// `markFrame` flashes at `at` in `layer` (flashQuizMark), then `done`.
void wrongQuizAnswer(GameScene& game, Node* layer, Node* shaken, const std::string& markFrame,
                     const Vec2& at, std::function<void()> done);

// A right answer's mark: the frame at `at` in `layer` (z-order 1), fading in over 0.5 s.
Sprite* rightQuizMark(Node* layer, const std::string& frame, const Vec2& at);

// A wrong answer's jiggle: five times up by 3 at once, 0.05 s, down by 3 at once, 0.05 s.
void jiggle(Node* node);

// A mark at `at` in `layer` (z-order 1) that shows for a wrong answer: fades in over 0.2 s,
// stays 0.5 s, fades out over 0.2 s, and 0.1 s later calls `done` and removes itself (1 s).
Sprite* flashQuizMark(Node* layer, const std::string& frame, const Vec2& at,
                      std::function<void()> done);

// The round layer after its card: 1 s later `buildNext` builds the next round (in the layer
// beneath), 2 s after that this one fades out over 1 s and 1 s later removes itself.
void handOverRound(Node* finished, std::function<void()> buildNext);

// A round won once its answer shows: a twinkle (400 x 500, scale 1.5) round `at` at z-order 10
// of the round layer `finished`, and `round` counts on. After the last of `rounds`, `finish` runs
// 3 s later (an action of `game`); else the layer hands over to the next round (handOverRound).
void closeRound(GameScene& game, Node* finished, const Vec2& at, int& round, int rounds,
                std::function<void()> buildNext, std::function<void()> finish);

// --- names and places ------------------------------------------------------------------------

// A file or frame name with numbers (or letters) filled into a printf format:
// numbered("a_%d.png", 3) is "a_3.png".
std::string numbered(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A point of the design area given with its y measured down from the top edge, as the layouts
// of the games are drawn.
inline Vec2 fromTop(float x, float y) {
    return Vec2(x, design::kHeight - y);
}

// --- pictures --------------------------------------------------------------------------------

// A sprite of a picture file, or of a frame of the loaded sheets; an empty sprite when it is
// missing (the miss is already logged and reported), so a game goes on without it.
Sprite* pictureOrEmpty(const std::string& path);
Sprite* frameOrEmpty(const std::string& name);
// A background picture (or its empty stand-in) laid with its lower-left corner at the origin of
// `layer`, beneath what the layer holds at z-order 0 and above.
Sprite* backdrop(Node* layer, const std::string& path);
// The skeleton `stem` + ".json" / ".atlas" at `scale`, in its setup pose looping `loop` on track 0
// (none when null); an empty node in its place when it is missing (logged), so a game keeps its
// layout and its lists.
Node* skeletonOrEmpty(const std::string& stem, float scale, const char* loop = "1");

// The three sprite lists of a sticker activity: frames named by the formats, each with one %c
// filled by the entries of `ids` in turn (digits or letters); missing frames stand in empty.
struct StickerSprites {
    RefVector<Sprite> bar, placed, outlines;
};
StickerSprites stickerSprites(const char* barFormat, const char* placedFormat,
                              const char* outlineFormat, const char* ids);

// --- activity places -------------------------------------------------------------------------

// A position whose y is counted down from the top of the visible area.
struct Place {
    float x, fromTop;
};
// A circle of find-the-hidden or spot-the-difference.
struct Circle {
    float x, y, radius;
};
RefVector<PointNode> placesFromTop(const std::vector<Place>& places, float visibleHeight);
// `yFromTop`: each y is counted down from the top of the visible area, else up from the bottom.
RefVector<PointNode> circles(const std::vector<Circle>& list, bool yFromTop, float visibleHeight);

// Sketch checkpoints on a grid: for each 1 of the mask, row by row, the point
// (left + pitch * column, visibleHeight - top - pitch * row).
RefVector<PointNode> gridPoints(const std::vector<std::vector<int>>& mask, float left, float top,
                                float pitch, float visibleHeight);

}  // namespace kit

}  // namespace pn
