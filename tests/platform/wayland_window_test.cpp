// The window layer on Wayland, under the fuzz target's hostile compositor
// (one for the whole process; each test runs in its own process under
// CTest): who draws a window's frame, asked by its style, and frames that
// attach nothing to a surface whose configure has not come, and keys as the
// compositor's keymap makes them.
#include <gtest/gtest.h>

#include <d3d9.h>
#include <windows.h>

#include <linux/input-event-codes.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fuzz/hostile_compositor.h"
#include "platform/huge_sizes.h"
#include "platform/window_device.h"
#include "support/child_process.h"
#include "win32/video.h"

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
      {3, KEY_CAPSLOCK, VK_ESCAPE, 0x3A}, {3, KEY_ESC, VK_CAPITAL, 0x01},      {3, KEY_A, 'A', 0x1E},
      {0, KEY_ESC, VK_ESCAPE, 0x01},      {0, KEY_CAPSLOCK, VK_CAPITAL, 0x3A},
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

// ---- the compositor's events as a window takes them ------------------------

// A Wayland window's keys, sizes, pings and close requests, each told to
// the hostile compositor and taken from the message queue.
class WaylandEventsTest : public WaylandWindowTest {
 protected:
  // A window shown, whose keyboard the compositor has and has focused.
  HWND MakeFocused(int width = 200, int height = 150) {
    const HWND window = Make(WS_POPUP | WS_VISIBLE, width, height);
    if (window == nullptr) {
      return nullptr;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    MSG msg;
    while (Report()["keyboards"] == 0 && std::chrono::steady_clock::now() < end) {
      PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
    fuzz::Tell(*compositor, fuzz::Command::Focus, 0);
    return window;
  }

  // Takes messages, dispatching none (a close request stays a request),
  // until `want` holds of one (5 s at most); false if none came.
  bool TakeUntil(const std::function<bool(const MSG&)>& want, MSG* found = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      MSG msg{};
      if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && want(msg)) {
        if (found != nullptr) {
          *found = msg;
        }
        return true;
      }
    }
    return false;
  }

  // The physical key `code` pressed and released: its key-down message.
  MSG Press(std::uint8_t code) {
    for (const std::uint8_t state : {1, 0}) {
      const std::uint8_t key[fuzz::kCommandBytes] = {static_cast<std::uint8_t>(fuzz::Command::Key), 0, code, state};
      fuzz::Tell(*compositor, key, 1);
    }
    MSG down{};
    EXPECT_TRUE(TakeUntil([](const MSG& m) { return m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN; }, &down))
        << "no key came";
    EXPECT_TRUE(TakeUntil([](const MSG& m) { return m.message == WM_KEYUP || m.message == WM_SYSKEYUP; }))
        << "no key release came";
    return down;
  }

  // The compositor pings, and the layer answers within the messages read
  // (5 s at most): true when the pong names the newest ping.
  bool PingAnswered() {
    fuzz::Tell(*compositor, fuzz::Command::Ping);
    const long ping = Report()["last_ping"];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    auto report = Report();
    while (report["last_pong"] != ping && !report.empty() && std::chrono::steady_clock::now() < end) {
      MSG msg;
      PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
      report = Report();
    }
    return ping != 0 && report["last_pong"] == ping;
  }

  // The width and height of the next frame the compositor takes, and
  // whether all of it is white (what Frame() draws).
  struct Picture {
    int width = 0, height = 0;
    bool white = false;
  };
  Picture NextFrame() {
    const long commits = Report()["commits"];
    std::remove((compositor->runtimeDir + "/frame.ppm").c_str());
    fuzz::Report(*compositor, true);
    FramesUntilCommitted(commits);
    Report();  // the picture written before it
    std::ifstream in(compositor->runtimeDir + "/frame.ppm", std::ios::binary);
    std::string magic;
    int depth = 0;
    Picture picture;
    if (!(in >> magic >> picture.width >> picture.height >> depth) || magic != "P6") {
      return {};
    }
    in.get();
    // Read at once, not a byte at a time: a frame may have 8192 x 8192 pixels.
    std::string pixels(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 3, '\0');
    in.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    picture.white = in.gcount() == static_cast<std::streamsize>(pixels.size()) && in.peek() == EOF &&
                    pixels.find_first_not_of('\xFF') == std::string::npos;
    return picture;
  }
};

