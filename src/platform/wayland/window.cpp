// Wayland windows over libwayland-client and xdg-shell: see the header.
#include "wayland/window.h"

#include <xdg-decoration-unstable-v1-client-protocol.h>
#include <xdg-shell-client-protocol.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "backends/backend.h"
#include "process/signals.h"
#include "wayland/connection.h"
#include "wayland/keyboard.h"
#include "wayland/present_queue.h"
#include "windowing/event_ring.h"
#include "windowing/window_list.h"

namespace wayland {

namespace {

// How long the compositor may take to configure a new window.
constexpr int kConfigureMilliseconds = 20000;

class WaylandWindow final : public windowing::NativeWindow {
 public:
  ~WaylandWindow() override;
  void Show() override;
  void Hide() override;
  void Minimize() override;
  void Maximize() override;
  void Restore() override;
  bool Gone() const override { return false; }
  std::uint32_t Id() const override { return 0; }

  wl_surface* surface = nullptr;
  xdg_surface* shellSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  zxdg_toplevel_decoration_v1* decoration = nullptr;
  // What the compositor's last toplevel configure asked for, taken when
  // its surface configure comes.
  int askedWidth = 0;
  int askedHeight = 0;
  Configures configures;
  bool shown = false;
};

constinit windowing::WindowList<WaylandWindow> windows{};
constinit windowing::EventRing events{};
constinit bool configureNeverCame = false;  // for the last window made

void ToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*) {
  auto* w = static_cast<WaylandWindow*>(data);
  w->askedWidth = width;
  w->askedHeight = height;
}
void ToplevelClose(void* data, xdg_toplevel*) {
  events.Push(windowing::EventKind::Close, *static_cast<WaylandWindow*>(data));
}
void ToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
constexpr xdg_toplevel_listener kToplevelListener{ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                                  ToplevelCapabilities};

// The compositor's configure, answered with the next commit (the present
// queue's: one answer for all that came before it, however many). The size
// it asks for is taken (a tiling compositor gives the window its tile, and
// the frames are scaled to it); a size of 0 leaves the window its own.
void SurfaceConfigure(void* data, xdg_surface*, std::uint32_t serial) {
  auto* w = static_cast<WaylandWindow*>(data);
  const bool wasConfigured = w->configures.configured;
  w->configures.configured = true;
  w->configures.owed = true;
  w->configures.serial = serial;
  const bool resized =
      w->askedWidth > 0 && w->askedHeight > 0 && windowing::TakeSize(*w, w->askedWidth, w->askedHeight, events);
  if (!resized && wasConfigured) {
    events.Push(windowing::EventKind::Exposed, *w);  // a new state: shown whole again
  }
}
constexpr xdg_surface_listener kSurfaceListener{SurfaceConfigure};

}  // namespace

windowing::NativeWindow* WindowOf(const wl_surface* surface) {
  return windows.Find([surface](const WaylandWindow& w) { return surface != nullptr && w.surface == surface; });
}

windowing::EventRing& Events() { return events; }

WaylandWindow::~WaylandWindow() {
  delete backend;
  // What the connection keeps of it: its slot, the keyboard's focus, its
  // events not taken yet.
  windows.Remove(this);
  ForgetFocus(this);
  events.Forget(this);
  if (decoration != nullptr) {
    zxdg_toplevel_decoration_v1_destroy(decoration);
  }
  if (toplevel != nullptr) {
    xdg_toplevel_destroy(toplevel);
  }
  if (shellSurface != nullptr) {
    xdg_surface_destroy(shellSurface);
  }
  if (surface != nullptr) {
    wl_surface_destroy(surface);
  }
  wl_display_flush(Display());
}

