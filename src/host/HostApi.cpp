// The host API (include/playnest/playnest.h): one library instance driven by a host's view.
// It lives above the content library because it launches the shell (AppEntry) and chooses the
// renderer (the software one into the host's pixels, or the GLES one into the host's GL
// context); the engine stays free of both.
#include "playnest/playnest.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "base/Clock.h"
#include "base/Log.h"
#include "core/Director.h"
#include "core/Input.h"
#include "core/Scene.h"
#include "host/HostSettings.h"
#include "host/ZipAssetSource.h"
#include "platform/FileUtils.h"
#include "platform/HostBridge.h"
#include "platform/UserDefault.h"
#include "raster/CairoRenderer.h"
#include "raster/RenderDrivers.h"
#ifdef PLAYNEST_HAVE_GLES
#include <GLES2/gl2.h>

#include "gles/GlesContext.h"
#include "gles/GlesRenderer.h"
#endif
#include "shell/AppEntry.h"
#include "common/Util.h"

namespace pn {
class GlesRenderer;
}

struct pn_instance {
    enum class State { Created, Started, Ended };
    State state = State::Created;
    bool background = false;
    std::thread::id thread = std::this_thread::get_id();
    int width = 0, height = 0;
    pn::AppEntry app;
    // PN_RENDERER_PIXELS: the host's rows are drawn by this one.
    std::unique_ptr<pn::CairoRenderer> renderer;
    // PN_RENDERER_GLES: the director's renderer, on the host's context (null otherwise).
    pn::GlesRenderer* gles = nullptr;
    std::unique_ptr<pn::HostBridge> callbackBridge;
    pn::HostBridge* previousBridge = nullptr;  // given back at destroy (the JNI bridge)
};

namespace pn {

namespace {

using State = pn_instance::State;

// The live instance. Handles are compared with it before they are read, so a stale or made-up
// handle is refused without being touched.
std::atomic<pn_instance*> gLive{nullptr};
thread_local std::string gLastError;

constexpr int kMaxSurface = 16384;
constexpr int kMaxTouchId = 1000;

pn_result fail(pn_result code, const char* call, const std::string& why) {
    gLastError = std::string(call) + ": " + why;
    pn::log("host: %s", gLastError.c_str());
    return code;
}

pn_result ok() {
    gLastError.clear();
    return PN_OK;
}

// The checks every main-thread call starts with: the live handle, its thread, its state.
pn_result check(pn_instance* pn, const char* call, bool needStarted = true) {
    if (!pn || pn != gLive.load()) return fail(PN_ERROR_STATE, call, "no live instance");
    if (std::this_thread::get_id() != pn->thread)
        return fail(PN_ERROR_THREAD, call, "not the thread that created the instance");
    if (needStarted && pn->state == State::Created)
        return fail(PN_ERROR_STATE, call, "not started (call pn_start first)");
    if (pn->state == State::Ended) return fail(PN_ERROR_STATE, call, "the library has ended");
    return PN_OK;
}

bool validSize(int w, int h) {
    return w >= 1 && h >= 1 && w <= kMaxSurface && h <= kMaxSurface;
}

std::string withSlash(std::string p) {
    if (!p.empty() && p.back() != '/') p += '/';
    return p;
}

// Delivers the library's host calls to a C function of the host.
class CallbackBridge : public HostBridge {
  public:
    CallbackBridge(pn_host_call_fn fn, void* user) : _fn(fn), _user(user) {}
    bool call(const std::string& hostClass, const std::string& method, const std::string&,
              const std::vector<std::string>& args) override {
        std::vector<const char*> argv;
        for (const auto& a : args)
            argv.push_back(a.c_str());
        _fn(_user, hostClass.c_str(), method.c_str(), argv.data(), static_cast<int>(argv.size()));
        return true;
    }

