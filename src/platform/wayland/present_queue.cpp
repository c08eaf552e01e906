// The Wayland queue over libwayland's wl_shm: buffers in memfd memory that
// nothing else can open, XRGB8888 as the frames are, attached to the
// window's surface.
#include "wayland/present_queue.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xdg-shell-client-protocol.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "backends/frame_memory.h"
#include "backends/stale.h"
#include "internal/frame_copy.h"
#include "wayland/connection.h"

namespace wayland {

using backends::AddToStale;
using backends::Backend;
using backends::MakeWholeFrameStale;
using backends::MapFrameMemory;

namespace {

constexpr int kBuffers = 3;

// XRGB8888 is a little-endian format: the frames' 32-bit pixels go into the
// buffers as they are only where this processor stores them so.
static_assert(std::endian::native == std::endian::little, "the Wayland buffers take the frames' pixels as they are");

struct Buffer {
  wl_buffer* buffer = nullptr;
  std::uint32_t* pixels = nullptr;
  std::size_t bytes = 0;
  bool busy = false;  // the compositor may still read it
  RECT stale{};       // in frame coordinates: what it lacks of the newest frame
};

}  // namespace

class PresentQueue final : public Backend {
 public:
  PresentQueue() = default;
  ~PresentQueue() override;
  bool Present(const platform::FrameView& frame, const RECT& area, int width, int height) override;
  bool Fill(std::uint32_t colour, int width, int height) override;

  wl_surface* surface = nullptr;
  Configures* configures = nullptr;
  Buffer buffers[kBuffers];
  int count = 0;
  int next = 0;
  int width = 0;
  int height = 0;
};

namespace {

void Released(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
constexpr wl_buffer_listener kBufferListener{Released};

// How long a wait for the compositor to release a buffer lasts: one that
// keeps them longer (stopped, or not repainting) loses that frame, and the
// program goes on to its messages.
constexpr int kBufferWaitMilliseconds = 100;

bool Live(const PresentQueue&) { return !Lost(); }

void FreeBuffers(PresentQueue& q) {
  for (int i = 0; i < q.count; ++i) {
    Buffer& b = q.buffers[i];
    // The compositor keeps what it maps until it has done with the buffer.
    wl_buffer_destroy(b.buffer);
    munmap(b.pixels, b.bytes);
    b = Buffer{};
  }
  q.count = 0;
  q.next = 0;
}

bool Allocate(PresentQueue& q, int width, int height) {
  FreeBuffers(q);
  q.width = width;
  q.height = height;
  const int stride = width * 4;
  const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
  for (int i = 0; i < kBuffers; ++i) {
    void* pixels = nullptr;
    const int fd = MapFrameMemory(bytes, pixels);
    if (fd < 0) {
      break;
    }
    wl_shm_pool* pool = wl_shm_create_pool(SharedMemory(), fd, static_cast<std::int32_t>(bytes));
    wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);  // the compositor has its own descriptor once the request is sent
    Buffer& b = q.buffers[i];
    b.buffer = buffer;
    b.pixels = static_cast<std::uint32_t*>(pixels);
    b.bytes = bytes;
    b.stale = platform::kAnyWholeFrame;
    wl_buffer_add_listener(buffer, &kBufferListener, &b);
    q.count = i + 1;
  }
  return q.count > 0;
}

// A buffer the compositor has released, once its socket has room for the
// frame's requests: a compositor that reads nothing for a while gets none.
Buffer* NextBuffer(PresentQueue& q) {
  const process::Deadline deadline = process::Deadline::In(kBufferWaitMilliseconds);
  for (;;) {
    if (RoomToSend()) {
      for (int i = 0; i < q.count; ++i) {
        Buffer& b = q.buffers[(q.next + i) % q.count];
        if (!b.busy) {
          q.next = (q.next + i + 1) % q.count;
          return &b;
        }
      }
    }
    if (Dispatch(deadline) != Wake::Handled || !Live(q)) {
      return nullptr;
    }
  }
}

void Commit(PresentQueue& q, Buffer& b, const RECT& written) {
  Configures& c = *q.configures;
  if (c.owed) {
    c.owed = false;
    xdg_surface_ack_configure(c.shellSurface, c.serial);
  }
  wl_surface_attach(q.surface, b.buffer, 0, 0);
  wl_surface_damage(q.surface, written.left, written.top, written.right - written.left, written.bottom - written.top);
  wl_surface_commit(q.surface);
  b.busy = true;
  wl_display_flush(Display());  // what does not fit now goes with the next dispatch
}

// Buffers for a client area of `width` x `height` (no larger than frames
// may hold: windowing/window_size.h): none before the surface's
// configure, nor while the compositor's socket is full (they are requests too).
bool Ready(PresentQueue& q, int width, int height) {
  if (!Live(q) || width <= 0 || height <= 0 || !q.configures->configured) {
    return false;
  }
  return (width == q.width && height == q.height && q.count > 0) || (RoomToSend() && Allocate(q, width, height));
}

}  // namespace

Backend* OpenPresentQueue(wl_surface* surface, Configures& configures) {
  auto* q = new (std::nothrow) PresentQueue;
  if (q != nullptr) {
    q->surface = surface;
    q->configures = &configures;
  }
  return q;
}

// With the compositor gone, libwayland sends nothing more but still frees
// what stands for each object here.
PresentQueue::~PresentQueue() { FreeBuffers(*this); }

bool PresentQueue::Present(const platform::FrameView& frame, const RECT& area, int width, int height) {
  PresentQueue& q = *this;
  if (!Ready(q, width, height)) {
    return false;
  }
  AddToStale(std::span(q.buffers, static_cast<std::size_t>(q.count)), area);
  Buffer* b = NextBuffer(q);
  if (b == nullptr) {
    return false;
  }
  const RECT written =
      platform::CopyFrame(frame, b->stale, platform::PixelTarget{b->pixels, q.width, q.height, q.width});
  b->stale = RECT{};
  if (!platform::IsEmpty(written)) {
    Commit(q, *b, written);
  }
  return Live(q);
}

bool PresentQueue::Fill(std::uint32_t colour, int width, int height) {
  PresentQueue& q = *this;
  if (!Ready(q, width, height)) {
    return false;
  }
  Buffer* b = NextBuffer(q);
  if (b == nullptr) {
    return false;
  }
  for (std::size_t i = 0; i < b->bytes / 4; ++i) {
    b->pixels[i] = colour;
  }
  MakeWholeFrameStale(std::span(q.buffers, static_cast<std::size_t>(q.count)));  // this one's included
  Commit(q, *b, RECT{0, 0, width, height});
  return Live(q);
}

}  // namespace wayland
