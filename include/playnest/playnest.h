/* The host API: what an app (or any other host) calls to run the library in a view of its own.
 *
 * A launch, in order:
 *   pn_create()                       the writable folder, the assets and the surface size
 *   pn_set_string() / pn_set_bool()   the settings the host writes ("gameKey", "isSever", ...)
 *   pn_start()                        the library launches and shows its first scene
 *   pn_frame() each vsync             one frame of the elapsed time, drawn into the renderer
 *   pn_touch(), pn_back()             input between frames
 *   pn_background(), pn_foreground()  the app leaves and returns to the screen
 *   pn_video_ended()                  the video the library asked for has ended
 *   pn_destroy()                      when pn_frame() returned PN_ENDED, or the host closes
 *
 * Threading. One library instance lives at a time. Every call but pn_video_ended(),
 * pn_last_error() and pn_version() must come from the thread that called pn_create() (the
 * library's main thread; on a phone, the GL thread); a call from another thread is refused with
 * PN_ERROR_THREAD. pn_video_ended() may come from any thread: it is queued and runs at the start
 * of the next frame. The host methods the library calls back (stop music, video view,
 * analytics) run on the main thread, inside pn_frame(), pn_touch() or pn_back().
 *
 * Errors. No call crashes or throws on bad input: each returns PN_OK or an error code, and
 * pn_last_error() gives the calling thread's message for the last error. A call in the wrong
 * state (a frame before pn_start(), a touch after pn_destroy(), a handle that is not the live
 * one) is refused with PN_ERROR_STATE and written to the library's log. A handle is never read
 * after pn_destroy(), so passing a stale one is safe.
 *
 * Coordinates. Touches are in surface pixels, origin at the top left, as a view reports them.
 * The library's design area (1024 x 614 points) is stretched to the surface on each axis. */
#ifndef PLAYNEST_PLAYNEST_H
#define PLAYNEST_PLAYNEST_H

#include <stddef.h>

#include "playnest/version.h"

#if defined(_WIN32)
#define PN_API __declspec(dllexport)
#else
#define PN_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum pn_result {
    PN_OK = 0,
    /* pn_frame(): the library has finished (the child left the content); destroy it. */
    PN_ENDED = 1,
    PN_ERROR_ARGUMENT = -1,  /* a null or out-of-range argument */
    PN_ERROR_STATE = -2,     /* the call does not fit the instance's state (logged) */
    PN_ERROR_THREAD = -3,    /* not the thread that created the instance */
    PN_ERROR_NOT_BUILT = -4, /* the renderer asked for is not part of this build */
    PN_ERROR_IO = -5         /* a folder cannot be created or written */
} pn_result;

/* Where a frame is drawn. */
typedef enum pn_renderer {
    /* The software renderer into a pixel buffer the host owns and passes to every pn_frame():
     * 8-bit RGBA bytes, straight alpha, rows from the top, `stride` bytes apart. */
    PN_RENDERER_PIXELS = 0,
    /* The GPU renderer on the host's OpenGL ES 2 (or 3) context, current on the main thread from
     * pn_create() to pn_destroy() (and at every call between). pn_frame() and pn_draw() take no
     * buffer: they draw onto the framebuffer bound when they are called (the surface's, 0) at
     * the surface's size; the host swaps it. A context the host makes anew (after a loss) is
     * announced with pn_gl_context_changed(); the library's GL objects are made again in it.
     * pn_create()
     * answers PN_ERROR_STATE when no OpenGL ES context is current, PN_ERROR_NOT_BUILT when the
     * library was built without this renderer. */
    PN_RENDERER_GLES = 1
} pn_renderer;

typedef enum pn_touch_phase {
    PN_TOUCH_BEGAN = 0,
    PN_TOUCH_MOVED = 1,
    PN_TOUCH_ENDED = 2,
    PN_TOUCH_CANCELLED = 3
} pn_touch_phase;

typedef struct pn_config {
    /* The app's private writable folder: downloads and the settings store. Created when
     * missing. Required. */
    const char* writable_dir;
    /* The bundled assets: a folder that holds "minigame_assets/", or a zip archive (a path
     * ending in ".zip", such as the app's own package) that holds it, read in place. Required. */
    const char* asset_dir;
    /* The surface in pixels, each 1 to 16384. */
    int width, height;
    /* A pn_renderer. The enums' values travel as int, so that any number a host passes is a
     * value the library can refuse rather than one it cannot hold. */
    int renderer;
    /* When 0 or more, the clock the scenes seed their random numbers from starts at these
     * seconds and advances with game time, as the player's --seed does: a run repeats exactly
     * (tests, recorded demos) while each round still draws anew. -1: the real clock. */
    long seed_clock_seconds;
} pn_config;

