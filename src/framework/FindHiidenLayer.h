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

class FindHiidenLayer : public GameFormatLayer {
  public:
    // `things` are the bar's pictures in the order of `circles` (of each PointNode only the
    // circle is used, in the layer's coordinates). The layer takes the picture and the things.
    static FindHiidenLayer* create(Sprite* picture, const Color4B& colour,
                                   const RefVector<Sprite>& things,
                                   const RefVector<PointNode>& circles);
    bool initWithInfo(Sprite* picture, const Color4B& colour, const RefVector<Sprite>& things,
                      const RefVector<PointNode>& circles);
    std::string getDescription() const override { return "FindHiidenLayer"; }

    bool onTouchBegan(Touch* touch, Event* event);

    // For tests and the player.
    int getGoal() const { return _goal; }
    LayerColor* getBar() const { return _bar; }
    const RefVector<Sprite>& getThings() const { return _things; }
    const RefVector<PointNode>& getCircles() const { return _circles; }
    const RefVector<Sprite>& getRings() const { return _rings; }
    Sprite* getWrongMark() const { return _wrongMark; }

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
    LayerColor* _bar = nullptr;
    RefVector<Sprite> _things;
    RefVector<PointNode> _circles;
    RefVector<Sprite> _rings;
    Sprite* _wrongMark = nullptr;
};

}  // namespace pn
