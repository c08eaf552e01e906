// The picture's sines, many at a time, each exactly std::sin's double.
//
// The vector path (x86-64 with AVX2 and FMA) reduces a phase x in [0, pi + a
// little] to y = x or y = pi - x (as a double-double: pi - x is exact, pi's
// low part follows), so that |y| <= pi / 2, and sums the Taylor series of
// sin y = y (1 - y^2/3! + y^4/5! - ... + y^24/25!): the terms from y^10/11!
// on in double, the first five in double-double. The result's error is
// below 2^-66 of it (the double tail's rounding comes to 2^-70 at most, the
// terms left out to 2^-75), far inside what decides its rounding; a lane whose rounding
// could still go either way (its low part within that error of half an
// ulp), whose high part is a power of two, is taken by std::sin, which is
// correctly rounded on these phases. The tests enumerate every phase the
// picture can give and hold each path to std::sin.
#include "hill/sine.h"

#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constinit SinePath chosenPath{};  // none until the first use
constinit long settled = 0;

void PlainSines(const double* phases, double* sines, int count) {
  for (int i = 0; i < count; ++i) {
    sines[i] = std::sin(phases[i]);
  }
}

#if defined(__x86_64__)
bool VectorAvailable() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

// (-1)^k / (2k + 1)!, k = 0..4, as double-doubles.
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
// k = 5..12, in double.
constexpr double kTail[8] = {-2.505210838544172e-08, 1.6059043836821613e-10, -7.647163731819816e-13,
                             2.8114572543455206e-15, -8.22063524662433e-18,  1.9572941063391263e-20,
                             -3.868170170630684e-23, 6.446950284384474e-26};

// The four sines of `x`, in h; the lanes whose rounding is certain, in `sure`.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline __m256d FourSines(__m256d x, __m256d& sure) {
  const __m256d piHi = _mm256_set1_pd(3.141592653589793);
  const __m256d piLo = _mm256_set1_pd(1.2246467991473532e-16);
  const __m256d halfPi = _mm256_set1_pd(1.5707963267948966);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d signBit = _mm256_set1_pd(-0.0);
  const __m256d exponentBits = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FF0000000000000));
  const __m256i fractionBits = _mm256_set1_epi64x(0x000FFFFFFFFFFFFF);
  // Half an ulp less the error bound: 2^-53 - 2^-65 of the power of two below |h|.
  const __m256d certain = _mm256_set1_pd(0x1p-53 - 0x1p-65);

  // y = x, or pi - x past pi / 2 (exact: x is within a factor two of pi).
  const __m256d upper = _mm256_cmp_pd(x, halfPi, _CMP_GT_OQ);
  __m256d yh = _mm256_blendv_pd(x, _mm256_sub_pd(piHi, x), upper);
  __m256d yl = _mm256_and_pd(upper, piLo);
  const __m256d ys = _mm256_add_pd(yh, yl);  // |yh| > |yl|: the sum and its error
  yl = _mm256_sub_pd(yl, _mm256_sub_pd(ys, yh));
  yh = ys;
  // s = y^2.
  const __m256d sh = _mm256_mul_pd(yh, yh);
  __m256d sl = _mm256_fmsub_pd(yh, yh, sh);
  sl = _mm256_fmadd_pd(_mm256_add_pd(yh, yh), yl, sl);
  // The tail, then the head in double-double: a = c_k + s * a.
  __m256d ah = _mm256_set1_pd(kTail[7]);
  for (int k = 6; k >= 0; --k) {
    ah = _mm256_fmadd_pd(ah, sh, _mm256_set1_pd(kTail[k]));
  }
  // Each step's sum is kept as the pair it comes to (r, e), unnormalised:
  // the next step's products take both parts, and the chain from one step
  // to the next is only a multiplication and an addition long.
  __m256d al = zero;
  for (int k = 4; k >= 0; --k) {
    const __m256d p = _mm256_mul_pd(ah, sh);
    const __m256d cross = _mm256_add_pd(_mm256_set1_pd(kHead[k].lo), _mm256_fmadd_pd(ah, sl, _mm256_mul_pd(al, sh)));
    const __m256d pe = _mm256_add_pd(_mm256_fmsub_pd(ah, sh, p), cross);
    const __m256d c = _mm256_set1_pd(kHead[k].hi);
    const __m256d r = _mm256_add_pd(c, p);  // |c| > |p|
    al = _mm256_add_pd(_mm256_add_pd(_mm256_sub_pd(c, r), p), pe);
    ah = r;
  }
  // sin y = y * a, rounded: h, with what rounding left over in l.
  const __m256d p = _mm256_mul_pd(yh, ah);
  __m256d pe = _mm256_fmsub_pd(yh, ah, p);
  pe = _mm256_fmadd_pd(yh, al, pe);
  pe = _mm256_fmadd_pd(yl, ah, pe);
  const __m256d h = _mm256_add_pd(p, pe);
  const __m256d l = _mm256_sub_pd(pe, _mm256_sub_pd(h, p));

  const __m256d scale = _mm256_and_pd(h, exponentBits);  // the power of two below |h|
  const __m256d small = _mm256_cmp_pd(_mm256_andnot_pd(signBit, l), _mm256_mul_pd(scale, certain), _CMP_LT_OQ);
  const __m256i fraction = _mm256_and_si256(_mm256_castpd_si256(h), fractionBits);
  const __m256d power = _mm256_castsi256_pd(_mm256_cmpeq_epi64(fraction, _mm256_setzero_si256()));
  sure = _mm256_or_pd(_mm256_andnot_pd(power, small), _mm256_cmp_pd(x, zero, _CMP_EQ_OQ));
  return h;
}

