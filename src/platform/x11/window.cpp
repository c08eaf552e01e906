// X11 windows over libxcb: see the header. Every request here is sent
// without waiting for an answer.
#include "x11/window.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "process/signals.h"
#include "windowing/event_ring.h"
#include "windowing/window_list.h"
#include "x11/connection.h"
#include "x11/keyboard.h"
#include "x11/present_queue.h"

namespace x11 {

namespace {

// What the windows listen to: keys, focus, exposure, their own properties
// (WM_STATE) and their structure (map, configure, reparent, destroy).
constexpr std::uint32_t kEventMask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE | XCB_EVENT_MASK_EXPOSURE |
                                     XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE |
                                     XCB_EVENT_MASK_PROPERTY_CHANGE;

// A window neither mapped nor taken by a window manager is asked again this often.
constexpr auto kMapAgain = std::chrono::milliseconds(200);

class XWindow final : public windowing::NativeWindow {
 public:
  ~XWindow() override;
  void Show() override;
  void Hide() override;
  void Minimize() override;
  void Maximize() override;
  void Restore() override;
  bool Gone() const override { return gone || backend->WindowGone(); }
  std::uint32_t Id() const override { return id; }

  xcb_window_t id = 0;
  xcb_colormap_t colormap = 0;
  bool gone = false;
  bool shown = false;    // asked to be shown
  bool mapped = false;   // the server says it is mapped
  bool managed = false;  // a window manager has taken it (reparented it, or set WM_STATE)
  bool iconic = false;   // unmapped by someone else while shown
  std::chrono::steady_clock::time_point mapAsked{};
};

constinit windowing::WindowList<XWindow> windows{};

// The events read so far, oldest first.
constinit windowing::EventRing events{};

void Queue(const windowing::Event& event) { events.Push(event); }

void Queue(windowing::EventKind kind, XWindow& window, int a = 0, int b = 0) {
  windowing::Event event;
  event.kind = kind;
  event.window = &window;
  if (kind == windowing::EventKind::Moved) {
    event.x = a;
    event.y = b;
  } else {
    event.width = a;
    event.height = b;
  }
  Queue(event);
}

XWindow* Find(xcb_window_t id) {
  return windows.Find([id](const XWindow& w) { return w.id == id; });
}

void KeyEvent(XWindow& w, const xcb_key_press_event_t& e, bool down) {
  windowing::Event event;
  event.kind = windowing::EventKind::Key;
  event.window = &w;
  if (TranslateKey(e, down, event.key)) {
    Queue(event);
  }
}

void OnError(const xcb_generic_error_t& error) {
  // An error saying that a window of ours no longer exists marks it gone;
  // any other (a focus given to a window that a window manager unmapped
  // meanwhile, a request on a window already gone) says nothing new.
  if (SaysWindowGone(error)) {
    if (XWindow* w = Find(error.resource_id); w != nullptr) {
      w->gone = true;
    }
  }
}

void OnEvent(const xcb_generic_event_t& event) {
  const bool sent = (event.response_type & kSentEvent) != 0;
  switch (event.response_type & ~kSentEvent) {
    case 0:
      OnError(reinterpret_cast<const xcb_generic_error_t&>(event));
      break;
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
      // A key the server delivers to the window is the program's, whatever
      // the focus was said to be.
      const auto& e = reinterpret_cast<const xcb_key_press_event_t&>(event);
      if (XWindow* w = Find(e.event); w != nullptr && !sent) {
        KeyEvent(*w, e, (event.response_type & ~kSentEvent) == XCB_KEY_PRESS);
      }
      break;
    }
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: {
      // Focus events another client made say nothing of the focus; nor do
      // those of a grab, or of the pointer's window.
      const auto& e = reinterpret_cast<const xcb_focus_in_event_t&>(event);
      XWindow* w = Find(e.event);
      if (w == nullptr || sent || e.mode == XCB_NOTIFY_MODE_GRAB || e.mode == XCB_NOTIFY_MODE_UNGRAB ||
          e.detail == XCB_NOTIFY_DETAIL_INFERIOR || e.detail == XCB_NOTIFY_DETAIL_POINTER) {
        break;
      }
      const bool in = (event.response_type & ~kSentEvent) == XCB_FOCUS_IN;
      Queue(in ? windowing::EventKind::FocusGained : windowing::EventKind::FocusLost, *w);
      break;
    }
    case XCB_EXPOSE: {
      const auto& e = reinterpret_cast<const xcb_expose_event_t&>(event);
      if (XWindow* w = Find(e.window); w != nullptr && e.count == 0) {
        Queue(windowing::EventKind::Exposed, *w);
      }
      break;
    }
    case XCB_CONFIGURE_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
      XWindow* w = Find(e.window);
      if (w == nullptr || e.event != e.window) {
        break;
      }
      // The size is the server's alone: a configure event any client can
      // send says nothing of it. The place comes from the window manager's
      // (on the root window) or, for a window no one has reparented, the
      // server's.
      if (!sent) {
        windowing::TakeSize(*w, e.width, e.height, events);
      }
      if ((sent || !w->managed) && (e.x != w->x || e.y != w->y)) {
        w->x = e.x;
        w->y = e.y;
        Queue(windowing::EventKind::Moved, *w, w->x, w->y);
      }
      break;
    }
    case XCB_MAP_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_map_notify_event_t&>(event);
      if (XWindow* w = Find(e.window); w != nullptr && e.event == e.window && !sent) {
        w->mapped = true;
        if (w->iconic) {
          w->iconic = false;
          Queue(windowing::EventKind::Restored, *w);
        }
        if (!w->managed) {
          // With no window manager to give it, the window takes the focus
          // itself, as a newly shown window does.
          xcb_set_input_focus(Connection(), XCB_INPUT_FOCUS_PARENT, w->id, XCB_CURRENT_TIME);
        }
      }
      break;
    }
    case XCB_UNMAP_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_unmap_notify_event_t&>(event);
      if (XWindow* w = Find(e.window); w != nullptr && e.event == e.window && !sent) {
        w->mapped = false;
        if (w->shown && !w->iconic) {
          w->iconic = true;  // a window manager's: iconified, or on another desktop
          Queue(windowing::EventKind::Minimized, *w);
        }
      }
      break;
    }
    case XCB_REPARENT_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
      if (XWindow* w = Find(e.window); w != nullptr && e.event == e.window) {
        w->managed = e.parent != Screen().root;
      }
      break;
    }
    case XCB_DESTROY_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_destroy_notify_event_t&>(event);
      if (XWindow* w = Find(e.window); w != nullptr && !sent) {
        w->gone = true;
      }
      break;
    }
    case XCB_PROPERTY_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_property_notify_event_t&>(event);
      if (XWindow* w = Find(e.window);
          w != nullptr && e.atom == KnownAtoms().wmState && e.state == XCB_PROPERTY_NEW_VALUE) {
        w->managed = true;
      }
      break;
    }
    case XCB_CLIENT_MESSAGE: {
      const auto& e = reinterpret_cast<const xcb_client_message_event_t&>(event);
      XWindow* w = Find(e.window);
      if (w == nullptr || e.format != 32 || e.type != KnownAtoms().wmProtocols || e.type == XCB_NONE) {
        break;
      }
      if (e.data.data32[0] == KnownAtoms().wmDeleteWindow) {
        Queue(windowing::EventKind::Close, *w);
      } else if (e.data.data32[0] == KnownAtoms().wmTakeFocus) {
        xcb_set_input_focus(Connection(), XCB_INPUT_FOCUS_PARENT, w->id, e.data.data32[1]);
        Flush();
      }
      break;
    }
    case XCB_MAPPING_NOTIFY: {
      MappingChanged(reinterpret_cast<const xcb_mapping_notify_event_t&>(event));
      break;
    }
    default:
      break;
  }
}

