// Four floats worked on together: one pixel's red, green and blue and a
// spare lane that stays zero, or one quantity at four neighbouring pixels.
// Every lane is plain IEEE single precision (no fused multiply-add, no
// reordering), so a formula written once for float and Float4 gives the
// same bits either way, with SSE2 or without it. A float converts to a
// Float4 of four copies.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvane {

#if defined(__SSE2__)

struct Float4 {
  __m128 v;

  Float4() = default;
  Float4(float f) : v(_mm_set1_ps(f)) {}  // NOLINT: implicit, as a scalar in a formula
  explicit Float4(__m128 m) : v(m) {}
  static Float4 load(const float* p) { return Float4(_mm_loadu_ps(p)); }
  static Float4 of(float a, float b, float c, float d) { return Float4(_mm_setr_ps(a, b, c, d)); }
  void store(float* p) const { _mm_storeu_ps(p, v); }
  // Lane k in all four.
  template <int k>
  Float4 lane() const {
    return Float4(_mm_shuffle_ps(v, v, _MM_SHUFFLE(k, k, k, k)));
  }

  friend Float4 operator+(Float4 a, Float4 b) { return Float4(_mm_add_ps(a.v, b.v)); }
  friend Float4 operator-(Float4 a, Float4 b) { return Float4(_mm_sub_ps(a.v, b.v)); }
  friend Float4 operator*(Float4 a, Float4 b) { return Float4(_mm_mul_ps(a.v, b.v)); }
  friend Float4 operator/(Float4 a, Float4 b) { return Float4(_mm_div_ps(a.v, b.v)); }
  // std::max(lo, a): a where it is above lo, else lo.
  friend Float4 atLeast(Float4 lo, Float4 a) { return Float4(_mm_max_ps(a.v, lo.v)); }
  // Within lo..hi, as std::clamp for values that are not NaN.
  friend Float4 clamp(Float4 a, Float4 lo, Float4 hi) {
    return Float4(_mm_max_ps(_mm_min_ps(a.v, hi.v), lo.v));
  }
  // Each lane truncated towards zero (lanes within int32's range).
  void truncate(int32_t out[4]) const {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_cvttps_epi32(v));
  }
  // The first three lanes truncated towards zero, for lanes within 0..32767.
  void truncateSmall(unsigned out[3]) const {
    const __m128i t = _mm_cvttps_epi32(v);
    const __m128i n = _mm_packs_epi32(t, t);
    out[0] = static_cast<unsigned>(_mm_extract_epi16(n, 0));
    out[1] = static_cast<unsigned>(_mm_extract_epi16(n, 1));
    out[2] = static_cast<unsigned>(_mm_extract_epi16(n, 2));
  }
  // Each lane's floor into `out`, returned as floats (lanes within int32's
  // range): truncation, one less where that went up.
  Float4 floorInto(int32_t out[4]) const {
    const __m128i t = _mm_cvttps_epi32(v);
    const __m128i up = _mm_castps_si128(_mm_cmplt_ps(v, _mm_cvtepi32_ps(t)));
    const __m128i f = _mm_add_epi32(t, up);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), f);
    return Float4(_mm_cvtepi32_ps(f));
  }
  // Four pixels' RGB0 into lanes of red, of green, of blue and of zero.
  friend void transpose(Float4& a, Float4& b, Float4& c, Float4& d) { _MM_TRANSPOSE4_PS(a.v, b.v, c.v, d.v); }
};

#else

struct Float4 {
  float v[4];

  Float4() = default;
  Float4(float f) : v{f, f, f, f} {}  // NOLINT: implicit, as a scalar in a formula
  static Float4 load(const float* p) { return of(p[0], p[1], p[2], p[3]); }
  static Float4 of(float a, float b, float c, float d) {
    Float4 r;
    r.v[0] = a;
    r.v[1] = b;
    r.v[2] = c;
    r.v[3] = d;
    return r;
  }
  void store(float* p) const {
    for (int i = 0; i < 4; ++i) p[i] = v[i];
  }
  template <int k>
  Float4 lane() const {
    return Float4(v[k]);
  }

  template <class Op>
  static Float4 lanes(Float4 a, Float4 b, Op op) {
    return of(op(a.v[0], b.v[0]), op(a.v[1], b.v[1]), op(a.v[2], b.v[2]), op(a.v[3], b.v[3]));
  }
  friend Float4 operator+(Float4 a, Float4 b) {
    return lanes(a, b, [](float x, float y) { return x + y; });
  }
  friend Float4 operator-(Float4 a, Float4 b) {
    return lanes(a, b, [](float x, float y) { return x - y; });
  }
  friend Float4 operator*(Float4 a, Float4 b) {
    return lanes(a, b, [](float x, float y) { return x * y; });
  }
  friend Float4 operator/(Float4 a, Float4 b) {
    return lanes(a, b, [](float x, float y) { return x / y; });
  }
  friend Float4 atLeast(Float4 lo, Float4 a) {
    return lanes(lo, a, [](float x, float y) { return x < y ? y : x; });
  }
  friend Float4 clamp(Float4 a, Float4 lo, Float4 hi) {
    Float4 r;
    for (int i = 0; i < 4; ++i) r.v[i] = a.v[i] < lo.v[i] ? lo.v[i] : hi.v[i] < a.v[i] ? hi.v[i] : a.v[i];
    return r;
  }
  void truncate(int32_t out[4]) const {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<int32_t>(v[i]);
  }
  void truncateSmall(unsigned out[3]) const {
    for (int i = 0; i < 3; ++i) out[i] = static_cast<unsigned>(v[i]);
  }
  Float4 floorInto(int32_t out[4]) const {
    Float4 r;
    for (int i = 0; i < 4; ++i) {
      const int32_t t = static_cast<int32_t>(v[i]);
      out[i] = v[i] < static_cast<float>(t) ? t - 1 : t;
      r.v[i] = static_cast<float>(out[i]);
    }
    return r;
  }
  friend void transpose(Float4& a, Float4& b, Float4& c, Float4& d) {
    const Float4 in[4] = {a, b, c, d};
    Float4* out[4] = {&a, &b, &c, &d};
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) out[i]->v[j] = in[j].v[i];
    }
  }
};

#endif

}  // namespace orvane
