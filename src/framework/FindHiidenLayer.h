// Find the hidden things: small pictures of the things to find sit in a coloured bar along the
// bottom; each hidden place in the big picture is a circle. A touch inside the circle of a thing
// not yet found rings the place and the thing's picture; anywhere else in the picture it shows a
// red cross. When every thing is found the bar and the rings fade and the activity completes.
#pragma once

#include <string>

#include "base/RefContainers.h"
#include "framework/GameFormatLayer.h"
#include "framework/PointNode.h"

namespace pn {
class LayerColor;
class Sprite;
}  // namespace pn

class FindHiidenLayer : public GameFormatLayer {
  public:
    // `things` are the bar's pictures in the order of `circles` (of each PointNode only the
    // circle is used, in the layer's coordinates). The layer takes the picture and the things.
    static FindHiidenLayer* create(pn::Sprite* picture, const pn::Color4B& colour,
                                   const pn::RefVector<pn::Sprite>& things,
                                   const pn::RefVector<PointNode>& circles);
    bool initWithInfo(pn::Sprite* picture, const pn::Color4B& colour,
                      const pn::RefVector<pn::Sprite>& things,
                      const pn::RefVector<PointNode>& circles);
    std::string getDescription() const override { return "FindHiidenLayer"; }

    bool onTouchBegan(pn::Touch* touch, pn::Event* event);

    // For tests and the player.
    int getGoal() const { return _goal; }
    pn::LayerColor* getBar() const { return _bar; }
    const pn::RefVector<pn::Sprite>& getThings() const { return _things; }
    const pn::RefVector<PointNode>& getCircles() const { return _circles; }
    const pn::RefVector<pn::Sprite>& getRings() const { return _rings; }
    pn::Sprite* getWrongMark() const { return _wrongMark; }

    static constexpr float kBarHeight = 120;
    static constexpr int kFoundTag = -1;

  protected:
    FindHiidenLayer() = default;
    void playEnableChanged(bool enabled) override;

  private:
    void found(size_t i);
    void complete();

    int _goal = 0;
    bool _isComplete = false;
    pn::LayerColor* _bar = nullptr;
    pn::RefVector<pn::Sprite> _things;
    pn::RefVector<PointNode> _circles;
    pn::RefVector<pn::Sprite> _rings;
    pn::Sprite* _wrongMark = nullptr;
};
