/*
 * Keeps a tree of nodes, computes their placement and draws them, and ties each node's actions,
 * schedules and input listeners to whether it is on stage. Children are appended with a z-order
 * and an arrival number, and sorting waits until the next visit. Enter and exit notices pass down
 * the tree and resume or pause the node in the director's scheduler, action manager and event
 * dispatcher, which know it by pointer. A node added under a running parent enters at once;
 * otherwise it waits for that parent to enter. Transforms are worked out from the current fields
 * on each call, so setters have nothing to invalidate.
 */
#include "core/Node.h"

#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "core/Action.h"
#include "core/ActionManager.h"
#include "core/Director.h"
#include "core/Input.h"
#include "core/Renderer.h"
#include "core/Scene.h"
#include "core/Scheduler.h"

namespace pn {

namespace {
// One counter serves all nodes. It is incremented before use, so each insertion or reorder gets a
// number higher than the ones before it, which settles ties between equal z-orders.
unsigned long g_orderOfArrival = 0;
Director* director() {
    return Director::getInstance();
}
}  // namespace

Node::Node() = default;

// Children held elsewhere may outlive this node, so their parent pointers are cleared first. The
// three services are keyed by this address, so their entries must go before the memory does.
Node::~Node() {
    for (auto* c : _children)
        c->_parent = nullptr;
    director()->getActionManager()->removeAllActionsFromTarget(this);
    director()->getScheduler()->unscheduleAllForTarget(this);
    director()->getEventDispatcher()->removeEventListenersForTarget(this);
    safeRelease(_userObject);
}

// The result is autoreleased: a caller that wants to keep it must retain it or add it to a parent.
// A failed init deletes the node and gives null.
Node* Node::create() {
    auto* n = new (std::nothrow) Node();
    if (n && n->init()) {
        n->autorelease();
        return n;
    }
    delete n;
    return nullptr;
}

bool Node::init() {
    return true;
}

void Node::setPosition(const Vec2& p) {
    _position = p;
}
void Node::setAnchorPoint(const Vec2& a) {
    _anchorPoint = a;
}
void Node::setContentSize(const Size& s) {
    _contentSize = s;
}

// Multiplies up the chain and stops at the first ancestor that does not cascade, even if nodes
// above it do. Division truncates at each step: opacity 128 under a cascading parent of 128 gives
// 128 * 128 / 255 = 64.
uint8_t Node::getDisplayedOpacity() const {
    unsigned int o = _opacity;
    for (const Node* p = _parent; p && p->_cascadeOpacity; p = p->_parent)
        o = o * p->_opacity / 255;
    return static_cast<uint8_t>(o);
}

Color3B Node::getDisplayedColor() const {
    unsigned int r = _color.r, g = _color.g, b = _color.b;
    for (const Node* p = _parent; p && p->_cascadeColor; p = p->_parent) {
        r = r * p->_color.r / 255;
        g = g * p->_color.g / 255;
        b = b * p->_color.b / 255;
    }
    return Color3B(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
}

// --- hierarchy ---------------------------------------------------------------------------------
void Node::addChild(Node* child) {
    // The null test is needed here because the child is read before canAdopt gets to reject it.
    addChild(child, child ? child->_localZOrder : 0);
}
void Node::addChild(Node* child, int z) {
    addChild(child, z, child ? child->_tag : 0);
}

void Node::addChild(Node* child, int z, int tag) {
    if (!canAdopt(child)) return;
    // Set only after canAdopt agrees, so a refused child keeps its old tag; the name overload
    // follows the same rule.
    child->_tag = tag;
    insertChild(child, z);
}

void Node::addChild(Node* child, int z, const std::string& name) {
    if (!canAdopt(child)) return;
    child->_name = name;
    insertChild(child, z);
}

bool Node::canAdopt(const Node* child) const {
    if (!child) {
        log("Node::addChild: null child ignored");
        return false;
    }
    if (child->_parent) {
        log("Node::addChild: child already has a parent; ignored");
        return false;
    }
    return true;
}

void Node::insertChild(Node* child, int z) {
    _children.pushBack(child);
    child->_localZOrder = z;
    child->_orderOfArrival = ++g_orderOfArrival;
    // The parent link and list entry must be in place before onEnter, so that the child's enter
    // code can already reach its parent.
    child->_parent = this;
    _reorderDirty = true;
    // Both notices are sent back to back, since a late arrival has no transition of its own to
    // wait for.
    if (_running) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (_parent) _parent->removeChild(this, cleanup);
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child) return;
    long i = _children.getIndex(child);
    if (i >= 0) detachChild(child, i, cleanup);
}

void Node::detachChild(Node* child, long index, bool cleanup) {
    child->retain();  // keep it alive through its exit notices
    // Exit notices come before cleanup and while the parent link still stands. Without cleanup,
    // actions and schedules are only paused by onExit, and onEnter resumes them if the child is
    // added again.
    if (_running) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) child->cleanup();
    child->_parent = nullptr;
    // The child may have been moved by its own exit code; find it again.
    long now = _children.getIndex(child);
    if (now >= 0) _children.erase(static_cast<size_t>(now));
    (void)index;
    child->release();
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    // The list is taken out of the member first, so exit code that adds or removes children here
    // cannot disturb the loop.
    RefVector<Node> old = std::move(_children);
    for (auto* c : old) {
        if (_running) {
            c->onExitTransitionDidStart();
            c->onExit();
        }
        if (cleanup) c->cleanup();
        c->_parent = nullptr;
    }
}

