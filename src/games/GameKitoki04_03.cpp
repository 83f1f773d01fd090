/*
 * Plays five sketches one after another from a stack of containers; stepIndex selects both the
 * container and the shuffled letter. A finished sketch arrives through endFormat as kSketchDone,
 * which awards the card. kBuildNext then raises the index, builds the next sketch under the old
 * one and fades the old one out, and kEnableNext opens the new one to play. The last sketch leaves
 * this loop for endGame. initGame must run before makeBg, which needs the containers and the
 * letter order.
 */
#include "games/GameKitoki04_03.h"

#include "core/Action.h"
#include "framework/SketchLayer.h"
#include "nodes/Sprite.h"
#include "nodes/SpriteFrameCache.h"
#include "base/RandomShuffle.h"

namespace pn {

namespace {  // --- numbers and tables of the game ---------------------------------------------

// Where the checkpoints lie: row r, column c holds a point at (204 + 56 c, h - 84 - 56 r).
constexpr int kMask[9][12] = {
    {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0}, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0},
    {0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0}};
// For example, the point at row 8, column 8 lies at x = 204 + 448 = 652 and 84 + 448 = 532 from
// the top.
constexpr float kGridLeft = 204, kGridTop = 84, kGridStep = 56;
constexpr float kCentreX = 520, kCentreY = 304;  // y from the top

}  // namespace

// --- set-up ------------------------------------------------------------------------------------

Scene* GameKitoki04_03::createScene() {
    return sceneOf<GameKitoki04_03>();
}

bool GameKitoki04_03::init() {
    if (!initFrame("Kitoki04_03_EN", {.itemSlots = kSketches})) return false;
    addInfo();
    initOpeningScene(nullptr, "");
    return true;
}

// An index outside the grid gives false instead of reading past the table.
bool GameKitoki04_03::isCheckpoint(int row, int column) {
    return row >= 0 && row < 9 && column >= 0 && column < 12 && kMask[row][column] == 1;
}

void GameKitoki04_03::addInfo() {
    addGameSheet("data_card");
    // Emptied first, so that a repeated call does not double the points; the mask yields 94 of
    // them.
    _s.sketchPoints.clear();
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 12; ++c)
            if (isCheckpoint(r, c))
                _s.sketchPoints.pushBack(PointNode::createWithPos(
                    kit::fromTop(kGridLeft + kGridStep * static_cast<float>(c), kGridTop) -
                    Vec2(0, kGridStep * static_cast<float>(r))));
}

void GameKitoki04_03::gameBegin() {
    initGame();
    makeBg();
}

void GameKitoki04_03::initGame() {
    _s.stepIndex = 0;
    for (int i = 0; i < kSketches; ++i) {
        _s.stepLayers[i] = Layer::create();
        // The z order runs from 5 down to 1, so the first sketch lies on top and removing a
        // container bares the next.
        addChild(_s.stepLayers[i], kSketches - i);
    }
    _s.sketchOrder = "abcde";
    // The letters are only swapped in place, so each of a to e still comes up exactly once.
    shuffleSteps(_s.sketchOrder.size(),
                 [this](size_t i, size_t j) { std::swap(_s.sketchOrder[i], _s.sketchOrder[j]); });
}

char GameKitoki04_03::letter() const {
    // Valid only once initGame has filled the order, and for a stepIndex from 0 to 4.
    return _s.sketchOrder[static_cast<size_t>(_s.stepIndex)];
}

std::string GameKitoki04_03::narration(char l) const {
    return getGameDirectory() + "narr_" + std::string(1, l) + ".mp3";
}

// --- the sketches ------------------------------------------------------------------------------

void GameKitoki04_03::makeBg() {
    char l = letter();
    std::string prefix = getGameDirectory() + "sketch_" + std::string(1, l) + "_";
    // The last argument asks for all points but one, 93 of the 94.
    auto* sketch = SketchLayer::create(
        Sprite::create(getGameDirectory() + "sketch_bg.jpg"), Sprite::create(prefix + "2.png"),
        Sprite::create(prefix + "1.png"), kit::fromTop(kCentreX, kCentreY), _s.sketchPoints,
        static_cast<int>(_s.sketchPoints.size()) - 1);
    if (!sketch) return;
    sketch->setDelegate(this);
    _s.stepLayers[_s.stepIndex]->addChild(sketch, 0, kActivityTag);
    // Only the first sketch is uncovered when it is built. The others get their input and their
    // letter's narration from kEnableNext.
    if (_s.stepIndex == 0) {
        sketch->setPlayEnable(true, false);
        playEffectsDelayed({getGameDirectory() + "narr_1.mp3", narration(l)}, 2, 1);
    }
}

void GameKitoki04_03::endFormat(GameFormatLayer*) {
    callBack(nullptr, kSketchDone);
}

// --- call-back codes ---------------------------------------------------------------------------

void GameKitoki04_03::callBack(Node*, int code) {
    switch (code) {
        case kSketchDone: {
            // The letter and the slot are read before kBuildNext raises the index, so the card is
            // that of the finished sketch: with the order "cadbe" the first one is c.png in slot
            // 0.
            std::string card(1, letter());
            showGetItemPopup(SpriteFrameCache::getInstance()->getSpriteFrameByName(card + ".png"),
                             _s.stepIndex);
            if (_s.stepIndex >= kSketches - 1) {
                int last = _s.stepIndex;
                kit::after(_s.stepLayers[last], 3, [this, last] {
                    endGame();
                    retire(last);
                });
                return;
            }
            // One second until the build, two of rest and one of fade: the next sketch opens four
            // seconds after this one was finished.
            kit::after(this, 1, [this] { callBack(this, kBuildNext); });
            break;
        }
        case kBuildNext: {
            ++_s.stepIndex;
            makeBg();
            int finished = _s.stepIndex - 1;
            Node* done = _s.stepLayers[finished];
            // kEnableNext relies on the index already raised above. retire comes last because it
            // removes the node that is running this sequence.
            done->runAction(Sequence::create(
                DelayTime::create(2), CallFunc::create([done] { fadeAll(done, true, 1); }),
                DelayTime::create(1),
                CallFunc::create([this, done] { callBack(done, kEnableNext); }),
                CallFunc::create([this, finished] { retire(finished); })));
            break;
        }
        case kEnableNext:
            if (auto* sketch =
                    _s.stepLayers[_s.stepIndex]->getChildByTag<GameFormatLayer*>(kActivityTag))
                sketch->setPlayEnable(true, false);
            playEffects({narration(letter())}, 1);
            break;
        default:
            break;
    }
}

void GameKitoki04_03::retire(int i) {
    if (Node* layer = _s.stepLayers[i]) layer->removeFromParent();
    _s.stepLayers[i] = nullptr;
}

void GameKitoki04_03::endGame() {
    kit::endWithPicture(*this);
}

}  // namespace pn
