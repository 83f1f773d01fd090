#include "raster/Bilinear.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace pn::raster {

namespace {

// A row's texel positions in 32.32 fixed point, at the centre of its first pixel, and their
// step from one pixel to the next. Sampling is between the four texel centres around a
// position, so the position is taken half a texel back. Every position is the same sum of
// whole multiples of the map's fixed terms, wherever a row's run of pixels starts.
struct Walk {
    int64_t u, v, du, dv;
};

Walk startOf(const PixelMap& m, int x, int y) {
    constexpr double kOne = 4294967296.0;
    auto fixed = [](double d) { return std::llround(d * kOne); };
    int64_t xx = fixed(m.xx), xy = fixed(m.xy), yx = fixed(m.yx), yy = fixed(m.yy);
    int64_t u0 = fixed(0.5 * m.xx + 0.5 * m.xy + m.x0 - 0.5);
    int64_t v0 = fixed(0.5 * m.yx + 0.5 * m.yy + m.y0 - 0.5);
    return {u0 + xx * x + xy * y, v0 + yx * x + yy * y, xx, yx};
}

int whole(int64_t p) {
    return static_cast<int>(p >> 32);
}

// The fraction cut to 7 bits.
int weight(int64_t p) {
    return static_cast<int>((p >> 25) & 127);
}

// The four texels around (x + fraction, y + fraction): top left, top right, bottom left,
// bottom right.
void fetch(const SourcePixels& s, Outside outside, int x, int y, uint32_t q[4]) {
    if (outside == Outside::Clamp) {
        int x0 = std::clamp(x, 0, s.width - 1), x1 = std::clamp(x + 1, 0, s.width - 1);
        int y0 = std::clamp(y, 0, s.height - 1), y1 = std::clamp(y + 1, 0, s.height - 1);
        const uint32_t* r0 = s.data + static_cast<long>(y0) * s.stride;
        const uint32_t* r1 = s.data + static_cast<long>(y1) * s.stride;
        q[0] = r0[x0];
        q[1] = r0[x1];
        q[2] = r1[x0];
        q[3] = r1[x1];
        return;
    }
    auto at = [&](int tx, int ty) -> uint32_t {
        if (tx < 0 || ty < 0 || tx >= s.width || ty >= s.height) return 0;
        return s.data[static_cast<long>(ty) * s.stride + tx];
    };
    q[0] = at(x, y);
    q[1] = at(x + 1, y);
    q[2] = at(x, y + 1);
    q[3] = at(x + 1, y + 1);
}

uint32_t blendPlain(const uint32_t q[4], int wx, int wy) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        auto c = [&](int i) { return static_cast<int>((q[i] >> shift) & 0xff); };
        int top = c(0) * (128 - wx) + c(1) * wx;
        int bottom = c(2) * (128 - wx) + c(3) * wx;
        out |= static_cast<uint32_t>((top * (128 - wy) + bottom * wy) >> 14) << shift;
    }
    return out;
}

}  // namespace

void sampleRowPlain(const SourcePixels& src, const PixelMap& m, Outside outside, int x, int y,
                    int n, uint32_t* out) {
    Walk w = startOf(m, x, y);
    for (int i = 0; i < n; ++i, w.u += w.du, w.v += w.dv) {
        uint32_t q[4];
        fetch(src, outside, whole(w.u), whole(w.v), q);
        out[i] = blendPlain(q, weight(w.u), weight(w.v));
    }
}

// --- vector paths ---------------------------------------------------------------------------
// Each path offers the same few steps on one pixel's texels (`Lanes`); the row walk below is
// shared. A pixel's top pair of texels (top left, top right: 8 bytes) and bottom pair are
// weighed column by column first, then the two columns: the same exact sum as the plain code,
// in 16-bit lanes (a column's sum is at most 255 x 128).

#if defined(__SSE2__)

namespace {

// The pair (128 - w, w) in every 32-bit lane, for each 7-bit weight w.
struct WeightPairs {
    __m128i pair[129];
    WeightPairs() {
        for (int w = 0; w <= 128; ++w)
            pair[w] = _mm_set1_epi32((w << 16) | (128 - w));
    }
};
const WeightPairs kPairs;

struct Lanes {
    using Pair = __m128i;   // two texels
    using Pixel = __m128i;  // one pixel's four channels in 32-bit lanes
    static constexpr const char* kName = "SSE2";

