/*
 * Compiles the vertex and fragment shaders and links them into the program the renderer draws
 * with. Programs::compile sends each source through compileShader, links the two, then stores the
 * attribute and uniform locations for the flushes to come. A step that fails returns null and
 * leaves its info log in `why`. The object also keeps the context's generation, so that its
 * destructor can tell whether the program still exists.
 */
#include "gles/GlesPrograms.h"

#include <GLES2/gl2.h>

#include <vector>

#include "gles/GlesContext.h"

namespace pn::gles {

namespace {

const char* kVertex = R"(attribute vec2 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
varying vec2 v_texCoord;
varying vec4 v_color;
void main() {
    v_texCoord = a_texCoord;
    v_color = a_color;
    gl_Position = vec4(a_position, 0.0, 1.0);
})";

const char* kFragment = R"(precision mediump float;
uniform sampler2D u_texture;
uniform float u_threshold;
varying vec2 v_texCoord;
varying vec4 v_color;
void main() {
    vec4 c = texture2D(u_texture, v_texCoord) * v_color;
    if (c.a <= u_threshold) discard;
    gl_FragColor = c;
})";

// The pointer is kept, not the text, so a test's string has to outlive the compiles that use it.
const char* gTestFragment = nullptr;

// The info log of a shader or program, on one line.
std::string infoLog(unsigned object, bool isProgram) {
    int length = 0;
    if (isProgram)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // The length counts the closing zero; at least one zeroed char keeps the text terminated when
    // there is no log.
    std::vector<char> text(static_cast<size_t>(length > 0 ? length : 1), '\0');
    if (isProgram)
        glGetProgramInfoLog(object, length, nullptr, text.data());
    else
        glGetShaderInfoLog(object, length, nullptr, text.data());
    std::string log(text.data());
    while (!log.empty() && (log.back() == '\n' || log.back() == ' '))
        log.pop_back();
    for (char& c : log)
        if (c == '\n') c = ' ';
    return log.empty() ? "(no info log)" : log;
}

unsigned compileShader(unsigned kind, const char* source, std::string& why) {
    unsigned shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    int ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        why = std::string(kind == GL_VERTEX_SHADER ? "vertex" : "fragment") +
              " shader does not compile: " + infoLog(shader, false);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

std::unique_ptr<Programs> Programs::compile(std::string& why) {
    unsigned vs = compileShader(GL_VERTEX_SHADER, kVertex, why);
    if (!vs) return nullptr;
    unsigned fs = compileShader(GL_FRAGMENT_SHADER, gTestFragment ? gTestFragment : kFragment, why);
    if (!fs) {
        glDeleteShader(vs);
        return nullptr;
    }
    std::unique_ptr<Programs> p(new Programs());
    p->_program = glCreateProgram();
    // Set before linking: if the link fails, returning null destroys `p`, and the destructor
    // deletes the program only when the generations match.
    p->_generation = contextGeneration();
    glAttachShader(p->_program, vs);
    glAttachShader(p->_program, fs);
    glLinkProgram(p->_program);
    // Both are still attached, so GL only marks them here and frees them with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    int ok = 0;
    glGetProgramiv(p->_program, GL_LINK_STATUS, &ok);
    if (!ok) {
        why = "program does not link: " + infoLog(p->_program, true);
        return nullptr;
    }
    p->_position = glGetAttribLocation(p->_program, "a_position");
    p->_texCoord = glGetAttribLocation(p->_program, "a_texCoord");
    p->_color = glGetAttribLocation(p->_program, "a_color");
    p->_threshold = glGetUniformLocation(p->_program, "u_threshold");
    // A sampler's unit is stored in the program in use, so setting it once is enough; 0 matches
    // the GL_TEXTURE0 that flush activates.
    glUseProgram(p->_program);
    glUniform1i(glGetUniformLocation(p->_program, "u_texture"), 0);
    return p;
}

Programs::~Programs() {
    // After a context change the same id may name another object.
    if (_program && _generation == contextGeneration()) glDeleteProgram(_program);
}

void Programs::setFragmentSourceForTest(const char* source) {
    gTestFragment = source;
}

bool Programs::usesTestSource() {
    return gTestFragment != nullptr;
}

}  // namespace pn::gles
