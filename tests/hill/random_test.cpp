// The random source: its sequence from the start state and its range.
#include <gtest/gtest.h>

#include <vector>

#include "hill/random.h"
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

}  // namespace