// Sets a property of 8- or 32-bit values on `window`.
void Property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, std::uint8_t format, std::uint32_t count,
              const void* data) {
  if (property != XCB_NONE && type != XCB_NONE) {
    xcb_change_property(Connection(), XCB_PROP_MODE_REPLACE, window, property, type, format, count, data);
  }
}

void Text(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, const char* text) {
  Property(window, property, type, 8, static_cast<std::uint32_t>(std::strlen(text)), text);
}

// _NET_WM_ICON: width, height and the ARGB pixels of each image in turn. A
// large icon is more than one request holds, so it goes in pieces, each
// appended to the last.
void SetIcon(xcb_window_t window, std::span<const windowing::IconImage> images) {
  std::size_t count = 0;
  for (const windowing::IconImage& image : images) {
    if (image.width > 0 && image.height > 0 && image.pixels != nullptr) {
      count += 2 + static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    }
  }
  const xcb_atom_t property = KnownAtoms().netWmIcon;
  if (count == 0 || property == XCB_NONE || process::CloseAsked()) {
    return;  // closing: an icon's large requests would only wait for the server
  }
  // Without the memory for it, the window keeps the window system's icon.
  std::unique_ptr<std::uint32_t[]> values(new (std::nothrow) std::uint32_t[count]);
  if (values == nullptr) {
    return;
  }
  std::uint32_t* at = values.get();
  for (const windowing::IconImage& image : images) {
    if (image.width > 0 && image.height > 0 && image.pixels != nullptr) {
      *at++ = static_cast<std::uint32_t>(image.width);
      *at++ = static_cast<std::uint32_t>(image.height);
      at =
          std::copy_n(image.pixels, static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), at);
    }
  }
  // A ChangeProperty request is six 4-byte units before its data.
  const std::size_t piece = std::max<std::size_t>(MaximumRequestBytes() / 4, 64) - 16;
  std::uint8_t mode = XCB_PROP_MODE_REPLACE;
  // Requests larger than libxcb's buffer are written at once: a server that
  // reads nothing holds the write, and a close signal then ends the process.
  const process::SignalEndsWait writing;
  for (std::size_t done = 0; done < count; done += piece) {
    const std::size_t n = std::min(count - done, piece);
    xcb_change_property(Connection(), mode, window, property, XCB_ATOM_CARDINAL, 32, static_cast<std::uint32_t>(n),
                        values.get() + done);
    mode = XCB_PROP_MODE_APPEND;
  }
}