typedef struct pn_instance pn_instance;

/* A config with the defaults: PN_RENDERER_PIXELS, the real clock, no folders, 1024 x 614. */
PN_API pn_config pn_default_config(void);

/* Makes the one instance. Fails with PN_ERROR_STATE while another one lives. */
PN_API pn_result pn_create(const pn_config* config, pn_instance** out);
/* Writes a stored setting (and flushes the store); before or after pn_start(). The settings a
 * host writes and their types are listed in docs/host-integration.md; one of them written as
 * another type is refused with PN_ERROR_ARGUMENT. */
PN_API pn_result pn_set_string(pn_instance* pn, const char* key, const char* value);
PN_API pn_result pn_set_bool(pn_instance* pn, const char* key, int value);
PN_API pn_result pn_set_int(pn_instance* pn, const char* key, int value);
/* Host methods for a host without a JVM: every call the library makes to the host
 * ("MiniGameActivity" stopMusicJni and makeVideoView, "AppActivity" sendAnalasticJni) goes to
 * `fn` on the main thread, with its string arguments. A JVM host needs none: the library calls
 * its Java classes itself. Set before pn_start(). */
typedef void (*pn_host_call_fn)(void* user, const char* host_class, const char* method,
                                const char* const* args, int arg_count);
PN_API pn_result pn_set_host_calls(pn_instance* pn, pn_host_call_fn fn, void* user);
/* Launches: reads "gameKey" and the other settings and runs the loading scene. Once. Refused
 * with PN_ERROR_STATE while no "gameKey" is stored. */
PN_API pn_result pn_start(pn_instance* pn);
/* The surface changed size (rotation, split screen). */
PN_API pn_result pn_resize(pn_instance* pn, int width, int height);
/* PN_RENDERER_GLES: the host made a new GL ES context current in place of the one it had, after
 * the system dropped the old one (on a phone: each surface-created callback after the first).
 * The library forgets the objects it made in the old context (they went with it) and makes them
 * again in this one at the next frame. The library also notices a context whose handle differs
 * from the old one's by itself, but a new context may reuse the old handle: call this whenever
 * the context is new. Refused with PN_ERROR_STATE for PN_RENDERER_PIXELS or when no OpenGL ES
 * context is current. */
PN_API pn_result pn_gl_context_changed(pn_instance* pn);
/* Runs one frame of `seconds` elapsed (0 to 1) and draws it. With PN_RENDERER_PIXELS,
 * `pixels` is the host's buffer of `size` bytes, at least stride * height, with
 * stride >= 4 * width; pixels null and size 0 run the frame without drawing. Returns PN_ENDED
 * once the library has finished (the frame is not run then). */
PN_API pn_result pn_frame(pn_instance* pn, double seconds, void* pixels, size_t stride,
                          size_t size);
/* Draws the current picture again without running a frame (a redraw the surface asks for, a
 * screenshot between frames); the same buffer rules as pn_frame(). */
PN_API pn_result pn_draw(pn_instance* pn, void* pixels, size_t stride, size_t size);
/* A finger: `id` is the host's pointer id (0 to 1000), x and y in surface pixels. */
/* `phase`: a pn_touch_phase. */
PN_API pn_result pn_touch(pn_instance* pn, int phase, int id, float x, float y);
/* The back key, pressed and released. */
PN_API pn_result pn_back(pn_instance* pn);
PN_API pn_result pn_background(pn_instance* pn);
PN_API pn_result pn_foreground(pn_instance* pn);
/* The video of the host method makeVideoView has ended. Any thread. */
PN_API pn_result pn_video_ended(pn_instance* pn);
/* Tears the library down; afterwards pn_create() may make a new instance. */
PN_API pn_result pn_destroy(pn_instance* pn);

/* The calling thread's message for its last error ("" when none). */
PN_API const char* pn_last_error(void);
/* PLAYNEST_VERSION_STRING of the library that is loaded (which may differ from the header). */
PN_API const char* pn_version(void);

#ifdef __cplusplus
}
#endif

#endif
