// Frames presented into real windows of every kind of screen the window
// layer converts for, read back from the window at the visual's own
// precision: 15, 16, 24 and 30 bits of depth, a 32-bit visual on a 24-bit
// screen, plain image puts at an odd width, and a window larger than one
// request, whose frame goes in several.
//
// The window layer connects once a process: each case starts its own
// server and runs in a process of its own (as CTest runs every test).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <d3d9.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/window_device.h"
#include "support/x_server.h"
#include "win32/video.h"

namespace {

struct ScreenCase {
  const char* name;
  test::ServerOptions server;
  int width, height;        // the window's and the back buffer's
  bool argbVisual = false;  // the window on the 32-bit visual of a 24-bit screen
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

// A colour of 8 bits a channel as the visual stores it: each channel in its
// mask's place, its top bits where the mask is narrower, its bits repeated
// where it is wider (so that 255 is the mask's every bit); the bits of no
// channel (a 32-bit visual's alpha) all set.
std::uint32_t Stored(std::uint32_t xrgb, const test::RawImage& image) {
  const auto place = [](std::uint32_t value, unsigned long mask) {
    if (mask == 0) {
      return 0u;
    }
    int shift = 0;
    int bits = 0;
    while ((mask >> shift & 1u) == 0) {
      ++shift;
    }
    while (shift + bits < 32 && (mask >> (shift + bits) & 1u) != 0) {
      ++bits;
    }
    std::uint64_t wide = 0;
    for (int have = 0; have < bits; have += 8) {
      wide = wide << 8 | value;
    }
    const int total = ((bits + 7) / 8) * 8;
    return static_cast<std::uint32_t>((wide >> (total - bits)) << shift);
  };
  const std::uint64_t all = image.depth >= 32 ? 0xFFFFFFFFu : (1ull << image.depth) - 1;
  const auto rgb = image.redMask | image.greenMask | image.blueMask;
  return static_cast<std::uint32_t>(all & ~rgb) | place(xrgb >> 16 & 0xFF, image.redMask) |
         place(xrgb >> 8 & 0xFF, image.greenMask) | place(xrgb & 0xFF, image.blueMask);
}

// The layer's connection can be made once a process.
bool connectedBefore = false;

LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

class ScreenTest : public testing::TestWithParam<ScreenCase> {
 protected:
  void SetUp() override {
    if (connectedBefore) {
      GTEST_SKIP() << "each case needs a process of its own (as CTest runs them)";
    }
    connectedBefore = true;
    server = std::make_unique<test::VirtualX>(GetParam().server);
    ASSERT_TRUE(server->ok()) << "Xvfb did not start";
    setenv("DISPLAY", server->display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    x = std::make_unique<test::XClient>(server->display());
    ASSERT_TRUE(x->ok());
    if (GetParam().argbVisual) {
      Display* display = XOpenDisplay(server->display().c_str());
      ASSERT_NE(display, nullptr);
      XVisualInfo info;
      ASSERT_NE(XMatchVisualInfo(display, DefaultScreen(display), 32, TrueColor, &info), 0) << "no 32-bit visual";
      setenv("SDL_VIDEO_X11_VISUALID", std::to_string(info.visualid).c_str(), 1);
      XCloseDisplay(display);
    }
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(static_cast<void*>(GetStockObject(BLACK_BRUSH)));
    wc.lpszClassName = "SCREEN_TEST";
    ASSERT_NE(RegisterClassExA(&wc), 0);
    const auto [name, options, width, height, argb] = GetParam();
    window = CreateWindowExA(0, "SCREEN_TEST", "frames", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr,
                             wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_NO_FATAL_FAILURE(direct3D.Make(window, width, height));
    xwindow = x->FindWindow("frames", std::chrono::seconds(5));
    ASSERT_NE(xwindow, 0u);
  }

  void TearDown() override {
    direct3D.Release();
    if (window != nullptr) {
      DestroyWindow(window);
    }
    win32::ShutDown();
    x.reset();
    server.reset();
  }

  std::unique_ptr<test::VirtualX> server;
  std::unique_ptr<test::XClient> x;
  HWND window = nullptr;
  test::WindowDevice direct3D;
  IDirect3DDevice9*& device = direct3D.device;
  IDirect3DSurface9*& backBuffer = direct3D.backBuffer;
  unsigned long xwindow = 0;
};

// Pure and mixed colours side by side, on a ground that is none of them,
// with the last column and the last row of their own: every pixel of the
// window read back is the frame's, as the visual stores it.
TEST_P(ScreenTest, EveryPixelOfAColouredFrameAtTheVisualsPrecision) {
  const int width = GetParam().width;
  const int height = GetParam().height;
  struct Fill {
    RECT area;
    D3DCOLOR colour;
  };
  const std::vector<Fill> fills = {
      {{0, 0, 8, 8}, 0xFFFF0000u},
      {{8, 0, 16, 8}, 0xFF00FF00u},
      {{16, 0, 24, 8}, 0xFF0000FFu},
      {{24, 0, 32, 8}, 0xFFFFFFFFu},
      {{32, 0, 40, 8}, 0xFF000000u},
      {{40, 0, 48, 8}, 0xFF8040C0u},
      // The byte a frame does not use, 0x00 or anything but 0xFF: every
      // pixel of a 32-bit visual is opaque all the same.
      {{48, 0, 56, 8}, 0x00FF8000u},
      {{56, 0, 64, 8}, 0x7F00FF80u},
      {{64, 0, 72, 8}, 0x00000000u},
      {{width - 1, 0, width, height}, 0xFF01FE7Fu},
      {{0, height - 1, width - 1, height}, 0xFFC08001u},
      {{width / 2, height / 2, width / 2 + 3, height / 2 + 1}, 0xFF7F8081u},
  };
  constexpr D3DCOLOR kGround = 0xFF123456u;
  std::vector<std::uint32_t> expected(static_cast<std::size_t>(width * height), kGround & 0xFFFFFFu);
  for (const Fill& f : fills) {
    for (LONG y = f.area.top; y < f.area.bottom; ++y) {
      for (LONG x = f.area.left; x < f.area.right; ++x) {
        expected[static_cast<std::size_t>(y * width + x)] = f.colour & 0xFFFFFFu;
      }
    }
  }
  std::optional<test::RawImage> image;
  int wrong = -1;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (wrong != 0 && std::chrono::steady_clock::now() < end) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageA(&m);
    }
    device->Clear(0, nullptr, D3DCLEAR_TARGET, kGround, 1.0f, 0);
    for (const Fill& f : fills) {
      device->ColorFill(backBuffer, &f.area, f.colour);
    }
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    image = x->GrabRaw(xwindow);
    if (!image || image->width != width || image->height != height) {
      continue;
    }
    wrong = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        wrong += image->At(x, y) != Stored(expected[static_cast<std::size_t>(y * width + x)], *image) ? 1 : 0;
      }
    }
  }
  ASSERT_TRUE(image.has_value()) << "the window could not be read";
  // The window's depth: the 32-bit visual's, else the screen's own (the
  // last number of its "WxHxD").
  const std::string& screen = GetParam().server.screen;
  const int screenDepth = std::stoi(screen.substr(screen.rfind('x') + 1));
  EXPECT_EQ(image->depth, GetParam().argbVisual ? 32 : screenDepth);
  ASSERT_EQ(wrong, 0) << "of " << width * height << " pixels; at (0, 0) " << std::hex << image->At(0, 0) << " for "
                      << Stored(0xFF0000u, *image) << ", ground " << image->At(width / 4, height / 2) << " for "
                      << Stored(kGround & 0xFFFFFFu, *image);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ScreenTest,
    testing::Values(
        ScreenCase{"Depth15", {"640x480x15", {}, false}, 203, 61, false},
        ScreenCase{"Depth16", {"640x480x16", {}, false}, 203, 61, false},
        ScreenCase{"Depth24", {"640x480x24", {}, false}, 203, 61, false},
        ScreenCase{"Depth30", {"640x480x30", {}, false}, 203, 61, false},
        ScreenCase{"Visual32", {"640x480x24", {}, false}, 203, 61, true},
        // Plain puts (no MIT-SHM), two bytes a pixel at an odd width: rows padded to four bytes.
        ScreenCase{"PlainDepth16", {"640x480x16", {"-extension", "MIT-SHM"}, false}, 203, 61, false},
        // A frame larger than the largest request the server takes (BIG-REQUESTS's 16 MiB).
        ScreenCase{"PlainLargerThanARequest", {"4200x1200x24", {"-extension", "MIT-SHM"}, false}, 4096, 1100, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
