// Scrolling views: ScrollView (a clipped window onto a container node) and TableView (a list of
// cells supplied by a data source, only the visible ones alive, the others recycled).
//
// Geometry. The view's content size is its view size; its position follows its anchor point
// like any node (anchor (0, 0) by default). The container is a child whose position is the
// content offset: offset (0, 0) shows the container's lower-left corner at the view's
// lower-left corner, and scrolling towards the end of a horizontal list makes the offset's x
// negative. minContainerOffset() = viewSize - containerSize and maxContainerOffset() = (0, 0)
// per axis; a container smaller than the view is pinned to offset 0 on that axis, except that
// a short top-down table is pinned to the top of the view.
//
// Touch. The view's one-by-one listener has scene-graph priority and does NOT swallow, so a
// layer below sees the same touch. It claims a touch (one at a time) that begins inside the
// view rectangle while the view and its ancestors are visible and touch is enabled. Movement
// up to 8 points is a tap; beyond that the content follows the finger along the scroll
// direction. When the view is not bounceable the offset is clamped to its bounds while
// dragging; when it is (the default) it may be pulled past them and settles back after the
// release. With deceleration on (the default) a release while moving keeps the content going
// and slowing down. Everything after the release runs on the director's clock, so it is
// deterministic. setTouchEnabled(false) drops the touch being tracked at once (also in the
// middle of a drag); enabling again does not pick that touch up again.
//
// TableView cells. Cell i sits at the sum of the sizes of cells 0..i-1 along the direction;
// vertical lists fill from the top (TOP_DOWN, the default) or from the bottom. A finger down on
// a cell highlights it; moving beyond the tap distance, leaving the view or a cancel
// unhighlights it; a tap releases it as touched (unhighlight, then touched).
#pragma once

#include <sys/types.h>

#include <set>
#include <string>

#include "base/RefContainers.h"
#include "core/Scene.h"

namespace pn {

class EventListenerTouchOneByOne;
class ScrollView;
class TableView;

class ScrollViewDelegate {
  public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView* view) {}
    virtual void scrollViewDidZoom(ScrollView* view) {}
};

class ScrollView : public Layer {
  public:
    enum class Direction { NONE = -1, HORIZONTAL = 0, VERTICAL = 1, BOTH = 2 };

    static ScrollView* create(const Size& viewSize, Node* container = nullptr);
    virtual bool initWithViewSize(const Size& viewSize, Node* container = nullptr);
    ~ScrollView() override;
    std::string getDescription() const override { return "ScrollView"; }

    void setViewSize(const Size& size);
    Size getViewSize() const { return _viewSize; }
    Node* getContainer() const { return _container; }
    // Replaces the container (the old one is removed).
    void setContainer(Node* container);

    virtual void setDirection(Direction d) { _direction = d; }
    Direction getDirection() const { return _direction; }

    // The container's position. Clamped to the bounds only when the view is not bounceable.
    virtual void setContentOffset(const Vec2& offset, bool animated = false);
    // Moves to the offset over `duration` seconds of the director's clock.
    void setContentOffsetInDuration(const Vec2& offset, float duration);
    Vec2 getContentOffset() const;
    Vec2 minContainerOffset() const;
    Vec2 maxContainerOffset() const;

    void setBounceable(bool b) { _bounceable = b; }
    bool isBounceable() const { return _bounceable; }
    void setDecelerationEnabled(bool on) { _decelerate = on; }
    bool isDecelerationEnabled() const { return _decelerate; }

    virtual void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _touchEnabled; }
    // True while a claimed touch moves the content.
    bool isDragging() const { return _dragging; }
    // True once the tracked touch has moved beyond the tap distance.
    bool isTouchMoved() const { return _touchMoved; }
    // True while the content moves on its own (deceleration, settling, animated offset).
    bool isScrolling() const { return _autoScrolling; }

    void setDelegate(ScrollViewDelegate* d) { _scrollDelegate = d; }
    ScrollViewDelegate* getDelegate() const { return _scrollDelegate; }

    // The container's size is the scroll range (the node's own content size is the view size).
    Size getContainerSize() const;

    // The view rectangle in world space.
    Rect getViewRectInWorld() const;

    void visit(Renderer* renderer, const AffineTransform& parentTransform) override;
    void onExit() override;

    // Moves past the tap distance start a drag.
    static constexpr float kTapDistance = 8.0f;

  protected:
    ScrollView() = default;
    virtual bool onTouchBegan(Touch* touch);
    virtual void onTouchMoved(Touch* touch);
    virtual void onTouchEnded(Touch* touch);
    virtual void onTouchCancelled(Touch* touch);
    // Called whenever the offset changed.
    virtual void didScroll();
    void stopAutoScroll();
    void tick(float dt);
    Vec2 clampOffset(const Vec2& offset) const;
    Vec2 alongDirection(const Vec2& v) const;
    void ensureTicking();
    void resetTouch();
    void setOffsetInternal(const Vec2& offset);
    // True when a container shorter than the view should sit at the view's top.
    virtual bool pinsToTop() const { return false; }

    Size _viewSize;
    Node* _container = nullptr;
    Direction _direction = Direction::BOTH;
    ScrollViewDelegate* _scrollDelegate = nullptr;
    EventListenerTouchOneByOne* _listener = nullptr;
    bool _touchEnabled = true;
    bool _bounceable = true;
    bool _decelerate = true;

    int _touchId = -1;
    bool _dragging = false;
    bool _touchMoved = false;
    Vec2 _touchStart;  // in this view's space
    Vec2 _offsetAtStart;
    Vec2 _lastTickOffset;  // offset at the previous frame while dragging
    Vec2 _velocity;        // points per second
    bool _autoScrolling = false;
    enum class Auto { NONE, DECELERATE, SETTLE, ANIMATE } _auto = Auto::NONE;
    Vec2 _animFrom, _animTo;
    float _animDuration = 0, _animElapsed = 0;
    bool _ticking = false;
};

