// Scenes, layers, colour layers and the scene transitions.
#pragma once

#include "core/Node.h"

namespace pn {

class Texture2D;

class Scene : public Node {
  public:
    static Scene* create();
    bool init() override;
    std::string getDescription() const override { return "Scene"; }
};

// A node sized to the visible area; the usual owner of touch and keyboard listeners.
class Layer : public Node {
  public:
    static Layer* create();
    bool init() override;
    std::string getDescription() const override { return "Layer"; }
};

class LayerColor : public Layer {
  public:
    static LayerColor* create();
    static LayerColor* create(const Color4B& color);
    static LayerColor* create(const Color4B& color, float width, float height);
    bool init() override;
    virtual bool initWithColor(const Color4B& color, float width, float height);
    virtual bool initWithColor(const Color4B& color);
    std::string getDescription() const override { return "LayerColor"; }
    void changeWidthAndHeight(float w, float h) { setContentSize(Size(w, h)); }
    void draw(Renderer* renderer, const AffineTransform& transform) override;
    BlendFunc getBlendFunc() const { return _blend; }
    void setBlendFunc(const BlendFunc& b) { _blend = b; }

  protected:
    BlendFunc _blend = BlendFunc::ALPHA_NON_PREMULTIPLIED;
};

// Holds the outgoing and incoming scenes while it runs; both keep running their actions.
class TransitionScene : public Scene {
  public:
    ~TransitionScene() override;
    std::string getDescription() const override { return "TransitionScene"; }
    Scene* getInScene() const { return _inScene; }
    Scene* getOutScene() const { return _outScene; }
    float getDuration() const { return _duration; }
    // 0 at the start, 1 at the end.
    float getProgress() const;
    void onEnter() override;
    void onExit() override;
    void cleanup() override;
    void visit(Renderer* renderer, const AffineTransform& parentTransform) override;

  protected:
    bool initWithDuration(float t, Scene* scene);
    // Draws both scenes for the current progress.
    virtual void drawScenes(Renderer* renderer, const AffineTransform& parentTransform);
    void finish();
    Scene* _inScene = nullptr;
    Scene* _outScene = nullptr;
    float _duration = 0;
    double _elapsed = 0;
};

// The old scene fades to a colour, then the new one comes out of it.
class TransitionFade : public TransitionScene {
  public:
    static TransitionFade* create(float duration, Scene* scene,
                                  const Color3B& color = Color3B::BLACK);
    std::string getDescription() const override { return "TransitionFade"; }
    const Color3B& getFadeColor() const { return _color; }

  protected:
    void drawScenes(Renderer* renderer, const AffineTransform& parentTransform) override;
    Color3B _color;
};

// A page turn, forward or backward.
class TransitionPageTurn : public TransitionScene {
  public:
    static TransitionPageTurn* create(float duration, Scene* scene, bool backwards);
    ~TransitionPageTurn() override;
    std::string getDescription() const override { return "TransitionPageTurn"; }
    bool isBackwards() const { return _backwards; }
    void onExit() override;

  protected:
    // The curl, through the renderer interface (nodes/PageTurn.cpp).
    void drawScenes(Renderer* renderer, const AffineTransform& parentTransform) override;
    bool _backwards = false;
    // The top page's picture while the page turns, made at the first frame drawn.
    Texture2D* _page = nullptr;
};

}  // namespace pn