  private:
    pn_host_call_fn _fn;
    void* _user;
};

#ifdef PLAYNEST_HAVE_GLES
// The framebuffer the host has bound: the one a frame is shown on. The renderer binds its own
// while it draws (render textures may be drawn during a frame's update too).
unsigned hostFramebuffer() {
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    return static_cast<unsigned>(bound);
}

// The GLES renderer of a w x h frame on the context current on this thread, given to the
// director (render textures draw with it too); empty, or why not. The host's framebuffer stays
// bound.
std::string makeGlesRenderer(pn_instance* pn, int w, int h) {
    std::string why;
    if (!gles::adoptCurrentContext(why)) return why;
    unsigned bound = hostFramebuffer();
    std::unique_ptr<GlesRenderer> r = GlesRenderer::create(w, h, Size::ZERO, why);
    glBindFramebuffer(GL_FRAMEBUFFER, bound);
    if (!r) return why;
    pn->gles = r.get();
    Director::getInstance()->setRenderer(std::move(r));
    return {};
}
#else
unsigned hostFramebuffer() {
    return 0;
}
#endif

// The frame's size; the software renderer of the host's rows is made anew at that size, the
// GLES one by the caller.
void resize(pn_instance* pn, int w, int h) {
    pn->width = w;
    pn->height = h;
    AppEntry::setScreenSize(w, h);
    if (!pn->gles) pn->renderer = std::make_unique<CairoRenderer>(w, h);
}

// A setting of the host's table written as another type would be read back as its default.
pn_result checkType(const char* call, const char* key, host::HostSetting::Type type) {
    const host::HostSetting* s = host::findHostSetting(key);
    if (!s || s->type == type) return PN_OK;
    return fail(PN_ERROR_ARGUMENT, call,
                std::string(key) + " is a " + host::typeName(s->type) + " setting");
}

// One stored setting: the handle, the key, its type in the host's table, then the write, flushed
// at once as the library's own writes are.
template <typename Write>
pn_result setSetting(pn_instance* pn, const char* call, const char* key,
                     host::HostSetting::Type type, Write write) {
    if (pn_result r = check(pn, call, false)) return r;
    if (!key || !*key) return fail(PN_ERROR_ARGUMENT, call, "no key");
    if (pn_result r = checkType(call, key, type)) return r;
    auto* ud = UserDefault::getInstance();
    write(ud);
    if (!ud->flush()) return fail(PN_ERROR_IO, call, "the settings store was not written");
    return ok();
}

pn_result checkBuffer(const pn_instance* pn, const char* call, const void* pixels, size_t stride,
                      size_t size) {
    if (!pixels && size != 0) return fail(PN_ERROR_ARGUMENT, call, "a buffer size but no buffer");
    if (pixels && stride < static_cast<size_t>(pn->width) * 4)
        return fail(PN_ERROR_ARGUMENT, call, "stride shorter than a row");
    if (pixels && size / stride < static_cast<size_t>(pn->height))
        return fail(PN_ERROR_ARGUMENT, call, "buffer smaller than stride * height");
    return PN_OK;
}

// The running scene through the software renderer into the host's rows, or through the GLES
// renderer onto the framebuffer bound on the host's context (its surface's, rows from the
// bottom), which the host then shows.
void draw(pn_instance* pn, void* pixels, size_t stride, unsigned framebuffer) {
#ifdef PLAYNEST_HAVE_GLES
    if (pn->gles) {
        renderFrame(*pn->gles, Director::getInstance()->getRunningScene());
        pn->gles->present(framebuffer, pn->width, pn->height);
        return;
    }
#endif
    if (!pixels) return;
    Scene* scene = Director::getInstance()->getRunningScene();
    if (scene) pn->renderer->render(scene);
    Image image = pn->renderer->toImage();
    const size_t row = static_cast<size_t>(image.width) * 4;
    for (int y = 0; y < image.height; ++y)
        std::memcpy(static_cast<unsigned char*>(pixels) + stride * y, image.rgba.data() + row * y,
                    row);
}

// Back to a fresh process, as a new start of the library on a phone would be.
void tearDown() {
    Director::getInstance()->reset();
    AutoreleasePool::drain();
    UserDefault::getInstance()->reset();
    FileUtils::getInstance()->reset();
    Util::resetForTests();
    Clock::setFixed(std::nullopt);
}

}  // namespace

}  // namespace pn

