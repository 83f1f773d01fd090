/*
 * Items hold a callback with an enabled and a selected flag, and picture items turn those flags
 * into the choice of one visible child. The factories run an init method and hand back an
 * autoreleased item, or delete it and return null when the init fails. The press steps selected
 * and unselected only change state; activate runs the callback. In a picture item each state or
 * picture change ends in updateImagesVisibility, which reads the base flags, so the base method
 * has to run first.
 */
#include "nodes/MenuItem.h"

#include "base/Log.h"
#include "nodes/Sprite.h"

namespace pn {

// --- MenuItem ----------------------------------------------------------------------------------
MenuItem::MenuItem() = default;
MenuItem::~MenuItem() = default;

MenuItem* MenuItem::create() {
    return create(Callback());
}

MenuItem* MenuItem::create(const Callback& callback) {
    auto* item = new (std::nothrow) MenuItem();
    if (item && item->initWithCallback(callback)) {
        item->autorelease();
        return item;
    }
    delete item;
    return nullptr;
}

bool MenuItem::initWithCallback(const Callback& callback) {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _callback = callback;
    _enabled = true;
    _selected = false;
    return true;
}

void MenuItem::selected() {
    _selected = true;
}

void MenuItem::unselected() {
    _selected = false;
}

void MenuItem::activate() {
    // Calling an empty std::function would throw, so an item made without a callback does nothing
    // here, like a disabled one.
    if (!_enabled || !_callback) return;
    // The callback may remove the item (or its menu); keep both it and the function alive.
    retain();
    Callback cb = _callback;
    cb(this);
    release();
}

void MenuItem::setEnabled(bool enabled) {
    _enabled = enabled;
}

bool MenuItem::hitTest(const Vec2& worldPoint) const {
    // The point is brought into the item's own space, so scale and rotation need no handling here:
    // with a 100 x 40 content size, local (50, 20) hits and (120, 20) misses. The enabled flag
    // plays no part in the test.
    Vec2 local = convertToNodeSpace(worldPoint);
    return Rect(Vec2::ZERO, _contentSize).containsPoint(local);
}

// --- MenuItemSprite ----------------------------------------------------------------------------
MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, const Callback& callback) {
    return create(normal, selected, nullptr, callback);
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled) {
    return create(normal, selected, disabled, Callback());
}

MenuItemSprite* MenuItemSprite::create(Node* normal, Node* selected, Node* disabled,
                                       const Callback& callback) {
    auto* item = new (std::nothrow) MenuItemSprite();
    if (item && item->initWithNormalSprite(normal, selected, disabled, callback)) {
        item->autorelease();
        return item;
    }
    delete item;
    return nullptr;
}

bool MenuItemSprite::initWithNormalSprite(Node* normal, Node* selected, Node* disabled,
                                          const Callback& callback) {
    // The base init sets the enabled and selected flags that the picture setters read to decide
    // visibility, so it comes first.
    if (!MenuItem::initWithCallback(callback)) return false;
    setNormalImage(normal);
    setSelectedImage(selected);
    setDisabledImage(disabled);
    if (!normal) log("MenuItemSprite: no normal picture; the item has no size");
    return true;
}

void MenuItemSprite::adoptImage(Node*& slot, Node* image, int z) {
    // The picture in the slot already has this item as its parent, so without this test setting it
    // again would be logged as a refusal.
    if (image == slot) return;
    // One node can fill only one slot: once adopted it has a parent, so giving it as a second
    // picture is refused and that slot keeps its old content.
    if (image && image->getParent()) {
        log("MenuItemSprite: picture already has a parent; ignored");
        return;
    }
    if (slot) removeChild(slot, true);
    slot = image;
    if (image) {
        // Pictures line up at the lower-left corner, not the centre: a 110 x 44 pressed picture on
        // a 100 x 40 item sticks out 10 to the right and 4 upwards.
        image->setAnchorPoint(Vec2::ZERO);
        image->setPosition(Vec2::ZERO);
        addChild(image, z);
    }
}

void MenuItemSprite::setNormalImage(Node* image) {
    adoptImage(_normalImage, image, 0);
    // The slot is read back instead of the argument, since adoptImage may have refused it. With an
    // empty slot the previous content size stays.
    if (_normalImage) setContentSize(_normalImage->getContentSize());
    updateImagesVisibility();
}

void MenuItemSprite::setSelectedImage(Node* image) {
    adoptImage(_selectedImage, image, 0);
    updateImagesVisibility();
}

