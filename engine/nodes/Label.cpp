/*
 * Lays out a string with FreeType, rasterises it into one texture and draws that texture as a
 * single quad. Setters that affect geometry run layout(), which decodes the text, wraps it and
 * stores pen positions, line widths and the content size; a change of text colour or shadow only
 * marks the texture dirty. Pixels are made lazily: draw() asks getTexture(), which calls render()
 * when the texture is dirty or the screen's text density has changed. render() collects glyph
 * coverage in masks and paints shadow, outline and fill into one buffer. All labels share the open
 * faces, and a face holds one size at a time, so openFont() must run before metrics or glyphs are
 * read.
 */
#include "nodes/Label.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <map>
#include <new>

#include "base/Log.h"
#include "platform/FileUtils.h"
#include "core/Director.h"
#include "core/Renderer.h"
#include "nodes/Texture2D.h"
#include "nodes/TexturePaths.h"

namespace pn {

namespace {

// Pixels per label unit. The fallback to 1 keeps the divisions by this factor in layout(),
// render() and getLineHeight() valid.
float scaleFactor() {
    float f = Director::getInstance()->getContentScaleFactor();
    return f > 0 ? f : 1;
}

// Faces stay open for the life of the process: a handful of font files, used again and again.
struct FontLibrary {
    // Null when FreeType could not start; face() then returns null for every path.
    FT_Library lib = nullptr;
    std::map<std::string, FT_Face> faces;
    // The bytes of fonts read from a mounted asset source; FreeType reads them for the face's
    // whole life.
    std::map<std::string, std::string> memory;
    // A path that belongs to a mounted source cannot be opened by FreeType itself, so its bytes
    // are read first and handed over as a memory face; other paths are opened directly.
    bool open(const std::string& fullPath, FT_Face& f) {
        std::string name;
        if (!FileUtils::sourceFor(fullPath, name))
            return FT_New_Face(lib, fullPath.c_str(), 0, &f) == 0;
        // References into a std::map stay valid when other entries are added, so the buffer a face
        // reads from does not move when more fonts are loaded.
        std::string& bytes = memory[fullPath];
        if (bytes.empty() && !FileUtils::readWholeFile(fullPath, bytes)) return false;
        return FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                  static_cast<FT_Long>(bytes.size()), 0, &f) == 0;
    }
    FontLibrary() {
        if (FT_Init_FreeType(&lib)) lib = nullptr;
    }
    // Faces go before the library, because FT_Done_FreeType destroys any face still open. The font
    // bytes are a member and so are freed only after this body has closed the faces that read
    // them.
    ~FontLibrary() {
        for (auto& kv : faces)
            FT_Done_Face(kv.second);
        if (lib) FT_Done_FreeType(lib);
    }
    // Returns the cached face or opens it. Failures are not cached, so a path that failed is tried
    // again at the next call. Fonts that are not scalable are refused, since labels ask for
    // arbitrary pixel sizes.
    FT_Face face(const std::string& fullPath) {
        auto it = faces.find(fullPath);
        if (it != faces.end()) return it->second;
        FT_Face f = nullptr;
        if (!lib || !open(fullPath, f) || !FT_IS_SCALABLE(f)) {
            // Non-null here means the file did open but was refused as not scalable.
            if (f) FT_Done_Face(f);
            return nullptr;
        }
        // Lookups pass Unicode code points to FT_Get_Char_Index, so this map has to be the active
        // one.
        FT_Select_Charmap(f, FT_ENCODING_UNICODE);
        faces[fullPath] = f;
        return f;
    }
};

FontLibrary& fonts() {
    static FontLibrary lib;
    return lib;
}

// Opens the font of a label at a pixel size; null when it is missing or unreadable.
FT_Face openFont(const std::string& fullPath, float pixelSize) {
    FT_Face f = fonts().face(fullPath);
    if (!f) return nullptr;
    // FreeType takes sizes in 1/64 point, and at 72 dpi a point is a pixel: 24 pixels become 1536.
    // Sizes below one pixel are raised to one.
    long size26 = std::lround(std::max(1.0f, pixelSize) * 64.0f);
    // This changes the shared face, so its metrics and glyphs hold for this size only until the
    // next openFont() on the same file.
    if (FT_Set_Char_Size(f, 0, size26, 72, 72) != 0) return nullptr;
    return f;
}

// Turns UTF-8 into code points. Malformed input gives U+FFFD instead of failing, and carriage
// returns are dropped, so a CR LF pair counts as one new line.
std::vector<unsigned int> decodeUtf8(const std::string& s) {
    std::vector<unsigned int> out;
    size_t i = 0, n = s.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(s[i]);
        // These defaults stand for a stray continuation byte or a sequence cut off by the end of
        // the string: one replacement character, one byte consumed.
        unsigned int cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6 && i + 1 < n) {
            // For example, the bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9.
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            len = 2;
        } else if ((c >> 4) == 0xE && i + 2 < n) {
            cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
            len = 3;
        } else if ((c >> 3) == 0x1E && i + 3 < n) {
            cp = ((c & 0x07u) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 12) |
                 ((static_cast<unsigned char>(s[i + 2]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(s[i + 3]) & 0x3Fu);
            len = 4;
        }
        // A byte that is not a continuation ends the sequence early and is not consumed, so it is
        // decoded afresh: E4 41 42 gives U+FFFD, then "A" and "B".
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) {
                cp = 0xFFFD;
                len = k;
                break;
            }
        if (cp != '\r') out.push_back(cp);
        i += len;
    }
    return out;
}

