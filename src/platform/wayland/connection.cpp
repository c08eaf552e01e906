// The connection to a Wayland compositor: see the header.
#include "wayland/connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <xdg-decoration-unstable-v1-client-protocol.h>
#include <xdg-shell-client-protocol.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "process/quiet_stderr.h"
#include "process/signals.h"
#include "process/wait.h"
#include "wayland/keyboard.h"

namespace wayland {

namespace {

constinit wl_display* display = nullptr;
constinit wl_registry* registry = nullptr;
constinit wl_compositor* compositor = nullptr;
constinit xdg_wm_base* windowManager = nullptr;
constinit wl_shm* shm = nullptr;
constinit wl_seat* seat = nullptr;
constinit zxdg_decoration_manager_v1* decorations = nullptr;
constinit std::uint32_t seatCapabilities = 0;

// WAYLAND_SOCKET as it was before libwayland took it (and unset it): the
// descriptor the program was given, which the lines name.
constinit char givenSocket[24] = {};

// A ping not answered yet: only the newest is, once the compositor's socket
// has room (a compositor that sends many while it reads nothing gets one
// pong, not one each that its socket cannot hold).
constinit bool pongOwed = false;
constinit std::uint32_t pongSerial = 0;

// How long the compositor may take to answer what the connection asks when
// it is made: one that does not answer in this time is not there.
constexpr int kAnswerMilliseconds = 20000;

// libwayland's own words (a protocol error, a socket it cannot find) are
// not the program's: its one line says what happened.
extern "C" void Silent(const char*, va_list) {}

// A compositor's ping is answered within the dispatch that read it (or, while
// its socket is full, once it has room), or it deems the window frozen.
void Ping(void*, xdg_wm_base*, std::uint32_t serial) {
  pongOwed = true;
  pongSerial = serial;
}
constexpr xdg_wm_base_listener kWindowManagerListener{Ping};

// The seat's capabilities, heard from its binding on (the windows' keyboard
// follows them).
void Capabilities(void*, wl_seat*, std::uint32_t capabilities) { seatCapabilities = capabilities; }
void SeatName(void*, wl_seat*, const char*) {}
constexpr wl_seat_listener kSeatListener{Capabilities, SeatName};

void Global(void*, wl_registry* r, std::uint32_t name, const char* interface, std::uint32_t version) {
  if (compositor == nullptr && std::strcmp(interface, wl_compositor_interface.name) == 0) {
    compositor = static_cast<wl_compositor*>(wl_registry_bind(r, name, &wl_compositor_interface, 1));
  } else if (windowManager == nullptr && std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
    windowManager = static_cast<xdg_wm_base*>(wl_registry_bind(r, name, &xdg_wm_base_interface, 1));
    xdg_wm_base_add_listener(windowManager, &kWindowManagerListener, nullptr);
  } else if (shm == nullptr && std::strcmp(interface, wl_shm_interface.name) == 0) {
    shm = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
  } else if (seat == nullptr && std::strcmp(interface, wl_seat_interface.name) == 0) {
    // Version 4 for the keyboard's repeat information, which the listener
    // takes (and leaves: the platform repeats nothing itself).
    seat = static_cast<wl_seat*>(wl_registry_bind(r, name, &wl_seat_interface, std::min<std::uint32_t>(version, 4)));
    wl_seat_add_listener(seat, &kSeatListener, nullptr);
  } else if (decorations == nullptr && std::strcmp(interface, zxdg_decoration_manager_v1_interface.name) == 0) {
    decorations =
        static_cast<zxdg_decoration_manager_v1*>(wl_registry_bind(r, name, &zxdg_decoration_manager_v1_interface, 1));
  }
}
void GlobalRemoved(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistryListener{Global, GlobalRemoved};

// The compositor's name as libwayland finds it: WAYLAND_SOCKET's
// descriptor, WAYLAND_DISPLAY, else wayland-0.
const char* CompositorName() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  return name != nullptr && name[0] != '\0' ? name : "wayland-0";
}

// WAYLAND_SOCKET, where set, must name a socket the program was given, and
// not one of its standard descriptors: libwayland would take stderr for
// the compositor, and the one line would go into the connection.
bool SocketRefusal(char* why, std::size_t size) {
  const char* socket = std::getenv("WAYLAND_SOCKET");
  if (socket == nullptr) {
    return false;
  }
  char* end = nullptr;
  errno = 0;
  const long fd = std::strtol(socket, &end, 10);
  struct stat status = {};
  if (end == socket || *end != '\0' || errno != 0 || fd < 0 || fd > 65535) {
    std::snprintf(why, size, "WAYLAND_SOCKET=\"%s\" names no descriptor", socket);
  } else if (fd <= 2) {
    std::snprintf(why, size, "WAYLAND_SOCKET=%ld names the standard %s, not a connection to a compositor", fd,
                  fd == 0   ? "input"
                  : fd == 1 ? "output"
                            : "error");
  } else if (fstat(static_cast<int>(fd), &status) != 0 || !S_ISSOCK(status.st_mode)) {
    std::snprintf(why, size, "WAYLAND_SOCKET=%ld names no connection to a compositor (%s)", fd,
                  fcntl(static_cast<int>(fd), F_GETFD) == -1 ? "no such descriptor" : "not a socket");
  } else {
    return false;
  }
  return true;
}

}  // namespace

void UnreachableWhy(bool wentAway, char* why, std::size_t size) {
  if (givenSocket[0] != '\0') {
    std::snprintf(why, size,
                  wentAway ? "the Wayland compositor of WAYLAND_SOCKET=%s went away while the window was being made"
                           : "the Wayland compositor of WAYLAND_SOCKET=%s does not answer",
                  givenSocket);
    return;
  }
  std::snprintf(why, size,
                wentAway ? "the Wayland compositor %s went away while the window was being made"
                         : "no Wayland compositor answers at %s",
                CompositorName());
}

void UnconfiguredWhy(int seconds, char* why, std::size_t size) {
  if (givenSocket[0] != '\0') {
    std::snprintf(why, size, "the Wayland compositor of WAYLAND_SOCKET=%s sent no configure for the window in %d s",
                  givenSocket, seconds);
    return;
  }
  std::snprintf(why, size, "the Wayland compositor %s sent no configure for the window in %d s", CompositorName(),
                seconds);
}

bool Connect(char* why, std::size_t size) {
  if (display != nullptr) {
    return true;
  }
  if (SocketRefusal(why, size)) {
    return false;
  }
  if (const char* socket = std::getenv("WAYLAND_SOCKET"); socket != nullptr) {
    std::snprintf(givenSocket, sizeof givenSocket, "%s", socket);  // a number: SocketRefusal took no other
  }
  wl_log_set_handler_client(Silent);
  {
    // Connecting to a socket waits for nothing; libwayland says nothing then.
    const process::QuietStderr quiet;
    display = wl_display_connect(nullptr);
  }
  if (display == nullptr) {
    UnreachableWhy(false, why, size);
    return false;
  }
  registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, nullptr);
  if (!Roundtrip(kAnswerMilliseconds)) {
    const bool closing = process::CloseAsked();
    UnreachableWhy(Lost(), why, size);
    Disconnect();
    if (closing) {
      // Asked to close before the compositor said anything: there is no
      // window to close, and nothing failed.
      std::snprintf(why, size, "asked to close while the Wayland compositor was being reached");
    }
    return false;
  }
  const char* missing = compositor == nullptr      ? "no surfaces (wl_compositor)"
                        : windowManager == nullptr ? "no xdg-shell (xdg_wm_base), so it cannot show a window"
                        : shm == nullptr           ? "no shared memory (wl_shm) for the frames"
                                                   : nullptr;
  if (missing != nullptr) {
    std::snprintf(why, size, "the Wayland compositor offers %s", missing);
    Disconnect();
    return false;
  }
  return true;
}