class TableViewCell : public Node {
  public:
    static TableViewCell* create();
    std::string getDescription() const override { return "TableViewCell"; }
    ssize_t getIdx() const { return _idx; }
    void setIdx(ssize_t idx) { _idx = idx; }
    // Marks the cell unused (index -1); its children are kept for the data source to reuse.
    virtual void reset() { _idx = -1; }
    // For the table's own bookkeeping: the index it was laid out at.
    ssize_t getObjectID() const { return _idx; }

  protected:
    ssize_t _idx = -1;
};

class TableViewDataSource {
  public:
    virtual ~TableViewDataSource() = default;
    // Defaults to cellSizeForTable.
    virtual Size tableCellSizeForIndex(TableView* table, ssize_t idx);
    virtual Size cellSizeForTable(TableView* table) { return Size::ZERO; }
    virtual TableViewCell* tableCellAtIndex(TableView* table, ssize_t idx) = 0;
    virtual ssize_t numberOfCellsInTableView(TableView* table) = 0;
};

class TableViewDelegate : public ScrollViewDelegate {
  public:
    virtual void tableCellTouched(TableView* table, TableViewCell* cell) {}
    virtual void tableCellHighlight(TableView* table, TableViewCell* cell) {}
    virtual void tableCellUnhighlight(TableView* table, TableViewCell* cell) {}
    virtual void tableCellWillRecycle(TableView* table, TableViewCell* cell) {}
};

class TableView : public ScrollView {
  public:
    enum class VerticalFillOrder { TOP_DOWN, BOTTOM_UP };

    static TableView* create(TableViewDataSource* dataSource, const Size& viewSize,
                             Node* container = nullptr);
    bool initWithViewSize(const Size& viewSize, Node* container = nullptr) override;
    ~TableView() override;
    std::string getDescription() const override { return "TableView"; }

    void setDataSource(TableViewDataSource* s) { _dataSource = s; }
    TableViewDataSource* getDataSource() const { return _dataSource; }
    void setDelegate(TableViewDelegate* d);
    TableViewDelegate* getDelegate() const { return _tableDelegate; }

    void setDirection(Direction d) override;
    void setVerticalFillOrder(VerticalFillOrder order);
    VerticalFillOrder getVerticalFillOrder() const { return _fillOrder; }

    // Recycles every cell, asks the data source again and lays the list out anew. The first
    // reload (and the first after a change of direction or fill order) scrolls to the start
    // of the list: offset 0 horizontally, the top (or bottom for BOTTOM_UP) vertically.
    void reloadData();
    // A recycled cell for the data source to fill, or null (kept alive until the frame ends).
    TableViewCell* dequeueCell();
    // The live cell of an index, or null when it is not in view.
    TableViewCell* cellAtIndex(ssize_t idx) const;
    // Asks the data source for the cell of `idx` again (when it is in view).
    void updateCellAtIndex(ssize_t idx);
    // Inserts a cell: the data source must already count it.
    void insertCellAtIndex(ssize_t idx);
    // Removes the live cell of `idx`; the cells after it move up by one index. The data source
    // is expected to have dropped the entry; call reloadData to lay the list out again.
    void removeCellAtIndex(ssize_t idx);

    // The cells alive now, in index order (tests and tools).
    std::vector<TableViewCell*> getLiveCells() const;
    size_t getRecycledCellCount() const { return _cellsFreed.size(); }
    // Index of the cell at a point of the container's space, or -1.
    ssize_t indexAtContainerPoint(const Vec2& p) const;
    // Where cell `idx` sits in the container.
    Vec2 offsetFromIndex(ssize_t idx) const;

    void setTouchEnabled(bool enabled) override;

  protected:
    TableView() = default;
    bool onTouchBegan(Touch* touch) override;
    void onTouchMoved(Touch* touch) override;
    void onTouchEnded(Touch* touch) override;
    void onTouchCancelled(Touch* touch) override;
    void didScroll() override;

    void updateCellPositions();
    void updateContentSize();
    void layoutVisibleCells();
    void moveCellOutOfSight(TableViewCell* cell);
    void placeCell(TableViewCell* cell, ssize_t idx);
    float cellExtent(ssize_t idx) const;  // size along the direction
    bool isVerticalList() const { return _direction == Direction::VERTICAL; }
    void unhighlightTouched();
    bool pinsToTop() const override;

    TableViewDataSource* _dataSource = nullptr;
    TableViewDelegate* _tableDelegate = nullptr;
    VerticalFillOrder _fillOrder = VerticalFillOrder::TOP_DOWN;
    std::vector<float> _positions;        // start of each cell along the direction, plus the end
    RefVector<TableViewCell> _cellsUsed;  // sorted by index
    RefVector<TableViewCell> _cellsFreed;
    std::set<ssize_t> _indices;
    TableViewCell* _touchedCell = nullptr;  // retained
    bool _needsScrollToStart = true;
    bool _inLayout = false;
};

}  // namespace pn
