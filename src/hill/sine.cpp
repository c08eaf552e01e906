// The picture's sines, many at a time, each exactly std::sin's double.
//
// The vector paths (x86-64: AVX2 with FMA, four lanes; AVX-512, eight)
// reduce a phase x in [0, pi + a little] to y = x or y = pi - x (pi - x is
// exact, pi's low part follows), so that |y| <= pi / 2, then take one of
// two ways (sine_series.inc), whichever is the faster on the instruction set:
// - the table (AVX2): y = a + d with a = k / 128 the nearest point of a
//   table of sin a and cos a in double-double (sine_table.inc, made by
//   make_sine_table.py), |d| <= 2^-8, and sin y = sin a + cos a * d +
//   sin a (cos d - 1) + cos a (sin d - d), the first two in double-double,
//   the rest from short series in double: an error below 2^-67 of the
//   result (the series' terms left out come to 2^-79, the table's rounding
//   to 2^-105, the tail's roundings to 2^-68 at most);
// - the series (AVX-512): sin y = y (1 - y^2/3! + y^4/5! - ... + y^24/25!),
//   the terms from y^10/11! on in double, the first five in double-double:
//   an error below 2^-66 of the result (the double tail's rounding comes to
//   2^-70 at most, the terms left out to 2^-75).
// Either is far inside what decides the rounding; a lane whose rounding
// could still go either way (its low part within 2^-65 of half an ulp) is
// taken by std::sin, which is correctly rounded on these phases. The tests
// enumerate every phase the picture can give and hold each path to
// std::sin, bit for bit.
#include "hill/sine.h"

#include <cmath>
#include <cstdint>

#if defined(__x86_64__) && defined(HILLS_VECTOR_PATHS)
#include <immintrin.h>
#endif

