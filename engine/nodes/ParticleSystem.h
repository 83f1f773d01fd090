// Particle systems in gravity mode, and the presets the scenes use.
//
// Each particle is born at the emitter's source position plus a random spread, flies off at
// `angle` degrees (counter-clockwise from +x, in the node's space) with `speed`, is pulled by
// `gravity` and its radial and tangential accelerations, and changes size, colour and spin
// from its start to its end values over its life. A system emits `emissionRate` particles per
// second while fewer than `totalParticles` are alive, for `duration` seconds (-1: for ever).
//
// Position types: GROUPED particles move with the emitter (they live in its space); FREE
// particles stay where they were born on screen when the emitter moves; RELATIVE particles
// stay behind when the emitter moves within its parent but follow the parent's movement.
//
// Randomness comes from the system's own generator (seeded with a fixed value, changeable with
// setRandomSeed), never from the scenes' generator, so a run under the virtual clock repeats
// exactly. Lowering totalParticles at run time (to 0 too) stops emission until fewer particles
// are alive; particles already flying live out their life.
//
// The fireworks, smoke and sun presets emit their total over one life (rate = total / life) and
// keep that rate when the total or the life changes at run time, so a system created empty and
// filled later emits at once. setEmissionRate fixes the rate from then on; the plain system and
// the snow preset start with a fixed rate.
//
// A particle is drawn as the texture (centred, `size` points wide) tinted with its colour, or,
// without a texture, as a soft-edged dot. The blend function defaults to normal blending of the
// premultiplied texture; setBlendAdditive(true) makes it additive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Node.h"

namespace pn {

class Texture2D;

class ParticleSystem : public Node {
  public:
    enum class PositionType { FREE, RELATIVE, GROUPED };
    enum class Mode { GRAVITY, RADIUS };
    static constexpr float DURATION_INFINITY = -1;
    static constexpr float START_SIZE_EQUAL_TO_END_SIZE = -1;
    static constexpr float START_RADIUS_EQUAL_TO_END_RADIUS = -1;

    static ParticleSystem* create();
    static ParticleSystem* createWithTotalParticles(int numberOfParticles);
    virtual bool initWithTotalParticles(int numberOfParticles);
    bool init() override { return initWithTotalParticles(150); }
    ~ParticleSystem() override;
    std::string getDescription() const override { return "ParticleSystem"; }

    // --- life of the system --------------------------------------------------------------
    void resetSystem();
    void stopSystem();
    bool isActive() const { return _active; }
    bool isFull() const { return getParticleCount() >= _totalParticles; }
    // Removes the system from its parent once it has stopped and its last particle died.
    void setAutoRemoveOnFinish(bool on) { _autoRemoveOnFinish = on; }
    bool isAutoRemoveOnFinish() const { return _autoRemoveOnFinish; }
    int getParticleCount() const { return static_cast<int>(_particles.size()); }

    // --- fields --------------------------------------------------------------------------
    void setDuration(float d) { _duration = d; }
    float getDuration() const { return _duration; }
    void setTotalParticles(int n);
    int getTotalParticles() const { return _totalParticles; }
    void setEmissionRate(float r) {
        _emissionRate = r;
        _rateFromTotal = false;
    }
    float getEmissionRate() const { return _emissionRate; }
    // Only gravity mode is simulated (radius mode is accepted and logged).
    void setEmitterMode(Mode m);
    Mode getEmitterMode() const { return _mode; }
    void setPositionType(PositionType t) { _positionType = t; }
    PositionType getPositionType() const { return _positionType; }

    void setSourcePosition(const Vec2& p) { _sourcePosition = p; }
    const Vec2& getSourcePosition() const { return _sourcePosition; }
    void setPosVar(const Vec2& v) { _posVar = v; }
    const Vec2& getPosVar() const { return _posVar; }

    void setGravity(const Vec2& g) { _gravity = g; }
    const Vec2& getGravity() const { return _gravity; }
    void setSpeed(float s) { _speed = s; }
    float getSpeed() const { return _speed; }
    void setSpeedVar(float s) { _speedVar = s; }
    float getSpeedVar() const { return _speedVar; }
    void setTangentialAccel(float a) { _tangentialAccel = a; }
    float getTangentialAccel() const { return _tangentialAccel; }
    void setTangentialAccelVar(float a) { _tangentialAccelVar = a; }
    float getTangentialAccelVar() const { return _tangentialAccelVar; }
    void setRadialAccel(float a) { _radialAccel = a; }
    float getRadialAccel() const { return _radialAccel; }
    void setRadialAccelVar(float a) { _radialAccelVar = a; }
    float getRadialAccelVar() const { return _radialAccelVar; }

    void setAngle(float degrees) { _angle = degrees; }
    float getAngle() const { return _angle; }
    void setAngleVar(float degrees) { _angleVar = degrees; }
    float getAngleVar() const { return _angleVar; }
    void setLife(float s) {
        _life = s;
        refreshRate();
    }
    float getLife() const { return _life; }
    void setLifeVar(float s) { _lifeVar = s; }
    float getLifeVar() const { return _lifeVar; }