bool Connected() { return display != nullptr; }
wl_display* Display() { return display; }
wl_compositor* Compositor() { return compositor; }
xdg_wm_base* WindowManager() { return windowManager; }
wl_shm* SharedMemory() { return shm; }
wl_seat* Seat() { return seat; }
std::uint32_t SeatCapabilities() { return seatCapabilities; }
zxdg_decoration_manager_v1* DecorationManager() { return decorations; }

bool Lost() { return display != nullptr && wl_display_get_error(display) != 0; }

bool RoomToSend() {
  // What is buffered goes first; where all of it went, the socket had room.
  return display != nullptr && wl_display_flush(display) >= 0;
}

namespace {

// What the compositor's events left to send, sent where its socket has room:
// at most one request of each kind a turn, however many events asked.
void SendOwed() {
  if (pongOwed && windowManager != nullptr && RoomToSend()) {
    pongOwed = false;
    xdg_wm_base_pong(windowManager, pongSerial);
    wl_display_flush(display);
  }
}

}  // namespace

Wake Dispatch(const process::Deadline& until) {
  if (display == nullptr || Lost()) {
    return Wake::Lost;
  }
  while (wl_display_prepare_read(display) != 0) {
    if (wl_display_dispatch_pending(display) < 0) {
      return Wake::Lost;
    }
  }
  // A full socket (a compositor that reads nothing) keeps the rest for the
  // next time: the write waits for the descriptor like the read.
  const bool written = wl_display_flush(display) >= 0 || errno != EAGAIN;
  const process::Ready ready =
      process::WaitFor(wl_display_get_fd(display), static_cast<short>(POLLIN | (written ? 0 : POLLOUT)), until);
  // Whatever woke the wait (events, room to write, a close signal), what has
  // arrived is read: libwayland's read takes what is there without waiting.
  if (ready != process::Ready::TimedOut) {
    if (wl_display_read_events(display) < 0) {
      return Wake::Lost;
    }
  } else {
    wl_display_cancel_read(display);
  }
  if (wl_display_dispatch_pending(display) < 0) {
    return Wake::Lost;
  }
  SendOwed();
  if (process::CloseAsked()) {
    return Wake::Closing;
  }
  return ready == process::Ready::TimedOut ? Wake::TimedOut : Wake::Handled;
}

