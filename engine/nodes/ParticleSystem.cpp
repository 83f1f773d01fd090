/*
 * Runs a CPU particle simulation and hands the result to the renderer as one batch of textured
 * quads. update emits through addParticle, which fixes a particle's starting values and per-second
 * changes from the emitter fields and the private generator, then ages and moves the live
 * particles; draw only reads them, apart from giving the system a texture when it has none. Birth
 * position and draw position are tied together: currentOrigin stores a point in the space that the
 * position type later expects. The presets at the end run the base initialisation first and then
 * overwrite its fields.
 */
#include "nodes/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/Log.h"
#include "core/Director.h"
#include "core/Renderer.h"
#include "nodes/Texture2D.h"
#include "nodes/TextureCache.h"

namespace pn {

namespace {
float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}
// Rounds to nearest rather than truncating, so 0.5 gives 127.5 and then 128. Input outside 0 to 1
// is clamped first, which matters because colours may drift past the range during update.
uint8_t byteOf(float v) {
    return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0f));
}

// A soft white disc for systems without a picture of their own: alpha falls off to the edge.
Texture2D* makeSoftDot() {
    constexpr int n = 32;
    std::vector<uint8_t> px(static_cast<size_t>(n) * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Samples pixel centres mapped to -1..1, so the dot is symmetric: x = 0 gives -0.96875
            // and x = 31 gives +0.96875.
            float dx = (static_cast<float>(x) + 0.5f) / n * 2 - 1;
            float dy = (static_cast<float>(y) + 0.5f) / n * 2 - 1;
            float d = std::sqrt(dx * dx + dy * dy);
            // The squared falloff reaches zero at the rim, so the quad's corners stay transparent.
            // Halfway out, d = 0.5 gives 0.25, stored as 64.
            float a = d >= 1 ? 0 : (1 - d) * (1 - d);
            uint8_t v = byteOf(a);
            size_t i = (static_cast<size_t>(y) * n + x) * 4;
            px[i] = px[i + 1] = px[i + 2] = px[i + 3] = v;  // premultiplied white
        }
    auto* t = Texture2D::create();
    t->initWithData(px.data(), n, n, true);
    return t;
}
}  // namespace

ParticleSystem* ParticleSystem::create() {
    return createWithTotalParticles(150);
}

// The caller gets an autoreleased system and must retain it or add it to a parent to keep it. A
// failed allocation or initialisation returns null.
ParticleSystem* ParticleSystem::createWithTotalParticles(int n) {
    auto* p = new (std::nothrow) ParticleSystem();
    if (p && p->initWithTotalParticles(n)) {
        p->autorelease();
        return p;
    }
    delete p;
    return nullptr;
}

bool ParticleSystem::initWithTotalParticles(int n) {
    if (!Node::init()) return false;
    _totalParticles = std::max(0, n);
    // Only the initial reservation is capped at 2000; a larger total still works, and the vector
    // grows as particles are born.
    _particles.reserve(static_cast<size_t>(std::min(_totalParticles, 2000)));
    _active = true;
    return true;
}

ParticleSystem::~ParticleSystem() {
    safeRelease(_texture);
}

void ParticleSystem::onEnter() {
    Node::onEnter();
    scheduleUpdate();
}

// Restarts emission and drops the flying particles at once. The generator is not reseeded, so a
// second run differs from the first unless setRandomSeed is called again.
void ParticleSystem::resetSystem() {
    _active = true;
    _elapsed = 0;
    _emitCounter = 0;
    _particles.clear();
}

// Ends emission only: update keeps moving the particles that are still alive until they expire.
void ParticleSystem::stopSystem() {
    _active = false;
    _elapsed = _duration;
    _emitCounter = 0;
}

void ParticleSystem::setTotalParticles(int n) {
    _totalParticles = std::max(0, n);
    refreshRate();
}

void ParticleSystem::rateFromTotal() {
    _rateFromTotal = true;
    refreshRate();
}

// Must run after each change to the total or the life while the rate is derived. For example, 1500
// particles over 3.5 seconds give about 429 per second. A rate set by hand is left alone.
void ParticleSystem::refreshRate() {
    if (!_rateFromTotal) return;
    // A life of zero or less counts as one frame, so the rate stays finite.
    _emissionRate = static_cast<float>(_totalParticles) / std::max(_life, 1.0f / 60);
}

