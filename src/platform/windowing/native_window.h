// What the Win32 window layer asks of a window system, and what it hears
// from one: a window the system shows (its frames go through its present
// queue), and the events that concern it. A window system knows nothing of
// the layer's window records; a record holds one of these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace backends {
class Backend;
}

namespace windowing {

// The most windows the program may have at once, in every layer that keeps one
// record each.
constexpr std::size_t kMostWindows = 16;

// One image of a window's icon: ARGB pixels, row after row.
struct IconImage {
  int width = 0;
  int height = 0;
  const std::uint32_t* pixels = nullptr;
};

// A top-level window to make.
struct WindowPlan {
  const char* title = "";
  bool placed = false;  // else the window system places it (the middle of its screen)
  int x = 0;
  int y = 0;
  int width = 1;
  int height = 1;
  bool borderless = false;
  bool resizable = false;
  std::span<const IconImage> icons;
};

class NativeWindow {
 public:
  NativeWindow() = default;
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;
  virtual ~NativeWindow() = default;

  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Minimize() = 0;
  virtual void Maximize() = 0;
  virtual void Restore() = 0;
  // True once the window system destroyed the window under us (another
  // client did).
  virtual bool Gone() const = 0;
  // The window system's own name for the window (an X window's id), or 0.
  virtual std::uint32_t Id() const = 0;

  // What the window's frames and background go to the screen through.
  backends::Backend& Backend() { return *backend; }

  // Where the window system put the client area on its screen, and its size
  // as the window system last said it.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // The window's back end: made with it by its window system, which deletes
  // it before the window.
  backends::Backend* backend = nullptr;
};

// Modifier keys held, as a key event leaves them.
enum Modifier : std::uint8_t {
  kShift = 1,
  kControl = 2,
  kAlt = 4,
  kCapsLock = 8,
};

// What the keymap puts on a key: its keysyms (X11 and xkbcommon number them
// alike) at the first two levels (unshifted, shifted) of the layout in use,
// 0 where there is none.
struct KeySyms {
  std::uint32_t plain = 0;
  std::uint32_t shifted = 0;
};

struct KeyEvent {
  std::uint32_t code = 0;  // the key's Linux input code (KEY_ESC is 1): the physical key
  KeySyms syms;            // what the keymap makes of it
  bool down = false;
  bool repeat = false;       // a press of a key already down
  std::uint8_t modifiers{};  // after this event
};

enum class EventKind : std::uint8_t {
  Close,      // the window system asks the window to close
  Exposed,    // what the window showed is lost
  Resized,    // width, height: the client area's new size
  Moved,      // x, y: the client area's new place
  Minimized,  // the window no longer shows (an icon, another desktop)
  Restored,   // it shows again
  FocusGained,
  FocusLost,
  Key,
};

struct Event {
  EventKind kind{};
  NativeWindow* window = nullptr;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  KeyEvent key;
};

}  // namespace windowing