namespace {

// Waits for the compositor's configure of a surface just committed without
// a buffer, which it must answer before a buffer may go to it.
bool AwaitConfigure(WaylandWindow& w) {
  const process::Deadline deadline = process::Deadline::In(kConfigureMilliseconds);
  while (!w.configures.configured && Dispatch(deadline) == Wake::Handled) {
  }
  return w.configures.configured;
}

// The frame's drawer where the compositor lets the window say: none for a
// borderless window (it draws none itself), the compositor's for one with a
// caption.
void AskDecorations(WaylandWindow& w, bool borderless) {
  if (DecorationManager() == nullptr) {
    return;
  }
  w.decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(DecorationManager(), w.toplevel);
  zxdg_toplevel_decoration_v1_set_mode(w.decoration, borderless ? ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE
                                                                : ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
}

}  // namespace

// A surface shows once a buffer is attached: the next frame after its
// configure does it. One that was hidden is the compositor's to configure
// again first; until it has, frames attach nothing (a configure that comes
// after the wait still lets them).
void WaylandWindow::Show() {
  if (!shown && !configures.configured && !Lost()) {
    wl_surface_commit(surface);
    AwaitConfigure(*this);
  }
  shown = true;
}

void WaylandWindow::Hide() {
  if (!Lost()) {
    // Without a buffer the toplevel is unmapped, and configured afresh
    // when it is shown again.
    wl_surface_attach(surface, nullptr, 0, 0);
    wl_surface_commit(surface);
    wl_display_flush(Display());
    configures.configured = false;
    configures.owed = false;  // an unmapped surface's configures are over
  }
  shown = false;
}

void WaylandWindow::Minimize() {
  if (!Lost()) {
    xdg_toplevel_set_minimized(toplevel);
    wl_display_flush(Display());
  }
}

void WaylandWindow::Maximize() {
  if (!Lost()) {
    xdg_toplevel_set_maximized(toplevel);
    wl_display_flush(Display());
  }
}

void WaylandWindow::Restore() {
  if (!Lost()) {
    xdg_toplevel_unset_maximized(toplevel);
    wl_display_flush(Display());
  }
}

windowing::MadeWindow MakeWindow(const windowing::WindowPlan& plan) {
  if (!windows.HasRoom() || Lost()) {
    return {};
  }
  configureNeverCame = false;
  if (!OpenKeyboard()) {
    return {.outOfMemory = true};
  }
  FollowSeat();
  auto* w = new (std::nothrow) WaylandWindow;
  if (w == nullptr) {
    return {.outOfMemory = true};
  }
  windows.Add(w);
  w->width = plan.width;
  w->height = plan.height;
  // A Wayland client does not place its windows: the compositor does.
  w->x = plan.placed ? plan.x : 0;
  w->y = plan.placed ? plan.y : 0;
  w->surface = wl_compositor_create_surface(Compositor());
  w->shellSurface = xdg_wm_base_get_xdg_surface(WindowManager(), w->surface);
  xdg_surface_add_listener(w->shellSurface, &kSurfaceListener, w);
  w->configures.shellSurface = w->shellSurface;
  w->toplevel = xdg_surface_get_toplevel(w->shellSurface);
  xdg_toplevel_add_listener(w->toplevel, &kToplevelListener, w);
  AskDecorations(*w, plan.borderless);
  xdg_toplevel_set_title(w->toplevel, plan.title);
  // The desktop entry's name: a dock or a task switcher finds the entry and
  // its icon by it.
  const char* chosen = std::getenv("SDL_VIDEO_WAYLAND_WMCLASS");
  xdg_toplevel_set_app_id(w->toplevel, chosen != nullptr && chosen[0] != '\0' ? chosen : HILLS_APP_ID);
  // A buffer may go to the surface only once its first configure has been
  // answered.
  wl_surface_commit(w->surface);
  if (!AwaitConfigure(*w)) {
    configureNeverCame = !Lost() && !process::CloseAsked();
    delete w;
    return {};
  }
  w->backend = OpenPresentQueue(w->surface, w->configures);
  if (w->backend == nullptr) {
    delete w;
    return {.outOfMemory = true};
  }
  return {.window = w};  // a size the first configure gave waits among the events
}

bool ConfigureNeverCame(char* why, std::size_t size) {
  if (configureNeverCame) {
    UnconfiguredWhy(kConfigureMilliseconds / 1000, why, size);
  }
  return configureNeverCame;
}

void Pump() {
  if (Connected()) {
    Dispatch(process::Deadline::Now());
    FollowSeat();
  }
}

bool NextEvent(windowing::Event& event) { return events.Pop(event); }

}  // namespace wayland
