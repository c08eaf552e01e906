// Windows: creation with the platform's messages, destruction, the show
// commands, the background brush, and presentation of frames, over the
// window system in use (X11 or Wayland).
//
// Supported: top-level windows only (a parent and a menu are ignored), the
// client area being the window system's window; WS_POPUP without WS_CAPTION is
// borderless, WS_THICKFRAME resizable. Creation sends WM_NCCREATE,
// WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE and, for a visible window,
// WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_ACTIVATEAPP, WM_NCACTIVATE,
// WM_ACTIVATE, WM_SETFOCUS, WM_ERASEBKGND and WM_WINDOWPOSCHANGED.
#include "win32/window.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>

#include "backends/backend.h"
#include "internal/frame_copy.h"
#include "process/signals.h"
#include "win32/message_queue.h"
#include "win32/resources.h"
#include "win32/video.h"
#include "win32/window_class.h"
#include "windowing/native_window.h"
#include "windowing/system.h"

namespace win32 {

namespace {

constexpr int kUseDefault = static_cast<int>(0x80000000u);  // CW_USEDEFAULT
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

constinit std::array<Window, kMaxWindows> windows{};

LPARAM SizeParam(const Window& w) { return MAKELPARAM(w.width, w.height); }

enum class Showing { Show, Hide, Minimize, Maximize, Restore };

// Asks the window system to show, hide, minimise, maximise or restore the window.
void Ask(Window& w, Showing what) {
  switch (what) {
    case Showing::Show:
      w.native->Show();
      break;
    case Showing::Hide:
      w.native->Hide();
      break;
    case Showing::Minimize:
      w.native->Minimize();
      break;
    case Showing::Maximize:
      w.native->Maximize();
      break;
    case Showing::Restore:
      w.native->Restore();
      break;
  }
}

// Gives the slot back; the handle it had names nothing from now on.
void FreeSlot(Window& w) {
  delete w.native;  // its frames' queue with it
  if (w.windowClass != nullptr) {
    --w.windowClass->windows;
  }
  const std::uint16_t next = static_cast<std::uint16_t>(w.generation + 1 == 0 ? 1 : w.generation + 1);
  w = Window{};
  w.generation = next;
}

// The messages of showing a window, activation and focus included.
void SendShowMessages(Window& w) {
  const HWND hwnd = HandleOf(w);
  Send(w, WM_SHOWWINDOW, TRUE, 0);
  WINDOWPOS pos{hwnd, nullptr, w.x, w.y, w.width, w.height, 0x0040 /* SWP_SHOWWINDOW */};
  Send(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&pos));
  Send(w, WM_ACTIVATEAPP, TRUE, 0);
  Send(w, WM_NCACTIVATE, TRUE, 0);
  Send(w, WM_ACTIVATE, WA_ACTIVE, 0);
  Send(w, WM_SETFOCUS, 0, 0);
  if (w.used && w.TakeErase()) {
    Send(w, WM_ERASEBKGND, 0, 0);
  }
  if (w.used) {
    Send(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
  }
}

}  // namespace

Window* WindowSlots() { return windows.data(); }

HWND HandleOf(const Window& w) {
  const auto index = static_cast<std::uintptr_t>(&w - windows.data());
  return reinterpret_cast<HWND>((static_cast<std::uintptr_t>(w.generation) << 16) | (index + 1));
}

Window* FromHandle(HWND window) {
  const auto value = reinterpret_cast<std::uintptr_t>(window);
  const std::uintptr_t index = (value & 0xFFFFu) - 1;
  // A handle is 32 bits wide, whatever a pointer's width.
  if ((static_cast<std::uint64_t>(value) >> 32) != 0 || index >= windows.size()) {
    return nullptr;
  }
  Window& w = windows[index];
  if (!w.used || w.generation != (value >> 16)) {
    return nullptr;
  }
  return &w;
}

Window* FromNative(const windowing::NativeWindow* native) {
  for (Window& w : windows) {
    if (w.used && !w.destroying && native != nullptr && w.native == native) {
      return &w;
    }
  }
  return nullptr;
}

LRESULT Send(Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
  return w.proc(HandleOf(w), message, wParam, lParam);
}

LONG FarEdge(int from, int size) {
  return static_cast<LONG>(std::clamp<std::int64_t>(std::int64_t{from} + size, std::numeric_limits<LONG>::min(),
                                                    std::numeric_limits<LONG>::max()));
}

HWND CreateWindow(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width, int height,
                  HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  // The arguments first: a call that cannot succeed neither connects nor prints.
  WindowClass* windowClass = FindClass(className, instance);
  const bool sized = width != kUseDefault && height != kUseDefault;  // else both take the defaults
  if (windowClass == nullptr || (sized && (width < 0 || height < 0))) {
    return nullptr;
  }
  if (!EnsureVideo()) {
    return nullptr;
  }
  Window* slot = nullptr;
  for (Window& w : windows) {
    if (!w.used) {
      slot = &w;
      break;
    }
  }
  if (slot == nullptr) {
    return nullptr;
  }

  if (!sized) {
    width = kDefaultWidth;
    height = kDefaultHeight;
  }
  // The window system makes no window larger than its frames may hold.
  const windowing::Size asked = windowing::SizeToMake(width, height);
  width = asked.width;
  height = asked.height;
  const char* shownTitle = title != nullptr ? title : "";
  const int shownWidth = width > 0 ? width : 1;
  const int shownHeight = height > 0 ? height : 1;
  // A popup with neither a caption nor a sizing frame has no decorations;
  // any other window keeps what the window system draws round it.
  const bool resizable = (style & WS_THICKFRAME) != 0;
  const bool borderless = (style & WS_POPUP) != 0 && (style & WS_CAPTION) != WS_CAPTION && !resizable;
  // As on the platform, CW_USEDEFAULT in x places the window by default in
  // both directions, whatever y says.
  const bool placed = x != kUseDefault;
  windowing::IconImage icons[16];
  std::size_t iconCount = 0;
  if (const Icon* icon = FindIcon(windowClass->icon); icon != nullptr && icon->data != nullptr) {
    const auto* images = static_cast<const MODULE_ICON_IMAGE*>(icon->data);
    for (int i = 0; i < icon->count && iconCount < std::size(icons); ++i) {
      icons[iconCount++] = windowing::IconImage{images[i].width, images[i].height, images[i].pixels};
    }
  }
  windowing::WindowPlan plan;
  plan.title = shownTitle;
  plan.placed = placed;
  plan.x = x;
  plan.y = y;
  plan.width = shownWidth;
  plan.height = shownHeight;
  plan.borderless = borderless;
  plan.resizable = resizable;
  plan.icons = std::span<const windowing::IconImage>(icons, iconCount);
  const windowing::MadeWindow made = WindowSystem()->MakeWindow(plan);
  if (made.unsupportedDepth != 0 || made.outOfMemory || made.refusal != nullptr) {
    // A window whose pixels cannot be shown is no window: say so, once.
    char why[96];
    if (made.refusal != nullptr) {
      std::snprintf(why, sizeof why, "%s", made.refusal);
    } else if (made.outOfMemory) {
      std::snprintf(why, sizeof why, "not enough memory for its frames");
    } else {
      std::snprintf(why, sizeof why, "the screen's %d-bit colours cannot show the picture", made.unsupportedDepth);
    }
    ReportCannotOpen(why);
    return nullptr;
  }
  windowing::NativeWindow* native = made.window;
  if (native == nullptr) {
    ReportWindowRefused();
    return nullptr;
  }
  const std::uint16_t generation = slot->generation == 0 ? 1 : slot->generation;
  Window& w = *slot;
  w = Window{};
  w.used = true;
  w.generation = generation;
  w.windowClass = windowClass;
  w.proc = windowClass->proc;
  w.instance = instance;
  w.style = style & ~WS_VISIBLE;
  w.exStyle = exStyle;
  w.native = native;
  w.backend = &native->Backend();
  w.x = native->x;
  w.y = native->y;
  w.width = width;
  w.height = height;
  w.Redraw();
  ++windowClass->windows;
  const HWND hwnd = HandleOf(w);

  CREATESTRUCTA cs{param, instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                   title, className, exStyle};
  const auto create = reinterpret_cast<LPARAM>(&cs);
  if (!Send(w, WM_NCCREATE, 0, create)) {
    Send(w, WM_NCDESTROY, 0, 0);
    FreeSlot(w);
    return nullptr;
  }
  RECT client{w.x, w.y, FarEdge(w.x, w.width), FarEdge(w.y, w.height)};
  Send(w, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&client));
  if (Send(w, WM_CREATE, 0, create) == -1) {
    DestroyWindow(w);
    return nullptr;
  }
  Send(w, WM_SIZE, SIZE_RESTORED, SizeParam(w));
  Send(w, WM_MOVE, 0, MAKELPARAM(w.x, w.y));
  if (FromHandle(hwnd) == nullptr) {
    return nullptr;  // destroyed by its own procedure meanwhile
  }
  if ((style & WS_VISIBLE) != 0) {
    ShowWindow(w, SW_SHOW);
  }
  return FromHandle(hwnd) != nullptr ? hwnd : nullptr;
}

