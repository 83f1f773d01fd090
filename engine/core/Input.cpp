/*
 * Turns platform touches and keys into listener callbacks. A touch goes through touchBegan,
 * touchMoved and touchFinished: a listener whose onTouchBegan returns true claims the id, and only
 * claimers hear the rest. orderedListeners decides who is asked first, from the drawing order of
 * the running scene and the fixed priorities. Callbacks may remove listeners or end touches, so
 * the listeners and the Touch are retained during delivery and a listener's state is tested again
 * before its turn. While _enabled is false, touches are still tracked but not delivered, and the
 * back key is held for later.
 */
#include "core/Input.h"

#include <algorithm>
#include <unordered_map>

#include "core/Director.h"
#include "core/Node.h"
#include "core/Scene.h"

namespace pn {

void Touch::setTouchInfo(int id, const Vec2& location, bool start) {
    _id = id;
    // _previous must be taken before _location is overwritten. A touch that starts at (10, 10) and
    // moves to (13, 10) has equal points at first, then a previous of (10, 10); _start stays put.
    _previous = start ? location : _location;
    _location = location;
    if (start) _start = location;
}

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    auto* l = new EventListenerTouchOneByOne();
    l->autorelease();
    return l;
}

EventListenerKeyboard* EventListenerKeyboard::create() {
    auto* l = new EventListenerKeyboard();
    l->autorelease();
    return l;
}

EventDispatcher::~EventDispatcher() {
    removeAllEventListeners();
    for (auto& t : _touches)
        t.second->release();
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (!listener || !node || listener->_registered) return;
    listener->retain();
    listener->_node = node;
    listener->_fixedPriority = 0;
    listener->_registered = true;
    listener->_order = _nextOrder++;
    // A listener added before its node runs starts paused and hears nothing until
    // resumeEventListenersForTarget clears the flag.
    listener->_paused = !node->isRunning();
    _listeners.push_back(listener);
}

void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int priority) {
    if (!listener || listener->_registered) return;
    listener->retain();
    listener->_node = nullptr;
    // Priority 0 becomes 1 and so ranks equal with listeners registered at 1.
    listener->_fixedPriority = priority == 0 ? 1 : priority;
    listener->_registered = true;
    listener->_order = _nextOrder++;
    _listeners.push_back(listener);
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    auto it = std::find(_listeners.begin(), _listeners.end(), listener);
    if (it == _listeners.end()) return;
    _listeners.erase(it);
    listener->_registered = false;
    listener->_node = nullptr;
    // The release comes last because it may delete the listener.
    listener->release();
}

void EventDispatcher::removeEventListenersForTarget(Node* node, bool recursive) {
    // Collected first, since removeEventListener erases from _listeners and would upset this loop.
    std::vector<EventListener*> doomed;
    for (auto* l : _listeners)
        if (l->_node == node) doomed.push_back(l);
    for (auto* l : doomed)
        removeEventListener(l);
    if (recursive)
        for (auto* c : node->getChildren())
            removeEventListenersForTarget(c, true);
}

void EventDispatcher::removeAllEventListeners() {
    std::vector<EventListener*> old;
    old.swap(_listeners);
    for (auto* l : old) {
        l->_registered = false;
        l->_node = nullptr;
        l->release();
    }
}

void EventDispatcher::pauseEventListenersForTarget(Node* node, bool recursive) {
    for (auto* l : _listeners)
        if (l->_node == node) l->_paused = true;
    if (recursive)
        for (auto* c : node->getChildren())
            pauseEventListenersForTarget(c, true);
}

void EventDispatcher::resumeEventListenersForTarget(Node* node, bool recursive) {
    for (auto* l : _listeners)
        if (l->_node == node) l->_paused = false;
    if (recursive)
        for (auto* c : node->getChildren())
            resumeEventListenersForTarget(c, true);
}

bool EventDispatcher::deliverable(EventListener* l) const {
    if (!l->_registered || !l->_enabled || l->_paused) return false;
    if (l->_node && !l->_node->isRunning()) return false;
    return true;
}

