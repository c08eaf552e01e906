// How a changed rectangle is cut into plain PutImage requests: every
// request within the server's longest (which a hostile server may set below
// the protocol's least, to a few bytes), each piece as large as fits (a
// band of whole rows where a row fits, else a row split into the widest
// pieces that fit), and none at all where not even one pixel fits.
#include <gtest/gtest.h>

#include <cstddef>

#include "x11/plain_pieces.h"

namespace {

using x11::PieceOf;
using x11::PixelFormat;
using x11::PutRequestBytes;
using x11::RowBytes;

PixelFormat Format(int bytesPerPixel, int scanlinePad) {
  PixelFormat f;
  f.bytesPerPixel = bytesPerPixel;
  f.scanlinePad = scanlinePad;
  return f;
}

TEST(PlainPiecesTest, KnownCases) {
  struct Case {
    const char* what;
    int bytesPerPixel, pad;
    std::size_t width, height, maxRequest;
    std::size_t columns, rows;
  };
  const Case cases[] = {
      {"the square in one request of the usual 256 KiB", 4, 32, 128, 128, 262140, 128, 128},
      {"the protocol's least: bands of 31 rows", 4, 32, 128, 128, 16384, 128, 31},
      {"an 800-pixel row of 3,200 bytes split at 2 KiB", 4, 32, 800, 1, 2048, 506, 1},
      {"one pixel a request", 4, 32, 800, 600, 28, 1, 1},
      {"no pixel fits", 4, 32, 800, 600, 27, 0, 0},
      {"no room for the header", 4, 32, 800, 600, 16, 0, 0},
      {"a length of 0", 4, 32, 800, 600, 0, 0, 0},
      {"two bytes a pixel, rows padded to four", 2, 32, 203, 61, 24 + 408 * 10, 203, 10},
      {"two bytes a pixel, a row split in whole pads", 2, 32, 203, 61, 24 + 30, 14, 1},
      {"BIG-REQUESTS: the whole frame, its longer length counted", 4, 32, 800, 600, 16777212, 800, 600},
      {"BIG-REQUESTS: the longer length takes a row's room", 4, 32, 100, 1000, 24 + 4 + 400 * 656 - 1, 100, 655},
  };
  for (const Case& c : cases) {
    const x11::Piece piece = PieceOf(Format(c.bytesPerPixel, c.pad), c.width, c.height, c.maxRequest);
    EXPECT_EQ(piece.columns, c.columns) << c.what;
    EXPECT_EQ(piece.rows, c.rows) << c.what;
  }
}

// Every piece's request within the limit, and one row or column more beyond it.
TEST(PlainPiecesTest, EveryPieceFitsAndNoLargerOneWould) {
  for (const int bytesPerPixel : {2, 4}) {
    for (const int pad : {8, 16, 32}) {
      const PixelFormat f = Format(bytesPerPixel, pad);
      for (const std::size_t width : {1u, 3u, 128u, 203u, 800u}) {
        for (std::size_t max = 0; max < 8000; max += 1 + max / 16) {
          const x11::Piece piece = PieceOf(f, width, 600, max);
          if (piece.columns == 0) {
            EXPECT_GT(PutRequestBytes(RowBytes(f, 1)), max) << "no piece, yet one pixel fits in " << max;
            continue;
          }
          ASSERT_LE(piece.columns, width);
          ASSERT_LE(piece.rows, 600u);
          EXPECT_LE(PutRequestBytes(piece.rows * RowBytes(f, piece.columns)), max)
              << piece.columns << " x " << piece.rows << " of " << width << " in " << max;
          if (piece.columns < width) {
            EXPECT_EQ(piece.rows, 1u);
            EXPECT_GT(PutRequestBytes(RowBytes(f, piece.columns + 1)), max);
          } else if (piece.rows < 600) {
            EXPECT_GT(PutRequestBytes((piece.rows + 1) * RowBytes(f, width)), max);
          }
        }
      }
    }
  }
}

}  // namespace