// Ranges for scripts such as Chinese, Japanese and Korean, where a line may break between
// characters without a space.
bool isWide(unsigned int c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x9FFF) ||
           (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) ||
           (c >= 0x20000 && c <= 0x2FFFF);
}
// New lines are left out because wrap() handles them itself. The no-break space U+00A0 is not
// listed either, so it offers no break.
bool isSpace(unsigned int c) {
    return c == ' ' || c == '\t' || c == 0x3000;
}
// Punctuation that must not start a line.
bool isClosing(unsigned int c) {
    switch (c) {
        case '.':
        case ',':
        case '!':
        case '?':
        case ';':
        case ':':
        case ')':
        case ']':
        case '}':
        case 0x3001:
        case 0x3002:
        case 0xFF0C:
        case 0xFF0E:
        case 0xFF01:
        case 0xFF1F:
        case 0x300D:
        case 0x300F:
        case 0x2019:
        case 0x201D:
            return true;
        default:
            return false;
    }
}
// Whether a line may break between a and b.
bool canBreak(unsigned int a, unsigned int b) {
    // Tested first so that it wins over the rules below: even after a space or a wide character,
    // closing punctuation is not moved to a new line by a regular break.
    if (isClosing(b)) return false;
    if (isSpace(a) || isSpace(b)) return true;
    return isWide(a) || isWide(b);
}

// The face must already be set to the pixel size in which the line is measured.
struct Metrics {
    FT_Face face;
    float additional;  // pixels between neighbouring characters
    // The gap before a glyph, not the glyph's own width: extra spacing plus kerning with the
    // previous glyph, and 0 for the first one of a line.
    float advance(unsigned int prevGlyph, unsigned int glyph, unsigned int cp, bool first) const {
        (void)cp;
        float x = 0;
        if (!first) {
            x += additional;
            // Glyph index 0 means the font lacks the character, so there is no pair to kern.
            if (FT_HAS_KERNING(face) && prevGlyph && glyph) {
                FT_Vector k;
                if (FT_Get_Kerning(face, prevGlyph, glyph, FT_KERNING_DEFAULT, &k) == 0)
                    x += static_cast<float>((k.x + 32) >> 6);
            }
        }
        return x;
    }
};

// The advance comes in 1/64 pixel and is rounded to a whole one: 650 gives (650 + 32) >> 6 = 10. A
// glyph that cannot be loaded takes no room.
float glyphAdvance(FT_Face face, unsigned int glyph) {
    if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT) != 0) return 0;
    return static_cast<float>((face->glyph->advance.x + 32) >> 6);
}