namespace {

constinit ChosenPath sinePath{};  // none until the first use
constinit long settled = 0;

void PlainSines(const float* phases, double* sines, int count) {
  for (int i = 0; i < count; ++i) {
    sines[i] = std::sin(static_cast<double>(phases[i]));
  }
}

#if defined(__x86_64__) && defined(HILLS_VECTOR_PATHS)

#include "hill/sine_table.inc"

// The Taylor series' coefficients (-1)^k / (2k + 1)!: k = 0..4 as
// double-doubles, k = 5..12 in double.
struct Coefficient {
  double hi, lo;
};
constexpr Coefficient kHead[5] = {
    {1.0, 0.0},
    {-0.16666666666666666, -9.25185853854297e-18},
    {0.008333333333333333, 1.1564823173178714e-19},
    {-0.0001984126984126984, -1.7209558293420705e-22},
    {2.7557319223985893e-06, -1.858393274046472e-22},
};
constexpr double kTail[8] = {-2.505210838544172e-08, 1.6059043836821613e-10, -7.647163731819816e-13,
                             2.8114572543455206e-15, -8.22063524662433e-18,  1.9572941063391263e-20,
                             -3.868170170630684e-23, 6.446950284384474e-26};

// The lanes of `sines` from `first` whose rounding was not certain, from std::sin.
void Settle(const float* phases, double* sines, int first, std::uint32_t unsure) {
  for (int lane = 0; unsure != 0; ++lane, unsure >>= 1) {
    if ((unsure & 1) != 0) {
      sines[first + lane] = std::sin(static_cast<double>(phases[first + lane]));
      ++settled;
    }
  }
}

namespace avx2 {
#define HILLS_SINE_TARGET "avx2,fma"
#define OP [[gnu::target(HILLS_SINE_TARGET), gnu::always_inline]] inline
using V = __m256d;
using M = __m256d;  // a lane's every bit set, or none
constexpr int kLanes = 4;
constexpr bool kFromTable = true;  // gathers of four lanes come cheap
OP V Set(double d) { return _mm256_set1_pd(d); }
OP V Add(V a, V b) { return _mm256_add_pd(a, b); }
OP V Sub(V a, V b) { return _mm256_sub_pd(a, b); }
OP V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
OP V FmAdd(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
OP V FmSub(V a, V b, V c) { return _mm256_fmsub_pd(a, b, c); }
OP V FnmAdd(V a, V b, V c) { return _mm256_fnmadd_pd(a, b, c); }
OP V Round(V v) { return _mm256_round_pd(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
using I = __m128i;                                                     // a lane's table index
OP I Index(V k) { return _mm_slli_epi32(_mm256_cvttpd_epi32(k), 2); }  // four doubles a point
// (The masked form with a zero source: the plain one starts from an
// undefined vector, which the compiler takes for an uninitialised read.)
OP V Gather(const double* table, I at) {
  return _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, at, _mm256_castsi256_pd(_mm256_set1_epi64x(-1)), 8);
}
OP M Greater(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
OP M NotGreater(V a, V b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
OP V Select(M m, V yes, V no) { return _mm256_blendv_pd(no, yes, m); }
OP V Keep(M m, V v) { return _mm256_and_pd(m, v); }
OP V Magnitude(V v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }
OP V PowerBelow(V h) { return _mm256_and_pd(h, _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FF0000000000000))); }
OP std::uint32_t Bits(M m) { return static_cast<std::uint32_t>(_mm256_movemask_pd(m)); }
OP __m256i Lanes(int n) { return _mm256_cmpgt_epi64(_mm256_set1_epi64x(n), _mm256_setr_epi64x(0, 1, 2, 3)); }
// The phases of the first n lanes, widened.
OP V Load(const float* p, int n) {
  if (n == kLanes) {
    return _mm256_cvtps_pd(_mm_loadu_ps(p));
  }
  return _mm256_cvtps_pd(_mm_maskload_ps(p, _mm_cmpgt_epi32(_mm_set1_epi32(n), _mm_setr_epi32(0, 1, 2, 3))));
}
OP void Store(double* p, V v, int n) {
  if (n == kLanes) {
    _mm256_storeu_pd(p, v);
  } else {
    _mm256_maskstore_pd(p, Lanes(n), v);
  }
}
#include "hill/sine_series.inc"
#undef OP
#undef HILLS_SINE_TARGET
}  // namespace avx2

namespace avx512 {
#define HILLS_SINE_TARGET "avx512f,avx512dq,avx512vl,avx2,fma"
#define OP [[gnu::target(HILLS_SINE_TARGET), gnu::always_inline]] inline
using V = __m512d;
using M = __mmask8;
constexpr int kLanes = 8;
constexpr bool kFromTable = false;  // gathers of eight lanes cost more than the series
OP V Set(double d) { return _mm512_set1_pd(d); }
OP V Add(V a, V b) { return _mm512_add_pd(a, b); }
OP V Sub(V a, V b) { return _mm512_sub_pd(a, b); }
OP V Mul(V a, V b) { return _mm512_mul_pd(a, b); }
OP V FmAdd(V a, V b, V c) { return _mm512_fmadd_pd(a, b, c); }
OP V FmSub(V a, V b, V c) { return _mm512_fmsub_pd(a, b, c); }
OP V FnmAdd(V a, V b, V c) { return _mm512_fnmadd_pd(a, b, c); }
// (Zero-masked forms, here and below: the plain ones start from an
// undefined vector, which the compiler takes for an uninitialised read.)
OP V Round(V v) { return _mm512_maskz_roundscale_pd(0xFF, v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
using I = __m256i;                                                                    // a lane's table index
OP I Index(V k) { return _mm256_slli_epi32(_mm512_maskz_cvttpd_epi32(0xFF, k), 2); }  // four doubles a point
OP V Gather(const double* table, I at) { return _mm512_mask_i32gather_pd(_mm512_setzero_pd(), 0xFF, at, table, 8); }
OP M Greater(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
OP M NotGreater(V a, V b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
OP V Select(M m, V yes, V no) { return _mm512_mask_blend_pd(m, no, yes); }
OP V Keep(M m, V v) { return _mm512_maskz_mov_pd(m, v); }
OP V Magnitude(V v) { return _mm512_abs_pd(v); }
OP V PowerBelow(V h) {
  return _mm512_castsi512_pd(_mm512_and_si512(_mm512_castpd_si512(h), _mm512_set1_epi64(0x7FF0000000000000)));
}
OP std::uint32_t Bits(M m) { return m; }
// The phases of the first n lanes, widened.
OP V Load(const float* p, int n) {
  return _mm512_maskz_cvtps_pd(0xFF, _mm256_maskz_loadu_ps(static_cast<M>((1u << n) - 1u), p));
}
OP void Store(double* p, V v, int n) { _mm512_mask_storeu_pd(p, static_cast<M>((1u << n) - 1u), v); }
#include "hill/sine_series.inc"
#undef OP
#undef HILLS_SINE_TARGET
}  // namespace avx512

#endif

}  // namespace

VectorPath ActiveSinePath() { return sinePath.Active(); }

long SettledSines() { return settled; }

bool UseSinePath(VectorPath path) { return sinePath.Use(path); }

void Sines(const float* phases, double* sines, int count) {
  switch (ActiveSinePath()) {
#if defined(__x86_64__) && defined(HILLS_VECTOR_PATHS)
    case VectorPath::kAvx512:
      avx512::ManySines(phases, sines, count);
      return;
    case VectorPath::kAvx2:
      avx2::ManySines(phases, sines, count);
      return;
#endif
    default:
      PlainSines(phases, sines, count);
  }
}
