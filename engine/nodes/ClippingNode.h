// A clipping node draws its children (and its own content) only where its stencil is drawn,
// or, when inverted, only where it is not.
//
// The stencil is a node in the clipping node's own space, as a child would be, but it is not a
// child: it is drawn only into the mask. It joins the clipping node's running state (enter and
// exit notices are passed on), so its actions and schedules run while the clipping node is in
// a running scene, and the mask is made from its current position each frame.
//
// Pausing the clipping node pauses the stencil and the nodes it holds, since no walk over
// children reaches them: pause() at once, and a pause of its scheduler or action target (as a
// game's pause box does node by node) from the next frame's start, before any action steps.
//
// A stencil pixel counts where the stencil's drawn alpha is greater than the alpha threshold
// (0..1). The default threshold is 1, which counts every drawn shape whole (a sprite's whole
// rectangle, transparent texels included); set 0 to cut along a picture's visible outline.
// Without a (visible) stencil nothing is drawn, or everything when inverted.
#pragma once

#include <string>

#include "core/Node.h"

namespace pn {

class ClippingNode : public Node {
  public:
    static ClippingNode* create();
    static ClippingNode* create(Node* stencil);
    bool init() override;
    virtual bool init(Node* stencil);
    ~ClippingNode() override;
    std::string getDescription() const override { return "ClippingNode"; }

    Node* getStencil() const { return _stencil; }
    void setStencil(Node* stencil);
    void setInverted(bool inverted) { _inverted = inverted; }
    bool isInverted() const { return _inverted; }
    void setAlphaThreshold(float threshold) { _alphaThreshold = threshold; }
    float getAlphaThreshold() const { return _alphaThreshold; }

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExitTransitionDidStart() override;
    void onExit() override;
    void cleanup() override;
    void pause() override;
    void resume() override;
    void visit(Renderer* renderer, const AffineTransform& parentTransform) override;

  protected:
    ClippingNode() = default;
    // Pauses or resumes the stencil when this node's own pause state changed.
    void followPause();
    Node* _stencil = nullptr;
    bool _stencilPaused = false;  // paused by followPause
    char _follower = 0;           // scheduler target of the per-frame check (never paused)
    bool _inverted = false;
    float _alphaThreshold = 1;
};

}  // namespace pn
