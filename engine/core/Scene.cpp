/*
 * Builds scenes and layers that fill the director's visible area, colour layers that paint one
 * rectangle, and transitions, which are scenes standing in for two others. A transition holds a
 * reference to the incoming scene and to the one running when it is initialised, then advances a
 * per-frame timer from onEnter(). Each visit draws according to the progress so far. At the end
 * the incoming scene goes to the director, and the transition's own onExit() closes the outgoing
 * one.
 */
#include "core/Scene.h"

#include <algorithm>

#include "core/Action.h"
#include "core/Director.h"
#include "core/Renderer.h"

namespace pn {

Scene* Scene::create() {
    auto* s = new Scene();
    if (s->init()) {
        s->autorelease();
        return s;
    }
    delete s;
    return nullptr;
}

bool Scene::init() {
    Node::init();
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(Director::getInstance()->getVisibleSize());
    return true;
}

Layer* Layer::create() {
    auto* l = new Layer();
    if (l->init()) {
        l->autorelease();
        return l;
    }
    delete l;
    return nullptr;
}

bool Layer::init() {
    Node::init();
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(Director::getInstance()->getVisibleSize());
    return true;
}

LayerColor* LayerColor::create() {
    auto* l = new LayerColor();
    if (l->init()) {
        l->autorelease();
        return l;
    }
    delete l;
    return nullptr;
}

LayerColor* LayerColor::create(const Color4B& color) {
    auto* l = new LayerColor();
    if (l->initWithColor(color)) {
        l->autorelease();
        return l;
    }
    delete l;
    return nullptr;
}

LayerColor* LayerColor::create(const Color4B& color, float width, float height) {
    auto* l = new LayerColor();
    if (l->initWithColor(color, width, height)) {
        l->autorelease();
        return l;
    }
    delete l;
    return nullptr;
}

bool LayerColor::init() {
    return initWithColor(Color4B(0, 0, 0, 0));
}

bool LayerColor::initWithColor(const Color4B& color) {
    Size s = Director::getInstance()->getVisibleSize();
    return initWithColor(color, s.width, s.height);
}

bool LayerColor::initWithColor(const Color4B& color, float width, float height) {
    // The qualified call matters: a virtual init() would come back here through LayerColor::init()
    // without end. It also sets the visible size, so the requested size has to be set after it.
    Layer::init();
    _color = Color3B(color.r, color.g, color.b);
    _opacity = color.a;
    setContentSize(Size(width, height));
    return true;
}

void LayerColor::draw(Renderer* renderer, const AffineTransform& transform) {
    if (!renderer) return;
    Color3B c = getDisplayedColor();
    renderer->fillRect(transform, Rect(Vec2::ZERO, _contentSize),
                       Color4B(c.r, c.g, c.b, getDisplayedOpacity()), _blend);
}

// --- transitions ----------------------------------------------------------------------------
TransitionScene::~TransitionScene() {
    safeRelease(_inScene);
    safeRelease(_outScene);
}

// `scene` must not be null, since it is retained at once; the create functions check that first.
// The outgoing scene is the one running now, not when the transition is entered, and may be null.
bool TransitionScene::initWithDuration(float t, Scene* scene) {
    Scene::init();
    _duration = std::max(0.0f, t);
    _inScene = scene;
    _inScene->retain();
    _outScene = Director::getInstance()->getRunningScene();
    if (_outScene) _outScene->retain();
    return true;
}

float TransitionScene::getProgress() const {
    // A zero duration, which negative ones become, counts as complete and avoids the division.
    if (_duration <= 0) return 1;
    return static_cast<float>(std::min(1.0, _elapsed / _duration));
}

void TransitionScene::onEnter() {
    Scene::onEnter();
    if (_outScene) _outScene->onExitTransitionDidStart();
    _inScene->onEnter();
    _elapsed = 0;
    schedule(
        [this](float dt) {
            _elapsed += dt;
            // The small tolerance saves an extra frame when summed steps fall just short: at a
            // duration of 1, 0.999995 already finishes.
            if (_elapsed + 1e-5 >= _duration) {
                // Stopped first, so a later tick cannot call finish() again.
                unschedule("transition");
                finish();
            }
        },
        0, "transition");
}

void TransitionScene::finish() {
    _elapsed = _duration;
    Director::getInstance()->replaceScene(_inScene);
}

// The outgoing scene gets its onExit() and cleanup() only here, having stayed entered during the
// transition. The incoming scene is not exited, because it carries on.
void TransitionScene::onExit() {
    Scene::onExit();
    if (_outScene) {
        _outScene->onExit();
        _outScene->cleanup();
    }
    _inScene->onEnterTransitionDidFinish();
}

void TransitionScene::cleanup() {
    Scene::cleanup();
}

void TransitionScene::visit(Renderer* renderer, const AffineTransform& parentTransform) {
    drawScenes(renderer, parentTransform);
}

void TransitionScene::drawScenes(Renderer* renderer, const AffineTransform& parentTransform) {
    // Only one scene is drawn per frame, switching at half time; without an outgoing scene the
    // incoming one shows from the start.
    if (getProgress() < 0.5f && _outScene)
        _outScene->visit(renderer, parentTransform);
    else
        _inScene->visit(renderer, parentTransform);
}

TransitionFade* TransitionFade::create(float duration, Scene* scene, const Color3B& color) {
    if (!scene) return nullptr;
    auto* t = new TransitionFade();
    t->initWithDuration(duration, scene);
    t->_color = color;
    t->autorelease();
    return t;
}

void TransitionFade::drawScenes(Renderer* renderer, const AffineTransform& parentTransform) {
    float p = getProgress();
    TransitionScene::drawScenes(renderer, parentTransform);
    if (!renderer) return;
    // Up to the colour in the first half, back out of it in the second.
    float a = p < 0.5f ? p * 2 : (1 - p) * 2;
    // Painted after the scene so it covers it. Progress 0.25 gives a = 0.5 and alpha 127; at 0.5
    // alpha is 255, which hides the switch between scenes.
    renderer->fillRect(parentTransform, Rect(Vec2::ZERO, _contentSize),
                       Color4B(_color.r, _color.g, _color.b,
                               static_cast<uint8_t>(std::clamp(a, 0.0f, 1.0f) * 255)),
                       BlendFunc::ALPHA_NON_PREMULTIPLIED);
}

TransitionPageTurn* TransitionPageTurn::create(float duration, Scene* scene, bool backwards) {
    if (!scene) return nullptr;
    auto* t = new TransitionPageTurn();
    t->initWithDuration(duration, scene);
    t->_backwards = backwards;
    t->autorelease();
    return t;
}

}  // namespace pn
