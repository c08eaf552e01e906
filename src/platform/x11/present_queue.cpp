// The present queue over XCB and MIT-SHM. Memory is shared by file
// descriptor where the server speaks MIT-SHM 1.2 (a memfd that nothing else
// can open), else as a System V segment readable and writable by its owner
// only and removed as soon as the server has attached it; where neither
// attaches, images go by value in plain PutImage requests. Every error the
// server sends on this connection is read here, never printed.
#include "x11/present_queue.h"

#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "backends/frame_memory.h"
#include "backends/stale.h"
#include "internal/frame_copy.h"
#include "process/signals.h"
#include "x11/connection.h"
#include "x11/images.h"
#include "x11/pixel_convert.h"
#include "x11/pixel_format.h"
#include "x11/plain_pieces.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace x11 {

using backends::AddToStale;
using backends::Backend;
using backends::MakeWholeFrameStale;
using backends::MapFrameMemory;
using backends::OpenedBackend;

namespace {

enum class Memory { Unknown, FileDescriptor, SystemV, Plain };

}  // namespace

class PresentQueue final : public Backend, public EventTaker {
 public:
  PresentQueue() { x11::AddTaker(this); }
  ~PresentQueue() override;
  bool Present(const platform::FrameView& frame, const RECT& area, int width, int height) override;
  bool Fill(std::uint32_t colour, int width, int height) override;
  bool WindowGone() const override { return gone; }
  bool Take(const xcb_generic_event_t& event) override;

  xcb_connection_t* connection = nullptr;
  xcb_window_t window = 0;
  xcb_gcontext_t gc = 0;
  PixelFormat format;
  Conversion conversion;  // where the visual is not native
  int stride = 0;         // bytes from one row of an image to the next
  // Scaled frames in X8R8G8B8 before conversion, where the visual is not native.
  std::unique_ptr<std::uint32_t[]> staging;
  // Plain puts: a request's pixels, packed as the request carries them.
  std::unique_ptr<std::uint8_t[]> packed;
  // Converted rows on their way into a shared image.
  alignas(64) std::uint8_t band[16 * 1024];
  bool shmPresent = false;
  bool shmFd = false;           // MIT-SHM 1.2: attach by file descriptor
  std::uint8_t completion = 0;  // the code of MIT-SHM's completion event
  Memory memory = Memory::Unknown;
  Image images[kImages];
  int imageCount = 0;
  bool grown = false;  // the images beyond the first were asked for
  int next = 0;
  int width = 0;
  int height = 0;
  bool gone = false;
  // Plain puts: one round trip asked for after each frame, with the bytes
  // sent by then. What the server has not yet answered for is in flight:
  // at most kImages frames and kMostBytesInFlight bytes of them.
  struct RoundTrip {
    unsigned int sequence = 0;
    std::uint64_t sentBefore = 0;
  };
  RoundTrip roundTrips[kImages];
  int roundTripCount = 0;
  std::uint64_t sent = 0;      // bytes of the puts written so far
  std::uint64_t answered = 0;  // of which the server has answered for
};

