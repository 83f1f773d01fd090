// A decoded picture: pixels with premultiplied alpha, rows from the top of the image.
//
// A texture may be made before its pixels: its size is read from the file's header at once and
// the pixels are decoded on a worker (initWithImageFileDeferred). Everything that reads or
// changes the pixels waits for them first, so only the moment of decoding moves, never what a
// texture holds when it is used.
//
// Pixel sizes are the image's; the content size in points is the pixel size divided by the
// director's content scale factor. The pixels are kept in one of two layouts; a renderer names
// the one it draws from (setPreferredLayout) and textures are made in it, so it can draw from
// the pixels as they are. Renderers keep what they need per texture (a wrapper of the pixels, a
// GPU texture) in a backend slot of their own, keyed by backend, and refresh it when the version
// changes; two backends in one process (a window's and a test's) keep apart.
//
// A renderer that drew into a texture (a render target) may keep the new pixels to itself: it
// says so with holdPixels, and they are read back into memory only when something reads them
// (a hit test, a snapshot, a game reading the canvas), not at every pop of the target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Ref.h"
#include "base/Types.h"

namespace pn {

struct DecodeJob;

// How a texture's pixels sit in memory: always premultiplied, 4 bytes a pixel, rows from the
// top with no padding.
enum class PixelLayout {
    RGBA,    // bytes red, green, blue, alpha
    ARGB32,  // one 32-bit word a pixel in the machine's byte order: alpha in the top 8 bits,
             // then red, green, blue
};

class Texture2D : public Ref {
  public:
    // Whatever a renderer keeps per texture; deleted with the texture.
    struct BackendData {
        virtual ~BackendData() = default;
        // Writes the pixels this backend holds (see holdPixels) into `pixels`, in the
        // texture's layout.
        virtual void readBack(const Texture2D& texture, uint8_t* pixels) {}
    };

    // An empty texture (0 x 0), autoreleased; fill it with one of the init calls.
    static Texture2D* create();
    // Decodes a PNG or JPEG file (a full path); null and a log line when that fails.
    static Texture2D* createWithFile(const std::string& fullPath);
    Texture2D();
    ~Texture2D() override;

    // Decodes a PNG or JPEG file; false (and a log line) when it cannot be read or decoded.
    bool initWithImageFile(const std::string& fullPath);
    // Decodes PNG or JPEG bytes held in memory.
    bool initWithImageData(const unsigned char* bytes, size_t length);
    // Reads the picture's size from the file's header now and leaves its pixels to a worker
    // (to `job` when given: one already decoding that file in the preferred layout). False (and
    // a log line) when the file cannot be read or its header is not a picture's. A file whose
    // data turns out broken past the header is logged and reported to the asset audit under
    // `reportAs` when its pixels are first needed, and the texture stays transparent.
    bool initWithImageFileDeferred(const std::string& fullPath, const std::string& reportAs,
                                   std::shared_ptr<DecodeJob> job = nullptr);
    // Whether the pixels are still being decoded (nothing has needed them yet).
    bool isDecodePending() const { return _pending != nullptr; }
    // Whether reading the pixels would not wait: they are here, or a worker has done with them.
    bool isDecodeDone() const;
    // The size of a PNG or JPEG file from its header, read without decoding.
    static bool readImageSize(const std::string& fullPath, int& width, int& height);

    // Pixels decoded from a picture file: premultiplied, in `layout`, rows from the top.
    struct Decoded {
        std::vector<uint8_t> pixels;
        PixelLayout layout = PixelLayout::RGBA;
        int width = 0, height = 0;
        std::string error;  // why decoding failed
    };
    // Decodes PNG or JPEG bytes into `layout` without logging, so that any thread may call it.
    static bool decode(const unsigned char* bytes, size_t length, Decoded& out, PixelLayout layout);
    static bool decode(const unsigned char* bytes, size_t length, Decoded& out) {
        return decode(bytes, length, out, preferredLayout());
    }
    // Takes decoded pixels over without copying them.
    bool initWithDecoded(Decoded&& image);
    // Takes raw RGBA pixels, rows from the top, `pixelsWide * pixelsHigh * 4` bytes (a null
    // `rgba` gives transparent pixels). `premultiplied` says whether the colour channels are
    // already multiplied by alpha; they are converted when not. Kept in the preferred layout.
    bool initWithData(const uint8_t* rgba, int pixelsWide, int pixelsHigh,
                      bool premultiplied = true);

