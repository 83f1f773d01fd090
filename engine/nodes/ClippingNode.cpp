#include "nodes/ClippingNode.h"

#include "base/Log.h"
#include "core/Renderer.h"

namespace pn {

namespace {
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
    if (_stencil && _stencil->isRunning()) _stencil->onExit();
    safeRelease(_stencil);
}

void ClippingNode::setStencil(Node* stencil) {
    if (stencil == _stencil) return;
    if (stencil && stencil->getParent())
        log("ClippingNode: the stencil has a parent; it is drawn twice");
    if (stencil) stencil->retain();
    if (_stencil) {
        if (_stencil->isRunning()) {
            _stencil->onExitTransitionDidStart();
            _stencil->onExit();
        }
        _stencil->release();
    }
    _stencil = stencil;
    if (_stencil && _running && !_stencil->isRunning()) {
        _stencil->onEnter();
        _stencil->onEnterTransitionDidFinish();
    }
}

void ClippingNode::onEnter() {
    Node::onEnter();
    if (_stencil && !_stencil->isRunning()) _stencil->onEnter();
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
    if (_stencil && _stencil->isRunning()) _stencil->onExit();
    Node::onExit();
}

void ClippingNode::cleanup() {
    if (_stencil) _stencil->cleanup();
    Node::cleanup();
}

void ClippingNode::pause() {
    Node::pause();
    if (_stencil) pauseTree(_stencil, true);
}

void ClippingNode::resume() {
    Node::resume();
    if (_stencil) pauseTree(_stencil, false);
}

void ClippingNode::visit(Renderer* renderer, const AffineTransform& parentTransform) {
    if (!_visible) return;
    if (!_stencil || !_stencil->isVisible()) {
        if (_inverted) Node::visit(renderer, parentTransform);
        return;
    }
    AffineTransform t = getNodeToParentTransform().concat(parentTransform);
    renderer->beginStencil(_alphaThreshold, _inverted);
    _stencil->visit(renderer, t);
    renderer->beginStencilContent();
    Node::visit(renderer, parentTransform);
    renderer->endStencil();
}

}  // namespace pn