// What a window manager reads of a top-level window: its names, class,
// machine and process, place and size, input, the close protocol, its type,
// whether it wants a border, and its icon.
void SetProperties(const XWindow& w, const windowing::WindowPlan& plan) {
  const Atoms& atoms = KnownAtoms();
  const xcb_window_t id = w.id;
  // The title as it stands in WM_NAME (window managers that read only that
  // one show its bytes), as UTF-8 in _NET_WM_NAME.
  Text(id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, plan.title);
  Text(id, XCB_ATOM_WM_ICON_NAME, XCB_ATOM_STRING, plan.title);
  Text(id, atoms.netWmName, atoms.utf8String, plan.title);
  Text(id, atoms.netWmIconName, atoms.utf8String, plan.title);
  // Instance and class: the desktop entry's name, so that a dock or a task
  // switcher finds the entry and its icon (or the user's choice).
  const char* chosen = std::getenv("SDL_VIDEO_X11_WMCLASS");
  const char* name = chosen != nullptr && chosen[0] != '\0' ? chosen : HILLS_APP_ID;
  const std::size_t length = std::strlen(name);
  // Both names, each with its ending zero byte: the second appended to the
  // first, so that no memory is needed for the property (the window is not
  // mapped yet, so no window manager reads it half made).
  const auto withZero = static_cast<std::uint32_t>(length + 1);
  Property(id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, withZero, name);
  xcb_change_property(Connection(), XCB_PROP_MODE_APPEND, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, withZero, name);

  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) {
    Text(id, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING, host);
  }
  const auto pid = static_cast<std::uint32_t>(getpid());
  Property(id, atoms.netWmPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
  // WM_NORMAL_HINTS: the place asked for, and a fixed size unless resizable.
  enum : std::uint32_t { kUSPosition = 1, kPPosition = 4, kPMinSize = 16, kPMaxSize = 32 };
  std::uint32_t size[18] = {};
  size[0] = kUSPosition | kPPosition;
  size[1] = static_cast<std::uint32_t>(w.x);
  size[2] = static_cast<std::uint32_t>(w.y);
  if (!plan.resizable) {
    size[0] |= kPMinSize | kPMaxSize;
    size[5] = size[7] = static_cast<std::uint32_t>(w.width);
    size[6] = size[8] = static_cast<std::uint32_t>(w.height);
  }
  Property(id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, size);
  // WM_HINTS: takes input, starts in the normal state.
  enum : std::uint32_t { kInputHint = 1, kStateHint = 2, kNormalState = 1 };
  const std::uint32_t hints[9] = {kInputHint | kStateHint, 1, kNormalState, 0, 0, 0, 0, 0, 0};
  Property(id, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
  const xcb_atom_t protocols[] = {atoms.wmDeleteWindow, atoms.wmTakeFocus};
  if (atoms.wmDeleteWindow != XCB_NONE && atoms.wmTakeFocus != XCB_NONE) {
    Property(id, atoms.wmProtocols, XCB_ATOM_ATOM, 32, 2, protocols);
  }
  Property(id, atoms.netWmWindowType, XCB_ATOM_ATOM, 32, 1, &atoms.netWmWindowTypeNormal);
  if (plan.borderless) {
    // The Motif hints, as window managers read them: decorations, none.
    const std::uint32_t motif[5] = {1u << 1, 0, 0, 0, 0};
    Property(id, atoms.motifWmHints, atoms.motifWmHints, 32, 5, motif);
  }
  SetIcon(id, plan.icons);
}

// The visual a window is made on: the screen's own, or the one
// SDL_VIDEO_X11_VISUALID names where the screen has it (with its depth).
const xcb_visualtype_t* ChooseVisual(int& depth) {
  const xcb_screen_t& screen = Screen();
  xcb_visualid_t wanted = screen.root_visual;
  if (const char* named = std::getenv("SDL_VIDEO_X11_VISUALID"); named != nullptr && named[0] != '\0') {
    char* end = nullptr;
    const unsigned long id = std::strtoul(named, &end, 0);
    if (end != nullptr && *end == '\0') {
      wanted = static_cast<xcb_visualid_t>(id);
    }
  }
  const xcb_visualtype_t* root = nullptr;
  int rootDepth = screen.root_depth;
  for (auto d = xcb_screen_allowed_depths_iterator(&screen); d.rem != 0; xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem != 0; xcb_visualtype_next(&v)) {
      if (v.data->visual_id == wanted) {
        depth = d.data->depth;
        return v.data;
      }
      if (v.data->visual_id == screen.root_visual) {
        root = v.data;
        rootDepth = d.data->depth;
      }
    }
  }
  depth = rootDepth;
  return root;
}

