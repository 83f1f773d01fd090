// A node whose children follow its movement scaled by a ratio per child: a child with ratio
// (rx, ry) and offset o sits at (p.x * rx - p.x, p.y * ry - p.y) + o in this node's space
// when the node is at p, so on screen it moves by ratio x the node's movement. Ratio (1, 1)
// moves the child with the node; ratio (0, 0) keeps it still on screen. The node's own position
// is used (not its parents'), and children are placed again whenever it changes.
#pragma once

#include <string>
#include <vector>

#include "core/Node.h"

namespace pn {

class ParallaxNode : public Node {
  public:
    static ParallaxNode* create();
    std::string getDescription() const override { return "ParallaxNode"; }

    void addChild(Node* child, int localZOrder, const Vec2& ratio, const Vec2& offset);
    // Plain additions get ratio (1, 1) and their current position as offset.
    using Node::addChild;
    void addChild(Node* child, int localZOrder, int tag) override;
    void addChild(Node* child, int localZOrder, const std::string& name) override;
    void removeChild(Node* child, bool cleanup = true) override;
    void removeAllChildrenWithCleanup(bool cleanup) override;

    void setPosition(const Vec2& p) override;
    using Node::setPosition;

    // The ratio and offset a child was added with (ratio (1, 1), offset 0 when unknown).
    Vec2 getRatio(Node* child) const;
    Vec2 getOffset(Node* child) const;

  protected:
    ParallaxNode() = default;
    struct Entry {
        Node* child;
        Vec2 ratio, offset;
    };
    void place(const Entry& e) const;
    std::vector<Entry> _entries;  // children are retained by the node itself
};

}  // namespace pn
