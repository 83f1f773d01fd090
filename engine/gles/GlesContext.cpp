#include "gles/GlesContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/Log.h"

namespace pn::gles {

namespace {

struct State {
    bool tried = false;
    bool failForTest = false;
    std::string failure;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLConfig config = nullptr;
    bool robustContexts = false;  // EGL can ask for a context that reports a reset
    // The reset status of a context that reports one; null when it does not.
    GLenum (*resetStatus)() = nullptr;
    Context gl;
    int driverMaxTextureSize = 0;
    // The context is someone else's (a window's, a host app's): see adoptCurrentContext.
    bool adopted = false;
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

std::string newContext(State& s);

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

// Makes the display and the context; empty on success, else why not.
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
    EGLint found = 0;
    if (!eglChooseConfig(s.display, want, &s.config, 1, &found) || found < 1)
        return "EGL offers no OpenGL ES 2 configuration";
    s.robustContexts = hasExtension(eglQueryString(s.display, EGL_EXTENSIONS),
                                    "EGL_EXT_create_context_robustness");
    return newContext(s);
}

// Makes a context on the display made and makes it current; empty on success, else why not.
std::string newContext(State& s) {
    // A context that tells of a reset (a phone's driver drops it when the app goes to the
    // background), where EGL can make one; else a plain one.
    const EGLint robust[] = {EGL_CONTEXT_CLIENT_VERSION, 2,
                             EGL_CONTEXT_OPENGL_RESET_NOTIFICATION_STRATEGY_EXT,
                             EGL_LOSE_CONTEXT_ON_RESET_EXT, EGL_NONE};
    const EGLint plain[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    bool robustMade = false;
    s.context = EGL_NO_CONTEXT;
    if (s.robustContexts) {
        s.context = eglCreateContext(s.display, s.config, EGL_NO_CONTEXT, robust);
        robustMade = s.context != EGL_NO_CONTEXT;
    }
    if (s.context == EGL_NO_CONTEXT)
        s.context = eglCreateContext(s.display, s.config, EGL_NO_CONTEXT, plain);
    if (s.context == EGL_NO_CONTEXT) return eglError("eglCreateContext");
    if (!eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, s.context))
        return eglError("eglMakeCurrent");
    s.resetStatus = nullptr;
    const char* glExts = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    for (const char* name : {"GL_KHR_robustness", "GL_EXT_robustness"})
        if (robustMade && !s.resetStatus && hasExtension(glExts, name))
            s.resetStatus = reinterpret_cast<GLenum (*)()>(eglGetProcAddress(
                std::strcmp(name, "GL_KHR_robustness") == 0 ? "glGetGraphicsResetStatusKHR"
                                                            : "glGetGraphicsResetStatusEXT"));
    readLimits(s);
    return {};
}

// Why the context can no longer draw; empty while it can (made current again when another
// context was current).
std::string lostBecause(State& s) {
    if (s.resetStatus) {
        GLenum status = s.resetStatus();
        if (status != GL_NO_ERROR) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "the driver reset it (0x%04x)", status);
            return buf;
        }
    }
    if (eglGetCurrentContext() == s.context) return {};
    if (eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, s.context)) return {};
    return eglError("eglMakeCurrent");  // EGL_CONTEXT_LOST, or a context destroyed under us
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
    // A context lost that could not be made again is tried again for each new renderer.
    if (!s.failure.empty() && s.display != EGL_NO_DISPLAY) {
        s.failure = newContext(s);
        if (!s.failure.empty() && s.context != EGL_NO_CONTEXT) {
            eglDestroyContext(s.display, s.context);
            s.context = EGL_NO_CONTEXT;
        }
    }
    if (!keepCurrent(why)) return nullptr;
    return &s.gl;
}

// The adopted context is now the one current on the thread: the objects of the old one went
// with it, so whoever holds one sees the generation change and forgets it.
void renew(State& s, const char* because) {
    s.context = eglGetCurrentContext();
    s.display = eglGetCurrentDisplay();
    s.gl.programs = nullptr;
    ++s.gl.generation;
    readLimits(s);
    log("GlesRenderer: %s; drawing goes on in it, textures upload again and programs compile "
        "again",
        because);
}

// An adopted context is its owner's to make and to lose: what is current on the thread is what
// the renderer draws with. Another context there means the owner made a new one (a host app
// gets a new surface and context after the background), so the objects of the old one are gone.
bool keepAdopted(State& s, std::string& why) {
    EGLContext now = eglGetCurrentContext();
    if (now == s.context) return true;  // also when the owner's context is not EGL's
    if (now == EGL_NO_CONTEXT) {
        why = "no OpenGL ES context is current on this thread";
        return false;
    }
    renew(s, "another OpenGL ES context is current");
    return true;
}

// Why the current context cannot be adopted; empty when it can.
std::string notAdoptable() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version) return "no OpenGL ES context is current on this thread";
    if (std::strncmp(version, "OpenGL ES", 9) != 0)
        return std::string("the current context is not OpenGL ES: ") + version;
    return {};
}

bool keepCurrent(std::string& why) {
    State& s = state();
    if (s.adopted) return keepAdopted(s, why);
    if (!s.failure.empty() || !s.tried) {
        why = "no OpenGL ES context: " + (s.tried ? s.failure : std::string("none made"));
        return false;
    }
    std::string lost = lostBecause(s);
    if (lost.empty()) return true;
    // Every object of the old context went with it: whoever holds one sees the generation
    // change and forgets it.
    eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(s.display, s.context);  // refused when already gone: nothing to free
    eglGetError();
    s.context = EGL_NO_CONTEXT;
    s.gl.programs = nullptr;
    ++s.gl.generation;
    s.failure = s.failForTest ? "EGL refuses every context (a test)" : newContext(s);
    if (!s.failure.empty()) {
        if (s.context != EGL_NO_CONTEXT) eglDestroyContext(s.display, s.context);
        s.context = EGL_NO_CONTEXT;
        eglMakeCurrent(s.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        log("GlesRenderer: the OpenGL ES context was lost (%s) and no new one can be made (%s); "
            "nothing more is drawn",
            lost.c_str(), s.failure.c_str());
        why = "no OpenGL ES context: " + s.failure;
        return false;
    }
    log("GlesRenderer: the OpenGL ES context was lost (%s); drawing goes on in a new one, "
        "textures upload again and programs compile again",
        lost.c_str());
    return true;
}

unsigned long contextGeneration() {
    return state().gl.generation;
}

Context* adoptCurrentContext(std::string& why) {
    State& s = state();
    // Adopted before (an earlier instance of the host API): the context current now is a new
    // owner's, even with the old one's handle.
    if (s.adopted) return renewAdoptedContext(why) ? &s.gl : nullptr;
    if (s.tried) {
        why = s.failure.empty() ? "the process draws with an OpenGL ES context of its own already"
                                : "no OpenGL ES context: " + s.failure;
        return nullptr;
    }
    why = notAdoptable();
    if (!why.empty()) return nullptr;
    s.tried = true;
    s.adopted = true;
    s.context = eglGetCurrentContext();
    s.display = eglGetCurrentDisplay();
    readLimits(s);
    return &s.gl;
}

bool renewAdoptedContext(std::string& why) {
    State& s = state();
    if (!s.adopted) {
        why = "the process draws with no OpenGL ES context of its owner's";
        return false;
    }
    why = notAdoptable();
    if (!why.empty()) return false;
    renew(s, "its owner made a new OpenGL ES context current");
    return true;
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