// Pen positions of a line's characters and its width, in pixels.
float measureLine(const Metrics& m, const std::vector<unsigned int>& line,
                  std::vector<float>* pens) {
    float x = 0;
    unsigned int prev = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        unsigned int g = FT_Get_Char_Index(m.face, line[i]);
        // The gap is added before the pen is stored, so the width has no trailing gap. Two glyphs
        // of 10 pixels with 2 pixels of spacing and no kerning give pens 0 and 12 and a width of
        // 22.
        x += m.advance(prev, g, line[i], i == 0);
        if (pens) pens->push_back(x);
        x += glyphAdvance(m.face, g);
        prev = g;
    }
    return x;
}

void trimSpaces(std::vector<unsigned int>& v, bool front) {
    if (front) {
        size_t k = 0;
        while (k < v.size() && isSpace(v[k]))
            ++k;
        v.erase(v.begin(), v.begin() + static_cast<long>(k));
    } else {
        while (!v.empty() && isSpace(v.back()))
            v.pop_back();
    }
}

// Greedy wrapping at `maxWidth` pixels (<= 0: only at new lines).
std::vector<std::vector<unsigned int>> wrap(const Metrics& m, const std::vector<unsigned int>& text,
                                            float maxWidth) {
    std::vector<std::vector<unsigned int>> lines;
    std::vector<unsigned int> cur;
    for (unsigned int cp : text) {
        if (cp == '\n') {
            // Pushed even when empty, so blank lines in the text keep their height.
            lines.push_back(cur);
            cur.clear();
            continue;
        }
        // With a width limit, spaces that would start a later line are dropped; the first line
        // keeps its indent.
        if (cur.empty() && isSpace(cp) && !lines.empty() && maxWidth > 0) continue;
        cur.push_back(cp);
        // Repeated because the remaining tail may still be too wide. A single character is left
        // alone even when it exceeds the limit, otherwise the loop could not end.
        while (maxWidth > 0 && cur.size() > 1 && measureLine(m, cur, nullptr) > maxWidth) {
            size_t cut = 0;
            // Searches from the right for the last permitted break. If "hello wor" is too wide,
            // the break before "w" gives cut = 6: "hello " is trimmed and pushed, and "wor"
            // carries on as the current line.
            for (size_t i = cur.size() - 1; i > 0; --i)
                if (canBreak(cur[i - 1], cur[i])) {
                    cut = i;
                    break;
                }
            if (cut == 0) cut = cur.size() - 1;  // one long word: break between characters
            std::vector<unsigned int> head(cur.begin(), cur.begin() + static_cast<long>(cut));
            std::vector<unsigned int> tail(cur.begin() + static_cast<long>(cut), cur.end());
            trimSpaces(head, false);
            trimSpaces(tail, true);
            // Only spaces lie before the break: the line stays too wide for now instead of
            // producing an empty one.
            if (head.empty()) break;
            lines.push_back(head);
            cur = tail;
        }
    }
    // The last line is pushed even when empty, so a text ending in a new line gets one more line.
    lines.push_back(cur);
    return lines;
}

