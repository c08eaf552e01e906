// A Wayland compositor of the fuzz target's own, in a child process: it
// offers what a window needs (wl_compositor, xdg_wm_base, wl_shm, wl_seat),
// answers the window's first commit with a configure and releases every
// buffer at once, and otherwise does what the commands written to it say,
// however hostile: configures of any size and state, close requests, pings,
// the keyboard's focus, keys, modifiers, keymaps (a real one, garbage, or a
// size the file does not have), seats that gain and lose their keyboard,
// releases of buffers that are not busy.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

struct HostileCompositor {
  pid_t pid = -1;
  int commands = -1;       // where commands go: kCommandBytes each
  std::string runtimeDir;  // XDG_RUNTIME_DIR for the client
  std::string socket;      // WAYLAND_DISPLAY for the client
};

constexpr std::size_t kCommandBytes = 8;

// Starts one; its pid -1 when it could not.
HostileCompositor StartHostileCompositor();
// Has it do `count` commands, read from `bytes` (kCommandBytes each).
void Tell(const HostileCompositor& compositor, const std::uint8_t* bytes, std::size_t count);

}  // namespace fuzz
