// A libFuzzer target for the platform layer used as a library: it reads
// its input as a sequence of calls into the window layer and the Direct3D
// runtime with arbitrary arguments (rectangles, indices, formats, flags,
// handles, null pointers where the platform allows them), and checks that
// nothing crashes or writes outside a surface (the sanitizers), that every
// reference count it can see follows its own count of references, and that
// every failure is one of the documented results. A second connection of
// its own plays a hostile client: it sends the windows made-up events of
// every kind (configures, focus, close requests, keys, structure, random
// bytes) and changes them on the server (resizes, unmaps, properties, a
// reparent, a destroy), whose events and errors the layer then reads. Runs
// in an X server (tests/fuzz/run.sh starts one of each kind the layer
// converts for). Run with HILLS_FUZZ_WAYLAND set, it has the window layer
// speak to a compositor of its own instead (hostile_compositor.h), which the
// same calls tell what to send. Each input starts and ends with nothing held.
#include <d3d9.h>
#include <unistd.h>
#include <windows.h>
#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/hostile_compositor.h"
#include "support/fake_x_server.h"
#include "wayland/connection.h"
#include "win32/window.h"
#include "windowing/native_window.h"
#include "x11/handshake.h"

namespace {

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "platform fault: %s\n", what);
  std::abort();
}

void Check(bool ok, const char* what) {
  if (!ok) {
    Fault(what);
  }
}

bool Documented(HRESULT hr) {
  return hr == D3D_OK || hr == D3DERR_INVALIDCALL || hr == D3DERR_NOTAVAILABLE || hr == E_OUTOFMEMORY;
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  std::size_t At() const { return at_; }
  int Peek() const { return at_ < size_ ? data_[at_] : 0; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint32_t Word() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      v = (v << 8) | Byte();
    }
    return v;
  }
  template <class T, std::size_t N>
  T Pick(const std::array<T, N>& values) {
    return values[Byte() % N];
  }
  // A small number mostly, anything now and then.
  LONG Coordinate() {
    const std::uint8_t kind = Byte();
    if (kind < 200) {
      return static_cast<LONG>(Byte()) * 4;
    }
    if (kind < 230) {
      return -static_cast<LONG>(Byte());
    }
    return static_cast<LONG>(Word());
  }
  // A window's side as a program asks it: mostly a small one (-2 to 97),
  // now and then (one in 43) one at or past what a frame may have, up to
  // the largest int, or any int at all. Rarely, as a window 8192 a side
  // makes an input take many times as long.
  int Side() {
    constexpr std::array<int, 16> kHuge = {std::numeric_limits<int>::max(),
                                           std::numeric_limits<int>::max() - 1,
                                           0x40000000,
                                           0x20000000,
                                           46341,  // its square is past the largest int
                                           100000,
                                           65536,
                                           65535,
                                           32768,
                                           32767,
                                           16384,
                                           8193,
                                           8192,
                                           8191,
                                           -1,
                                           std::numeric_limits<int>::min()};
    const std::uint8_t kind = Byte();
    if (kind < 250) {
      return static_cast<int>((kind + 32u) % 100u) - 2;
    }
    if (kind < 254) {
      return kHuge[Byte() % kHuge.size()];
    }
    return static_cast<int>(Word());
  }
  // A side another client sets on the server (16 bits, at least 1): mostly
  // a small one (1 to 1993), now and then (one in 43) one past what a frame
  // may have, up to 65535.
  std::uint32_t ServerSide() {
    constexpr std::array<std::uint32_t, 8> kLarge = {65535, 65534, 32768, 32767, 16384, 8193, 8192, 8191};
    const std::uint8_t kind = Byte();
    if (kind < 250) {
      return 1u + kind * 8u;
    }
    if (kind < 254) {
      return kLarge[Byte() % kLarge.size()];
    }
    return 1u + Word() % 65535u;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

constexpr std::array<D3DFORMAT, 6> kFormats = {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_D16,
                                               D3DFMT_UNKNOWN,  D3DFMT_R5G6B5,   static_cast<D3DFORMAT>(0xFFFFFFFF)};
constexpr std::array<UINT, 8> kSizes = {0, 1, 7, 64, 200, 16385, 100000, 0xFFFFFFFF};
constexpr std::array<UINT, 6> kSmall = {0, 1, 2, 3, 4, 0xFFFFFFFF};
constexpr std::array<DWORD, 6> kBehaviour = {
    D3DCREATE_SOFTWARE_VERTEXPROCESSING, 0,    D3DCREATE_HARDWARE_VERTEXPROCESSING,
    D3DCREATE_MIXED_VERTEXPROCESSING,    0x60, 0xFFFFFFFF};
constexpr std::array<UINT, 8> kMessages = {WM_NULL,    WM_PAINT,      WM_CLOSE,      WM_ERASEBKGND,
                                           WM_KEYDOWN, WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_DESTROY};
constexpr std::array<const char*, 4> kClassNames = {"FUZZ_A", "fuzz_a", "FUZZ_B", ""};
const HINSTANCE kOtherInstance = reinterpret_cast<HINSTANCE>(0x1234);

// What the fuzzer holds: one reference for each entry (an object may stand
// in a list more than once); windows live or not, stale handles included.
struct World {
  std::vector<IDirect3D9*> d3d;
  std::vector<IDirect3DDevice9*> devices;
  std::vector<IDirect3DSurface9*> surfaces;
  std::vector<HWND> windows;
  int live = 0;
};

LRESULT CALLBACK FuzzProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hWnd, message, wParam, lParam);
}

