/*
 * Records shapes as data and replays them to the renderer on each draw, in the order they were
 * added. Lines and open outlines become segments, while circles, triangles, rectangles and closed
 * outlines become polygons, so draw has three kinds to handle. Points are copied when a shape is
 * added, so callers may reuse their arrays. Colours stay as given until draw, which applies the
 * node's current opacity, so a fade needs no rebuilding of the list.
 */
#include "nodes/DrawNode.h"

#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "core/Renderer.h"

namespace pn {

namespace {
uint8_t byteOf(float v) {
    // Clamped first, because a value outside 0..1 would not fit a byte; 0.5 gives 127.5, which
    // rounds to 128.
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}
Color4B toBytes(const Color4F& c, uint8_t opacity) {
    // Only alpha takes the opacity; the colour channels are not multiplied by it. Alpha 0.5 (128)
    // at opacity 128 gives 128 * 128 / 255 = 64.
    return Color4B(byteOf(c.r), byteOf(c.g), byteOf(c.b),
                   static_cast<uint8_t>(byteOf(c.a) * static_cast<unsigned>(opacity) / 255));
}
// Alpha 0 stands for no fill or no border.
const Color4F kNone(0, 0, 0, 0);
}  // namespace

DrawNode* DrawNode::create() {
    auto* n = new (std::nothrow) DrawNode();
    if (n && n->init()) {
        n->autorelease();
        return n;
    }
    delete n;
    return nullptr;
}

void DrawNode::drawSegment(const Vec2& from, const Vec2& to, float radius, const Color4F& color) {
    _shapes.push_back({Shape::SEGMENT, {from, to}, std::max(0.0f, radius), color, kNone});
}

void DrawNode::drawDot(const Vec2& pos, float radius, const Color4F& color) {
    _shapes.push_back({Shape::DOT, {pos}, std::max(0.0f, radius), color, kNone});
}

void DrawNode::drawPolygon(const Vec2* points, int count, const Color4F& fillColor,
                           float borderWidth, const Color4F& borderColor) {
    // Checked before the vector is built, since a null pointer or a negative count would make an
    // invalid range. Two points are accepted.
    if (!points || count < 2) {
        log("DrawNode::drawPolygon: fewer than two points; ignored");
        return;
    }
    _shapes.push_back({Shape::POLYGON, std::vector<Vec2>(points, points + count),
                       std::max(0.0f, borderWidth), fillColor, borderColor});
}

void DrawNode::drawPolygon(const std::vector<Vec2>& points, const Color4F& fillColor,
                           float borderWidth, const Color4F& borderColor) {
    // An empty vector passes a count of 0 and is refused by the check in the other overload.
    drawPolygon(points.data(), static_cast<int>(points.size()), fillColor, borderWidth,
                borderColor);
}

void DrawNode::drawSolidPoly(const Vec2* points, int count, const Color4F& color) {
    drawPolygon(points, count, color, 0, kNone);
}

void DrawNode::drawPoly(const Vec2* points, int count, bool closePolygon, const Color4F& color) {
    if (!points || count < 2) return;
    // A closed outline is one shape, but an open one becomes a segment per pair of neighbours: 5
    // points add 4 shapes, which getShapeCount and getSegments then report.
    if (closePolygon) {
        drawPolygon(points, count, kNone, 1, color);
        return;
    }
    for (int i = 0; i + 1 < count; ++i)
        drawLine(points[i], points[i + 1], color);
}

void DrawNode::drawTriangle(const Vec2& p1, const Vec2& p2, const Vec2& p3, const Color4F& color) {
    Vec2 p[3] = {p1, p2, p3};
    drawSolidPoly(p, 3, color);
}

void DrawNode::drawCircle(const Vec2& center, float radius, float angle, int segments,
                          bool drawLineToCenter, const Color4F& color) {
    drawCircle(center, radius, angle, segments, drawLineToCenter, 1, 1, color);
}

void DrawNode::drawCircle(const Vec2& center, float radius, float angle, int segments,
                          bool drawLineToCenter, float scaleX, float scaleY, const Color4F& color) {
    segments = std::max(3, segments);
    std::vector<Vec2> pts;
    for (int i = 0; i < segments; ++i) {
        // The first point is not repeated at the end, as the polygon closes itself. Radius 10 with
        // 4 segments and angle 0 gives (10, 0), (0, 10), (-10, 0) and (0, -10).
        float a = angle + 2.0f * 3.14159265f * static_cast<float>(i) / static_cast<float>(segments);
        pts.emplace_back(center.x + radius * std::cos(a) * scaleX,
                         center.y + radius * std::sin(a) * scaleY);
    }
    drawPolygon(pts, kNone, 1, color);
    // The first outline point already includes angle and scale, so the spoke meets the outline
    // even on an ellipse. It is stored as a second shape.
    if (drawLineToCenter) drawLine(center, pts.front(), color);
}

void DrawNode::drawSolidCircle(const Vec2& center, float radius, float angle, int segments,
                               const Color4F& color) {
    segments = std::max(3, segments);
    std::vector<Vec2> pts;
    for (int i = 0; i < segments; ++i) {
        float a = angle + 2.0f * 3.14159265f * static_cast<float>(i) / static_cast<float>(segments);
        pts.emplace_back(center.x + radius * std::cos(a), center.y + radius * std::sin(a));
    }
    drawPolygon(pts, color, 0, kNone);
}

void DrawNode::drawLine(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    // The radius is half the width; the round ends reach half a point beyond both end points.
    drawSegment(origin, destination, 0.5f, color);
}

void DrawNode::drawRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    // The corners go round the edge in turn; another order would make the sides cross. Either pair
    // of opposite corners works, in either order.
    Vec2 p[4] = {origin, Vec2(destination.x, origin.y), destination, Vec2(origin.x, destination.y)};
    drawPolygon(p, 4, kNone, 1, color);
}

void DrawNode::drawSolidRect(const Vec2& origin, const Vec2& destination, const Color4F& color) {
    Vec2 p[4] = {origin, Vec2(destination.x, origin.y), destination, Vec2(origin.x, destination.y)};
    drawPolygon(p, 4, color, 0, kNone);
}

void DrawNode::clear() {
    _shapes.clear();
}

void DrawNode::draw(Renderer* renderer, const AffineTransform& transform) {
    uint8_t opacity = getDisplayedOpacity();
    for (const Shape& s : _shapes) {
        switch (s.kind) {
            case Shape::SEGMENT:
                renderer->drawSegment(transform, s.points[0], s.points[1], s.radius,
                                      toBytes(s.fill, opacity), _blend);
                break;
            case Shape::DOT:
                renderer->drawDot(transform, s.points[0], s.radius, toBytes(s.fill, opacity),
                                  _blend);
                break;
            case Shape::POLYGON:
                renderer->drawPolygon(transform, s.points.data(), s.points.size(),
                                      toBytes(s.fill, opacity), s.radius,
                                      toBytes(s.border, opacity), _blend);
                break;
        }
    }
}

}  // namespace pn
