// Windows over SDL: creation with the platform's messages, destruction, the
// show commands, the background brush, and presentation of frames into the
// window's native software framebuffer.
//
// Supported: top-level windows only (a parent and a menu are ignored), the
// client area being the SDL window; WS_POPUP without WS_CAPTION is
// borderless, WS_THICKFRAME resizable. Creation sends WM_NCCREATE,
// WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE and, for a visible window,
// WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_ACTIVATEAPP, WM_NCACTIVATE,
// WM_ACTIVATE, WM_SETFOCUS, WM_ERASEBKGND and WM_WINDOWPOSCHANGED.
#include "win32/window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <array>
#include <cstdio>
#include <optional>

#include "backends/backend.h"
#include "internal/frame_copy.h"
#include "win32/message_queue.h"
#include "win32/resources.h"
#include "win32/signals.h"
#include "win32/video.h"
#include "win32/window_class.h"
#include "win32/window_icon.h"
#include "win32/x_connection.h"
#include "win32/x_own_window.h"

namespace win32 {

namespace {

constexpr int kUseDefault = static_cast<int>(0x80000000u);  // CW_USEDEFAULT
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

constinit std::array<Window, kMaxWindows> windows{};

LPARAM SizeParam(const Window& w) { return MAKELPARAM(w.width, w.height); }

// An SDL call on a window that can wait for the window system (a map, an
// unmap): a close signal during it ends the process.
void OnWindowSystem(void (*call)(SDL_Window*), SDL_Window* window) {
  const SignalEndsWait wait;
  call(window);
}

// A point of SDL's display `index` that no display before it holds, if any.
std::optional<SDL_Point> PointOfItsOwn(int index) {
  SDL_Rect bounds;
  if (SDL_GetDisplayBounds(index, &bounds) != 0) {
    return std::nullopt;
  }
  const int right = bounds.x + bounds.w - 1;
  const int bottom = bounds.y + bounds.h - 1;
  for (const SDL_Point point : {SDL_Point{right, bottom}, SDL_Point{bounds.x, bottom}, SDL_Point{right, bounds.y},
                                SDL_Point{bounds.x, bounds.y}}) {
    bool held = false;
    for (int before = 0; before < index && !held; ++before) {
      SDL_Rect other;
      held = SDL_GetDisplayBounds(before, &other) == 0 && SDL_PointInRect(&point, &other) == SDL_TRUE;
    }
    if (!held) {
      return point;
    }
  }
  return std::nullopt;
}

// SDL 2 opens a window on the display its centre falls in, and every X
// screen's positions start at 0, 0: a window at the corner goes to the first
// screen. Where DISPLAY names another (:0.1), the window is made again with
// its centre on a point that only one of SDL's displays holds, one display
// after another until the window is on the screen named, and then moved to
// its place there. Where no display can be told apart so (an earlier screen
// covers the one named wholly), the layer makes the X window on that screen
// itself and hands it to SDL.
SDL_Window* OnNamedScreen(SDL_Window* sdl, const char* title, int x, int y, int width, int height, Uint32 flags) {
  const XScreens screens = XScreensOf(sdl);
  if (screens.window == screens.named) {
    return sdl;
  }
  for (int display = 1; display < SDL_GetNumVideoDisplays(); ++display) {
    const std::optional<SDL_Point> own = PointOfItsOwn(display);
    if (!own) {
      continue;
    }
    SDL_Window* other = SDL_CreateWindow(title, own->x - width / 2, own->y - height / 2, width, height, flags);
    if (other == nullptr) {
      continue;
    }
    if (XScreensOf(other).window == screens.named) {
      DestroySdlWindow(sdl);
      // Placed by default, it goes to the middle of its screen, as SDL places windows.
      const bool placed = x != static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
      const int centred = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(display));
      SDL_SetWindowPosition(other, placed ? x : centred, placed ? y : centred);
      return other;
    }
    DestroySdlWindow(other);
  }
  SDL_Window* own = MakeOwnXWindow(sdl, title, x, y, width, height, flags);
  if (own == nullptr) {
    return sdl;  // the first screen's window serves
  }
  DestroySdlWindow(sdl);
  return own;
}

// Gives the slot back; the handle it had names nothing from now on.
void FreeSlot(Window& w) {
  delete w.backend;
  // With the server gone SDL would wait for it forever: its window goes
  // with the process.
  if (w.sdl != nullptr && !DisplayLost()) {
    if (w.gone) {
      // SDL hides a window it believes shown before it destroys it, and
      // waits for the server's word that it is unmapped: a window that went
      // with another client's (which had reparented it) never gets one.
      ExpectNoUnmap(w.xid);
    }
    DestroySdlWindow(w.sdl);
    if (w.gone) {
      SettleErrors();  // SDL's requests on a window that no longer exists fail
    }
  }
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

Window* FromSdlId(std::uint32_t id) {
  for (Window& w : windows) {
    if (w.used && !w.destroying && w.sdlId == id) {
      return &w;
    }
  }
  return nullptr;
}

LRESULT Send(Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
  return w.proc(HandleOf(w), message, wParam, lParam);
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
  const int sdlX = x == kUseDefault ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : x;
  // As on the platform, CW_USEDEFAULT in x places the window by default in
  // both directions, whatever y says.
  const int sdlY = x == kUseDefault ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : y;
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if ((style & WS_POPUP) != 0 && (style & WS_CAPTION) != WS_CAPTION) {
    flags |= SDL_WINDOW_BORDERLESS;
  }
  if ((style & WS_THICKFRAME) != 0) {
    flags |= SDL_WINDOW_RESIZABLE;
  }
  const char* shownTitle = title != nullptr ? title : "";
  const int sdlWidth = width > 0 ? width : 1;
  const int sdlHeight = height > 0 ? height : 1;
  // Making the window asks the window system and waits for its answers
  // (SDL's, the screens', the back end's): a stopped server never gives
  // them, and a close signal meanwhile ends the process at once.
  std::optional<SignalEndsWait> making(std::in_place);
  SDL_Window* sdl = SDL_CreateWindow(shownTitle, sdlX, sdlY, sdlWidth, sdlHeight, flags);
  if (sdl == nullptr) {
    ReportWindowRefused();
    return nullptr;
  }
  sdl = OnNamedScreen(sdl, shownTitle, sdlX, sdlY, sdlWidth, sdlHeight, flags);

  // What the window system knows of the window: its connection, its X window.
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(sdl, &info) != SDL_TRUE) {
    info.subsystem = SDL_SYSWM_UNKNOWN;
  }
  WatchConnection(info);
  if ((flags & SDL_WINDOW_BORDERLESS) != 0) {
    MarkBorderless(info);
  }
  const backends::Opening opening = backends::OpenBackend(sdl, info);
  if (opening.unsupportedDepth != 0 || opening.outOfMemory) {
    // A window whose pixels cannot be shown is no window: say so, once.
    char why[96];
    if (opening.outOfMemory) {
      std::snprintf(why, sizeof why, "not enough memory for its frames");
    } else {
      std::snprintf(why, sizeof why, "the screen's %d-bit colours cannot show the picture", opening.unsupportedDepth);
    }
    ReportCannotOpen(why);
    DestroySdlWindow(sdl);
    return nullptr;
  }
  making.reset();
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
  w.sdl = sdl;
  w.sdlId = SDL_GetWindowID(sdl);
  SDL_GetWindowPosition(sdl, &w.x, &w.y);
  w.width = width;
  w.height = height;
  w.Redraw();
  w.backend = opening.backend;
  w.xid = XWindowOf(info);
  ++windowClass->windows;
  if (const Icon* icon = FindIcon(windowClass->icon); icon != nullptr) {
    // Xlib keeps trying to send a large property to a server that went away.
    const SignalEndsWait wait;
    SetWindowIcon(sdl, info, *icon);  // without one, the window system shows its default icon
  }
  const HWND hwnd = HandleOf(w);

  CREATESTRUCTA cs{param, instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                   title, className, exStyle};
  const auto create = reinterpret_cast<LPARAM>(&cs);
  if (!Send(w, WM_NCCREATE, 0, create)) {
    Send(w, WM_NCDESTROY, 0, 0);
    FreeSlot(w);
    return nullptr;
  }
  RECT client{w.x, w.y, w.x + w.width, w.y + w.height};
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
  // The window leaves the screen when SDL destroys it: hiding it first would
  // wait for the server's word that it is unmapped, which may never come.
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
        OnWindowSystem(SDL_HideWindow, w.sdl);
        w.visible = false;
        w.style &= ~WS_VISIBLE;
      }
      return wasVisible;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      if (!w.visible) {
        MapOnX(w.xid);
        OnWindowSystem(SDL_ShowWindow, w.sdl);
        w.visible = true;
        w.style |= WS_VISIBLE;
      }
      if (!w.minimized) {
        OnWindowSystem(SDL_MinimizeWindow, w.sdl);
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
    MapOnX(w.xid);
    OnWindowSystem(SDL_ShowWindow, w.sdl);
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
    OnWindowSystem(SDL_MaximizeWindow, w.sdl);
    w.maximized = true;
    w.minimized = false;
    w.style = (w.style | WS_MAXIMIZE) & ~WS_MINIMIZE;
    w.MarkStale();
    Send(w, WM_SIZE, SIZE_MAXIMIZED, SizeParam(w));
  } else if (restore && (w.minimized || w.maximized)) {
    OnWindowSystem(SDL_RestoreWindow, w.sdl);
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
  if (!w.visible || w.minimized || DisplayLost()) {
    return;
  }
  w.backend->Fill(colour, w.width, w.height);
  w.MarkStale();
}

bool PresentFrame(Window& w, const void* source, const platform::FrameView& frame, const RECT& changed) {
  if (DisplayLost()) {
    return false;
  }
  if (!w.visible || w.minimized) {
    return true;  // nothing shows; the frame after the window returns goes whole
  }
  const RECT area = w.AreaToPresent(source, frame, changed);
  if (!w.backend->Present(frame, area, w.width, w.height)) {
    return false;
  }
  w.Presented(source);
  return true;
}

bool MarkGoneOnServer(std::uint32_t xid) {
  for (Window& w : windows) {
    if (w.used && xid != 0 && w.xid == xid) {
      w.gone = true;
      return true;
    }
  }
  return false;
}

bool GoneOnServer(const Window& w) { return w.gone || (w.backend != nullptr && w.backend->WindowGone()); }

void ReleaseAllWindows() {
  for (Window& w : windows) {
    if (w.used) {
      FreeSlot(w);
    }
  }
}

}  // namespace win32
