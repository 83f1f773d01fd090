// Activity chain: a jigsaw, a sketch, then find the hidden things, on one sliding screen.
#pragma once

#include <string>

#include "base/RefContainers.h"
#include "framework/ActivityChain.h"
#include "framework/PointNode.h"

namespace pn {

class GameKitoki04_04 : public ActivityChain {
  public:
    static Scene* createScene();
    PN_CREATE_FUNC(GameKitoki04_04)
    bool init() override;
    std::string getDescription() const override { return "GameKitoki04_04"; }

    struct State {
        RefVector<PointNode> sketchPoints;
        RefVector<PointNode> hiddenPoints;
    };
    const State& state() const { return _s; }

    void addInfo();

  protected:
    GameKitoki04_04() = default;

  private:
    State _s;
};

}  // namespace pn