void MenuItemSprite::setDisabledImage(Node* image) {
    adoptImage(_disabledImage, image, 0);
    updateImagesVisibility();
}

void MenuItemSprite::updateImagesVisibility() {
    // The normal picture is the fallback: a disabled item without a disabled picture shows it even
    // while selected. If it is null too, the pictures that are present are all hidden.
    Node* shown = _normalImage;
    if (!_enabled && _disabledImage)
        shown = _disabledImage;
    else if (_enabled && _selected && _selectedImage)
        shown = _selectedImage;
    for (Node* n : {_normalImage, _selectedImage, _disabledImage})
        if (n) n->setVisible(n == shown);
}

void MenuItemSprite::selected() {
    MenuItem::selected();
    updateImagesVisibility();
}

void MenuItemSprite::unselected() {
    MenuItem::unselected();
    updateImagesVisibility();
}

void MenuItemSprite::setEnabled(bool enabled) {
    MenuItem::setEnabled(enabled);
    updateImagesVisibility();
}

void MenuItemSprite::setOpacity(uint8_t opacity) {
    MenuItem::setOpacity(opacity);
    for (Node* n : {_normalImage, _selectedImage, _disabledImage})
        if (n) n->setOpacity(opacity);
}

void MenuItemSprite::setColor(const Color3B& color) {
    MenuItem::setColor(color);
    for (Node* n : {_normalImage, _selectedImage, _disabledImage})
        if (n) n->setColor(color);
}

// --- MenuItemImage -----------------------------------------------------------------------------
MenuItemImage* MenuItemImage::create() {
    auto* item = new (std::nothrow) MenuItemImage();
    if (item && item->initWithNormalSprite(nullptr, nullptr, nullptr, Callback())) {
        item->autorelease();
        return item;
    }
    delete item;
    return nullptr;
}

MenuItemImage* MenuItemImage::create(const std::string& normalFile, const std::string& selectedFile,
                                     const Callback& callback) {
    return create(normalFile, selectedFile, "", callback);
}

MenuItemImage* MenuItemImage::create(const std::string& normalFile, const std::string& selectedFile,
                                     const std::string& disabledFile, const Callback& callback) {
    auto* item = new (std::nothrow) MenuItemImage();
    if (item && item->initWithNormalImage(normalFile, selectedFile, disabledFile, callback)) {
        item->autorelease();
        return item;
    }
    delete item;
    return nullptr;
}

MenuItemImage* MenuItemImage::create(Node* normal, Node* selected, const Callback& callback) {
    return create(normal, selected, nullptr, callback);
}

MenuItemImage* MenuItemImage::create(Node* normal, Node* selected, Node* disabled,
                                     const Callback& callback) {
    auto* item = new (std::nothrow) MenuItemImage();
    if (item && item->initWithNormalSprite(normal, selected, disabled, callback)) {
        item->autorelease();
        return item;
    }
    delete item;
    return nullptr;
}

bool MenuItemImage::initWithNormalImage(const std::string& normalFile,
                                        const std::string& selectedFile,
                                        const std::string& disabledFile, const Callback& callback) {
    // An empty name means no picture and is accepted. Only a named normal picture that fails to
    // load fails the init; a missing selected or disabled file leaves its slot null and the normal
    // picture stands in.
    Node* normal = normalFile.empty() ? nullptr : Sprite::create(normalFile);
    Node* selected = selectedFile.empty() ? nullptr : Sprite::create(selectedFile);
    Node* disabled = disabledFile.empty() ? nullptr : Sprite::create(disabledFile);
    if (!normalFile.empty() && !normal) {
        log("MenuItemImage: can not load normal picture %s", normalFile.c_str());
        return false;
    }
    return initWithNormalSprite(normal, selected, disabled, callback);
}

void MenuItemImage::setNormalSpriteFrameName(const std::string& frameName) {
    // When no sprite can be made for the name, the current picture stays; this route never clears
    // a slot.
    if (auto* s = Sprite::createWithSpriteFrameName(frameName)) setNormalImage(s);
}

void MenuItemImage::setSelectedSpriteFrameName(const std::string& frameName) {
    if (auto* s = Sprite::createWithSpriteFrameName(frameName)) setSelectedImage(s);
}

void MenuItemImage::setDisabledSpriteFrameName(const std::string& frameName) {
    if (auto* s = Sprite::createWithSpriteFrameName(frameName)) setDisabledImage(s);
}

}  // namespace pn
