// The present queue over XCB and MIT-SHM. Memory is shared by file
// descriptor where the server speaks MIT-SHM 1.2 (a memfd that nothing else
// can open), else as a System V segment readable and writable by its owner
// only and removed as soon as the server has attached it; where neither
// attaches, images go by value in plain PutImage requests. Every error the
// server sends on this connection is read here, never printed.
#include "win32/present_queue.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "internal/frame_copy.h"
#include "win32/video.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace win32 {

namespace {

// Images the server may hold at once: the program runs at most this many
// frames ahead of what the server has put on the screen.
constexpr int kImages = 3;

// What an image lacks when it holds nothing of any frame (clipped to the frame when copied).
constexpr RECT kEverything{0, 0, 0x7FFFFFFF, 0x7FFFFFFF};

constexpr std::uint8_t kBadWindow = 3;
constexpr std::uint8_t kBadDrawable = 9;

enum class Memory { Unknown, FileDescriptor, SystemV, Plain };

struct Image {
  std::uint32_t* pixels = nullptr;
  std::size_t bytes = 0;
  xcb_shm_seg_t segment = 0;  // 0 for plain images, which go by value
  bool inFlight = false;      // the server has not yet said it is done with it
  std::uint64_t putSequence = 0;
  RECT stale{};  // in frame coordinates: what it lacks of the newest frame
};

}  // namespace

class PresentQueue {
 public:
  xcb_connection_t* connection = nullptr;
  xcb_window_t window = 0;
  xcb_gcontext_t gc = 0;
  std::uint8_t depth = 0;
  bool shmPresent = false;
  bool shmFd = false;          // MIT-SHM 1.2: attach by file descriptor
  std::uint8_t completion = 0;  // the code of MIT-SHM's completion event
  Memory memory = Memory::Unknown;
  Image images[kImages];
  int imageCount = 0;
  int next = 0;
  int width = 0;
  int height = 0;
  bool gone = false;
  bool broken = false;
  // Plain puts: one round trip asked for after each frame, so that the
  // program waits for the server only when it is more than kImages frames behind.
  unsigned int roundTrips[kImages] = {};
  int roundTripCount = 0;
};

