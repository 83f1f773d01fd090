// Activity chain: stickers, more stickers, then a jigsaw, on one sliding screen.
#pragma once

#include <string>

#include "base/RefContainers.h"
#include "framework/ActivityChain.h"
#include "framework/PointNode.h"

namespace pn {

class GameKitoki04_05 : public ActivityChain {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameKitoki04_05)
    bool init() override;
    std::string getDescription() const override { return "GameKitoki04_05"; }

    enum Step { kStickers1 = 0, kStickers2 = 1, kJigsaw = 2 };

    struct State {
        RefVector<PointNode> stickerStartPoints[2];
        RefVector<PointNode> stickerTargetPoints[2];
    };
    const State& state() const { return _s; }

    void addInfo();

  protected:
    GameKitoki04_05() = default;

  private:
    State _s;
};

}  // namespace pn
