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
    // Samples a pixel of a target has (ES 3: multisampled buffers resolved into the texture,
    // so edges are covered as the software renderer covers them); 0 on ES 2: aliased edges.
    int samples = 0;
    // The programs compiled for this context (made by the first renderer).
    Programs* programs = nullptr;
};

// The process's context, made current; null with the reason in `why` when none can be had.
// A failure is remembered: later calls fail at once with the same reason. After
// adoptCurrentContext it is the adopted one.
Context* headlessContext(std::string& why);

// A context someone else made and made current on the calling thread (a window's, a host
// app's surface) becomes the process's context instead of the surfaceless one: renderers draw
// into framebuffer objects of it as headless, and GlesRenderer::present copies the frame onto
// the framebuffer the context shows. Null with the reason in `why` when no OpenGL ES context is
// current, or the process has made its own context already.
Context* adoptCurrentContext(std::string& why);

// Tests: while on, asking for the context asks EGL for a platform that does not exist, so it
// fails as on a machine without Mesa; a context already made stays for later.
void failContextForTest(bool fail);

// Tests: the renderer acts as if the driver's largest texture side were `size` (0: the
// driver's own), as a phone's driver with a smaller limit.
void limitTextureSizeForTest(int size);

}  // namespace pn::gles
