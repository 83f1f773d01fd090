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
    // Counts the contexts made after one was lost; see contextGeneration.
    unsigned long generation = 0;
};

// The process's context, made current; null with the reason in `why` when none can be had.
// A failure to make the display is remembered: later calls fail at once with the same reason;
// a context lost (see keepCurrent) that could not be made again is tried again. After
// adoptCurrentContext it is the adopted one.
Context* headlessContext(std::string& why);

// A context someone else made and made current on the calling thread (a window's, a host
// app's surface) becomes the process's context instead of the surfaceless one: renderers draw
// into framebuffer objects of it as headless, and GlesRenderer::present copies the frame onto
// the framebuffer the context shows. Null with the reason in `why` when no OpenGL ES context is
// current, or the process has made its own context already. Its owner keeps it current; when
// another context is current at a frame, the renderer draws in that one (see keepCurrent).
Context* adoptCurrentContext(std::string& why);

// The owner of the adopted context made a new one current in its place (after the system
// dropped the old one). Its handle may be the old one's, so only the owner can tell: the old
// context's objects are forgotten and made again in this one. False, with the reason in `why`,
// when no context was adopted or none is current.
bool renewAdoptedContext(std::string& why);

// Whether the context can still draw, checked before each frame. A context is lost when the
// driver resets it (where it reports resets) or when it is no longer there (destroyed under the
// process, EGL_CONTEXT_LOST: a phone's driver drops it when the app goes to the background).
// Then one log line, and a new context is made current: every GL object of the old one is gone,
// so contextGeneration() changes and what holds one forgets it (textures upload again when next
// drawn, programs compile again). False, with the reason in `why`, when there is no context and
// no new one can be made: the owner draws with the software renderer.
bool keepCurrent(std::string& why);

// The number of the context GL objects made now belong to; an object made under another
// number belongs to a lost context and must not be deleted (its name may be a new object's).
unsigned long contextGeneration();

// Tests: while on, asking for the context asks EGL for a platform that does not exist, so it
// fails as on a machine without Mesa; a context already made stays for later, but one lost
// is not made again.
void failContextForTest(bool fail);

// Tests: the renderer acts as if the driver's largest texture side were `size` (0: the
// driver's own), as a phone's driver with a smaller limit.
void limitTextureSizeForTest(int size);

}  // namespace pn::gles
