// Text in a TrueType font, laid out with the font's real metrics and drawn from a texture of
// glyph bitmaps that is rebuilt when the text or a setting changes.
//
// Measurement (the content size), the same numbers the drawing uses:
//  - a line's width is the sum of its glyphs' advances (whole pixels, hinted at the font size)
//    plus the font's kerning, plus the additional kerning once between each pair of
//    neighbouring characters on the line;
//  - the line height is the font's line spacing unless setLineHeight gives another;
//  - the content width is the widest line and the content height the number of lines times the
//    line height, both plus twice the outline width (the outline grows the glyphs on all
//    sides); a wrapping width (dimensions) or a height, when set, replaces the measured one;
//  - the shadow does not change the content size: it is drawn outside the box, offset by its
//    offset and widened by its blur.
// Sizes are points; the font is laid out at points x content scale factor pixels. The texture
// is rasterised at that times the director's text density (a screen larger than the design
// size), its glyphs placed again at that size on the layout's lines, so text stays sharp when
// stretched onto the screen while the content size and line breaks stay the layout's.
// Wrapping breaks at spaces, and between any two Hangul, kana or CJK characters; a word wider
// than the line is broken between characters. "\n" always starts a new line.
#pragma once

#include <string>
#include <vector>

#include "core/Node.h"

namespace pn {

class Texture2D;

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };

struct TTFConfig {
    std::string fontFilePath;
    float fontSize = 12;
    int outlineSize = 0;
    TTFConfig() = default;
    TTFConfig(const std::string& path, float size, int outline = 0)
        : fontFilePath(path), fontSize(size), outlineSize(outline) {}
};

class Label : public Node {
  public:
    // Null (after a log line and a "font" report to the asset audit) when the font cannot be
    // found or read.
    static Label* createWithTTF(const std::string& text, const std::string& fontFile,
                                float fontSize, const Size& dimensions = Size::ZERO,
                                TextHAlignment hAlignment = TextHAlignment::LEFT,
                                TextVAlignment vAlignment = TextVAlignment::TOP);
    static Label* createWithTTF(const TTFConfig& config, const std::string& text,
                                TextHAlignment hAlignment = TextHAlignment::LEFT,
                                int maxLineWidth = 0);
    ~Label() override;
    std::string getDescription() const override { return "Label"; }

    void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    int getStringNumLines() const;

    // The fill colour of the glyphs; the node colour tints over it.
    void setTextColor(const Color4B& c);
    const Color4B& getTextColor() const { return _textColor; }
    // Outline of `width` points around the glyphs (width <= 0 removes it).
    void enableOutline(const Color4B& color, int width = -1);
    void enableShadow(const Color4B& color = Color4B::BLACK, const Size& offset = Size(2, -2),
                      int blurRadius = 0);
    void disableEffect();
    bool isOutlined() const { return _outlineSize > 0; }
    bool isShadowEnabled() const { return _shadow; }
    int getOutlineSize() const { return _outlineSize; }

    void setAdditionalKerning(float k);
    float getAdditionalKerning() const { return _kerning; }
    // Distance between baselines in points (0: the font's own).
    void setLineHeight(float h);
    float getLineHeight() const;

    // Width 0: no wrapping; height 0: the height follows the text.
    void setDimensions(float width, float height);
    Size getDimensions() const { return _dimensions; }
    void setWidth(float w) { setDimensions(w, _dimensions.height); }
    void setMaxLineWidth(float w) { setDimensions(w, _dimensions.height); }

    void setHorizontalAlignment(TextHAlignment a);
    void setVerticalAlignment(TextVAlignment a);
    void setAlignment(TextHAlignment h, TextVAlignment v) {
        setHorizontalAlignment(h);
        setVerticalAlignment(v);
    }
    TextHAlignment getHorizontalAlignment() const { return _hAlign; }
    TextVAlignment getVerticalAlignment() const { return _vAlign; }

    // Changing the font or its size re-measures; false (label unchanged) for a missing font.
    bool setTTFConfig(const TTFConfig& config);
    const TTFConfig& getTTFConfig() const { return _config; }
    void setFontSize(float size);
    float getFontSize() const { return _config.fontSize; }

    void setBlendFunc(const BlendFunc& b) { _blend = b; }
    const BlendFunc& getBlendFunc() const { return _blend; }

    // Layout happens at every change, so the content size is always current; the texture is
    // rebuilt lazily when drawn or asked for.
    // The rendered text (built on demand); null for an empty text.
    Texture2D* getTexture();

    void draw(Renderer* renderer, const AffineTransform& transform) override;

  protected:
    Label() = default;
    bool initWithTTF(const TTFConfig& config, const std::string& text, const Size& dimensions,
                     TextHAlignment h, TextVAlignment v);
    void layout();
    void render();

    struct PlacedGlyph {
        unsigned int codepoint;
        float x;  // pen position of the glyph origin, pixels from the text box's left
        int line;
    };

    std::string _text;
    TTFConfig _config;
    std::string _fontPath;  // resolved
    Color4B _textColor = Color4B::WHITE;
    Color4B _outlineColor = Color4B::BLACK;
    int _outlineSize = 0;
    bool _shadow = false;
    Color4B _shadowColor = Color4B::BLACK;
    Size _shadowOffset;
    int _shadowBlur = 0;
    float _kerning = 0;
    float _lineHeight = 0;
    Size _dimensions;
    TextHAlignment _hAlign = TextHAlignment::LEFT;
    TextVAlignment _vAlign = TextVAlignment::TOP;
    BlendFunc _blend = BlendFunc::ALPHA_PREMULTIPLIED;

    bool _layoutDirty = true;
    bool _textureDirty = true;
    std::vector<PlacedGlyph> _glyphs;
    std::vector<float> _lineWidths;  // pixels
    float _linePixels = 0;           // line height, pixels
    float _ascenderPixels = 0;
    Texture2D* _texture = nullptr;
    float _textureDensity = 1;  // the director's text density the texture was rasterised at
    Rect _textureRect;          // where the texture sits in node space (points)
};

}  // namespace pn
