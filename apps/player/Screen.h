// What the player draws with: the director's renderer, software or GLES, at the screen's size
// (--size; the design points stretched onto it).
// It draws the window's frames (a GLES renderer straight onto the window's OpenGL ES context,
// the software one through the window's streaming texture) and the snapshots.
#pragma once

#include <memory>
#include <string>

namespace pn {
class CairoRenderer;
class GlesRenderer;
class Renderer;
class Scene;
}  // namespace pn

namespace player {

class Window;

class Screen {
  public:
    // The renderer named `asked` ("software" or "gles"), given to the director. A window with
    // an OpenGL ES context shares it with a GLES renderer; headless, a GLES renderer makes the
    // surfaceless context. When the GLES renderer cannot be made it is the software one, and
    // one line says why (the window then shows software frames).
    Screen(const std::string& asked, Window* window);
    ~Screen();
    // The renderer that draws: "software" or "gles".
    const std::string& name() const { return _name; }
    // One frame of the scene into the window.
    void show(pn::Scene* scene, Window& window);
    // The scene drawn into a PNG file at the screen's size; false when it cannot be written.
    bool snapshot(pn::Scene* scene, const std::string& path);
    // Runs with no screen (benchmarks, tests) take snapshots with the software renderer.
    static bool softwareSnapshot(pn::Scene* scene, const std::string& path);

  private:
    std::string _name;
    pn::CairoRenderer* _software = nullptr;  // one of the two, owned by the director
    pn::GlesRenderer* _gles = nullptr;
};

}  // namespace player