// Coverage bitmap of a glyph (optionally grown by a stroke of `strokePx`), placed in `dst`.
void blendGlyph(FT_Face face, unsigned int glyphIndex, float strokePx, int penX, int baseline,
                std::vector<uint8_t>& dst, int w, int h) {
    // Embedded bitmaps are refused because the stroker needs an outline.
    if (FT_Load_Glyph(face, glyphIndex, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return;
    FT_Glyph glyph;
    // This is a copy, separate from the face's glyph slot, and has to be released by FT_Done_Glyph
    // below.
    if (FT_Get_Glyph(face->glyph, &glyph) != 0) return;
    if (strokePx > 0 && glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_Stroker stroker;
        if (FT_Stroker_New(fonts().lib, &stroker) == 0) {
            FT_Stroker_Set(stroker, std::lround(strokePx * 64), FT_STROKER_LINECAP_ROUND,
                           FT_STROKER_LINEJOIN_ROUND, 0);
            // Takes the outer border, which is the glyph grown by the radius, and the final 1
            // frees the glyph it replaces. If stroking fails, the plain glyph is still there and
            // is drawn instead.
            FT_Glyph_StrokeBorder(&glyph, stroker, 0, 1);
            FT_Stroker_Done(stroker);
        }
    }
    // On success the bitmap replaces the outline glyph, which is freed; on failure the pointer is
    // unchanged. Either way one glyph is left to release at the end.
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
        auto* bg = reinterpret_cast<FT_BitmapGlyph>(glyph);
        const FT_Bitmap& bm = bg->bitmap;
        // FreeType's top counts upwards from the baseline while rows go down: baseline 40 and top
        // 12 start at row 28.
        int x0 = penX + bg->left, y0 = baseline - bg->top;
        for (unsigned int r = 0; r < bm.rows; ++r) {
            int y = y0 + static_cast<int>(r);
            if (y < 0 || y >= h) continue;
            // Rows are stepped by pitch and not by width, since they may carry padding.
            const uint8_t* src = bm.buffer + static_cast<long>(r) * bm.pitch;
            for (unsigned int c = 0; c < bm.width; ++c) {
                int x = x0 + static_cast<int>(c);
                if (x < 0 || x >= w) continue;
                uint8_t& d = dst[static_cast<size_t>(y) * w + x];
                // The maximum, not a sum, so overlapping neighbours or strokes neither overflow a
                // byte nor build up darker seams.
                d = std::max(d, src[c]);
            }
        }
    }
    FT_Done_Glyph(glyph);
}

// Box blur of an alpha mask, `radius` pixels, run three times (close to a Gaussian). Each
// pass slides a window sum along the rows and then the columns, so its cost does not grow with
// the radius; outside the mask counts as 0 and every sum is divided by the full window.
void blur(std::vector<uint8_t>& a, int w, int h, int radius) {
    if (radius <= 0) return;
    std::vector<uint8_t> tmp(a.size());
    const int window = 2 * radius + 1;
    // One line of n values `step` apart from `src` into `dst`.
    auto slide = [&](const uint8_t* src, uint8_t* dst, int n, size_t step) {
        // For the first value only the right half of the window lies inside the line. With radius
        // 1, the values 30, 60, 90 start at sum 90 and come out as 30, 60, 50.
        int sum = 0;
        for (int k = 0; k <= radius && k < n; ++k)
            sum += src[static_cast<size_t>(k) * step];
        for (int i = 0; i < n; ++i) {
            dst[static_cast<size_t>(i) * step] = static_cast<uint8_t>(sum / window);
            // Moves the window on to i + 1. The value leaving must still be the unblurred one, so
            // source and destination have to be different buffers.
            if (i + radius + 1 < n) sum += src[static_cast<size_t>(i + radius + 1) * step];
            if (i - radius >= 0) sum -= src[static_cast<size_t>(i - radius) * step];
        }
    };
    // Rows go from a to tmp and columns back from tmp to a, so each pass ends with its result in
    // the caller's buffer.
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y)
            slide(&a[static_cast<size_t>(y) * w], &tmp[static_cast<size_t>(y) * w], w, 1);
        for (int x = 0; x < w; ++x)
            slide(&tmp[static_cast<size_t>(x)], &a[static_cast<size_t>(x)], h,
                  static_cast<size_t>(w));
    }
}

