/*
 * Keeps an off-screen picture as a texture with a child sprite that shows it, and draws node
 * subtrees into it through the director's renderer. An open picture is marked by a non-null
 * _renderer; while it is closed, each single drawing opens and closes the target around itself.
 * Drawings whose sprites are still being decoded queue in _waiting and are done by the frame
 * update, or earlier by drawWaiting, which runs before the picture is opened, shown or read. That
 * keeps the result the same as drawing at once in the order given.
 */
#include "nodes/RenderTexture.h"

#include <algorithm>
#include <cmath>
#include <png.h>

#include <cstdio>
#include <vector>

#include "base/Log.h"
#include "core/Director.h"
#include "core/Renderer.h"
#include "nodes/Sprite.h"
#include "nodes/Texture2D.h"

namespace pn {

namespace {
// Rounds to nearest, so 0.5 gives 127.5 and then 128; values outside 0..1 are clamped first.
uint8_t byteOf(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Whether the pictures of the sprites in a subtree can be drawn without waiting for a worker.
bool picturesDecoded(const Node* node) {
    // A sprite without a texture does not hold the drawing back.
    if (auto* sprite = dynamic_cast<const Sprite*>(node))
        if (sprite->getTexture() && !sprite->getTexture()->isDecodeDone()) return false;
    for (const Node* child : node->getChildren())
        if (!picturesDecoded(child)) return false;
    return true;
}
}  // namespace

RenderTexture* RenderTexture::create(int w, int h) {
    auto* rt = new (std::nothrow) RenderTexture();
    if (rt && rt->initWithWidthAndHeight(w, h)) {
        rt->autorelease();
        return rt;
    }
    // The destructor releases whatever a failed init had already made.
    delete rt;
    return nullptr;
}

bool RenderTexture::initWithWidthAndHeight(int w, int h) {
    if (w <= 0 || h <= 0) {
        log("RenderTexture: empty size %d x %d", w, h);
        return false;
    }
    if (!Node::init()) return false;
    float scale = Director::getInstance()->getContentScaleFactor();
    // The size never rounds down to nothing: 1 point at scale 0.25 still gives 1 pixel.
    int pw = std::max(1, static_cast<int>(std::lround(static_cast<float>(w) * scale)));
    int ph = std::max(1, static_cast<int>(std::lround(static_cast<float>(h) * scale)));
    _texture = new Texture2D();
    if (!_texture->initWithData(nullptr, pw, ph, true)) {
        log("RenderTexture: can not make a %d x %d picture", pw, ph);
        return false;
    }
    _sprite = Sprite::createWithTexture(_texture);
    if (!_sprite) return false;
    // This reference is separate from the one the child list holds, so _sprite stays valid even if
    // the child is removed.
    _sprite->retain();
    setAnchorPoint(Vec2(0.5f, 0.5f));
    setContentSize(Size(static_cast<float>(w), static_cast<float>(h)));
    _sprite->setAnchorPoint(Vec2(0.5f, 0.5f));
    _sprite->setPosition(static_cast<float>(w) / 2, static_cast<float>(h) / 2);
    addChild(_sprite);
    return true;
}

RenderTexture::~RenderTexture() {
    // An open picture is still on the renderer's target stack and must be popped before its
    // texture is released.
    if (_renderer) end();
    for (Node* node : _waiting)
        node->release();
    safeRelease(_sprite);
    safeRelease(_texture);
}

void RenderTexture::begin() {
    if (_renderer) {
        log("RenderTexture::begin: already open");
        return;
    }
    // Must come before open(): the queued drawings were asked for earlier and belong under the new
    // ones.
    drawWaiting();
    open();
}

void RenderTexture::open() {
    Renderer* r = Director::getInstance()->getRenderer();
    if (!r) {
        log("RenderTexture::begin: the director has no renderer; drawing skipped");
        return;
    }
    // Without a renderer _renderer stays null, so the picture counts as closed and a later end()
    // does nothing.
    _renderer = r;
    _renderer->pushRenderTarget(_texture);
}

void RenderTexture::beginWithClear(float r, float g, float b, float a) {
    begin();
    clear(r, g, b, a);
}

void RenderTexture::end() {
    if (!_renderer) return;
    Renderer* r = _renderer;
    _renderer = nullptr;
    r->popRenderTarget();
}

void RenderTexture::visitNode(Node* node) {
    if (!node) return;
    if (!_renderer) drawWaiting();
    drawNow(node);
}

void RenderTexture::drawNow(Node* node) {
    bool opened = !_renderer;
    if (opened) open();
    if (_renderer) {
        // Holds the node through its own visit, in case drawing drops the last other reference.
        node->retain();
        node->visit(_renderer, AffineTransform::IDENTITY);
        node->release();
    }
    if (opened) end();
}

void RenderTexture::visitNodeWhenDecoded(Node* node) {
    if (!node) return;
    // A decoded node still queues behind waiting ones, otherwise it would be painted beneath them.
    // While open, it is drawn at once, decoded or not.
    if (_renderer || (_waiting.empty() && picturesDecoded(node))) {
        visitNode(node);
        return;
    }
    node->retain();
    _waiting.push_back(node);
    scheduleUpdate();
}

// Draws only the leading run of decoded entries, to keep the order. With decoded, pending, decoded
// in the queue, ready is 1 and the third entry waits behind the second.
void RenderTexture::update(float) {
    size_t ready = 0;
    while (ready < _waiting.size() && picturesDecoded(_waiting[ready]))
        ++ready;
    if (ready == 0) return;
    std::vector<Node*> now(_waiting.begin(), _waiting.begin() + static_cast<long>(ready));
    // Entries leave the queue before they are drawn, so a nested call that empties the queue can't
    // draw or release them a second time.
    _waiting.erase(_waiting.begin(), _waiting.begin() + static_cast<long>(ready));
    if (_waiting.empty()) unscheduleUpdate();
    for (Node* node : now) {
        drawNow(node);
        node->release();
    }
}

void RenderTexture::drawWaiting() const {
    if (_waiting.empty()) return;
    std::vector<Node*> now;
    // Emptying the queue first makes a nested drawWaiting() return at once. Decoding is not
    // checked here, as the picture is needed now.
    now.swap(_waiting);
    // The picture's readers are const; drawing what waits does not change what they read.
    auto* self = const_cast<RenderTexture*>(this);
    self->unscheduleUpdate();
    for (Node* node : now) {
        self->drawNow(node);
        node->release();
    }
}

void RenderTexture::visit(Renderer* renderer, const AffineTransform& parentTransform) {
    if (isVisible()) drawWaiting();
    Node::visit(renderer, parentTransform);
}

void RenderTexture::clear(float r, float g, float b, float a) {
    for (Node* node : _waiting)
        node->release();
    // Has to be tested before the queue is emptied: waiting entries are what tell that the update
    // is scheduled.
    if (!_waiting.empty()) unscheduleUpdate();
    _waiting.clear();
    Color4B c(byteOf(r), byteOf(g), byteOf(b), byteOf(a));
    if (_renderer) {
        _renderer->clear(c);
        return;
    }
    // Closed: set the pixels directly (premultiplied).
    uint8_t* px = _texture->getMutablePixels();
    size_t n = static_cast<size_t>(_texture->getPixelsWide()) * _texture->getPixelsHigh();
    // Integer division rounds down: red 200 at alpha 128 is stored as 25600 / 255 = 100.
    Color4B pre(static_cast<uint8_t>(c.r * c.a / 255), static_cast<uint8_t>(c.g * c.a / 255),
                static_cast<uint8_t>(c.b * c.a / 255), c.a);
    for (size_t i = 0; i < n; ++i)
        Texture2D::storePixel(px + i * 4, pre, _texture->getPixelLayout());
    _texture->markDirty();
}

Color4B RenderTexture::getPixel(int x, int y) const {
    drawWaiting();
    // Rows are stored from the top, so y = 0 in a picture 100 pixels high reads row 99.
    return _texture->getPixel(x, _texture->getPixelsHigh() - 1 - y);
}

bool RenderTexture::saveToFile(const std::string& path) const {
    drawWaiting();
    int w = _texture->getPixelsWide(), h = _texture->getPixelsHigh();
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    const uint8_t* src = _texture->getPixels();
    for (size_t i = 0; i < rgba.size(); i += 4) {
        Color4B p = Texture2D::loadPixel(src + i, _texture->getPixelLayout());
        // Undoes the premultiplying, as PNG holds straight alpha: 100 at alpha 128 becomes 199.
        // The cap covers channels above their alpha, and alpha 0 gives black instead of a division
        // by zero.
        const uint8_t pc[3] = {p.r, p.g, p.b};
        for (int k = 0; k < 3; ++k)
            rgba[i + k] = p.a ? static_cast<uint8_t>(std::min(255, pc[k] * 255 / p.a)) : 0;
        rgba[i + 3] = p.a;
    }
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = static_cast<png_uint_32>(w);
    img.height = static_cast<png_uint_32>(h);
    img.format = PNG_FORMAT_RGBA;
    // The row stride of 0 tells libpng that the rows are tightly packed.
    bool ok = png_image_write_to_file(&img, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
    if (!ok) log("RenderTexture: can not write %s", path.c_str());
    return ok;
}

void RenderTexture::setOpacity(uint8_t o) {
    Node::setOpacity(o);
    if (_sprite) _sprite->setOpacity(o);
}

void RenderTexture::setColor(const Color3B& c) {
    Node::setColor(c);
    if (_sprite) _sprite->setColor(c);
}

}  // namespace pn
