/*
 * Builds all the sparkles of an effect at creation and gives each a finite chain of actions ending
 * in its own removal. Bad sizes, delays and scales are replaced first, then the generator is
 * seeded, and the type picks the sound and the maker. How many sparkles there are follows from the
 * size alone, while their places, scales and timing use random draws. Each one is both a child and
 * an entry in a list, through which pausing and colouring reach them.
 */
#include "widgets/BlingBling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "audio/SimpleAudioEngine.h"
#include "base/Clock.h"
#include "base/Log.h"
#include "core/Action.h"
#include "nodes/Sprite.h"
#include "base/RandomShuffle.h"

namespace pn {

namespace {
// lrand48 gives no negative numbers, so the remainders taken from this start at 0.
long randomDraw() {
    return lrand48();
}
// -0.1, 0 or 0.1
float jitter() {
    return static_cast<float>(randomDraw() % 3 - 1) / 10.0f;
}
}  // namespace

BlingBling* BlingBling::create(const Size& size, int type, float scale, float delay,
                               bool playSound) {
    auto* node = new (std::nothrow) BlingBling();
    if (node && node->initWithBling(size, type, scale, delay, playSound)) {
        // The node is returned autoreleased, so a caller that wants to keep it must add it to a
        // parent or retain it.
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

namespace {
// (int(a) + extra) x (int(b) + extra), worked out in double so that a huge area reaches the cap
// instead of overflowing.
int cappedGridCount(float a, float b, double extra) {
    const double n =
        (std::trunc(static_cast<double>(a)) + extra) * (std::trunc(static_cast<double>(b)) + extra);
    // Written as a negation so that NaN also gives 0.
    if (!(n > 0)) return 0;
    return n >= BlingBling::kMaxSparkles ? BlingBling::kMaxSparkles : static_cast<int>(n);
}
}  // namespace

int BlingBling::twinkleCount(const Size& size) {
    // An area of 480 x 320 gives (6 + 1) * (9 + 1) = 70 stars, and an empty one still gives 1.
    return cappedGridCount(size.height / 50, size.width / 50, 1);
}

int BlingBling::burstCount(const Size& size) {
    // An area of 480 x 320 gives (6 + 2) * (4 + 2) = 48 sparks, and an empty one still gives 4.
    return cappedGridCount(size.width / 70, size.height / 70, 2);
}

bool BlingBling::initWithBling(const Size& sizeIn, int type, float scale, float delay,
                               bool playSound) {
    if (!Node::init()) return false;
    Size size = sizeIn;
    // The negated comparisons catch NaN as well as negative sizes, and the finite test catches
    // infinity.
    if (!(size.width >= 0) || !(size.height >= 0) || !std::isfinite(size.width) ||
        !std::isfinite(size.height)) {
        log("BlingBling: bad size %g x %g, using 0 x 0", size.width, size.height);
        size = Size::ZERO;
    }
    if (!(delay >= 0) || !std::isfinite(delay)) {
        log("BlingBling: bad delay %g, using 0", delay);
        delay = 0;
    }
    if (!std::isfinite(scale)) {
        log("BlingBling: bad scale %g, using 1", scale);
        scale = 1;
    }
    setContentSize(size);

    Clock::seedRandom();
    switch (type) {
        case kTwinkle:
            if (playSound) playSndAfter(delay, kTwinkleSound);
            makeTwinkle(size.width, size.height, scale, delay);
            break;
        case kBurst:
            if (playSound) playSndAfter(delay, kBurstSound);
            makeBurst(size.width, size.height, delay);
            break;
        default:
            break;
    }
    return true;
}

void BlingBling::makeTwinkle(float w, float h, float scale, float delay) {
    const int count = twinkleCount(Size(w, h));
    // One twentieth of the area, truncated to whole points (kept in float: a huge area would
    // not fit an int).
    const float stepX = std::floor(w * 0.05f);
    const float stepY = std::floor(h * 0.05f);
    for (int i = 0; i < count; ++i) {
        const long gx = randomDraw() % 21;
        const long gy = randomDraw() % 21;
        // `scale` acts on the random part only: with scale 2 the stars range from 0.3 to 1.1.
        const float starScale = 0.3f + 0.1f * static_cast<float>(randomDraw() % 5) * scale;
        Sprite* star = Sprite::create(kTwinklePicture);
        if (!star) continue;  // missing picture: logged by the sprite
        star->setPosition(static_cast<float>(gx) * stepX, static_cast<float>(gy) * stepY);
        star->setScale(starScale);
        star->setOpacity(0);
        // The fade-in grows with the index, so the stars peak one after another: star 40 takes a
        // full second.
        star->runAction(Sequence::create(DelayTime::create(delay),
                                         FadeIn::create(static_cast<float>(i) * 0.025f),
                                         FadeOut::create(0.3f), RemoveSelf::create()));
        addChild(star);
        _sparkles.pushBack(star);
    }
}

void BlingBling::makeBurst(float w, float h, float delay) {
    const int count = burstCount(Size(w, h));
    constexpr float r = 0.70710677f;
    std::array<Vec2, 8> dirs = {Vec2(-1, 0), Vec2(1, 0),  Vec2(0, 1),  Vec2(0, -1),
                                Vec2(r, r),  Vec2(r, -r), Vec2(-r, r), Vec2(-r, -r)};
    // The shuffled directions are dealt out in turn, so eight sparks in a row cover them all
    // before one repeats.
    shuffleSteps(dirs.size(), [&](size_t i, size_t j) { std::swap(dirs[i], dirs[j]); });

    for (int i = 0; i < count; ++i) {
        // A copy, so the jitter does not build up in the shared table.
        Vec2 d = dirs[static_cast<size_t>(i) % dirs.size()];
        d.x += jitter();
        d.y += jitter();
        const Vec2 displacement(d.x * w, d.y * h);
        const float sparkScale = jitter() + 0.5f;
        const float wait = static_cast<float>(randomDraw() % 3) / 10.0f;
        const float angle = (randomDraw() % 2 == 0) ? 180.0f : -180.0f;
        const float length =
            std::sqrt(displacement.x * displacement.x + displacement.y * displacement.y);
        // Time follows distance, giving all sparks a speed of 200 points a second; 480 points take
        // 2.4 seconds.
        const float t = length / 200.0f;

        Sprite* spark = Sprite::create(kBurstPicture);
        if (!spark) continue;
        spark->setPosition(w / 2, h / 2);
        spark->setScale(sparkScale);
        spark->runAction(Sequence::create(
            DelayTime::create(delay), DelayTime::create(wait),
            Spawn::create(MoveBy::create(t, displacement), RotateBy::create(t, angle)),
            FadeOut::create(0), RemoveSelf::create()));
        addChild(spark);
        _sparkles.pushBack(spark);
    }
}

void BlingBling::playSndAfter(float delay, const char* path) {
    // The callback keeps its own copy of the path for when the delay is over.
    const std::string file = path;
    runAction(Sequence::create(DelayTime::create(delay),
                               CallFunc::create([this, file] { playSnd(file); })));
}

void BlingBling::playSnd(const std::string& path) {
    SimpleAudioEngine::getInstance()->playEffect(path, false, 1.0f, 0.0f, 1.0f);
}

// The delayed sound runs on the node itself and is not held back by this.
void BlingBling::pauseBlingAction() {
    for (Sprite* s : _sparkles)
        s->pause();
}

void BlingBling::setBlingColor(const Color3B& colour) {
    for (Sprite* s : _sparkles)
        s->setColor(colour);
}

}  // namespace pn
