/*
 * Turns quads, triangle lists and shapes into clip-space vertices, gathers them into batches and
 * draws those into a frame texture or a pushed render target. A draw call asks begin for room,
 * which keeps or closes the open batch, then appends vertices and indices; flush uploads and draws
 * them. A batch is drawn with the GL state at the time of its flush, so waiting work is flushed
 * before target, scissor or stencil change. Each target on the stack carries its own clips and
 * stencils, which applyTarget puts back when the top changes. After a context change, ready
 * rebuilds the programs and the frame.
 */
#include "gles/GlesRenderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "core/Director.h"
#include "gles/GlesContext.h"
#include "gles/GlesOutlines.h"
#include "gles/GlesPrograms.h"

namespace pn {

namespace {

constexpr float kPi = 3.14159265358979323846f;
// A batch is drawn before its indices outgrow 16 bits.
constexpr size_t kMaxBatchVertices = 65000;
// Stencil levels: one bit each.
constexpr size_t kMaxStencils = 8;

// Rounds to the nearest value: 200 at alpha 128 gives (25600 + 127) / 255 = 100, and at alpha 255
// a channel comes out unchanged. No channel ends above the alpha, as premultiplied blending
// expects.
void premultiply(const Color4B& c, uint8_t* out) {
    auto mul = [&](uint8_t v) { return static_cast<uint8_t>((v * c.a + 127) / 255); };
    out[0] = mul(c.r), out[1] = mul(c.g), out[2] = mul(c.b), out[3] = c.a;
}

// The programs of the process's context, compiled by the first renderer.
std::unique_ptr<gles::Programs>& sharedPrograms() {
    // Owned here, while the context holds only the bare pointer that compilePrograms gives it.
    static std::unique_ptr<gles::Programs> programs;
    return programs;
}

}  // namespace

// --- making ---------------------------------------------------------------------------------

std::unique_ptr<GlesRenderer> GlesRenderer::create(int pixelsWide, int pixelsHigh, Size designSize,
                                                   std::string& why) {
    // The order matters: compiling needs the context, and makeFrame ends in applyTarget, which
    // uses the compiled program. When makeFrame fails, the destructor frees what was made so far,
    // since ids not yet made are still zero.
    gles::Context* context = gles::headlessContext(why);
    if (!context || !compilePrograms(context, why)) return nullptr;
    std::unique_ptr<GlesRenderer> r(new GlesRenderer(context, pixelsWide, pixelsHigh, designSize));
    if (!r->makeFrame(why)) return nullptr;
    return r;
}

bool GlesRenderer::compilePrograms(gles::Context* context, std::string& why) {
    if (gles::Programs::usesTestSource()) {
        // A test's source is compiled afresh and never kept.
        std::unique_ptr<gles::Programs> p = gles::Programs::compile(why);
        return p != nullptr;
    }
    // Compiled once per context, as a later renderer finds the pointer set. Replacing an older set
    // runs its destructor, which leaves the program alone if it came from another context
    // generation.
    if (!context->programs) {
        sharedPrograms() = gles::Programs::compile(why);
        if (!sharedPrograms()) return false;
        context->programs = sharedPrograms().get();
    }
    return true;
}

// Asked when a frame begins or a first render target is pushed. Once _lost holds a reason it is
// not cleared here, so later calls return false at once.
bool GlesRenderer::ready() {
    if (!_lost.empty()) return false;
    std::string why;
    if (!gles::keepCurrent(why)) {  // said so in the log
        _lost = why;
    } else if (_generation != gles::contextGeneration()) {
        // A new context: the old one's objects went with it. Forgotten, never deleted.
        _batchOpen = false;
        _vertices.clear();
        _indices.clear();
        // A pushed target holds a reference to its texture, which has to be given back although
        // the framebuffer is gone.
        for (Target& t : _targets)
            safeRelease(t.texture);
        _targets.clear();
        _frameTexture = _frameStencil = _white = _frameMs = _frameMsColor = _frameMsStencil = 0;
        _buffers[0] = _buffers[1] = 0;
        _generation = gles::contextGeneration();
        // The same order as in create: programs first, then the frame that uses them. makeFrame
        // pushes a new base target onto the emptied stack.
        if (!compilePrograms(_context, why) || !makeFrame(why)) {
            log("GlesRenderer: cannot draw in the new OpenGL ES context: %s; nothing more is drawn",
                why.c_str());
            _lost = why;
        }
    }
    if (_lost.empty()) return true;
    _batchOpen = false;
    _vertices.clear();
    _indices.clear();
    _targets.assign(1, Target{});  // nothing to draw into; every call returns at once
    return false;
}

// Scales are later computed from these sizes, so the pixel size is at least 1, and a design size
// with a side not above zero gives way to the director's visible size, then to 1024 x 614. The
// RGBA layout is set on the Texture2D class, thus not for this renderer's textures alone.
GlesRenderer::GlesRenderer(gles::Context* context, int w, int h, Size design)
    : _context(context),
      _generation(gles::contextGeneration()),
      _width(std::max(1, w)),
      _height(std::max(1, h)),
      _designSize(design) {
    if (_designSize.width <= 0 || _designSize.height <= 0)
        _designSize = Director::getInstance()->getVisibleSize();
    if (_designSize.width <= 0 || _designSize.height <= 0) _designSize = Size(1024, 614);
    Texture2D::setPreferredLayout(PixelLayout::RGBA);
}

// Builds what lives in the context: the frame's texture and framebuffer, a multisampled twin if
// the context has samples, the white texel and the two buffers. Both create and ready call it, and
// it expects an empty target stack and ids at zero, since it overwrites them without deleting.
bool GlesRenderer::makeFrame(std::string& why) {
    if (_width > _context->maxTextureSize || _height > _context->maxTextureSize) {
        why = "a frame of " + std::to_string(_width) + " x " + std::to_string(_height) +
              " is larger than the driver's maximum of " + std::to_string(_context->maxTextureSize);
        return false;
    }
    glGenTextures(1, &_frameTexture);
    glBindTexture(GL_TEXTURE_2D, _frameTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, _width, _height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Filters without mipmaps are needed: under GL's default minifying filter a texture with a
    // single level is incomplete and samples as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    Target frame;
    frame.framebuffer = gles::makeFramebuffer(_frameTexture, _width, _height, _frameStencil);
    if (!frame.framebuffer) {
        why = "the driver cannot make a frame buffer of " + std::to_string(_width) + " x " +
              std::to_string(_height);
        return false;
    }
    frame.draw = frame.framebuffer;
    // With multisampling, drawing goes to the twin and resolveTarget later copies it into the
    // texture. If the twin cannot be made, `draw` stays on the plain framebuffer and the frame is
    // drawn without extra samples.
    if (_context->samples > 0) {
        _frameMs = gles::makeMultisampled(_width, _height, _context->samples, _frameMsColor,
                                          _frameMsStencil);
        if (_frameMs) frame.draw = _frameMs;
    }
    frame.width = _width, frame.height = _height;
    // Pixels per design point: a frame 2048 wide for a design 1024 wide gives sx = 2. The two axes
    // may differ.
    frame.sx = _width / _designSize.width, frame.sy = _height / _designSize.height;
    _targets.push_back(frame);

    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &_white);
    glBindTexture(GL_TEXTURE_2D, _white);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenBuffers(2, _buffers);
    // The frame texture was allocated without data, so its content is undefined until this clear.
    // The target has to be applied first, because glClear works on the bound framebuffer.
    applyTarget();
    clear(Color4B(0, 0, 0, 0));
    return true;
}

// Textures are released even when the context is gone, as their references do not depend on it. Of
// the framebuffers on the stack only the base one is deleted here: those of pushed targets come
// from the textures' slots.
GlesRenderer::~GlesRenderer() {
    for (Target& t : _targets)
        safeRelease(t.texture);
    if (_generation != gles::contextGeneration()) return;  // they went with a lost context
    if (_targets.size()) glDeleteFramebuffers(1, &_targets.front().framebuffer);
    if (_frameStencil) glDeleteRenderbuffers(1, &_frameStencil);
    if (_frameMs) glDeleteFramebuffers(1, &_frameMs);
    for (unsigned* b : {&_frameMsColor, &_frameMsStencil})
        if (*b) glDeleteRenderbuffers(1, b);
    if (_frameTexture) glDeleteTextures(1, &_frameTexture);
    if (_white) glDeleteTextures(1, &_white);
    if (_buffers[0]) glDeleteBuffers(2, _buffers);
}

// Gives the work done between two snapshots. A new counter has to be subtracted here too, or the
// difference leaves it at its default.
GlesRenderer::Counters GlesRenderer::Counters::operator-(const Counters& since) const {
    Counters d;
    d.drawCalls = drawCalls - since.drawCalls;
    d.runs = runs - since.runs;
    d.textures.uploads = textures.uploads - since.textures.uploads;
    d.textures.bytes = textures.bytes - since.textures.bytes;
    d.programBinds = programBinds - since.programBinds;
    d.blendChanges = blendChanges - since.blendChanges;
    d.textureBinds = textureBinds - since.textureBinds;
    d.scissorChanges = scissorChanges - since.scissorChanges;
    d.stencilChanges = stencilChanges - since.stencilChanges;
    d.framebufferSwitches = framebufferSwitches - since.framebufferSwitches;
    return d;
}

int GlesRenderer::maxTextureSize() const {
    return _context->maxTextureSize;
}

// Writes width * height * 4 bytes, the image's top row first, or zeros when drawing() is false.
void GlesRenderer::readFrame(uint8_t* rgba) {
    if (!drawing()) {
        std::fill(rgba, rgba + static_cast<size_t>(_width) * _height * 4, uint8_t{0});
        return;
    }
    flush();
    // glReadPixels cannot read a multisampled framebuffer, so the samples are resolved and the
    // plain one is bound for the read. Afterwards the top target's is bound again, since a render
    // target may still be pushed.
    resolveTarget(_targets.front());
    glBindFramebuffer(GL_FRAMEBUFFER, _targets.front().framebuffer);
    gles::readPixels(_width, _height, rgba, PixelLayout::RGBA);
    glBindFramebuffer(GL_FRAMEBUFFER, top().draw);
    _counters.framebufferSwitches += 2;
}

// --- frames and batches ---------------------------------------------------------------------

void GlesRenderer::beginFrame() {
    if (!ready()) return;
    flush();
    if (_targets.size() > 1) {
        log("GlesRenderer: %zu targets left pushed; dropped", _targets.size() - 1);
        // Each dropped target gives back the reference that pushRenderTarget took on its texture.
        while (_targets.size() > 1) {
            safeRelease(_targets.back().texture);
            _targets.pop_back();
        }
    }
    _targets.front().clips.clear();
    _targets.front().stencils.clear();
    // Noted after the flush above, so work left from before the frame does not count towards it.
    _frameStart = _counters;
    // Needed even when the frame was already the top target, because present leaves another
    // framebuffer and viewport set.
    applyTarget();
}

void GlesRenderer::endFrame() {
    if (!drawing()) return;
    flush();
}

// Translates a blend into GL factors for colours that are already premultiplied: a source factor
// other than ZERO over ONE becomes ONE with ONE, as the alpha is in the colour. The order counts:
// ZERO with ONE changes nothing and has to be caught before the test for dst ONE, which would add.
// A pair that no case catches blends as ordinary alpha.
GlesRenderer::Blend GlesRenderer::blendFor(const BlendFunc& b) const {
    using F = BlendFunc;
    if (b.src == F::ZERO && b.dst == F::ONE) return {0, 0, false};
    if (b.src == F::ZERO && b.dst == F::ONE_MINUS_SRC_ALPHA)
        return {GL_ZERO, GL_ONE_MINUS_SRC_ALPHA};
    if (b.dst == F::ONE) return {GL_ONE, GL_ONE};
    if (b.src == F::ONE && b.dst == F::ZERO) return {GL_ONE, GL_ZERO};
    if (b.src == F::DST_COLOR) return {GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA};
    if (b.src == F::ONE && b.dst == F::ONE_MINUS_SRC_COLOR) return {GL_ONE, GL_ONE_MINUS_SRC_COLOR};
    return {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
}

// Makes room for `vertices` more, and has to come before the caller takes _vertices.size() as its
// base, since a flush here empties the vector. False means the blend would change nothing, so the
// caller adds nothing. With 64,998 vertices waiting, a quad would make 65,002, over the limit of
// 65,000, so the waiting ones are drawn and the quad starts a new batch at 0.
bool GlesRenderer::begin(unsigned texture, const BlendFunc& blend, size_t vertices) {
    Blend b = blendFor(blend);
    const std::vector<Level>& st = top().stencils;
    // A stencil's shapes count by their coverage alone, whatever their blend.
    if (!st.empty() && !st.back().content) b = {GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
    if (!b.draws) return false;
    // Replaced before the comparison below, so that untextured draws in a row match the open batch
    // and join it.
    if (!texture) texture = _white;
    if (_batchOpen && (texture != _batchTexture || !(b == _batchBlend) ||
                       _vertices.size() + vertices > kMaxBatchVertices))
        flush();
    if (!_batchOpen) {
        _batchOpen = true;
        _batchTexture = texture;
        _batchBlend = b;
        ++_counters.runs;
    }
    return true;
}

// Uploads the waiting vertices and indices and draws them in one call; with no batch open it
// returns at once. Framebuffer, scissor, stencil and colour mask are used as they stand, so
// callers flush before they change them, not after.
void GlesRenderer::flush() {
    if (!_batchOpen) return;
    _batchOpen = false;
    if (_indices.empty()) return;
    const gles::Programs& p = *_context->programs;
    glUseProgram(p.program());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, _batchTexture);
    glEnable(GL_BLEND);
    glBlendFunc(_batchBlend.src, _batchBlend.dst);
    ++_counters.programBinds, ++_counters.textureBinds, ++_counters.blendChanges;
    glBindBuffer(GL_ARRAY_BUFFER, _buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_vertices.size() * sizeof(Vertex)),
                 _vertices.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(_indices.size() * sizeof(uint16_t)), _indices.data(),
                 GL_STREAM_DRAW);
    // With a buffer bound, GL takes the pointer argument as a byte offset into that buffer.
    auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
    glEnableVertexAttribArray(static_cast<GLuint>(p.position()));
    glVertexAttribPointer(static_cast<GLuint>(p.position()), 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          at(offsetof(Vertex, x)));
    glEnableVertexAttribArray(static_cast<GLuint>(p.texCoord()));
    glVertexAttribPointer(static_cast<GLuint>(p.texCoord()), 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          at(offsetof(Vertex, u)));
    glEnableVertexAttribArray(static_cast<GLuint>(p.color()));
    // GL_TRUE maps the bytes 0 to 255 onto 0 to 1, so the vertex colour can multiply the texel
    // directly.
    glVertexAttribPointer(static_cast<GLuint>(p.color()), 4, GL_UNSIGNED_BYTE, GL_TRUE,
                          sizeof(Vertex), at(offsetof(Vertex, rgba)));
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(_indices.size()), GL_UNSIGNED_SHORT, nullptr);
    ++_counters.drawCalls;
    _vertices.clear();
    _indices.clear();
}

