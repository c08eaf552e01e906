// The Wayland queue over libwayland's wl_shm: buffers in memfd memory that
// nothing else can open, XRGB8888 as the frames are, attached to the surface
// of SDL's window.
#include "backends/wayland_queue.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <bit>
#include <cstring>
#include <new>

#include "backends/frame_memory.h"
#include "backends/stale.h"
#include "internal/frame_copy.h"
#include "process/signals.h"
#include "win32/video.h"

namespace backends {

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

class WaylandQueue final : public Backend {
 public:
  WaylandQueue() = default;
  ~WaylandQueue() override;
  bool Present(const platform::FrameView& frame, const RECT& area, int width, int height) override;
  bool Fill(std::uint32_t colour, int width, int height) override;

  wl_display* display = nullptr;
  wl_surface* surface = nullptr;
  wl_event_queue* queue = nullptr;
  wl_display* wrapper = nullptr;  // the display, its new objects on `queue`
  wl_registry* registry = nullptr;
  wl_shm* shm = nullptr;
  Buffer buffers[kBuffers];
  int count = 0;
  int next = 0;
  int width = 0;
  int height = 0;
  bool configured = false;  // the compositor's first configure has been answered
};

namespace {

void Released(void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }
constexpr wl_buffer_listener kBufferListener{Released};

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
  auto* q = static_cast<WaylandQueue*>(data);
  if (q->shm == nullptr && std::strcmp(interface, wl_shm_interface.name) == 0) {
    q->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  }
}
void GlobalRemoved(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistryListener{Global, GlobalRemoved};

bool Usable(const WaylandQueue& q) { return wl_display_get_error(q.display) == 0; }

void FreeBuffers(WaylandQueue& q) {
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

bool Allocate(WaylandQueue& q, int width, int height) {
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
    wl_shm_pool* pool = wl_shm_create_pool(q.shm, fd, static_cast<std::int32_t>(bytes));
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

// Waits until something arrives for the buffers and handles it, looking up
// every tenth of a second for a close signal. False when the connection is
// gone or the wait was given up.
bool Pump(WaylandQueue& q) {
  while (wl_display_prepare_read_queue(q.display, q.queue) != 0) {
    wl_display_dispatch_queue_pending(q.display, q.queue);
  }
  wl_display_flush(q.display);
  pollfd fd{wl_display_get_fd(q.display), POLLIN, 0};
  if (poll(&fd, 1, 100) > 0) {
    wl_display_read_events(q.display);
  } else {
    wl_display_cancel_read(q.display);
  }
  wl_display_dispatch_queue_pending(q.display, q.queue);
  return Usable(q) && !process::CloseSignalPending();
}

Buffer* NextBuffer(WaylandQueue& q) {
  wl_display_dispatch_queue_pending(q.display, q.queue);
  for (;;) {
    for (int i = 0; i < q.count; ++i) {
      Buffer& b = q.buffers[(q.next + i) % q.count];
      if (!b.busy) {
        q.next = (q.next + i + 1) % q.count;
        return &b;
      }
    }
    if (!Pump(q)) {
      return nullptr;
    }
  }
}

void Commit(WaylandQueue& q, Buffer& b, const RECT& written) {
  if (!q.configured) {
    // A buffer may go to the surface only once its first configure has been
    // answered: one round trip lets SDL's own handlers answer it.
    const process::SignalEndsWait wait;  // a frozen compositor never answers
    wl_display_roundtrip(q.display);
    q.configured = true;
  }
  wl_surface_attach(q.surface, b.buffer, 0, 0);
  wl_surface_damage(q.surface, written.left, written.top, written.right - written.left, written.bottom - written.top);
  wl_surface_commit(q.surface);
  b.busy = true;
  wl_display_flush(q.display);
}

bool Ready(WaylandQueue& q, int width, int height) {
  if (!Usable(q) || width <= 0 || height <= 0) {
    return false;
  }
  return (width == q.width && height == q.height && q.count > 0) || Allocate(q, width, height);
}

}  // namespace

Backend* OpenWaylandQueue(const SDL_SysWMinfo& info) {
  if (info.subsystem != SDL_SYSWM_WAYLAND) {
    return nullptr;
  }
  auto* q = new (std::nothrow) WaylandQueue;
  if (q == nullptr) {
    return nullptr;
  }
  q->display = info.info.wl.display;
  q->surface = info.info.wl.surface;
  q->queue = wl_display_create_queue(q->display);
  q->wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(q->display));
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(q->wrapper), q->queue);
  q->registry = wl_display_get_registry(q->wrapper);
  wl_registry_add_listener(q->registry, &kRegistryListener, q);
  {
    const process::SignalEndsWait wait;  // a frozen compositor never answers
    wl_display_roundtrip_queue(q->display, q->queue);
  }
  if (q->shm == nullptr) {
    delete q;
    return nullptr;
  }
  return q;
}

// With the compositor gone, libwayland sends nothing more but still frees
// what stands for each object here.
WaylandQueue::~WaylandQueue() {
  FreeBuffers(*this);
  if (shm != nullptr) {
    wl_shm_destroy(shm);
  }
  wl_registry_destroy(registry);
  wl_proxy_wrapper_destroy(wrapper);
  wl_event_queue_destroy(queue);
}

bool WaylandQueue::Present(const platform::FrameView& frame, const RECT& area, int width, int height) {
  WaylandQueue& q = *this;
  if (!Ready(q, width, height)) {
    return false;
  }
  LackChange(std::span(q.buffers, static_cast<std::size_t>(q.count)), area);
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
  return Usable(q);
}

bool WaylandQueue::Fill(std::uint32_t colour, int width, int height) {
  WaylandQueue& q = *this;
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
  LackWholeFrame(std::span(q.buffers, static_cast<std::size_t>(q.count)));  // this one's included
  Commit(q, *b, RECT{0, 0, width, height});
  return Usable(q);
}

}  // namespace backends