    static Pair load(const uint32_t* p) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    }
    static Pair make(uint32_t a, uint32_t b) {
        return _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a)),
                                  _mm_cvtsi32_si128(static_cast<int>(b)));
    }
    static Pixel blend(Pair topPair, Pair bottomPair, int wx, int wy) {
        const __m128i zero = _mm_setzero_si128();
        __m128i top = _mm_unpacklo_epi8(topPair, zero);        // tl0..tl3 tr0..tr3
        __m128i bottom = _mm_unpacklo_epi8(bottomPair, zero);  // bl0..bl3 br0..br3
        const __m128i wv = kPairs.pair[wy];
        __m128i left = _mm_madd_epi16(_mm_unpacklo_epi16(top, bottom), wv);
        __m128i right = _mm_madd_epi16(_mm_unpackhi_epi16(top, bottom), wv);
        __m128i cols = _mm_packs_epi32(left, right);  // l0..l3 r0..r3
        __m128i pairs = _mm_unpacklo_epi16(cols, _mm_srli_si128(cols, 8));
        return _mm_srli_epi32(_mm_madd_epi16(pairs, kPairs.pair[wx]), 14);
    }
    static void store2(uint32_t* out, Pixel a, Pixel b) {
        __m128i ab = _mm_packs_epi32(a, b);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(ab, ab));
    }
    static void store1(uint32_t* out, Pixel a) {
        a = _mm_packs_epi32(a, a);
        *out = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(a, a)));
    }
};

}  // namespace

#define PN_BILINEAR_LANES 1

#elif defined(__ARM_NEON)

namespace {

struct Lanes {
    using Pair = uint8x8_t;    // two texels
    using Pixel = uint32x4_t;  // one pixel's four channels in 32-bit lanes
    static constexpr const char* kName = "NEON";

    static Pair load(const uint32_t* p) { return vld1_u8(reinterpret_cast<const uint8_t*>(p)); }
    static Pair make(uint32_t a, uint32_t b) {
        return vcreate_u8(static_cast<uint64_t>(a) | (static_cast<uint64_t>(b) << 32));
    }
    static Pixel blend(Pair topPair, Pair bottomPair, int wx, int wy) {
        // Columns: tl * (128 - wy) + bl * wy and tr * (128 - wy) + br * wy, exact in 16 bits.
        uint16x8_t cols = vmulq_n_u16(vmovl_u8(topPair), static_cast<uint16_t>(128 - wy));
        cols = vmlaq_n_u16(cols, vmovl_u8(bottomPair), static_cast<uint16_t>(wy));  // l0..l3 r0..r3
        uint32x4_t sum = vmull_n_u16(vget_low_u16(cols), static_cast<uint16_t>(128 - wx));
        sum = vmlal_n_u16(sum, vget_high_u16(cols), static_cast<uint16_t>(wx));
        return vshrq_n_u32(sum, 14);
    }
    static void store2(uint32_t* out, Pixel a, Pixel b) {
        vst1_u8(reinterpret_cast<uint8_t*>(out),
                vmovn_u16(vcombine_u16(vmovn_u32(a), vmovn_u32(b))));
    }
    static void store1(uint32_t* out, Pixel a) {
        uint16x4_t narrow = vmovn_u32(a);
        *out = vget_lane_u32(vreinterpret_u32_u8(vmovn_u16(vcombine_u16(narrow, narrow))), 0);
    }
};

}  // namespace

#define PN_BILINEAR_LANES 1

#endif

#if defined(PN_BILINEAR_LANES)

const char* sampleRowPath() {
    return Lanes::kName;
}

void sampleRow(const SourcePixels& src, const PixelMap& m, Outside outside, int x, int y, int n,
               uint32_t* out) {
    Walk w = startOf(m, x, y);
    const uint32_t* const data = src.data;
    const long stride = src.stride;
    const int lastX = src.width - 2, lastY = src.height - 2;
    auto one = [&]() {
        int tx = whole(w.u), ty = whole(w.v);
        Lanes::Pair top, bottom;
        if (tx >= 0 && ty >= 0 && tx <= lastX && ty <= lastY) {
            const uint32_t* p = data + ty * stride + tx;
            top = Lanes::load(p);
            bottom = Lanes::load(p + stride);
        } else {
            uint32_t q[4];
            fetch(src, outside, tx, ty, q);
            top = Lanes::make(q[0], q[1]);
            bottom = Lanes::make(q[2], q[3]);
        }
        Lanes::Pixel c = Lanes::blend(top, bottom, weight(w.u), weight(w.v));
        w.u += w.du;
        w.v += w.dv;
        return c;
    };
    int i = 0;
    for (; i + 2 <= n; i += 2) {  // two pixels packed and stored together
        Lanes::Pixel a = one();
        Lanes::Pixel b = one();
        Lanes::store2(out + i, a, b);
    }
    if (i < n) Lanes::store1(out + i, one());
}

#else

const char* sampleRowPath() {
    return "plain";
}

void sampleRow(const SourcePixels& src, const PixelMap& m, Outside outside, int x, int y, int n,
               uint32_t* out) {
    sampleRowPlain(src, m, outside, x, y, n, out);
}

#endif

}  // namespace pn::raster
