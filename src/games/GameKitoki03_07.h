// Activity chain: a jigsaw, a sketch, find the hidden things, then stickers, on one sliding screen.
#pragma once

#include <string>

#include "base/RefContainers.h"
#include "framework/ActivityChain.h"
#include "framework/PointNode.h"

namespace pn {

class GameKitoki03_07 : public ActivityChain {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameKitoki03_07)
    bool init() override;
    std::string getDescription() const override { return "GameKitoki03_07"; }

    struct State {
        RefVector<PointNode> sketchPoints;
        RefVector<PointNode> hiddenPoints;
        RefVector<PointNode> stickerStartPoints;
        RefVector<PointNode> stickerTargetPoints;
    };
    const State& state() const { return _s; }

    void addInfo();

  protected:
    GameKitoki03_07() = default;

  private:
    State _s;
};

}  // namespace pn
