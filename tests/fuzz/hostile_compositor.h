// A Wayland compositor of the fuzz target's own, in a child process: it
// offers what a window needs (wl_compositor, xdg_wm_base, wl_shm, wl_seat),
// answers the window's first commit with a configure and releases every
// buffer at once, and otherwise does what the commands written to it say,
// however hostile: configures of any size and state, close requests, pings,
// the keyboard's focus, keys, modifiers, keymaps (a real one, one with
// Escape and Caps Lock swapped, garbage, a size the file does not have, or a
// file cut short), seats that gain and lose their keyboard,
// releases of buffers that are not busy; configures or pings by the
// thousand while it reads nothing the client sends; a seat that goes or
// comes; first commits configured late (or, for tests, never). It is strict where real ones are
// (a buffer before a configure is answered, an answer to no configure: a
// protocol error), offers xdg-decoration, and on a command writes what the
// client did to `report` in its runtime directory (and the next frame's
// picture to `frame.ppm`).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace fuzz {

struct HostileCompositor {
  pid_t pid = -1;
  int commands = -1;       // where commands go: kCommandBytes each
  std::string runtimeDir;  // XDG_RUNTIME_DIR for the client
  std::string socket;      // WAYLAND_DISPLAY for the client
};

constexpr std::size_t kCommandBytes = 8;

// Starts one; its pid -1 when it could not. One `forTests` may withhold
// configures for good (the fuzz target's may only delay them, as its
// inputs must end in a few seconds).
HostileCompositor StartHostileCompositor(bool forTests = false);
// Has it do `count` commands, read from `bytes` (kCommandBytes each).
void Tell(const HostileCompositor& compositor, const std::uint8_t* bytes, std::size_t count);

// The commands a test gives by name: kCommandBytes of `kind`, `option` and
// a little-endian `word`.
enum class Command : std::uint8_t {
  Configure = 0,
  Close = 1,
  Ping = 2,
  Focus = 3,      // option 0 the keyboard's focus comes to the window, 1 it goes
  Key = 4,        // option 0; the physical key (a Linux code) and 1 pressed or 0 released in the next two bytes
  Modifiers = 5,  // option the depressed mask, the next two bytes the latched and locked (the usual keymap's
                  // Shift 1, Caps Lock 2)
  Keymap = 6,     // option 0 the usual keymap, 3 one with Escape and Caps Lock swapped, 2 the usual one with a
                  // stated size of `word`, whatever its file's, 6 its whole size stated for a file of its first page
  Burst = 11,     // option 0 configures, 1 pings, 2 both; word of each
  Report = 12,    // option 1: and the next frame's picture
  Seat = 13,      // option 0 the seat goes, 1 it comes
  Withhold = 14,  // first commits configured: 0 at once, 255 never (for tests), else the next option % 200 × 10 ms late
};
void Tell(const HostileCompositor& compositor, Command kind, std::uint8_t option = 0, std::uint32_t word = 0);

// What the client did by the time every command told before was done, by
// name (acks, last_ack, last_configure, most_acks_between_commits, commits,
// pings, pongs, last_ping, last_pong, errors, decoration_mode,
// decorations_asked, keyboards): its report, asked for and waited for (up
// to 20 s; empty if none came). With `withFrame`, the next frame's picture
// follows in frame.ppm.
std::map<std::string, long> Report(HostileCompositor& compositor, bool withFrame = false);

}  // namespace fuzz