HWND AnyWindow(World& w, Input& in) {
  const std::uint8_t kind = in.Byte();
  if (kind < 200 && !w.windows.empty()) {
    return w.windows[kind % w.windows.size()];
  }
  if (kind % 2 == 0) {
    return nullptr;
  }
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(in.Word()));
}

RECT AnyRect(Input& in) { return RECT{in.Coordinate(), in.Coordinate(), in.Coordinate(), in.Coordinate()}; }

template <class T>
T* AnyOf(std::vector<T*>& pool, Input& in) {
  return pool.empty() ? nullptr : pool[in.Byte() % pool.size()];
}

void Drain() {
  MSG msg;
  for (int i = 0; i < 20000 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
    DispatchMessageA(&msg);
  }
}

// Arguments are read into locals first, in order, so that an input means
// the same calls whatever order a compiler evaluates arguments in; a zero
// byte mostly picks the valid, common choice, so that short inputs go deep.
// The compositor of its own, when the layer speaks Wayland: null under X11.
const fuzz::HostileCompositor* Compositor() {
  static const fuzz::HostileCompositor* compositor = []() -> const fuzz::HostileCompositor* {
    if (std::getenv("HILLS_FUZZ_WAYLAND") == nullptr) {
      return nullptr;
    }
    static const fuzz::HostileCompositor started = fuzz::StartHostileCompositor();
    if (started.pid < 0) {
      Fault("the hostile compositor did not start");
    }
    setenv("XDG_RUNTIME_DIR", started.runtimeDir.c_str(), 1);
    setenv("WAYLAND_DISPLAY", started.socket.c_str(), 1);
    unsetenv("DISPLAY");
    return &started;
  }();
  return compositor;
}

// Has the compositor do a few commands, each kCommandBytes of the input.
void TellCompositor(const fuzz::HostileCompositor& compositor, Input& in) {
  for (int i = in.Byte() % 4; i >= 0; --i) {
    std::uint8_t command[fuzz::kCommandBytes];
    for (std::uint8_t& b : command) {
      b = in.Byte();
    }
    fuzz::Tell(compositor, command, 1);
  }
  usleep(200);  // mostly handled by the next look at the queue
}

// The hostile client: a connection of its own to the same server.
xcb_connection_t* Hostile() {
  static xcb_connection_t* connection = [] {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
      Fault("the hostile client cannot connect");
    }
    return c;
  }();
  return connection;
}

xcb_atom_t AtomOf(const char* name) {
  xcb_connection_t* c = Hostile();
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : XCB_NONE;
  std::free(reply);
  return atom;
}

// The X window behind a window of ours, or a made-up one.
xcb_window_t XWindowOf(World& w, Input& in) {
  const win32::Window* window = win32::FromHandle(AnyWindow(w, in));
  if (window != nullptr && window->native != nullptr && in.Byte() < 240) {
    return window->native->Id();
  }
  return in.Word();
}