// The mode is stored for the getter; update does not consult it.
void ParticleSystem::setEmitterMode(Mode m) {
    if (m == Mode::RADIUS) log("ParticleSystem: radius mode is not simulated; gravity mode used");
    _mode = m;
}

// Takes its own reference before dropping the old one. Null is accepted and makes the next draw
// with live particles fall back to the soft dot.
void ParticleSystem::setTexture(Texture2D* texture) {
    if (texture == _texture) return;
    if (texture) texture->retain();
    safeRelease(_texture);
    _texture = texture;
}

void ParticleSystem::setTexture(const std::string& file) {
    if (Texture2D* t = TextureCache::getInstance()->addImage(file))
        setTexture(t);
    else
        log("ParticleSystem: can not load %s", file.c_str());
}

void ParticleSystem::setBlendAdditive(bool additive) {
    _blend =
        additive ? BlendFunc{BlendFunc::SRC_ALPHA, BlendFunc::ONE} : BlendFunc::ALPHA_PREMULTIPLIED;
}

// Looks at the destination factor alone, so a custom blend function with ONE there also counts as
// additive.
bool ParticleSystem::isBlendAdditive() const {
    return _blend.dst == BlendFunc::ONE;
}

float ParticleSystem::random11() {
    // xorshift32: small, fast and the same everywhere.
    uint32_t x = _rng;
    // These shifts never turn a non-zero state into zero, but a zero state would stay zero for
    // ever, which is why setRandomSeed replaces a zero seed.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    _rng = x;
    return static_cast<float>(x) / 4294967295.0f * 2.0f - 1.0f;
}

Color4F ParticleSystem::randomColor(const Color4F& base, const Color4F& var) {
    const float a = random11();
    const float b = random11();
    const float g = random11();
    const float r = random11();
    return Color4F(clamp01(base.r + var.r * r), clamp01(base.g + var.g * g),
                   clamp01(base.b + var.b * b), clamp01(base.a + var.a * a));
}

// The result is kept as the particle's startPos: a world point for FREE, otherwise the node's
// position in its parent. drawPosition and draw undo exactly this choice, so the three must change
// together.
Vec2 ParticleSystem::currentOrigin() const {
    if (_positionType == PositionType::FREE) return convertToWorldSpace(Vec2::ZERO);
    return _position;
}

// Each particle uses 18 draws, or 19 when an end size is set, even where a variance is zero.
// Adding, removing or reordering a draw changes every later particle for the same seed.
void ParticleSystem::addParticle() {
    Particle p;
    p.timeToLive = std::max(0.0f, _life + _lifeVar * random11());
    // One draw a statement: the order of a call's arguments is the compiler's, and the same seed
    // must place the same particle on every processor. The order is the one the x86-64 builds
    // have always drawn in (last argument first), so existing pictures stay as they were.
    const float posY = random11();
    const float posX = random11();
    p.pos = Vec2(_sourcePosition.x + _posVar.x * posX, _sourcePosition.y + _posVar.y * posY);
    const Color4F start = randomColor(_startColor, _startColorVar);
    const Color4F end = randomColor(_endColor, _endColorVar);
    // Divisor for the per-second changes. A zero lifetime uses 1 to avoid dividing by zero; such a
    // particle is removed in the ageing pass of the same update.
    float life = p.timeToLive > 0 ? p.timeToLive : 1;
    p.color = start;
    p.deltaColor = Color4F((end.r - start.r) / life, (end.g - start.g) / life,
                           (end.b - start.b) / life, (end.a - start.a) / life);
    float startSize = std::max(0.0f, _startSize + _startSizeVar * random11());
    p.size = startSize;
    if (_endSize == START_SIZE_EQUAL_TO_END_SIZE) {
        p.deltaSize = 0;
    } else {
        // Drawn only when sizes differ, so turning the end size on or off shifts the random
        // numbers used by everything after it.
        float endSize = std::max(0.0f, _endSize + _endSizeVar * random11());
        p.deltaSize = (endSize - startSize) / life;
    }
    float startSpin = _startSpin + _startSpinVar * random11();
    float endSpin = _endSpin + _endSpinVar * random11();
    p.rotation = startSpin;
    p.deltaRotation = (endSpin - startSpin) / life;
    p.startPos = currentOrigin();
    float a = degreesToRadians(_angle + _angleVar * random11());
    float speed = _speed + _speedVar * random11();
    p.dir = Vec2(std::cos(a), std::sin(a)) * speed;
    p.radialAccel = _radialAccel + _radialAccelVar * random11();
    p.tangentialAccel = _tangentialAccel + _tangentialAccelVar * random11();
    _particles.push_back(p);
}

