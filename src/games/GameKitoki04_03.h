// Five-sketch card game: five tracing sketches in a shuffled letter order; each finished sketch
// wins a card that flies into the next item slot, then fades away to uncover the next sketch.
#pragma once

#include <string>

#include "base/RefContainers.h"
#include "framework/GameFormatLayer.h"
#include "framework/GameScene.h"
#include "framework/PlayKit.h"
#include "framework/PointNode.h"

namespace pn {

class GameKitoki04_03 : public GameScene, public GameFormatLayerDelegate {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameKitoki04_03)
    bool init() override;
    std::string getDescription() const override { return "GameKitoki04_03"; }

    static constexpr int kSketches = 5;
    static constexpr int kActivityTag = 0;
    // Call-back codes.
    enum Code { kSketchDone = 0, kBuildNext = 1, kEnableNext = 2 };

    struct State {
        int stepIndex = 0;
        Node* stepLayers[kSketches] = {};
        std::string sketchOrder;  // the letters a to e in play order
        RefVector<PointNode> sketchPoints;
    };
    const State& state() const { return _s; }

    // The 9 x 12 mask of the checkpoints (1 = a point).
    static bool isCheckpoint(int row, int column);

    void addInfo();
    void gameBegin() override;
    void initGame();
    void makeBg();
    void callBack(Node* node, int code);
    void endFormat(GameFormatLayer* activity) override;
    void endGame();

  protected:
    GameKitoki04_03() = default;

  private:
    char letter() const;
    // Container i has done its part: it goes, and the state forgets it.
    void retire(int i);
    std::string narration(char letter) const;

    State _s;
};

}  // namespace pn
