// Spot the difference against a two-minute fuse: two nearly equal pictures side by side; each
// difference is a circle in the left picture's coordinates, and the same circle half a screen
// to the right is its place in the right picture. A frame along the bottom shows how many are
// left, a burning fuse with a character walking along it and a bomb at its end. Finding them
// all completes the activity; when the fuse runs out the bomb explodes, the screen goes dark and
// the search starts again with every difference unfound.
#pragma once

#include <string>

#include "base/RefContainers.h"
#include "framework/GameFormatLayer.h"
#include "framework/PointNode.h"

namespace pn {
class Label;
class ProgressTimer;
class Sprite;
}  // namespace pn

class FindWrongLayer : public GameFormatLayer {
  public:
    // `first` on the left half, `second` on the right half; of each PointNode only the circle
    // is used. Play stays disabled until startFindWrong().
    static FindWrongLayer* create(pn::Sprite* first, pn::Sprite* second,
                                  const pn::RefVector<PointNode>& circles);
    bool initWithInfo(pn::Sprite* first, pn::Sprite* second,
                      const pn::RefVector<PointNode>& circles);
    std::string getDescription() const override { return "FindWrongLayer"; }

    // Starts (or starts again) the search and the fuse, and enables play.
    void startFindWrong();
    // The fuse's steps: 0 hurry, 1 time out, 2 the character's cry, 3 the replay sound.
    void callBack(int step);
    // The dark pause after a time-out, ending in startFindWrong().
    void restartWrong();

    bool onTouchBegan(pn::Touch* touch, pn::Event* event);

    // For tests and the player.
    const pn::RefVector<PointNode>& getCircles() const { return _circles; }
    const pn::RefVector<pn::Sprite>& getRings() const { return _rings; }
    pn::Label* getRemainingLabel() const { return _label; }
    pn::Sprite* getWrongMark() const { return _wrongMark; }
    pn::Sprite* getWalker() const { return _walker; }
    pn::Sprite* getBomb() const { return _bomb; }
    pn::ProgressTimer* getFuse() const { return _fuse; }

    static constexpr float kFrameHeight = 120;
    static constexpr float kFuseSeconds = 120;
    static constexpr float kHurrySeconds = 110;
    static constexpr float kFuseEndPercent = 5;
    static constexpr int kFoundTag = -1;
    // The fuse's pending steps on the layer, and the bomb's pulse.
    static constexpr int kFuseActionTag = 1;
    static constexpr int kPulseActionTag = 0;

  protected:
    FindWrongLayer() = default;

  private:
    void found(PointNode* circle);
    void showRemaining();
    void pulseBomb(float half, float to);

    pn::RefVector<PointNode> _circles;
    pn::RefVector<pn::Sprite> _rings;
    pn::Label* _label = nullptr;
    pn::Sprite* _wrongMark = nullptr;
    pn::Sprite* _walker = nullptr;
    pn::Sprite* _bomb = nullptr;
    pn::ProgressTimer* _fuse = nullptr;
    pn::Vec2 _walkerStart;
};