xcb_window_t Root() { return xcb_setup_roots_iterator(xcb_get_setup(Hostile())).data->root; }

// Sends `event` (32 bytes) to `window` as another client can, with any mask.
void SendEvent(xcb_window_t window, std::array<std::uint8_t, 32> event, std::uint32_t mask) {
  xcb_send_event(Hostile(), 0, window, mask, reinterpret_cast<const char*>(event.data()));
}

// Made-up events of the kinds the layer reads, with fields mostly near what
// a real one holds.
void MadeUpEvent(World& w, Input& in) {
  const xcb_window_t window = XWindowOf(w, in);
  std::array<std::uint8_t, 32> bytes{};
  const auto put32 = [&bytes](std::size_t at, std::uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); };
  const auto put16 = [&bytes](std::size_t at, std::uint16_t v) { std::memcpy(bytes.data() + at, &v, 2); };
  constexpr std::array<std::uint8_t, 13> kTypes = {
      XCB_KEY_PRESS,       XCB_KEY_RELEASE,    XCB_FOCUS_IN,      XCB_FOCUS_OUT,       XCB_EXPOSE,
      XCB_DESTROY_NOTIFY,  XCB_UNMAP_NOTIFY,   XCB_MAP_NOTIFY,    XCB_REPARENT_NOTIFY, XCB_CONFIGURE_NOTIFY,
      XCB_PROPERTY_NOTIFY, XCB_CLIENT_MESSAGE, XCB_MAPPING_NOTIFY};
  bytes[0] = in.Byte() < 240 ? in.Pick(kTypes) : in.Byte();
  bytes[1] = in.Byte();
  switch (bytes[0] & 0x7F) {
    case XCB_CLIENT_MESSAGE: {
      bytes[1] = in.Byte() < 230 ? 32 : in.Byte();  // the format
      put32(4, window);
      constexpr std::array<const char*, 3> kProtocols = {"WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING"};
      put32(8, in.Byte() < 230 ? AtomOf("WM_PROTOCOLS") : in.Word());
      put32(12, in.Byte() < 230 ? AtomOf(in.Pick(kProtocols)) : in.Word());
      put32(16, in.Word());
      break;
    }
    case XCB_CONFIGURE_NOTIFY:
      put32(4, window);
      put32(8, window);
      put16(16, static_cast<std::uint16_t>(in.Word()));                                    // x
      put16(18, static_cast<std::uint16_t>(in.Word()));                                    // y
      put16(20, static_cast<std::uint16_t>(in.Byte() < 200 ? in.Byte() * 8 : in.Word()));  // width
      put16(22, static_cast<std::uint16_t>(in.Byte() < 200 ? in.Byte() * 8 : in.Word()));  // height
      break;
    case XCB_MAPPING_NOTIFY:
      bytes[4] = in.Byte() < 200 ? XCB_MAPPING_KEYBOARD : in.Byte();  // the request
      bytes[5] = in.Byte();                                           // the first key code
      bytes[6] = in.Byte();                                           // how many
      break;
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
      bytes[1] = in.Byte();  // the key code
      put32(12, window);
      put16(28, static_cast<std::uint16_t>(in.Word()));  // the state
      break;
    default:
      put32(4, window);
      put32(8, in.Byte() < 200 ? window : in.Word());
      put32(12, in.Word());
      break;
  }
  const std::uint32_t mask = in.Byte() < 200 ? 0 : in.Word();
  SendEvent(in.Byte() < 240 ? window : Root(), bytes, mask);
  xcb_flush(Hostile());
}

