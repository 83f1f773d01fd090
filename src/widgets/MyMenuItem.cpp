/*
 * Builds a menu item from two sprites of the same frame, one of them scaled up, and swaps them by
 * visibility when the item is pressed.
 */
#include "widgets/MyMenuItem.h"

#include "audio/SimpleAudioEngine.h"
#include "base/Log.h"
#include "nodes/Sprite.h"

namespace pn {

MyMenuItem::MyMenuItem(const std::string& frameName, const Callback& callback) {
    Sprite* normal = Sprite::createWithSpriteFrameName(frameName);
    Sprite* pressed = Sprite::createWithSpriteFrameName(frameName);
    if (!normal) log("MyMenuItem: no frame %s", frameName.c_str());
    initWithNormalSprite(normal, pressed, nullptr, callback);
    if (pressed) {
        const Size s = getContentSize();
        // Scaling about the item's centre makes a 100 wide picture reach 5 past each side.
        pressed->setScale(1.1f);
        pressed->setAnchorPoint(Vec2(0.5f, 0.5f));
        pressed->setPosition(s.width / 2, s.height / 2);
    }
    autorelease();
}

void MyMenuItem::selected() {
    MenuItem::selected();
    // The normal picture is hidden only when a pressed one can replace it; otherwise the item
    // would vanish.
    if (_selectedImage) {
        if (_normalImage) _normalImage->setVisible(false);
        _selectedImage->setVisible(true);
        if (_disabledImage) _disabledImage->setVisible(false);
    }
    if (soundEnable)
        SimpleAudioEngine::getInstance()->playEffect(kClickSound, false, 1.0f, 0.0f, 1.0f);
}

}  // namespace pn
