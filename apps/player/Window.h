// The player's window: shows the software-rendered frame scaled to the window, turns the mouse
// into touch id 0 and Escape into the back key.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace player {

class Window {
  public:
    struct Input {
        std::function<void(int kind, float x, float y)> touch;  // kind 0 down, 1 move, 2 up
        std::function<void()> back;
        std::function<void()> quit;
    };
    virtual ~Window() = default;
    // Handles pending window events.
    virtual void pollEvents(const Input& input) = 0;
    // Shows the current frame (RGBA, straight alpha, rows from the top).
    virtual void present(const unsigned char* rgba, int width, int height) = 0;
    // Shows a stand-in for a host video.
    virtual void setCaption(const std::string& caption) = 0;

    // A window when a display can be opened, else null (the reason in `why`).
    static std::unique_ptr<Window> open(const std::string& title, int width, int height,
                                        std::string& why);
};

}  // namespace player
