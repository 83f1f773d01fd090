// A texture's GL side, kept in its backend slot (keyed by this backend): the GL texture,
// uploaded when first drawn and again only when the texture's version changes, and the
// framebuffer object that draws into it when it is a render target. Freed with the texture.
// Pixels drawn into a render target stay on the GPU until something reads them (readBack);
// when the context is lost before that, they are lost with it and the texture keeps the pixels
// it had in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "nodes/Texture2D.h"

namespace pn::gles {

// What textures cost: counted by the renderer's owner (tests, benchmarks).
struct UploadCounters {
    unsigned long uploads = 0;
    unsigned long bytes = 0;
};

struct TextureSlot : Texture2D::BackendData {
    unsigned id = 0;
    unsigned long version = 0;  // the texture's version the GL texture holds
    int width = 0, height = 0;
    bool antiAlias = true;
    bool tooLarge = false;  // larger than the driver allows: logged, drawn shrunk
    unsigned framebuffer = 0, stencil = 0;
    // The context the GL objects were made in (gles/GlesContext.h); after it was lost they
    // are forgotten, never deleted, and the texture uploads again.
    unsigned long generation = 0;
    // Where drawing into it goes when the context multisamples, resolved into the texture.
    unsigned msFramebuffer = 0, msColor = 0, msStencil = 0;
    ~TextureSlot() override;
    void dropFramebuffers();
    bool current() const;
    void readBack(const Texture2D& texture, uint8_t* pixels) override;
};

// The key of this backend's slots.
const void* slotKey();

// The GL texture to draw `texture` with, uploaded if its pixels changed; 0 when it has no
// pixels. One larger than `maxSize` on a side is uploaded shrunk to fit (one log line for the
// texture, not one per upload).
unsigned textureFor(Texture2D* texture, int maxSize, UploadCounters& counters);
// The slot of a render target with its framebuffer object (colour: the texture, plus a stencil
// buffer), its GL texture holding the texture's current pixels; null when it cannot be made.
TextureSlot* targetFor(Texture2D* texture, int maxSize, int samples, UploadCounters& counters);
// A framebuffer object drawing into `colorTexture`, with a stencil buffer of w x h made into
// `stencil`; 0 when the driver cannot complete it.
unsigned makeFramebuffer(unsigned colorTexture, int w, int h, unsigned& stencil);
// A multisampled framebuffer object of w x h (colour and stencil buffers made into `color`
// and `stencil`); 0 when the driver cannot complete it.
unsigned makeMultisampled(int w, int h, int samples, unsigned& color, unsigned& stencil);
// Resolves a multisampled framebuffer into a plain one of the same size.
void resolve(unsigned from, unsigned to, int w, int h);
// Reads the bound framebuffer's w x h pixels, rows from the top, premultiplied, into `out` in
// `layout`.
void readPixels(int w, int h, uint8_t* out, PixelLayout layout);

}  // namespace pn::gles
