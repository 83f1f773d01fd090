// Activity chain: a jigsaw, a sketch, stickers, spot the difference, then find the hidden things,
// on one sliding screen.
#pragma once

#include <string>

#include "base/RefContainers.h"
#include "framework/ActivityChain.h"
#include "framework/PointNode.h"

namespace pn {

class GameKitoki03_11 : public ActivityChain {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameKitoki03_11)
    bool init() override;
    std::string getDescription() const override { return "GameKitoki03_11"; }

    // Writes a log line for each end report, then hands over.
    void endFormat(GameFormatLayer* activity) override;

    struct State {
        RefVector<PointNode> wrongPoints;
        RefVector<PointNode> sketchPoints;
        RefVector<PointNode> stickerStartPoints;
        RefVector<PointNode> stickerTargetPoints;
        RefVector<PointNode> hiddenPoints;
    };
    const State& state() const { return _s; }

    void addInfo();

  protected:
    GameKitoki03_11() = default;

  private:
    State _s;
};

}  // namespace pn