// Takes a point through the transform, then by sx and sy to pixels, then to clip space. In a
// target 600 high with sy = 1, y = 600 gives -1, which GL stores in row 0, and y = 0 gives 1, the
// last row.
void GlesRenderer::emit(const AffineTransform& t, const Vec2& p, const Vec2& uv,
                        const uint8_t* rgba) {
    const Target& tg = _targets.back();
    Vec2 q = t.apply(p);
    // Rows from the top: memory row 0 is the image's top, as the textures' are.
    Vertex v{2.0f * q.x * tg.sx / tg.width - 1.0f,
             1.0f - 2.0f * q.y * tg.sy / tg.height,
             uv.x,
             uv.y,
             {rgba[0], rgba[1], rgba[2], rgba[3]}};
    _vertices.push_back(v);
}

// Pixels per local unit, as the square root of how much an area grows: a scale of 2 on a target
// with sx = sy = 1.5 gives sqrt(4 * 2.25) = 3. Uneven scales give their geometric mean; the result
// only chooses how many sides a curve gets.
float GlesRenderer::pixelScale(const AffineTransform& t) {
    const Target& tg = top();
    return std::sqrt(std::fabs(t.a * t.d - t.b * t.c) * tg.sx * tg.sy);
}

// --- textures -------------------------------------------------------------------------------

