// Touches, keys, their listeners and the dispatcher that delivers them in drawing order.
#pragma once

#include <functional>
#include <vector>

#include "base/Ref.h"
#include "base/Types.h"

namespace pn {

class Node;
class Event;

class Touch : public Ref {
  public:
    int getID() const { return _id; }
    // Design points, origin at the lower left.
    Vec2 getLocation() const { return _location; }
    Vec2 getPreviousLocation() const { return _previous; }
    Vec2 getStartLocation() const { return _start; }
    Vec2 getDelta() const { return _location - _previous; }
    void setTouchInfo(int id, const Vec2& location, bool start);

  private:
    int _id = 0;
    Vec2 _location, _previous, _start;
};

enum class KeyCode { KEY_NONE, KEY_BACK, KEY_ESCAPE = KEY_BACK, KEY_MENU, KEY_SPACE, KEY_OTHER };

class Event {
  public:
    void stopPropagation() { _stopped = true; }
    bool isStopped() const { return _stopped; }

  private:
    bool _stopped = false;
};

class EventListener : public Ref {
  public:
    void setEnabled(bool on) { _enabled = on; }
    bool isEnabled() const { return _enabled; }
    Node* getAssociatedNode() const { return _node; }
    bool isPaused() const { return _paused; }

  protected:
    friend class EventDispatcher;
    Node* _node = nullptr;
    int _fixedPriority = 0;
    bool _enabled = true;
    bool _paused = false;
    bool _registered = false;
    unsigned long _order = 0;
};

class EventListenerTouchOneByOne : public EventListener {
  public:
    static EventListenerTouchOneByOne* create();
    void setSwallowTouches(bool on) { _swallow = on; }
    bool isSwallowTouches() const { return _swallow; }
    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

  private:
    friend class EventDispatcher;
    bool _swallow = false;
    std::vector<int> _claimed;  // touch ids this listener claimed
};

class EventListenerKeyboard : public EventListener {
  public:
    using Handler = std::function<void(KeyCode, Event*)>;
    static EventListenerKeyboard* create();
    Handler onKeyPressed;
    Handler onKeyReleased;
};

class EventDispatcher {
  public:
    ~EventDispatcher();
    // Asked in the reverse of drawing order: the node drawn on top first.
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // Negative priorities come before scene-graph listeners, positive ones after.
    void addEventListenerWithFixedPriority(EventListener* listener, int priority);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(Node* node, bool recursive = false);
    void removeAllEventListeners();
    void pauseEventListenersForTarget(Node* node, bool recursive = false);
    void resumeEventListenersForTarget(Node* node, bool recursive = false);
    // While disabled (during a scene transition) nothing is delivered, but the back key is held:
    // its last press and release wait for deliverHeldKeys(), which the director calls when the
    // incoming scene has taken over. dropHeldKeys() forgets them.
    void setEnabled(bool on) { _enabled = on; }
    bool isEnabled() const { return _enabled; }
    void deliverHeldKeys();
    void dropHeldKeys() { _heldBackPress = _heldBackRelease = false; }

    // Entry points for the platform (window, player, test harness). Locations in design points.
    void touchBegan(int id, const Vec2& location);
    void touchMoved(int id, const Vec2& location);
    void touchEnded(int id, const Vec2& location);
    void touchCancelled(int id, const Vec2& location);
    void keyPressed(KeyCode key);
    void keyReleased(KeyCode key);
    // Cancels every active touch (a scene change or the app going to the background).
    void cancelAllTouches();
    std::vector<int> activeTouchIds() const;

  private:
    std::vector<EventListener*> orderedListeners(bool touch);
    bool deliverable(EventListener* l) const;
    void touchFinished(int id, const Vec2& location, bool cancelled);
    void deliverKey(KeyCode key, EventListenerKeyboard::Handler EventListenerKeyboard::*handler);
    Touch* touchFor(int id);
    std::vector<EventListener*> _listeners;  // retained
    std::vector<std::pair<int, Touch*>> _touches;
    unsigned long _nextOrder = 0;
    bool _enabled = true;
    bool _heldBackPress = false, _heldBackRelease = false;
};

}  // namespace pn