namespace {

// How long a wait for the server to give an image back lasts: a server
// that keeps them longer (stopped, or far behind) loses that frame, and the
// program goes on to its messages.
constexpr int kImageWaitMilliseconds = 100;

// Plain puts: the most bytes of frames the server may not yet have answered
// for. Three frames of the picture's square (64 KB each) fit; on a slow link
// a key or a close request waits behind no more than this (a quarter of a
// second at 1 MB/s), where the kernel's socket buffers alone would hold
// several frames more and the writes would wait for them.
constexpr std::uint64_t kMostBytesInFlight = 256 * 1024;

bool Live(const PresentQueue& q) { return !q.gone && !x11::Lost(); }

void FreeImages(PresentQueue& q) {
  for (int i = 0; i < q.imageCount; ++i) {
    Image& image = q.images[i];
    if (image.segment != 0) {
      // Queued after every put of the image, so the server detaches it only
      // once it has read them.
      xcb_shm_detach(q.connection, image.segment);
    }
    if (image.data != nullptr) {
      if (q.memory == Memory::Plain) {
        std::free(image.data);
      } else if (q.memory == Memory::SystemV) {
        shmdt(image.data);
      } else {
        munmap(image.data, image.bytes);
      }
    }
    image = Image{};
  }
  q.imageCount = 0;
  q.next = 0;
  q.staging.reset();
  q.packed.reset();
}

// How long the server may take to say whether it attached an image.
constexpr int kAttachMilliseconds = 5000;

// Whether the server attached the memory of `request`: asked once it has
// answered a later request, so that the check waits for nothing. A server
// that does not answer in time (or a close signal) counts as a refusal; a
// segment it attaches later is detached with the connection.
bool Attached(PresentQueue& q, xcb_void_cookie_t request) {
  if (!x11::Roundtrip(kAttachMilliseconds)) {
    xcb_discard_reply(q.connection, request.sequence);
    return false;
  }
  xcb_generic_error_t* error = xcb_request_check(q.connection, request);
  std::free(error);
  return error == nullptr;
}

// Memory the server reads without a copy; false when it cannot attach it.
bool AttachByDescriptor(PresentQueue& q, Image& image) {
  void* pixels = nullptr;
  const int fd = MapFrameMemory(image.bytes, pixels);
  if (fd < 0) {
    return false;
  }
  const xcb_shm_seg_t segment = xcb_generate_id(q.connection);
  // XCB sends the descriptor with the request and closes it then.
  if (!Attached(q, xcb_shm_attach_fd_checked(q.connection, segment, fd, /*read_only=*/1))) {
    munmap(pixels, image.bytes);
    return false;
  }
  image.data = static_cast<std::uint8_t*>(pixels);
  image.segment = segment;
  return true;
}

bool AttachSystemV(PresentQueue& q, Image& image) {
  const int id = shmget(IPC_PRIVATE, image.bytes, IPC_CREAT | 0600);
  if (id < 0) {
    return false;
  }
  void* pixels = shmat(id, nullptr, 0);
  if (pixels == reinterpret_cast<void*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  // Marked for removal before the server is asked to attach it (Linux lets
  // a marked segment be attached by its id): nobody else may find it from
  // now on, it lives as long as the server's attachment and ours, and a
  // close signal that ends the process during the round trip leaves nothing
  // behind in the system.
  shmctl(id, IPC_RMID, nullptr);
  const xcb_shm_seg_t segment = xcb_generate_id(q.connection);
  if (!Attached(q, xcb_shm_attach_checked(q.connection, segment, static_cast<std::uint32_t>(id), /*read_only=*/1))) {
    shmdt(pixels);
    return false;
  }
  image.data = static_cast<std::uint8_t*>(pixels);
  image.segment = segment;
  return true;
}

bool AllocatePlain(Image& image) {
  image.data = static_cast<std::uint8_t*>(std::malloc(image.bytes));
  return image.data != nullptr;
}

// An image of `image.bytes` in the memory the queue uses.
bool MakeImage(PresentQueue& q, Image& image) {
  switch (q.memory) {
    case Memory::FileDescriptor:
      return AttachByDescriptor(q, image);
    case Memory::SystemV:
      return AttachSystemV(q, image);
    case Memory::Plain:
      return AllocatePlain(image);
    case Memory::Unknown:
      break;
  }
  return false;
}

// Images of the first one's size, in the memory the server takes, until
// there are `count` or memory runs out (fewer images in flight are still
// correct). A plain image is copied into its request: one is enough.
void AddImages(PresentQueue& q, int count) {
  if (q.memory == Memory::Plain) {
    return;
  }
  for (int i = q.imageCount; i < count; ++i) {
    Image& image = q.images[i];
    image.bytes = q.images[0].bytes;
    if (!MakeImage(q, image)) {
      image = Image{};
      return;
    }
    image.stale = platform::kAnyWholeFrame;
    q.imageCount = i + 1;
  }
}

// `count` images of the window's size (at least one, else false); the first
// time, the memory the server takes.
bool Allocate(PresentQueue& q, int width, int height, int count) {
  FreeImages(q);
  q.width = width;
  q.height = height;
  const int padBytes = q.format.scanlinePad / 8;
  q.stride = (width * q.format.bytesPerPixel + padBytes - 1) / padBytes * padBytes;
  const std::size_t bytes = static_cast<std::size_t>(q.stride) * static_cast<std::size_t>(height);
  if (!q.format.native) {
    q.staging.reset(new (std::nothrow)
                        std::uint32_t[static_cast<std::size_t>(width) * static_cast<std::size_t>(height)]);
    if (q.staging == nullptr) {
      return false;
    }
  }
  Image first;
  first.bytes = bytes;
  if (q.memory != Memory::Unknown) {
    MakeImage(q, first);
  } else if (q.shmFd && AttachByDescriptor(q, first)) {
    q.memory = Memory::FileDescriptor;
  } else if (q.shmPresent && AttachSystemV(q, first)) {
    q.memory = Memory::SystemV;
  } else {
    q.memory = Memory::Plain;
    AllocatePlain(first);
  }
  if (first.data == nullptr) {
    return false;
  }
  if (q.memory == Memory::Plain) {
    // No piece packed for a request is larger than the image.
    q.packed.reset(new (std::nothrow) std::uint8_t[bytes]);
    if (q.packed == nullptr) {
      std::free(first.data);
      return false;
    }
  }
  first.stale = platform::kAnyWholeFrame;
  q.images[0] = first;
  q.imageCount = 1;
  AddImages(q, count);
  // Images of a new size made for a fill only (one): the next present asks
  // for the rest, so that a resized window keeps frames in flight.
  q.grown = count >= kImages;
  return true;
}

// The images beyond the first, as memory allows: fewer only means that the
// program waits for the server sooner.
void Grow(PresentQueue& q) {
  q.grown = true;
  AddImages(q, kImages);
}

// Waits until `done` holds, taking what the server sent with `take` each
// time it sent something, for kImageWaitMilliseconds at the most. False when
// the time passed first, on a close signal, or with the window or the
// connection gone.
template <typename Done, typename Take>
bool AwaitServer(const PresentQueue& q, Done done, Take take) {
  const process::Deadline deadline = process::Deadline::In(kImageWaitMilliseconds);
  while (!done()) {
    if (!Live(q)) {
      return false;
    }
    const x11::Wake wake = x11::WaitForInput(deadline);
    if (wake == x11::Wake::Closing || wake == x11::Wake::Lost) {
      return false;
    }
    take();
    if (wake == x11::Wake::TimedOut && !done()) {
      return false;
    }
  }
  return Live(q);
}

// The next image, once the server is done with it.
Image* NextImage(PresentQueue& q) {
  Image& image = q.images[q.next];
  if (image.inFlight) {
    x11::ReadEvents();
  }
  const auto back = [&image] { return !image.inFlight; };
  return AwaitServer(q, back, x11::ReadEvents) ? &image : nullptr;
}

// Copies `count` pixels into an image that the server reads next, with
// stores that bypass this processor's caches: the server's reads would
// otherwise have pulled those lines away, and every store would first have
// to fetch its line back from the server's processor.
void StreamPixels(std::uint32_t* to, const std::uint32_t* from, std::size_t count) {
#if defined(__SSE2__)
  std::size_t i = 0;
  for (; i < count && (reinterpret_cast<std::uintptr_t>(to + i) & 15) != 0; ++i) {
    _mm_stream_si32(reinterpret_cast<int*>(to + i), static_cast<int>(from[i]));
  }
  for (; i + 4 <= count; i += 4) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
  }
  for (; i < count; ++i) {
    _mm_stream_si32(reinterpret_cast<int*>(to + i), static_cast<int>(from[i]));
  }
#else
  std::memcpy(to, from, count * sizeof(std::uint32_t));
#endif
}

// Copies `count` bytes into an image that the server reads next, as
// StreamPixels does: four bytes at a time up to a 16-byte boundary, then 16
// at a time (the two bytes of an odd 16-bit pixel at either end stored as
// usual).
void StreamBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
#if defined(__SSE2__)
  std::size_t i = 0;
  if ((reinterpret_cast<std::uintptr_t>(to) & 3) != 0 && count >= 2) {
    std::memcpy(to, from, 2);
    i = 2;
  }
  for (; i + 4 <= count && (reinterpret_cast<std::uintptr_t>(to + i) & 15) != 0; i += 4) {
    int v;
    std::memcpy(&v, from + i, 4);
    _mm_stream_si32(reinterpret_cast<int*>(to + i), v);
  }
  for (; i + 16 <= count; i += 16) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
  }
  for (; i + 4 <= count; i += 4) {
    int v;
    std::memcpy(&v, from + i, 4);
    _mm_stream_si32(reinterpret_cast<int*>(to + i), v);
  }
  std::memcpy(to + i, from + i, count - i);
