// The fuzz target's hostile compositor: see the header.
#include "fuzz/hostile_compositor.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <wayland-server.h>
#include <xdg-decoration-unstable-v1-server-protocol.h>
#include <xdg-shell-server-protocol.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <vector>

namespace fuzz {

namespace {

// A surface's own state: its shell surface, and whether its next commit is
// a first one (to be configured).
// What it checks as a strict compositor does (an error ends the client):
// no buffer before a configure is answered, no answer to a configure not
// sent (or one already passed).
struct Surface {
  wl_resource* shellSurface = nullptr;
  wl_resource* attached = nullptr;
  bool configured = false;
  bool unmapping = false;
  std::uint32_t sent = 0;   // the newest configure's serial
  std::uint32_t acked = 0;  // the newest answered since the surface was mapped afresh
  int acksSinceCommit = 0;
};

// Valid for wl_surface resources alone: an xdg_surface keeps its toplevel in the same user data
// slot, and a toplevel keeps its xdg_surface there.
Surface* SurfaceOf(wl_resource* surface) { return static_cast<Surface*>(wl_resource_get_user_data(surface)); }

// What the one client has made, as far as the commands need it: its newest
// surface and the like.
struct Client {
  wl_resource* surface = nullptr;
  wl_resource* shellSurface = nullptr;
  wl_resource* toplevel = nullptr;
  wl_resource* keyboard = nullptr;
  wl_resource* seat = nullptr;
  wl_resource* windowManager = nullptr;
  wl_client* client = nullptr;
  std::vector<wl_resource*> buffers;  // every buffer released once, to be released again at will
};

// What the client did, written to the runtime directory's "report" on a
// command.
struct Counts {
  unsigned reports = 0;
  unsigned acks = 0;
  std::uint32_t lastAck = 0;
  std::uint32_t lastConfigure = 0;
  int mostAcksBetweenCommits = 0;
  unsigned commits = 0;  // with a buffer
  unsigned pings = 0;
  unsigned pongs = 0;
  std::uint32_t lastPing = 0;
  std::uint32_t lastPong = 0;
  unsigned errors = 0;
  unsigned decorationMode = 0;  // the last the client asked for: 1 its own, 2 the compositor's
  unsigned decorationsAsked = 0;
};

wl_display* display = nullptr;
Client client;
std::vector<Surface*> surfaces;
std::string keymapText;
std::string swappedKeymapText;  // Escape and Caps Lock swapped
std::string runtimeDirectory;
Counts counts;
wl_global* seatGlobal = nullptr;
// How long first commits wait for their configure: 0 not at all, -1 for
// ever (a tests' compositor only: the fuzz target's inputs must end).
int withholdMilliseconds = 0;
bool forTests = false;
wl_event_source* lateConfigure = nullptr;
bool dumpNextFrame = false;

Surface* ShellSurfaceOf(const wl_resource* shellSurface) {
  for (Surface* surface : surfaces) {
    if (shellSurface != nullptr && surface->shellSurface == shellSurface) {
      return surface;
    }
  }
  return nullptr;
}

void SendSurfaceConfigure(wl_resource* shellSurface, std::uint32_t serial) {
  xdg_surface_send_configure(shellSurface, serial);
  counts.lastConfigure = serial;
  if (Surface* surface = ShellSurfaceOf(shellSurface); surface != nullptr) {
    surface->sent = serial;
    surface->configured = true;
  }
}

void ProtocolError(wl_resource* resource, std::uint32_t code, const char* message) {
  ++counts.errors;
  wl_resource_post_error(resource, code, "%s", message);
}

// Destroying the resource runs the destructor it was registered with, and that is where the Forget
// functions drop pointers to it.
void Destroy(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

std::uint32_t Serial() { return wl_display_next_serial(display); }

void Configure(std::int32_t width, std::int32_t height, const std::vector<std::uint32_t>& states) {
  if (client.toplevel == nullptr || client.shellSurface == nullptr) {
    return;
  }
  wl_array array;
  wl_array_init(&array);
  for (std::uint32_t state : states) {
    *static_cast<std::uint32_t*>(wl_array_add(&array, sizeof state)) = state;
  }
  xdg_toplevel_send_configure(client.toplevel, width, height, &array);
  wl_array_release(&array);
  SendSurfaceConfigure(client.shellSurface, Serial());
}

// `count` configures (kind 0), pings (1) or both (2), sent while nothing the
// client sends is read: its requests wait in the socket meanwhile.
// Sent as the client reads them: the compositor's own buffer is flushed
// whenever its socket has room again.
void Burst(std::uint8_t kind, std::uint32_t count) {
  if (client.client == nullptr) {
    return;
  }
  const int fd = wl_client_get_fd(client.client);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (kind % 3 != 1) {
      Configure(0, 0, {});
    }
    if (kind % 3 != 0 && client.windowManager != nullptr) {
      counts.lastPing = Serial();
      ++counts.pings;
      xdg_wm_base_send_ping(client.windowManager, counts.lastPing);
    }
    if (i % 32 == 31) {
      // Half of its 4 KB buffer at most: once the socket has room, all of it goes.
      wl_client_flush(client.client);
      pollfd out{fd, POLLOUT, 0};
      if (poll(&out, 1, 5000) <= 0 || (out.revents & POLLOUT) == 0) {
        return;  // the client reads nothing
      }
      wl_client_flush(client.client);
    }
  }
  // Its own events next go into a socket the client has emptied: a socket
  // left full of small writes would hold no more of them, and a compositor
  // whose buffer fills ends its client.
  wl_client_flush(client.client);
  int unread = 0;
  for (int i = 0; i < 5000 && ioctl(fd, SIOCOUTQ, &unread) == 0 && unread > 0; ++i) {
    usleep(1000);
  }
}

void Report() {
  ++counts.reports;
  const std::string path = runtimeDirectory + "/report";
  {
    std::ofstream out(path + ".new");
    out << "reports " << counts.reports << "\nacks " << counts.acks << "\nlast_ack " << counts.lastAck
        << "\nlast_configure " << counts.lastConfigure << "\nmost_acks_between_commits "
        << counts.mostAcksBetweenCommits << "\ncommits " << counts.commits << "\npings " << counts.pings << "\npongs "
        << counts.pongs << "\nlast_ping " << counts.lastPing << "\nlast_pong " << counts.lastPong << "\nerrors "
        << counts.errors << "\ndecoration_mode " << counts.decorationMode << "\ndecorations_asked "
        << counts.decorationsAsked << "\nkeyboards " << (client.keyboard != nullptr ? 1 : 0) << "\n";
  }
  std::rename((path + ".new").c_str(), path.c_str());
}

// The buffer a commit shows, as a PPM file beside the report.
void DumpFrame(wl_resource* buffer) {
  wl_shm_buffer* shm = wl_shm_buffer_get(buffer);
  if (shm == nullptr || wl_shm_buffer_get_format(shm) != WL_SHM_FORMAT_XRGB8888) {
    return;
  }
  const int width = wl_shm_buffer_get_width(shm);
  const int height = wl_shm_buffer_get_height(shm);
  const int stride = wl_shm_buffer_get_stride(shm);
  // Made at its size first: a frame may have 8192 x 8192 pixels.
  std::string pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, '\0');
  wl_shm_buffer_begin_access(shm);
  const auto* data = static_cast<const std::uint8_t*>(wl_shm_buffer_get_data(shm));
  char* to = pixels.data();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = data + static_cast<std::ptrdiff_t>(y) * stride;
    for (int x = 0; x < width; ++x, to += 3) {
      to[0] = static_cast<char>(row[x * 4 + 2]);
      to[1] = static_cast<char>(row[x * 4 + 1]);
      to[2] = static_cast<char>(row[x * 4]);
    }
  }
  wl_shm_buffer_end_access(shm);
  const std::string path = runtimeDirectory + "/frame.ppm";
  {
    std::ofstream out(path + ".new", std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n" << pixels;
  }
  std::rename((path + ".new").c_str(), path.c_str());
}

void BindSeat(wl_client* c, void*, std::uint32_t version, std::uint32_t id);

// A file of `bytes`, or -1.
int FileOf(const void* bytes, std::size_t size) {
  const int fd = memfd_create("hostile-keymap", MFD_CLOEXEC);
  // An empty file needs no write. A short write counts as failure, so the descriptor handed back,
  // which the caller must close, holds all the bytes.
  if (fd >= 0 && (size == 0 || write(fd, bytes, size) == static_cast<ssize_t>(size))) {
    return fd;
  }
  if (fd >= 0) {
    close(fd);
  }
  return -1;
}

void SendKeymap(std::uint8_t kind, std::uint32_t claimed) {
  if (client.keyboard == nullptr) {
    return;
  }
  std::string text = kind % 4 == 3 ? swappedKeymapText : keymapText;
  std::uint32_t size = static_cast<std::uint32_t>(text.size() + 1);
  if (kind % 4 == 1) {
    text = std::string(claimed % 4096, static_cast<char>(kind));  // garbage
    size = static_cast<std::uint32_t>(text.size() + 1);
  } else if (kind % 8 == 6) {
    text.resize(std::min<std::size_t>(text.size(), 4096));  // the file cut at its first page, the whole size stated
  } else if (kind % 4 == 2) {
    size = claimed;  // a size the file does not have
  }
  const int fd = FileOf(text.c_str(), kind % 8 == 6 ? text.size() : text.size() + 1);
  if (fd < 0) {
    return;
  }
  wl_keyboard_send_keymap(client.keyboard, kind % 8 == 7 ? 0 : WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, size);
  close(fd);
}

void Do(const std::uint8_t* c) {
  std::uint32_t word = 0;
  std::memcpy(&word, c + 4, 4);
  switch (c[0] % 15) {
    case 0: {  // a configure of any size, with states
      std::vector<std::uint32_t> states;
      for (int i = 0; i < c[1] % 4; ++i) {
        states.push_back(1u + (c[2 + i] % 4));
      }
      // Mostly up to 1592, now and then up to 20735 or below 0, or one at
      // or past what a frame may have, up to the largest int.
      const auto size = [](std::uint8_t b, std::uint8_t big) {
        constexpr std::array<std::int32_t, 8> kHuge = {std::numeric_limits<std::int32_t>::max(),
                                                       0x40000000,
                                                       46341,  // its square is past the largest int
                                                       65536,
                                                       16384,
                                                       8193,
                                                       8192,
                                                       std::numeric_limits<std::int32_t>::min()};
        if (b < 200) {
          return static_cast<std::int32_t>(b) * 8;
        }
        if (b < 240) {
          return static_cast<std::int32_t>(big) * 97 - 5000;
        }
        return kHuge[big % kHuge.size()];
      };
      Configure(size(c[4], c[6]), size(c[5], c[7]), states);
      break;
    }
    case 1:
      if (client.toplevel != nullptr) {
        xdg_toplevel_send_close(client.toplevel);
      }
      break;
    case 2:  // a ping
      if (client.windowManager != nullptr) {
        counts.lastPing = Serial();
        ++counts.pings;
        xdg_wm_base_send_ping(client.windowManager, counts.lastPing);
      }
      break;
    case 3:
      if (client.keyboard != nullptr && client.surface != nullptr) {
        wl_array keys;
        wl_array_init(&keys);
        if (c[1] % 2 == 0) {
          wl_keyboard_send_enter(client.keyboard, Serial(), client.surface, &keys);
        } else {
          wl_keyboard_send_leave(client.keyboard, Serial(), client.surface);
        }
        wl_array_release(&keys);
      }
      break;
    case 4:
      if (client.keyboard != nullptr) {
        // Mostly the keys of a keyboard, now and then any code.
        const std::uint32_t code = c[1] < 200 ? c[2] : word;
        wl_keyboard_send_key(client.keyboard, Serial(), word, code, c[3] % 3);
      }
      break;
    case 5:
      if (client.keyboard != nullptr) {
        wl_keyboard_send_modifiers(client.keyboard, Serial(), c[1], c[2], c[3], word);
      }
      break;
    case 6:
      SendKeymap(c[1], word);
      break;
    case 7:
      if (client.seat != nullptr) {
        wl_seat_send_capabilities(client.seat, c[1] % 8);
      }
      break;
    case 8:  // a buffer released again, busy or not
      if (!client.buffers.empty()) {
        wl_buffer_send_release(client.buffers[word % client.buffers.size()]);
      }
      break;
    case 9:  // a configure of the surface alone, with no toplevel state
      if (client.shellSurface != nullptr) {
        SendSurfaceConfigure(client.shellSurface, Serial());
      }
      break;
    case 11:  // configures or pings by the thousand, while the client's requests are not read
      Burst(c[1], forTests ? word : word % 50000);  // the fuzz target's inputs end in a few seconds
      break;
    case 12:  // the report, and the next frame's picture
      dumpNextFrame = dumpNextFrame || c[1] % 2 == 1;
      Report();
      break;
    case 13:  // a seat that goes, or comes
      if (c[1] % 2 == 0 && seatGlobal != nullptr) {
        wl_global_destroy(seatGlobal);
        seatGlobal = nullptr;
      } else if (c[1] % 2 == 1 && seatGlobal == nullptr) {
        seatGlobal = wl_global_create(display, &wl_seat_interface, 5, nullptr, BindSeat);
      }
      break;
    case 14:  // first commits answered with a configure, or left unanswered
      withholdMilliseconds = c[1] == 0 ? 0 : (forTests && c[1] == 255 ? -1 : (c[1] % 200) * 10);
      break;
    default:  // the keyboard's repeat
      if (client.keyboard != nullptr && wl_resource_get_version(client.keyboard) >= 4) {
        wl_keyboard_send_repeat_info(client.keyboard, static_cast<std::int32_t>(word), c[1]);
      }
      break;
  }
}

void Forget(wl_resource* resource) {
  if (client.surface == resource) {
    client.surface = nullptr;
  }
  if (client.shellSurface == resource) {
    client.shellSurface = nullptr;
  }
  if (client.toplevel == resource) {
    client.toplevel = nullptr;
  }
  if (client.keyboard == resource) {
    client.keyboard = nullptr;
  }
  if (client.seat == resource) {
    client.seat = nullptr;
  }
  if (client.windowManager == resource) {
    client.windowManager = nullptr;
  }
  for (Surface* surface : surfaces) {
    if (surface->attached == resource) {
      surface->attached = nullptr;
    }
    if (surface->shellSurface == resource) {
      surface->shellSurface = nullptr;
    }
  }
  std::erase(client.buffers, resource);
}

// wl_surface: attach, damage and commit matter; a commit releases its buffer.
// A buffer of the client's, watched so that no event goes to it once the
// client destroyed it.
struct Watch {
  // The listener must stay the first member, because Unwatched casts its address back to the
  // Watch.
  wl_listener listener;
};
void Unwatched(wl_listener* listener, void* data) {
  Forget(static_cast<wl_resource*>(data));
  // Unlinking has to come before the delete, since the list node lives inside the Watch.
  wl_list_remove(&listener->link);
  delete reinterpret_cast<Watch*>(listener);
}
void WatchBuffer(wl_resource* buffer) {
  // Looking the listener up by its callback keeps it to one Watch per buffer, however often the
  // buffer is attached. The shm buffers belong to libwayland, so a listener is used in place of a
  // resource destructor.
  if (buffer == nullptr || wl_resource_get_destroy_listener(buffer, Unwatched) != nullptr) {
    return;
  }
  auto* watch = new Watch{};
  watch->listener.notify = Unwatched;
  wl_resource_add_destroy_listener(buffer, &watch->listener);
}

void Attach(wl_client*, wl_resource* surface, wl_resource* buffer, std::int32_t, std::int32_t) {
  WatchBuffer(buffer);
  SurfaceOf(surface)->attached = buffer;
  SurfaceOf(surface)->unmapping = buffer == nullptr;
}
void Damage(wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
void Frame(wl_client* c, wl_resource* surface, std::uint32_t id) {
  wl_resource* callback = wl_resource_create(c, &wl_callback_interface, 1, id);
  (void)surface;
  if (callback != nullptr) {
    wl_callback_send_done(callback, 0);
    wl_resource_destroy(callback);
  }
}
void Region(wl_client*, wl_resource*, wl_resource*) {}
void FirstConfigure(Surface& surface) {
  wl_array states;
  wl_array_init(&states);
  wl_resource* toplevel = static_cast<wl_resource*>(wl_resource_get_user_data(surface.shellSurface));
  if (toplevel != nullptr) {
    xdg_toplevel_send_configure(toplevel, 0, 0, &states);
  }
  wl_array_release(&states);
  SendSurfaceConfigure(surface.shellSurface, Serial());
}

// A configure held back for a while, sent to the newest surface if it still lacks one.
int LateConfigure(void*) {
  if (Surface* surface = ShellSurfaceOf(client.shellSurface); surface != nullptr && !surface->configured) {
    FirstConfigure(*surface);
    wl_display_flush_clients(display);
  }
  return 0;
}

void Commit(wl_client*, wl_resource* resource) {
  Surface& surface = *SurfaceOf(resource);
  if (surface.unmapping) {
    // Unmapped: its next commit is a first one again, and is configured.
    surface.unmapping = false;
    surface.configured = false;
    surface.acked = 0;
    return;
  }
  counts.mostAcksBetweenCommits = std::max(counts.mostAcksBetweenCommits, surface.acksSinceCommit);
  surface.acksSinceCommit = 0;
  if (surface.shellSurface != nullptr && surface.attached != nullptr && surface.acked == 0) {
    ProtocolError(surface.shellSurface, XDG_SURFACE_ERROR_UNCONFIGURED_BUFFER,
                  "a buffer committed before a configure was answered");
    return;
  }
  if (surface.attached != nullptr) {
    ++counts.commits;
    if (dumpNextFrame) {
      dumpNextFrame = false;
      DumpFrame(surface.attached);
    }
  }
  if (surface.shellSurface != nullptr && !surface.configured) {
    if (withholdMilliseconds == 0) {
      FirstConfigure(surface);
    } else if (withholdMilliseconds > 0) {
      wl_event_source_timer_update(lateConfigure, withholdMilliseconds);
      withholdMilliseconds = 0;  // once: the surfaces after it are answered at once
    }
  }
  if (surface.attached != nullptr) {
    wl_buffer_send_release(surface.attached);
    if (std::find(client.buffers.begin(), client.buffers.end(), surface.attached) == client.buffers.end()) {
      client.buffers.push_back(surface.attached);
    }
    surface.attached = nullptr;
  }
}
void Transform(wl_client*, wl_resource*, std::int32_t) {}
void Scale(wl_client*, wl_resource*, std::int32_t) {}
void DamageBuffer(wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
void Offset(wl_client*, wl_resource*, std::int32_t, std::int32_t) {}
const struct wl_surface_interface kSurface = {Destroy, Attach,    Damage, Frame,        Region, Region,
                                              Commit,  Transform, Scale,  DamageBuffer, Offset};

void ForgetResource(wl_resource* resource) { Forget(resource); }

void ForgetSurface(wl_resource* resource) {
  Surface* surface = SurfaceOf(resource);
  // The record leaves the list before it is deleted, because the Forget call below walks that list
  // and would otherwise read freed memory.
  std::erase(surfaces, surface);
  delete surface;
  Forget(resource);
}

void CreateSurface(wl_client* c, wl_resource*, std::uint32_t id) {
  wl_resource* resource = wl_resource_create(c, &wl_surface_interface, 4, id);
  auto* surface = new Surface;
  surfaces.push_back(surface);
  wl_resource_set_implementation(resource, &kSurface, surface, ForgetSurface);
  client.surface = resource;
}
void CreateRegion(wl_client* c, wl_resource*, std::uint32_t id) {
  static const struct wl_region_interface kRegion = {
      Destroy, [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {},
      [](wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}};
  wl_resource* region = wl_resource_create(c, &wl_region_interface, 1, id);
  wl_resource_set_implementation(region, &kRegion, nullptr, nullptr);
}
const struct wl_compositor_interface kCompositor = {CreateSurface, CreateRegion};

void BindCompositor(wl_client* c, void*, std::uint32_t version, std::uint32_t id) {
  // Binds at the client's version but no higher than 4, the version advertised in Run.
  wl_resource* resource = wl_resource_create(c, &wl_compositor_interface, static_cast<int>(std::min(version, 4u)), id);
  wl_resource_set_implementation(resource, &kCompositor, nullptr, nullptr);
}

// xdg-shell: a toplevel whose requests are taken and left.
void SetParent(wl_client*, wl_resource*, wl_resource*) {}
void SetString(wl_client*, wl_resource*, const char*) {}
void ShowMenu(wl_client*, wl_resource*, wl_resource*, std::uint32_t, std::int32_t, std::int32_t) {}
void Move(wl_client*, wl_resource*, wl_resource*, std::uint32_t) {}
void Resize(wl_client*, wl_resource*, wl_resource*, std::uint32_t, std::uint32_t) {}
void SetSize(wl_client*, wl_resource*, std::int32_t, std::int32_t) {}
void Plain(wl_client*, wl_resource*) {}
void SetFullscreen(wl_client*, wl_resource*, wl_resource*) {}
// Positional like kSurface: SetString serves title and app id, SetSize the maximum and minimum
// size, and Plain the requests without arguments.
const struct xdg_toplevel_interface kToplevel = {Destroy, SetParent, SetString, SetString, ShowMenu,      Move,  Resize,
                                                 SetSize, SetSize,   Plain,     Plain,     SetFullscreen, Plain, Plain};

void ForgetToplevel(wl_resource* resource) {
  wl_resource* shellSurface = static_cast<wl_resource*>(wl_resource_get_user_data(resource));
  if (shellSurface != nullptr) {
    // Breaks the link from the other side, so a commit after the toplevel is gone finds null and
    // sends it nothing.
    wl_resource_set_user_data(shellSurface, nullptr);
  }
  Forget(resource);
}

void GetToplevel(wl_client* c, wl_resource* shellSurface, std::uint32_t id) {
  wl_resource* toplevel = wl_resource_create(c, &xdg_toplevel_interface, wl_resource_get_version(shellSurface), id);
  wl_resource_set_implementation(toplevel, &kToplevel, shellSurface, ForgetToplevel);
  wl_resource_set_user_data(shellSurface, toplevel);
  client.toplevel = toplevel;
}
void GetPopup(wl_client*, wl_resource*, std::uint32_t, wl_resource*, wl_resource*) {}
void SetGeometry(wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
void AckConfigure(wl_client*, wl_resource* resource, std::uint32_t serial) {
  Surface* surface = ShellSurfaceOf(resource);
  if (surface == nullptr) {
    return;
  }
  if (serial == 0 || serial > surface->sent || serial <= surface->acked) {
    ProtocolError(resource, XDG_SURFACE_ERROR_INVALID_SERIAL, "an answer to no configure of the surface's");
    return;
  }
  surface->acked = serial;
  ++surface->acksSinceCommit;
  ++counts.acks;
  counts.lastAck = serial;
}
const struct xdg_surface_interface kShellSurface = {Destroy, GetToplevel, GetPopup, SetGeometry, AckConfigure};

void CreatePositioner(wl_client*, wl_resource*, std::uint32_t) {}
void ForgetShellSurface(wl_resource* resource) {
  wl_resource* toplevel = static_cast<wl_resource*>(wl_resource_get_user_data(resource));
  if (toplevel != nullptr) {
    wl_resource_set_user_data(toplevel, nullptr);
  }
  Forget(resource);
}

void GetShellSurface(wl_client* c, wl_resource* base, std::uint32_t id, wl_resource* surface) {
  wl_resource* shellSurface = wl_resource_create(c, &xdg_surface_interface, wl_resource_get_version(base), id);
  wl_resource_set_implementation(shellSurface, &kShellSurface, nullptr, ForgetShellSurface);
  client.shellSurface = shellSurface;
  SurfaceOf(surface)->shellSurface = shellSurface;
  SurfaceOf(surface)->configured = false;
}
void Pong(wl_client*, wl_resource*, std::uint32_t serial) {
  ++counts.pongs;
  counts.lastPong = serial;
}
const struct xdg_wm_base_interface kWindowManager = {Destroy, CreatePositioner, GetShellSurface, Pong};

void BindWindowManager(wl_client* c, void*, std::uint32_t version, std::uint32_t id) {
  wl_resource* resource = wl_resource_create(c, &xdg_wm_base_interface, static_cast<int>(std::min(version, 1u)), id);
  wl_resource_set_implementation(resource, &kWindowManager, nullptr, ForgetResource);
  client.windowManager = resource;
  client.client = c;
}

// xdg-decoration: the mode the client asks for is the one configured.
void DecorationMode(wl_client*, wl_resource* resource, std::uint32_t mode) {
  ++counts.decorationsAsked;
  counts.decorationMode = mode;
  // Before the first commit its configure says it; afterwards a configure of its own.
  Surface* surface = ShellSurfaceOf(client.shellSurface);
  if (surface != nullptr && surface->configured) {
    zxdg_toplevel_decoration_v1_send_configure(resource, mode);
    SendSurfaceConfigure(client.shellSurface, Serial());
  }
}
void UnsetDecorationMode(wl_client* c, wl_resource* resource) {
  DecorationMode(c, resource, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
}
const struct zxdg_toplevel_decoration_v1_interface kDecoration = {Destroy, DecorationMode, UnsetDecorationMode};
void GetDecoration(wl_client* c, wl_resource* manager, std::uint32_t id, wl_resource*) {
  wl_resource* decoration =
      wl_resource_create(c, &zxdg_toplevel_decoration_v1_interface, wl_resource_get_version(manager), id);
  wl_resource_set_implementation(decoration, &kDecoration, nullptr, nullptr);
}
const struct zxdg_decoration_manager_v1_interface kDecorationManager = {Destroy, GetDecoration};
void BindDecorationManager(wl_client* c, void*, std::uint32_t, std::uint32_t id) {
  wl_resource* resource = wl_resource_create(c, &zxdg_decoration_manager_v1_interface, 1, id);
  wl_resource_set_implementation(resource, &kDecorationManager, nullptr, nullptr);
}

void Release(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }
const struct wl_keyboard_interface kKeyboard = {Release};

void GetPointer(wl_client*, wl_resource*, std::uint32_t) {}
void GetKeyboard(wl_client* c, wl_resource* seat, std::uint32_t id) {
  wl_resource* keyboard = wl_resource_create(c, &wl_keyboard_interface, wl_resource_get_version(seat), id);
  wl_resource_set_implementation(keyboard, &kKeyboard, nullptr, ForgetResource);
  client.keyboard = keyboard;
  // Kind 0 selects the real keymap. The keyboard must already be stored above, as SendKeymap sends
  // to client.keyboard and returns early when that is null.
  SendKeymap(0, 0);
}
const struct wl_seat_interface kSeat = {GetPointer, GetKeyboard, GetPointer, Release};

void BindSeat(wl_client* c, void*, std::uint32_t version, std::uint32_t id) {
  wl_resource* seat = wl_resource_create(c, &wl_seat_interface, static_cast<int>(std::min(version, 5u)), id);
  wl_resource_set_implementation(seat, &kSeat, nullptr, ForgetResource);
  client.seat = seat;
  // Announcing the keyboard at bind time is what prompts a client to request one, which the
  // keyboard commands depend on.
  wl_seat_send_capabilities(seat, WL_SEAT_CAPABILITY_KEYBOARD);
}

// Commands come on `fd`: whole commands only, as many as have come.
int OnCommands(int fd, std::uint32_t mask, void*) {
  // Checked before reading, so once the writing end is closed the loop stops even if commands are
  // still in the pipe.
  if ((mask & (WL_EVENT_HANGUP | WL_EVENT_ERROR)) != 0) {
    wl_display_terminate(display);
    return 0;
  }
  std::uint8_t command[kCommandBytes];
  // Takes one command per call. The event loop reports the descriptor again while bytes remain, so
  // queued commands follow in turn, with client requests handled in between.
  const ssize_t got = read(fd, command, sizeof command);
  if (got == 0) {
    wl_display_terminate(display);
  } else if (got == static_cast<ssize_t>(sizeof command)) {
    Do(command);
    wl_display_flush_clients(display);
  }
  return 0;
}

[[noreturn]] void Run(int commands, const std::string& runtimeDir, bool tests) {
  forTests = tests;
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // it goes with the fuzz target
  setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
  runtimeDirectory = runtimeDir;
  display = wl_display_create();
  if (display == nullptr || wl_display_add_socket(display, "hostile-0") != 0) {
    _exit(1);
  }
  wl_display_init_shm(display);
  wl_global_create(display, &wl_compositor_interface, 4, nullptr, BindCompositor);
  wl_global_create(display, &xdg_wm_base_interface, 1, nullptr, BindWindowManager);
  seatGlobal = wl_global_create(display, &wl_seat_interface, 5, nullptr, BindSeat);
  wl_global_create(display, &zxdg_decoration_manager_v1_interface, 1, nullptr, BindDecorationManager);
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_keymap* keymap =
      context != nullptr ? xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
  if (keymap != nullptr) {
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    keymapText = text != nullptr ? text : "";
    std::free(text);
    xkb_keymap_unref(keymap);
  }
  const xkb_rule_names swapped{nullptr, nullptr, "us", nullptr, "caps:swapescape"};
  keymap = context != nullptr ? xkb_keymap_new_from_names(context, &swapped, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
  if (keymap != nullptr) {
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    swappedKeymapText = text != nullptr ? text : keymapText;
    std::free(text);
    xkb_keymap_unref(keymap);
  }
  wl_event_loop_add_fd(wl_display_get_event_loop(display), commands, WL_EVENT_READABLE, OnCommands, nullptr);
  lateConfigure = wl_event_loop_add_timer(wl_display_get_event_loop(display), LateConfigure, nullptr);
  wl_display_run(display);
  _exit(0);
}

}  // namespace

HostileCompositor StartHostileCompositor(bool forTests) {
  HostileCompositor compositor;
  char directory[] = "/tmp/hills-hostile-XXXXXX";
  if (mkdtemp(directory) == nullptr) {
    return compositor;
  }
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    return compositor;
  }
  compositor.runtimeDir = directory;
  compositor.socket = "hostile-0";
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[1]);
    Run(pipeFds[0], compositor.runtimeDir, forTests);
  }
  close(pipeFds[0]);
  fcntl(pipeFds[1], F_SETFD, FD_CLOEXEC);
  compositor.pid = pid;
  compositor.commands = pipeFds[1];
  // Its socket, once it listens.
  const std::string socketPath = compositor.runtimeDir + "/hostile-0";
  for (int i = 0; i < 500 && access(socketPath.c_str(), F_OK) != 0; ++i) {
    usleep(10000);
  }
  return compositor;
}

namespace {

std::map<std::string, long> ReadReport(const HostileCompositor& compositor) {
  std::map<std::string, long> report;
  std::ifstream in(compositor.runtimeDir + "/report");
  std::string name;
  long value = 0;
  while (in >> name >> value) {
    report[name] = value;
  }
  return report;
}

}  // namespace

std::map<std::string, long> Report(HostileCompositor& compositor, bool withFrame) {
  // The answer is the first report that counts more than the one there now:
  // the compositor counts every report asked for, by whichever process (a
  // test's child processes ask too, and a count of this process's own would
  // take an older report for the answer).
  const long before = ReadReport(compositor)["reports"];
  Tell(compositor, Command::Report, withFrame ? 1 : 0);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    std::map<std::string, long> report = ReadReport(compositor);
    if (report["reports"] > before) {
      return report;
    }
    usleep(10000);
  }
  return {};
}

void Tell(const HostileCompositor& compositor, Command kind, std::uint8_t option, std::uint32_t word) {
  std::uint8_t command[kCommandBytes] = {static_cast<std::uint8_t>(kind), option};
  std::memcpy(command + 4, &word, sizeof word);
  Tell(compositor, command, 1);
}

void Tell(const HostileCompositor& compositor, const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // Command i starts at byte i * 8, so `bytes` must hold count * 8 bytes. Writes this small go
    // into a pipe whole, which OnCommands relies on. Returning means the commands were handed
    // over, not that they have been carried out.
    [[maybe_unused]] const ssize_t written = write(compositor.commands, bytes + i * kCommandBytes, kCommandBytes);
  }
}

}  // namespace fuzz
