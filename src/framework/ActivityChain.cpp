/*
 * Runs a table of activities in order, each inside its own container layer. initChain() stores the
 * table, and gameBegin() makes the containers and builds the first activity. After that the end
 * reports drive the chain: endFormat() passes callbacks to kit::endStep, makeBg() builds the next
 * activity off screen, and callBack() first starts the slide and later, on arrival, calls
 * enable(). _steps, _chain.stepLayers and _activities are parallel lists indexed by step number,
 * and _chain.stepIndex has already moved on to the new step when the slide begins.
 */
#include "framework/ActivityChain.h"

#include <cstdio>

#include "base/Clock.h"
#include "base/Log.h"
#include "core/Action.h"
#include "framework/FindHiidenLayer.h"
#include "framework/FindWrongLayer.h"
#include "framework/Jigsaw_PuzzleLayer.h"
#include "framework/PlayKit.h"
#include "framework/SketchLayer.h"
#include "framework/StickerLayer.h"
#include "nodes/SpriteFrameCache.h"

namespace pn {

// --- set-up ------------------------------------------------------------------------------------

bool ActivityChain::initChain(const std::string& englishKey, const std::function<void()>& addInfo,
                              std::vector<ChainStep> steps) {
    if (!initFrame(englishKey)) return false;
    Clock::seedRandom();
    if (addInfo) addInfo();
    // The table must be in place before play starts, because initGame() sizes the containers from
    // it and makeBg() calls its build functions.
    _steps = std::move(steps);
    initOpeningScene(nullptr, "");  // play starts at once
    return true;
}

void ActivityChain::addItemSheet() {
    addGameSheet("data_item");
}

GameFormatLayer* ActivityChain::stickers(const std::string& background, const Color4B& colour,
                                         const char* barFormat, const char* placedFormat,
                                         const char* outlineFormat, const char* ids,
                                         const RefVector<PointNode>& starts,
                                         const RefVector<PointNode>& targets) const {
    kit::StickerSprites sprites = kit::stickerSprites(barFormat, placedFormat, outlineFormat, ids);
    return StickerLayer::create(kit::pictureOrEmpty(_gameDir + background), colour, sprites.bar,
                                sprites.placed, sprites.outlines, starts, targets);
}

GameFormatLayer* ActivityChain::jigsaw(const std::string& background,
                                       const std::string& picture) const {
    return Jigsaw_PuzzleLayer::create(kit::pictureOrEmpty(_gameDir + background),
                                      kit::pictureOrEmpty(_gameDir + picture));
}

void ActivityChain::jigsawAhead(const std::string& background, const std::string& picture) const {
    // The paths are put together exactly as in jigsaw(), so the same two names must be given to
    // both for the early decoding to be of use.
    Jigsaw_PuzzleLayer::decodeAhead({_gameDir + background, _gameDir + picture});
}

GameFormatLayer* ActivityChain::sketch(const std::string& background,
                                       const std::string& finishedFrame,
                                       const std::string& coverFrame, const Vec2& centre,
                                       const RefVector<PointNode>& checkpoints, int goal) const {
    return SketchLayer::create(kit::pictureOrEmpty(_gameDir + background),
                               kit::frameOrEmpty(finishedFrame), kit::frameOrEmpty(coverFrame),
                               centre, checkpoints, goal);
}

GameFormatLayer* ActivityChain::hidden(const std::string& background, const Color4B& colour,
                                       const char* thingFormat,
                                       const RefVector<PointNode>& circles) const {
    RefVector<Sprite> things;
    // Frame numbers start at 1 while circles are indexed from 0, so the picture for circles[0] is
    // number 1. With three circles and a format such as "thing_%d.png" the names are thing_1.png
    // to thing_3.png. One sprite is made per circle, which gives FindHiidenLayer lists of equal
    // length.
    for (size_t n = 1; n <= circles.size(); ++n) {
        char name[96];
        snprintf(name, sizeof name, thingFormat, static_cast<int>(n));
        things.pushBack(kit::frameOrEmpty(name));
    }
    return FindHiidenLayer::create(kit::pictureOrEmpty(_gameDir + background), colour, things,
                                   circles);
}

GameFormatLayer* ActivityChain::wrong(const std::string& first, const std::string& second,
                                      const RefVector<PointNode>& circles) const {
    return FindWrongLayer::create(kit::pictureOrEmpty(_gameDir + first),
                                  kit::pictureOrEmpty(_gameDir + second), circles);
}

void ActivityChain::startWrong(GameFormatLayer* activity) {
    // The table's onEnabled takes the base type, hence the cast; a null pointer or another kind of
    // activity is left alone.
    if (auto* wrong = dynamic_cast<FindWrongLayer*>(activity)) wrong->startFindWrong();
}

void ActivityChain::gameBegin() {
    initGame();
    makeBg();
}

void ActivityChain::initGame() {
    _chain.stepIndex = 0;
    // Both lists get one null slot per step, so a step number that is valid for _steps is valid
    // for them too.
    _chain.stepLayers.assign(_steps.size(), nullptr);
    _activities.assign(_steps.size(), nullptr);
    for (Node*& layer : _chain.stepLayers) {
        layer = Layer::create();
        // Containers wait one screen width to the right, the distance the slide later covers. The
        // first is moved back to 0 below, since no slide brings it in.
        layer->setPosition(_winW, 0);
        addChild(layer);
    }
    if (!_chain.stepLayers.empty()) _chain.stepLayers[0]->setPositionX(0);
}

// --- the steps ---------------------------------------------------------------------------------

void ActivityChain::makeBg() {
    // Builds whatever stepIndex points at, so at a hand-over the index has to be advanced before
    // this runs.
    const int step = _chain.stepIndex;
    if (step < 0 || step >= stepCount()) return;
    const ChainStep& def = _steps[static_cast<size_t>(step)];
    GameFormatLayer* activity = def.build ? def.build() : nullptr;
    // On failure the slot in _activities stays null, and enable() later returns early for this
    // step.
    if (!activity) {
        log("activity of step %d could not be made", step + 1);
        return;
    }
    activity->setDelegate(this);
    if (def.tagged) activity->setTag(0);
    _chain.stepLayers[static_cast<size_t>(step)]->addChild(activity);
    _activities[static_cast<size_t>(step)] = activity;
    if (step != 0) return;  // the others wait for their slide

    // The first step is on screen from the start; its narration comes after 1 s.
    if (def.voice == Voice::kOwn) {
        activity->setPlayEnable(true, true);
    } else {
        // The second argument is false because the chain plays the narration itself; with true the
        // activity would speak its instruction as well.
        activity->setPlayEnable(true, false);
        std::vector<std::string> files = narrationOf(0);
        playEffectsDelayed(files, static_cast<int>(files.size()), 1);
    }
    // Called last, so the hook finds the activity already enabled; a spot-the-difference step
    // starts its fuse here.
    if (def.onEnabled) def.onEnabled(activity);
}

std::vector<std::string> ActivityChain::narrationOf(int step) const {
    if (step < 0 || step >= stepCount()) return {};
    const ChainStep& def = _steps[static_cast<size_t>(step)];
    if (def.voice == Voice::kOwn) return {};
    // File names count from 1: step 0 plays narr_1.mp3. With kStepAndInstructionKoreanOnly the
    // list has one entry in the English variant and two otherwise.
    std::vector<std::string> files = {_gameDir + "narr_" + std::to_string(step + 1) + ".mp3"};
    const bool instruction = def.voice == Voice::kStepAndInstruction ||
                             (def.voice == Voice::kStepAndInstructionKoreanOnly && !_isEnglish);
    if (instruction) files.push_back(GameFormatLayer::instructionPath(def.kind, _isEnglish));
    return files;
}

GameFormatLayer* ActivityChain::activityOf(int step) const {
    // Checked against _activities, not stepCount(): before initGame() has run the list is empty
    // although the table may be filled, and the answer is then null.
    if (step < 0 || static_cast<size_t>(step) >= _activities.size()) return nullptr;
    return _activities[static_cast<size_t>(step)];
}

// Does for a step that has slid in what the end of makeBg() does for the first one, but without
// the delay of 1 s before the narration. A change to one of the two usually belongs in the other.
void ActivityChain::enable(int step) {
    GameFormatLayer* activity = activityOf(step);
    if (!activity) return;
    const ChainStep& def = _steps[static_cast<size_t>(step)];
    if (def.voice == Voice::kOwn) {
        activity->setPlayEnable(true, true);
    } else {
        std::vector<std::string> files = narrationOf(step);
        playEffects(files, static_cast<int>(files.size()));
        activity->setPlayEnable(true, false);
    }
    if (def.onEnabled) def.onEnabled(activity);
}

// --- hand-over between the steps ---------------------------------------------------------------

void ActivityChain::endFormat(GameFormatLayer* activity) {
    const int step = _chain.stepIndex;
    // Only the activity now played may move the chain on.
    if (!activity || activity != activityOf(step)) return;
    // kit::endStep keeps both delays (kEndingDelay, kSlideDelay) at 1 s.
    kit::endStep(
        _chain.stepIndex, stepCount() - 1, _chain.stepLayers[static_cast<size_t>(step)], activity,
        [this] { makeBg(); },  // off screen until the slide
        [this](int last) {
            // The ending is set up before the last container is removed, so there is something to
            // show when the activity disappears.
            endGame();
            retire(last);
        },
        [this, activity] { callBack(activity, kHandOver); });
}

void ActivityChain::callBack(Node* node, int code) {
    if (code == kHandOver) {
        // stepIndex already names the incoming step, so the finished one is just before it: with
        // stepIndex 2, step 1 leaves. A negative result means no step has been finished and there
        // is nothing to slide.
        const int done = _chain.stepIndex - 1;
        if (done < 0) return;
        if (auto* activity = dynamic_cast<GameFormatLayer*>(node)) activity->pauseBling();
        // Both containers move by the same distance in the same time, so they travel as one strip:
        // the old one from 0 to -_winW, the new one from _winW to 0. `done` is captured by value,
        // so the step retired is fixed now, whatever stepIndex becomes.
        _chain.stepLayers[static_cast<size_t>(done)]->runAction(
            Sequence::create(MoveBy::create(kSlideTime, Vec2(-_winW, 0)),
                             CallFunc::create([this, done] { retire(done); })));
        _chain.stepLayers[static_cast<size_t>(_chain.stepIndex)]->runAction(
            Sequence::create(MoveBy::create(kSlideTime, Vec2(-_winW, 0)),
                             CallFuncN::create([this](Node* n) { callBack(n, kArrived); })));
        return;
    }
    // Play is enabled on arrival and not when the activity is built, so it can't be played while
    // it is still moving.
    if (code == kArrived) enable(_chain.stepIndex);
}

// Takes a step out of the chain; the step must be a valid index, as it isn't checked here. Both
// slots are cleared before the container is removed, because they are plain pointers that would
// otherwise outlive the layer and the activity inside it. A second call for the same step finds
// null and removes nothing.
void ActivityChain::retire(int step) {
    Node* layer = _chain.stepLayers[static_cast<size_t>(step)];
    _chain.stepLayers[static_cast<size_t>(step)] = nullptr;
    _activities[static_cast<size_t>(step)] = nullptr;  // it goes with its container
    if (layer) layer->removeFromParent();
}

void ActivityChain::endGame() {
    initEndingScene(kit::pictureOrEmpty(_gameDir + "ed.jpg"), nullptr, "");
}

}  // namespace pn