// Premultiplied "over" of a coloured mask onto an RGBA buffer.
void paintMask(std::vector<uint8_t>& rgba, const std::vector<uint8_t>& mask, const Color4B& c,
               int dx, int dy, int w, int h) {
    for (int y = 0; y < h; ++y) {
        // The mask is read at the shifted position, so a positive dx or dy moves it right or down;
        // whatever falls outside is cut off.
        int sy = y - dy;
        if (sy < 0 || sy >= h) continue;
        for (int x = 0; x < w; ++x) {
            int sx = x - dx;
            if (sx < 0 || sx >= w) continue;
            unsigned m = mask[static_cast<size_t>(sy) * w + sx];
            if (!m) continue;
            // Coverage times the colour's alpha: 128 * 128 / 255 = 64. Over an empty pixel, white
            // then stores 64 in all four channels, which is its premultiplied form.
            unsigned a = m * c.a / 255;
            uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
            unsigned inv = 255 - a;
            p[0] = static_cast<uint8_t>((c.r * a + p[0] * inv + 127) / 255);
            p[1] = static_cast<uint8_t>((c.g * a + p[1] * inv + 127) / 255);
            p[2] = static_cast<uint8_t>((c.b * a + p[2] * inv + 127) / 255);
            p[3] = static_cast<uint8_t>((255 * a + p[3] * inv + 127) / 255);
        }
    }
}

}  // namespace

// Returns null when the font is missing or unreadable; the half-built label is deleted, not
// autoreleased.
Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            const Size& dimensions, TextHAlignment h, TextVAlignment v) {
    auto* l = new (std::nothrow) Label();
    if (l && l->initWithTTF(TTFConfig(fontFile, fontSize), text, dimensions, h, v)) {
        l->autorelease();
        return l;
    }
    delete l;
    return nullptr;
}

// The line width becomes the width of the dimensions and the height stays free. Zero or a negative
// value means no wrapping.
Label* Label::createWithTTF(const TTFConfig& config, const std::string& text, TextHAlignment h,
                            int maxLineWidth) {
    auto* l = new (std::nothrow) Label();
    if (l && l->initWithTTF(config, text, Size(static_cast<float>(std::max(0, maxLineWidth)), 0), h,
                            TextVAlignment::TOP)) {
        l->autorelease();
        return l;
    }
    delete l;
    return nullptr;
}

Label::~Label() {
    safeRelease(_texture);
}

bool Label::initWithTTF(const TTFConfig& config, const std::string& text, const Size& dimensions,
                        TextHAlignment h, TextVAlignment v) {
    if (!Node::init()) return false;
    setAnchorPoint(Vec2(0.5f, 0.5f));
    _text = text;
    _dimensions = Size(std::max(0.0f, dimensions.width), std::max(0.0f, dimensions.height));
    _hAlign = h;
    _vAlign = v;
    // Comes last because it runs layout(), which reads the text, dimensions and alignments set
    // above.
    if (!setTTFConfig(config)) return false;
    return true;
}

bool Label::setTTFConfig(const TTFConfig& config) {
    std::string full = resolveAssetPath(config.fontFilePath);
    // A size that is not finite or not positive becomes 12.
    float size = std::isfinite(config.fontSize) && config.fontSize > 0 ? config.fontSize : 12;
    // Checked before any member changes, so a failed call leaves the label with its former font
    // and layout.
    if (full.empty() || !openFont(full, size * scaleFactor())) {
        log("Label: font \"%s\" cannot be %s", config.fontFilePath.c_str(),
            full.empty() ? "found" : "read");
        AssetAudit::reportMissing("font", config.fontFilePath);
        return false;
    }
    _config = config;
    _config.fontSize = size;
    _fontPath = full;
    // An outline of 0 in the config does not remove one set earlier; enableOutline() with width 0
    // or disableEffect() does.
    if (config.outlineSize > 0) _outlineSize = config.outlineSize;
    layout();
    return true;
}

// Goes through setTTFConfig() to get the same size check and layout.
void Label::setFontSize(float size) {
    TTFConfig c = _config;
    c.fontSize = size;
    setTTFConfig(c);
}

void Label::setString(const std::string& text) {
    // Setting the same text every frame costs only this comparison, with no layout or new texture.
    if (text == _text) return;
    _text = text;
    layout();
}

int Label::getStringNumLines() const {
    return static_cast<int>(_lineWidths.size());
}

void Label::setTextColor(const Color4B& c) {
    _textColor = c;
    // The colour is baked into the pixels but does not affect positions, so no layout is needed.
    _textureDirty = true;
}

