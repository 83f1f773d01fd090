/*
 * Opens a window through SDL, turns its mouse and keyboard events into touches and back presses,
 * and shows frames in it. Window::open() tries an OpenGL ES context when asked and otherwise, or
 * when that fails, makes an SDL renderer. With a context, the caller draws and calls swap();
 * without one, it hands pixels to present(). dropGl() moves a window from the first way to the
 * second. A build without SDL gets an open() that only reports why it fails.
 */
#include "Window.h"

#ifdef PLAYNEST_HAVE_SDL
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/Director.h"

namespace player {

namespace {
// Owns the window, its context or renderer, and one count of SDL's video subsystem, all given back
// by the destructor.
class SdlWindow : public Window {
  public:
    SdlWindow(SDL_Window* w, SDL_GLContext gl, std::string glFailure)
        : _window(w), _gl(gl), _glFailure(std::move(glFailure)) {}
    ~SdlWindow() override {
        // The texture goes before the renderer it belongs to, since destroying the renderer frees
        // its textures too. The context and renderer go before the window, and the subsystem last.
        if (_texture) SDL_DestroyTexture(_texture);
        if (_renderer) SDL_DestroyRenderer(_renderer);
        if (_gl) SDL_GL_DeleteContext(_gl);
        SDL_DestroyWindow(_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // The software frames' renderer; false when SDL has none for the window.
    bool makeRenderer() {
        // SDL reads this hint when a texture is created, so it has to be set before present()
        // makes one.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        if (!_renderer) _renderer = SDL_CreateRenderer(_window, -1, 0);
        return _renderer != nullptr;
    }

    // Empties the event queue on each call. The left button plays one finger: kind 0 is down, 1 is
    // move and 2 is up. Callbacks that are not set are skipped.
    void pollEvents(const Input& input) override {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT:
                    if (input.quit) input.quit();
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    if (e.button.button == SDL_BUTTON_LEFT) {
                        _down = true;
                        send(input, 0, e.button.x, e.button.y);
                    }
                    break;
                case SDL_MOUSEMOTION:
                    if (_down) send(input, 1, e.motion.x, e.motion.y);
                    break;
                case SDL_MOUSEBUTTONUP:
                    // A release counts only after a press seen here, so an up is not sent without
                    // its down.
                    if (e.button.button == SDL_BUTTON_LEFT && _down) {
                        _down = false;
                        send(input, 2, e.button.x, e.button.y);
                    }
                    break;
                case SDL_KEYUP:
                    // Acting on the release gives one back press per stroke of the key, as a held
                    // key repeats only its key-down events.
                    if (e.key.keysym.sym == SDLK_ESCAPE && input.back) input.back();
                    break;
                default:
                    break;
            }
        }
    }

    // rgba holds width * height pixels of four bytes with no padding between rows. Without an SDL
    // renderer, as while the window has a GL context, it does nothing.
    void present(const unsigned char* rgba, int width, int height) override {
        if (!_renderer) return;
        // The texture is kept between frames and made anew only when the frame's size changes.
        if (!_texture || width != _tw || height != _th) {
            if (_texture) SDL_DestroyTexture(_texture);
            _texture = SDL_CreateTexture(_renderer, SDL_PIXELFORMAT_ABGR8888,
                                         SDL_TEXTUREACCESS_STREAMING, width, height);
            _tw = width;
            _th = height;
        }
        SDL_UpdateTexture(_texture, nullptr, rgba, width * 4);
        SDL_RenderClear(_renderer);
        SDL_RenderCopy(_renderer, _texture, nullptr, nullptr);  // exact fit: stretch both axes
        SDL_RenderPresent(_renderer);
    }

    void setCaption(const std::string& caption) override {
        SDL_SetWindowTitle(_window, caption.c_str());
    }