    int getPixelsWide() const { return _width; }
    int getPixelsHigh() const { return _height; }
    Size getContentSizeInPixels() const {
        return Size(static_cast<float>(_width), static_cast<float>(_height));
    }
    // Points: pixels / content scale factor.
    Size getContentSize() const;
    bool hasPremultipliedAlpha() const { return true; }

    // The layout new textures are made in (RGBA until a renderer asks for another); any thread
    // may read it.
    static void setPreferredLayout(PixelLayout layout);
    static PixelLayout preferredLayout();
    PixelLayout getPixelLayout() const { return _layout; }
    // Rearranges the pixels in place (no second copy); marks them changed when it does.
    void setPixelLayout(PixelLayout layout);
    // One premultiplied pixel of 4 bytes in a layout, read or written.
    static Color4B loadPixel(const uint8_t* at, PixelLayout layout);
    static void storePixel(uint8_t* at, const Color4B& c, PixelLayout layout);

    // Premultiplied, 4 bytes per pixel in getPixelLayout(), rows from the top.
    const uint8_t* getPixels() const {
        settle();
        return _pixels.data();
    }
    // For code that changes the pixels in place (render textures); call markDirty() after.
    uint8_t* getMutablePixels() {
        settle();
        return _pixels.data();
    }
    void markDirty() {
        settle();
        ++_version;
    }
    // Changes whenever the pixels do (also when a backend holds new ones: they are not read
    // back for this).
    unsigned long getVersion() const {
        settleDecode();
        return _version;
    }
    // The backend keyed `backend` has drawn new pixels of this texture and holds them: the
    // version changes now, and the pixels in memory are fetched from its slot when next read.
    void holdPixels(const void* backend);
    // Whether a backend holds pixels not yet read back.
    bool arePixelsHeld() const { return _heldBy != nullptr; }
    // Whether every pixel is known to be opaque: found from the pixels in memory once per
    // version. False while a backend holds newer pixels (reading them back would stall it) and
    // while the pixels are still being decoded.
    bool isKnownOpaque() const;
    // One pixel, premultiplied; transparent black outside the image.
    Color4B getPixel(int x, int y) const;

    // Smooth (bilinear) filtering is the default; aliased is nearest-texel.
    void setAntiAliasTexParameters() { _antiAlias = true; }
    void setAliasTexParameters() { _antiAlias = false; }
    bool isAntiAlias() const { return _antiAlias; }

    // The file the texture was read from (empty for generated textures).
    const std::string& getPath() const { return _path; }
    void setPath(const std::string& p) { _path = p; }

    // The slot of the backend keyed `backend` (the address of something of its own), or null.
    BackendData* getBackendData(const void* backend) const;
    void setBackendData(const void* backend, std::unique_ptr<BackendData> d);

    // Live Texture2D objects (tests check that caches let textures go).
    static long liveCount();

  private:
    // Waits for pixels still being decoded and takes them over.
    void settleDecode() const {
        if (_pending) takeDecoded();
    }
    // The pixels in memory as they stand: decoded, and read back from a backend holding them.
    void settle() const {
        settleDecode();
        if (_heldBy) readBackHeld();
    }
    void readBackHeld() const;
    void takeDecoded() const;
    void dropPending();
    int _width = 0, _height = 0;
    // Mutable: pixels decoded on a worker are taken over by whichever reader comes first.
    mutable std::vector<uint8_t> _pixels;
    mutable std::shared_ptr<DecodeJob> _pending;
    std::string _reportAs;  // the name a broken file is reported under
    PixelLayout _layout = PixelLayout::RGBA;
    mutable unsigned long _version = 1;
    bool _antiAlias = true;
    std::string _path;
    mutable const void* _heldBy = nullptr;  // the backend holding newer pixels
    // isKnownOpaque's answer and the version it is for (0: none yet).
    mutable unsigned long _opaqueVersion = 0;
    mutable bool _opaque = false;
    // Last: a slot may point into _pixels, so the slots go first.
    std::vector<std::pair<const void*, std::unique_ptr<BackendData>>> _backends;
};

}  // namespace pn
