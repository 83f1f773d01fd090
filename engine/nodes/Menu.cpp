/*
 * Builds a menu from a list of items and turns touches into presses on them. A touch that begins
 * on a pressable item stores that item and the touch's ID, and the move, end and cancel handlers
 * ignore a touch with another ID. The stored item holds a reference, so it outlives removal from
 * the menu during a press. Handlers also retain the menu around item calls, since those can drop
 * its last outside reference.
 */
#include "nodes/Menu.h"

#include <algorithm>

#include "base/Log.h"
#include "core/Director.h"
#include "core/Input.h"

namespace pn {

Menu* Menu::create() {
    return createWithArray(std::vector<MenuItem*>{});
}

Menu* Menu::createWithArray(const RefVector<MenuItem>& items) {
    std::vector<MenuItem*> v(items.begin(), items.end());
    return createWithArray(v);
}

Menu* Menu::createWithArray(const std::vector<MenuItem*>& items) {
    auto* m = new (std::nothrow) Menu();
    if (m && m->initWithArray(items)) {
        m->autorelease();
        return m;
    }
    delete m;
    return nullptr;
}

Menu* Menu::createWithItem(MenuItem* item) {
    return createWithArray(item ? std::vector<MenuItem*>{item} : std::vector<MenuItem*>{});
}

bool Menu::init() {
    return initWithArray({});
}

bool Menu::initWithArray(const std::vector<MenuItem*>& items) {
    if (!Layer::init()) return false;
    setPosition(Vec2::ZERO);
    int z = 0;
    // Rising z values put later items in front, so where two overlap the later one takes the
    // touch.
    for (auto* item : items)
        addChild(item, z++);
    _listener = EventListenerTouchOneByOne::create();
    // The menu's own reference keeps the pointer valid until the destructor has unregistered the
    // listener, whose callbacks capture a raw this.
    _listener->retain();
    _listener->setSwallowTouches(true);
    _listener->onTouchBegan = [this](Touch* t, Event*) { return onTouchBegan(t); };
    _listener->onTouchMoved = [this](Touch* t, Event*) { onTouchMoved(t); };
    _listener->onTouchEnded = [this](Touch* t, Event*) { onTouchEnded(t); };
    _listener->onTouchCancelled = [this](Touch* t, Event*) { onTouchCancelled(t); };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(_listener,
                                                                                          this);
    return true;
}

Menu::~Menu() {
    safeRelease(_trackedItem);
    if (_listener) {
        Director::getInstance()->getEventDispatcher()->removeEventListener(_listener);
        _listener->release();
    }
}

bool Menu::canClaim() const {
    if (!_enabled || !_visible) return false;
    for (const Node* p = _parent; p; p = p->getParent())
        if (!p->isVisible()) return false;
    return true;
}

MenuItem* Menu::itemForTouch(const Vec2& worldPoint) const {
    // Children are kept in drawing order; the last drawn is on top.
    const_cast<Menu*>(this)->sortAllChildren();
    // The signed index lets an empty menu start at -1 and skip the loop; an unsigned one would
    // wrap round.
    for (long i = static_cast<long>(_children.size()) - 1; i >= 0; --i) {
        auto* item = dynamic_cast<MenuItem*>(_children.at(static_cast<size_t>(i)));
        if (!item || !item->isVisible() || !item->isEnabled()) continue;
        if (item->hitTest(worldPoint)) return item;
    }
    return nullptr;
}

void Menu::setTracked(MenuItem* item) {
    // Retaining before releasing keeps the item alive when it is already the tracked one.
    if (item) item->retain();
    safeRelease(_trackedItem);
    _trackedItem = item;
}

bool Menu::onTouchBegan(Touch* touch) {
    // Returning false leaves a second finger's touch unclaimed, so other listeners can still
    // receive it.
    if (_trackedItem || !canClaim()) return false;
    MenuItem* item = itemForTouch(touch->getLocation());
    if (!item) return false;
    setTracked(item);
    _trackedTouch = touch->getID();
    retain();  // the item's press step may remove the menu
    item->selected();
    release();
    return true;
}

void Menu::onTouchMoved(Touch* touch) {
    if (!_trackedItem || touch->getID() != _trackedTouch) return;
    MenuItem* item = _trackedItem;
    // The parent check covers an item removed from the menu in mid-press, which only the tracking
    // reference may be keeping alive.
    bool over = item->getParent() == this && item->isVisible() && item->isEnabled() &&
                item->hitTest(touch->getLocation());
    // Calls the item only when the finger crosses its edge, not on every move.
    if (over == item->isSelected()) return;
    retain();
    item->retain();
    if (over)
        item->selected();
    else
        item->unselected();
    item->release();
    release();
}

void Menu::onTouchEnded(Touch* touch) {
    if (!_trackedItem || touch->getID() != _trackedTouch) return;
    // Forget the touch first: the callback may remove the menu, the item, or start a new press.
    MenuItem* item = _trackedItem;
    // Cleared by hand because setTracked(nullptr) would release the item, which is still needed
    // below.
    _trackedItem = nullptr;
    _trackedTouch = -1;
    retain();
    // Decided before unselected() runs, so changes made by that call don't alter the outcome.
    bool inside = item->getParent() == this && item->isVisible() && item->isEnabled() && _enabled &&
                  item->hitTest(touch->getLocation());
    if (item->isSelected()) item->unselected();
    if (inside) item->activate();
    item->release();  // the reference taken by setTracked
    release();
}

void Menu::onTouchCancelled(Touch* touch) {
    if (!_trackedItem || touch->getID() != _trackedTouch) return;
    MenuItem* item = _trackedItem;
    _trackedItem = nullptr;
    _trackedTouch = -1;
    retain();
    if (item->isSelected()) item->unselected();
    item->release();
    release();
}

// Leaving the scene drops a press without activating the item; a later end event then finds
// nothing tracked.
void Menu::onExit() {
    if (_trackedItem) {
        MenuItem* item = _trackedItem;
        _trackedItem = nullptr;
        _trackedTouch = -1;
        if (item->isSelected()) item->unselected();
        item->release();
    }
    Layer::onExit();
}

void Menu::alignItemsHorizontallyWithPadding(float padding) {
    // Starting at -padding cancels the one gap too many added by the loop. Widths 100 and 50 with
    // padding 10 give 160, so x starts at -80 and the items go to -30 and 55.
    float width = -padding;
    for (auto* c : _children)
        width += c->getContentSize().width * c->getScaleX() + padding;
    float x = -width / 2;
    for (auto* c : _children) {
        float w = c->getContentSize().width * c->getScaleX();
        c->setPosition(Vec2(x + w / 2, 0));
        x += w + padding;
    }
}

void Menu::alignItemsVerticallyWithPadding(float padding) {
    float height = -padding;
    for (auto* c : _children)
        height += c->getContentSize().height * c->getScaleY() + padding;
    // Starts at the top edge and works down, so the first child is highest.
    float y = height / 2;
    for (auto* c : _children) {
        float h = c->getContentSize().height * c->getScaleY();
        c->setPosition(Vec2(0, y - h / 2));
        y -= h + padding;
    }
}

}  // namespace pn