namespace {

void Unite(RECT& into, const RECT& r) {
  if (platform::IsEmpty(r)) {
    return;
  }
  if (platform::IsEmpty(into)) {
    into = r;
    return;
  }
  into.left = std::min(into.left, r.left);
  into.top = std::min(into.top, r.top);
  into.right = std::max(into.right, r.right);
  into.bottom = std::max(into.bottom, r.bottom);
}

void Handle(PresentQueue& q, xcb_generic_event_t* event) {
  if (event->response_type == 0) {
    const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
    for (Image& image : q.images) {
      if (image.inFlight && image.putSequence == error->full_sequence) {
        image.inFlight = false;  // a put that failed sends no completion
      }
    }
    if ((error->error_code == kBadWindow || error->error_code == kBadDrawable) && error->resource_id == q.window) {
      q.gone = true;
    }
    return;
  }
  if (q.completion != 0 && (event->response_type & 0x7F) == q.completion) {
    const auto* done = reinterpret_cast<const xcb_shm_completion_event_t*>(event);
    for (Image& image : q.images) {
      if (image.segment != 0 && image.segment == done->shmseg) {
        image.inFlight = false;
      }
    }
  }
}

// Handles what has arrived; with `wait`, waits until something does (or a
// close signal asks the program to end). False when the connection is gone
// or the wait was given up.
bool Pump(PresentQueue& q, bool wait) {
  for (;;) {
    xcb_generic_event_t* event = xcb_poll_for_event(q.connection);
    if (event != nullptr) {
      Handle(q, event);
      std::free(event);
      if (wait) {
        return true;
      }
      continue;
    }
    if (xcb_connection_has_error(q.connection) != 0) {
      q.broken = true;
      return false;
    }
    if (!wait) {
      return true;
    }
    // A server that has stopped answering must not keep a signal from
    // ending the program: the wait looks up every tenth of a second.
    pollfd fd{xcb_get_file_descriptor(q.connection), POLLIN, 0};
    poll(&fd, 1, 100);
    if (CloseSignalPending()) {
      return false;
    }
  }
}

bool Usable(const PresentQueue& q) { return !q.gone && !q.broken; }

void FreeImages(PresentQueue& q) {
  for (int i = 0; i < q.imageCount; ++i) {
    Image& image = q.images[i];
    if (image.segment != 0) {
      // Queued after every put of the image, so the server detaches it only
      // once it has read them.
      xcb_shm_detach(q.connection, image.segment);
    }
    if (image.pixels != nullptr) {
      if (q.memory == Memory::Plain) {
        std::free(image.pixels);
      } else if (q.memory == Memory::SystemV) {
        shmdt(image.pixels);
      } else {
        munmap(image.pixels, image.bytes);
      }
    }
    image = Image{};
  }
  q.imageCount = 0;
  q.next = 0;
}

// Memory the server reads without a copy; false when it cannot attach it.
bool AttachByDescriptor(PresentQueue& q, Image& image) {
  const int fd = memfd_create("hills-frame", MFD_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  void* pixels = MAP_FAILED;
  if (ftruncate(fd, static_cast<off_t>(image.bytes)) == 0) {
    pixels = mmap(nullptr, image.bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  if (pixels == MAP_FAILED) {
    close(fd);
    return false;
  }
  const xcb_shm_seg_t segment = xcb_generate_id(q.connection);
  // XCB sends the descriptor with the request and closes it then.
  xcb_generic_error_t* error =
      xcb_request_check(q.connection, xcb_shm_attach_fd_checked(q.connection, segment, fd, /*read_only=*/1));
  if (error != nullptr) {
    std::free(error);
    munmap(pixels, image.bytes);
    return false;
  }
  image.pixels = static_cast<std::uint32_t*>(pixels);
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
  const xcb_shm_seg_t segment = xcb_generate_id(q.connection);
  xcb_generic_error_t* error = xcb_request_check(
      q.connection, xcb_shm_attach_checked(q.connection, segment, static_cast<std::uint32_t>(id), /*read_only=*/1));
  // Attached or not, nobody else may find it from now on; it lives as long
  // as the server's attachment and ours.
  shmctl(id, IPC_RMID, nullptr);
  if (error != nullptr) {
    std::free(error);
    shmdt(pixels);
    return false;
  }
  image.pixels = static_cast<std::uint32_t*>(pixels);
  image.segment = segment;
  return true;
}

bool AllocatePlain(Image& image) {
  image.pixels = static_cast<std::uint32_t*>(std::malloc(image.bytes));
  return image.pixels != nullptr;
}

// Images of the window's size; the first time, the memory the server takes.
bool Allocate(PresentQueue& q, int width, int height) {
  FreeImages(q);
  q.width = width;
  q.height = height;
  const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
  if (q.memory == Memory::Unknown) {
    Image probe;
    probe.bytes = bytes;
    if (q.shmFd && AttachByDescriptor(q, probe)) {
      q.memory = Memory::FileDescriptor;
    } else if (q.shmPresent && AttachSystemV(q, probe)) {
      q.memory = Memory::SystemV;
    } else {
      q.memory = Memory::Plain;
      AllocatePlain(probe);
    }
    if (probe.pixels == nullptr) {
      return false;
    }
    q.images[0] = probe;
    q.imageCount = 1;
  }
  // A plain image is copied into its request: one is enough.
  const int count = q.memory == Memory::Plain ? 1 : kImages;
  for (int i = q.imageCount; i < count; ++i) {
    Image& image = q.images[i];
    image.bytes = bytes;
    const bool made = q.memory == Memory::FileDescriptor ? AttachByDescriptor(q, image)
                      : q.memory == Memory::SystemV      ? AttachSystemV(q, image)
                                                         : AllocatePlain(image);
    if (!made) {
      image = Image{};
      break;  // fewer images in flight, still correct
    }
    q.imageCount = i + 1;
  }
  for (int i = 0; i < q.imageCount; ++i) {
    q.images[i].stale = kEverything;
  }
  return q.imageCount > 0;
}

// The next image, once the server is done with it.
Image* NextImage(PresentQueue& q) {
  Image& image = q.images[q.next];
  while (image.inFlight) {
    if (!Pump(q, true)) {
      return nullptr;
    }
  }
  return Usable(q) ? &image : nullptr;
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

// Copies what `image` lacks of `frame`; returns the rectangle of the image written.
RECT CopyInto(const PresentQueue& q, Image& image, const platform::FrameView& frame) {
  if (frame.width != q.width || frame.height != q.height) {
    return platform::CopyFrame(frame, image.stale, platform::PixelTarget{image.pixels, q.width, q.height, q.width});
  }
  const RECT area{std::max<LONG>(image.stale.left, 0), std::max<LONG>(image.stale.top, 0),
                  std::min<LONG>(image.stale.right, frame.width), std::min<LONG>(image.stale.bottom, frame.height)};
  if (platform::IsEmpty(area)) {
    return RECT{};
  }
  const auto count = static_cast<std::size_t>(area.right - area.left);
  for (LONG y = area.top; y < area.bottom; ++y) {
    StreamPixels(image.pixels + static_cast<std::ptrdiff_t>(y) * q.width + area.left,
                 frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch + area.left, count);
  }
#if defined(__SSE2__)
  _mm_sfence();  // the stores are done before the put that makes the server read them
#endif
  return area;
}

// Sends the rows `written` of `image`, and moves the ring on.
void Put(PresentQueue& q, Image& image, const RECT& written) {
  const auto x = static_cast<std::int16_t>(written.left);
  const auto y = static_cast<std::int16_t>(written.top);
  const auto w = static_cast<std::uint16_t>(written.right - written.left);
  const auto h = static_cast<std::uint16_t>(written.bottom - written.top);
  if (q.memory != Memory::Plain) {
    const xcb_void_cookie_t cookie =
        xcb_shm_put_image(q.connection, q.window, q.gc, static_cast<std::uint16_t>(q.width),
                          static_cast<std::uint16_t>(q.height), static_cast<std::uint16_t>(x),
                          static_cast<std::uint16_t>(y), w, h, x, y, q.depth, XCB_IMAGE_FORMAT_Z_PIXMAP,
                          /*send_event=*/1, image.segment, 0);
    image.putSequence = cookie.sequence;
    image.inFlight = true;
    q.next = (q.next + 1) % q.imageCount;
  } else {
    // Whole rows, in requests no longer than the server takes.
    const std::size_t rowBytes = static_cast<std::size_t>(q.width) * 4;
    const std::size_t maxBytes = static_cast<std::size_t>(xcb_get_maximum_request_length(q.connection)) * 4 - 64;
    const int rowsPerPut = std::max<int>(1, static_cast<int>(maxBytes / rowBytes));
    for (int top = written.top; top < written.bottom; top += rowsPerPut) {
      const int rows = std::min(rowsPerPut, static_cast<int>(written.bottom) - top);
      xcb_put_image(q.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, q.window, q.gc, static_cast<std::uint16_t>(q.width),
                    static_cast<std::uint16_t>(rows), 0, static_cast<std::int16_t>(top), 0, q.depth,
                    static_cast<std::uint32_t>(rowBytes * static_cast<std::size_t>(rows)),
                    reinterpret_cast<const std::uint8_t*>(image.pixels + static_cast<std::ptrdiff_t>(top) * q.width));
    }
    // Stay within kImages frames of the server: wait for the oldest round trip.
    if (q.roundTripCount == kImages) {
      std::free(xcb_get_input_focus_reply(q.connection, xcb_get_input_focus_cookie_t{q.roundTrips[0]}, nullptr));
      std::copy(q.roundTrips + 1, q.roundTrips + kImages, q.roundTrips);
      --q.roundTripCount;
    }
    q.roundTrips[q.roundTripCount++] = xcb_get_input_focus(q.connection).sequence;
  }
  xcb_flush(q.connection);
}

// The visual of `window` takes X8R8G8B8 pixels as they are: 24 bits of
// depth (32 would read the unused byte as alpha), 32 bits a pixel, red, green and blue in the low three bytes, in
// this machine's byte order.
bool TakesOurPixels(xcb_connection_t* c, xcb_window_t window, std::uint8_t& depth) {
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
  bool ok = geometry != nullptr && attributes != nullptr && geometry->depth == 24;
  const xcb_setup_t* setup = xcb_get_setup(c);
  constexpr std::uint32_t kOne = 1;
  const bool littleEndian = *reinterpret_cast<const std::uint8_t*>(&kOne) == 1;
  ok = ok && setup->image_byte_order == (littleEndian ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST);
  if (ok) {
    bool format = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem != 0; xcb_format_next(&f)) {
      format = format || (f.data->depth == geometry->depth && f.data->bits_per_pixel == 32);
    }
    bool visual = false;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem != 0; xcb_screen_next(&s)) {
      for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem != 0; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem != 0; xcb_visualtype_next(&v)) {
          visual = visual || (v.data->visual_id == attributes->visual && v.data->red_mask == 0xFF0000u &&
                              v.data->green_mask == 0xFF00u && v.data->blue_mask == 0xFFu &&
                              (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                               v.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR));
        }
      }
    }
    ok = format && visual;
    depth = geometry->depth;
  }
  std::free(geometry);
  std::free(attributes);
  return ok;
}

bool LocalConnection(xcb_connection_t* c) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  return getsockname(xcb_get_file_descriptor(c), reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
         address.ss_family == AF_UNIX;
}

}  // namespace