#else
  std::memcpy(to, from, count);
#endif
}

// Converts the rectangle `area` of `from` (X8R8G8B8 rows `pitch` pixels
// apart) into the same place of `image`: a band of rows at a time into
// memory of the program's own (in this processor's cache), then streamed
// into the image, which the server reads next.
void ConvertInto(PresentQueue& q, Image& image, const std::uint32_t* from, std::ptrdiff_t pitch, const RECT& area) {
  const auto width = static_cast<std::size_t>(area.right - area.left);
  const std::size_t rowBytes = width * static_cast<std::size_t>(q.format.bytesPerPixel);
  std::uint8_t* to = image.data + static_cast<std::ptrdiff_t>(area.top) * q.stride + area.left * q.format.bytesPerPixel;
  from += area.top * pitch + area.left;
  auto rows = static_cast<std::size_t>(area.bottom - area.top);
  if (q.memory == Memory::Plain || rowBytes > sizeof q.band) {
    // An image of the program's own (or rows wider than a band): converted in place.
    ConvertRows(q.conversion, Rows{from, pitch, to, q.stride, width, rows});
    return;
  }
  const std::size_t bandRows = sizeof q.band / rowBytes;
  while (rows > 0) {
    const std::size_t n = std::min(bandRows, rows);
    ConvertRows(q.conversion, Rows{from, pitch, q.band, static_cast<std::ptrdiff_t>(rowBytes), width, n});
    for (std::size_t r = 0; r < n; ++r) {
      StreamBytes(to + static_cast<std::ptrdiff_t>(r) * q.stride, q.band + r * rowBytes, rowBytes);
    }
    from += static_cast<std::ptrdiff_t>(n) * pitch;
    to += static_cast<std::ptrdiff_t>(n) * q.stride;
    rows -= n;
  }
#if defined(__SSE2__)
  _mm_sfence();  // the stores are done before the put that makes the server read them
#endif
}

