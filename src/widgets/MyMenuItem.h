// An image menu item whose pressed picture is its normal picture enlarged about the centre,
// and which can play a click when pressed.
#pragma once

#include <string>

#include "nodes/MenuItem.h"

namespace pn {

class MyMenuItem : public MenuItemSprite {
  public:
    // Both pictures are the sprite frame `frameName`. The item autoreleases itself here.
    MyMenuItem(const std::string& frameName, const Callback& callback);
    std::string getDescription() const override { return "MyMenuItem"; }

    // Shows the pressed picture, and plays "snd_click.mp3" when the sound is enabled.
    void selected() override;

    void setSoundEnable(bool on) { soundEnable = on; }
    bool isSoundEnable() const { return soundEnable; }

    static constexpr const char* kClickSound = "snd_click.mp3";

    bool soundEnable = false;
};

}  // namespace pn
