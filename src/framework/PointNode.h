// The small record in which games hand places to the activities: a point (a sketch
// checkpoint, a sticker's start or target place), an end point (the other end of a stroke
// segment queued inside a sketch) and a circle (a place of find-the-hidden and
// spot-the-difference). It is a node so that it can live in the engine's retaining lists; it is
// never added to the tree. Activities copy what they need at creation.
#pragma once

#include <string>

#include "core/Node.h"

namespace pn {

// A circle: centre and radius.
struct PointCircle {
    float x = 0, y = 0, radius = 0;
    Vec2 centre() const { return Vec2(x, y); }
};

class PointNode : public Node {
  public:
    // Every member zero; autoreleased.
    static PointNode* create() {
        auto* p = new PointNode();
        p->autorelease();
        return p;
    }
    static PointNode* createWithPos(const Vec2& pos) {
        PointNode* p = create();
        p->pos = pos;
        return p;
    }
    static PointNode* createWithCircle(float x, float y, float radius) {
        PointNode* p = create();
        p->circle = PointCircle{x, y, radius};
        return p;
    }
    // A segment from `from` to `to` (pos = start, endPos = end).
    static PointNode* createWithSegment(const Vec2& from, const Vec2& to) {
        PointNode* p = createWithPos(from);
        p->endPos = to;
        return p;
    }
    std::string getDescription() const override { return "PointNode"; }

    Vec2 pos;
    Vec2 endPos;
    PointCircle circle;

  protected:
    PointNode() = default;
};

}  // namespace pn
