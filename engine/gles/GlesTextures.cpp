#include "gles/GlesTextures.h"

#include <GLES3/gl3.h>

#include <vector>

#include "base/Log.h"

namespace pn::gles {

namespace {

const char kSlot = 0;

// The texture's pixels as RGBA bytes: as they are, or rearranged into `scratch`.
const uint8_t* rgbaOf(const Texture2D* texture, std::vector<uint8_t>& scratch) {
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

void setFilter(TextureSlot& slot, bool antiAlias) {
    GLint f = antiAlias ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
    slot.antiAlias = antiAlias;
}

TextureSlot* slotOf(Texture2D* texture) {
    auto* slot = static_cast<TextureSlot*>(texture->getBackendData(&kSlot));
    if (!slot) {
        auto made = std::make_unique<TextureSlot>();
        slot = made.get();
        texture->setBackendData(&kSlot, std::move(made));
    }
    return slot;
}

// Brings the slot's GL texture up to the texture's version; false when it cannot hold it.
bool upload(Texture2D* texture, TextureSlot& slot, int maxSize, UploadCounters& counters) {
    unsigned long version = texture->getVersion();
    int w = texture->getPixelsWide(), h = texture->getPixelsHigh();
    if (slot.version == version) return !slot.tooLarge && slot.id != 0;
    slot.version = version;
    slot.tooLarge = w > maxSize || h > maxSize;
    if (slot.tooLarge) {
        log("GlesRenderer: texture \"%s\" of %d x %d is larger than the driver's maximum of %d; "
            "not drawn",
            texture->getPath().c_str(), w, h, maxSize);
        return false;
    }
    if (w <= 0 || h <= 0) return false;
    if (!slot.id) glGenTextures(1, &slot.id);
    glBindTexture(GL_TEXTURE_2D, slot.id);
    std::vector<uint8_t> scratch;
    const uint8_t* rgba = rgbaOf(texture, scratch);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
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

void TextureSlot::dropFramebuffers() {
    for (unsigned* f : {&framebuffer, &msFramebuffer})
        if (*f) glDeleteFramebuffers(1, f);
    for (unsigned* b : {&stencil, &msColor, &msStencil})
        if (*b) glDeleteRenderbuffers(1, b);
    framebuffer = stencil = msFramebuffer = msColor = msStencil = 0;
}

TextureSlot::~TextureSlot() {
    dropFramebuffers();
    if (id) glDeleteTextures(1, &id);
}

void TextureSlot::readBack(const Texture2D& texture, uint8_t* pixels) {
    if (!framebuffer || texture.getPixelsWide() != width || texture.getPixelsHigh() != height)
        return;
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    readPixels(width, height, pixels, texture.getPixelLayout());
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
}

unsigned textureFor(Texture2D* texture, int maxSize, UploadCounters& counters) {
    if (!texture) return 0;
    TextureSlot* slot = slotOf(texture);
    if (!upload(texture, *slot, maxSize, counters)) return 0;
    glBindTexture(GL_TEXTURE_2D, slot->id);
    if (slot->antiAlias != texture->isAntiAlias()) setFilter(*slot, texture->isAntiAlias());
    return slot->id;
}

TextureSlot* targetFor(Texture2D* texture, int maxSize, int samples, UploadCounters& counters) {
    if (!textureFor(texture, maxSize, counters)) return nullptr;
    TextureSlot* slot = slotOf(texture);
    if (!slot->framebuffer)
        slot->framebuffer = makeFramebuffer(slot->id, slot->width, slot->height, slot->stencil);
    if (slot->framebuffer && samples > 0 && !slot->msFramebuffer)
        slot->msFramebuffer =
            makeMultisampled(slot->width, slot->height, samples, slot->msColor, slot->msStencil);
    return slot->framebuffer ? slot : nullptr;
}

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
        color = stencil = 0;
        return 0;
    }
    return fbo;
}

void resolve(unsigned from, unsigned to, int w, int h) {
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);  // the blit is scissored too
    glBindFramebuffer(GL_READ_FRAMEBUFFER, from);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    if (scissor) glEnable(GL_SCISSOR_TEST);
}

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
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out);
    if (layout == PixelLayout::RGBA) return;
    size_t n = static_cast<size_t>(w) * h;
    for (size_t i = 0; i < n; ++i) {
        Color4B c = Texture2D::loadPixel(out + i * 4, PixelLayout::RGBA);
        Texture2D::storePixel(out + i * 4, c, layout);
    }
}

}  // namespace pn::gles
