// The random source: its sequence from the start state and its range.
#include <gtest/gtest.h>

#include <vector>

#include "hill/random.h"
#include "hill/start_draw.h"
#include "support/system_globals.h"

namespace {

class RandomTest : public testing::Test {
 protected:
  test::HillGlobals globals;  // first made, last gone
};

TEST_F(RandomTest, StartsAtOneAndGivesTheFixedSequence) {
  const std::vector<std::int32_t> expected = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  std::vector<std::int32_t> got;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    got.push_back(RandomNext());
    if (i == 0) {
      EXPECT_EQ(randomState, 2745024u);  // the result comes from the state after the step
    }
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(randomState, 3750785579u);
}

TEST_F(RandomTest, ResultsStayInFifteenBitsAndCoverThem) {
  // Every value appears long before the period ends; a generator that leaked
  // bit 31 or shifted wrongly would leave the range or miss values.
  std::vector<bool> seen(32768, false);
  int distinct = 0;
  for (int i = 0; i < 2'000'000; ++i) {
    const std::int32_t r = RandomNext();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, 32767);
    if (!seen[static_cast<std::size_t>(r)]) {
      seen[static_cast<std::size_t>(r)] = true;
      ++distinct;
    }
  }
  EXPECT_EQ(distinct, 32768);
}

// A run of steps at once is the same as one step after another: every state
// and where it leaves the generator, for runs shorter and longer than the
// steps it computes apart, from states of every kind.
TEST_F(RandomTest, AdvancingByARunIsStepAfterStep) {
  for (const std::uint32_t start : {1u, 0u, 0xFFFFFFFFu, 0x80000000u, 3809510457u, 123456789u}) {
    for (const int count : {1, 2, 7, 8, 9, 15, 16, 17, 128, 131}) {
      randomState = start;
      std::vector<std::uint32_t> stepped;
      for (int i = 0; i < count; ++i) {
        RandomNext();
        stepped.push_back(randomState);
      }
      randomState = start;
      std::vector<std::uint32_t> advanced(static_cast<std::size_t>(count));
      RandomAdvance(advanced.data(), count);
      EXPECT_EQ(advanced, stepped) << "from " << start << ", " << count << " steps";
      EXPECT_EQ(randomState, stepped.back());
      EXPECT_EQ(RandomResult(randomState), static_cast<std::int32_t>((stepped.back() >> 16) & 0x7FFF));
    }
  }
  const std::uint32_t before = randomState;
  RandomAdvance(nullptr, 0);  // no steps: nothing written, nothing moved
  EXPECT_EQ(randomState, before);
}

// Which draws start a hill, decided on the result: for every result a draw
// can give, the same as its chance (in single precision) against 0.7 / 128.
TEST(StartDrawTest, EveryResultStartsAHillExactlyWhenItsChanceIsLowEnough) {
  const float bound = 0.7f / 128.0f;
  int starting = 0;
  for (std::int32_t result = 0; result <= 32767; ++result) {
    const float chance = static_cast<float>(result) / 32767.0f;
    ASSERT_EQ(StartsAHill(result), bound > chance) << "result " << result;
    starting += StartsAHill(result) ? 1 : 0;
  }
  EXPECT_EQ(starting, 180);  // 179 / 32767 < 0.7 / 128 < 180 / 32767
}

}  // namespace
