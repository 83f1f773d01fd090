// Menu items: touch targets that a Menu hit-tests and activates.
//
// An item is centred on its position (anchor 0.5, 0.5) and its hit area is its content
// rectangle. Image items keep their pictures as children anchored at their lower-left corner
// at (0, 0), so a scene can re-anchor, shift or scale the pressed picture relative to the item.
#pragma once

#include <functional>
#include <string>

#include "core/Node.h"

namespace pn {

class MenuItem : public Node {
  public:
    // The sender is the item itself; bind extra values into the function when needed.
    using Callback = std::function<void(Ref*)>;

    static MenuItem* create();
    // An item without pictures: give it a content size to make it a touch area (a shield).
    static MenuItem* create(const Callback& callback);
    bool initWithCallback(const Callback& callback);
    ~MenuItem() override;
    std::string getDescription() const override { return "MenuItem"; }

    // The press steps. Subclasses may override them and chain to the base.
    virtual void selected();
    virtual void unselected();
    // Runs the callback when the item is enabled.
    virtual void activate();

    virtual void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }
    bool isSelected() const { return _selected; }
    void setCallback(const Callback& callback) { _callback = callback; }

    // The item's hit rectangle in its parent's space.
    Rect rect() const { return getBoundingBox(); }
    // True when the world point lies inside the item's content rectangle.
    bool hitTest(const Vec2& worldPoint) const;

  protected:
    MenuItem();
    Callback _callback;
    bool _enabled = true;
    bool _selected = false;
};

// An item whose look is given by picture nodes (sprites, nine-slice sprites, ...).
// The content size follows the normal picture. Opacity and colour set on the item are passed
// on to its pictures, so fades of the item reach them.
class MenuItemSprite : public MenuItem {
  public:
    static MenuItemSprite* create(Node* normal, Node* selected, const Callback& callback);
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled,
                                  const Callback& callback);
    static MenuItemSprite* create(Node* normal, Node* selected = nullptr, Node* disabled = nullptr);
    bool initWithNormalSprite(Node* normal, Node* selected, Node* disabled,
                              const Callback& callback);
    std::string getDescription() const override { return "MenuItemSprite"; }

    Node* getNormalImage() const { return _normalImage; }
    Node* getSelectedImage() const { return _selectedImage; }
    Node* getDisabledImage() const { return _disabledImage; }
    // Replaces a picture; the old one is removed from the item. Null removes it.
    void setNormalImage(Node* image);
    void setSelectedImage(Node* image);
    void setDisabledImage(Node* image);

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;
    void setOpacity(uint8_t opacity) override;
    void setColor(const Color3B& color) override;

  protected:
    // Shows the picture that matches the current state.
    void updateImagesVisibility();
    void adoptImage(Node*& slot, Node* image, int z);
    Node* _normalImage = nullptr;
    Node* _selectedImage = nullptr;
    Node* _disabledImage = nullptr;
};

// An image item made from picture files or sprite-frame names.
class MenuItemImage : public MenuItemSprite {
  public:
    static MenuItemImage* create();
    static MenuItemImage* create(const std::string& normalFile, const std::string& selectedFile,
                                 const Callback& callback);
    static MenuItemImage* create(const std::string& normalFile, const std::string& selectedFile,
                                 const std::string& disabledFile, const Callback& callback);
    // Picture nodes work as for MenuItemSprite.
    static MenuItemImage* create(Node* normal, Node* selected, const Callback& callback);
    static MenuItemImage* create(Node* normal, Node* selected, Node* disabled,
                                 const Callback& callback);
    bool initWithNormalImage(const std::string& normalFile, const std::string& selectedFile,
                             const std::string& disabledFile, const Callback& callback);
    std::string getDescription() const override { return "MenuItemImage"; }

    // Pictures from the sprite-frame cache (by frame name).
    void setNormalSpriteFrameName(const std::string& frameName);
    void setSelectedSpriteFrameName(const std::string& frameName);
    void setDisabledSpriteFrameName(const std::string& frameName);
};

}  // namespace pn