using namespace pn;

extern "C" {

pn_config pn_default_config(void) {
    pn_config c{};
    c.width = 1024;
    c.height = 614;
    c.renderer = PN_RENDERER_PIXELS;
    c.seed_clock_seconds = -1;
    return c;
}

pn_result pn_create(const pn_config* config, pn_instance** out) {
    const char* call = "pn_create";
    if (!out) return fail(PN_ERROR_ARGUMENT, call, "no place for the handle");
    *out = nullptr;
    if (!config) return fail(PN_ERROR_ARGUMENT, call, "no config");
#ifndef PLAYNEST_HAVE_GLES
    if (config->renderer == PN_RENDERER_GLES)
        return fail(PN_ERROR_NOT_BUILT, call, "the GL ES renderer is not part of this build");
#endif
    if (config->renderer != PN_RENDERER_PIXELS && config->renderer != PN_RENDERER_GLES)
        return fail(PN_ERROR_ARGUMENT, call, "unknown renderer");
    if (!config->writable_dir || !*config->writable_dir)
        return fail(PN_ERROR_ARGUMENT, call, "no writable folder");
    if (!config->asset_dir || !*config->asset_dir)
        return fail(PN_ERROR_ARGUMENT, call, "no asset folder");
    if (!validSize(config->width, config->height))
        return fail(PN_ERROR_ARGUMENT, call, "surface size out of range");
    if (gLive.load()) return fail(PN_ERROR_STATE, call, "an instance lives already");

    auto* files = pn::FileUtils::getInstance();
    if (!files->createDirectory(config->writable_dir))
        return fail(PN_ERROR_IO, call, std::string("cannot create ") + config->writable_dir);
    // Absolute, so that the search path below is not joined onto the root a second time.
    std::error_code ec;
    std::string assets =
        withSlash(std::filesystem::absolute(config->asset_dir, ec).lexically_normal().string());
    std::string why;
    if (pn::host::isZipPath(config->asset_dir)) {
        // An app's package: read in place, mounted until pn_destroy.
        assets = pn::host::mountZipAssets(config->asset_dir, why);
        if (assets.empty()) return fail(PN_ERROR_ARGUMENT, call, why);
    } else if (!files->isDirectoryExist(assets + "minigame_assets")) {
        return fail(PN_ERROR_ARGUMENT, call, "no minigame_assets/ in " + assets);
    }

    auto pn = std::make_unique<pn_instance>();
#ifdef PLAYNEST_HAVE_GLES
    if (config->renderer == PN_RENDERER_GLES) {
        why = makeGlesRenderer(pn.get(), config->width, config->height);
        if (!why.empty()) return fail(PN_ERROR_STATE, call, "no GL ES renderer: " + why);
    }
#endif
    files->setDefaultResourceRoot(assets);
    files->addSearchPath(assets + "minigame_assets/");
    files->setWritablePath(config->writable_dir);
    if (config->seed_clock_seconds >= 0)
        pn::Clock::startAt(config->seed_clock_seconds,
                           [] { return pn::Director::getInstance()->getTotalTime(); });
    pn::AssetAudit::clear();
    resize(pn.get(), config->width, config->height);
    pn::Director::getInstance()->setEndHook([p = pn.get()] { p->state = State::Ended; });
    *out = pn.release();
    gLive.store(*out);
    return ok();
}

pn_result pn_set_string(pn_instance* pn, const char* key, const char* value) {
    if (!value) return fail(PN_ERROR_ARGUMENT, "pn_set_string", "no value");
    return setSetting(pn, "pn_set_string", key, pn::host::HostSetting::Type::String,
                      [&](pn::UserDefault* ud) { ud->setStringForKey(key, value); });
}

pn_result pn_set_bool(pn_instance* pn, const char* key, int value) {
    return setSetting(pn, "pn_set_bool", key, pn::host::HostSetting::Type::Bool,
                      [&](pn::UserDefault* ud) { ud->setBoolForKey(key, value != 0); });
}

pn_result pn_set_int(pn_instance* pn, const char* key, int value) {
    return setSetting(pn, "pn_set_int", key, pn::host::HostSetting::Type::Int,
                      [&](pn::UserDefault* ud) { ud->setIntegerForKey(key, value); });
}

pn_result pn_set_host_calls(pn_instance* pn, pn_host_call_fn fn, void* user) {
    if (pn_result r = check(pn, "pn_set_host_calls", false)) return r;
    if (!fn) return fail(PN_ERROR_ARGUMENT, "pn_set_host_calls", "no function");
    if (!pn->callbackBridge) pn->previousBridge = pn::HostBridge::get();
    pn->callbackBridge = std::make_unique<CallbackBridge>(fn, user);
    pn::HostBridge::setInstance(pn->callbackBridge.get());
    return ok();
}

pn_result pn_start(pn_instance* pn) {
    if (pn_result r = check(pn, "pn_start", false)) return r;
    if (pn->state != State::Created) return fail(PN_ERROR_STATE, "pn_start", "started already");
    // Without it the launch and the scenes would fall back to two different keys.
    if (!pn::UserDefault::getInstance()->hasKey(pn::keys::kGameKey))
        return fail(PN_ERROR_STATE, "pn_start", "no gameKey stored (pn_set_string first)");
    pn->state = State::Started;
    pn->app.applicationDidFinishLaunching(true);
    return ok();
}

pn_result pn_resize(pn_instance* pn, int width, int height) {
    if (pn_result r = check(pn, "pn_resize", false)) return r;
    if (!validSize(width, height))
        return fail(PN_ERROR_ARGUMENT, "pn_resize", "surface size out of range");
#ifdef PLAYNEST_HAVE_GLES
    if (pn->gles && (width != pn->width || height != pn->height)) {
        std::string why = makeGlesRenderer(pn, width, height);
        if (!why.empty()) return fail(PN_ERROR_STATE, "pn_resize", "no GL ES renderer: " + why);
    }
#endif
    resize(pn, width, height);
    return ok();
}

pn_result pn_gl_context_changed(pn_instance* pn) {
    const char* call = "pn_gl_context_changed";
    if (pn_result r = check(pn, call, false)) return r;
    if (!pn->gles) return fail(PN_ERROR_STATE, call, "not drawing with PN_RENDERER_GLES");
#ifdef PLAYNEST_HAVE_GLES
    std::string why;
    if (!gles::renewAdoptedContext(why)) return fail(PN_ERROR_STATE, call, why);
#endif
    return ok();
}

pn_result pn_frame(pn_instance* pn, double seconds, void* pixels, size_t stride, size_t size) {
    const char* call = "pn_frame";
    if (pn && pn == gLive.load() && pn->state == State::Ended) return PN_ENDED;
    if (pn_result r = check(pn, call)) return r;
    if (!(seconds >= 0 && seconds <= 1))
        return fail(PN_ERROR_ARGUMENT, call, "seconds not in 0..1");
    if (pn_result r = checkBuffer(pn, call, pixels, stride, size)) return r;
    if (pn->gles && pixels)
        return fail(PN_ERROR_ARGUMENT, call, "a pixel buffer with the GL ES renderer");
    const unsigned framebuffer = pn->gles ? hostFramebuffer() : 0;
    pn::Director::getInstance()->mainLoop(static_cast<float>(seconds));
    if (pn->state == State::Ended) return PN_ENDED;
    draw(pn, pixels, stride, framebuffer);
    return ok();
}

pn_result pn_draw(pn_instance* pn, void* pixels, size_t stride, size_t size) {
    const char* call = "pn_draw";
    if (pn_result r = check(pn, call)) return r;
    if (pn->gles && pixels)
        return fail(PN_ERROR_ARGUMENT, call, "a pixel buffer with the GL ES renderer");
    if (!pn->gles && !pixels) return fail(PN_ERROR_ARGUMENT, call, "no buffer");
    if (pn_result r = checkBuffer(pn, call, pixels, stride, size)) return r;
    draw(pn, pixels, stride, pn->gles ? hostFramebuffer() : 0);
    return ok();
}

pn_result pn_touch(pn_instance* pn, int phase, int id, float x, float y) {
    const char* call = "pn_touch";
    if (pn_result r = check(pn, call)) return r;
    if (pn->background) return fail(PN_ERROR_STATE, call, "the app is in the background");
    if (id < 0 || id > kMaxTouchId) return fail(PN_ERROR_ARGUMENT, call, "touch id not in 0..1000");
    if (!(x >= 0 && y >= 0 && x <= pn->width && y <= pn->height))
        return fail(PN_ERROR_ARGUMENT, call, "point outside the surface");
    auto* director = pn::Director::getInstance();
    pn::Vec2 at = director->convertFrameToDesign(pn::Vec2(x, y));
    auto* events = director->getEventDispatcher();
    switch (phase) {
        case PN_TOUCH_BEGAN:
            events->touchBegan(id, at);
            break;
        case PN_TOUCH_MOVED:
            events->touchMoved(id, at);
            break;
        case PN_TOUCH_ENDED:
            events->touchEnded(id, at);
            break;
        case PN_TOUCH_CANCELLED:
            events->touchCancelled(id, at);
            break;
        default:
            return fail(PN_ERROR_ARGUMENT, call, "unknown phase");
    }
    return ok();
}

pn_result pn_back(pn_instance* pn) {
    if (pn_result r = check(pn, "pn_back")) return r;
    if (pn->background) return fail(PN_ERROR_STATE, "pn_back", "the app is in the background");
    auto* events = pn::Director::getInstance()->getEventDispatcher();
    events->keyPressed(pn::KeyCode::KEY_BACK);
    events->keyReleased(pn::KeyCode::KEY_BACK);
    return ok();
}

pn_result pn_background(pn_instance* pn) {
    if (pn_result r = check(pn, "pn_background")) return r;
    if (pn->background) return fail(PN_ERROR_STATE, "pn_background", "in the background already");
    pn->background = true;
    pn->app.applicationDidEnterBackground();
    return ok();
}

pn_result pn_foreground(pn_instance* pn) {
    if (pn_result r = check(pn, "pn_foreground")) return r;
    if (!pn->background) return fail(PN_ERROR_STATE, "pn_foreground", "not in the background");
    pn->background = false;
    pn->app.applicationWillEnterForeground();
    return ok();
}

pn_result pn_video_ended(pn_instance* pn) {
    // Any thread: only the handle is compared; the report waits in the main thread's queue.
    if (!pn || pn != gLive.load())
        return fail(PN_ERROR_STATE, "pn_video_ended", "no live instance");
    pn::HostBridge::nativeCppEndVideo();
    return ok();
}

pn_result pn_destroy(pn_instance* pn) {
    if (!pn || pn != gLive.load()) return fail(PN_ERROR_STATE, "pn_destroy", "no live instance");
    if (std::this_thread::get_id() != pn->thread)
        return fail(PN_ERROR_THREAD, "pn_destroy", "not the thread that created the instance");
    gLive.store(nullptr);
    if (pn->callbackBridge) pn::HostBridge::setInstance(pn->previousBridge);
    pn->renderer.reset();
    tearDown();
    // The GLES renderer goes last (the scenes' textures went first), on the host's context; the
    // next instance starts from the default renderer again.
    if (pn->gles) Director::getInstance()->setRenderer(nullptr);
    delete pn;
    return ok();
}

const char* pn_last_error(void) {
    return gLastError.c_str();
}

const char* pn_version(void) {
    return PLAYNEST_VERSION_STRING;
}

}  // extern "C"