// Copies what `image` lacks of `frame`; returns the rectangle of the image written.
RECT CopyInto(PresentQueue& q, Image& image, const platform::FrameView& frame) {
  const bool scaled = frame.width != q.width || frame.height != q.height;
  if (!q.format.native && scaled) {
    // Into the staging frame, scaled, then each written pixel converted into the image.
    const RECT written =
        platform::CopyFrame(frame, image.stale, platform::PixelTarget{q.staging.get(), q.width, q.height, q.width});
    if (!platform::IsEmpty(written)) {
      ConvertInto(q, image, q.staging.get(), q.width, written);
    }
    return written;
  }
  auto* pixels = reinterpret_cast<std::uint32_t*>(image.data);
  if (scaled) {
    return platform::CopyFrame(frame, image.stale, platform::PixelTarget{pixels, q.width, q.height, q.stride / 4});
  }
  const RECT area{std::max<LONG>(image.stale.left, 0), std::max<LONG>(image.stale.top, 0),
                  std::min<LONG>(image.stale.right, frame.width), std::min<LONG>(image.stale.bottom, frame.height)};
  if (platform::IsEmpty(area)) {
    return RECT{};
  }
  if (!q.format.native) {
    ConvertInto(q, image, frame.pixels, frame.pitch, area);
    return area;
  }
  const auto count = static_cast<std::size_t>(area.right - area.left);
  for (LONG y = area.top; y < area.bottom; ++y) {
    StreamPixels(pixels + static_cast<std::ptrdiff_t>(y) * (q.stride / 4) + area.left,
                 frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch + area.left, count);
  }
#if defined(__SSE2__)
  _mm_sfence();  // the stores are done before the put that makes the server read them
#endif
  return area;
}