// A connection's set-up answered by a server that is not one, with an
// answer made of the input: a whole one with lengths changed (they lie, or
// not), cut short, or none. The layer's own start of a connection must
// refuse what does not hold together, wait no longer than it was given,
// and read nothing past the answer's end.
void SetUpFromALiar(Input& in) {
  std::vector<std::uint8_t> answer = test::SetupAnswer();
  for (int changes = in.Byte() % 4; changes > 0; --changes) {
    const std::size_t at = in.Byte() % answer.size();
    answer[at] = in.Byte();
  }
  if (in.Byte() >= 200) {
    answer.resize(in.Byte() % answer.size());  // cut short (or nothing at all)
  }
  const test::FakeXServer liar(answer);
  Check(liar.ok(), "the fake X server did not start");
  const char* real = std::getenv("DISPLAY");
  const std::string display = real != nullptr ? real : "";
  setenv("DISPLAY", liar.display().c_str(), 1);
  const x11::Opened opened = x11::OpenDisplay(50);
  setenv("DISPLAY", display.c_str(), 1);
  if (opened.result == x11::Handshake::Made) {
    // What libxcb read holds together: every screen, depth and visual in it
    // is read here (the sanitizer sees a read past the answer's end).
    const xcb_setup_t* setup = xcb_get_setup(opened.connection);
    std::uint32_t sum = setup->vendor_len;
    for (int i = 0; i < xcb_setup_vendor_length(setup); ++i) {
      sum += static_cast<unsigned char>(xcb_setup_vendor(setup)[i]);
    }
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem != 0; xcb_format_next(&f)) {
      sum += f.data->depth;
    }
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem != 0; xcb_screen_next(&screen)) {
      sum += screen.data->root;
      for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem != 0; xcb_depth_next(&depth)) {
        sum += depth.data->depth;
        for (auto v = xcb_depth_visuals_iterator(depth.data); v.rem != 0; xcb_visualtype_next(&v)) {
          sum += v.data->visual_id;
        }
      }
    }
    Check(sum != 0xDEADBEEF || setup->roots_len != 0, "the set-up read");
    xcb_disconnect(opened.connection);
  } else {
    Check(opened.connection == nullptr, "a refused set-up's connection");
  }
}

// What another client can do to a window of ours on the server itself.
void ChangeOnServer(World& w, Input& in) {
  xcb_connection_t* c = Hostile();
  const int what = in.Byte() % 11;
  if (what == 10) {
    SetUpFromALiar(in);  // a server of its own, not this one
    return;
  }
  const xcb_window_t window = XWindowOf(w, in);
  switch (what) {
    case 8: {
      // The keyboard's map changed for real (a key's keysyms set), so that
      // the server tells every client.
      const xcb_keycode_t code = static_cast<xcb_keycode_t>(8 + in.Byte() % 248);
      const xcb_keysym_t syms[2] = {in.Byte() < 128 ? 0xFF1Bu : in.Word(), in.Word()};
      xcb_change_keyboard_mapping(c, 1, code, 2, syms);
      break;
    }
    case 9: {
      // Changes of the map whose answers come late: the server grabbed
      // while the layer reads the notices (and asks for the map), let go
      // after a few looks at the queue, or at once.
      xcb_grab_server(c);
      std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
      for (int i = in.Byte() % 8; i >= 0; --i) {
        std::array<std::uint8_t, 32> notice{};
        notice[0] = XCB_MAPPING_NOTIFY;
        notice[4] = XCB_MAPPING_KEYBOARD;
        notice[5] = 8;
        notice[6] = 248;
        SendEvent(window, notice, 0);
      }
      std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
      MSG msg;
      for (int i = in.Byte() % 4; i > 0; --i) {
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
      }
      xcb_ungrab_server(c);
      break;
    }
    case 0:
    case 1: {
      const std::uint32_t width = in.ServerSide();
      const std::uint32_t size[] = {width, in.ServerSide()};
      xcb_configure_window(c, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
      break;
    }
    case 2:
      xcb_unmap_window(c, window);
      break;
    case 3:
      xcb_map_window(c, window);
      break;
    case 4: {
      const std::uint32_t state[] = {in.Byte() % 4u, 0};
      const xcb_atom_t wmState = AtomOf("WM_STATE");
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, wmState, wmState, 32, 2, state);
      break;
    }
    case 5: {
      // Reparented into a window of the hostile client's, which goes (and
      // the window with it) or stays.
      const xcb_window_t frame = xcb_generate_id(c);
      xcb_create_window(c, XCB_COPY_FROM_PARENT, frame, Root(), 0, 0, 900, 700, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                        XCB_COPY_FROM_PARENT, 0, nullptr);
      xcb_reparent_window(c, window, frame, 0, 0);
      xcb_map_window(c, frame);
      if (in.Byte() % 2 == 0) {
        xcb_destroy_window(c, frame);
      }
      break;
    }
    case 6:
      if (in.Byte() < 32) {
        xcb_destroy_window(c, window);
      }
      break;
    default: {
      xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, in.Byte() % 2 == 0 ? window : Root(), XCB_CURRENT_TIME);
      break;
    }
  }
  // The server has done it all (its events are on their way to the layer);
  // its errors are the hostile client's own.
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  xcb_generic_event_t* event = nullptr;
  while ((event = xcb_poll_for_event(c)) != nullptr) {
    std::free(event);
  }
}