// A keymap whose stated size is larger than its file is refused, and the
// keymap before it stays: mapping the missing end and reading it would
// fault. The swapped keymap goes first, so that the physical Escape key
// (code 1) tells which keymap the layer has.
TEST_F(WaylandEventsTest, AKeymapLargerThanItsFileIsRefused) {
  const HWND window = MakeFocused();
  ASSERT_NE(window, nullptr);
  const struct {
    const char* name;
    std::uint8_t kind;  // the Keymap command's option
    std::uint32_t stated;
  } cases[] = {
      {"the whole keymap in a file of its first page", 6, 0},
      {"a megabyte stated", 2, 1u << 20},
      {"64 megabytes stated", 2, 64u << 20},
      {"4 gigabytes stated", 2, 0xFFFFFFF0u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fuzz::Tell(*compositor, fuzz::Command::Keymap, 3);
    EXPECT_EQ(Press(KEY_ESC).wParam, static_cast<WPARAM>(VK_CAPITAL));
    fuzz::Tell(*compositor, fuzz::Command::Keymap, c.kind, c.stated);
    EXPECT_EQ(Press(KEY_ESC).wParam, static_cast<WPARAM>(VK_CAPITAL)) << "the keymap was taken";
    EXPECT_EQ(Press(KEY_CAPSLOCK).wParam, static_cast<WPARAM>(VK_ESCAPE));
  }
  fuzz::Tell(*compositor, fuzz::Command::Keymap, 0);
  EXPECT_EQ(Press(KEY_ESC).wParam, static_cast<WPARAM>(VK_ESCAPE));
  EXPECT_EQ(Report()["errors"], 0);
  EXPECT_NE(DestroyWindow(window), FALSE);
}

// A configure of 0 x 0 (the first one of weston's desktop shell, GNOME's and
// KDE's) leaves the window its own size, and frames show in it at that
// size; one with a size gives the window that size, which a 0 x 0 one after
// it keeps. The compositor's first configure is 0 x 0.
TEST_F(WaylandEventsTest, AConfigureOfNoSizeLeavesTheWindowItsOwn) {
  const HWND window = Make(WS_POPUP | WS_VISIBLE, 200, 150);
  ASSERT_NE(window, nullptr);
  ASSERT_NO_FATAL_FAILURE(device.Make(window, 200, 150));
  struct Case {
    const char* name;
    bool configure;              // a Configure command, else the first configure alone
    std::uint8_t width, height;  // eighths of the size asked (0: none)
    int expectedWidth, expectedHeight;
  };
  const Case cases[] = {
      {"the first configure, 0 x 0", false, 0, 0, 200, 150},
      {"another 0 x 0", true, 0, 0, 200, 150},
      {"320 x 240", true, 40, 30, 320, 240},
      {"0 x 0 after it", true, 0, 0, 320, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.configure) {
      fuzz::Tell(*compositor, fuzz::Command::Configure, 0, c.width | (c.height << 8));
    }
    const Picture picture = NextFrame();
    ASSERT_EQ(picture.width, c.expectedWidth);
    ASSERT_EQ(picture.height, c.expectedHeight);
    EXPECT_TRUE(picture.white) << "not the frame drawn";
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right - client.left, c.expectedWidth);
    EXPECT_EQ(client.bottom - client.top, c.expectedHeight);
  }
  EXPECT_EQ(Report()["errors"], 0);
  device.Release();
}

// A window asked at creation for a side larger than a frame may have is
// made with the largest side frames may have, 8192, and its frames come to
// the compositor at that size; 8192 itself is made as asked. The
// compositor's first configure (0 x 0) leaves the window its own size.
TEST_F(WaylandEventsTest, AWindowAskedHugeAtCreationIsMadeAtTheLargestSideAndShowsItsFrames) {
  for (const test::HugeSize& c : test::kHugeSizes) {
    SCOPED_TRACE(c.name);
    const HWND window = Make(WS_POPUP | WS_VISIBLE, c.width, c.height);
    ASSERT_NE(window, nullptr);
    ASSERT_NO_FATAL_FAILURE(device.Make(window, 64, 64));
    const Picture picture = NextFrame();
    EXPECT_EQ(picture.width, c.madeWidth);
    EXPECT_EQ(picture.height, c.madeHeight);
    EXPECT_TRUE(picture.white) << "not the frame drawn";
    EXPECT_EQ(Report()["errors"], 0);
    device.Release();
    EXPECT_NE(DestroyWindow(window), FALSE);
  }
}

// Hidden and shown again, with the compositor configuring the window each
// time it is shown: no frame is committed while it is hidden, frames come
// back once it shows, and no request breaks the protocol.
TEST_F(WaylandEventsTest, HiddenAndShownAgainShowsFramesAgain) {
  const HWND window = Make(WS_POPUP | WS_VISIBLE, 200, 150);
  ASSERT_NE(window, nullptr);
  ASSERT_NO_FATAL_FAILURE(device.Make(window, 200, 150));
  long commits = FramesUntilCommitted(0)["commits"];
  ASSERT_GT(commits, 0) << "no frame committed";
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    ShowWindow(window, SW_HIDE);
    for (int i = 0; i < 5; ++i) {
      Frame();
    }
    auto report = Report();
    EXPECT_EQ(report["commits"], commits) << "frames committed while hidden";
    ShowWindow(window, SW_SHOW);
    report = FramesUntilCommitted(commits);
    ASSERT_EQ(report["errors"], 0);
    ASSERT_GT(report["commits"], commits) << "no frame once shown again";
    commits = report["commits"];
  }
  device.Release();
}

