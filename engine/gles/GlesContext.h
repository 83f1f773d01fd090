// The OpenGL ES context the GLES renderer draws with. Headless: EGL on Mesa's surfaceless
// platform, no display and no window surface; every target, the frame included, is a
// framebuffer object, so snapshots read pixels from it. One context serves the process and
// is made on first use; later renderers share it (and its compiled programs).
#pragma once

#include <string>

namespace pn::gles {

class Programs;

struct Context {
    // GL's limits, read once.
    int maxTextureSize = 0;
    // The programs compiled for this context (made by the first renderer).
    Programs* programs = nullptr;
};

// The process's context, made current; null with the reason in `why` when none can be had.
// A failure is remembered: later calls fail at once with the same reason.
Context* headlessContext(std::string& why);

// Tests: while on, asking for the context asks EGL for a platform that does not exist, so it
// fails as on a machine without Mesa; a context already made stays for later.
void failContextForTest(bool fail);

}  // namespace pn::gles
