// A libFuzzer target for the platform layer used as a library: it reads
// its input as a sequence of calls into the window layer and the Direct3D
// runtime with arbitrary arguments (rectangles, indices, formats, flags,
// handles, null pointers where the platform allows them), and checks that
// nothing crashes or writes outside a surface (the sanitizers), that every
// reference count it can see follows its own count of references, and that
// every failure is one of the documented results. Runs in an X server
// (tests/fuzz/run.sh starts one); each input starts and ends with nothing
// held.
#include <d3d9.h>
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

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
void Step(World& w, Input& in) {
  switch (in.Byte() % 22) {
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
      const int width = static_cast<int>((in.Byte() + 32u) % 100u) - 2;
      const int height = static_cast<int>((in.Byte() + 32u) % 100u) - 2;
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
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool trace = std::getenv("FUZZ_TRACE") != nullptr;
  World w;
  Input in(data, size);
  for (int steps = 0; in.More() && steps < 200; ++steps) {
    if (trace) {  // for tests/fuzz/make_seeds.py, which places each call of a seed
      std::fprintf(stderr, "step %d at %zu: op %d windows %zu devices %zu surfaces %zu\n", steps, in.At(),
                   in.Peek() % 22, w.windows.size(), w.devices.size(), w.surfaces.size());
    }
    Step(w, in);
    // Windows destroyed by default handling are no longer counted as live.
    int live = 0;
    for (HWND hwnd : w.windows) {
      live += IsWindow(hwnd) ? 1 : 0;
    }
    w.live = live;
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
