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

class FindWrongLayer : public GameFormatLayer {
  public:
    // `first` on the left half, `second` on the right half; of each PointNode only the circle
    // is used. Play stays disabled until startFindWrong().
    static FindWrongLayer* create(Sprite* first, Sprite* second,
                                  const RefVector<PointNode>& circles);
    bool initWithInfo(Sprite* first, Sprite* second, const RefVector<PointNode>& circles);
    std::string getDescription() const override { return "FindWrongLayer"; }

    // Starts (or starts again) the search and the fuse, and enables play.
    void startFindWrong();
    // The fuse's steps: 0 hurry, 1 time out, 2 the character's cry, 3 the replay sound.
    void callBack(int step);
    // The dark pause after a time-out, ending in startFindWrong().
    void restartWrong();

    bool onTouchBegan(Touch* touch, Event* event);

    // For tests and the player.
    const RefVector<PointNode>& getCircles() const { return _circles; }
    const RefVector<Sprite>& getRings() const { return _rings; }
    Label* getRemainingLabel() const { return _label; }
    Sprite* getWrongMark() const { return _wrongMark; }
    Sprite* getWalker() const { return _walker; }
    Sprite* getBomb() const { return _bomb; }
    ProgressTimer* getFuse() const { return _fuse; }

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

    RefVector<PointNode> _circles;
    RefVector<Sprite> _rings;
    Label* _label = nullptr;
    Sprite* _wrongMark = nullptr;
    Sprite* _walker = nullptr;
    Sprite* _bomb = nullptr;
    ProgressTimer* _fuse = nullptr;
    Vec2 _walkerStart;
};

}  // namespace pn
