// A node that keeps a list of shapes (segments, dots, polygons, circles, lines, rectangles)
// and draws them every frame until clear(). Coordinates are the node's own space; colours are
// 0..1 floats (straight alpha) and the node's opacity multiplies their alpha. Segments have
// round ends of the segment's radius, so consecutive segments join without gaps. The blend
// function applies to every shape (the erase blend removes what lies under the shapes when the
// node is drawn into a render texture). Content size stays 0 (anchor (0, 0)).
#pragma once

#include <string>
#include <vector>

#include "core/Node.h"

namespace pn {

class DrawNode : public Node {
  public:
    static DrawNode* create();
    std::string getDescription() const override { return "DrawNode"; }

    void drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color);
    void drawDot(const Vec2& pos, float radius, const Color4F& color);
    // A closed polygon; `borderWidth` 0 draws no border.
    void drawPolygon(const Vec2* points, int count, const Color4F& fillColor, float borderWidth,
                     const Color4F& borderColor);
    void drawPolygon(const std::vector<Vec2>& points, const Color4F& fillColor, float borderWidth,
                     const Color4F& borderColor);
    void drawSolidPoly(const Vec2* points, int count, const Color4F& color);
    void drawPoly(const Vec2* points, int count, bool closePolygon, const Color4F& color);
    void drawTriangle(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Color4F& color);
    // A circle outline of one point width with `segments` sides; `angle` (radians) turns it,
    // `drawLineToCenter` adds a radius line at that angle.
    void drawCircle(const Vec2& center, float radius, float angle, int segments,
                    bool drawLineToCenter, const Color4F& color);
    void drawCircle(const Vec2& center, float radius, float angle, int segments,
                    bool drawLineToCenter, float scaleX, float scaleY, const Color4F& color);
    void drawSolidCircle(const Vec2& center, float radius, float angle, int segments,
                         const Color4F& color);
    // A line one point wide.
    void drawLine(const Vec2& origin, const Vec2& destination, const Color4F& color);
    // Rectangle outline (one point wide) and filled rectangle, from two opposite corners.
    void drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color);
    void drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color);

    // Forgets every shape.
    void clear();
    // Number of shapes kept (tests and tools).
    size_t getShapeCount() const { return _shapes.size(); }

    void setBlendFunc(const BlendFunc& b) { _blend = b; }
    const BlendFunc& getBlendFunc() const { return _blend; }

    void draw(Renderer* renderer, const AffineTransform& transform) override;

    // The segments drawn so far, in node space, oldest first (for tests and node dumps).
    struct Segment {
        Vec2 from, to;
        float radius;
    };
    std::vector<Segment> getSegments() const {
        std::vector<Segment> out;
        for (const Shape& s : _shapes)
            if (s.kind == Shape::SEGMENT) out.push_back({s.points[0], s.points[1], s.radius});
        return out;
    }

  protected:
    DrawNode() = default;
    struct Shape {
        enum Kind { SEGMENT, DOT, POLYGON } kind;
        std::vector<Vec2> points;  // segment: a, b; dot: centre; polygon: the outline
        float radius = 0;          // segment and dot radius, polygon border width
        Color4F fill, border;
    };
    std::vector<Shape> _shapes;
    BlendFunc _blend = BlendFunc::ALPHA_PREMULTIPLIED;
};

}  // namespace pn