void Step(World& w, Input& in) {
  switch (in.Byte() % 24) {
    case 0: {  // a Direct3D object
      const UINT version = in.Byte() < 200 ? D3D_SDK_VERSION : in.Word();
      IDirect3D9* d3d = Direct3DCreate9(version);
      Check((d3d != nullptr) == (version == D3D_SDK_VERSION), "Direct3DCreate9 result");
      if (d3d != nullptr) {
        w.d3d.push_back(d3d);
      }
      break;
    }
    case 1: {  // adapter queries
      IDirect3D9* d3d = AnyOf(w.d3d, in);
      if (d3d == nullptr) {
        break;
      }
      const UINT adapter = in.Pick(kSmall);
      const D3DFORMAT format = in.Pick(kFormats);
      const UINT count = d3d->GetAdapterModeCount(adapter, format);
      D3DDISPLAYMODE mode{};
      const UINT index = in.Byte() < 128 ? in.Byte() % (count + 2) : in.Word();
      D3DDISPLAYMODE* record = in.Byte() < 240 ? &mode : nullptr;
      const HRESULT hr = d3d->EnumAdapterModes(adapter, format, index, record);
      Check(Documented(hr), "EnumAdapterModes result");
      Check(SUCCEEDED(hr) == (index < count && record != nullptr), "EnumAdapterModes against the count");
      const auto type = static_cast<D3DDEVTYPE>((in.Byte() + 1) % 5);
      const D3DFORMAT display = in.Pick(kFormats);
      const D3DFORMAT backBuffer = in.Pick(kFormats);
      const BOOL windowed = in.Byte() % 2;
      Check(Documented(d3d->CheckDeviceType(adapter, type, display, backBuffer, windowed)), "CheckDeviceType result");
      const DWORD usage = in.Word() % 4;
      const auto resource = static_cast<D3DRESOURCETYPE>((in.Byte() + 1) % 8);
      const D3DFORMAT checked = in.Pick(kFormats);
      Check(Documented(d3d->CheckDeviceFormat(adapter, type, display, usage, resource, checked)),
            "CheckDeviceFormat result");
      D3DCAPS9 caps{};
      D3DCAPS9* capsRecord = in.Byte() < 240 ? &caps : nullptr;
      Check(Documented(d3d->GetDeviceCaps(adapter, type, capsRecord)), "GetDeviceCaps result");
      break;
    }
    case 2: {  // a device
      IDirect3D9* d3d = AnyOf(w.d3d, in);
      if (d3d == nullptr || w.devices.size() >= 4) {
        break;
      }
      D3DPRESENT_PARAMETERS pp{};
      pp.BackBufferWidth = in.Pick(kSizes);
      pp.BackBufferHeight = in.Pick(kSizes);
      pp.BackBufferFormat = in.Pick(kFormats);
      pp.BackBufferCount = in.Pick(kSmall);
      pp.SwapEffect = static_cast<D3DSWAPEFFECT>((in.Byte() + 1) % 5);
      pp.hDeviceWindow = in.Byte() % 2 == 0 ? nullptr : AnyWindow(w, in);
      pp.Windowed = (in.Byte() + 1) % 3;
      pp.EnableAutoDepthStencil = in.Byte() % 2;
      pp.AutoDepthStencilFormat = in.Pick(kFormats);
      pp.FullScreen_RefreshRateInHz = in.Byte() < 230 ? 0 : 60;
      pp.PresentationInterval = in.Byte() < 200 ? D3DPRESENT_INTERVAL_IMMEDIATE : in.Word();
      const UINT adapter = in.Pick(kSmall);
      const auto type = static_cast<D3DDEVTYPE>((in.Byte() + 1) % 4);
      const HWND focus = AnyWindow(w, in);
      const DWORD behaviour = in.Pick(kBehaviour);
      D3DPRESENT_PARAMETERS* parameters = in.Byte() < 240 ? &pp : nullptr;
      IDirect3DDevice9* device = reinterpret_cast<IDirect3DDevice9*>(0x1);
      const HRESULT hr = d3d->CreateDevice(adapter, type, focus, behaviour, parameters, &device);
      Check(Documented(hr), "CreateDevice result");
      Check(SUCCEEDED(hr) == (device != nullptr), "CreateDevice out pointer");
      if (device != nullptr) {
        Check(pp.BackBufferCount >= 1 && pp.BackBufferWidth > 0 && pp.BackBufferHeight > 0, "written-back parameters");
        w.devices.push_back(device);
      }
      break;
    }
    case 3: {  // a back buffer
      IDirect3DDevice9* device = AnyOf(w.devices, in);
      if (device == nullptr) {
        break;
      }
      const UINT chain = in.Pick(kSmall);
      const UINT index = in.Pick(kSmall);
      const auto type = static_cast<D3DBACKBUFFER_TYPE>(in.Byte() % 3);
      IDirect3DSurface9* surface = reinterpret_cast<IDirect3DSurface9*>(0x1);
      IDirect3DSurface9** out = in.Byte() < 250 ? &surface : nullptr;
      const HRESULT hr = device->GetBackBuffer(chain, index, type, out);
      Check(Documented(hr), "GetBackBuffer result");
      if (SUCCEEDED(hr)) {
        Check(surface != nullptr, "GetBackBuffer surface");
        w.surfaces.push_back(surface);
      } else if (out != nullptr) {
        Check(surface == nullptr, "GetBackBuffer failure leaves null");
      }
      break;
    }
    case 4:
    case 5: {  // fills, with surfaces of any device or none
      IDirect3DDevice9* device = AnyOf(w.devices, in);
      if (device == nullptr) {
        break;
      }
      const RECT r = AnyRect(in);
      IDirect3DSurface9* surface = in.Byte() < 240 ? AnyOf(w.surfaces, in) : nullptr;
      const RECT* rect = in.Byte() < 220 ? &r : nullptr;
      const D3DCOLOR colour = in.Word();
      Check(Documented(device->ColorFill(surface, rect, colour)), "ColorFill result");
      break;
    }
    case 6: {  // clears
      IDirect3DDevice9* device = AnyOf(w.devices, in);
      if (device == nullptr) {
        break;
      }
      std::array<D3DRECT, 4> rects{};
      for (D3DRECT& r : rects) {
        const RECT c = AnyRect(in);
        r = D3DRECT{c.left, c.top, c.right, c.bottom};
      }
      const DWORD count = in.Byte() % 6;
      const D3DRECT* list = in.Byte() < 230 ? rects.data() : nullptr;
      const DWORD flags = (in.Byte() + 1) % 16;
      const D3DCOLOR colour = in.Word();
      // Depths in and beyond 0..1, and now and then a NaN or an infinity.
      const std::uint8_t depthByte = in.Byte();
      const float z = depthByte == 255   ? std::numeric_limits<float>::quiet_NaN()
                      : depthByte == 254 ? std::numeric_limits<float>::infinity()
                      : depthByte == 253 ? -std::numeric_limits<float>::infinity()
                                         : static_cast<float>(depthByte) / 100.0f;
      const DWORD stencil = in.Byte();
      Check(Documented(device->Clear(count > 4 ? 4 : count, list, flags, colour, z, stencil)), "Clear result");
      break;
    }
    case 7: {  // scenes and presents
      IDirect3DDevice9* device = AnyOf(w.devices, in);
      if (device == nullptr) {
        break;
      }
      Check(Documented(device->BeginScene()), "BeginScene result");
      Check(Documented(device->EndScene()), "EndScene result");
      const RECT r = AnyRect(in);
      const RECT* source = in.Byte() < 230 ? nullptr : &r;
      const RECT* destination = in.Byte() < 230 ? nullptr : &r;
      const HWND override = in.Byte() < 200 ? nullptr : AnyWindow(w, in);
      Check(Documented(device->Present(source, destination, override, nullptr)), "Present result");
      break;
    }
    case 8: {  // giving back references
      const std::uint8_t which = in.Byte() % 3;
      if (which == 0 && !w.surfaces.empty()) {
        const std::size_t i = in.Byte() % w.surfaces.size();
        w.surfaces[i]->Release();
        w.surfaces.erase(w.surfaces.begin() + static_cast<long>(i));
      } else if (which == 1 && !w.devices.empty()) {
        const std::size_t i = in.Byte() % w.devices.size();
        w.devices[i]->Release();
        w.devices.erase(w.devices.begin() + static_cast<long>(i));
      } else if (which == 2 && !w.d3d.empty()) {
        const std::size_t i = in.Byte() % w.d3d.size();
        w.d3d[i]->Release();
        w.d3d.erase(w.d3d.begin() + static_cast<long>(i));
      }
      break;
    }
    case 9: {  // AddRef and Release in pairs answer consistently
      IUnknown* object = nullptr;
      const std::uint8_t which = in.Byte() % 3;
      if (which == 0) {
        object = AnyOf(w.surfaces, in);
      } else if (which == 1) {
        object = AnyOf(w.devices, in);
      } else {
        object = AnyOf(w.d3d, in);
      }
      if (object != nullptr) {
        const DWORD up = object->AddRef();
        Check(up >= 2, "AddRef on a held object");
        Check(object->Release() == up - 1, "Release answers the new count");
      }
      break;
    }
    case 10: {  // classes
      WNDCLASSEXA wc{};
      wc.cbSize = in.Byte() < 230 ? sizeof wc : in.Byte();
      wc.lpfnWndProc = in.Byte() < 240 ? FuzzProc : nullptr;
      wc.hInstance = in.Byte() % 2 == 0 ? GetModuleHandleA(nullptr) : kOtherInstance;
      wc.lpszClassName = in.Byte() < 240 ? in.Pick(kClassNames) : nullptr;
      wc.hbrBackground = static_cast<HBRUSH>(static_cast<void*>(GetStockObject((in.Byte() + 4) % 8)));
      const int icon = in.Byte() % 2 == 0 ? 107 : in.Byte();
      wc.hIcon = LoadIconA(wc.hInstance, MAKEINTRESOURCEA(icon));
      wc.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512 + in.Byte() % 3));
      RegisterClassExA(in.Byte() < 250 ? &wc : nullptr);
      break;
    }
    case 11: {
      const char* name = in.Pick(kClassNames);
      UnregisterClassA(name, in.Byte() % 2 == 0 ? GetModuleHandleA(nullptr) : kOtherInstance);
      break;
    }
    case 12: {  // windows, a few at a time
      if (w.live >= 3) {
        break;
      }
      DWORD style = in.Byte() % 2 == 0 ? WS_POPUP : 0;
      style |= in.Byte() % 2 == 0 ? WS_VISIBLE : 0;
      style |= in.Byte() % 4 == 3 ? WS_THICKFRAME : 0;
      style |= in.Byte() % 4 == 3 ? WS_CAPTION : 0;
      const int width = in.Side();
      const int height = in.Side();
      const char* name = in.Pick(kClassNames);
      const int x = in.Coordinate();
      const int y = in.Coordinate();
      HWND hwnd = CreateWindowExA(0, name, "fuzz", style, x, y, width, height, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
      if (hwnd != nullptr) {
        Check(IsWindow(hwnd) != FALSE, "a new window is a window");
        w.windows.push_back(hwnd);
        ++w.live;
      }
      break;
    }
    case 13:
      DestroyWindow(AnyWindow(w, in));
      break;
    case 14: {
      const HWND hwnd = AnyWindow(w, in);
      ShowWindow(hwnd, static_cast<int>(in.Byte() % 13) - 1);
      break;
    }
    case 15: {
      const HWND hwnd = AnyWindow(w, in);
      UpdateWindow(hwnd);
      InvalidateRect(hwnd, nullptr, in.Byte() % 2);
      RECT r{};
      GetClientRect(hwnd, in.Byte() % 2 == 0 ? &r : nullptr);
      GetWindowRect(hwnd, &r);
      break;
    }
    case 16: {
      MSG msg{};
      MSG* out = in.Byte() < 250 ? &msg : nullptr;
      const HWND hwnd = in.Byte() < 200 ? nullptr : AnyWindow(w, in);
      const UINT first = in.Byte() % 3;
      const UINT last = in.Byte() % 3 == 0 ? 0 : in.Word();
      const UINT remove = in.Byte() % 2;
      PeekMessageA(out, hwnd, first, last, remove);
      break;
    }
    case 17: {
      const HWND hwnd = AnyWindow(w, in);
      const UINT message = in.Pick(kMessages);
      const WPARAM wParam = in.Byte() % 2 == 0 ? VK_F4 : in.Word();
      const auto lParam = static_cast<LPARAM>(static_cast<std::int32_t>(in.Word()));
      const MSG msg{hwnd, message, wParam, lParam, 0, POINT{0, 0}};
      TranslateMessage(in.Byte() < 250 ? &msg : nullptr);
      DispatchMessageA(in.Byte() < 250 ? &msg : nullptr);
      break;
    }
    case 18: {
      const HWND hwnd = AnyWindow(w, in);
      const UINT message = in.Pick(kMessages);
      SendMessageA(hwnd, message, in.Byte() % 2 == 0 ? SC_CLOSE : in.Word(), 0);
      break;
    }
    case 19: {
      const HWND hwnd = AnyWindow(w, in);
      const UINT message = in.Pick(kMessages);
      PostMessageA(hwnd, message, in.Word(), 0);
      break;
    }
    case 20: {
      const HWND hwnd = AnyWindow(w, in);
      const UINT message = in.Pick(kMessages);
      const WPARAM wParam = in.Word();
      DefWindowProcA(hwnd, message, wParam, static_cast<LPARAM>(in.Word()));
      break;
    }
    case 21:
      PostQuitMessage(static_cast<int>(in.Word()));
      break;
    case 22:  // a hostile client's made-up events, a few at a time (or the compositor's)
      if (const fuzz::HostileCompositor* compositor = Compositor(); compositor != nullptr) {
        TellCompositor(*compositor, in);
        break;
      }
      for (int i = in.Byte() % 4; i >= 0; --i) {
        MadeUpEvent(w, in);
      }
      break;
    case 23:  // a hostile client's changes on the server (or the compositor's commands)
      if (const fuzz::HostileCompositor* compositor = Compositor(); compositor != nullptr) {
        TellCompositor(*compositor, in);
        break;
      }
      ChangeOnServer(w, in);
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool trace = std::getenv("FUZZ_TRACE") != nullptr;
  Compositor();  // before the layer connects
  World w;
  Input in(data, size);
  for (int steps = 0; in.More() && steps < 200; ++steps) {
    if (trace) {  // for tests/fuzz/make_seeds.py, which places each call of a seed
      std::fprintf(stderr, "step %d at %zu: op %d windows %zu devices %zu surfaces %zu\n", steps, in.At(),
                   in.Peek() % 24, w.windows.size(), w.devices.size(), w.surfaces.size());
    }
    Step(w, in);
    // Windows destroyed by default handling are no longer counted as live.
    int live = 0;
    for (HWND hwnd : w.windows) {
      live += IsWindow(hwnd) ? 1 : 0;
    }
    w.live = live;
    // The compositor breaks the connection only for a protocol error of the
    // layer's (it is strict as real ones are), and libwayland only when the
    // layer wrote more than its buffer holds: either is a fault.
    Check(Compositor() == nullptr || !wayland::Lost(),
          "the connection to the compositor broke while it is still there");
  }

  // Give everything back: the last references must end every object.
  for (IDirect3DSurface9* surface : w.surfaces) {
    surface->Release();
  }
  for (IDirect3DDevice9* device : w.devices) {
    device->Release();
  }
  for (IDirect3D9* d3d : w.d3d) {
    Check(d3d->AddRef() == 2, "a Direct3D object outlived by a device");
    d3d->Release();
    Check(d3d->Release() == 0, "Direct3D object's last release");
  }
  for (HWND hwnd : w.windows) {
    DestroyWindow(hwnd);
  }
  for (const char* name : kClassNames) {
    UnregisterClassA(name, GetModuleHandleA(nullptr));
    UnregisterClassA(name, kOtherInstance);
  }
  Drain();
  return 0;
}
