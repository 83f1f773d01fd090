/*
 * Lays two sprites of one picture edge to edge and slides their shared parent instead of the
 * sprites themselves. create() hands out a node only after initWithPath() has built the strip and
 * started its repeating move; each pass ends in bgChange(), which puts the strip back.
 */
#include "widgets/MoveBackGround.h"

#include <cmath>

#include "base/Log.h"
#include "core/Action.h"
#include "nodes/ParallaxNode.h"
#include "nodes/Sprite.h"

namespace pn {

MoveBackGround* MoveBackGround::create(const char* path, bool leftward, float duration) {
    auto* node = new (std::nothrow) MoveBackGround();
    if (node && node->initWithPath(path, leftward, duration)) {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

bool MoveBackGround::initWithPath(const char* path, bool toLeft, float duration) {
    if (!Node::init()) return false;
    leftward = toLeft;
    const std::string file = path ? path : "";
    Sprite* first = Sprite::create(file);
    Sprite* second = Sprite::create(file);
    if (!first || !second) {
        log("MoveBackGround: can not open file %s", file.c_str());
        return false;
    }
    first->setAnchorPoint(Vec2::ZERO);
    second->setAnchorPoint(Vec2::ZERO);
    _width = first->getContentSize().width;

    _strip = ParallaxNode::create();
    _strip->addChild(first, 0, Vec2(1, 1), Vec2::ZERO);
    // The second copy sits on the side from which the picture enters. With a width of 1000 moving
    // left, it starts at x = 1000 and ends the pass at 0, just where the first copy began, so the
    // jump back doesn't show.
    _strip->addChild(second, 0, Vec2(1, 1), Vec2(leftward ? _width : -_width, 0));
    _strip->setAnchorPoint(Vec2::ZERO);
    _strip->setPosition(Vec2::ZERO);
    addChild(_strip);

    // The negated comparisons also catch NaN, which a plain `duration <= 0` would let through. The
    // node still counts as created and shows a still picture.
    if (!(duration > 0) || !std::isfinite(duration) || !(_width > 0)) {
        // A pass of no time would loop forever within one frame.
        log("MoveBackGround: %s does not scroll (duration %g, width %g)", file.c_str(), duration,
            _width);
        return true;
    }
    const float dx = leftward ? -_width : _width;
    // MoveBy is relative, so without the reset after it the strip would drift one width further on
    // each pass.
    _strip->runAction(RepeatForever::create(
        Sequence::create(MoveBy::create(duration, Vec2(dx, 0)),
                         CallFuncN::create([this](Node* n) { bgChange(n); }))));
    return true;
}

void MoveBackGround::bgChange(Node* strip) {
    if (strip) strip->setPositionX(0);
}

}  // namespace pn
