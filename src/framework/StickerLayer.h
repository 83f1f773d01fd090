// Stickers: the child drags stickers from a coloured bar at the bottom onto their places in a
// picture, where a faint outline shows where each belongs. A dragged sticker shows its placed
// look and pulses within 100 points of its place; dropped there it settles with a bounce and a
// twinkle, otherwise it flies back to the bar. When all are placed the bar fades and the
// activity ends.
//
// Single-sticker mode (an only index >= 0): only that sticker may be placed, a wrong sticker
// dropped on its own place sounds the miss, and the activity ends with the first placement.
// The bar is then 165 high, but stickers are still picked at or below y = 120.
//
// Games that set the action callback hear each placed sticker through actionFormat, and once,
// at completion, a node tagged kAllPlacedTag. A game that sets an action rectangle hears a
// touch start inside it through actionFormat(null) whether or not it set the callback: setting
// the rectangle is the request to hear it.
#pragma once

#include <string>

#include "base/RefContainers.h"
#include "core/Scene.h"
#include "framework/GameFormatLayer.h"
#include "framework/PointNode.h"
#include "nodes/Sprite.h"

namespace pn {

class StickerLayer : public GameFormatLayer {
  public:
    // Normal mode. Every list must have the same length; entry i of each belongs to sticker i.
    static StickerLayer* create(Sprite* background, const Color4B& colour,
                                const RefVector<Sprite>& barStickers,
                                const RefVector<Sprite>& placedStickers,
                                const RefVector<Sprite>& outlines,
                                const RefVector<PointNode>& startPlaces,
                                const RefVector<PointNode>& targetPlaces);
    // Single-sticker mode when onlyIndex >= 0.
    static StickerLayer* create(Sprite* background, const Color4B& colour,
                                const RefVector<Sprite>& barStickers,
                                const RefVector<Sprite>& placedStickers,
                                const RefVector<Sprite>& outlines,
                                const RefVector<PointNode>& startPlaces,
                                const RefVector<PointNode>& targetPlaces, int onlyIndex);
    // False (logged) for a missing background, lists of unequal length or an only index
    // outside the list.
    bool initWithInfo(Sprite* background, const Color4B& colour,
                      const RefVector<Sprite>& barStickers, const RefVector<Sprite>& placedStickers,
                      const RefVector<Sprite>& outlines, const RefVector<PointNode>& startPlaces,
                      const RefVector<PointNode>& targetPlaces, int onlyIndex);
    std::string getDescription() const override { return "StickerLayer"; }

    void setActionTouchRect(const Rect& rect);
    // 1: the node's z-order back to 0. 2: restarts the bar pulses and checks for completion.
    void callBack(Node* node, int step);

    // --- read by tests and games ------------------------------------------------------------
    int getSelected() const { return _selected; }
    int getOnlyIndex() const { return _onlyIndex; }
    bool isSingleMode() const { return _onlyIndex >= 0; }
    bool isNear() const { return _isNear; }
    bool isComplete() const { return _isComplete; }
    LayerColor* getBar() const { return _bar; }
    Sprite* getBackground() const { return _background; }
    const RefVector<Sprite>& getBarStickers() const { return _barStickers; }
    const RefVector<Sprite>& getPlacedStickers() const { return _placedStickers; }
    const RefVector<Sprite>& getOutlines() const { return _outlines; }
    const RefVector<PointNode>& getStartPlaces() const { return _startPlaces; }
    const RefVector<PointNode>& getTargetPlaces() const { return _targetPlaces; }

    static constexpr float kBarHeight = 120;
    static constexpr float kSingleBarHeight = 165;
    // Highest touch that can pick a sticker from the bar.
    static constexpr float kPickTop = 120;
    // Farthest a drop may lie from the sticker's outline.
    static constexpr float kReach = 100;
    static constexpr int kAllPlacedTag = 8888;
    // Bar sticker tags.
    static constexpr int kToPlace = 0;
    static constexpr int kPlaced = -1;
    // Action tag of the bar pulses (so that a restart replaces them and nothing else).
    static constexpr int kPulseTag = 31;

  protected:
    StickerLayer() = default;

  private:
    bool touchBegan(const Vec2& point);
    void touchMoved(const Vec2& point);
    // `counts` false: the sticker goes back to the bar whatever the point (a cancelled touch).
    void touchEnded(const Vec2& point, bool counts);
    void settle(size_t i);
    void sendBack(size_t i, const Vec2& from);
    void restartPulses();
    void complete();

    int _selected = -1;
    int _onlyIndex = -1;
    Rect _actionRect;
    bool _isNear = false;
    bool _isActionRect = false;
    bool _isComplete = false;
    LayerColor* _bar = nullptr;
    Sprite* _background = nullptr;
    RefVector<Sprite> _barStickers;
    RefVector<Sprite> _placedStickers;
    RefVector<Sprite> _outlines;
    RefVector<PointNode> _startPlaces;
    RefVector<PointNode> _targetPlaces;
};

}  // namespace pn