// Sends `event` to the root window, where the window manager hears it.
void SendToWindowManager(const void* event) {
  xcb_send_event(Connection(), 0, Screen().root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 static_cast<const char*>(event));
}

// A client message to the root window, as the window manager hears it.
void TellWindowManager(const XWindow& w, xcb_atom_t type, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  if (type == XCB_NONE) {
    return;
  }
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = w.id;
  message.type = type;
  message.data.data32[0] = a;
  message.data.data32[1] = b;
  message.data.data32[2] = c;
  SendToWindowManager(&message);
}

// Asks the window manager to maximize the window both ways, or to make it
// its size again (_NET_WM_STATE's maximized pair, added or removed).
void TellMaximized(const XWindow& w, bool maximized) {
  constexpr std::uint32_t kRemove = 0;
  constexpr std::uint32_t kAdd = 1;
  const Atoms& atoms = KnownAtoms();
  TellWindowManager(w, atoms.netWmState, maximized ? kAdd : kRemove, atoms.netWmStateMaximizedVert,
                    atoms.netWmStateMaximizedHorz);
}

void Map(XWindow& w) {
  w.mapAsked = std::chrono::steady_clock::now();
  xcb_map_window(Connection(), w.id);
  xcb_configure_window(Connection(), w.id, XCB_CONFIG_WINDOW_STACK_MODE,
                       std::array<std::uint32_t, 1>{XCB_STACK_MODE_ABOVE}.data());
  Flush();
}

bool Live(const XWindow& w) { return !w.gone && !Lost(); }

}  // namespace

