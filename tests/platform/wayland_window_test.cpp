// The window layer on Wayland, under the fuzz target's hostile compositor
// (one for the whole process; each test runs in its own process under
// CTest): who draws a window's frame, asked by its style, and frames that
// attach nothing to a surface whose configure has not come, and keys as the
// compositor's keymap makes them.
#include <gtest/gtest.h>

#include <d3d9.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>

#include "fuzz/hostile_compositor.h"
#include "platform/window_device.h"

namespace {

fuzz::HostileCompositor* compositor = nullptr;

class CompositorEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    compositor = new fuzz::HostileCompositor(fuzz::StartHostileCompositor(true));
    ASSERT_GT(compositor->pid, 0) << "the hostile compositor did not start";
    setenv("XDG_RUNTIME_DIR", compositor->runtimeDir.c_str(), 1);
    setenv("WAYLAND_DISPLAY", compositor->socket.c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
  }
};
const testing::Environment* const environment = testing::AddGlobalTestEnvironment(new CompositorEnvironment);

LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

class WaylandWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "WAYLAND_TEST";
    ASSERT_NE(RegisterClassExA(&wc), 0);
  }

  HWND Make(DWORD style, int width = 200, int height = 150) {
    return CreateWindowExA(0, "WAYLAND_TEST", "wayland test", style, 0, 0, width, height, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  }

  std::map<std::string, long> Report() {
    auto report = fuzz::Report(*compositor);
    EXPECT_FALSE(report.empty()) << "the compositor did not report";
    return report;
  }

  // Handles the messages that came, then presents a white frame.
  void Frame() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageA(&msg);
    }
    device.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
    device.device->Present(nullptr, nullptr, nullptr, nullptr);
  }

  // Frames until the compositor has taken more than `commits` of them (20 s at most).
  std::map<std::string, long> FramesUntilCommitted(long commits) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto report = Report();
    while (report["commits"] <= commits && !report.empty() && std::chrono::steady_clock::now() < end) {
      Frame();
      report = Report();
    }
    return report;
  }

  test::WindowDevice device;
};

// Where the compositor offers xdg-decoration, a borderless window (a pop-up
// without a caption) draws its own decorations, which are none; a window
// with a caption has the compositor's.
TEST_F(WaylandWindowTest, DecorationsAskedByTheStyle) {
  const struct {
    const char* name;
    DWORD style;
    long mode;  // ZXDG_TOPLEVEL_DECORATION_V1_MODE_*
  } cases[] = {
      {"borderless pop-up", WS_POPUP | WS_VISIBLE | WS_SYSMENU, 1},
      {"pop-up with a caption", WS_POPUP | WS_CAPTION | WS_VISIBLE, 2},
      {"overlapped window", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_VISIBLE, 2},
      {"hidden pop-up", WS_POPUP, 1},
  };
  long asked = Report()["decorations_asked"];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const HWND window = Make(c.style);
    ASSERT_NE(window, nullptr);
    const auto report = Report();
    EXPECT_EQ(report.at("decorations_asked"), asked + 1);
    EXPECT_EQ(report.at("decoration_mode"), c.mode);
    asked = report.at("decorations_asked");
    EXPECT_NE(DestroyWindow(window), FALSE);
  }
  EXPECT_EQ(Report()["errors"], 0);
}

// A window hidden and shown again whose configure does not come within the
// wait: its frames attach no buffer to the unconfigured surface (which a
// strict compositor ends the connection for), and once the configure comes
// they show again.
TEST_F(WaylandWindowTest, AReshownWindowAttachesNoBufferBeforeItsConfigure) {
  const HWND window = Make(WS_POPUP | WS_VISIBLE, 200, 150);
  ASSERT_NE(window, nullptr);
  ASSERT_NO_FATAL_FAILURE(device.Make(window, 200, 150));
  const long first = FramesUntilCommitted(0)["commits"];
  ASSERT_GT(first, 0) << "no frame committed";

  fuzz::Tell(*compositor, fuzz::Command::Withhold, 255);
  Report();
  ShowWindow(window, SW_HIDE);
  ShowWindow(window, SW_SHOW);  // waits for the configure, which does not come
  for (int i = 0; i < 5; ++i) {
    Frame();
  }
  auto report = Report();
  EXPECT_EQ(report["errors"], 0);
  EXPECT_EQ(report["commits"], first) << "frames committed to the unconfigured surface";

  fuzz::Tell(*compositor, fuzz::Command::Withhold, 0);
  fuzz::Tell(*compositor, fuzz::Command::Configure);
  report = FramesUntilCommitted(first);
  EXPECT_GT(report["commits"], first) << "no frame once the configure came";
  EXPECT_EQ(report["errors"], 0);
  device.Release();
}

// A key's virtual key is what the compositor's keymap makes of it, its scan
// code the physical key's: with Escape and Caps Lock swapped, the Caps Lock
// key (Linux code 58) is Escape and the Escape key (code 1) Caps Lock; with
// the usual keymap sent again while the window runs, they are as ever.
TEST_F(WaylandWindowTest, KeysAreWhatTheKeymapSaysScanCodesThePhysicalKey) {
  const HWND window = Make(WS_POPUP | WS_VISIBLE, 200, 150);
  ASSERT_NE(window, nullptr);
  // The focus once the compositor has the window's keyboard.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  MSG msg;
  while (Report()["keyboards"] == 0 && std::chrono::steady_clock::now() < end) {
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  }
  fuzz::Tell(*compositor, fuzz::Command::Focus, 0);
  struct Case {
    std::uint8_t keymap;  // the Keymap command's option
    std::uint8_t code;    // the physical key
    WPARAM virtualKey;
    std::uint32_t scan;
  };
  const Case cases[] = {
      {3, 58, VK_ESCAPE, 0x3A}, {3, 1, VK_CAPITAL, 0x01},  {3, 30, 'A', 0x1E},
      {0, 1, VK_ESCAPE, 0x01},  {0, 58, VK_CAPITAL, 0x3A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("keymap " + std::to_string(c.keymap) + ", code " + std::to_string(c.code));
    fuzz::Tell(*compositor, fuzz::Command::Keymap, c.keymap);
    const std::uint8_t press[fuzz::kCommandBytes] = {static_cast<std::uint8_t>(fuzz::Command::Key), 0, c.code, 1};
    const std::uint8_t release[fuzz::kCommandBytes] = {static_cast<std::uint8_t>(fuzz::Command::Key), 0, c.code, 0};
    fuzz::Tell(*compositor, press, 1);
    fuzz::Tell(*compositor, release, 1);
    Report();  // every command before it done
    MSG down{}, up{};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((down.message == 0 || up.message == 0) && std::chrono::steady_clock::now() < end) {
      MSG msg;
      if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
          down = msg;
        } else if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) {
          up = msg;
        }
        DispatchMessageA(&msg);
      }
    }
    ASSERT_NE(down.message, 0u) << "no key came";
    ASSERT_NE(up.message, 0u) << "no key release came";
    EXPECT_EQ(down.wParam, c.virtualKey);
    EXPECT_EQ(up.wParam, c.virtualKey);
    EXPECT_EQ((static_cast<std::uint32_t>(down.lParam) >> 16) & 0x1FF, c.scan);
    EXPECT_EQ((static_cast<std::uint32_t>(up.lParam) >> 16) & 0x1FF, c.scan);
  }
  EXPECT_EQ(Report()["errors"], 0);
  EXPECT_NE(DestroyWindow(window), FALSE);
}

}  // namespace