void Label::enableOutline(const Color4B& color, int width) {
    _outlineColor = color;
    _outlineSize = std::max(0, width);
    _config.outlineSize = _outlineSize;
    // The outline's width counts in the content size and narrows the wrapping width, so the layout
    // has to be redone.
    layout();
}

void Label::enableShadow(const Color4B& color, const Size& offset, int blurRadius) {
    _shadow = true;
    _shadowColor = color;
    _shadowOffset = offset;
    // The blur radius is in label units; render() scales it to pixels.
    _shadowBlur = std::clamp(blurRadius, 0, 64);
    // The shadow is drawn outside the box and leaves the content size alone, so only the texture
    // is rebuilt.
    _textureDirty = true;
}

void Label::disableEffect() {
    _shadow = false;
    _outlineSize = 0;
    _config.outlineSize = 0;
    layout();
}

void Label::setAdditionalKerning(float k) {
    _kerning = std::isfinite(k) ? k : 0;
    layout();
}

void Label::setLineHeight(float h) {
    // 0 selects the font's own line height.
    _lineHeight = std::isfinite(h) && h > 0 ? h : 0;
    layout();
}

float Label::getLineHeight() const {
    return _linePixels / scaleFactor();
}

void Label::setDimensions(float width, float height) {
    // 0 leaves that side free to follow the text; negative and non-finite values are turned into
    // it.
    _dimensions = Size(std::isfinite(width) ? std::max(0.0f, width) : 0,
                       std::isfinite(height) ? std::max(0.0f, height) : 0);
    layout();
}

void Label::setHorizontalAlignment(TextHAlignment a) {
    _hAlign = a;
    layout();
}

void Label::setVerticalAlignment(TextVAlignment a) {
    _vAlign = a;
    layout();
}

// Works in pixels at scaleFactor(), without the screen density, so line breaks and content size do
// not depend on the screen. render() measures the glyphs again if its size differs.
void Label::layout() {
    _textureDirty = true;
    _glyphs.clear();
    _lineWidths.clear();
    float f = scaleFactor();
    FT_Face face = openFont(_fontPath, _config.fontSize * f);
    // Without a face there are no glyphs, so render() makes no texture and the node keeps just the
    // requested dimensions.
    if (!face) {
        setContentSize(_dimensions);
        return;
    }
    const FT_Size_Metrics& sm = face->size->metrics;
    float fontHeight = static_cast<float>((sm.height + 32) >> 6);
    _ascenderPixels = static_cast<float>((sm.ascender + 32) >> 6);
    _linePixels = _lineHeight > 0 ? std::round(_lineHeight * f) : fontHeight;
    float outline = static_cast<float>(_outlineSize) * f;
    Metrics m{face, std::round(_kerning * f)};

    std::vector<unsigned int> cps = decodeUtf8(_text);
    // The outline takes room on both sides: width 100 at factor 2 with an outline of 3 units
    // leaves 200 - 12 = 188 pixels.
    float maxWidth = _dimensions.width > 0 ? _dimensions.width * f - 2 * outline : 0;
    // wrap() reads 0 or less as "no limit", so a box narrower than its outline still needs a
    // positive width.
    if (_dimensions.width > 0 && maxWidth < 1) maxWidth = 1;
    // Empty text has no lines here, whereas wrap() would return one empty line and give the label
    // a height.
    auto lines = cps.empty() ? std::vector<std::vector<unsigned int>>{} : wrap(m, cps, maxWidth);
    float textWidth = 0;
    for (size_t li = 0; li < lines.size(); ++li) {
        std::vector<float> pens;
        float w = measureLine(m, lines[li], &pens);
        _lineWidths.push_back(w);
        textWidth = std::max(textWidth, w);
        for (size_t i = 0; i < lines[li].size(); ++i)
            _glyphs.push_back({lines[li][i], pens[i], static_cast<int>(li)});
    }
    float textHeight = static_cast<float>(lines.size()) * _linePixels;
    // A fixed dimension is used as it is; a free one is the text's extent plus the outline on both
    // sides, converted back to label units.
    Size content(_dimensions.width > 0 ? _dimensions.width
                                       : (lines.empty() ? 0 : (textWidth + 2 * outline) / f),
                 _dimensions.height > 0 ? _dimensions.height
                                        : (lines.empty() ? 0 : (textHeight + 2 * outline) / f));
    Node::setContentSize(content);
}

