#include "Window.h"

#ifdef PLAYNEST_HAVE_SDL
#include <SDL.h>

#include <cstdlib>

#include "core/Director.h"

namespace player {

namespace {
class SdlWindow : public Window {
  public:
    SdlWindow(SDL_Window* w, SDL_Renderer* r) : _window(w), _renderer(r) {}
    ~SdlWindow() override {
        if (_texture) SDL_DestroyTexture(_texture);
        SDL_DestroyRenderer(_renderer);
        SDL_DestroyWindow(_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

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
                    if (e.button.button == SDL_BUTTON_LEFT && _down) {
                        _down = false;
                        send(input, 2, e.button.x, e.button.y);
                    }
                    break;
                case SDL_KEYUP:
                    if (e.key.keysym.sym == SDLK_ESCAPE && input.back) input.back();
                    break;
                default:
                    break;
            }
        }
    }

    void present(const unsigned char* rgba, int width, int height) override {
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

  private:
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
    SDL_Renderer* _renderer;
    SDL_Texture* _texture = nullptr;
    int _tw = 0, _th = 0;
    bool _down = false;
};
}  // namespace

std::unique_ptr<Window> Window::open(const std::string& title, int width, int height,
                                     std::string& why) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = SDL_GetError();
        return nullptr;
    }
    // When the display cannot be reached SDL falls back to a driver that shows nothing; a
    // window there would play on unseen, in real time, with no end.
    std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver == "offscreen" || driver == "dummy") {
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
    SDL_Window* w = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     width, height, SDL_WINDOW_RESIZABLE);
    if (!w) {
        why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_Renderer* r = SDL_CreateRenderer(w, -1, 0);
    if (!r) {
        why = SDL_GetError();
        SDL_DestroyWindow(w);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    return std::make_unique<SdlWindow>(w, r);
}

}  // namespace player

#else

namespace player {
std::unique_ptr<Window> Window::open(const std::string&, int, int, std::string& why) {
    why = "this build has no window support";
    return nullptr;
}
}  // namespace player

#endif