// Plain puts: the round trips the server has answered, oldest first.
void TakeAnswers(PresentQueue& q) {
  while (q.roundTripCount > 0) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(q.connection, q.roundTrips[0].sequence, &reply, &error) == 0) {
      return;
    }
    std::free(reply);
    std::free(error);
    q.answered = q.roundTrips[0].sentBefore;
    std::copy(q.roundTrips + 1, q.roundTrips + q.roundTripCount, q.roundTrips);
    --q.roundTripCount;
  }
}

// Plain puts: whether `bytes` more may go now, waiting (as for a shared
// image) for the server to answer for what is in flight. A frame larger than
// the bound goes once nothing else is in flight. False when the server did
// not answer in time (the frame is dropped, and what it changed goes with
// the next), on a close signal or with the connection gone.
bool RoomFor(PresentQueue& q, std::uint64_t bytes) {
  const auto room = [&] {
    const std::uint64_t inFlight = q.sent - q.answered;
    return q.roundTripCount < kImages && (inFlight == 0 || inFlight + bytes <= kMostBytesInFlight);
  };
  TakeAnswers(q);
  return AwaitServer(q, room, [&] { TakeAnswers(q); });
}

// The bytes a frame's plain puts will carry for what `image` lacks (the
// whole window where the frame is scaled to it).
std::uint64_t PlainBytes(const PresentQueue& q, const Image& image, const platform::FrameView& frame) {
  RECT area{0, 0, q.width, q.height};
  if (frame.width == q.width && frame.height == q.height) {
    area = RECT{std::max<LONG>(image.stale.left, 0), std::max<LONG>(image.stale.top, 0),
                std::min<LONG>(image.stale.right, q.width), std::min<LONG>(image.stale.bottom, q.height)};
  }
  if (platform::IsEmpty(area)) {
    return 0;
  }
  return std::uint64_t{RowBytes(q.format, static_cast<std::size_t>(area.right - area.left))} *
         static_cast<std::uint64_t>(area.bottom - area.top);
}

// Plain puts: the rectangle `written` of `image`, in requests no longer
// than the server takes (PieceOf), each packed and written at once (larger
// than libxcb's buffer): a server that reads nothing holds the write, and a
// close signal then ends the process at once.
void PutPlain(PresentQueue& q, const Image& image, const RECT& written) {
  const process::SignalEndsWait writing;
  const auto width = static_cast<std::size_t>(written.right - written.left);
  const auto height = static_cast<std::size_t>(written.bottom - written.top);
  const Piece piece = PieceOf(q.format, width, height, x11::MaximumRequestBytes());
  if (piece.columns == 0) {
    return;  // refused when the queue was opened
  }
  const auto bytesPerPixel = static_cast<std::size_t>(q.format.bytesPerPixel);
  for (std::size_t top = 0; top < height; top += piece.rows) {
    const std::size_t rows = std::min(piece.rows, height - top);
    for (std::size_t left = 0; left < width; left += piece.columns) {
      const std::size_t columns = std::min(piece.columns, width - left);
      const std::size_t rowBytes = RowBytes(q.format, columns);
      const std::size_t x = static_cast<std::size_t>(written.left) + left;
      for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t y = static_cast<std::size_t>(written.top) + top + r;
        std::uint8_t* to = q.packed.get() + r * rowBytes;
        std::memcpy(to, image.data + y * static_cast<std::size_t>(q.stride) + x * bytesPerPixel,
                    columns * bytesPerPixel);
        std::memset(to + columns * bytesPerPixel, 0, rowBytes - columns * bytesPerPixel);
      }
      const std::size_t data = rows * rowBytes;
      xcb_put_image(q.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, q.window, q.gc, static_cast<std::uint16_t>(columns),
                    static_cast<std::uint16_t>(rows), static_cast<std::int16_t>(x),
                    static_cast<std::int16_t>(static_cast<std::size_t>(written.top) + top), 0, q.format.depth,
                    static_cast<std::uint32_t>(data), q.packed.get());
      q.sent += PutRequestBytes(data);
    }
  }
  q.roundTrips[q.roundTripCount++] = PresentQueue::RoundTrip{xcb_get_input_focus(q.connection).sequence, q.sent};
}

