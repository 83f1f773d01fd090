// A modal message box: a dimmed full-screen layer that swallows every touch, with a panel that
// pops up in the middle holding a message and one or two buttons.
#pragma once

#include <string>

#include "core/Scene.h"

namespace pn {

class Label;
class MenuItemSprite;

class ToastBox;

class ToastBoxDelegate {
  public:
    virtual ~ToastBoxDelegate() = default;
    // `buttonIndex` 0 is the button of the first text, 1 the one of the second.
    virtual void clickedButtonAtIndex(ToastBox* box, int buttonIndex) = 0;
};

class ToastBox : public Layer {
  public:
    // Builds the whole box. An empty (or null) `secondButtonText` gives a one-button box.
    // The box is autoreleased here: it belongs to the node it is added to, and the creator
    // keeps no reference. The frames "box_7.png" and "box_12.png" must already be cached.
    ToastBox(const char* message, const char* firstButtonText, const char* secondButtonText);
    ~ToastBox() override;
    std::string getDescription() const override { return "ToastBox"; }

    // Either button: click sound, clear Util's activeToast, tell the delegate, close the box.
    void menuButtonCallback(Ref* sender);

    // Set by the creator right after construction; not owned.
    ToastBoxDelegate* delegate = nullptr;

    Node* getPanel() const { return _panel; }
    Label* getMessageLabel() const { return _message; }
    // Button 0 or 1; null when the box has no such button.
    MenuItemSprite* getButton(int index) const;
    int getButtonCount() const { return _buttonCount; }

    // Panel widths before the message is taken into account.
    static constexpr float kTwoButtonWidth = 512;
    static constexpr float kOneButtonWidth = 450;
    // Messages wider than this wrap.
    static constexpr float kWrapWidth = 600;
    static constexpr float kCaptionSize = 30;
    // Long captions shrink, but never below this size (a zero size would draw nothing).
    static constexpr int kMinCaptionSize = 8;

    // The caption size for a caption of `captionWidth` points on a button `itemWidth` wide.
    static int captionSizeFor(float itemWidth, float captionWidth);

  private:
    MenuItemSprite* makeButton(const std::string& caption, int index);

    Node* _panel = nullptr;
    Label* _message = nullptr;
    MenuItemSprite* _buttons[2] = {nullptr, nullptr};
    int _buttonCount = 0;
};

}  // namespace pn