bool Roundtrip(int milliseconds) {
  if (display == nullptr) {
    return false;
  }
  bool done = false;
  static constexpr wl_callback_listener kDone{
      [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
  wl_callback* callback = wl_display_sync(display);
  wl_callback_add_listener(callback, &kDone, &done);
  const process::Deadline deadline = process::Deadline::In(milliseconds);
  while (!done) {
    const Wake wake = Dispatch(deadline);
    if (done) {
      break;
    }
    if (wake == Wake::Lost || wake == Wake::Closing || deadline.Passed()) {
      break;
    }
  }
  wl_callback_destroy(callback);
  return done;
}

void Disconnect() {
  if (display == nullptr) {
    return;
  }
  CloseKeyboard();  // the seat's, which the windows shared, before the seat goes
  if (decorations != nullptr) {
    zxdg_decoration_manager_v1_destroy(decorations);
  }
  if (seat != nullptr) {
    wl_seat_destroy(seat);
  }
  if (shm != nullptr) {
    wl_shm_destroy(shm);
  }
  if (windowManager != nullptr) {
    xdg_wm_base_destroy(windowManager);
  }
  if (compositor != nullptr) {
    wl_compositor_destroy(compositor);
  }
  wl_registry_destroy(registry);
  wl_display_flush(display);
  wl_display_disconnect(display);
  display = nullptr;
  registry = nullptr;
  compositor = nullptr;
  windowManager = nullptr;
  shm = nullptr;
  seat = nullptr;
  decorations = nullptr;
  seatCapabilities = 0;
  pongOwed = false;
}

}  // namespace wayland
