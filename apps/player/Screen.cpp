/*
 * Chooses the renderer, hands it to the director and uses it for window frames and snapshots. The
 * constructor steps down from GLES to software when the window or the build cannot provide it, and
 * sets exactly one of _gles and _software. show() and snapshot() branch on _gles, so the choice
 * holds for the life of the object.
 */
#include "Screen.h"

#include <cstdio>

#include "Window.h"
#include "core/Director.h"
#include "core/Scene.h"
#include "raster/CairoRenderer.h"
#include "raster/Image.h"
#include "raster/RenderDrivers.h"
#include "shell/AppEntry.h"
#ifdef PLAYNEST_HAVE_GLES
#include "gles/GlesContext.h"
#include "gles/GlesRenderer.h"
#endif

using namespace pn;

namespace player {

// Each failed check changes _name to "software", so the later GLES check is skipped and
// createRenderer gets the name that is left.
Screen::Screen(const std::string& asked, Window* window) : _name(asked) {
    if (_name == "gles" && window && !window->hasGl()) {
        fprintf(stderr,
                "playnest-player: the window has no OpenGL ES context (%s); drawing with "
                "the software renderer\n",
                window->glFailure().c_str());
        _name = "software";
    }
#ifdef PLAYNEST_HAVE_GLES
    std::string why;
    if (_name == "gles" && window && !gles::adoptCurrentContext(why)) {
        fprintf(stderr,
                "playnest-player: the window's context cannot draw (%s); drawing with "
                "the software renderer\n",
                why.c_str());
        _name = "software";
    }
#endif
    // The screen's size (AppEntry::setScreenSize), the scenes' design points stretched onto it.
    const Size frame = Director::getInstance()->getFrameSize();
    const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
    const Size design(AppEntry::kDesignWidth, AppEntry::kDesignHeight);
    std::unique_ptr<Renderer> r = createRenderer(_name, w, h, design);
    if (!r) {  // not built: the default, with the line createRenderer gives for one that is
        fprintf(stderr,
                "playnest-player: this build has no renderer \"%s\"; drawing with the "
                "software renderer\n",
                _name.c_str());
        r = createRenderer("", w, h, design);
    }
#ifdef PLAYNEST_HAVE_GLES
    _gles = dynamic_cast<GlesRenderer*>(r.get());
#endif
    // The cast is unchecked: whatever is not a GLES renderer must be a CairoRenderer. A window
    // still holding a GL context gives it up here, because present() needs the SDL renderer that
    // dropGl() makes.
    if (!_gles) {
        _software = static_cast<CairoRenderer*>(r.get());
        _name = "software";
        if (window && window->hasGl()) window->dropGl();
    }
    // The director owns the renderer from here on; the raw pointers taken above are valid only as
    // long as it keeps this one.
    Director::getInstance()->setRenderer(std::move(r));
}

Screen::~Screen() = default;

void Screen::show(Scene* scene, Window& window) {
#ifdef PLAYNEST_HAVE_GLES
    if (_gles) {
        renderFrame(*_gles, scene);
        // The drawable size is asked for on every frame because the window can be resized while
        // the renderer keeps its own size.
        int w = 0, h = 0;
        window.drawableSize(w, h);
        _gles->present(0, w, h);
        window.swap();
        return;
    }
#endif
    // With no scene, the image the renderer already holds is shown again.
    if (scene) _software->render(scene);
    Image img = _software->toImage();
    window.present(img.rgba.data(), img.width, img.height);
}

bool Screen::snapshot(Scene* scene, const std::string& path) {
#ifdef PLAYNEST_HAVE_GLES
    if (_gles) {
        // The scene is drawn again before the image is read, so the file shows its present state
        // and not the last window frame.
        renderFrame(*_gles, scene);
        return frameImage(*_gles).savePng(path);
    }
#endif
    return softwareSnapshot(scene, path);
}

bool Screen::softwareSnapshot(Scene* scene, const std::string& path) {
    // A renderer of its own at the screen's size: the snapshot is the same whatever the window
    // showed.
    const Size frame = Director::getInstance()->getFrameSize();
    CairoRenderer r(static_cast<int>(frame.width), static_cast<int>(frame.height));
    if (scene) r.render(scene);
    return r.writePng(path);
}

}  // namespace player
