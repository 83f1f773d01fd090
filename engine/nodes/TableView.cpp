/*
 * Moves a container node behind a clipped window and keeps a list's cells alive only while they
 * are in that window. Touch handlers and the per-frame tick work out an offset and pass it to
 * setOffsetInternal, which moves the container and calls the virtual didScroll. The table's
 * override then recycles cells that left the view and asks the data source for those that entered.
 * _auto selects the motion that tick advances once no finger is dragging. The table's geometry
 * rests on _positions, so updateCellPositions has to run before updateContentSize, which sizes the
 * container and triggers the layout.
 */
#include "nodes/TableView.h"

#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "core/Director.h"
#include "core/Input.h"
#include "core/Renderer.h"

namespace pn {

namespace {
const char* kTickKey = "pn.scrollview.tick";
// Velocity kept per 1/60 s while decelerating, and the speed below which it stops.
constexpr float kDecelerationPerFrame = 0.95f;
// In points per second. It is both the least release speed that starts a deceleration and the
// speed at which one ends.
constexpr float kMinSpeed = 30.0f;
// Share of the remaining distance covered per second while settling back inside the bounds.
constexpr float kSettleRate = 12.0f;

// Starts with the node itself, so a hidden view fails as well as one under a hidden ancestor.
bool ancestorsVisible(const Node* n) {
    for (; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}
}  // namespace

// --- ScrollView --------------------------------------------------------------------------------
ScrollView* ScrollView::create(const Size& viewSize, Node* container) {
    auto* v = new (std::nothrow) ScrollView();
    if (v && v->initWithViewSize(viewSize, container)) {
        v->autorelease();
        return v;
    }
    delete v;
    return nullptr;
}

bool ScrollView::initWithViewSize(const Size& viewSize, Node* container) {
    if (!Layer::init()) return false;
    setIgnoreAnchorPointForPosition(false);
    setAnchorPoint(Vec2::ZERO);
    setViewSize(viewSize);
    setContainer(container ? container : Layer::create());

    _listener = EventListenerTouchOneByOne::create();
    // This reference keeps _listener valid until the destructor, which needs the pointer to
    // unregister it.
    _listener->retain();
    _listener->setSwallowTouches(false);
    // The callbacks capture a bare this and call the virtual handlers, so a touch reaches
    // TableView's overrides first.
    _listener->onTouchBegan = [this](Touch* t, Event*) { return onTouchBegan(t); };
    _listener->onTouchMoved = [this](Touch* t, Event*) { onTouchMoved(t); };
    _listener->onTouchEnded = [this](Touch* t, Event*) { onTouchEnded(t); };
    _listener->onTouchCancelled = [this](Touch* t, Event*) { onTouchCancelled(t); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(_listener,
                                                                                          this);
    return true;
}

ScrollView::~ScrollView() {
    // The listener's callbacks point at this object, so it must leave the dispatcher before the
    // object is gone. The pointer is still null when initialisation failed early.
    if (_listener) {
        Director::getInstance()->getEventDispatcher()->removeEventListener(_listener);
        _listener->release();
    }
}

void ScrollView::setViewSize(const Size& size) {
    _viewSize = size;
    Node::setContentSize(size);
}

void ScrollView::setContainer(Node* container) {
    if (!container || container == _container) return;
    // A container that already has a parent is refused before anything changes, so the current
    // container stays in place.
    if (container->getParent()) {
        log("ScrollView: container already has a parent; ignored");
        return;
    }
    if (_container) removeChild(_container, true);
    _container = container;
    _container->setIgnoreAnchorPointForPosition(false);
    // With a zero anchor the container's position is its lower-left corner, which lets the
    // position serve directly as the content offset.
    _container->setAnchorPoint(Vec2::ZERO);
    _container->setPosition(Vec2::ZERO);
    addChild(_container);
}

Size ScrollView::getContainerSize() const {
    if (!_container) return Size::ZERO;
    // Scale counts towards the scroll range: a container 200 wide at scale 1.5 scrolls as one 300
    // wide.
    Size s = _container->getContentSize();
    return Size(s.width * _container->getScaleX(), s.height * _container->getScaleY());
}

Vec2 ScrollView::minContainerOffset() const {
    Size c = getContainerSize();
    // A view 100 high over a container 300 high gives -200. Over one 60 high it gives 40, which
    // becomes 0 unless the content is pinned to the top. A pinned list keeps the 40, equal to the
    // maximum, so that is its one resting offset.
    Vec2 min(_viewSize.width - c.width, _viewSize.height - c.height);
    if (min.x > 0) min.x = 0;
    if (min.y > 0 && !pinsToTop()) min.y = 0;
    return min;
}

Vec2 ScrollView::maxContainerOffset() const {
    Size c = getContainerSize();
    Vec2 max(0, 0);
    // Must match the positive minimum that minContainerOffset leaves in this case, because
    // std::clamp needs its lower bound not to exceed the upper one.
    if (pinsToTop() && c.height < _viewSize.height) max.y = _viewSize.height - c.height;
    return max;
}

Vec2 ScrollView::clampOffset(const Vec2& o) const {
    Vec2 min = minContainerOffset(), max = maxContainerOffset();
    return Vec2(std::clamp(o.x, min.x, max.x), std::clamp(o.y, min.y, max.y));
}

Vec2 ScrollView::alongDirection(const Vec2& v) const {
    switch (_direction) {
        case Direction::HORIZONTAL:
            return Vec2(v.x, 0);
        case Direction::VERTICAL:
            return Vec2(0, v.y);
        case Direction::BOTH:
            return v;
        case Direction::NONE:
            break;
    }
    return Vec2::ZERO;
}

Vec2 ScrollView::getContentOffset() const {
    return _container ? _container->getPosition() : Vec2::ZERO;
}

void ScrollView::setOffsetInternal(const Vec2& offset) {
    if (!_container) return;
    // An unchanged offset produces no didScroll. A caller that needs a layout regardless, such as
    // updateContentSize, has to ask for it itself.
    if (_container->getPosition() == offset) return;
    _container->setPosition(offset);
    didScroll();
}

void ScrollView::setContentOffset(const Vec2& offset, bool animated) {
    if (animated) {
        setContentOffsetInDuration(offset, 0.15f);
        return;
    }
    // Stops a running motion first, otherwise the next tick would carry on from its own state and
    // move the content away from the new offset.
    stopAutoScroll();
    setOffsetInternal(_bounceable ? offset : clampOffset(offset));
}

void ScrollView::setContentOffsetInDuration(const Vec2& offset, float duration) {
    stopAutoScroll();
    // Jumps at once for a zero or negative duration, which also keeps tick from dividing by zero
    // in the animation.
    if (duration <= 0) {
        setOffsetInternal(offset);
        return;
    }
    _auto = Auto::ANIMATE;
    _autoScrolling = true;
    _animFrom = getContentOffset();
    _animTo = offset;
    _animDuration = duration;
    _animElapsed = 0;
    ensureTicking();
}

// The scheduled tick is left in place; with _auto at NONE and no drag it returns without doing
// anything.
void ScrollView::stopAutoScroll() {
    _auto = Auto::NONE;
    _autoScrolling = false;
    _velocity = Vec2::ZERO;
}

void ScrollView::didScroll() {
    if (_scrollDelegate) _scrollDelegate->scrollViewDidScroll(this);
}

void ScrollView::ensureTicking() {
    // Nothing here clears _ticking, so the scheduler is asked as well. That registers the callback
    // again if it has been dropped in the meantime.
    if (!_ticking || !isScheduled(kTickKey)) {
        schedule([this](float dt) { tick(dt); }, kTickKey);
        _ticking = true;
    }
}

void ScrollView::tick(float dt) {
    // The drag branch divides by dt, so a zero step must not get past this point.
    if (dt <= 0) return;
    Vec2 off = getContentOffset();
    if (_dragging) {
        // Speed is measured between frames, not between touch events: 10 points in 1/60 s give 600
        // points per second. A finger that rests for a frame brings it to zero, so letting go
        // after a pause does not fling the content.
        _velocity = (off - _lastTickOffset) / dt;
        _lastTickOffset = off;
        return;
    }
    switch (_auto) {
        case Auto::NONE:
            return;
        case Auto::DECELERATE: {
            Vec2 next = off + _velocity * dt;
            Vec2 clamped = clampOffset(next);
            // Clamping changed the target, so the content reached a bound on at least one axis and
            // the motion ends there.
            bool hit = clamped != next;
            setOffsetInternal(clamped);
            // The exponent makes the slowdown independent of frame rate: a step of 1/60 s keeps
            // 0.95 of the speed, and one of 1/30 s keeps 0.9025, the same as two short steps.
            _velocity = _velocity * std::pow(kDecelerationPerFrame, dt * 60.0f);
            if (hit || _velocity.length() < kMinSpeed) {
                stopAutoScroll();
                if (clampOffset(getContentOffset()) != getContentOffset()) {
                    _auto = Auto::SETTLE;
                    _autoScrolling = true;
                }
            }
            break;
        }
        case Auto::SETTLE: {
            // The target is worked out anew each tick, so settling follows bounds that change on
            // the way.
            Vec2 target = clampOffset(off);
            Vec2 diff = target - off;
            if (diff.length() < 0.5f) {
                setOffsetInternal(target);
                stopAutoScroll();
            } else {
                // At 1/60 s a fifth of the distance is covered, so 50 points outside become 40.
                // The cap at 1 keeps a step longer than 1/12 s from overshooting. Since the
                // remainder only shrinks by a share, the half-point test above is what ends the
                // motion.
                setOffsetInternal(off + diff * std::min(1.0f, dt * kSettleRate));
            }
            break;
        }
        case Auto::ANIMATE: {
            _animElapsed += dt;
            float t = std::min(1.0f, _animElapsed / _animDuration);
            // Eases out: halfway through the time, three quarters of the distance is done.
            float eased = 1 - (1 - t) * (1 - t);
            setOffsetInternal(_animFrom + (_animTo - _animFrom) * eased);
            if (t >= 1) stopAutoScroll();
            break;
        }
    }
}

Rect ScrollView::getViewRectInWorld() const {
    return getNodeToWorldTransform().applyToRect(Rect(Vec2::ZERO, _viewSize));
}

bool ScrollView::onTouchBegan(Touch* touch) {
    // A tracked id other than -1 means a finger is already in charge, so a second one is turned
    // away.
    if (!_touchEnabled || _touchId != -1 || !ancestorsVisible(this)) return false;
    Vec2 local = convertToNodeSpace(touch->getLocation());
    if (!Rect(Vec2::ZERO, _viewSize).containsPoint(local)) return false;
    // Putting a finger down catches content that is still moving. The offset has to be read after
    // this as the base for the drag.
    stopAutoScroll();
    _touchId = touch->getID();
    // Kept in the view's space, since the container's own space moves with the content during the
    // drag.
    _touchStart = local;
    _offsetAtStart = getContentOffset();
    _lastTickOffset = _offsetAtStart;
    _dragging = true;
    _touchMoved = false;
    ensureTicking();
    return true;
}

void ScrollView::onTouchMoved(Touch* touch) {
    if (touch->getID() != _touchId || !_dragging) return;
    Vec2 d = convertToNodeSpace(touch->getLocation()) - _touchStart;
    if (!_touchMoved) {
        // The distance covers both axes, so a sideways move of 9 points in a vertical view ends
        // the tap although the offset stays put. Exactly 8 points is still a tap.
        if (d.length() <= kTapDistance) return;
        _touchMoved = true;
    }
    // Computed from the starting offset and the whole displacement, so rounding does not add up
    // over many moves. The first 8 points are included, which brings the content level with the
    // finger once the drag starts.
    Vec2 next = _offsetAtStart + alongDirection(d);
    setOffsetInternal(_bounceable ? next : clampOffset(next));
}

void ScrollView::resetTouch() {
    bool wasDragging = _dragging;
    _touchId = -1;
    _dragging = false;
    _touchMoved = false;
    // _dragging is set from touch-down, so a mere tap that caught the content outside its bounds
    // also sends it back.
    if (wasDragging && clampOffset(getContentOffset()) != getContentOffset()) {
        _auto = Auto::SETTLE;
        _autoScrolling = true;
        ensureTicking();
    }
}

void ScrollView::onTouchEnded(Touch* touch) {
    if (touch->getID() != _touchId) return;
    // Has to be read before resetTouch clears it.
    bool moved = _touchMoved;
    Vec2 v = _velocity;
    resetTouch();
    // If resetTouch has just started settling, _auto is no longer NONE and the content returns to
    // its bounds instead of coasting further out.
    if (moved && _decelerate && v.length() >= kMinSpeed && _auto == Auto::NONE) {
        _auto = Auto::DECELERATE;
        _autoScrolling = true;
        _velocity = alongDirection(v);
        ensureTicking();
    }
}

void ScrollView::onTouchCancelled(Touch* touch) {
    if (touch->getID() != _touchId) return;
    resetTouch();
}

void ScrollView::setTouchEnabled(bool enabled) {
    if (_touchEnabled == enabled) return;
    _touchEnabled = enabled;
    if (!enabled) resetTouch();
}

void ScrollView::onExit() {
    resetTouch();
    // Must follow resetTouch, which may have started settling.
    stopAutoScroll();
    Layer::onExit();
}

void ScrollView::visit(Renderer* renderer, const AffineTransform& parentTransform) {
    if (!_visible) return;
    AffineTransform t = getNodeToParentTransform().concat(parentTransform);
    // The clip rectangle needs this node's full transform, while Layer::visit takes the parent's,
    // as this override does. Push and pop must stay paired, so the early return for a hidden view
    // comes before both.
    renderer->pushClipRect(t, Rect(Vec2::ZERO, _viewSize));
    Layer::visit(renderer, parentTransform);
    renderer->popClipRect();
}

// --- TableViewCell / data source ---------------------------------------------------------------
TableViewCell* TableViewCell::create() {
    auto* c = new (std::nothrow) TableViewCell();
    if (c && c->init()) {
        c->autorelease();
        return c;
    }
    delete c;
    return nullptr;
}

Size TableViewDataSource::tableCellSizeForIndex(TableView* table, ssize_t idx) {
    return cellSizeForTable(table);
}

// --- TableView ---------------------------------------------------------------------------------
TableView* TableView::create(TableViewDataSource* dataSource, const Size& viewSize,
                             Node* container) {
    auto* t = new (std::nothrow) TableView();
    if (t && t->initWithViewSize(viewSize, container)) {
        t->autorelease();
        t->setDataSource(dataSource);
        // The data source is asked for its count and sizes here and, through updateContentSize,
        // for the first visible cells. It must therefore be ready to answer before create returns.
        t->updateCellPositions();
        t->updateContentSize();
        return t;
    }
    delete t;
    return nullptr;
}

bool TableView::initWithViewSize(const Size& viewSize, Node* container) {
    if (!ScrollView::initWithViewSize(viewSize, container)) return false;
    // The inherited default is BOTH, which isVerticalList would treat as a horizontal list.
    _direction = Direction::VERTICAL;
    return true;
}

TableView::~TableView() {
    safeRelease(_touchedCell);
}

void TableView::setDelegate(TableViewDelegate* d) {
    // Cell events go through _tableDelegate and scroll events through the base class's pointer, so
    // both must be set together.
    _tableDelegate = d;
    _scrollDelegate = d;
}

void TableView::setDirection(Direction d) {
    if (d == Direction::BOTH || d == Direction::NONE) {
        log("TableView: a table scrolls horizontally or vertically; direction ignored");
        return;
    }
    if (d == _direction) return;
    _direction = d;
    // Set before reloading because updateContentSize consumes it. Without a data source it stays
    // pending for the next layout.
    _needsScrollToStart = true;
    if (_dataSource) reloadData();
}

void TableView::setVerticalFillOrder(VerticalFillOrder order) {
    if (order == _fillOrder) return;
    _fillOrder = order;
    _needsScrollToStart = true;
    if (_dataSource) reloadData();
}

bool TableView::pinsToTop() const {
    return isVerticalList() && _fillOrder == VerticalFillOrder::TOP_DOWN;
}

float TableView::cellExtent(ssize_t idx) const {
    if (idx < 0 || static_cast<size_t>(idx) + 1 >= _positions.size()) return 0;
    return _positions[static_cast<size_t>(idx) + 1] - _positions[static_cast<size_t>(idx)];
}

// Builds running sums with one entry more than there are cells: sizes 40, 60 and 50 give 0, 40,
// 100, 150. Negative sizes count as 0, so the values never decrease, which the binary searches
// below rely on. An empty list still has the single entry 0.
void TableView::updateCellPositions() {
    _positions.clear();
    ssize_t n = _dataSource ? std::max<ssize_t>(0, _dataSource->numberOfCellsInTableView(this)) : 0;
    _positions.reserve(static_cast<size_t>(n) + 1);
    float at = 0;
    _positions.push_back(0);
    for (ssize_t i = 0; i < n; ++i) {
        Size s = _dataSource->tableCellSizeForIndex(this, i);
        at += std::max(0.0f, isVerticalList() ? s.height : s.width);
        _positions.push_back(at);
    }
}

void TableView::updateContentSize() {
    float total = _positions.empty() ? 0 : _positions.back();
    if (_container) {
        Size size = isVerticalList() ? Size(_viewSize.width, total) : Size(total, _viewSize.height);
        _container->setContentSize(size);
    }
    if (_needsScrollToStart) {
        _needsScrollToStart = false;
        Vec2 start = Vec2::ZERO;
        // Brings the top of the list to the top of the view: a list of 150 in a view of 100 starts
        // at -50, and one of 60 starts at 40.
        if (pinsToTop()) start.y = _viewSize.height - getContainerSize().height;
        stopAutoScroll();
        // setOffsetInternal does nothing when the offset is already right, so the other branch
        // calls didScroll itself to get the cells created.
        if (getContentOffset() != start)
            setOffsetInternal(start);
        else
            didScroll();
    } else {
        Vec2 clamped = clampOffset(getContentOffset());
        // During a drag the finger keeps control of the offset, so it is not clamped. The cells
        // are still laid out, because the range in view may hold different indices now.
        if (!_dragging && clamped != getContentOffset())
            setOffsetInternal(clamped);
        else
            layoutVisibleCells();
    }
}

Vec2 TableView::offsetFromIndex(ssize_t idx) const {
    if (idx < 0 || static_cast<size_t>(idx) >= _positions.size()) return Vec2::ZERO;
    float p = _positions[static_cast<size_t>(idx)];
    if (!isVerticalList()) return Vec2(p, 0);
    if (_fillOrder == VerticalFillOrder::BOTTOM_UP) return Vec2(0, p);
    // Container y grows upwards while a top-down list grows downwards, so the cell's lower edge is
    // measured back from the height. With sizes 40, 60 and 50 in a height of 150, the cells sit at
    // 110, 50 and 0.
    float h = _container ? _container->getContentSize().height : 0;
    return Vec2(0, h - p - cellExtent(idx));
}

ssize_t TableView::indexAtContainerPoint(const Vec2& p) const {
    if (_positions.size() < 2) return -1;
    float c = p.x;
    if (isVerticalList()) {
        c = p.y;
        if (_fillOrder == VerticalFillOrder::TOP_DOWN)
            c = (_container ? _container->getContentSize().height : 0) - p.y;
    }
    if (c < 0 || c >= _positions.back()) return -1;
    // Finds the first start beyond the point and steps back one. With starts 0, 40, 100 a point at
    // exactly 40 belongs to cell 1, and a cell of zero size is never hit.
    auto it = std::upper_bound(_positions.begin(), _positions.end(), c);
    return static_cast<ssize_t>(it - _positions.begin()) - 1;
}

void TableView::layoutVisibleCells() {
    // Blocks a nested layout while the lists are being changed, for instance when a delegate
    // scrolls the table from tableCellWillRecycle.
    if (_inLayout || !_container) return;
    _inLayout = true;
    ssize_t n = static_cast<ssize_t>(_positions.size()) - 1;
    Vec2 off = getContentOffset();
    float a, b;
    if (!isVerticalList()) {
        a = -off.x;
        b = a + _viewSize.width;
    } else if (_fillOrder == VerticalFillOrder::BOTTOM_UP) {
        a = -off.y;
        b = a + _viewSize.height;
    } else {
        // a and b bound the visible stretch, measured from the start of the list. For a height of
        // 150, a view of 100 and offset -50 they are 0 and 100.
        float h = _container->getContentSize().height;
        a = h + off.y - _viewSize.height;
        b = h + off.y;
    }
    ssize_t start = 0, end = -1;
    if (n > 0) {
        // The start is the first cell ending after a, and the end is the last cell beginning
        // before b. With positions 0, 40, 100, 150 and the stretch 0 to 100 that gives cells 0 and
        // 1; cell 2 only touches the edge and is left out. Content pulled wholly out of view gives
        // start above end, so no cell stays.
        auto first = std::upper_bound(_positions.begin() + 1, _positions.end(), a);
        start = static_cast<ssize_t>(first - _positions.begin()) - 1;
        auto last = std::lower_bound(_positions.begin(), _positions.end() - 1, b);
        end = static_cast<ssize_t>(last - _positions.begin()) - 1;
        start = std::max<ssize_t>(start, 0);
        end = std::min<ssize_t>(end, n - 1);
    }
    // Recycle cells that left the visible range (or no longer exist).
    std::vector<TableViewCell*> gone;
    // Collected first because moveCellOutOfSight erases from _cellsUsed, which must not happen
    // while iterating over it.
    for (auto* c : _cellsUsed)
        if (c->getIdx() < start || c->getIdx() > end) gone.push_back(c);
    for (auto* c : gone)
        moveCellOutOfSight(c);
    // Runs after the recycling, so the data source can dequeue the cells just freed.
    for (ssize_t i = start; i <= end; ++i)
        if (!_indices.count(i)) {
            _inLayout = false;
            updateCellAtIndex(i);
            _inLayout = true;
        }
    _inLayout = false;
}

void TableView::moveCellOutOfSight(TableViewCell* cell) {
    if (!cell) return;
    // Told first, while the cell still has its index and its place in the container.
    if (_tableDelegate) _tableDelegate->tableCellWillRecycle(this, cell);
    // Keeps the cell alive while it changes lists and leaves its parent.
    cell->retain();
    _cellsFreed.pushBack(cell);
    _cellsUsed.eraseObject(cell);
    // Must come before reset, which sets the index to -1.
    _indices.erase(cell->getIdx());
    cell->reset();
    if (cell->getParent() == _container) _container->removeChild(cell, true);
    cell->release();
}

// Relies on current _positions and container height. It leaves _indices and the order of
// _cellsUsed to the caller.
void TableView::placeCell(TableViewCell* cell, ssize_t idx) {
    cell->setAnchorPoint(Vec2::ZERO);
    cell->setPosition(offsetFromIndex(idx));
    cell->setIdx(idx);
}

void TableView::updateCellAtIndex(ssize_t idx) {
    ssize_t n = static_cast<ssize_t>(_positions.size()) - 1;
    if (!_dataSource || idx < 0 || idx >= n) return;
    // The old cell is recycled before the data source is asked, so it may be handed out again for
    // the same index.
    if (TableViewCell* old = cellAtIndex(idx)) moveCellOutOfSight(old);
    TableViewCell* cell = _dataSource->tableCellAtIndex(this, idx);
    // The index is not recorded in this case, so a later layout that still has it in view asks
    // again.
    if (!cell) {
        log("TableView: the data source gave no cell for index %ld", static_cast<long>(idx));
        return;
    }
    cell->retain();
    _cellsFreed.eraseObject(cell);
    // The data source may return a cell that is already showing another index. Its old entry is
    // dropped so that one cell never stands for two indices.
    if (_cellsUsed.contains(cell)) {
        _indices.erase(cell->getIdx());
        _cellsUsed.eraseObject(cell);
    }
    placeCell(cell, idx);
    if (cell->getParent() != _container) {
        if (cell->getParent()) cell->removeFromParentAndCleanup(false);
        _container->addChild(cell);
    }
    // Finds the place that keeps _cellsUsed sorted by index, as getLiveCells promises.
    size_t at = 0;
    while (at < _cellsUsed.size() && _cellsUsed.at(at)->getIdx() < idx)
        ++at;
    _cellsUsed.insert(at, cell);
    _indices.insert(idx);
    cell->release();
}

TableViewCell* TableView::dequeueCell() {
    if (_cellsFreed.empty()) return nullptr;
    TableViewCell* cell = _cellsFreed.at(0);
    // The list may hold the last reference, so the cell is retained before it is erased, then
    // handed to the autorelease pool for the caller to pick up.
    cell->retain();
    _cellsFreed.erase(0);
    cell->autorelease();
    return cell;
}

TableViewCell* TableView::cellAtIndex(ssize_t idx) const {
    if (!_indices.count(idx)) return nullptr;
    for (auto* c : _cellsUsed)
        if (c->getIdx() == idx) return c;
    return nullptr;
}

std::vector<TableViewCell*> TableView::getLiveCells() const {
    return std::vector<TableViewCell*>(_cellsUsed.begin(), _cellsUsed.end());
}

void TableView::reloadData() {
    unhighlightTouched();
    // Works on a copy, since recycling edits _cellsUsed.
    std::vector<TableViewCell*> used(_cellsUsed.begin(), _cellsUsed.end());
    for (auto* c : used)
        moveCellOutOfSight(c);
    _indices.clear();
    updateCellPositions();
    updateContentSize();
}

void TableView::removeCellAtIndex(ssize_t idx) {
    TableViewCell* cell = cellAtIndex(idx);
    // An index without a live cell changes nothing, not even _positions.
    if (!cell) return;
    if (cell == _touchedCell) unhighlightTouched();
    moveCellOutOfSight(cell);
    updateCellPositions();
    // The indices are rebuilt as the cells shift: with 2, 3 and 4 live, removing 3 turns 4 into 3
    // and leaves 2 and 3.
    _indices.clear();
    for (auto* c : _cellsUsed) {
        if (c->getIdx() > idx) placeCell(c, c->getIdx() - 1);
        _indices.insert(c->getIdx());
    }
}

void TableView::insertCellAtIndex(ssize_t idx) {
    updateCellPositions();
    ssize_t n = static_cast<ssize_t>(_positions.size()) - 1;
    if (idx < 0 || idx >= n) return;
    // Shifting opens a gap for the new cell: with 2, 3 and 4 live, inserting at 3 leaves 2, 4 and
    // 5. Without it updateCellAtIndex would find the old cell 3 and recycle it.
    _indices.clear();
    for (auto* c : _cellsUsed) {
        if (c->getIdx() >= idx) placeCell(c, c->getIdx() + 1);
        _indices.insert(c->getIdx());
    }
    updateCellAtIndex(idx);
    updateContentSize();
}

void TableView::didScroll() {
    // Laid out first, so the delegate finds the cells of the new offset when it is told.
    layoutVisibleCells();
    ScrollView::didScroll();
}

void TableView::unhighlightTouched() {
    if (!_touchedCell) return;
    TableViewCell* cell = _touchedCell;
    // Cleared before the callback, so a delegate that reloads the table does not unhighlight and
    // release the cell a second time. The reference is given up only after the callback.
    _touchedCell = nullptr;
    if (_tableDelegate) _tableDelegate->tableCellUnhighlight(this, cell);
    cell->release();
}

void TableView::setTouchEnabled(bool enabled) {
    if (!enabled) unhighlightTouched();
    ScrollView::setTouchEnabled(enabled);
}

bool TableView::onTouchBegan(Touch* touch) {
    if (!ScrollView::onTouchBegan(touch)) return false;
    ssize_t idx = indexAtContainerPoint(_container->convertToNodeSpace(touch->getLocation()));
    if (TableViewCell* cell = idx >= 0 ? cellAtIndex(idx) : nullptr) {
        cell->retain();
        safeRelease(_touchedCell);
        _touchedCell = cell;
        // The delegate may drop the last outside reference to the table, so it holds itself during
        // the callback.
        retain();
        if (_tableDelegate) _tableDelegate->tableCellHighlight(this, cell);
        release();
    }
    // The touch is kept even where there is no cell, since a drag may begin on empty space.
    return true;
}

void TableView::onTouchMoved(Touch* touch) {
    if (touch->getID() != _touchId) return;
    if (_touchedCell) {
        Vec2 local = convertToNodeSpace(touch->getLocation());
        bool outside = !Rect(Vec2::ZERO, _viewSize).containsPoint(local);
        // The base class updates _touchMoved only afterwards, so the distance is tested here too
        // and the highlight ends on the very move that starts the drag. Once it is gone, returning
        // to the cell cannot produce a tap.
        if (_touchMoved || outside || (local - _touchStart).length() > kTapDistance) {
            retain();
            unhighlightTouched();
            release();
        }
    }
    ScrollView::onTouchMoved(touch);
}

void TableView::onTouchEnded(Touch* touch) {
    if (touch->getID() != _touchId) return;
    // Both this and the inside test describe the touch before the base class resets its state.
    bool moved = _touchMoved;
    Vec2 local = convertToNodeSpace(touch->getLocation());
    bool inside = Rect(Vec2::ZERO, _viewSize).containsPoint(local);
    retain();  // a delegate may remove the table
    ScrollView::onTouchEnded(touch);
    TableViewCell* cell = _touchedCell;
    _touchedCell = nullptr;
    if (cell) {
        if (_tableDelegate) _tableDelegate->tableCellUnhighlight(this, cell);
        // The unhighlight callback may have recycled the cell or replaced the delegate, so both
        // are checked again before the tap is reported.
        if (!moved && inside && _cellsUsed.contains(cell) && _tableDelegate)
            _tableDelegate->tableCellTouched(this, cell);
        cell->release();
    }
    release();
}

void TableView::onTouchCancelled(Touch* touch) {
    if (touch->getID() != _touchId) return;
    retain();
    unhighlightTouched();
    ScrollView::onTouchCancelled(touch);
    release();
}

}  // namespace pn
