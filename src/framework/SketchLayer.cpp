/*
 * Lays the cover on a canvas above the finished picture and turns one finger's moves into stroke
 * segments. Touch handling does two jobs at once: strokeTo() ticks off checkpoints immediately,
 * while the visible erasing waits in _segments until the next update() draws it into the canvas.
 * Reaching the goal switches play off, clears the canvas and ends the activity 1 s later. The
 * looping scratch sound is held by its id in _paintSound, and every way out of a stroke goes
 * through stopPaintSound().
 */
#include "framework/SketchLayer.h"

#include <algorithm>
#include <cmath>

#include "audio/SimpleAudioEngine.h"
#include "base/Clock.h"
#include "base/Log.h"
#include "core/Action.h"
#include "core/Director.h"
#include "nodes/DrawNode.h"
#include "nodes/RenderTexture.h"
#include "nodes/Sprite.h"

namespace pn {

SketchLayer* SketchLayer::create(Sprite* background, Sprite* finished, Sprite* cover,
                                 const Vec2& centre, const RefVector<PointNode>& checkpoints,
                                 int goal) {
    auto* layer = new SketchLayer();
    if (layer->initWithInfo(background, finished, cover, centre, checkpoints, goal)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

bool SketchLayer::initWithInfo(Sprite* background, Sprite* finished, Sprite* cover,
                               const Vec2& centre, const RefVector<PointNode>& checkpoints,
                               int goal) {
    if (!GameFormatLayer::init()) return false;
    Clock::seedRandom();
    auto* touch = addTouchListener();
    touch->onTouchBegan = [this](Touch* t, Event* e) { return onTouchBegan(t, e); };
    touch->onTouchMoved = [this](Touch* t, Event* e) { onTouchMoved(t, e); };
    touch->onTouchEnded = [this](Touch* t, Event* e) { onTouchEnded(t, e); };
    touch->onTouchCancelled = [this](Touch* t, Event* e) { onTouchCancelled(t, e); };

    _kind = kSketch;
    Size pictureSize = finished ? finished->getContentSize() : Size();
    _blingSize = pictureSize;
    _blingPosition = centre;
    _paintSound = -1;
    _isDrawing = false;
    _isBusy = false;
    _radius = kStrokeRadius;

    for (PointNode* p : checkpoints)
        if (p) _checkpoints.pushBack(PointNode::createWithPos(p->pos));
    // A goal out of reach would never complete, and one below 1 would complete at the first
    // touch: both are held to the checkpoints there are.
    int n = static_cast<int>(_checkpoints.size());
    // With 5 checkpoints a goal of 8 becomes 5 and a goal of 0 becomes 1; with no checkpoints the
    // goal is 0. Null entries were skipped above, so n counts only the points that were kept.
    _goal = std::clamp(goal, std::min(1, n), n);
    if (_goal != goal) log("SketchLayer: goal %d with %d checkpoints; %d is used", goal, n, _goal);

    if (background) {
        background->setAnchorPoint(Vec2(0, 0));
        background->setPosition(0, 0);
        addChild(background);
    }
    if (finished) {
        finished->setPosition(centre);
        addChild(finished);
    }

    // The picture's rectangle grown by the stroke radius on each side, so that a stroke can still
    // wipe the picture's edge. A 400 x 300 picture centred at (500, 400) gives the corner (273,
    // 223) and the size 454 x 354.
    float w = pictureSize.width, h = pictureSize.height;
    _drawRect = Rect(centre.x - w / 2 - _radius, centre.y - h / 2 - _radius, w + 2 * _radius,
                     h + 2 * _radius);

    _canvas = RenderTexture::create(static_cast<int>(_winW), static_cast<int>(_winH));
    if (!_canvas) return false;
    _canvas->setPosition(_winW / 2, _winH / 2);
    addChild(_canvas, 1);
    if (cover) {
        cover->setPosition(centre);
        _canvas->visitNodeWhenDecoded(cover);
    }
    scheduleUpdate();
    return true;
}

bool SketchLayer::onTouchBegan(Touch* touch, Event* event) {
    if (touch->getID() != 0 || !_isPlayEnable) return false;
    _isDrawing = true;
    // The small offset gives the first segment a length, so a mere tap already makes a stroke.
    // Both _isDrawing and _lastPoint must be set before the call below, which returns at once
    // without the flag and draws from that point.
    _lastPoint = touchPoint(touch) + Vec2(0.01f, 0.01f);
    onTouchMoved(touch, event);
    return true;
}

void SketchLayer::onTouchMoved(Touch* touch, Event*) {
    if (!_isPlayEnable || !_isDrawing) return;
    Vec2 p = touchPoint(touch);
    // Outside the area the last point stays: re-entering draws straight from where it left.
    if (!_drawRect.containsPoint(p)) return;
    strokeTo(p);
}

void SketchLayer::onTouchEnded(Touch*, Event*) {
    finishStroke();
}

void SketchLayer::onTouchCancelled(Touch*, Event*) {
    finishStroke();
}

void SketchLayer::finishStroke() {
    // Whatever the play state: a stroke that ends never leaves the scratch sound looping.
    stopPaintSound();
    _isDrawing = false;
}

void SketchLayer::strokeTo(const Vec2& p) {
    // A negative id means that no sound is running: the loop starts with the first stroke inside
    // the area, and further moves leave it alone.
    if (_paintSound < 0)
        _paintSound = static_cast<int>(
            SimpleAudioEngine::getInstance()->playEffect(kPaintSound, true, 1.0f, 0.0f, 1.0f));
    _segments.pushBack(PointNode::createWithSegment(_lastPoint, p));

    Vec2 from = _lastPoint;
    Vec2 step = p - from;
    // Samples the segment at steps shorter than the radius, so a fast move does not jump over
    // checkpoints. A move of 100 points gives 100 / 27 = 3, plus 1: four samples 25 points apart.
    // The start is left out because the previous stroke ended there.
    int n = static_cast<int>(from.distance(p) / _radius) + 1;
    for (int i = 1; i <= n && _isPlayEnable; ++i) {
        Vec2 at = from + step * (static_cast<float>(i) / static_cast<float>(n));
        // Erasing shifts the next checkpoint into place k, so k advances only when nothing was
        // erased. A checkpoint leaves the list once ticked and cannot count twice.
        for (size_t k = 0; k < _checkpoints.size();) {
            if (_checkpoints.at(k)->pos.distance(at) <= _radius) {
                _checkpoints.erase(k);
                ++_count;
            } else {
                ++k;
            }
        }
        if (_count >= _goal) complete();
    }
    _lastPoint = p;
}

void SketchLayer::complete() {
    // Also ends the sampling loop in strokeTo(), so that the later samples of the same stroke
    // cannot complete the activity again.
    _isPlayEnable = false;
    stopPaintSound();
    if (_canvas) _canvas->clear(0, 0, 0, 0);
    runAction(Sequence::create(DelayTime::create(1), CallFunc::create([this] { endGame1(); })));
}

void SketchLayer::stopPaintSound() {
    if (_paintSound < 0) return;
    SimpleAudioEngine::getInstance()->stopEffect(static_cast<unsigned>(_paintSound));
    _paintSound = -1;
}

void SketchLayer::playEnableChanged(bool enabled) {
    if (!enabled) stopPaintSound();
}

void SketchLayer::onExit() {
    // A looping effect does not end by itself, and it must not outlast the layer's time on screen.
    stopPaintSound();
    GameFormatLayer::onExit();
}

void SketchLayer::update(float) {
    // An end that never reached this layer (it was paused meanwhile, by the pause box) must
    // not leave the scratch sound running once the pause box resumes the effects.
    if (_paintSound >= 0) {
        // Only touch id 0 can draw, so its absence from the active touches means that the stroke
        // is over.
        auto ids = Director::getInstance()->getEventDispatcher()->activeTouchIds();
        if (std::find(ids.begin(), ids.end(), 0) == ids.end()) finishStroke();
    }
    if (_isBusy || _segments.empty() || !_canvas) return;
    _isBusy = true;
    _canvas->begin();
    // Each segment gets its own pen whose blend takes the cover away instead of painting over it.
    // The queue is emptied afterwards, so a segment is drawn in one frame only and the canvas
    // keeps the result.
    for (PointNode* segment : _segments) {
        auto* pen = DrawNode::create();
        pen->setBlendFunc(BlendFunc::ERASE);
        pen->drawSegment(segment->pos, segment->endPos, _radius, Color4F(1, 0, 0, 1));
        _canvas->visitNode(pen);
    }
    _segments.clear();
    _canvas->end();
    _isBusy = false;
}

}  // namespace pn