namespace {
// Numbers every node of the tree in drawing order.
void drawOrder(Node* node, std::unordered_map<const Node*, long>& order, long& counter) {
    // Sorted first, because the loops below rely on children with a negative z coming before the
    // others. A node with childless children at z -1 and 2 gets number 1, between theirs of 0 and
    // 2.
    node->sortAllChildren();
    const auto& children = node->getChildren();
    size_t i = 0;
    for (; i < children.size() && children.at(i)->getLocalZOrder() < 0; ++i)
        drawOrder(children.at(i), order, counter);
    order[node] = counter++;
    for (; i < children.size(); ++i)
        drawOrder(children.at(i), order, counter);
}
}  // namespace

std::vector<EventListener*> EventDispatcher::orderedListeners(bool touch) {
    std::unordered_map<const Node*, long> order;
    long counter = 0;
    if (Scene* s = Director::getInstance()->getRunningScene()) drawOrder(s, order, counter);
    struct Item {
        EventListener* l;
        int group;  // 0 negative fixed, 1 scene graph, 2 positive fixed
        long key;
    };
    std::vector<Item> items;
    for (auto* l : _listeners) {
        bool isTouch = dynamic_cast<EventListenerTouchOneByOne*>(l) != nullptr;
        if (isTouch != touch || !deliverable(l)) continue;
        if (l->_node) {
            auto it = order.find(l->_node);
            if (it == order.end()) continue;  // not in the running scene
            // Negated so that what is drawn last is asked first: nodes numbered 0, 1 and 2 get
            // keys 0, -1 and -2, and the topmost sorts to the front.
            items.push_back({l, 1, -it->second});
        } else {
            // Fixed priorities -5, -1 and 3 give the order -5, -1, the scene graph, then 3.
            items.push_back({l, l->_fixedPriority < 0 ? 0 : 2, l->_fixedPriority});
        }
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.group != b.group) return a.group < b.group;
        if (a.key != b.key) return a.key < b.key;
        return a.l->_order > b.l->_order;  // on one node, the later listener first
    });
    std::vector<EventListener*> out;
    for (auto& it : items) {
        // Callers must release every entry once after their loop.
        it.l->retain();
        out.push_back(it.l);
    }
    return out;
}

Touch* EventDispatcher::touchFor(int id) {
    for (auto& t : _touches)
        if (t.first == id) return t.second;
    return nullptr;
}

std::vector<int> EventDispatcher::activeTouchIds() const {
    std::vector<int> ids;
    for (auto& t : _touches)
        ids.push_back(t.first);
    return ids;
}

void EventDispatcher::touchBegan(int id, const Vec2& location) {
    // An id that begins again without having ended is cancelled first, so its old claimers let go
    // and the id stays unique in _touches.
    if (touchFor(id)) touchFinished(id, location, true);
    auto* t = new Touch();
    t->setTouchInfo(id, location, true);
    // The list takes over the reference from new; touchFinished gives it back.
    _touches.push_back({id, t});
    if (!_enabled) return;
    // A callback can end this touch, and the list's reference goes with it.
    t->retain();
    auto list = orderedListeners(true);
    for (auto* l : list) {
        auto* tl = static_cast<EventListenerTouchOneByOne*>(l);
        if (!deliverable(l) || !tl->onTouchBegan) continue;
        Event ev;
        if (tl->onTouchBegan(t, &ev)) {
            // A listener that removed itself in its callback makes no claim, though it can still
            // swallow the touch below.
            if (tl->_registered) tl->_claimed.push_back(id);
            if (tl->_swallow) break;
        }
    }
    for (auto* l : list)
        l->release();
    t->release();
}

void EventDispatcher::touchMoved(int id, const Vec2& location) {
    Touch* t = touchFor(id);
    if (!t) return;
    t->setTouchInfo(id, location, false);
    if (!_enabled) return;
    t->retain();
    auto list = orderedListeners(true);
    for (auto* l : list) {
        auto* tl = static_cast<EventListenerTouchOneByOne*>(l);
        if (!deliverable(l)) continue;
        if (std::find(tl->_claimed.begin(), tl->_claimed.end(), id) == tl->_claimed.end()) continue;
        Event ev;
        if (tl->onTouchMoved) tl->onTouchMoved(t, &ev);
    }
    for (auto* l : list)
        l->release();
    t->release();
}