// The lanes of `sines` from `first` whose rounding was not certain, from std::sin.
void Settle(const double* phases, double* sines, int first, int unsure) {
  for (int lane = 0; unsure != 0; ++lane, unsure >>= 1) {
    if ((unsure & 1) != 0) {
      sines[first + lane] = std::sin(phases[first + lane]);
      ++settled;
    }
  }
}

[[gnu::target("avx2,fma")]] void VectorSines(const double* phases, double* sines, int count) {
  int i = 0;
  // Sixteen lanes at a time, so that four chains of dependent steps interleave.
  for (; i + 16 <= count; i += 16) {
    __m256d sure[4];
    __m256d h[4];
    for (int v = 0; v < 4; ++v) {
      h[v] = FourSines(_mm256_loadu_pd(phases + i + 4 * v), sure[v]);
    }
    int unsure = 0;
    for (int v = 0; v < 4; ++v) {
      _mm256_storeu_pd(sines + i + 4 * v, h[v]);
      unsure |= (~_mm256_movemask_pd(sure[v]) & 0xF) << (4 * v);
    }
    if (unsure != 0) {
      Settle(phases, sines, i, unsure);
    }
  }
  // The rest four at a time, the last four padded.
  for (; i < count; i += 4) {
    alignas(32) double x[4] = {};
    alignas(32) double y[4];
    const int n = count - i < 4 ? count - i : 4;
    for (int k = 0; k < n; ++k) {
      x[k] = phases[i + k];
    }
    __m256d sure;
    _mm256_store_pd(y, FourSines(_mm256_load_pd(x), sure));
    for (int k = 0; k < n; ++k) {
      sines[i + k] = y[k];
    }
    const int unsure = ~_mm256_movemask_pd(sure) & ((1 << n) - 1);
    if (unsure != 0) {
      Settle(phases, sines, i, unsure);
    }
  }
}
#else
bool VectorAvailable() { return false; }
void VectorSines(const double* phases, double* sines, int count) { PlainSines(phases, sines, count); }
#endif

}  // namespace

SinePath ActiveSinePath() {
  if (chosenPath == SinePath{}) {
    chosenPath = VectorAvailable() ? SinePath::kVector : SinePath::kPlain;
  }
  return chosenPath;
}

long SettledSines() { return settled; }

bool UseSinePath(SinePath path) {
  if (path == SinePath::kVector && !VectorAvailable()) {
    return false;
  }
  chosenPath = path;
  return true;
}

void Sines(const double* phases, double* sines, int count) {
  if (ActiveSinePath() == SinePath::kVector) {
    VectorSines(phases, sines, count);
  } else {
    PlainSines(phases, sines, count);
  }
}