void Node::removeChildByTag(int tag, bool cleanup) {
    // Removes the first match only; other children with the same tag stay.
    if (Node* c = getChildByTag(tag)) removeChild(c, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* c = getChildByName(name)) removeChild(c, cleanup);
}

// Tags start at 0, so a search for 0 also finds children that were never tagged. Which match is
// first can change once a visit has sorted the list.
Node* Node::getChildByTag(int tag) const {
    for (auto* c : _children)
        if (c->_tag == tag) return c;
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (auto* c : _children)
        if (c->_name == name) return c;
    return nullptr;
}

// Climbs to the root, which may be this node itself. The cast gives null when the root is not a
// scene, as in a detached subtree.
Scene* Node::getScene() const {
    const Node* n = this;
    while (n->_parent)
        n = n->_parent;
    return dynamic_cast<Scene*>(const_cast<Node*>(n));
}

void Node::setLocalZOrder(int z) {
    if (_localZOrder == z) return;
    // A node moved to another z-order goes on top of the ones already there.
    if (_parent)
        _parent->reorderChild(this, z);
    else
        _localZOrder = z;
}

// Takes a new arrival number even when z is unchanged, so calling this directly brings the child
// above its equals; setLocalZOrder returns early in that case.
void Node::reorderChild(Node* child, int z) {
    if (!child || child->_parent != this) return;
    child->_orderOfArrival = ++g_orderOfArrival;
    child->_localZOrder = z;
    _reorderDirty = true;
}

void Node::sortAllChildren() {
    if (!_reorderDirty) return;
    auto& v = _children.rawMutable();
    // Sorts by z, then by arrival. Children with (z, arrival) of (1, 3), (0, 7) and (0, 5) end up
    // as (0, 5), (0, 7), (1, 3).
    std::stable_sort(v.begin(), v.end(), [](const Node* a, const Node* b) {
        if (a->_localZOrder != b->_localZOrder) return a->_localZOrder < b->_localZOrder;
        return a->_orderOfArrival < b->_orderOfArrival;
    });
    _reorderDirty = false;
}

void Node::setUserObject(Ref* o) {
    // Retained before the old object is released, so setting the same object again cannot destroy
    // it when this node holds the last reference.
    if (o) o->retain();
    safeRelease(_userObject);
    _userObject = o;
}