// Sends the rectangle `written` of `image`, and moves the ring on.
void Put(PresentQueue& q, Image& image, const RECT& written) {
  if (q.memory != Memory::Plain) {
    const auto x = static_cast<std::int16_t>(written.left);
    const auto y = static_cast<std::int16_t>(written.top);
    const auto w = static_cast<std::uint16_t>(written.right - written.left);
    const auto h = static_cast<std::uint16_t>(written.bottom - written.top);
    const xcb_void_cookie_t cookie =
        xcb_shm_put_image(q.connection, q.window, q.gc, static_cast<std::uint16_t>(q.width),
                          static_cast<std::uint16_t>(q.height), static_cast<std::uint16_t>(x),
                          static_cast<std::uint16_t>(y), w, h, x, y, q.format.depth, XCB_IMAGE_FORMAT_Z_PIXMAP,
                          /*send_event=*/1, image.segment, 0);
    image.putSequence = cookie.sequence;
    image.inFlight = true;
    q.next = (q.next + 1) % q.imageCount;
  } else {
    PutPlain(q, image, written);
  }
  x11::Flush();
}

enum class Visual { Shown, Unsupported, Unknown };

// How pixels of `depth` on `visual` are stored: a true-colour visual of 32
// or 16 bits a pixel in this machine's byte order can show every frame (the
// 24-bit one as it stands, the others converted); others cannot.
bool FormatOf(const xcb_visualtype_t& visual, int depth, PixelFormat& format) {
  format.depth = static_cast<std::uint8_t>(depth);
  const xcb_setup_t* setup = xcb_get_setup(x11::Connection());
  constexpr bool littleEndian = std::endian::native == std::endian::little;
  const bool byteOrder =
      setup->image_byte_order == (littleEndian ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST);
  int bitsPerPixel = 0;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem != 0; xcb_format_next(&f)) {
    if (f.data->depth == depth) {
      bitsPerPixel = f.data->bits_per_pixel;
      format.scanlinePad = f.data->scanline_pad;
    }
  }
  const bool trueColour =
      visual._class == XCB_VISUAL_CLASS_TRUE_COLOR || visual._class == XCB_VISUAL_CLASS_DIRECT_COLOR;
  if (!byteOrder || !trueColour || (bitsPerPixel != 32 && bitsPerPixel != 16) || format.scanlinePad < 8) {
    return false;
  }
  format.bytesPerPixel = bitsPerPixel / 8;
  format.red = ChannelOf(visual.red_mask);
  format.green = ChannelOf(visual.green_mask);
  format.blue = ChannelOf(visual.blue_mask);
  const std::uint32_t rgb = visual.red_mask | visual.green_mask | visual.blue_mask;
  const std::uint32_t all = depth >= 32 ? 0xFFFFFFFFu : (1u << depth) - 1u;
  format.opaque = all & ~rgb;
  format.native = bitsPerPixel == 32 && visual.red_mask == 0xFF0000u && visual.green_mask == 0xFF00u &&
                  visual.blue_mask == 0xFFu && format.opaque == 0;
  return format.red.bits > 0 && format.green.bits > 0 && format.blue.bits > 0 && format.red.bits <= 16 &&
         format.green.bits <= 16 && format.blue.bits <= 16;
}

}  // namespace