void EventDispatcher::touchEnded(int id, const Vec2& location) {
    touchFinished(id, location, false);
}
void EventDispatcher::touchCancelled(int id, const Vec2& location) {
    touchFinished(id, location, true);
}

void EventDispatcher::touchFinished(int id, const Vec2& location, bool cancelled) {
    Touch* t = touchFor(id);
    if (!t) return;
    t->setTouchInfo(id, location, false);
    // The touch leaves the list before any callback runs, so touchFor no longer finds it, a
    // callback cannot finish it twice, and the loop in cancelAllTouches moves on.
    _touches.erase(
        std::find_if(_touches.begin(), _touches.end(), [id](auto& p) { return p.first == id; }));
    // Every listener that claimed the touch forgets it; those still deliverable (enabled, not
    // paused, on a running node) hear its end.
    std::vector<EventListener*> claimers;
    auto list = orderedListeners(true);
    for (auto* l : _listeners) {
        auto* tl = dynamic_cast<EventListenerTouchOneByOne*>(l);
        if (!tl) continue;
        auto it = std::find(tl->_claimed.begin(), tl->_claimed.end(), id);
        if (it == tl->_claimed.end()) continue;
        tl->_claimed.erase(it);
        if (_enabled && deliverable(l)) claimers.push_back(l);
    }
    // Deliver in dispatch order.
    std::vector<EventListener*> ordered;
    for (auto* l : list)
        if (std::find(claimers.begin(), claimers.end(), l) != claimers.end()) ordered.push_back(l);
    for (auto* l : ordered) {
        auto* tl = static_cast<EventListenerTouchOneByOne*>(l);
        // Only removal is tested here: a listener that an earlier callback pauses still hears the
        // end of a touch it claimed.
        if (!tl->_registered) continue;
        Event ev;
        if (cancelled) {
            if (tl->onTouchCancelled) tl->onTouchCancelled(t, &ev);
        } else if (tl->onTouchEnded) {
            tl->onTouchEnded(t, &ev);
        }
    }
    for (auto* l : list)
        l->release();
    t->release();
}

void EventDispatcher::cancelAllTouches() {
    // Takes the front anew each time, because callbacks can change the list.
    while (!_touches.empty()) {
        auto [id, t] = _touches.front();
        touchFinished(id, t->getLocation(), true);
    }
}

void EventDispatcher::keyPressed(KeyCode key) {
    deliverKey(key, &EventListenerKeyboard::onKeyPressed);
}

void EventDispatcher::keyReleased(KeyCode key) {
    deliverKey(key, &EventListenerKeyboard::onKeyReleased);
}

void EventDispatcher::deliverHeldKeys() {
    if (!_enabled) return;
    // A press and release made while disabled are both replayed, in that order; a release alone,
    // of a key pressed before, is replayed as just a release.
    const bool press = _heldBackPress, release = _heldBackRelease;
    // Cleared before delivery, so a key held again by these handlers is not wiped out.
    dropHeldKeys();
    if (press) keyPressed(KeyCode::KEY_BACK);
    if (release) keyReleased(KeyCode::KEY_BACK);
}

// Press and release share this function; the member pointer tells them apart and picks the
// callback.
void EventDispatcher::deliverKey(KeyCode key,
                                 EventListenerKeyboard::Handler EventListenerKeyboard::*handler) {
    // Keys other than the back key are not kept: they are lost while disabled.
    if (!_enabled) {
        if (key == KeyCode::KEY_BACK) {
            const bool press = handler == &EventListenerKeyboard::onKeyPressed;
            // A press starts a new key; the release of one pressed before stays on its own.
            if (press) _heldBackRelease = false;
            (press ? _heldBackPress : _heldBackRelease) = true;
        }
        return;
    }
    auto list = orderedListeners(false);
    for (auto* l : list) {
        auto* kl = dynamic_cast<EventListenerKeyboard*>(l);
        Event ev;
        if (kl && deliverable(l) && kl->*handler) (kl->*handler)(key, &ev);
        if (ev.isStopped()) break;
    }
    for (auto* l : list)
        l->release();
}

}  // namespace pn
