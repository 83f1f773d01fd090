#include "gles/GlesContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace pn::gles {

namespace {

struct State {
    bool tried = false;
    bool failForTest = false;
    std::string failure;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    Context gl;
    int driverMaxTextureSize = 0;
};

// Enough samples that an edge pixel's coverage is within a few levels of the exact one.
constexpr int kSamples = 16;

State& state() {
    static State s;
    return s;
}

std::string eglError(const char* call) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s failed (EGL error 0x%04x)", call,
                  static_cast<unsigned>(eglGetError()));
    return buf;
}

bool hasExtension(const char* list, const char* name) {
    if (!list) return false;
    size_t n = std::strlen(name);
    for (const char* p = std::strstr(list, name); p; p = std::strstr(p + n, name))
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

// GL's limits of the current context into `s`.
void readLimits(State& s) {
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &s.driverMaxTextureSize);
    s.gl.maxTextureSize = s.driverMaxTextureSize;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (version && std::strncmp(version, "OpenGL ES 3", 11) == 0) {
        GLint most = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &most);
        s.gl.samples = std::min(most, kSamples);
    }
}

// Makes the context; empty on success, else why not.
std::string makeContext(State& s, EGLenum platform) {
    const char* clientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(clientExts, "EGL_MESA_platform_surfaceless"))
        return "EGL has no surfaceless platform";
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return "EGL has no eglGetPlatformDisplayEXT";
    s.display = getPlatformDisplay(platform, EGL_DEFAULT_DISPLAY, nullptr);
    if (s.display == EGL_NO_DISPLAY) return eglError("eglGetPlatformDisplayEXT");
    if (!eglInitialize(s.display, nullptr, nullptr)) {
        std::string why = eglError("eglInitialize");
        s.display = EGL_NO_DISPLAY;
        return why;
    }
    if (!hasExtension(eglQueryString(s.display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context"))
        return "EGL cannot make a context current without a surface";
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return eglError("eglBindAPI");
    // No surface is ever made (the default asks for window surfaces).
    const EGLint want[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                           EGL_RED_SIZE,     8, EGL_GREEN_SIZE,      8,
                           EGL_BLUE_SIZE,    8, EGL_ALPHA_SIZE,      8,
                           EGL_NONE};
    EGLConfig config = nullptr;
    EGLint found = 0;
    if (!eglChooseConfig(s.display, want, &config, 1, &found) || found < 1)
        return "EGL offers no OpenGL ES 2 configuration";
    const EGLint attrs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    s.context = eglCreateContext(s.display, config, EGL_NO_CONTEXT, attrs);
    if (s.context == EGL_NO_CONTEXT) return eglError("eglCreateContext");
    if (!eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, s.context))
        return eglError("eglMakeCurrent");
    readLimits(s);
    return {};
}

}  // namespace

Context* headlessContext(std::string& why) {
    State& s = state();
    if (s.failForTest) {
        // An unknown platform number: EGL refuses it as on a machine without Mesa. The
        // context already made (if any) stays for the tests that follow.
        State probe;
        why = "no OpenGL ES context: " + makeContext(probe, 0x7fff);
        return nullptr;
    }
    if (!s.tried) {
        s.tried = true;
        s.failure = makeContext(s, EGL_PLATFORM_SURFACELESS_MESA);
        if (!s.failure.empty() && s.display != EGL_NO_DISPLAY) {
            if (s.context != EGL_NO_CONTEXT) eglDestroyContext(s.display, s.context);
            eglTerminate(s.display);
            s.display = EGL_NO_DISPLAY;
            s.context = EGL_NO_CONTEXT;
        }
    }
    if (!s.failure.empty()) {
        why = "no OpenGL ES context: " + s.failure;
        return nullptr;
    }
    return &s.gl;
}

Context* adoptCurrentContext(std::string& why) {
    State& s = state();
    if (s.tried) {
        why = s.failure.empty() ? "the process draws with an OpenGL ES context of its own already"
                                : "no OpenGL ES context: " + s.failure;
        return nullptr;
    }
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version || std::strncmp(version, "OpenGL ES", 9) != 0) {
        why = version ? std::string("the current context is not OpenGL ES: ") + version
                      : "no OpenGL ES context is current on this thread";
        return nullptr;
    }
    s.tried = true;
    readLimits(s);
    return &s.gl;
}

void failContextForTest(bool fail) {
    state().failForTest = fail;
}

}  // namespace pn::gles

namespace pn::gles {

void limitTextureSizeForTest(int size) {
    State& s = state();
    s.gl.maxTextureSize = size > 0 ? size : s.driverMaxTextureSize;
}

}  // namespace pn::gles
