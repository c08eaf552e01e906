// The tests' own forward search of the frames a window shows: its fast walk
// over a frame's draws against the reference's plain one, and what it finds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "support/frame_search.h"
#include "support/reference_picture.h"

namespace {

using namespace std::chrono_literals;

// The walk steps over the cells where no hill can start and tests the rest
// by the draw's integer value: the float test it stands for admits exactly
// the draws below 180.
TEST(FrameSearchTest, TheWalksDrawTestIsTheFloatOne) {
  const float bound = 0.7f / 128.0f;
  for (int draw = 0; draw <= 0x7FFF; ++draw) {
    const float chance = static_cast<float>(draw) / 32767.0f;
    EXPECT_EQ(bound > chance, draw < 180) << draw;
  }
}

TEST(FrameSearchTest, TheWalkLeavesTheStateAndHillsOfThePlainOne) {
  std::uint32_t state = 1;
  reference::Hills plain;
  reference::Hills walked;
  for (int frame = 1; frame <= 3000; ++frame) {
    const std::uint32_t next = reference::SkipFrame(state, &plain);
    ASSERT_EQ(reference::WalkFrame(state, walked), next) << "frame " << frame;
    ASSERT_EQ(walked.count, plain.count) << "frame " << frame;
    for (int h = 0; h < plain.count; ++h) {
      ASSERT_EQ(walked.list[static_cast<std::size_t>(h)], plain.list[static_cast<std::size_t>(h)])
          << "frame " << frame << " hill " << h;
    }
    state = next;
  }
}

// The pictures of frames `numbers` (counted from 1, in any order), each as
// the colours of the square at (50, 50) that a window of `bits` bits a
// channel shows.
std::vector<reference::Colours> Pictures(const std::vector<long>& numbers, int bits = 8) {
  std::vector<reference::Colours> pictures;
  for (long number : numbers) {
    std::uint32_t state = 1;
    reference::Shades shades{};
    for (long frame = 1; frame <= number; ++frame) {
      if (frame < number) {
        state = reference::SkipFrame(state);
      } else {
        reference::Generate(state, shades);
      }
    }
    reference::Colours colours = reference::ColoursOf(shades);
    for (auto& c : colours) {
      c = reference::AsShown(c, bits);
    }
    pictures.push_back(colours);
  }
  return pictures;
}

long Find(reference::FrameSearch& search, const reference::Colours& picture,
          std::chrono::milliseconds giveUp = reference::FrameSearch::kGiveUp) {
  return search.Find([&picture](int x, int y) { return picture[static_cast<std::size_t>((y - 50) * 128 + x - 50)]; },
                     giveUp);
}

TEST(FrameSearchTest, FindsFramesInTheirOrderFromTheLastOneFound) {
  const auto pictures = Pictures({1, 2, 2, 40, 9000});
  reference::FrameSearch search;
  EXPECT_EQ(search.Last(), 0);
  EXPECT_EQ(Find(search, pictures[0]), 1);
  EXPECT_EQ(Find(search, pictures[1]), 2);
  EXPECT_EQ(Find(search, pictures[2]), 2);  // the program stopped, or has not moved on
  EXPECT_EQ(Find(search, pictures[3]), 40);
  EXPECT_EQ(Find(search, pictures[4]), 9000);
  EXPECT_EQ(search.Last(), 9000);
}

// A picture from before the frame found last, or none of the generator's:
// not found, and the search stays where it was for the next picture.
TEST(FrameSearchTest, APictureItCannotFindLeavesTheSearchWhereItWas) {
  auto pictures = Pictures({30, 12, 31, 50});
  reference::Colours touched = pictures[3];
  touched[64 * 128 + 64] ^= 0x010101u;  // one cell a shade off
  reference::Colours black{};
  reference::FrameSearch search;
  ASSERT_EQ(Find(search, pictures[0]), 30);
  EXPECT_EQ(Find(search, pictures[1], 200ms), 0);
  EXPECT_EQ(Find(search, touched, 200ms), 0);
  EXPECT_EQ(Find(search, black, 200ms), 0);
  EXPECT_EQ(search.Last(), 30);
  EXPECT_EQ(Find(search, pictures[2]), 31);
  EXPECT_EQ(Find(search, pictures[3]), 50);
}

// A screen of fewer bits a channel shows the frames as it rounds them.
TEST(FrameSearchTest, FindsFramesAsANarrowerScreenShowsThem) {
  const auto pictures = Pictures({3, 700}, 5);
  reference::FrameSearch five(5);
  EXPECT_EQ(Find(five, pictures[0]), 3);
  EXPECT_EQ(Find(five, pictures[1]), 700);
  reference::FrameSearch eight;
  EXPECT_EQ(Find(eight, pictures[0], 200ms), 0);
}

}  // namespace