void GlesRenderer::drawQuad(const AffineTransform& transform, Texture2D* texture,
                            const TexQuad& quad, const Color4B& color, const BlendFunc& blend) {
    drawQuads(transform, texture, &quad, &color, 1, blend);
}

void GlesRenderer::drawQuads(const AffineTransform& transform, Texture2D* texture,
                             const TexQuad* quads, const Color4B* colors, size_t count,
                             const BlendFunc& blend) {
    if (!drawing()) return;
    if (!texture || !quads || count == 0) return;
    unsigned id = gles::textureFor(texture, _context->maxTextureSize, _counters.textures);
    if (!id) return;
    ++_counters.textureBinds;  // textureFor binds it
    for (size_t i = 0; i < count; ++i) {
        // Asked for each quad, as a long run may not fit one batch; a flush between two quads
        // restarts `base` at 0.
        if (!begin(id, blend, 4)) return;
        uint8_t rgba[4];
        premultiply(colors[i], rgba);
        auto base = static_cast<uint16_t>(_vertices.size());
        const TexQuad& q = quads[i];
        for (const TexVertex* v : {&q.bl, &q.br, &q.tl, &q.tr})
            emit(transform, v->position, v->texCoord, rgba);
        // The triangles are bl, br, tl and tl, br, tr, sharing the diagonal from br to tl.
        for (int k : {0, 1, 2, 2, 1, 3})
            _indices.push_back(static_cast<uint16_t>(base + k));
    }
}

