// A render texture: a picture that code draws into, shown as a node.
//
// The node's content size is the picture's size in points, its anchor (0.5, 0.5): the
// position is the picture's centre. It shows the picture through getSprite(), a child sprite
// centred in the node; opacity and colour set on the node apply to that sprite, and actions run
// on the node as on any other.
//
// Drawing into it:
//     rt->begin();            // or beginWithClear(r, g, b, a)
//     rt->visitNode(node);    // any number of nodes, usually not in the tree
//     rt->end();
// visitNode draws the node's subtree at the node's own position, scale and rotation in the
// picture's space: points, origin at the picture's lower-left corner, y up. Nothing is drawn
// at begin() (opening keeps the content) and the content stays until it is drawn over or
// cleared. clear(r, g, b, a) sets every pixel; clear(0, 0, 0, 0) makes it fully transparent.
// The drawing happens at once, outside the frame, through the director's renderer
// (Director::getRenderer); without one it is skipped with a log line. The picture's pixels are
// read back from the renderer when something reads them (a hit test, a snapshot, a game that
// reads the canvas), not at every end().
//
// A scene being built draws with visitNodeWhenDecoded instead: pictures made from files are
// decoded on workers (Texture2D::initWithImageFileDeferred), and drawing them at once would
// wait for them. The drawing then waits in the render texture until its pictures are decoded
// (checked each frame) and is done before anything uses the picture first, so what the picture
// holds when used is the same; only the moment of drawing moves.
#pragma once

#include <string>
#include <vector>

#include "core/Node.h"

namespace pn {

class Renderer;
class Sprite;
class Texture2D;

class RenderTexture : public Node {
  public:
    // `w` x `h` points (pixels = points x the content scale factor); null for an empty size.
    static RenderTexture* create(int w, int h);
    bool initWithWidthAndHeight(int w, int h);
    ~RenderTexture() override;
    std::string getDescription() const override { return "RenderTexture"; }

    void begin();
    // begin() followed by clearing to the colour (components 0..1).
    void beginWithClear(float r, float g, float b, float a);
    void end();
    bool isDrawing() const { return _renderer != nullptr; }
    // Draws a node (and its subtree) into the picture; opens and closes it when not open.
    void visitNode(Node* node);
    // Draws a node like visitNode once the pictures of its sprites are decoded: at once when
    // they are (and nothing waits before it), else in the first frame's update that finds them
    // decoded. The node is retained until drawn and must be left as it is meanwhile. Waiting
    // drawings are done in the order given, before the render texture is drawn or opened, and
    // before getPixel, saveToFile and getTexture; clear() drops them (it sets every pixel).
    void visitNodeWhenDecoded(Node* node);
    bool hasWaitingDrawings() const { return !_waiting.empty(); }
    // The renderer to hand to Node::visit while open (null when closed).
    Renderer* getRenderer() const { return _renderer; }

    // Sets every pixel to the colour (components 0..1, straight alpha).
    void clear(float r, float g, float b, float a);

    Sprite* getSprite() const { return _sprite; }
    Texture2D* getTexture() const {
        drawWaiting();
        return _texture;
    }
    // One pixel of the picture (premultiplied), x from the left, y from the BOTTOM (points =
    // pixels at scale factor 1).
    Color4B getPixel(int x, int y) const;
    // Writes the picture as a PNG file.
    bool saveToFile(const std::string& path) const;

    void setOpacity(uint8_t o) override;
    void setColor(const Color3B& c) override;
    void visit(Renderer* renderer, const AffineTransform& parentTransform) override;
    void update(float dt) override;

  protected:
    RenderTexture() = default;
    // Does the waiting drawings (const: readers of the picture call it).
    void drawWaiting() const;
    void open();
    void drawNow(Node* node);
    Texture2D* _texture = nullptr;
    Sprite* _sprite = nullptr;
    Renderer* _renderer = nullptr;        // set between begin and end
    mutable std::vector<Node*> _waiting;  // retained, drawn in this order
};

}  // namespace pn