    void setStartSize(float s) { _startSize = s; }
    float getStartSize() const { return _startSize; }
    void setStartSizeVar(float s) { _startSizeVar = s; }
    float getStartSizeVar() const { return _startSizeVar; }
    // START_SIZE_EQUAL_TO_END_SIZE keeps each particle at its start size.
    void setEndSize(float s) { _endSize = s; }
    float getEndSize() const { return _endSize; }
    void setEndSizeVar(float s) { _endSizeVar = s; }
    float getEndSizeVar() const { return _endSizeVar; }
    void setStartSpin(float d) { _startSpin = d; }
    float getStartSpin() const { return _startSpin; }
    void setStartSpinVar(float d) { _startSpinVar = d; }
    float getStartSpinVar() const { return _startSpinVar; }
    void setEndSpin(float d) { _endSpin = d; }
    float getEndSpin() const { return _endSpin; }
    void setEndSpinVar(float d) { _endSpinVar = d; }
    float getEndSpinVar() const { return _endSpinVar; }

    void setStartColor(const Color4F& c) { _startColor = c; }
    const Color4F& getStartColor() const { return _startColor; }
    void setStartColorVar(const Color4F& c) { _startColorVar = c; }
    const Color4F& getStartColorVar() const { return _startColorVar; }
    void setEndColor(const Color4F& c) { _endColor = c; }
    const Color4F& getEndColor() const { return _endColor; }
    void setEndColorVar(const Color4F& c) { _endColorVar = c; }
    const Color4F& getEndColorVar() const { return _endColorVar; }

    void setTexture(Texture2D* texture);
    // Loads the picture through the texture cache; a missing file keeps the current texture.
    void setTexture(const std::string& file);
    Texture2D* getTexture() const { return _texture; }
    void setBlendFunc(const BlendFunc& b) { _blend = b; }
    const BlendFunc& getBlendFunc() const { return _blend; }
    void setBlendAdditive(bool additive);
    bool isBlendAdditive() const;

    void setRandomSeed(uint32_t seed) { _rng = seed ? seed : 0x9E3779B9u; }

    // --- simulation ----------------------------------------------------------------------
    struct Particle {
        Vec2 pos, startPos, dir;
        Color4F color, deltaColor;
        float size = 0, deltaSize = 0;
        float rotation = 0, deltaRotation = 0;
        float timeToLive = 0;
        float radialAccel = 0, tangentialAccel = 0;
    };
    const std::vector<Particle>& getParticles() const { return _particles; }
    // Where a particle is drawn, in the node's space.
    Vec2 drawPosition(const Particle& p) const;

    void onEnter() override;
    void update(float dt) override;
    void draw(Renderer* renderer, const AffineTransform& transform) override;

  protected:
    ParticleSystem() = default;
    void addParticle();
    float random11();  // uniform in [-1, 1]
    // A colour plus its variance times one draw a channel, drawn alpha first.
    Color4F randomColor(const Color4F& base, const Color4F& var);
    // Emits the total over one life from now on (the presets that are made so).
    void rateFromTotal();
    void refreshRate();
    Vec2 currentOrigin() const;

    std::vector<Particle> _particles;
    bool _active = true;
    bool _autoRemoveOnFinish = false;
    float _elapsed = 0;
    float _emitCounter = 0;
    uint32_t _rng = 0x2545F491u;

    float _duration = DURATION_INFINITY;
    int _totalParticles = 150;
    float _emissionRate = 10;
    bool _rateFromTotal = false;
    Mode _mode = Mode::GRAVITY;
    PositionType _positionType = PositionType::FREE;
    Vec2 _sourcePosition, _posVar;
    Vec2 _gravity;
    float _speed = 0, _speedVar = 0;
    float _tangentialAccel = 0, _tangentialAccelVar = 0;
    float _radialAccel = 0, _radialAccelVar = 0;
    float _angle = 90, _angleVar = 0;
    float _life = 1, _lifeVar = 0;
    float _startSize = 10, _startSizeVar = 0;
    float _endSize = START_SIZE_EQUAL_TO_END_SIZE, _endSizeVar = 0;
    float _startSpin = 0, _startSpinVar = 0, _endSpin = 0, _endSpinVar = 0;
    Color4F _startColor{1, 1, 1, 1}, _startColorVar{0, 0, 0, 0};
    Color4F _endColor{1, 1, 1, 0}, _endColorVar{0, 0, 0, 0};
    Texture2D* _texture = nullptr;
    BlendFunc _blend = BlendFunc::ALPHA_PREMULTIPLIED;
};

using ParticleSystemQuad = ParticleSystem;

// Snow falling from a band across the top of the screen (the node's position is the band's
// centre): slow, white, long-lived.
class ParticleSnow : public ParticleSystem {
  public:
    static ParticleSnow* create();
    static ParticleSnow* createWithTotalParticles(int numberOfParticles);
    bool initWithTotalParticles(int numberOfParticles) override;
    std::string getDescription() const override { return "ParticleSnow"; }
};

// Sparks shot upwards that fall back under gravity.
class ParticleFireworks : public ParticleSystem {
  public:
    static ParticleFireworks* create();
    static ParticleFireworks* createWithTotalParticles(int numberOfParticles);
    bool initWithTotalParticles(int numberOfParticles) override;
    std::string getDescription() const override { return "ParticleFireworks"; }
};

// A slow grey plume rising from the emitter.
class ParticleSmoke : public ParticleSystem {
  public:
    static ParticleSmoke* create();
    static ParticleSmoke* createWithTotalParticles(int numberOfParticles);
    bool initWithTotalParticles(int numberOfParticles) override;
    std::string getDescription() const override { return "ParticleSmoke"; }
};

// A glowing ball: short-lived additive particles all around the emitter.
class ParticleSun : public ParticleSystem {
  public:
    static ParticleSun* create();
    static ParticleSun* createWithTotalParticles(int numberOfParticles);
    bool initWithTotalParticles(int numberOfParticles) override;
    std::string getDescription() const override { return "ParticleSun"; }
};

}  // namespace pn