PresentQueue* OpenPresentQueue(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
    return nullptr;
  }
  xcb_connection_t* c = xcb_connect(DisplayString(info.info.x11.display), nullptr);
  if (xcb_connection_has_error(c) != 0) {
    xcb_disconnect(c);
    return nullptr;
  }
  auto* q = new (std::nothrow) PresentQueue;
  if (q == nullptr) {
    xcb_disconnect(c);
    return nullptr;
  }
  q->connection = c;
  q->window = static_cast<xcb_window_t>(info.info.x11.window);
  if (!TakesOurPixels(c, q->window, q->depth)) {
    ClosePresentQueue(q);
    return nullptr;
  }
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
  if (shm != nullptr && shm->present != 0) {
    xcb_shm_query_version_reply_t* version = xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr);
    if (version != nullptr) {
      q->shmPresent = true;
      // Descriptors pass only over a local socket, not to a remote display.
      q->shmFd = (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2)) &&
                 LocalConnection(c);
      q->completion = static_cast<std::uint8_t>(shm->first_event + XCB_SHM_COMPLETION);
      std::free(version);
    }
  }
  q->gc = xcb_generate_id(c);
  const std::uint32_t noExposures = 0;
  xcb_create_gc(c, q->gc, q->window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
  return q;
}

void ClosePresentQueue(PresentQueue* q) {
  if (q == nullptr) {
    return;
  }
  FreeImages(*q);
  xcb_disconnect(q->connection);
  delete q;
}

