// The conversion's terms, and the run's loop written once over the
// compiler's vector types, built for each path: four pixels a vector in
// portable C++ (SSE2 or NEON where the processor has them, scalar code where
// not), eight with AVX2, sixteen with AVX-512. A term's shifts are the same
// for every lane, a shift of the whole vector by one count.
#include "backends/pixel_convert.h"

#include <cstring>
#include <initializer_list>

namespace backends {

namespace {

// `pixel`'s bits moved by `by` (left where positive) and masked.
void AddTerm(Conversion& c, int by, std::uint32_t mask) {
  if (mask == 0) {
    return;
  }
  const auto left = static_cast<std::uint32_t>(by > 0 ? by : 0);
  const auto right = static_cast<std::uint32_t>(by < 0 ? -by : 0);
  for (int i = 0; i < c.termCount; ++i) {
    if (c.terms[i].left == left && c.terms[i].right == right) {
      c.terms[i].mask |= mask;
      return;
    }
  }
  c.terms[c.termCount++] = ConversionTerm{left, right, mask};
}

// The channel whose eight bits stand at `from` in the source: its top bits
// where it is narrower (Place: value >> (8 - bits)), else the eight bits at
// its top and their top bits again below them (value << (bits - 8) | value
// >> (16 - bits)).
void AddChannel(Conversion& c, int from, const Channel& to) {
  if (to.bits <= 0) {
    return;
  }
  if (to.bits <= 8) {
    AddTerm(c, to.shift - (from + 8 - to.bits), ((1u << to.bits) - 1u) << to.shift);
    return;
  }
  AddTerm(c, to.shift + to.bits - 8 - from, 0xFFu << (to.shift + to.bits - 8));
  AddTerm(c, to.shift - (from + 16 - to.bits), ((1u << (to.bits - 8)) - 1u) << to.shift);
}

typedef std::uint32_t U32x4 __attribute__((vector_size(16)));
typedef std::uint16_t U16x4 __attribute__((vector_size(8)));
typedef std::uint32_t U32x8 __attribute__((vector_size(32)));
typedef std::uint16_t U16x8 __attribute__((vector_size(16)));
typedef std::uint32_t U32x16 __attribute__((vector_size(64)));
typedef std::uint16_t U16x16 __attribute__((vector_size(32)));

// One vector of pixels converted and stored at `to`.
template <class Wide, class Narrow, int kTerms, int kBytes>
[[gnu::always_inline]] inline void ConvertVector(const Wide& x, const Wide& opaque, const Wide (&masks)[kTerms],
                                                 const std::uint32_t (&lefts)[kTerms],
                                                 const std::uint32_t (&rights)[kTerms], std::uint8_t* to) {
  Wide p = opaque;
  for (int t = 0; t < kTerms; ++t) {
    p |= ((x << lefts[t]) >> rights[t]) & masks[t];
  }
  if constexpr (kBytes == 2) {
    const Narrow narrow = __builtin_convertvector(p, Narrow);
    std::memcpy(to, &narrow, sizeof narrow);
  } else {
    std::memcpy(to, &p, sizeof p);
  }
}

template <class Wide, class Narrow, int kTerms, int kBytes>
[[gnu::always_inline]] inline void RunOf(const Conversion& c, const std::uint32_t* from, std::uint8_t* to,
                                         std::size_t count) {
  constexpr std::size_t kLanes = sizeof(Wide) / sizeof(std::uint32_t);
  // Held in locals: the stores through `to` could otherwise change `c`.
  Wide masks[kTerms];
  std::uint32_t lefts[kTerms];
  std::uint32_t rights[kTerms];
  for (int t = 0; t < kTerms; ++t) {
    masks[t] = Wide{} + c.terms[t].mask;
    lefts[t] = c.terms[t].left;
    rights[t] = c.terms[t].right;
  }
  const Wide opaque = Wide{} + c.opaque;
  std::size_t i = 0;
  for (; i + kLanes <= count; i += kLanes) {
    Wide x;
    std::memcpy(&x, from + i, sizeof x);
    ConvertVector<Wide, Narrow, kTerms, kBytes>(x, opaque, masks, lefts, rights, to + i * kBytes);
  }
  if (i < count) {
    // The last pixels through one vector of their own.
    std::uint32_t last[kLanes] = {};
    std::uint8_t out[kLanes * kBytes];
    std::memcpy(last, from + i, (count - i) * sizeof(std::uint32_t));
    Wide x;
    std::memcpy(&x, last, sizeof x);
    ConvertVector<Wide, Narrow, kTerms, kBytes>(x, opaque, masks, lefts, rights, out);
    std::memcpy(to + i * kBytes, out, (count - i) * kBytes);
  }
}

// The run for the conversion's number of terms (one at least: every
// channel of a visual that shows frames has bits) and bytes a pixel.
template <class Wide, class Narrow>
[[gnu::always_inline]] inline void Run(const Conversion& c, const std::uint32_t* from, std::uint8_t* to,
                                       std::size_t count) {
#define HILLS_CONVERT_CASE(terms)                        \
  case terms:                                            \
    if (c.bytesPerPixel == 2) {                          \
      RunOf<Wide, Narrow, terms, 2>(c, from, to, count); \
    } else {                                             \
      RunOf<Wide, Narrow, terms, 4>(c, from, to, count); \
    }                                                    \
    return;
  switch (c.termCount) {
    HILLS_CONVERT_CASE(1)
    HILLS_CONVERT_CASE(2)
    HILLS_CONVERT_CASE(3)
    HILLS_CONVERT_CASE(4)
    HILLS_CONVERT_CASE(5)
    HILLS_CONVERT_CASE(6)
    default:
      return;
  }
#undef HILLS_CONVERT_CASE
}

[[gnu::noinline]] void RunPlain(const Conversion& c, const std::uint32_t* from, std::uint8_t* to, std::size_t count) {
  Run<U32x4, U16x4>(c, from, to, count);
}

#if defined(__x86_64__) && defined(HILLS_VECTOR_PATHS)
[[gnu::noinline, gnu::target("avx2")]] void RunAvx2(const Conversion& c, const std::uint32_t* from, std::uint8_t* to,
                                                    std::size_t count) {
  Run<U32x8, U16x8>(c, from, to, count);
}

[[gnu::noinline, gnu::target("avx512f,avx512bw,avx512vl,avx2")]] void RunAvx512(const Conversion& c,
                                                                                const std::uint32_t* from,
                                                                                std::uint8_t* to, std::size_t count) {
  Run<U32x16, U16x16>(c, from, to, count);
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

void ConvertRun(const Conversion& conversion, const std::uint32_t* from, std::uint8_t* to, std::size_t count) {
  switch (ActiveConvertPath()) {
#if defined(__x86_64__) && defined(HILLS_VECTOR_PATHS)
    case ConvertPath::kAvx512:
      RunAvx512(conversion, from, to, count);
      return;
    case ConvertPath::kAvx2:
      RunAvx2(conversion, from, to, count);
      return;
#endif
    default:
      RunPlain(conversion, from, to, count);
      return;
  }
}

}  // namespace backends