void GlesRenderer::drawTriangles(const AffineTransform& transform, Texture2D* texture,
                                 const TexVertex* vertices, size_t vertexCount,
                                 const uint16_t* indices, size_t indexCount, const Color4B& color,
                                 const BlendFunc& blend) {
    if (!drawing()) return;
    // begin can make room but cannot split a list, so one larger than a whole batch is refused.
    if (!vertices || !indices || vertexCount == 0 || vertexCount > kMaxBatchVertices) return;
    // No texture: the colours alone, on the white texel.
    unsigned id = 0;
    if (texture) {
        id = gles::textureFor(texture, _context->maxTextureSize, _counters.textures);
        if (!id) return;
        ++_counters.textureBinds;  // textureFor binds it
    }
    if (!begin(id, blend, vertexCount)) return;
    auto base = static_cast<uint16_t>(_vertices.size());
    for (size_t i = 0; i < vertexCount; ++i) {
        // The call's colour times the vertex's, premultiplied: the vertex colour attribute.
        uint8_t rgba[4];
        premultiply(modulate(color, vertices[i].color), rgba);
        emit(transform, vertices[i].position, vertices[i].texCoord, rgba);
    }
    // A triangle that names a vertex outside the list is left out on its own: with `base` added it
    // would reach another draw's vertices or past the end of the buffer. One or two indices left
    // over at the end are ignored.
    for (size_t i = 0; i + 2 < indexCount; i += 3) {
        if (indices[i] >= vertexCount || indices[i + 1] >= vertexCount ||
            indices[i + 2] >= vertexCount)
            continue;
        for (size_t k = 0; k < 3; ++k)
            _indices.push_back(static_cast<uint16_t>(base + indices[i + k]));
    }
}

Vec2 GlesRenderer::pixelsPerPoint() const {
    const Target& t = _targets.back();
    return Vec2(t.sx, t.sy);
}

// --- shapes ---------------------------------------------------------------------------------

