/*
 * Keeps a list of children with their ratio and offset and places each one again whenever the
 * node's position is set. The tag and name forms of addChild end in the ratio form, so a child
 * accepted through them gets an entry too. Entries hold plain pointers, so they must leave the
 * list together with the child.
 */
#include "nodes/ParallaxNode.h"

#include <algorithm>

namespace pn {

ParallaxNode* ParallaxNode::create() {
    auto* n = new (std::nothrow) ParallaxNode();
    if (n && n->init()) {
        n->autorelease();
        return n;
    }
    delete n;
    return nullptr;
}

void ParallaxNode::addChild(Node* child, int z, const Vec2& ratio, const Vec2& offset) {
    if (!child || child->getParent()) {
        Node::addChild(child, z, child ? child->getTag() : 0);  // logs the refusal
        return;
    }
    _entries.push_back({child, ratio, offset});
    place(_entries.back());
    Node::addChild(child, z, child->getTag());
}

void ParallaxNode::addChild(Node* child, int z, int tag) {
    if (child && !child->getParent()) {
        child->setTag(tag);
        addChild(child, z, Vec2(1, 1), child->getPosition());
        return;
    }
    Node::addChild(child, z, tag);
}

void ParallaxNode::addChild(Node* child, int z, const std::string& name) {
    if (child && !child->getParent()) child->setName(name);
    addChild(child, z, child ? child->getTag() : 0);
}

void ParallaxNode::removeChild(Node* child, bool cleanup) {
    // The entry goes before the base call, which may free the child; the next setPosition would
    // use a stale pointer.
    _entries.erase(std::remove_if(_entries.begin(), _entries.end(),
                                  [child](const Entry& e) { return e.child == child; }),
                   _entries.end());
    Node::removeChild(child, cleanup);
}

void ParallaxNode::removeAllChildrenWithCleanup(bool cleanup) {
    _entries.clear();
    Node::removeAllChildrenWithCleanup(cleanup);
}

void ParallaxNode::place(const Entry& e) const {
    // With the node at x = 100, ratio 0.5 and offset 20 the child gets 50 - 100 + 20 = -30, so it
    // has gone 50 forward while the node went 100.
    Vec2 p = _position;
    e.child->setPosition(
        Vec2(p.x * e.ratio.x - p.x + e.offset.x, p.y * e.ratio.y - p.y + e.offset.y));
}

void ParallaxNode::setPosition(const Vec2& p) {
    Node::setPosition(p);
    for (const auto& e : _entries)
        place(e);
}

Vec2 ParallaxNode::getRatio(Node* child) const {
    for (const auto& e : _entries)
        if (e.child == child) return e.ratio;
    return Vec2(1, 1);
}

Vec2 ParallaxNode::getOffset(Node* child) const {
    for (const auto& e : _entries)
        if (e.child == child) return e.offset;
    return Vec2::ZERO;
}

}  // namespace pn