void ParticleSystem::update(float dt) {
    // With a rate of zero this whole block is skipped, so the duration clock stands still too.
    if (_active && _emissionRate > 0) {
        float rate = 1.0f / _emissionRate;
        // Time spent at the particle limit is not saved up, which avoids a burst when places
        // become free.
        if (getParticleCount() < _totalParticles) _emitCounter += dt;
        // The remainder carries over between frames. At 10 particles per second the interval is
        // 0.1, so a step of 0.25 emits two and leaves about 0.05.
        while (getParticleCount() < _totalParticles && _emitCounter > rate) {
            addParticle();
            _emitCounter -= rate;
        }
        _elapsed += dt;
        // Checked after emission, so the update that passes the duration still emits. A duration
        // of 0 therefore gives one update of emission for a positive step.
        if (_duration != DURATION_INFINITY && _duration < _elapsed) stopSystem();
    }
    size_t i = 0;
    while (i < _particles.size()) {
        Particle& p = _particles[i];
        p.timeToLive -= dt;
        if (p.timeToLive <= 0) {
            // Fills the gap with the last particle instead of shifting the rest. The index stays
            // put because the moved particle has not been aged yet; the drawing order may change.
            _particles[i] = _particles.back();
            _particles.pop_back();
            continue;
        }
        float len = p.pos.length();
        // Radial means away from the node's origin, not from the source position. A particle
        // exactly at the origin has no direction, so it gets zero instead of a division by zero.
        Vec2 radial = len > 0 ? p.pos / len : Vec2::ZERO;
        // The radial direction turned a quarter counter-clockwise: (1, 0) becomes (0, 1).
        Vec2 tangential(-radial.y, radial.x);
        Vec2 accel = radial * p.radialAccel + tangential * p.tangentialAccel + _gravity;
        // Velocity changes before position, so this step's acceleration already counts. From rest
        // with gravity -90 and a step of 0.1, the velocity becomes -9 and the particle moves -0.9.
        p.dir += accel * dt;
        p.pos += p.dir * dt;
        p.color.r += p.deltaColor.r * dt;
        p.color.g += p.deltaColor.g * dt;
        p.color.b += p.deltaColor.b * dt;
        p.color.a += p.deltaColor.a * dt;
        p.size = std::max(0.0f, p.size + p.deltaSize * dt);
        p.rotation += p.deltaRotation * dt;
        ++i;
    }
    // Kept as the last step because leaving the parent can drop the final reference and destroy
    // this object; the flag is cleared beforehand for the same reason.
    if (_autoRemoveOnFinish && !_active && _particles.empty() && _parent) {
        _autoRemoveOnFinish = false;
        removeFromParent();
    }
}

Vec2 ParticleSystem::drawPosition(const Particle& p) const {
    switch (_positionType) {
        case PositionType::GROUPED:
            return p.pos;
        case PositionType::RELATIVE:
            // Cancels the emitter's movement since birth. Born with the node at x = 100 and now at
            // 130, a particle with pos.x = 5 is drawn at -25 in node space, which an unrotated,
            // unscaled node puts at 105 in the parent.
            return p.pos - (_position - p.startPos);
        case PositionType::FREE:
            return p.pos + convertToNodeSpace(p.startPos);
    }
    return p.pos;
}