void GlesRenderer::fillOutline(const AffineTransform& t, const Vec2* points, size_t count,
                               const Color4B& color, const BlendFunc& blend) {
    // The work below is done in target pixels rather than points, so that the fringe is a pixel
    // wide whatever the transform.
    if (count < 3) return;
    const Target& tg = top();
    // The outline in target pixels (y up), and its turning sense.
    std::vector<Vec2> px(count);
    double area = 0;
    for (size_t i = 0; i < count; ++i) {
        Vec2 q = t.apply(points[i]);
        px[i] = Vec2(q.x * tg.sx, q.y * tg.sy);
    }
    // The shoelace sum, twice the signed area: a counterclockwise square of 10 by 10 pixels gives
    // 200. Its sign is the turning sense, and a fringe needs a sum above 2.0, an area of more than
    // one pixel.
    for (size_t i = 0; i < count; ++i) {
        const Vec2 &a = px[i], &b = px[(i + 1) % count];
        area += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    bool stencil = !tg.stencils.empty() && !tg.stencils.back().content;
    bool replacing = blend.src == BlendFunc::ONE && blend.dst == BlendFunc::ZERO;
    // Edges get a fringe a pixel wide whose alpha falls from the inside to the outside, so a
    // pixel on the edge is covered by how much of it is inside, as the software renderer
    // covers it. Stencils count whole shapes, and a replacing blend would cut holes.
    bool fringe = !stencil && !replacing && std::fabs(area) > 2.0;
    // With a fringe each corner takes two vertices: for corner i the inner one at base + 2i and
    // the outer one at base + 2i + 1.
    if (!begin(0, blend, fringe ? 2 * count : count)) return;
    uint8_t rgba[4], clear[4] = {0, 0, 0, 0};
    premultiply(color, rgba);
    // The points are in pixels already, so only the last step of emit is left. The texture
    // coordinate 0.5, 0.5 is the middle of the white texel.
    auto emitPixel = [&](const Vec2& p, const uint8_t* c) {
        _vertices.push_back({2.0f * p.x / tg.width - 1.0f,
                             1.0f - 2.0f * p.y / tg.height,
                             0.5f,
                             0.5f,
                             {c[0], c[1], c[2], c[3]}});
    };
    auto base = static_cast<uint16_t>(_vertices.size());
    if (!fringe) {
        for (const Vec2& p : px)
            emitPixel(p, rgba);
    } else {
        float sense = area > 0 ? 1.0f : -1.0f;  // outward normals point right of a CCW edge
        auto normal = [&](const Vec2& a, const Vec2& b) {
            float dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
            // A repeated point makes an edge without length, which gets a zero normal instead of a
            // division by zero.
            return len > 0 ? Vec2(sense * dy / len, -sense * dx / len) : Vec2(0, 0);
        };
        // A corner the outline comes back to (where it touches itself) keeps its point: the
        // miters of its two visits would cross.
        std::vector<bool> touching(count, false);
        if (!gles::isConvex(px.data(), count)) {
            std::vector<size_t> order(count);
            for (size_t i = 0; i < count; ++i)
                order[i] = i;
            auto before = [&](size_t a, size_t b) {
                return px[a].x < px[b].x || (px[a].x == px[b].x && px[a].y < px[b].y);
            };
            std::sort(order.begin(), order.end(), before);
            // In sorted order a neighbour that is not greater is equal, so one pass over the order
            // finds the points visited more than once.
            for (size_t i = 1; i < count; ++i)
                if (!before(order[i - 1], order[i]))
                    touching[order[i - 1]] = touching[order[i]] = true;
        }
        for (size_t i = 0; i < count; ++i) {
            Vec2 n0 = normal(px[(i + count - 1) % count], px[i]);
            Vec2 n1 = normal(px[i], px[(i + 1) % count]);
            Vec2 m(n0.x + n1.x, n0.y + n1.y);
            // The miter: half a pixel off each edge, however sharp the corner (up to a miter
            // of 4 pixels, a corner of 14 degrees): a shorter one narrows the fringe all along
            // both edges.
            float dot = m.x * n1.x + m.y * n1.y;
            // dot is 1 plus the cosine of the turn. On a straight run m = 2n and dot = 2, so k =
            // 0.25 and the offset is 0.5 along n. At a right angle dot = 1 and k = 0.5, which puts
            // the corner half a pixel off both edges. The floor of 1/32 caps k at 16, where m is
            // 0.25 long: the 4 pixels named above.
            float k = touching[i] ? 0.0f : 0.5f / std::max(dot, 1.0f / 32);
            Vec2 off(m.x * k, m.y * k);
            // The inner vertex has the full colour and the outer one none, so GL's interpolation
            // makes the falloff. At a touching corner k is 0 and both fall on the same point,
            // which closes the fringe there.
            emitPixel(Vec2(px[i].x - off.x, px[i].y - off.y), rgba);
            emitPixel(Vec2(px[i].x + off.x, px[i].y + off.y), clear);
        }
        // Two triangles join the ends of each edge, and the last edge wraps to the first corner:
        // with 4 corners, i = 3 joins vertices 6 and 7 to 0 and 1, counted from `base`.
        for (size_t i = 0; i < count; ++i) {
            auto in = static_cast<uint16_t>(base + 2 * i), out = static_cast<uint16_t>(in + 1);
            auto in2 = static_cast<uint16_t>(base + 2 * ((i + 1) % count));
            auto out2 = static_cast<uint16_t>(in2 + 1);
            for (uint16_t k : {in, out, in2, in2, out, out2})
                _indices.push_back(k);
        }
    }
    // The inside: the outline itself, or the fringe's inner ring, cut as the outline is (the
    // inner ring of an outline touching itself crosses itself there).
    size_t step = fringe ? 2 : 1;
    std::vector<uint16_t> triangles;
    gles::triangulate(px.data(), count, triangles);
    // triangulate counts outline points, so with a fringe the indices are doubled to land on the
    // inner vertices: 0, 1, 2 becomes 0, 2, 4 from `base`.
    for (uint16_t k : triangles)
        _indices.push_back(static_cast<uint16_t>(base + k * step));
}

void GlesRenderer::fillRect(const AffineTransform& transform, const Rect& rect,
                            const Color4B& color, const BlendFunc& blend) {
    // Drawn as a polygon because the transform may turn the rectangle, and slanted edges need the
    // fringe. The border width of 0 leaves only the fill.
    Vec2 pts[4] = {rect.origin, Vec2(rect.getMaxX(), rect.getMinY()),
                   Vec2(rect.getMaxX(), rect.getMaxY()), Vec2(rect.getMinX(), rect.getMaxY())};
    drawPolygon(transform, pts, 4, color, 0, Color4B(0, 0, 0, 0), blend);
}

void GlesRenderer::drawPolygon(const AffineTransform& transform, const Vec2* points, size_t count,
                               const Color4B& fill, float borderWidth, const Color4B& border,
                               const BlendFunc& blend) {
    if (!drawing()) return;
    if (!points || count < 2) return;
    bool replacing = blend.src == BlendFunc::ONE && blend.dst == BlendFunc::ZERO;
    // A fully transparent fill is skipped unless the blend replaces, since it then still erases
    // what it covers.
    if (count >= 3 && (fill.a > 0 || replacing)) fillOutline(transform, points, count, fill, blend);
    // Two points have no inside but still get a border. Written as "not greater", the test also
    // stops a width that is NaN.
    if (!(borderWidth > 0) || border.a == 0) return;
    // Each edge a band of the border's width, each corner a disc (round joins).
    float h = borderWidth / 2;
    for (size_t i = 0; i < count; ++i) {
        Vec2 a = points[i], b = points[(i + 1) % count];
        Vec2 d(b.x - a.x, b.y - a.y);
        float len = std::sqrt(d.x * d.x + d.y * d.y);
        // A repeated point has no direction for a band, but its disc below is still drawn.
        if (len > 0) {
            // n is the edge's normal with half the border's width as its length, so the border
            // straddles the edge. From (0, 0) to (10, 0) with width 4, n is (0, 2) and the band
            // runs from y = -2 to y = 2.
            Vec2 n(-d.y / len * h, d.x / len * h);
            Vec2 band[4] = {Vec2(a.x + n.x, a.y + n.y), Vec2(a.x - n.x, a.y - n.y),
                            Vec2(b.x - n.x, b.y - n.y), Vec2(b.x + n.x, b.y + n.y)};
            fillOutline(transform, band, 4, border, blend);
        }
        drawDot(transform, a, h, border, blend);
    }
}

void GlesRenderer::drawDot(const AffineTransform& transform, const Vec2& center, float radius,
                           const Color4B& color, const BlendFunc& blend) {
    if (!drawing()) return;
    if (!(radius > 0)) return;
    // The number of sides grows with the radius in pixels: 20 pixels give 30 sides, while 4 pixels
    // would give 6 and are raised to 12. The bound of 256 limits the vertices of a huge disc.
    int n = std::clamp(static_cast<int>(std::ceil(radius * pixelScale(transform) * 1.5f)), 12, 256);
    std::vector<Vec2> pts(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
        pts[static_cast<size_t>(i)] =
            Vec2(center.x + radius * std::cos(a), center.y + radius * std::sin(a));
    }
    fillOutline(transform, pts.data(), pts.size(), color, blend);
}

void GlesRenderer::drawSegment(const AffineTransform& transform, const Vec2& a, const Vec2& b,
                               float radius, const Color4B& color, const BlendFunc& blend) {
    if (!drawing()) return;
    if (!(radius > 0)) return;
    Vec2 d(b.x - a.x, b.y - a.y);
    float len = std::sqrt(d.x * d.x + d.y * d.y);
    // Without length there is no direction to place the two half discs by, so the segment becomes
    // a dot.
    if (len == 0) {
        drawDot(transform, a, radius, color, blend);
        return;
    }
    // One convex outline: a half disc round each end (no overlap to blend twice).
    float angle = std::atan2(d.y, d.x);
    // Half of drawDot's factor and bounds, as each end is half a circle: a radius of 20 pixels
    // gives 15 steps, thus 16 points at each end.
    int n = std::clamp(static_cast<int>(std::ceil(radius * pixelScale(transform) * 0.75f)), 6, 128);
    std::vector<Vec2> pts;
    for (const Vec2& end : {b, a}) {
        // For a = (0, 0), b = (10, 0) and radius 2 the first arc runs from (10, -2) through (12,
        // 0) to (10, 2). After half a turn the second runs from (0, 2) through (-2, 0) to (0, -2).
        // The segment's long sides are the edges between the two arcs.
        for (int i = 0; i <= n; ++i) {
            float t = angle - kPi / 2 + kPi * static_cast<float>(i) / static_cast<float>(n);
            pts.emplace_back(end.x + radius * std::cos(t), end.y + radius * std::sin(t));
        }
        angle += kPi;
    }
    fillOutline(transform, pts.data(), pts.size(), color, blend);
}

// --- targets --------------------------------------------------------------------------------

void GlesRenderer::applyTarget() {
    // Scissor and stencil settings are GL state shared by all framebuffers, while clips and
    // stencils belong to one target, so both are set again with each bind.
    Target& t = top();
    glBindFramebuffer(GL_FRAMEBUFFER, t.draw);
    ++_counters.framebufferSwitches;
    glViewport(0, 0, t.width, t.height);
    applyScissor();
    applyStencil();
}

void GlesRenderer::resolveTarget(const Target& t) {
    // Without a multisampled twin, drawing already went into the texture's own framebuffer.
    if (t.draw == t.framebuffer) return;
    gles::resolve(t.draw, t.framebuffer, t.width, t.height);
    _counters.framebufferSwitches += 2;  // the read and draw framebuffers, then back
}

void GlesRenderer::copyIn(unsigned texture) {
    // cover leaves the scissor and stencil tests off, so both are put back from the top target
    // afterwards.
    cover(texture, false);
    applyScissor();
    applyStencil();
}

// Draws the texture over the whole viewport of the bound framebuffer and replaces what is there.
// The caller has to flush beforehand: the tests are switched off before begin could send out an
// older batch. The flush at the end draws the quad while these settings still hold.
void GlesRenderer::cover(unsigned texture, bool flipped) {
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    ++_counters.scissorChanges, ++_counters.stencilChanges;
    BlendFunc replace{BlendFunc::ONE, BlendFunc::ZERO};
    begin(texture, replace, 4);
    const uint8_t white[4] = {255, 255, 255, 255};
    // Straight in clip space: the texture's top row is the target's.
    const float corners[4][4] = {{-1, -1, 0, 0}, {1, -1, 1, 0}, {-1, 1, 0, 1}, {1, 1, 1, 1}};
    auto base = static_cast<uint16_t>(_vertices.size());
    for (const auto& c : corners)
        _vertices.push_back({c[0],
                             c[1],
                             c[2],
                             flipped ? 1 - c[3] : c[3],
                             {white[0], white[1], white[2], white[3]}});
    for (int k : {0, 1, 2, 2, 1, 3})
        _indices.push_back(static_cast<uint16_t>(base + k));
    flush();
}

void GlesRenderer::present(unsigned framebuffer, int width, int height) {
    flush();
    // Resolved before the caller's framebuffer is bound, as resolving binds framebuffers on the
    // way.
    resolveTarget(_targets.front());
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Smooth when stretched, as the software frame is shown; the frame is read unfiltered.
    glBindTexture(GL_TEXTURE_2D, _frameTexture);
    for (GLenum filter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
        glTexParameteri(GL_TEXTURE_2D, filter, GL_LINEAR);
    // Flipped, because the frame keeps the image's top in row 0, while GL shows row 0 of a window
    // at the bottom.
    cover(_frameTexture, true);
    glBindTexture(GL_TEXTURE_2D, _frameTexture);
    for (GLenum filter : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER})
        glTexParameteri(GL_TEXTURE_2D, filter, GL_NEAREST);
    // `framebuffer` stays bound, as its owner bound it; the next frame (beginFrame) and every
    // render target bind the renderer's own again.
}

void GlesRenderer::applyScissor() {
    Target& t = top();
    ++_counters.scissorChanges;
    if (t.clips.empty()) {
        glDisable(GL_SCISSOR_TEST);
        return;
    }
    const Box& b = t.clips.back();
    glEnable(GL_SCISSOR_TEST);
    // Clips that do not overlap leave a box whose x1 is below its x0. glScissor rejects a negative
    // size, so the size becomes 0 and nothing is drawn.
    glScissor(b.x0, b.y0, std::max(0, b.x1 - b.x0), std::max(0, b.y1 - b.y0));
}

// Each of the first eight levels owns one bit. A level's shapes write its bit with colour switched
// off; its content is then drawn only where the bits of the content levels match. With level 0 as
// content, level 1 as inverted content and level 2 being marked, mask is 3, ref is 1 + 4 = 5 and
// the write mask is 4: a pixel whose low two bits are 01 passes and gets bit 2.
void GlesRenderer::applyStencil() {
    const std::vector<Level>& levels = top().stencils;
    const gles::Programs& p = *_context->programs;
    glUseProgram(p.program());
    ++_counters.programBinds, ++_counters.stencilChanges;
    if (levels.empty()) {
        glDisable(GL_STENCIL_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glUniform1f(p.threshold(), -1.0f);
        return;
    }
    glEnable(GL_STENCIL_TEST);
    unsigned mask = 0, ref = 0;
    for (size_t i = 0; i < std::min(levels.size(), kMaxStencils); ++i) {
        if (!levels[i].content) continue;
        mask |= 1u << i;
        if (!levels[i].inverted) ref |= 1u << i;
    }
    const Level& last = levels.back();
    if (last.content) {
        // Content only tests the bits, so the marks stay as the shapes left them.
        glStencilMask(0);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glUniform1f(p.threshold(), -1.0f);
    } else if (levels.size() > kMaxStencils) {  // no bit left: it marks nothing
        glStencilMask(0);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    } else {
        unsigned bit = 1u << (levels.size() - 1);
        glStencilMask(bit);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        // GL_REPLACE writes ref through the write mask, so the new bit has to be in ref. It is not
        // in mask, so the comparison ignores it.
        ref |= bit;
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        // A discarded fragment does not reach the stencil, so the threshold decides which texels
        // leave a mark. From 1 upwards the test is turned off, since no alpha is above 1 and
        // nothing would mark.
        glUniform1f(p.threshold(), last.threshold >= 1 ? -1.0f : last.threshold);
    }
    glStencilFunc(GL_EQUAL, static_cast<GLint>(ref), mask);
    if (mask == 0) glStencilFunc(GL_ALWAYS, static_cast<GLint>(ref), 0);
}

// glClear ignores blending and the stencil test but obeys the scissor and the colour mask. The
// clear therefore stays inside the current clip, the mask is opened for it, and applyStencil then
// sets the mask the current level needs.
void GlesRenderer::clear(const Color4B& color) {
    if (!drawing()) return;
    flush();
    uint8_t c[4];
    premultiply(color, c);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    applyStencil();
}

// Sends drawing into the texture until popRenderTarget, with the outer target's clips and stencils
// set aside. The stack holds a reference to the texture for that time.
void GlesRenderer::pushRenderTarget(Texture2D* texture) {
    // Between frames, a context lost since the last one is noticed here.
    if (_targets.size() == 1 ? !ready() : !drawing()) return;
    flush();
    Target t;
    gles::TextureSlot* slot = texture ? gles::targetFor(texture, _context->maxTextureSize,
                                                        _context->samples, _counters.textures)
                                      : nullptr;
    if (!slot) {
        // Drawing goes nowhere until the pop: a target of no pixels the scissor shuts.
        if (texture) log("GlesRenderer: cannot draw into a texture of this size; dropped");
        // The copy keeps a usable size and scale, and the push still has its matching pop. Clips
        // pushed inside are cut to the empty box, so they cannot open it again.
        t = top();
        t.texture = nullptr;
        t.stencils.clear();
        t.clips.assign(1, Box{0, 0, 0, 0});
    } else {
        Size pts = texture->getContentSize();
        t.framebuffer = slot->framebuffer;
        t.draw = slot->msFramebuffer ? slot->msFramebuffer : slot->framebuffer;
        t.width = slot->width, t.height = slot->height;
        // Pixels per content point: 256 pixels for a content 128 wide give 2. An empty content
        // size gets 1 instead of a division by zero.
        t.sx = pts.width > 0 ? t.width / pts.width : 1;
        t.sy = pts.height > 0 ? t.height / pts.height : 1;
        texture->retain();
        t.texture = texture;
    }
    // Pushed first, because applyTarget and copyIn work on the top of the stack. Only a
    // multisampled target needs copyIn, as its framebuffer does not hold the texture's pixels;
    // without one, drawing goes straight onto them.
    _targets.push_back(t);
    applyTarget();
    // Drawing adds to what the texture holds.
    if (slot && t.draw != t.framebuffer) copyIn(slot->id);
}

void GlesRenderer::popRenderTarget() {
    if (!drawing()) return;
    if (_targets.size() <= 1) {
        log("GlesRenderer: popRenderTarget without a pushed render target");
        return;
    }
    flush();
    Texture2D* texture = _targets.back().texture;
    // The samples are brought into the texture while its target is still at hand, and after the
    // flush, so that the last batch is among them.
    if (texture) resolveTarget(_targets.back());
    _targets.pop_back();
    if (texture) {
        // The pixels stay on the GPU until something reads them.
        texture->holdPixels(gles::slotKey());
        // The slot takes the version the texture has after holdPixels, so the two agree. The
        // release comes last, because the lookup still uses the texture.
        if (auto* slot = static_cast<gles::TextureSlot*>(texture->getBackendData(gles::slotKey())))
            slot->version = texture->getVersion();
        texture->release();
    }
    applyTarget();
}

// Clips are whole pixels and nest: each stored box is already cut to the one outside it, so
// applyScissor needs only the last. In a target 600 high with sy = 1, a rectangle from y = 100 to
// y = 300 becomes rows 300 to 500, counted from the image's top.
void GlesRenderer::pushClipRect(const AffineTransform& transform, const Rect& rect) {
    if (!drawing()) return;
    flush();
    Target& t = top();
    Rect r = transform.applyToRect(rect);
    Box b{static_cast<int>(std::lround(r.getMinX() * t.sx)),
          static_cast<int>(std::lround(t.height - r.getMaxY() * t.sy)),
          static_cast<int>(std::lround(r.getMaxX() * t.sx)),
          static_cast<int>(std::lround(t.height - r.getMinY() * t.sy))};
    Box outer = t.clips.empty() ? Box{0, 0, t.width, t.height} : t.clips.back();
    b = {std::max(b.x0, outer.x0), std::max(b.y0, outer.y0), std::min(b.x1, outer.x1),
         std::min(b.y1, outer.y1)};
    // GL's scissor counts rows from the bottom of the buffer: row 0 of ours is its row 0 too,
    // since every target keeps the image's top row first.
    t.clips.push_back(b);
    applyScissor();
}

void GlesRenderer::popClipRect() {
    if (!drawing()) return;
    Target& t = top();
    if (t.clips.empty()) {
        log("GlesRenderer: popClipRect without a clip");
        return;
    }
    // The waiting batch was made under this clip, so it is drawn before the box goes.
    flush();
    t.clips.pop_back();
    applyScissor();
}

// --- stencils -------------------------------------------------------------------------------

void GlesRenderer::beginStencil(float alphaThreshold, bool inverted) {
    if (!drawing()) return;
    flush();
    Target& t = top();
    if (t.stencils.size() >= kMaxStencils) {
        log("GlesRenderer: more than %zu stencils nested; the inner one clips nothing",
            kMaxStencils);
    }
    // Pushed even beyond the limit, so that each endStencil still finds its own level.
    t.stencils.push_back({alphaThreshold, inverted, false});
    if (t.stencils.size() <= kMaxStencils) {  // this level's bit starts clear
        // Levels that follow each other at the same depth reuse a bit, so it is cleared over the
        // whole target, with the scissor off. The write mask limits the clear: a third level
        // clears only 1 << 2 = 4 and leaves the marks of the two outside it.
        glStencilMask(1u << (t.stencils.size() - 1));
        ++_counters.stencilChanges;
        glDisable(GL_SCISSOR_TEST);
        ++_counters.scissorChanges;
        glClear(GL_STENCIL_BUFFER_BIT);
        applyScissor();
    }
    applyStencil();
}

// Turns the top level from marking to testing. The flush comes first, so that shapes still waiting
// in the batch mark the stencil and are not drawn as content.
void GlesRenderer::beginStencilContent() {
    if (!drawing()) return;
    flush();
    Target& t = top();
    if (t.stencils.empty() || t.stencils.back().content) {
        log("GlesRenderer: beginStencilContent without a stencil");
        return;
    }
    t.stencils.back().content = true;
    applyStencil();
}

void GlesRenderer::endStencil() {
    if (!drawing()) return;
    flush();
    Target& t = top();
    if (t.stencils.empty()) {
        log("GlesRenderer: endStencil without a stencil");
        return;
    }
    // The level's bit stays in the buffer, but the mask is built from the levels on the stack and
    // no longer includes it; the next level at this depth clears it.
    t.stencils.pop_back();
    applyStencil();
}

}  // namespace pn
