/*
 * Keeps a GL copy of each texture's pixels in a slot hung on the texture itself, and builds the
 * framebuffers that let the same texture be drawn into. Drawing goes through textureFor, which
 * finds or makes the slot, uploads when the version has moved on and leaves the texture bound.
 * targetFor runs that path first and then adds framebuffers of the uploaded size. Pixels come back
 * through readBack, which reads the plain framebuffer, so multisampled drawing has to be resolved
 * into it beforehand. Each slot carries the context generation it was made in, and GL names of an
 * older generation are dropped without GL calls.
 */
#include "gles/GlesTextures.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <vector>

#include "base/Log.h"
#include "gles/GlesContext.h"

namespace pn::gles {

namespace {

// Its address is the key, not its value; slotKey hands the same address to other code.
const char kSlot = 0;

// The texture's pixels as RGBA bytes: as they are, or rearranged into `scratch`.
const uint8_t* rgbaOf(const Texture2D* texture, std::vector<uint8_t>& scratch) {
    // The result points into the texture's own pixels or into `scratch`, so both must stay alive
    // and unchanged until GL has copied them.
    const uint8_t* px = texture->getPixels();
    if (texture->getPixelLayout() == PixelLayout::RGBA) return px;
    size_t n = static_cast<size_t>(texture->getPixelsWide()) * texture->getPixelsHigh();
    scratch.resize(n * 4);
    for (size_t i = 0; i < n; ++i) {
        Color4B c = Texture2D::loadPixel(px + i * 4, texture->getPixelLayout());
        Texture2D::storePixel(&scratch[i * 4], c, PixelLayout::RGBA);
    }
    return scratch.data();
}

// Sets the parameters on whichever texture is bound, so the slot's texture must be bound first.
// The choice is recorded so that textureFor can skip the GL calls while it stays the same.
void setFilter(TextureSlot& slot, bool antiAlias) {
    GLint f = antiAlias ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    slot.antiAlias = antiAlias;
}

TextureSlot* slotOf(Texture2D* texture) {
    auto* slot = static_cast<TextureSlot*>(texture->getBackendData(&kSlot));
    if (!slot || !slot->current()) {  // a slot of a lost context: its objects are gone
        auto made = std::make_unique<TextureSlot>();
        made->generation = contextGeneration();
        // The raw pointer is taken before the move: the texture then owns the slot, and moving the
        // unique_ptr leaves the object where it is.
        slot = made.get();
        texture->setBackendData(&kSlot, std::move(made));
    }
    return slot;
}

// `rgba` (w x h) shrunk to tw x th, each side no longer than before: each texel the mean of
// the whole pixels that fall to it, premultiplied as they are (so edges do not darken).
void shrink(const uint8_t* rgba, int w, int h, int tw, int th, std::vector<uint8_t>& out) {
    out.assign(static_cast<size_t>(tw) * th * 4, 0);
    std::vector<uint32_t> sums(static_cast<size_t>(tw) * 4);
    std::vector<uint32_t> counts(static_cast<size_t>(tw));
    int y = 0;
    for (int ty = 0; ty < th; ++ty) {
        std::fill(sums.begin(), sums.end(), 0u);
        std::fill(counts.begin(), counts.end(), 0u);
        // `y` is not reset between output rows. The mapping y * th / h never decreases and, as th
        // <= h, skips no row, so one pass over the source serves them all.
        for (; y < h && static_cast<int64_t>(y) * th / h == ty; ++y) {
            const uint8_t* row = rgba + static_cast<size_t>(y) * w * 4;
            for (int x = 0; x < w; ++x) {
                // With w = 5 and tw = 2, columns 0 to 2 go to texel 0 and columns 3 and 4 to texel
                // 1, which is why the counts are kept per column. The 64-bit product keeps x * tw
                // from overflowing.
                auto tx = static_cast<size_t>(static_cast<int64_t>(x) * tw / w);
                for (size_t c = 0; c < 4; ++c)
                    sums[tx * 4 + c] += row[static_cast<size_t>(x) * 4 + c];
                ++counts[tx];
            }
        }
        uint8_t* dst = &out[static_cast<size_t>(ty) * tw * 4];
        for (size_t i = 0; i < sums.size(); ++i) {
            uint32_t n = counts[i / 4];
            // Adding n / 2 rounds to nearest: a sum of 10 over 4 pixels gives (10 + 2) / 4 = 3,
            // where plain division would give 2.
            dst[i] = static_cast<uint8_t>(n ? (sums[i] + n / 2) / n : 0);
        }
    }
}

// Brings the slot's GL texture up to the texture's version; false when it cannot hold it.
// A texture larger than the driver allows is uploaded shrunk to fit (one log line for the
// texture): drawn in its place and size, only blurrier. Texture coordinates are fractions of
// the image, so nothing else changes; a render target draws at the smaller size and is read
// back scaled up.
bool upload(Texture2D* texture, TextureSlot& slot, int maxSize, UploadCounters& counters) {
    unsigned long version = texture->getVersion();
    int w = texture->getPixelsWide(), h = texture->getPixelsHigh();
    // An unchanged version costs no GL call and binds nothing, so textureFor does the binding
    // itself.
    if (slot.version == version) return slot.id != 0;
    slot.version = version;
    if (w <= 0 || h <= 0 || maxSize <= 0) return false;
    // Each side is clamped by itself: 5000 x 1000 with a maximum of 4096 becomes 4096 x 1000.
    int tw = std::min(w, maxSize), th = std::min(h, maxSize);
    // The flag lives in the slot, so a slot made anew after a context loss logs once more.
    if ((tw != w || th != h) && !slot.tooLarge) {
        slot.tooLarge = true;
        log("GlesRenderer: texture \"%s\" of %d x %d is larger than the driver's maximum of %d; "
            "drawn from a copy shrunk to %d x %d",
            texture->getPath().c_str(), w, h, maxSize, tw, th);
    }
    if (!slot.id) glGenTextures(1, &slot.id);
    glBindTexture(GL_TEXTURE_2D, slot.id);
    std::vector<uint8_t> scratch, shrunk;
    const uint8_t* rgba = rgbaOf(texture, scratch);
    if (tw != w || th != h) {
        shrink(rgba, w, h, tw, th, shrunk);
        rgba = shrunk.data();
        // From here on w and h are the GL size. The slot and the byte counter record that size,
        // not the texture's own.
        w = tw, h = th;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The same size reuses the existing storage, so framebuffers attached to the texture stay
    // usable. A new slot has width and height 0 and therefore takes the glTexImage2D path.
    if (slot.width == w && slot.height == h)
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    if (slot.width != w || slot.height != h) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        setFilter(slot, texture->isAntiAlias());
        slot.dropFramebuffers();  // they have the old size
    }
    slot.width = w, slot.height = h;
    ++counters.uploads;
    counters.bytes += static_cast<unsigned long>(w) * h * 4;
    return true;
}

}  // namespace

const void* slotKey() {
    return &kSlot;
}

bool TextureSlot::current() const {
    return generation == contextGeneration();
}

void TextureSlot::dropFramebuffers() {
    // After a loss these numbers may name unrelated objects in the new context, so deleting them
    // could destroy something still in use.
    if (!current()) return;
    for (unsigned* f : {&framebuffer, &msFramebuffer})
        if (*f) glDeleteFramebuffers(1, f);
    for (unsigned* b : {&stencil, &msColor, &msStencil})
        if (*b) glDeleteRenderbuffers(1, b);
    // Zero marks them as not made, which is what targetFor tests before building them again.
    framebuffer = stencil = msFramebuffer = msColor = msStencil = 0;
}

TextureSlot::~TextureSlot() {
    if (!current()) return;
    dropFramebuffers();
    if (id) glDeleteTextures(1, &id);
}

void TextureSlot::readBack(const Texture2D& texture, uint8_t* pixels) {
    int w = texture.getPixelsWide(), h = texture.getPixelsHigh();
    // `pixels` is left untouched when there is no framebuffer, when its context is gone, or when
    // the texture is now smaller than what was drawn.
    if (!framebuffer || !current() || w < width || h < height) return;
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (w == width && h == height) {
        readPixels(width, height, pixels, texture.getPixelLayout());
    } else {
        // Drawn shrunk (larger than the driver allows): each pixel from the one it shrank to.
        std::vector<uint8_t> small(static_cast<size_t>(width) * height * 4);
        readPixels(width, height, small.data(), texture.getPixelLayout());
        for (int y = 0; y < h; ++y) {
            // With 4096 rows drawn as 2048, rows 0 and 1 both copy row 0, and rows 4094 and 4095
            // copy row 2047.
            auto sy = static_cast<size_t>(static_cast<int64_t>(y) * height / h);
            for (int x = 0; x < w; ++x) {
                auto sx = static_cast<size_t>(static_cast<int64_t>(x) * width / w);
                std::copy_n(&small[(sy * width + sx) * 4], 4,
                            pixels + (static_cast<size_t>(y) * w + x) * 4);
            }
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
}

unsigned textureFor(Texture2D* texture, int maxSize, UploadCounters& counters) {
    if (!texture) return 0;
    TextureSlot* slot = slotOf(texture);
    if (!upload(texture, *slot, maxSize, counters)) return 0;
    glBindTexture(GL_TEXTURE_2D, slot->id);
    // Smoothing can change without a new version, so it is compared here as well as set at upload.
    // It relies on the bind just above.
    if (slot->antiAlias != texture->isAntiAlias()) setFilter(*slot, texture->isAntiAlias());
    return slot->id;
}

TextureSlot* targetFor(Texture2D* texture, int maxSize, int samples, UploadCounters& counters) {
    // This must come before the framebuffer checks: an upload at a new size drops the old
    // framebuffers, which are then rebuilt below at the new size.
    if (!textureFor(texture, maxSize, counters)) return nullptr;
    TextureSlot* slot = slotOf(texture);
    if (!slot->framebuffer)
        slot->framebuffer = makeFramebuffer(slot->id, slot->width, slot->height, slot->stencil);
    if (slot->framebuffer && samples > 0 && !slot->msFramebuffer)
        slot->msFramebuffer =
            makeMultisampled(slot->width, slot->height, samples, slot->msColor, slot->msStencil);
    // A failed multisampled framebuffer does not fail the target: msFramebuffer stays 0 and the
    // plain framebuffer is still there to draw into.
    return slot->framebuffer ? slot : nullptr;
}

// Needs an ES 3 context, since multisampled renderbuffer storage is not in core ES 2. The caller
// owns the framebuffer and both renderbuffers, and the framebuffer bound before is bound again on
// return.
unsigned makeMultisampled(int w, int h, int samples, unsigned& color, unsigned& stencil) {
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    unsigned fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers(1, &color);
    glBindRenderbuffer(GL_RENDERBUFFER, color);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
    glGenRenderbuffers(1, &stencil);
    glBindRenderbuffer(GL_RENDERBUFFER, stencil);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                              stencil);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        log("GlesRenderer: a multisampled framebuffer of %d x %d is incomplete (0x%04x); edges "
            "stay aliased",
            w, h, status);
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &color);
        glDeleteRenderbuffers(1, &stencil);
        // Zeroed so that the owner does not later delete names that are already freed.
        color = stencil = 0;
        return 0;
    }
    return fbo;
}