void Label::render() {
    // Cleared before the early returns, so a label that cannot be rasterised is not marked dirty
    // again until something changes.
    _textureDirty = false;
    safeRelease(_texture);
    if (_glyphs.empty()) return;
    _textureDensity = Director::getInstance()->getTextDensity();
    float f = scaleFactor() * _textureDensity;
    FT_Face face = openFont(_fontPath, _config.fontSize * f);
    if (!face) return;
    // The layout's lines, measured again at the texture's pixel size when it is not the
    // layout's.
    std::vector<PlacedGlyph> glyphs = _glyphs;
    std::vector<float> lineWidths = _lineWidths;
    float linePixels = _linePixels, ascenderPixels = _ascenderPixels;
    // Advances are rounded to whole pixels and so do not scale exactly. Positions are measured
    // anew, but the characters stay on the lines layout() chose, so another density cannot rewrap
    // the text.
    if (f != scaleFactor()) {
        const FT_Size_Metrics& sm = face->size->metrics;
        ascenderPixels = static_cast<float>((sm.ascender + 32) >> 6);
        linePixels = _lineHeight > 0 ? std::round(_lineHeight * f)
                                     : static_cast<float>((sm.height + 32) >> 6);
        Metrics m{face, std::round(_kerning * f)};
        std::vector<std::vector<unsigned int>> lines(lineWidths.size());
        for (const PlacedGlyph& g : glyphs)
            lines[static_cast<size_t>(g.line)].push_back(g.codepoint);
        // _glyphs is stored line by line, so one running index matches the pens to their glyphs.
        size_t next = 0;
        for (size_t li = 0; li < lines.size(); ++li) {
            std::vector<float> pens;
            lineWidths[li] = measureLine(m, lines[li], &pens);
            for (float pen : pens)
                glyphs[next++].x = pen;
        }
    }
    float outline = static_cast<float>(_outlineSize) * f;
    int boxW = static_cast<int>(std::ceil(_contentSize.width * f));
    int boxH = static_cast<int>(std::ceil(_contentSize.height * f));

    // Room around the box for the shadow and for glyph ink beyond the advance box.
    int pad = static_cast<int>(std::ceil(2 + _config.fontSize * f * 0.25f));
    int sdx = 0, sdy = 0, sb = 0;
    if (_shadow) {
        sdx = static_cast<int>(std::lround(_shadowOffset.width * f));
        sdy = static_cast<int>(std::lround(-_shadowOffset.height * f));  // image rows go down
        sb = static_cast<int>(std::lround(_shadowBlur * f));
    }
    // Each side grows by the shadow only where the shadow falls. With pad 10, sdx 4 and sb 3, left
    // is 13 and right is 17.
    int left = pad + std::max(0, -sdx) + sb, right = pad + std::max(0, sdx) + sb;
    int top = pad + std::max(0, -sdy) + sb, bottom = pad + std::max(0, sdy) + sb;
    int w = boxW + left + right, h = boxH + top + bottom;
    // An empty or oversized texture is not made, and the label then draws nothing.
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return;

    float textHeight = static_cast<float>(lineWidths.size()) * linePixels;
    float innerW = static_cast<float>(boxW) - 2 * outline;
    float y0;
    // y0 is the distance in pixels from the top of the box down to the first line.
    switch (_vAlign) {
        case TextVAlignment::TOP:
            y0 = outline;
            break;
        case TextVAlignment::CENTER:
            y0 = (static_cast<float>(boxH) - textHeight) * 0.5f;
            break;
        default:
            y0 = static_cast<float>(boxH) - outline - textHeight;
            break;
    }
    float fontHeight = static_cast<float>((face->size->metrics.height + 32) >> 6);

    // Fill and outline are kept as separate masks because each is painted in its own colour.
    std::vector<uint8_t> fill(static_cast<size_t>(w) * h, 0), grown;
    if (outline > 0) grown.assign(fill.size(), 0);
    for (const auto& g : glyphs) {
        float lw = lineWidths[static_cast<size_t>(g.line)];
        float lx = outline;
        if (_hAlign == TextHAlignment::CENTER)
            lx += std::floor((innerW - lw) * 0.5f);
        else if (_hAlign == TextHAlignment::RIGHT)
            lx += innerW - lw;
        int penX = left + static_cast<int>(std::lround(lx + g.x));
        int baseline =
            top + static_cast<int>(std::lround(y0 + g.line * linePixels +
                                               (linePixels - fontHeight) * 0.5f + ascenderPixels));
        unsigned int gi = FT_Get_Char_Index(face, g.codepoint);
        blendGlyph(face, gi, 0, penX, baseline, fill, w, h);
        if (outline > 0) blendGlyph(face, gi, outline, penX, baseline, grown, w, h);
    }

    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0);
    if (_shadow) {
        // A copy, since blur() works in place and the sharp masks are still painted afterwards.
        // The shadow is cast by outline and fill together.
        std::vector<uint8_t> shape = outline > 0 ? grown : fill;
        if (outline > 0)
            for (size_t i = 0; i < shape.size(); ++i)
                shape[i] = std::max(shape[i], fill[i]);
        blur(shape, w, h, sb);
        paintMask(rgba, shape, _shadowColor, sdx, sdy, w, h);
    }
    // Painted back to front: the outline mask covers the glyph's inside as well, so the fill has
    // to come after it.
    if (outline > 0) paintMask(rgba, grown, _outlineColor, 0, 0, w, h);
    paintMask(rgba, fill, _textColor, 0, 0, w, h);

    _texture = new Texture2D();
    _texture->initWithData(rgba.data(), w, h, true);
    // In node space, with y up and the box's corner at 0, so the padding gives a negative origin.
    // For content height 10.3 at f 1, with top and bottom 2, the texture is 15 high; the adjusted
    // y of -2.7 puts its top edge at 12.3, exactly 2 above the box.
    _textureRect = Rect(-static_cast<float>(left) / f, -static_cast<float>(bottom) / f,
                        static_cast<float>(w) / f, static_cast<float>(h) / f);
    // The box's top edge sits at the content height; rounding the box up to whole pixels must
    // not shift the text, so the texture is anchored at the top.
    _textureRect.origin.y =
        _contentSize.height + static_cast<float>(top) / f - _textureRect.size.height;
}

Texture2D* Label::getTexture() {
    // A screen of another size (the host's surface resized) rasterises the text again.
    if (_textureDirty || _textureDensity != Director::getInstance()->getTextDensity()) render();
    return _texture;
}

void Label::draw(Renderer* renderer, const AffineTransform& transform) {
    if (!renderer) return;
    Texture2D* t = getTexture();
    if (!t) return;
    const Rect& r = _textureRect;
    TexQuad q;
    // Image row 0 is the top, so the lower corners take v = 1.
    q.bl = {Vec2(r.getMinX(), r.getMinY()), Vec2(0, 1)};
    q.br = {Vec2(r.getMaxX(), r.getMinY()), Vec2(1, 1)};
    q.tl = {Vec2(r.getMinX(), r.getMaxY()), Vec2(0, 0)};
    q.tr = {Vec2(r.getMaxX(), r.getMaxY()), Vec2(1, 0)};
    // The text colour is already in the pixels. The node's colour and opacity go along with the
    // quad, so a fade or tint does not rasterise the text again.
    Color3B c = getDisplayedColor();
    renderer->drawQuad(transform, t, q, Color4B(c, getDisplayedOpacity()), _blend);
}

}  // namespace pn