void ParticleSystem::draw(Renderer* renderer, const AffineTransform& transform) {
    if (_particles.empty()) return;
    // The dot is made on the first draw that has particles and is then held like any other
    // texture, so getTexture returns it from then on.
    if (!_texture) {
        auto* t = makeSoftDot();
        setTexture(t);
    }
    AffineTransform worldToNode;
    // Fetched once for the whole batch, where drawPosition would convert separately for each FREE
    // particle. Both must give the same place.
    if (_positionType == PositionType::FREE) worldToNode = getWorldToNodeTransform();
    uint8_t opacity = getDisplayedOpacity();
    // One batch for the renderer: it sets its state up once for all of them.
    std::vector<TexQuad> quads;
    std::vector<Color4B> colors;
    quads.reserve(_particles.size());
    colors.reserve(_particles.size());
    for (const Particle& p : _particles) {
        Vec2 c = p.pos;
        if (_positionType == PositionType::FREE)
            c = p.pos + worldToNode.apply(p.startPos);
        else if (_positionType == PositionType::RELATIVE)
            c = drawPosition(p);
        float h = p.size / 2;
        // Shrunken particles add no quad, so the batch can be shorter than the particle list;
        // quads and colours are pushed in pairs to stay aligned.
        if (h <= 0) continue;
        // Spin is clockwise in degrees, as node rotation.
        float r = -degreesToRadians(p.rotation);
        float cs = std::cos(r), sn = std::sin(r);
        auto corner = [&](float x, float y, float u, float v) {
            return TexVertex{Vec2(c.x + x * cs - y * sn, c.y + x * sn + y * cs), Vec2(u, v)};
        };
        // Corners run bottom left, bottom right, top left, top right, with v = 1 at the bottom so
        // the picture stands upright.
        TexQuad q{corner(-h, -h, 0, 1), corner(h, -h, 1, 1), corner(-h, h, 0, 0),
                  corner(h, h, 1, 0)};
        // The node's opacity scales only the alpha: full alpha at opacity 128 gives 255 * 128 /
        // 255 = 128.
        Color4B col(byteOf(p.color.r), byteOf(p.color.g), byteOf(p.color.b),
                    static_cast<uint8_t>(byteOf(p.color.a) * static_cast<unsigned>(opacity) / 255));
        quads.push_back(q);
        colors.push_back(col);
    }
    renderer->drawQuads(transform, _texture, quads.data(), colors.data(), quads.size(), _blend);
}

// --- presets -----------------------------------------------------------------------------------
namespace {
// Allocates the preset's own type, so the virtual initialisation reaches the preset's override;
// ownership is as in createWithTotalParticles.
template <class T>
T* createPreset(int n) {
    auto* p = new (std::nothrow) T();
    if (p && p->initWithTotalParticles(n)) {
        p->autorelease();
        return p;
    }
    delete p;
    return nullptr;
}
// Read once during initialisation, so presets do not move or widen if the visible size changes
// later.
Size visible() {
    return Director::getInstance()->getVisibleSize();
}
}  // namespace

ParticleSnow* ParticleSnow::create() {
    return createPreset<ParticleSnow>(700);
}
ParticleSnow* ParticleSnow::createWithTotalParticles(int n) {
    return createPreset<ParticleSnow>(n);
}
bool ParticleSnow::initWithTotalParticles(int n) {
    if (!ParticleSystem::initWithTotalParticles(n)) return false;
    Size s = visible();
    _duration = DURATION_INFINITY;
    _gravity = Vec2(0, -1);
    _speed = 5;
    _speedVar = 1;
    _radialAccel = 0;
    _radialAccelVar = 1;
    _tangentialAccel = 0;
    _tangentialAccelVar = 1;
    // Flakes are at most 15 points wide, so 10 points above the top edge hides their birth.
    setPosition(s.width / 2, s.height + 10);
    _posVar = Vec2(s.width / 2, 0);
    _angle = -90;
    _angleVar = 5;
    _life = 45;
    _lifeVar = 15;
    _startSize = 10;
    _startSizeVar = 5;
    _endSize = START_SIZE_EQUAL_TO_END_SIZE;
    // A fixed rate: 10 per second over an average of 45 seconds settles near 450 flakes, and the
    // longest life of 60 seconds allows about 600, below the default total of 700.
    _emissionRate = 10;
    _startColor = Color4F(1, 1, 1, 1);
    _startColorVar = Color4F(0, 0, 0, 0);
    _endColor = Color4F(1, 1, 1, 0);
    _endColorVar = Color4F(0, 0, 0, 0);
    return true;
}

