// The picture's sines: on every path this processor can take, the double
// std::sin gives for every phase the picture can produce, bit for bit, in
// any batch and at any place in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "hill/sine.h"

namespace {

// Every phase of the picture: offset * single(halfPeriod / extent), rounded
// to single precision, for the widths 6..38 and heights 6..31 a hill can
// have and every offset across it (both ends included).
std::vector<float> EveryPhase() {
  std::vector<float> phases;
  for (int extent = 6; extent <= 38; ++extent) {
    const float step = 3.1415925f / static_cast<float>(extent);
    for (int offset = 0; offset <= extent; ++offset) {
      phases.push_back(static_cast<float>(offset) * step);
    }
  }
  return phases;
}

class SineTest : public testing::TestWithParam<VectorPath> {
 protected:
  void SetUp() override {
    saved = ActiveSinePath();
    if (!UseSinePath(GetParam())) {
      GTEST_SKIP() << "this build or processor cannot take the " << NameOf(GetParam()) << " path";
    }
  }
  void TearDown() override { UseSinePath(saved); }
  VectorPath saved{};
};

TEST_P(SineTest, EveryPhaseGivesStdSinBitForBit) {
  const std::vector<float> phases = EveryPhase();
  ASSERT_EQ(phases.size(), 759u);
  EXPECT_GT(static_cast<double>(*std::max_element(phases.begin(), phases.end())),
            3.141592653589793);  // 35 * single(pi / 35) lies past pi
  const long settled = SettledSines();
  // Whole, and in batches of every size a row can give, around the sizes of
  // a vector and of a block of four (4, 8, 16, 32 lanes).
  for (int batch :
       {static_cast<int>(phases.size()), 1, 2, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 31, 32, 33, 40, 64, 65, 78}) {
    std::vector<double> sines(phases.size(), -7.0);
    for (std::size_t at = 0; at < phases.size(); at += static_cast<std::size_t>(batch)) {
      const int n = std::min<int>(batch, static_cast<int>(phases.size() - at));
      Sines(phases.data() + at, sines.data() + at, n);
    }
    for (std::size_t i = 0; i < phases.size(); ++i) {
      const double phase = static_cast<double>(phases[i]);
      ASSERT_EQ(std::bit_cast<std::uint64_t>(sines[i]), std::bit_cast<std::uint64_t>(std::sin(phase)))
          << "sin(" << phase << ") in batches of " << batch << ": " << sines[i] << " against " << std::sin(phase);
    }
  }
  // The vector path is sure of every one of them itself: none went to std::sin.
  EXPECT_EQ(SettledSines(), settled);
}

INSTANTIATE_TEST_SUITE_P(Paths, SineTest, testing::Values(VectorPath::kPlain, VectorPath::kAvx2, VectorPath::kAvx512),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

// Which paths this machine ran, said in the output: a path it cannot take
// is not proven here, and the log says so.
TEST(SinePaths, ThisMachineSaysWhichPathsItRuns) {
  std::string runs;
  std::string cannot;
  for (VectorPath path : {VectorPath::kPlain, VectorPath::kAvx2, VectorPath::kAvx512}) {
    (CanTake(path) ? runs : cannot) += std::string(" ") + NameOf(path);
  }
  std::cout << "sine paths run here:" << runs << "; not run here:" << (cannot.empty() ? " none" : cannot)
            << "; chosen: " << NameOf(FastestPath()) << "\n";
  RecordProperty("paths_not_run", cannot);
  EXPECT_TRUE(CanTake(VectorPath::kPlain));
#if defined(__x86_64__)
  // An x86-64 build that could not run its AVX2 path on a processor with
  // AVX2 and FMA would hide it from every test.
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
    EXPECT_TRUE(CanTake(VectorPath::kAvx2));
  }
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vl")) {
    EXPECT_TRUE(CanTake(VectorPath::kAvx512));
  }
#endif
}

}  // namespace
