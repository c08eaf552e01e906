// The conversion's terms, and the run's loop written once over the
// compiler's vector types, built for each path: four pixels a vector in
// portable C++ (SSE2 or NEON where the processor has them, scalar code where
// not), eight with AVX2, sixteen with AVX-512. A term's shift is the same
// for every lane, a shift of the whole vector by one count; the loop is
// made for each number of terms each way, so that none costs a shift it
// does not need.
#include "x11/pixel_convert.h"

#include <cstring>
#include <initializer_list>

namespace x11 {

namespace {

// The source's bits moved by `by` (left where positive) and masked.
void AddTerm(Conversion& c, int by, std::uint32_t mask) {
  ConversionTerm* terms = by >= 0 ? c.left : c.right;
  int& count = by >= 0 ? c.leftCount : c.rightCount;
  const auto shift = static_cast<std::uint32_t>(by >= 0 ? by : -by);
  for (int i = 0; i < count; ++i) {
    if (terms[i].shift == shift) {
      terms[i].mask |= mask;
      return;
    }
  }
  terms[count++] = ConversionTerm{shift, mask};
}

// The channel whose eight bits stand at `from` in the source: its top bits
// where it is narrower (Place: value >> (8 - bits)); else its eight bits at
// the channel's top, and below them (from T >> 8) their top bits again
// (value << (bits - 8) | value >> (16 - bits)).
void AddChannel(Conversion& c, int from, const Channel& to) {
  if (to.bits <= 0) {
    return;
  }
  if (to.bits <= 8) {
    AddTerm(c, to.shift - (from + 8 - to.bits), ((1u << to.bits) - 1u) << to.shift);
    return;
  }
  AddTerm(c, to.shift + to.bits - 8 - from, 0xFFu << (to.shift + to.bits - 8));
  c.repeat |= ((1u << (to.bits - 8)) - 1u) << to.shift;
}

typedef std::uint32_t U32x4 __attribute__((vector_size(16)));
typedef std::uint16_t U16x4 __attribute__((vector_size(8)));
typedef std::uint32_t U32x8 __attribute__((vector_size(32)));
typedef std::uint16_t U16x8 __attribute__((vector_size(16)));
typedef std::uint32_t U32x16 __attribute__((vector_size(64)));
typedef std::uint16_t U16x16 __attribute__((vector_size(32)));

// The terms' shifts and masks, held in locals (stores through the output
// could otherwise change the conversion they came from).
template <class Wide, int kLeft, int kRight>
struct Terms {
  Wide leftMasks[kLeft > 0 ? kLeft : 1];
  std::uint32_t leftShifts[kLeft > 0 ? kLeft : 1];
  Wide rightMasks[kRight > 0 ? kRight : 1];
  std::uint32_t rightShifts[kRight > 0 ? kRight : 1];
  Wide repeat;
  Wide opaque;
};

// One vector of pixels converted and stored at `to`.
template <class Wide, class Narrow, int kLeft, int kRight, bool kRepeat, int kBytes>
[[gnu::always_inline]] inline void ConvertVector(const Wide& x, const Terms<Wide, kLeft, kRight>& t, std::uint8_t* to) {
  Wide p{};
  for (int i = 0; i < kLeft; ++i) {
    p |= (x << t.leftShifts[i]) & t.leftMasks[i];
  }
  for (int i = 0; i < kRight; ++i) {
    p |= (x >> t.rightShifts[i]) & t.rightMasks[i];
  }
  if constexpr (kRepeat) {
    p |= (p >> 8) & t.repeat;
  }
  p |= t.opaque;
  if constexpr (kBytes == 2) {
    const Narrow narrow = __builtin_convertvector(p, Narrow);
    std::memcpy(to, &narrow, sizeof narrow);
  } else {
    std::memcpy(to, &p, sizeof p);
  }
}

template <class Wide, class Narrow, int kLeft, int kRight, bool kRepeat, int kBytes>
[[gnu::always_inline]] inline void RunOf(const Conversion& c, const Rows& rows) {
  constexpr std::size_t kLanes = sizeof(Wide) / sizeof(std::uint32_t);
  Terms<Wide, kLeft, kRight> t{};
  for (int i = 0; i < kLeft; ++i) {
    t.leftMasks[i] = Wide{} + c.left[i].mask;
    t.leftShifts[i] = c.left[i].shift;
  }
  for (int i = 0; i < kRight; ++i) {
    t.rightMasks[i] = Wide{} + c.right[i].mask;
    t.rightShifts[i] = c.right[i].shift;
  }
  t.repeat = Wide{} + c.repeat;
  t.opaque = Wide{} + c.opaque;
  const std::size_t count = rows.width;
  for (std::size_t row = 0; row < rows.height; ++row) {
    const std::uint32_t* from = rows.from + static_cast<std::ptrdiff_t>(row) * rows.fromPitch;
    std::uint8_t* to = rows.to + static_cast<std::ptrdiff_t>(row) * rows.toPitch;
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes) {
      Wide x;
      std::memcpy(&x, from + i, sizeof x);
      ConvertVector<Wide, Narrow, kLeft, kRight, kRepeat, kBytes>(x, t, to + i * kBytes);
    }
    if (i < count) {
      // The last pixels through one vector of their own.
      std::uint32_t last[kLanes] = {};
      std::uint8_t out[kLanes * kBytes];
      std::memcpy(last, from + i, (count - i) * sizeof(std::uint32_t));
      Wide x;
      std::memcpy(&x, last, sizeof x);
      ConvertVector<Wide, Narrow, kLeft, kRight, kRepeat, kBytes>(x, t, out);
      std::memcpy(to + i * kBytes, out, (count - i) * kBytes);
    }
  }
}

template <class Wide, class Narrow, int kLeft, int kRight>
[[gnu::always_inline]] inline void RunOfTerms(const Conversion& c, const Rows& rows) {
  if (c.bytesPerPixel == 2) {
    if (c.repeat != 0) {
      RunOf<Wide, Narrow, kLeft, kRight, true, 2>(c, rows);
    } else {
      RunOf<Wide, Narrow, kLeft, kRight, false, 2>(c, rows);
    }
  } else if (c.repeat != 0) {
    RunOf<Wide, Narrow, kLeft, kRight, true, 4>(c, rows);
  } else {
    RunOf<Wide, Narrow, kLeft, kRight, false, 4>(c, rows);
  }
}

// The run for the conversion's numbers of terms each way (one at least,
// three at most: every channel of a visual that shows frames has bits).
template <class Wide, class Narrow>
[[gnu::always_inline]] inline void Run(const Conversion& c, const Rows& rows) {
  switch (c.leftCount * 4 + c.rightCount) {
    case 1 * 4 + 0:
      return RunOfTerms<Wide, Narrow, 1, 0>(c, rows);
    case 0 * 4 + 1:
      return RunOfTerms<Wide, Narrow, 0, 1>(c, rows);
    case 2 * 4 + 0:
      return RunOfTerms<Wide, Narrow, 2, 0>(c, rows);
    case 1 * 4 + 1:
      return RunOfTerms<Wide, Narrow, 1, 1>(c, rows);
    case 0 * 4 + 2:
      return RunOfTerms<Wide, Narrow, 0, 2>(c, rows);
    case 3 * 4 + 0:
      return RunOfTerms<Wide, Narrow, 3, 0>(c, rows);
    case 2 * 4 + 1:
      return RunOfTerms<Wide, Narrow, 2, 1>(c, rows);
    case 1 * 4 + 2:
      return RunOfTerms<Wide, Narrow, 1, 2>(c, rows);
    case 0 * 4 + 3:
      return RunOfTerms<Wide, Narrow, 0, 3>(c, rows);
    default:
      return;
  }
}

[[gnu::noinline]] void RunPlain(const Conversion& c, const Rows& rows) { Run<U32x4, U16x4>(c, rows); }

#if defined(__x86_64__) && defined(HILLS_VECTOR_PATHS)
[[gnu::noinline, gnu::target("avx2")]] void RunAvx2(const Conversion& c, const Rows& rows) {
  Run<U32x8, U16x8>(c, rows);
}

[[gnu::noinline, gnu::target("avx512f,avx512bw,avx512vl,avx2")]] void RunAvx512(const Conversion& c, const Rows& rows) {
  Run<U32x16, U16x16>(c, rows);
}
#endif

// None until first asked for, then the fastest (constant-initialised).
ConvertPath chosen{};

ConvertPath Fastest() {
  for (ConvertPath path : {ConvertPath::kAvx512, ConvertPath::kAvx2}) {
    if (CanConvertOn(path)) {
      return path;
    }
  }
  return ConvertPath::kPlain;
}

}  // namespace