ParticleFireworks* ParticleFireworks::create() {
    return createPreset<ParticleFireworks>(1500);
}
ParticleFireworks* ParticleFireworks::createWithTotalParticles(int n) {
    return createPreset<ParticleFireworks>(n);
}
bool ParticleFireworks::initWithTotalParticles(int n) {
    if (!ParticleSystem::initWithTotalParticles(n)) return false;
    Size s = visible();
    _duration = DURATION_INFINITY;
    // Against this pull a spark fired straight up at 180 climbs for 2 seconds and peaks 180 points
    // above the emitter, then falls for the rest of its life.
    _gravity = Vec2(0, -90);
    _angle = 90;
    _angleVar = 20;
    _speed = 180;
    _speedVar = 50;
    setPosition(s.width / 2, s.height / 2);
    _life = 3.5f;
    _lifeVar = 1;
    // Has to follow the assignment of _life, which bypasses setLife and so does not refresh the
    // rate itself.
    rateFromTotal();
    _startColor = Color4F(0.5f, 0.5f, 0.5f, 1);
    // Each channel varies on its own from 0 to 1, which gives sparks of mixed colours.
    _startColorVar = Color4F(0.5f, 0.5f, 0.5f, 0.1f);
    _endColor = Color4F(0.1f, 0.1f, 0.1f, 0.2f);
    _endColorVar = Color4F(0.1f, 0.1f, 0.1f, 0.2f);
    _startSize = 8;
    _startSizeVar = 2;
    _endSize = START_SIZE_EQUAL_TO_END_SIZE;
    return true;
}

ParticleSmoke* ParticleSmoke::create() {
    return createPreset<ParticleSmoke>(200);
}
ParticleSmoke* ParticleSmoke::createWithTotalParticles(int n) {
    return createPreset<ParticleSmoke>(n);
}
bool ParticleSmoke::initWithTotalParticles(int n) {
    if (!ParticleSystem::initWithTotalParticles(n)) return false;
    Size s = visible();
    _duration = DURATION_INFINITY;
    _gravity = Vec2(0, 0);
    _angle = 90;
    _angleVar = 5;
    // With a life of 4 seconds the average puff rises about 100 points while its alpha fades to
    // zero.
    _speed = 25;
    _speedVar = 10;
    setPosition(s.width / 2, 0);
    _posVar = Vec2(20, 0);
    _life = 4;
    _lifeVar = 1;
    _startSize = 60;
    _startSizeVar = 10;
    _endSize = START_SIZE_EQUAL_TO_END_SIZE;
    rateFromTotal();
    _startColor = Color4F(0.8f, 0.8f, 0.8f, 1);
    _startColorVar = Color4F(0.02f, 0.02f, 0.02f, 0);
    _endColor = Color4F(0.5f, 0.5f, 0.5f, 0);
    _endColorVar = Color4F(0, 0, 0, 0);
    return true;
}

ParticleSun* ParticleSun::create() {
    return createPreset<ParticleSun>(350);
}
ParticleSun* ParticleSun::createWithTotalParticles(int n) {
    return createPreset<ParticleSun>(n);
}
bool ParticleSun::initWithTotalParticles(int n) {
    if (!ParticleSystem::initWithTotalParticles(n)) return false;
    Size s = visible();
    setBlendAdditive(true);
    _duration = DURATION_INFINITY;
    _gravity = Vec2(0, 0);
    _angle = 90;
    // Covers every direction. At speed 20 for about a second, particles get roughly 20 points from
    // the centre, and 37.5 at the very most.
    _angleVar = 360;
    _speed = 20;
    _speedVar = 5;
    setPosition(s.width / 2, s.height / 2);
    _posVar = Vec2::ZERO;
    _life = 1;
    _lifeVar = 0.5f;
    _startSize = 30;
    _startSizeVar = 10;
    _endSize = START_SIZE_EQUAL_TO_END_SIZE;
    rateFromTotal();
    _startColor = Color4F(0.76f, 0.25f, 0.12f, 1);
    _startColorVar = Color4F(0, 0, 0, 0);
    // Fades through colour rather than alpha: under additive blending, black adds nothing to the
    // picture.
    _endColor = Color4F(0, 0, 0, 1);
    _endColorVar = Color4F(0, 0, 0, 0);
    return true;
}

}  // namespace pn