XWindow::~XWindow() {
  delete backend;
  windows.Remove(this);
  if (!Lost()) {
    if (!gone) {
      xcb_destroy_window(Connection(), id);
    }
    if (colormap != 0) {
      xcb_free_colormap(Connection(), colormap);
    }
    Flush();
  }
  if (windows.Empty()) {
    CloseKeyboard();
  }
  events.Forget(this);  // its events read but not taken go with it
}

void XWindow::Show() {
  shown = true;
  if (Live(*this)) {
    Map(*this);
  }
}

void XWindow::Hide() {
  shown = false;
  iconic = false;
  if (Live(*this)) {
    xcb_unmap_window(Connection(), id);
    // A window manager hears that the window is withdrawn.
    xcb_unmap_notify_event_t unmap{};
    unmap.response_type = XCB_UNMAP_NOTIFY;
    unmap.event = Screen().root;
    unmap.window = id;
    SendToWindowManager(&unmap);
    Flush();
  }
}

void XWindow::Minimize() {
  if (Live(*this)) {
    constexpr std::uint32_t kIconicState = 3;
    TellWindowManager(*this, KnownAtoms().wmChangeState, kIconicState, 0, 0);
    Flush();
  }
}

void XWindow::Maximize() {
  if (Live(*this)) {
    TellMaximized(*this, true);
    Flush();
  }
}

void XWindow::Restore() {
  if (Live(*this)) {
    TellMaximized(*this, false);
    if (shown) {
      Map(*this);  // out of an icon
    }
  }
}

windowing::MadeWindow MakeWindow(const windowing::WindowPlan& plan) {
  if (!windows.HasRoom() || Lost()) {
    return {};
  }
  int depth = 0;
  const xcb_visualtype_t* visual = ChooseVisual(depth);
  if (visual == nullptr) {
    return {};
  }
  if (!OpenKeyboard()) {
    return {.outOfMemory = true};
  }
  SetEventHandler(OnEvent);
  auto* w = new (std::nothrow) XWindow;
  if (w == nullptr) {
    return {.outOfMemory = true};
  }
  const xcb_screen_t& screen = Screen();
  xcb_connection_t* c = Connection();
  w->width = plan.width;
  w->height = plan.height;
  // Placed by default, it goes to the middle of its screen.
  w->x = plan.placed ? plan.x : (screen.width_in_pixels - plan.width) / 2;
  w->y = plan.placed ? plan.y : (screen.height_in_pixels - plan.height) / 2;
  w->id = xcb_generate_id(c);
  const bool ownVisual = visual->visual_id != screen.root_visual;
  if (ownVisual) {
    w->colormap = xcb_generate_id(c);
    xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, w->colormap, screen.root, visual->visual_id);
  }
  // No background: what the window shows before its first frame is left
  // as it was, rather than flashing a colour.
  const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 0, kEventMask, w->colormap};
  const std::uint32_t mask =
      XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | (ownVisual ? std::uint32_t{XCB_CW_COLORMAP} : 0u);
  xcb_create_window(c, static_cast<std::uint8_t>(depth), w->id, screen.root, static_cast<std::int16_t>(w->x),
                    static_cast<std::int16_t>(w->y), static_cast<std::uint16_t>(plan.width),
                    static_cast<std::uint16_t>(plan.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual->visual_id, mask,
                    values);
  SetProperties(*w, plan);
  windows.Add(w);
  const backends::OpenedBackend opened = OpenPresentQueue(PresentTarget{w->id, visual, depth, plan.width, plan.height});
  if (opened.backend == nullptr) {
    delete w;
    return {.unsupportedDepth = opened.unsupportedDepth,
            .outOfMemory = opened.unsupportedDepth == 0 && opened.refusal == nullptr,
            .refusal = opened.refusal};
  }
  w->backend = opened.backend;
  Flush();
  return {.window = w};
}

void Pump() {
  if (!Connected()) {
    return;
  }
  ReadEvents();
  TakeKeymap();
  const auto now = std::chrono::steady_clock::now();
  windows.ForEach([now](XWindow& w) {
    if (w.shown && !w.mapped && !w.managed && !w.iconic && Live(w) && now - w.mapAsked >= kMapAgain) {
      Map(w);
    }
  });
}

bool NextEvent(windowing::Event& event) { return events.Pop(event); }

}  // namespace x11
