// The end of WinMain's run, with the scripted window manager and a scripted
// adapter whose device records every present and every release in the same
// log: the device goes first, then the Direct3D object, once each, after the
// last frame and before the class is unregistered.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "display/display_device.h"
#include "hill/hill_image.h"
#include "hill/random.h"
#include "support/fake_user32.h"
#include "support/memory_windows/memory_window.h"
#include "support/scripted_direct3d.h"
#include "support/system_globals.h"

namespace {

using test::Message;
using Log = std::vector<std::string>;

class ShellReleaseTest : public testing::Test {
 protected:
  test::SystemGlobals globals;  // first made, last gone
  void SetUp() override {
    test::fakeUser32 = &user32;
    test::scripted = &adapter;
    test::createFails = false;
    adapter.modes = {D3DDISPLAYMODE{800, 600, 60, D3DFMT_X8R8G8B8}};
    adapter.releaseLog = &user32.log;
    adapter.device.releaseLog = &user32.log;
    adapter.device.presentLog = &user32.log;
  }
  void TearDown() override {
    test::fakeUser32 = nullptr;
    test::scripted = nullptr;
  }

  // The log from the first frame on.
  Log Run() {
    char commandLine[] = "";
    EXPECT_EQ(WinMain(reinterpret_cast<HINSTANCE>(0x400000), nullptr, commandLine, SW_SHOWDEFAULT), 0);
    const auto first = std::find(user32.log.begin(), user32.log.end(), "UpdateWindow(window)");
    return first == user32.log.end() ? Log{} : Log(first + 1, user32.log.end());
  }

  test::FakeUser32 user32;
  test::ScriptedDirect3D adapter;
};

TEST_F(ShellReleaseTest, DeviceThenDirect3DAfterTheLastFrameBeforeUnregistering) {
  user32.turns = {std::nullopt, std::nullopt, Message(test::kMainWindow, WM_KEYDOWN, VK_ESCAPE)};
  EXPECT_EQ(Run(), (Log{"frame", "frame", "TranslateMessage(0x100)", "DispatchMessageA(0x100)", "PostQuitMessage(0)",
                        "WM_QUIT removed", "TranslateMessage(0x12)", "DispatchMessageA(0x12)", "device", "direct3D",
                        "UnregisterClassA(MY_WINDOWS_CLASS, 0x400000)"}));
  EXPECT_EQ(adapter.device.references, 0);
  EXPECT_EQ(adapter.references, 0);
}

TEST_F(ShellReleaseTest, WithoutADeviceOnlyTheDirect3DObjectIsReleased) {
  adapter.modes = {D3DDISPLAYMODE{800, 600, 75, D3DFMT_X8R8G8B8}};
  user32.turns = {std::nullopt, Message(test::kMainWindow, WM_CLOSE)};
  EXPECT_EQ(Run(), (Log{"TranslateMessage(0x10)", "DispatchMessageA(0x10)", "PostQuitMessage(0)", "WM_QUIT removed",
                        "TranslateMessage(0x12)", "DispatchMessageA(0x12)", "direct3D",
                        "UnregisterClassA(MY_WINDOWS_CLASS, 0x400000)"}));
  EXPECT_EQ(adapter.references, 0);
}

}  // namespace
