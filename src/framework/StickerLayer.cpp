/*
 * Lets the player drag stickers from a bar onto their outlines. The sticker lists and place lists
 * run parallel: index i means the same sticker in each, and _selected holds that index during a
 * drag. A pick hides the bar sticker and shows its placed twin under the finger; the release
 * either settles the twin on its outline or sends the bar sticker home. Both ways lead to
 * callBack(), which sets the remaining stickers pulsing again or completes the activity. With an
 * only index, just that sticker may settle, and it alone completes the activity.
 */
#include "framework/StickerLayer.h"

#include <algorithm>

#include "base/Clock.h"
#include "base/Log.h"
#include "core/Action.h"
#include "core/Director.h"
#include "core/Input.h"
#include "widgets/BlingBling.h"

namespace pn {

namespace {

const char* const kClickSound = "minigame_assets/sound/snd_click.mp3";

// One pulse of the bar: a wait that staggers the stickers, a swell and a rest.
Action* barPulse(float lead, float swell, float hold) {
    // The lead is added to the wait and taken from the rest, so all stickers keep the same period
    // and stay staggered. Sticker 4 with lead 0.4 waits 3.4 s and rests 1.6 s; with a swell of 0.2
    // and no hold each round lasts 5.4 s. A lead above 2 would make the rest negative, so it is
    // held at 0.
    auto* pulse = RepeatForever::create(Sequence::create(
        DelayTime::create(3 + lead), ScaleTo::create(swell, 1.2f), DelayTime::create(hold),
        ScaleTo::create(swell, 1.0f), DelayTime::create(std::max(0.0f, 2 - lead))));
    pulse->setTag(StickerLayer::kPulseTag);
    return pulse;
}

}  // namespace

StickerLayer* StickerLayer::create(Sprite* background, const Color4B& colour,
                                   const RefVector<Sprite>& barStickers,
                                   const RefVector<Sprite>& placedStickers,
                                   const RefVector<Sprite>& outlines,
                                   const RefVector<PointNode>& startPlaces,
                                   const RefVector<PointNode>& targetPlaces) {
    // -1 singles out no sticker: all of them must be placed.
    return create(background, colour, barStickers, placedStickers, outlines, startPlaces,
                  targetPlaces, -1);
}

StickerLayer* StickerLayer::create(Sprite* background, const Color4B& colour,
                                   const RefVector<Sprite>& barStickers,
                                   const RefVector<Sprite>& placedStickers,
                                   const RefVector<Sprite>& outlines,
                                   const RefVector<PointNode>& startPlaces,
                                   const RefVector<PointNode>& targetPlaces, int onlyIndex) {
    auto* layer = new (std::nothrow) StickerLayer();
    if (layer && layer->initWithInfo(background, colour, barStickers, placedStickers, outlines,
                                     startPlaces, targetPlaces, onlyIndex)) {
        layer->autorelease();
        return layer;
    }
    delete layer;
    return nullptr;
}

bool StickerLayer::initWithInfo(Sprite* background, const Color4B& colour,
                                const RefVector<Sprite>& barStickers,
                                const RefVector<Sprite>& placedStickers,
                                const RefVector<Sprite>& outlines,
                                const RefVector<PointNode>& startPlaces,
                                const RefVector<PointNode>& targetPlaces, int onlyIndex) {
    if (!GameFormatLayer::init()) return false;
    const size_t n = barStickers.size();
    if (!background) {
        log("StickerLayer: no background");
        return false;
    }
    // The code below uses one index for all five lists, so a shorter one would be read past its
    // end. The checks come before any child is added.
    if (placedStickers.size() != n || outlines.size() != n || startPlaces.size() != n ||
        targetPlaces.size() != n) {
        log("StickerLayer: the lists differ in length (bar %zu, placed %zu, outlines %zu, "
            "starts %zu, targets %zu)",
            n, placedStickers.size(), outlines.size(), startPlaces.size(), targetPlaces.size());
        return false;
    }
    if (onlyIndex >= static_cast<int>(n)) {
        log("StickerLayer: only index %d is outside the %zu stickers", onlyIndex, n);
        return false;
    }
    Clock::seedRandom();

    auto* touch = addTouchListener();
    touch->onTouchBegan = [this](Touch* t, Event*) {
        if (t->getID() != 0 || !_isPlayEnable) return false;
        return touchBegan(touchPoint(t));
    };
    touch->onTouchMoved = [this](Touch* t, Event*) {
        if (t->getID() == 0 && _isPlayEnable) touchMoved(touchPoint(t));
    };
    // Unlike the moves, the end is not tied to the play state: a drag under way when play is
    // switched off still lets go of its sticker. Without a picked sticker touchEnded() does
    // nothing.
    touch->onTouchEnded = [this](Touch* t, Event*) { touchEnded(touchPoint(t), true); };
    // A cancelled touch returns the sticker instead of leaving it under a finger that is gone.
    touch->onTouchCancelled = [this](Touch* t, Event*) { touchEnded(touchPoint(t), false); };

    _onlyIndex = onlyIndex < 0 ? -1 : onlyIndex;
    _kind = kSticker;
    _blingSize = Size(0.8f * _winW, 0.8f * _winH);
    _blingPosition = Vec2(_winW / 2, _winH / 2);
    _isNear = false;
    _isActionRect = false;
    _selected = -1;

    // The places are copied into nodes of this layer's own, so later changes to the caller's
    // points do not move a sticker's home or target.
    for (PointNode* p : startPlaces)
        _startPlaces.pushBack(PointNode::createWithPos(p->pos));
    for (PointNode* p : targetPlaces)
        _targetPlaces.pushBack(PointNode::createWithPos(p->pos));
    _barStickers = barStickers;
    _placedStickers = placedStickers;
    _outlines = outlines;

    _background = background;
    background->setAnchorPoint(Vec2(0, 0));
    background->setPosition(0, 0);
    addChild(background);
    _bar = LayerColor::create(colour, _winW, isSingleMode() ? kSingleBarHeight : kBarHeight);
    background->addChild(_bar);

    for (size_t i = 0; i < n; ++i) {
        Sprite* bar = _barStickers.at(i);
        bar->setPosition(_startPlaces.at(i)->pos);
        bar->setTag(kToPlace);
        background->addChild(bar, 0);
        bar->runAction(barPulse(0.1f * static_cast<float>(i), 0.2f, 0));

        Sprite* outline = _outlines.at(i);
        outline->setPosition(_targetPlaces.at(i)->pos);
        background->addChild(outline, 0);

        Sprite* placed = _placedStickers.at(i);
        placed->setVisible(false);
        // One level above the bar stickers and outlines, so the dragged sticker passes over them.
        background->addChild(placed, 1);
    }
    return true;
}

void StickerLayer::setActionTouchRect(const Rect& rect) {
    _actionRect = rect;
    _isActionRect = true;
}

bool StickerLayer::touchBegan(const Vec2& point) {
    // The action area goes first, even where it overlaps a sticker. The delegate gets null as its
    // signal, and the touch is not claimed, so no drag follows.
    if (_isActionRect && _actionRect.containsPoint(point)) {
        if (_delegate) _delegate->actionFormat(nullptr);
        return false;
    }
    if (point.y > kPickTop) return true;
    // The stickers are children of the background, so the point is taken from layer space to
    // background space before it is compared with their boxes.
    const Vec2 at = _background->convertToNodeSpace(convertToWorldSpace(point));
    for (size_t i = 0; i < _barStickers.size(); ++i) {
        Sprite* bar = _barStickers.at(i);
        if (bar->getTag() != kToPlace || !bar->getBoundingBox().containsPoint(at)) continue;
        playEffect(kClickSound);
        // All pulses stop, not just the picked sticker's, and the scales go back to 1 because a
        // pulse may be cut off in mid-swell. callBack() starts them again after the drop.
        for (Sprite* each : _barStickers) {
            each->stopAllActionsByTag(kPulseTag);
            each->setScale(1.0f);
        }
        bar->setVisible(false);
        Sprite* placed = _placedStickers.at(i);
        placed->setPosition(at);
        placed->setVisible(true);
        _selected = static_cast<int>(i);
        return true;
    }
    // A touch that picks nothing is still claimed; its moves and end do nothing while _selected is
    // -1.
    return true;
}

void StickerLayer::touchMoved(const Vec2& point) {
    if (_selected < 0) return;
    const size_t i = static_cast<size_t>(_selected);
    const Vec2 at = _background->convertToNodeSpace(convertToWorldSpace(point));
    Sprite* placed = _placedStickers.at(i);
    placed->setPosition(at);
    if (at.distance(_outlines.at(i)->getPosition()) <= kReach) {
        // The flag lets the swelling start once on entering the reach; without it every further
        // move inside would stack another endless action on the sticker.
        if (!_isNear) {
            placed->runAction(RepeatForever::create(
                Sequence::create(ScaleTo::create(0.2f, 1.1f), ScaleTo::create(0.2f, 1.0f))));
            _isNear = true;
        }
    } else if (_isNear) {
        _isNear = false;
        placed->stopAllActions();
    }
}

void StickerLayer::touchEnded(const Vec2& point, bool counts) {
    if (_selected < 0) return;
    const size_t i = static_cast<size_t>(_selected);
    const Vec2 at = _background->convertToNodeSpace(convertToWorldSpace(point));
    Sprite* placed = _placedStickers.at(i);
    // Ends the swelling near the target first, since it would otherwise work against the scale
    // that settle() animates.
    placed->stopAllActions();
    placed->setScale(1.0f);
    _isNear = false;
    const bool onPlace = at.distance(_outlines.at(i)->getPosition()) <= kReach;
    // In single mode any sticker can be dragged, but only the one at _onlyIndex may stay. Another
    // one dropped on its own outline gets the wrong sound and goes home; a miss goes home
    // silently.
    const bool allowed = !isSingleMode() || _selected == _onlyIndex;
    if (counts && onPlace && allowed) {
        settle(i);
        return;
    }
    if (counts && onPlace && isSingleMode()) playEffect(kWrongSound);
    sendBack(i, at);
}

void StickerLayer::settle(size_t i) {
    // The tag takes the sticker out of picking and pulsing; its bar sprite stays hidden from the
    // pick.
    _barStickers.at(i)->setTag(kPlaced);
    Sprite* placed = _placedStickers.at(i);
    Sprite* outline = _outlines.at(i);
    placed->setOpacity(0);
    placed->setScale(0.9f);
    // Drops from level 1 to 0, so a sticker dragged later passes over the settled one.
    placed->setLocalZOrder(0);
    placed->setPosition(outline->getPosition());
    placed->runAction(Sequence::create(
        EaseBounceOut::create(Spawn::create(FadeIn::create(0.5f), ScaleTo::create(0.5f, 1.0f))),
        CallFuncN::create([this](Node* n) { callBack(n, 2); })));
    outline->setOpacity(0);
    addBurst(convertToNodeSpace(_background->convertToWorldSpace(outline->getPosition())));
    _selected = -1;
    if (_isActionCallBack && _delegate) _delegate->actionFormat(placed);
    // The count rises now, but completion is tested only when the 0.5 s landing above has ended.
    // The delegate was called before this, while the count still left this sticker out.
    ++_count;
}

void StickerLayer::sendBack(size_t i, const Vec2& from) {
    _placedStickers.at(i)->setVisible(false);
    Sprite* bar = _barStickers.at(i);
    // Flies above the other stickers; step 1 of callBack() puts it back on level 0 once it is
    // home.
    bar->setLocalZOrder(3);
    bar->setPosition(from);
    bar->setVisible(true);
    // Step 2 comes first, so the pulses restart as the flight begins. The returning sticker's new
    // pulse opens with a wait of at least 3 s and so leaves the 0.1 s flight undisturbed.
    bar->runAction(Sequence::create(
        CallFuncN::create([this](Node* n) { callBack(n, 2); }),
        Spawn::create(ScaleTo::create(0.1f, 1.0f), MoveTo::create(0.1f, _startPlaces.at(i)->pos)),
        CallFuncN::create([this](Node* n) { callBack(n, 1); })));
    _selected = -1;
}

// Step 1 ends a flight home; step 2 follows a landing or opens a flight home and decides whether
// the activity is complete.
void StickerLayer::callBack(Node* node, int step) {
    if (step == 1) {
        if (node) node->setLocalZOrder(0);
        return;
    }
    if (step != 2 || _isComplete) return;
    if (isSingleMode() && _count >= 1) {
        // In single mode the other stickers are still on the bar, so they fade with the same
        // timing as the bar itself in complete().
        for (Sprite* bar : _barStickers)
            bar->runAction(Sequence::create(DelayTime::create(1), FadeOut::create(1)));
        complete();
        return;
    }
    restartPulses();
    if (_count < static_cast<int>(_barStickers.size())) return;
    complete();
}

void StickerLayer::restartPulses() {
    // Numbers only the stickers still to be placed, so the stagger has no gaps: with sticker 1 of
    // 0 to 3 placed, the leads are 0, 0.1 and 0.2.
    int c = 0;
    for (Sprite* bar : _barStickers) {
        if (bar->getTag() == kPlaced) continue;
        // A restart replaces the running pulse instead of stacking a second one on it.
        bar->stopAllActionsByTag(kPulseTag);
        bar->runAction(barPulse(0.1f * static_cast<float>(c++), 0.05f, 0.05f));
    }
}

void StickerLayer::complete() {
    // Two settles or a settle and a return close together would otherwise end twice.
    _isComplete = true;
    _isPlayEnable = false;
    _bar->runAction(Sequence::create(DelayTime::create(1), FadeOut::create(1),
                                     CallFunc::create([this] { endGame1(); })));
    if (_isActionCallBack && _delegate) {
        // The tag tells this signal from the others the delegate receives: null for the action
        // area and the placed sprite for a settled sticker.
        Node* signal = Node::create();
        signal->setTag(kAllPlacedTag);
        _delegate->actionFormat(signal);
    }
}

}  // namespace pn