Conversion ConversionOf(const PixelFormat& format) {
  Conversion c;
  c.opaque = format.opaque;
  c.bytesPerPixel = format.bytesPerPixel;
  AddChannel(c, 16, format.red);
  AddChannel(c, 8, format.green);
  AddChannel(c, 0, format.blue);
  return c;
}

bool CanConvertOn(ConvertPath path) {
  switch (path) {
    case ConvertPath::kPlain:
      return true;
#if defined(__x86_64__) && defined(HILLS_VECTOR_PATHS)
    case ConvertPath::kAvx2:
      return __builtin_cpu_supports("avx2");
    case ConvertPath::kAvx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("avx512vl") && CanConvertOn(ConvertPath::kAvx2);
#else
    case ConvertPath::kAvx2:
    case ConvertPath::kAvx512:
      return false;
#endif
  }
  return false;
}

ConvertPath ActiveConvertPath() {
  if (chosen == ConvertPath{}) {
    chosen = Fastest();
  }
  return chosen;
}

bool UseConvertPath(ConvertPath path) {
  if (!CanConvertOn(path)) {
    return false;
  }
  chosen = path;
  return true;
}

const char* NameOf(ConvertPath path) {
  switch (path) {
    case ConvertPath::kPlain:
      return "plain";
    case ConvertPath::kAvx2:
      return "avx2";
    case ConvertPath::kAvx512:
      return "avx512";
  }
  return "?";
}

void ConvertRows(const Conversion& conversion, const Rows& rows) {
  if (rows.width == 0 || rows.height == 0) {
    return;
  }
  switch (ActiveConvertPath()) {
#if defined(__x86_64__) && defined(HILLS_VECTOR_PATHS)
    case ConvertPath::kAvx512:
      RunAvx512(conversion, rows);
      return;
    case ConvertPath::kAvx2:
      RunAvx2(conversion, rows);
      return;
#endif
    default:
      RunPlain(conversion, rows);
      return;
  }
}

void ConvertRun(const Conversion& conversion, const std::uint32_t* from, std::uint8_t* to, std::size_t count) {
  ConvertRows(conversion, Rows{from, 0, to, 0, count, 1});
}

}  // namespace x11