// --- life cycle --------------------------------------------------------------------------------
void Node::onEnter() {
    // Set before the children enter, so a child added from their enter code is entered by
    // insertChild.
    _running = true;
    RefVector<Node> children = _children;  // a child's onEnter may change the list
    // The loop runs over a copy, so both checks are needed: one skips a child that has since left
    // this node, the other a child that insertChild has already entered.
    for (auto* c : children)
        if (c->_parent == this && !c->_running) c->onEnter();
    director()->getScheduler()->resumeTarget(this);
    director()->getActionManager()->resumeTarget(this);
    director()->getEventDispatcher()->resumeEventListenersForTarget(this);
}

void Node::onEnterTransitionDidFinish() {
    RefVector<Node> children = _children;
    for (auto* c : children)
        if (c->_parent == this) c->onEnterTransitionDidFinish();
}

void Node::onExitTransitionDidStart() {
    RefVector<Node> children = _children;
    for (auto* c : children)
        if (c->_parent == this) c->onExitTransitionDidStart();
}

void Node::onExit() {
    director()->getScheduler()->pauseTarget(this);
    director()->getActionManager()->pauseTarget(this);
    director()->getEventDispatcher()->pauseEventListenersForTarget(this);
    // Cleared before the children exit, so a child added by their exit code is not entered under a
    // node that is leaving.
    _running = false;
    RefVector<Node> children = _children;
    for (auto* c : children)
        if (c->_parent == this && c->_running) c->onExit();
}

// Works through the whole subtree, running or not. Input listeners are left alone here; the
// destructor removes them.
void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    RefVector<Node> children = _children;
    for (auto* c : children)
        c->cleanup();
}

// --- actions -----------------------------------------------------------------------------------
Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    auto* am = director()->getActionManager();
    // An action given to a node that is off stage starts paused, and onEnter resumes it. On a
    // running node it follows the scheduler's state, so after pause() new actions wait for
    // resume() too. The scheduling methods apply the same test.
    bool paused = !_running || director()->getScheduler()->isTargetPaused(this);
    am->addAction(action, this, paused);
    return action;
}

void Node::stopAllActions() {
    director()->getActionManager()->removeAllActionsFromTarget(this);
}
void Node::stopAction(Action* a) {
    director()->getActionManager()->removeAction(a);
}
void Node::stopActionByTag(int tag) {
    director()->getActionManager()->removeActionByTag(tag, this);
}
void Node::stopAllActionsByTag(int tag) {
    director()->getActionManager()->removeAllActionsByTag(tag, this);
}
Action* Node::getActionByTag(int tag) const {
    return director()->getActionManager()->getActionByTag(tag, this);
}
size_t Node::getNumberOfRunningActions() const {
    return director()->getActionManager()->getNumberOfRunningActionsInTarget(this);
}

// --- scheduling --------------------------------------------------------------------------------
void Node::scheduleUpdate() {
    auto* s = director()->getScheduler();
    s->scheduleUpdate(this, !_running || s->isTargetPaused(this));
}
void Node::unscheduleUpdate() {
    director()->getScheduler()->unscheduleUpdate(this);
}

void Node::schedule(const std::function<void(float)>& cb, const std::string& key) {
    schedule(cb, 0, key);
}
void Node::schedule(const std::function<void(float)>& cb, float interval, const std::string& key) {
    auto* s = director()->getScheduler();
    s->schedule(cb, this, interval, -1, -1, !_running || s->isTargetPaused(this), key);
}
void Node::scheduleOnce(const std::function<void(float)>& cb, float delay, const std::string& key) {
    auto* s = director()->getScheduler();
    s->schedule(cb, this, 0, 0, delay, !_running || s->isTargetPaused(this), key);
}
void Node::unschedule(const std::string& key) {
    director()->getScheduler()->unschedule(key, this);
}
void Node::unscheduleAllCallbacks() {
    director()->getScheduler()->unscheduleAllForTarget(this);
}
bool Node::isScheduled(const std::string& key) const {
    return director()->getScheduler()->isScheduled(key, const_cast<Node*>(this));
}