OpenedBackend OpenPresentQueue(const PresentTarget& target) {
  PixelFormat format;
  if (!FormatOf(*target.visual, target.depth, format)) {
    return {nullptr, target.depth, false};
  }
  auto* q = new (std::nothrow) PresentQueue;
  if (q == nullptr) {
    return {nullptr, 0, true};
  }
  q->connection = x11::Connection();
  q->window = target.window;
  q->format = format;
  q->conversion = ConversionOf(format);
  const x11::SharedMemorySupport& shm = x11::SharedMemory();
  q->shmPresent = shm.present;
  q->shmFd = shm.byDescriptor;
  q->completion = shm.completion;
  q->gc = xcb_generate_id(q->connection);
  const std::uint32_t noExposures = 0;
  xcb_create_gc(q->connection, q->gc, q->window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
  // A window with no memory for even one frame fails now, not at its first frame.
  if (!Allocate(*q, target.width, target.height, 1)) {
    delete q;
    return {nullptr, 0, true};
  }
  // A server whose longest request holds not even one pixel (below the
  // protocol's least, with no BIG-REQUESTS) can be sent no frame.
  if (q->memory == Memory::Plain && PieceOf(format, 1, 1, x11::MaximumRequestBytes()).columns == 0) {
    delete q;
    OpenedBackend refused;
    refused.refusal = "the X server takes no request long enough for one pixel";
    return refused;
  }
  return {q, 0, false};
}

bool PresentQueue::Take(const xcb_generic_event_t& event) {
  if (event.response_type == 0) {
    const auto& error = reinterpret_cast<const xcb_generic_error_t&>(event);
    if (SaysWindowGone(error) && error.resource_id == window) {
      gone = true;
      return false;  // the window's too
    }
    for (const Image& image : images) {
      if (image.inFlight && image.putSequence == error.full_sequence) {
        PutFailed(images, error.full_sequence);
        return true;
      }
    }
    return false;
  }
  if (completion != 0 && (event.response_type & ~kSentEvent) == completion) {
    const auto segment = reinterpret_cast<const xcb_shm_completion_event_t&>(event).shmseg;
    for (const Image& image : images) {
      if (image.segment != 0 && image.segment == segment) {
        Completed(images, segment);
        return true;
      }
    }
  }
  return false;
}

// Images the server may still be reading stay valid for it: its own mapping
// or its copy outlives ours.
PresentQueue::~PresentQueue() {
  x11::RemoveTaker(this);
  FreeImages(*this);
  if (x11::Connected()) {
    // The round trips not waited for: their replies are freed as they come.
    for (int i = 0; i < roundTripCount; ++i) {
      xcb_discard_reply(connection, roundTrips[i].sequence);
    }
  }
  if (!x11::Lost()) {
    xcb_free_gc(connection, gc);
  }
}

bool PresentQueue::Present(const platform::FrameView& frame, const RECT& area, int width, int height) {
  PresentQueue& q = *this;
  if (!Live(q) || width <= 0 || height <= 0) {
    return false;
  }
  // What the server has sent is read only when the next image is still
  // with it: reading costs a system call.
  if ((width != q.width || height != q.height || q.imageCount == 0) && !Allocate(q, width, height, kImages)) {
    return false;
  }
  if (!q.grown) {
    Grow(q);
  }
  AddToStale(std::span(q.images, static_cast<std::size_t>(q.imageCount)), area);
  Image* image = NextImage(q);
  if (image == nullptr || (q.memory == Memory::Plain && !RoomFor(q, PlainBytes(q, *image, frame)))) {
    return false;
  }
  const RECT written = CopyInto(q, *image, frame);
  image->stale = RECT{};
  if (!platform::IsEmpty(written)) {
    Put(q, *image, written);
  }
  return Live(q);
}

bool PresentQueue::Fill(std::uint32_t colour, int width, int height) {
  PresentQueue& q = *this;
  if (!Live(q) || width <= 0 || height <= 0) {
    return false;
  }
  if ((width != q.width || height != q.height || q.imageCount == 0) && !Allocate(q, width, height, 1)) {
    return false;
  }
  Image* image = NextImage(q);
  if (image == nullptr ||
      (q.memory == Memory::Plain && !RoomFor(q, std::uint64_t{RowBytes(q.format, static_cast<std::size_t>(width))} *
                                                    static_cast<std::uint64_t>(height)))) {
    return false;
  }
  const std::uint32_t pixel = Convert(q.format, colour);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image->data + static_cast<std::ptrdiff_t>(y) * q.stride;
    for (int x = 0; x < width; ++x) {
      StorePixel(q.format, row, x, pixel);
    }
  }
  MakeWholeFrameStale(std::span(q.images, static_cast<std::size_t>(q.imageCount)));  // this one's included
  Put(q, *image, RECT{0, 0, width, height});
  return Live(q);
}

}  // namespace x11