// The compositor's ping is answered with its serial, by a window that only
// reads its messages, as by one that draws frames; and every one of a
// series is answered (the newest last).
TEST_F(WaylandEventsTest, PingsAreAnswered) {
  const HWND window = Make(WS_POPUP | WS_VISIBLE, 200, 150);
  ASSERT_NE(window, nullptr);
  for (int ping = 0; ping < 3; ++ping) {
    EXPECT_TRUE(PingAnswered()) << "ping " << ping << " of a window reading messages";
  }
  ASSERT_NO_FATAL_FAILURE(device.Make(window, 200, 150));
  FramesUntilCommitted(0);
  fuzz::Tell(*compositor, fuzz::Command::Ping);
  const long ping = Report()["last_ping"];
  auto report = Report();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (report["last_pong"] != ping && std::chrono::steady_clock::now() < end) {
    Frame();
    report = Report();
  }
  EXPECT_EQ(report["last_pong"], ping) << "the ping of a window drawing frames";
  EXPECT_EQ(report["errors"], 0);
  device.Release();
}

// A hang of the window layer ends the test's process with a line of its
// own, rather than the whole run's time limit.
extern "C" void OnHang(int) {
  static const char kLine[] = "the window layer hangs\n";
  [[maybe_unused]] const ssize_t written = write(2, kLine, sizeof kLine - 1);
  _exit(1);
}

// A program that keeps its window after a close request (the compositor's,
// or a close signal's, which stands until the program ends) still reads
// the compositor's events: its pings are answered and its keys come. A
// read of the connection begun and left unfinished (the close signal's
// descriptor woke the wait, and only a timeout ends a begun read) would
// hang the next read.
//
// Each case in a process of its own (the test's makes no connection): a
// close signal stands until the process ends, and the window is destroyed
// by that end.
TEST_F(WaylandEventsTest, AfterACloseRequestTheCompositorsEventsAreStillRead) {
  struct sigaction hang = {};
  hang.sa_handler = OnHang;
  sigaction(SIGALRM, &hang, nullptr);
  const struct {
    const char* name;
    std::function<void()> request;
    bool signal;
  } cases[] = {
      {"the compositor's close request", [] { fuzz::Tell(*compositor, fuzz::Command::Close); }, false},
      {"a close signal", [] { raise(SIGTERM); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before's connection gone from the compositor, its keyboard
    // with it, so that the focus is given to this case's keyboard.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Report()["keyboards"] != 0 && std::chrono::steady_clock::now() < end) {
    }
    const auto checks = [this, &c] {
      const HWND window = MakeFocused();
      ASSERT_NE(window, nullptr);
      alarm(20);
      c.request();
      ASSERT_TRUE(TakeUntil([window](const MSG& m) { return m.message == WM_CLOSE && m.hwnd == window; }))
          << "no close request came";
      for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(PingAnswered()) << "round " << round;
        EXPECT_EQ(Press(KEY_A).wParam, static_cast<WPARAM>('A')) << "round " << round;
      }
      alarm(0);
      EXPECT_EQ(Report()["errors"], 0);
      if (!c.signal) {
        EXPECT_NE(DestroyWindow(window), FALSE);
      }
    };
    EXPECT_TRUE(test::InChildProcess(checks));
  }
}

// TranslateMessage makes letters by Shift and Caps Lock as the compositor's
// modifiers say: either alone upper case, both lower case.
TEST_F(WaylandEventsTest, LettersFollowShiftAndCapsLock) {
  const HWND window = MakeFocused();
  ASSERT_NE(window, nullptr);
  struct Case {
    const char* name;
    std::uint8_t depressed, locked;
    WPARAM character;
  };
  // The usual keymap's Shift and Lock are its modifiers 0 and 1.
  constexpr std::uint8_t kShift = 1 << 0, kCapsLock = 1 << 1;
  const Case cases[] = {
      {"none", 0, 0, 'a'},
      {"Shift", kShift, 0, 'A'},
      {"Caps Lock", 0, kCapsLock, 'A'},
      {"Caps Lock and Shift", kShift, kCapsLock, 'a'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint8_t modifiers[fuzz::kCommandBytes] = {static_cast<std::uint8_t>(fuzz::Command::Modifiers),
                                                         c.depressed, 0, c.locked};
    fuzz::Tell(*compositor, modifiers, 1);
    const MSG down = Press(KEY_A);
    ASSERT_EQ(down.wParam, static_cast<WPARAM>('A'));
    ASSERT_NE(TranslateMessage(&down), FALSE);
    MSG character{};
    ASSERT_TRUE(TakeUntil([](const MSG& m) { return m.message == WM_CHAR; }, &character));
    EXPECT_EQ(character.wParam, c.character);
  }
  EXPECT_NE(DestroyWindow(window), FALSE);
}

// The seat's keyboard goes with the connection it came from: the window
// layer shut down (as at the program's exit) and the compositor reached
// again, the new window takes the new connection's keyboard, and its keys
// come.
TEST_F(WaylandEventsTest, AConnectionMadeAgainTakesItsOwnKeyboard) {
  for (const char* connection : {"the first connection", "the connection made again"}) {
    SCOPED_TRACE(connection);
    const HWND window = MakeFocused();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Press(KEY_A).wParam, static_cast<WPARAM>('A'));
    EXPECT_NE(DestroyWindow(window), FALSE);
    win32::ShutDown();
  }
}

}  // namespace
