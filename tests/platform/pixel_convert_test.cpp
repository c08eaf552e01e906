// The conversion of the frames' pixels to the visuals the window layer
// converts for, on every path this build and processor take, held to the
// scalar conversion (Convert, then StorePixel) on every one of the 2^24
// colours (every value of each channel with every value of the others),
// with the unused top byte of the source varying; and runs of every length
// up to a few vectors, at every alignment of the destination, so that the
// last pixels of a run (through a vector of their own) are exact too and
// nothing is written past a run's end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "x11/pixel_convert.h"

namespace {

using x11::Channel;
using x11::ConvertPath;
using x11::PixelFormat;

struct FormatCase {
  const char* name;
  PixelFormat format;
};

PixelFormat Format(std::uint8_t depth, int bytes, Channel red, Channel green, Channel blue, std::uint32_t opaque = 0) {
  PixelFormat f;
  f.depth = depth;
  f.bytesPerPixel = bytes;
  f.red = red;
  f.green = green;
  f.blue = blue;
  f.opaque = opaque;
  return f;
}

const FormatCase kFormats[] = {
    {"Depth15", Format(15, 2, {10, 5}, {5, 5}, {0, 5})},
    {"Depth16", Format(16, 2, {11, 5}, {5, 6}, {0, 5})},
    {"Depth16Bgr", Format(16, 2, {0, 5}, {5, 6}, {11, 5})},
    {"Depth30", Format(30, 4, {20, 10}, {10, 10}, {0, 10})},
    {"Depth30Bgr", Format(30, 4, {0, 10}, {10, 10}, {20, 10})},
    {"Depth32Argb", Format(32, 4, {16, 8}, {8, 8}, {0, 8}, 0xFF000000u)},
    {"Depth32Abgr", Format(32, 4, {0, 8}, {8, 8}, {16, 8}, 0xFF000000u)},
    {"Depth30With2BitAlphaBelow", Format(32, 4, {22, 10}, {12, 10}, {2, 10}, 0x3u)},
    // Channels wider than the source's and of uneven widths: 16, 12 and 1 bits.
    {"UnevenWide", Format(32, 4, {16, 16}, {4, 12}, {0, 1})},
    {"Depth12", Format(12, 2, {8, 4}, {4, 4}, {0, 4}, 0xF000u)},
};

struct Case {
  FormatCase format;
  ConvertPath path;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.format.name << "/" << x11::NameOf(c.path); }

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const FormatCase& f : kFormats) {
    for (ConvertPath path : {ConvertPath::kPlain, ConvertPath::kAvx2, ConvertPath::kAvx512}) {
      cases.push_back({f, path});
    }
  }
  return cases;
}

// The scalar conversion, pixel by pixel.
std::vector<std::uint8_t> Scalar(const PixelFormat& f, const std::vector<std::uint32_t>& from) {
  std::vector<std::uint8_t> to(from.size() * static_cast<std::size_t>(f.bytesPerPixel));
  for (std::size_t i = 0; i < from.size(); ++i) {
    x11::StorePixel(f, to.data(), static_cast<LONG>(i), x11::Convert(f, from[i]));
  }
  return to;
}

class ConvertTest : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (!x11::CanConvertOn(GetParam().path)) {
      GTEST_SKIP() << "this build or processor does not take the " << x11::NameOf(GetParam().path) << " path";
    }
    ASSERT_TRUE(x11::UseConvertPath(GetParam().path));
  }
  void TearDown() override { x11::UseConvertPath(ConvertPath::kPlain); }
};