bool QueuePresent(PresentQueue& q, const platform::FrameView& frame, const RECT& area, int width, int height) {
  if (!Usable(q) || width <= 0 || height <= 0) {
    return false;
  }
  // What the server has sent is read only when the next image is still
  // with it: reading costs a system call.
  if ((width != q.width || height != q.height || q.imageCount == 0) && !Allocate(q, width, height)) {
    return false;
  }
  // Every image lacks this frame's change until it is written next.
  for (int i = 0; i < q.imageCount; ++i) {
    Unite(q.images[i].stale, area);
  }
  Image* image = NextImage(q);
  if (image == nullptr) {
    return false;
  }
  const RECT written = CopyInto(q, *image, frame);
  image->stale = RECT{};
  if (!platform::IsEmpty(written)) {
    Put(q, *image, written);
  }
  return Usable(q);
}

bool QueueFill(PresentQueue& q, std::uint32_t colour, int width, int height) {
  if (!Usable(q) || width <= 0 || height <= 0) {
    return false;
  }
  if ((width != q.width || height != q.height || q.imageCount == 0) && !Allocate(q, width, height)) {
    return false;
  }
  Image* image = NextImage(q);
  if (image == nullptr) {
    return false;
  }
  std::fill(image->pixels, image->pixels + static_cast<std::ptrdiff_t>(width) * height, colour);
  // Every image, this one included, lacks the next frame as a whole.
  for (int i = 0; i < q.imageCount; ++i) {
    q.images[i].stale = kEverything;
  }
  Put(q, *image, RECT{0, 0, width, height});
  return Usable(q);
}

void PollPresentQueue(PresentQueue& q) {
  if (!q.broken) {
    Pump(q, false);
  }
}

bool PresentWindowGone(const PresentQueue& q) { return q.gone; }

std::uint32_t PresentWindowId(const PresentQueue& q) { return q.window; }

}  // namespace win32