    bool hasGl() const override { return _gl != nullptr; }
    const std::string& glFailure() const override { return _glFailure; }
    // The context is deleted before the SDL renderer is made, so the two never share the window. A
    // second call returns at once.
    void dropGl() override {
        if (!_gl) return;
        SDL_GL_DeleteContext(_gl);
        _gl = nullptr;
        _glFailure = "let go for the software renderer";
        if (!makeRenderer())
            fprintf(stderr, "playnest-player: the window cannot show frames (%s)\n",
                    SDL_GetError());
    }
    void drawableSize(int& width, int& height) const override {
        SDL_GL_GetDrawableSize(_window, &width, &height);
    }
    void swap() override { SDL_GL_SwapWindow(_window); }

  private:
    // Scales window coordinates to design points, each axis by itself, and turns y over because
    // the window counts down from the top. In a 500 by 300 window over a 1000 by 600 design, a
    // click at (125, 60) becomes (250, 480). A window side of zero gives 0 instead of a division
    // by zero.
    void send(const Input& input, int kind, int x, int y) {
        int w = 0, h = 0;
        SDL_GetWindowSize(_window, &w, &h);
        auto* d = pn::Director::getInstance();
        pn::Size design = d->getVisibleSize();
        float dx = w > 0 ? static_cast<float>(x) * design.width / static_cast<float>(w) : 0;
        float dy =
            h > 0 ? design.height - static_cast<float>(y) * design.height / static_cast<float>(h)
                  : 0;
        if (input.touch) input.touch(kind, dx, dy);
    }
    SDL_Window* _window;
    SDL_GLContext _gl;
    std::string _glFailure;
    SDL_Renderer* _renderer = nullptr;
    SDL_Texture* _texture = nullptr;
    int _tw = 0, _th = 0;
    bool _down = false;
};
}  // namespace

// Returns null with the reason in why when no window can be shown. A missing GL context is no such
// failure: the window opens without one and glFailure() tells the reason.
std::unique_ptr<Window> Window::open(const std::string& title, int width, int height, bool gl,
                                     std::string& why) {
    // Mesa's EGL makes the OpenGL ES context, as headless, rather than GLX.
    if (gl) SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = SDL_GetError();
        return nullptr;
    }
    // When the display cannot be reached SDL falls back to a driver that shows nothing; a
    // window there would play on unseen, in real time, with no end.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver == "offscreen" || driver == "dummy") {
        // Tells a driver chosen through the environment from one SDL fell back to, so the message
        // names the setting or the display as the cause.
        const char* asked = getenv("SDL_VIDEODRIVER");
        const char* display = getenv("DISPLAY") ? getenv("DISPLAY") : getenv("WAYLAND_DISPLAY");
        if (asked && driver == asked)
            why = "SDL_VIDEODRIVER=" + driver + " opens no window";
        else
            why = std::string("the display ") + (display ? display : "") +
                  " cannot be reached; SDL could start only its " + driver + " video driver";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    auto create = [&](Uint32 flags) {
        return SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                width, height, SDL_WINDOW_RESIZABLE | flags);
    };
    SDL_Window* w = nullptr;
    SDL_GLContext context = nullptr;
    std::string glFailure = gl ? "" : "none asked for";
    if (gl) {
        // SDL applies these attributes when the window and context are created, so they must come
        // before both.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        w = create(SDL_WINDOW_OPENGL);
        if (w) context = SDL_GL_CreateContext(w);  // current from here on
        if (!context) {
            // The error text is copied before the window is destroyed, as later SDL calls may
            // replace it. The GL window is not reused; a plain one is created below.
            glFailure = SDL_GetError();
            if (w) SDL_DestroyWindow(w);
            w = nullptr;
        } else {
            SDL_GL_SetSwapInterval(0);  // the frame loop keeps the rate
        }
    }
    if (!w) w = create(0);
    if (!w) {
        why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // From here the object owns the window and the subsystem, so the failure path below only
    // returns and leaves the cleanup to the destructor.
    auto window = std::make_unique<SdlWindow>(w, context, glFailure);
    if (!context && !window->makeRenderer()) {
        why = SDL_GetError();
        return nullptr;
    }
    return window;
}

}  // namespace player

#else

namespace player {
// Fails in the same way as an unreachable display, so a caller needs no separate case for this
// build.
std::unique_ptr<Window> Window::open(const std::string&, int, int, bool, std::string& why) {
    why = "this build has no window support";
    return nullptr;
}
}  // namespace player

#endif
