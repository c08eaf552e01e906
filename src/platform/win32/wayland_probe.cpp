// A Wayland compositor met before SDL meets it: a seat probe on a
// connection of its own, and what a crash in SDL's start-up there means.
#include "win32/wayland_probe.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal/one_line.h"
#include "process/quiet_stderr.h"
#include "process/signals.h"

namespace win32 {

namespace {

void NoteGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
  if (std::strcmp(interface, "wl_seat") == 0) {
    *static_cast<bool*>(data) = true;
  }
}
void ForgetGlobal(void*, wl_registry*, std::uint32_t) {}

// Where the compositor listens, and the line a crash handler writes when it
// went away: both made beforehand, as a crash handler can only write.
constinit sockaddr_un compositorAddress{};
constinit std::array<char, 320> goneLine{};
constinit std::size_t goneLineLength = 0;

// Whether a connection of ours to the compositor's socket has been hung up
// (a dying compositor's own socket may still take connections a moment).
bool CompositorHungUp() {
  for (int fd = 3; fd < 1024; ++fd) {
    sockaddr_un peer{};
    socklen_t length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sun_family != AF_UNIX ||
        std::strncmp(peer.sun_path, compositorAddress.sun_path, sizeof peer.sun_path) != 0) {
      continue;
    }
    pollfd connection{fd, 0, 0};
    if (poll(&connection, 1, 0) == 1 && (connection.revents & (POLLHUP | POLLERR)) != 0) {
      return true;
    }
  }
  return false;
}

extern "C" void OnCrashWhileConnecting(int signal) {
  const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const bool gone =
      CompositorHungUp() || (probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&compositorAddress),
                                                   sizeof compositorAddress) != 0);
  if (gone) {
    process::QuietStderr::Lift();
    platform::WriteNow(goneLine.data(), goneLineLength);
    _exit(5);  // E_FAIL's low eight bits
  }
  std::signal(signal, SIG_DFL);  // the crash happens again, as it would have
}

// The compositor's name as libwayland finds it: WAYLAND_DISPLAY, else wayland-0.
const char* CompositorName() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  return name != nullptr && name[0] != '\0' ? name : "wayland-0";
}

// Where libwayland looks for the compositor: WAYLAND_DISPLAY, an absolute
// path or one in XDG_RUNTIME_DIR, else wayland-0 there.
void NoteCompositorAddress(const char* name) {
  compositorAddress.sun_family = AF_UNIX;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (name[0] == '/') {
    std::snprintf(compositorAddress.sun_path, sizeof compositorAddress.sun_path, "%s", name);
  } else {
    std::snprintf(compositorAddress.sun_path, sizeof compositorAddress.sun_path, "%s/%s",
                  runtime != nullptr ? runtime : "", name);
  }
}

void PrepareGoneLine(const char* cannotOpen) {
  NoteCompositorAddress(CompositorName());
  char why[256];
  UnreachableWhy(true, why, sizeof why);
  const int length =
      std::snprintf(goneLine.data(), goneLine.size(), "%s: %s: %s\n", platform::ProgramName(), cannotOpen, why);
  goneLineLength = length > 0 ? std::min(static_cast<std::size_t>(length), goneLine.size() - 1) : 0;
}

}  // namespace

Compositor AskCompositor() {
  const process::SignalEndsWait wait;  // a stopped compositor never answers
  wl_display* display = nullptr;
  {
    const process::QuietStderr quiet;  // libwayland's words on a socket it cannot find
    display = wl_display_connect(nullptr);
  }
  if (display == nullptr) {
    return Compositor::Unreachable;
  }
  bool seat = false;
  static constexpr wl_registry_listener kListener{NoteGlobal, ForgetGlobal};
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kListener, &seat);
  const bool answered = wl_display_roundtrip(display) >= 0;
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  if (!answered) {
    return Compositor::Unreachable;
  }
  return seat ? Compositor::WithSeat : Compositor::WithoutSeat;
}

void UnreachableWhy(bool wentAway, char* why, std::size_t size) {
  std::snprintf(why, size,
                wentAway ? "the Wayland compositor %s went away while the window was being made"
                         : "no Wayland compositor answers at %s",
                CompositorName());
}

CrashWhileConnecting::CrashWhileConnecting(bool wayland, const char* cannotOpen) : guarded_(wayland) {
  if (!guarded_) {
    return;
  }
  PrepareGoneLine(cannotOpen);
  struct sigaction action {};
  action.sa_handler = OnCrashWhileConnecting;
  action.sa_flags = SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &previousSegv_);
  sigaction(SIGBUS, &action, &previousBus_);
}

CrashWhileConnecting::~CrashWhileConnecting() {
  if (guarded_) {
    sigaction(SIGSEGV, &previousSegv_, nullptr);
    sigaction(SIGBUS, &previousBus_, nullptr);
  }
}

}  // namespace win32