// Both framebuffers must have the size w x h: ES 3 does not scale when the source is multisampled,
// so the two rectangles are identical.
void resolve(unsigned from, unsigned to, int w, int h) {
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);  // the blit is scissored too
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Binding GL_FRAMEBUFFER sets the read and the draw binding together, so both end on the
    // framebuffer that was bound for drawing before.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

// `colorTexture` must already have storage of w x h, or the framebuffer is incomplete. The texture
// stays the caller's and is not deleted on failure.
unsigned makeFramebuffer(unsigned colorTexture, int w, int h, unsigned& stencil) {
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    unsigned fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture, 0);
    glGenRenderbuffers(1, &stencil);
    glBindRenderbuffer(GL_RENDERBUFFER, stencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        log("GlesRenderer: a framebuffer of %d x %d is incomplete (0x%04x)", w, h, status);
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &stencil);
        stencil = 0;
        return 0;
    }
    return fbo;
}

void readPixels(int w, int h, uint8_t* out, PixelLayout layout) {
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // No flip is needed for rows from the top, because targets keep their top row at GL's row 0.
    // `out` must hold 4 * w * h bytes.
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out);
    if (layout == PixelLayout::RGBA) return;
    size_t n = static_cast<size_t>(w) * h;
    for (size_t i = 0; i < n; ++i) {
        // The conversion can run in place because the whole pixel is loaded into `c` before its
        // four bytes are overwritten.
        Color4B c = Texture2D::loadPixel(out + i * 4, PixelLayout::RGBA);
        Texture2D::storePixel(out + i * 4, c, layout);
    }
}

}  // namespace pn::gles
