// The one program the GLES renderer draws everything with: positions already in clip space,
// a texture coordinate, a premultiplied vertex colour (tint and opacity) multiplying the texel.
// Shapes draw with a white texel. A fragment whose alpha is not above the alpha threshold is
// discarded (stencils with a threshold below 1; -1 keeps everything).
#pragma once

#include <memory>
#include <string>

namespace pn::gles {

class Programs {
  public:
    // Compiled and linked in the current context; null with the info log in `why` when that
    // fails.
    static std::unique_ptr<Programs> compile(std::string& why);
    ~Programs();
    Programs(const Programs&) = delete;
    Programs& operator=(const Programs&) = delete;

    unsigned program() const { return _program; }
    int position() const { return _position; }
    int texCoord() const { return _texCoord; }
    int color() const { return _color; }
    int threshold() const { return _threshold; }

    // Tests: the fragment shader compiled instead of the renderer's own (null: its own).
    static void setFragmentSourceForTest(const char* source);
    static bool usesTestSource();

  private:
    Programs() = default;
    unsigned _program = 0;
    unsigned long _generation = 0;  // the context's it was made in (gles/GlesContext.h)
    int _position = -1, _texCoord = -1, _color = -1, _threshold = -1;
};

}  // namespace pn::gles