bool DestroyWindow(Window& w) {
  if (w.destroying) {
    return true;
  }
  w.destroying = true;
  const HWND hwnd = HandleOf(w);
  // The window leaves the screen when the window system's is destroyed.
  w.visible = false;
  Send(w, WM_DESTROY, 0, 0);
  Send(w, WM_NCDESTROY, 0, 0);
  DiscardMessages(hwnd);
  FreeSlot(w);
  return true;
}

bool ShowWindow(Window& w, int command) {
  const bool wasVisible = w.visible;
  if (DisplayLost()) {
    return wasVisible;
  }
  const HWND hwnd = HandleOf(w);
  switch (command) {
    case SW_HIDE:
      if (wasVisible) {
        Send(w, WM_SHOWWINDOW, FALSE, 0);
        Ask(w, Showing::Hide);
        w.visible = false;
        w.style &= ~WS_VISIBLE;
      }
      return wasVisible;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      if (!w.visible) {
        Ask(w, Showing::Show);
        w.visible = true;
        w.style |= WS_VISIBLE;
      }
      if (!w.minimized) {
        Ask(w, Showing::Minimize);
        w.minimized = true;
        w.style |= WS_MINIMIZE;
        Send(w, WM_SIZE, SIZE_MINIMIZED, 0);
      }
      return wasVisible;
    case SW_SHOWMAXIMIZED:
    case SW_SHOWNORMAL:
    case SW_SHOWNOACTIVATE:
    case SW_SHOW:
    case SW_SHOWNA:
    case SW_RESTORE:
    case SW_SHOWDEFAULT:
      break;
    default:
      return false;
  }

  if (!w.visible) {
    w.visible = true;
    w.style |= WS_VISIBLE;
    Ask(w, Showing::Show);
    w.MarkStale();
    w.Invalidate(false);
    SendShowMessages(w);
    if (FromHandle(hwnd) == nullptr) {
      return wasVisible;
    }
  }
  // The start-up gives no show command on this platform: SW_SHOWDEFAULT is SW_SHOWNORMAL.
  const bool restore =
      command == SW_SHOWNORMAL || command == SW_RESTORE || command == SW_SHOWDEFAULT || command == SW_SHOWNOACTIVATE;
  if (command == SW_SHOWMAXIMIZED && !w.maximized) {
    Ask(w, Showing::Maximize);
    w.maximized = true;
    w.minimized = false;
    w.style = (w.style | WS_MAXIMIZE) & ~WS_MINIMIZE;
    w.MarkStale();
    Send(w, WM_SIZE, SIZE_MAXIMIZED, SizeParam(w));
  } else if (restore && (w.minimized || w.maximized)) {
    Ask(w, Showing::Restore);
    w.minimized = false;
    w.maximized = false;
    w.style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    w.MarkStale();
    w.Invalidate(false);
    Send(w, WM_SIZE, SIZE_RESTORED, SizeParam(w));
  }
  return wasVisible;
}

void FillClient(Window& w, std::uint32_t colour) {
  if (!w.visible || w.minimized || DisplayLost() || process::CloseAsked()) {
    return;  // closing: the background is not sent any more
  }
  const windowing::Size size = w.FrameSize();
  w.backend->Fill(colour, size.width, size.height);
  w.MarkStale();
}

bool PresentFrame(Window& w, const void* source, const platform::FrameView& frame, const RECT& changed) {
  if (DisplayLost()) {
    return false;
  }
  if (!w.visible || w.minimized) {
    return true;  // nothing shows; the frame after the window returns goes whole
  }
  if (process::CloseAsked()) {
    return true;  // closing: a frame's put is not waited for any more
  }
  const RECT area = w.AreaToPresent(source, frame, changed);
  const windowing::Size size = w.FrameSize();
  if (!w.backend->Present(frame, area, size.width, size.height)) {
    return false;
  }
  w.Presented(source);
  return true;
}

bool GoneOnServer(const Window& w) { return w.gone || w.native->Gone(); }

void ReleaseAllWindows() {
  for (Window& w : windows) {
    if (w.used) {
      FreeSlot(w);
    }
  }
}

}  // namespace win32
