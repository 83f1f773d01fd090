// A menu: a layer-like holder of menu items placed by hand, and the touch listener that
// presses them.
//
// The menu sits at the origin (lower-left corner at its position, content size = visible
// size), so item positions are screen positions unless the menu is moved. Its listener has
// scene-graph priority and swallows what it claims. It claims a touch that begins on an
// enabled, visible item of an enabled menu whose ancestors are all visible; the topmost item
// wins. While the finger is down that item is selected when the finger is over it and
// unselected when it is not; releasing over it activates it. Only the item the touch began on
// takes part in that touch, and one touch is tracked at a time.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

#include "base/RefContainers.h"
#include "core/Scene.h"
#include "nodes/MenuItem.h"

namespace pn {

class EventListenerTouchOneByOne;

class Menu : public Layer {
  public:
    static Menu* create();
    static Menu* createWithArray(const RefVector<MenuItem>& items);
    static Menu* createWithArray(const std::vector<MenuItem*>& items);
    static Menu* createWithItem(MenuItem* item);
    // create(a, b, c) and the classic null-terminated create(a, b, nullptr); items after the
    // first null are ignored.
    template <class... Rest>
    static Menu* create(MenuItem* first, Rest... rest) {
        std::vector<MenuItem*> items;
        bool stopped = false;
        collect(items, stopped, first);
        (collect(items, stopped, rest), ...);
        return createWithArray(items);
    }
    bool init() override;
    bool initWithArray(const std::vector<MenuItem*>& items);
    ~Menu() override;
    std::string getDescription() const override { return "Menu"; }

    // A disabled menu claims no touch.
    virtual void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }

    // Items are added with addChild; other children are drawn but never pressed.

    // The item being pressed (selected or tracked), or null.
    MenuItem* getTrackedItem() const { return _trackedItem; }
    EventListenerTouchOneByOne* getTouchListener() const { return _listener; }

    // Lays the items out in a row / column centred on the menu's origin (a convenience).
    void alignItemsHorizontallyWithPadding(float padding);
    void alignItemsVerticallyWithPadding(float padding);

    void onExit() override;

  protected:
    Menu() = default;
    static void collect(std::vector<MenuItem*>& items, bool& stopped, MenuItem* item) {
        if (stopped || !item) {
            stopped = true;
            return;
        }
        items.push_back(item);
    }
    static void collect(std::vector<MenuItem*>& items, bool& stopped, std::nullptr_t) {
        stopped = true;
    }
    // `NULL` spelled as an integer 0.
    template <class I>
    requires std::is_integral_v<I>
    static void collect(std::vector<MenuItem*>& items, bool& stopped, I) { stopped = true; }

    bool onTouchBegan(Touch* touch);
    void onTouchMoved(Touch* touch);
    void onTouchEnded(Touch* touch);
    void onTouchCancelled(Touch* touch);
    // The topmost enabled, visible item under the world point.
    MenuItem* itemForTouch(const Vec2& worldPoint) const;
    bool canClaim() const;
    void setTracked(MenuItem* item);

    bool _enabled = true;
    EventListenerTouchOneByOne* _listener = nullptr;
    MenuItem* _trackedItem = nullptr;  // retained while tracked
    int _trackedTouch = -1;
};

}  // namespace pn
