// A game that is nothing but activities played one after another on one screen that slides
// sideways from each to the next. A game derives from ActivityChain, builds its point lists in
// addInfo() and hands its table of steps to initChain(); the chain does the rest:
//
//   end report ── 0 s: the next activity is built one screen to the right
//              ── 1 s: the finished one freezes its twinkle; both containers slide by one screen
//                      width over 1 s
//              ── 2 s: the finished activity and its container are gone; the next is enabled
//                      and its narration starts
//   last report ── 1 s: the ending (and the last container goes).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/RefContainers.h"
#include "framework/GameFormatLayer.h"
#include "framework/GameScene.h"
#include "framework/PlayKit.h"
#include "framework/PointNode.h"

namespace pn {

class ActivityChain : public GameScene, public GameFormatLayerDelegate {
  public:
    // What a step says when it is enabled.
    enum class Voice {
        kOwn,                 // the activity speaks its own instruction (enable with narration)
        kStepSound,           // the step's own sound "narr_<step + 1>.mp3" alone
        kStepAndInstruction,  // the step's sound, then the activity's instruction
        kStepAndInstructionKoreanOnly,  // as above, but the English variant plays the sound alone
    };
    // One activity of the chain. `build` makes the layer (activities stand in empty pictures
    // for missing files, so only a malformed table gives null, which is logged).
    struct ChainStep {
        int kind = GameFormatLayer::kSketch;  // names the instruction of the step's narration
        std::function<GameFormatLayer*()> build;
        Voice voice = Voice::kOwn;
        bool tagged = true;  // the layer is found by tag 0 in its container
        // Called once the step is enabled (spot the difference starts its clock there).
        std::function<void(GameFormatLayer*)> onEnabled;
    };

    using Place = kit::Place;
    using Circle = kit::Circle;

    enum Code { kHandOver = 0, kArrived = 1 };
    static constexpr float kSlideDelay = 1;  // from the end report to the slide
    static constexpr float kSlideTime = 1;
    static constexpr float kEndingDelay = 1;

    struct State {
        int stepIndex = 0;
        std::vector<Node*> stepLayers;  // one container per step; null once gone
    };
    const State& chainState() const { return _chain; }
    int stepCount() const { return static_cast<int>(_steps.size()); }
    // The activity of a step while it lives (tagged or not).
    GameFormatLayer* activityOf(int step) const;
    // The files the step's narration plays, in order (empty for kOwn: the activity speaks).
    std::vector<std::string> narrationOf(int step) const;

    void gameBegin() override;
    void initGame();
    void makeBg();
    void endFormat(GameFormatLayer* activity) override;
    void callBack(Node* node, int code);
    void endGame();

  protected:
    ActivityChain() = default;

    // The frame with no item slots and no opening scene; `addInfo` runs before the table is
    // asked for, so the steps may read the point lists it builds.
    bool initChain(const std::string& englishKey, const std::function<void()>& addInfo,
                   std::vector<ChainStep> steps);

    // --- what the tables use ---------------------------------------------------------------
    // "data_item" sheet of the game directory.
    void addItemSheet();
    // kit::placesFromTop and kit::circles on this screen.
    RefVector<PointNode> placesFromTop(const std::vector<Place>& places) const {
        return kit::placesFromTop(places, _winH);
    }
    RefVector<PointNode> circles(const std::vector<Circle>& list, bool yFromTop) const {
        return kit::circles(list, yFromTop, _winH);
    }
    // A sticker activity; the names are formats with one %c filled by each of `ids` in turn
    // (digits or letters).
    GameFormatLayer* stickers(const std::string& background, const Color4B& colour,
                              const char* barFormat, const char* placedFormat,
                              const char* outlineFormat, const char* ids,
                              const RefVector<PointNode>& starts,
                              const RefVector<PointNode>& targets) const;
    GameFormatLayer* jigsaw(const std::string& background, const std::string& picture) const;
    // For a jigsaw step after the first: its pictures are decoded from now on, not when the
    // step is built.
    void jigsawAhead(const std::string& background, const std::string& picture) const;
    // A tracing sketch: the finished and the cover pictures are frames of the game's sheet.
    GameFormatLayer* sketch(const std::string& background, const std::string& finishedFrame,
                            const std::string& coverFrame, const Vec2& centre,
                            const RefVector<PointNode>& checkpoints, int goal) const;
    // Find the hidden things: the bar shows the frames `thingFormat` with %d = 1 ... circles.
    GameFormatLayer* hidden(const std::string& background, const Color4B& colour,
                            const char* thingFormat, const RefVector<PointNode>& circles) const;
    // Spot the difference; it starts its fuse when its step is enabled (startWrong below).
    GameFormatLayer* wrong(const std::string& first, const std::string& second,
                           const RefVector<PointNode>& circles) const;
    // The onEnabled of a spot-the-difference step.
    static void startWrong(GameFormatLayer* activity);

  private:
    void enable(int step);
    void retire(int step);
    std::vector<ChainStep> _steps;
    std::vector<GameFormatLayer*> _activities;  // not owned; null once gone
    State _chain;
};

}  // namespace pn