TEST_P(ConvertTest, EveryColourAsTheScalarConversionGivesIt) {
  const PixelFormat& f = GetParam().format.format;
  std::vector<std::uint32_t> from(std::size_t{1} << 24);
  for (std::uint32_t i = 0; i < from.size(); ++i) {
    from[i] = i | (i * 2654435761u & 0xFF000000u);  // the X byte is not the frame's: anything
  }
  const std::vector<std::uint8_t> expected = Scalar(f, from);
  std::vector<std::uint8_t> got(expected.size(), 0xA5);
  const x11::Conversion conversion = x11::ConversionOf(f);
  // In runs of uneven lengths, as rows of the changed area come.
  const std::size_t bytes = static_cast<std::size_t>(f.bytesPerPixel);
  for (std::size_t at = 0, run = 1; at < from.size(); at += run, run = run % 997 + 7) {
    const std::size_t count = std::min(run, from.size() - at);
    x11::ConvertRun(conversion, from.data() + at, got.data() + at * bytes, count);
  }
  std::size_t wrong = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < from.size(); ++i) {
    if (std::memcmp(got.data() + i * bytes, expected.data() + i * bytes, bytes) != 0) {
      first = wrong == 0 ? i : first;
      ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0u) << "first wrong: source " << std::hex << from[first];
}

TEST_P(ConvertTest, RunsOfEveryLengthAtEveryAlignmentWriteTheirPixelsAndNothingElse) {
  const PixelFormat& f = GetParam().format.format;
  const x11::Conversion conversion = x11::ConversionOf(f);
  const auto bytes = static_cast<std::size_t>(f.bytesPerPixel);
  std::vector<std::uint32_t> from(80);
  for (std::size_t i = 0; i < from.size(); ++i) {
    from[i] = static_cast<std::uint32_t>(i * 0x9E3779B9u);
  }
  for (std::size_t count = 0; count <= 70; ++count) {
    for (std::size_t offset = 0; offset < 8; ++offset) {
      std::vector<std::uint8_t> got(offset + (count + 20) * bytes, 0xA5);
      x11::ConvertRun(conversion, from.data() + 3, got.data() + offset, count);
      std::vector<std::uint8_t> expected(got.size(), 0xA5);
      const std::vector<std::uint8_t> pixels = Scalar(
          f, std::vector<std::uint32_t>(from.begin() + 3, from.begin() + 3 + static_cast<std::ptrdiff_t>(count)));
      std::copy(pixels.begin(), pixels.end(), expected.begin() + static_cast<std::ptrdiff_t>(offset));
      ASSERT_EQ(got, expected) << count << " pixels at byte " << offset;
    }
  }
}

// A rectangle's rows, each at its own pitch in the source and the image:
// the rows' pixels converted, the bytes between them left as they were.
TEST_P(ConvertTest, RowsOfARectangleAtTheirPitches) {
  const PixelFormat& f = GetParam().format.format;
  const x11::Conversion conversion = x11::ConversionOf(f);
  constexpr std::size_t kWidth = 37, kHeight = 5, kFromPitch = 50, kToPitch = 37 * 4 + 6;
  std::vector<std::uint32_t> from(kFromPitch * kHeight);
  for (std::size_t i = 0; i < from.size(); ++i) {
    from[i] = static_cast<std::uint32_t>(i * 0x01F3A5C7u);
  }
  std::vector<std::uint8_t> got(kToPitch * kHeight + 8, 0xA5);
  x11::ConvertRows(conversion, x11::Rows{from.data() + 3, kFromPitch, got.data() + 1, kToPitch, kWidth, kHeight});
  std::vector<std::uint8_t> expected(got.size(), 0xA5);
  for (std::size_t row = 0; row < kHeight; ++row) {
    const auto first = from.begin() + static_cast<std::ptrdiff_t>(row * kFromPitch + 3);
    const std::vector<std::uint8_t> pixels = Scalar(f, std::vector<std::uint32_t>(first, first + kWidth));
    std::copy(pixels.begin(), pixels.end(), expected.begin() + static_cast<std::ptrdiff_t>(1 + row * kToPitch));
  }
  EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Formats, ConvertTest, testing::ValuesIn(Cases()), [](const auto& info) {
  return std::string(info.param.format.name) + "_" + x11::NameOf(info.param.path);
});

}  // namespace