// Affects this node only, not its children, and leaves the running flag as it is. Entering again
// resumes the same three services, so a pause does not outlast an exit and re-entry.
void Node::pause() {
    director()->getScheduler()->pauseTarget(this);
    director()->getActionManager()->pauseTarget(this);
    director()->getEventDispatcher()->pauseEventListenersForTarget(this);
}

void Node::resume() {
    director()->getScheduler()->resumeTarget(this);
    director()->getActionManager()->resumeTarget(this);
    director()->getEventDispatcher()->resumeEventListenersForTarget(this);
}

// --- transforms --------------------------------------------------------------------------------
AffineTransform Node::getNodeToParentTransform() const {
    // anchor offset, scale, rotation (clockwise), then position
    Vec2 ap = getAnchorPointInPoints();
    // Negated because angles are clockwise while the maths is counter-clockwise with y up. At 90
    // degrees cs is 0 and sn is -1, so the point (1, 0) turns to (0, -1), pointing down.
    float rad = -degreesToRadians(_rotation);
    float cs = std::cos(rad), sn = std::sin(rad);
    AffineTransform t;
    t.a = cs * _scaleX;
    t.b = sn * _scaleX;
    t.c = -sn * _scaleY;
    t.d = cs * _scaleY;
    Vec2 pos = _position;
    // Adding the anchor offset cancels the subtraction below when unscaled and unrotated: position
    // 10 with anchor offset 50 gives tx = 60 - 50 = 10. Scaling still pivots on the anchor: at
    // scale 2, tx = 60 - 100 = -40.
    if (_ignoreAnchorPointForPosition) pos += ap;
    // Chosen so that the anchor point maps exactly onto pos, whatever the scale and rotation.
    t.tx = pos.x - (t.a * ap.x + t.c * ap.y);
    t.ty = pos.y - (t.b * ap.x + t.d * ap.y);
    return t;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // The order matters: the node's own transform applies first, then each ancestor's, going
    // outwards to the root.
    for (const Node* p = _parent; p; p = p->_parent)
        t = t.concat(p->getNodeToParentTransform());
    return t;
}

Vec2 Node::convertToNodeSpace(const Vec2& w) const {
    return getWorldToNodeTransform().apply(w);
}
Vec2 Node::convertToWorldSpace(const Vec2& p) const {
    return getNodeToWorldTransform().apply(p);
}
// The AR variants measure from the anchor point instead of the lower-left corner, so the offset is
// subtracted after converting in and added before converting out.
Vec2 Node::convertToNodeSpaceAR(const Vec2& w) const {
    return convertToNodeSpace(w) - getAnchorPointInPoints();
}
Vec2 Node::convertToWorldSpaceAR(const Vec2& p) const {
    return convertToWorldSpace(p + getAnchorPointInPoints());
}
Vec2 Node::convertTouchToNodeSpace(const Touch* t) const {
    // The touch location is taken as a world point, so it must be in the same design points as the
    // root's space.
    return convertToNodeSpace(t->getLocation());
}
Vec2 Node::convertTouchToNodeSpaceAR(const Touch* t) const {
    return convertToNodeSpaceAR(t->getLocation());
}

Rect Node::getBoundingBox() const {
    return getNodeToParentTransform().applyToRect(Rect(Vec2::ZERO, _contentSize));
}

// --- drawing -----------------------------------------------------------------------------------
void Node::visit(Renderer* renderer, const AffineTransform& parentTransform) {
    // Hides the whole subtree, since children are drawn only from here.
    if (!_visible) return;
    AffineTransform t = getNodeToParentTransform().concat(parentTransform);
    // Must come before the loops: the first one stops at the first child with z of 0 or more, and
    // would miss negative ones further along an unsorted list.
    sortAllChildren();
    size_t i = 0;
    for (; i < _children.size() && _children.at(i)->_localZOrder < 0; ++i)
        _children.at(i)->visit(renderer, t);
    draw(renderer, t);
    for (; i < _children.size(); ++i)
        _children.at(i)->visit(renderer, t);
}

}  // namespace pn
