// The player's window: shows the frame scaled to the window (drawn by the GLES renderer on the
// window's OpenGL ES context, or a software frame through a streaming texture), turns the mouse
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
    // An OpenGL ES 2 context current on this thread, whose framebuffer 0 the window shows.
    virtual bool hasGl() const = 0;
    // Why a window asked for a context has none.
    virtual const std::string& glFailure() const = 0;
    // Lets the context go: frames come through present from now on.
    virtual void dropGl() = 0;
    // With a context: the pixels of its framebuffer, and showing what was drawn there.
    virtual void drawableSize(int& width, int& height) const = 0;
    virtual void swap() = 0;
    // Shows a stand-in for a host video.
    virtual void setCaption(const std::string& caption) = 0;

    // A window when a display can be opened, else null (the reason in `why`). With `gl` it
    // asks for an OpenGL ES 2 context; when none can be had it opens without (glFailure).
    static std::unique_ptr<Window> open(const std::string& title, int width, int height, bool gl,
                                        std::string& why);
};

}  // namespace player
