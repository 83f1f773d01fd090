/*
 * Draws a subtree through a mask made by a separate node. visit opens the mask pass, draws the
 * stencil, switches to content, draws the node itself and closes the pass. The stencil is retained
 * here and receives its lifecycle calls by hand, with isRunning checks against entering or exiting
 * it twice. A scheduled check, added in onEnter and removed in onExit, calls followPause, which
 * passes a change of pause state down the stencil's tree.
 */
#include "nodes/ClippingNode.h"

#include "base/Log.h"
#include "core/ActionManager.h"
#include "core/Director.h"
#include "core/Renderer.h"
#include "core/Scheduler.h"

namespace pn {

namespace {
const char* kFollowKey = "pn.clipping.followPause";

void pauseTree(Node* node, bool pause) {
    if (pause)
        node->pause();
    else
        node->resume();
    for (Node* child : node->getChildren())
        pauseTree(child, pause);
}
}  // namespace

ClippingNode* ClippingNode::create() {
    return create(nullptr);
}

ClippingNode* ClippingNode::create(Node* stencil) {
    auto* n = new (std::nothrow) ClippingNode();
    if (n && n->init(stencil)) {
        n->autorelease();
        return n;
    }
    delete n;
    return nullptr;
}

bool ClippingNode::init() {
    return init(nullptr);
}

bool ClippingNode::init(Node* stencil) {
    if (!Node::init()) return false;
    setStencil(stencil);
    return true;
}

ClippingNode::~ClippingNode() {
    // The scheduled callback captures this, so it must be gone before the object is.
    Director::getInstance()->getScheduler()->unscheduleAllForTarget(&_follower);
    if (_stencil && _stencil->isRunning()) _stencil->onExit();
    safeRelease(_stencil);
}

void ClippingNode::setStencil(Node* stencil) {
    if (stencil == _stencil) return;
    if (stencil && stencil->getParent())
        log("ClippingNode: the stencil has a parent; it is drawn twice");
    // Taken before the old stencil is released, since the new one may be held only by the old, for
    // example as its child.
    if (stencil) stencil->retain();
    if (_stencil) {
        if (_stencil->isRunning()) {
            _stencil->onExitTransitionDidStart();
            _stencil->onExit();
        }
        _stencil->release();
    }
    _stencil = stencil;
    // The new stencil counts as unpaused until followPause below compares it with this node's
    // state.
    _stencilPaused = false;
    if (_stencil && _running && !_stencil->isRunning()) {
        _stencil->onEnter();
        _stencil->onEnterTransitionDidFinish();
    }
    followPause();
}

void ClippingNode::onEnter() {
    Node::onEnter();
    if (_stencil && !_stencil->isRunning()) _stencil->onEnter();
    _stencilPaused = false;
    // With this node as the target, a scheduler pause of the node would also silence the check
    // that has to notice it.
    Director::getInstance()->getScheduler()->schedule([this](float) { followPause(); }, &_follower,
                                                      0, -1, 0, false, kFollowKey);
}

void ClippingNode::onEnterTransitionDidFinish() {
    Node::onEnterTransitionDidFinish();
    if (_stencil) _stencil->onEnterTransitionDidFinish();
}

void ClippingNode::onExitTransitionDidStart() {
    if (_stencil) _stencil->onExitTransitionDidStart();
    Node::onExitTransitionDidStart();
}

void ClippingNode::onExit() {
    Director::getInstance()->getScheduler()->unschedule(kFollowKey, &_follower);
    if (_stencil && _stencil->isRunning()) _stencil->onExit();
    _stencilPaused = false;
    Node::onExit();
}

void ClippingNode::cleanup() {
    if (_stencil) _stencil->cleanup();
    Node::cleanup();
}

void ClippingNode::pause() {
    Node::pause();
    followPause();
}

void ClippingNode::resume() {
    Node::resume();
    followPause();
}

void ClippingNode::followPause() {
    if (!_stencil || !_running) return;
    auto* director = Director::getInstance();
    const bool paused = director->getScheduler()->isTargetPaused(this) ||
                        director->getActionManager()->isTargetPaused(this);
    // Acting only on a change leaves alone whatever the stencil's nodes paused or resumed by
    // themselves in between.
    if (paused == _stencilPaused) return;
    _stencilPaused = paused;
    pauseTree(_stencil, paused);
}

void ClippingNode::visit(Renderer* renderer, const AffineTransform& parentTransform) {
    if (!_visible) return;
    if (!_stencil || !_stencil->isVisible()) {
        if (_inverted) Node::visit(renderer, parentTransform);
        return;
    }
    // The stencil gets the combined transform because it lives in this node's space; Node::visit
    // is handed the parent's transform.
    AffineTransform t = getNodeToParentTransform().concat(parentTransform);
    renderer->beginStencil(_alphaThreshold, _inverted);
    _stencil->visit(renderer, t);
    renderer->beginStencilContent();
    Node::visit(renderer, parentTransform);
    renderer->endStencil();
}

}  // namespace pn
