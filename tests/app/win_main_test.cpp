// The application shell against a scripted window manager and the real
// Direct3D runtime: the window procedure's table, and WinMain's whole run
// from class registration to the exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "display/display_device.h"
#include "hill/hill_image.h"
#include "hill/random.h"
#include "support/fake_user32.h"
#include "support/memory_windows/memory_window.h"
#include "support/system_globals.h"

namespace {

using test::Message;
using Log = std::vector<std::string>;

// The expected log entries spell this handle out as 0x400000, so a new value here has to be
// changed in those strings too.
const HINSTANCE kInstance = reinterpret_cast<HINSTANCE>(0x400000);

// Each test gets its own fake window manager. SetUp points the global test::fakeUser32 at it
// before any call is made, and TearDown clears the pointer before the member it points to is
// destroyed.
class ShellTest : public testing::Test {
 protected:
  // Members are built in the order they are declared and destroyed in reverse, so this one has to
  // stay above user32 to outlive it.
  test::SystemGlobals globals;  // first made, last gone
  void SetUp() override { test::fakeUser32 = &user32; }
  void TearDown() override { test::fakeUser32 = nullptr; }

  // Runs WinMain to its end on the turns scripted beforehand. The command line is an array because
  // WinMain takes a pointer to writable characters.
  int Run(int nCmdShow = SW_SHOWDEFAULT) {
    char commandLine[] = "";
    return WinMain(kInstance, nullptr, commandLine, nCmdShow);
  }

  // Dereferences the native window, so it is for tests whose run got as far as making one.
  int Frames() const { return test::PixelsOf(*user32.native).presents; }
  // Compares whole log entries, arguments included; a bare function name does not match a call
  // logged with its arguments.
  int Count(const std::string& call) const {
    return static_cast<int>(std::count(user32.log.begin(), user32.log.end(), call));
  }

  test::FakeUser32 user32;
};

// With both flags false the message is swallowed: the procedure returns 0, and neither the log nor
// the defaulted list gets an entry.
struct ProcCase {
  const char* name;
  UINT message;
  WPARAM wParam;
  bool quits;      // one PostQuitMessage(0)
  bool defaulted;  // handed to DefWindowProcA, whose result comes back
};

// The message is decided before its parameter: 0x1B is also VK_ESCAPE's value, yet as a WM_CHAR it
// goes to the default procedure and does not quit.
const ProcCase kProcCases[] = {
    {"EscapeQuits", WM_KEYDOWN, VK_ESCAPE, true, false},
    {"OtherKeyIsSwallowed", WM_KEYDOWN, 'A', false, false},
    {"ReturnIsSwallowed", WM_KEYDOWN, VK_RETURN, false, false},
    {"CloseQuits", WM_CLOSE, 0, true, false},
    {"DestroyQuits", WM_DESTROY, 0, true, false},
    {"KeyReleaseIsDefault", WM_KEYUP, VK_ESCAPE, false, true},
    {"CharacterIsDefault", WM_CHAR, 0x1B, false, true},
    {"SystemKeyIsDefault", WM_SYSKEYDOWN, VK_F4, false, true},
    {"SystemCommandIsDefault", WM_SYSCOMMAND, SC_CLOSE, false, true},
    {"PaintIsDefault", WM_PAINT, 0, false, true},
    {"CreateIsDefault", WM_NCCREATE, 0, false, true},
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in a failure
// instead of the struct's bytes.
void PrintTo(const ProcCase& c, std::ostream* os) { *os << c.name; }

class MainWindowProcTest : public ShellTest, public testing::WithParamInterface<ProcCase> {};

TEST_P(MainWindowProcTest, FollowsTheMessageTable) {
  const ProcCase& c = GetParam();
  const LRESULT result = MainWindowProc(reinterpret_cast<HWND>(0x10), c.message, c.wParam, 0x1234);
  EXPECT_EQ(result, c.defaulted ? user32.defaultResult : 0);
  EXPECT_EQ(user32.log, c.quits ? Log{"PostQuitMessage(0)"} : Log{});
  EXPECT_EQ(user32.defaulted, c.defaulted ? std::vector<UINT>{c.message} : std::vector<UINT>{});
}

// The names become parts of test names, so they must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Messages, MainWindowProcTest, testing::ValuesIn(kProcCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellTest, WholeRunFromRegistrationToExitCode) {
  // An empty turn is a look at the queue that finds nothing, which gives one frame: two frames
  // here, then Escape.
  user32.turns = {std::nullopt, std::nullopt, Message(test::kMainWindow, WM_KEYDOWN, VK_ESCAPE)};
  EXPECT_EQ(Run(SW_SHOWMINIMIZED), 0);
  // WM_QUIT (0x12) is itself translated and dispatched before the loop ends, so it shows up after
  // its removal just as the key message (0x100) does.
  EXPECT_EQ(user32.log, (Log{
                            "LoadIconA(0x400000, 107)",
                            "LoadIconA(0x400000, 107)",
                            "LoadCursorA(0x0, 32512)",
                            "GetStockObject(4)",
                            "RegisterClassExA",
                            "CreateWindowExA(0, MY_WINDOWS_CLASS, Direct3D (DX9) - Full Screen, 0x90080000, 0, 0, "
                            "800, 600, 0x0, 0x0, 0x400000, 0x0)",
                            "ShowWindow(window, 2)",
                            "UpdateWindow(window)",
                            "frame",
                            "frame",
                            "TranslateMessage(0x100)",
                            "DispatchMessageA(0x100)",
                            "PostQuitMessage(0)",
                            "WM_QUIT removed",
                            "TranslateMessage(0x12)",
                            "DispatchMessageA(0x12)",
                            "UnregisterClassA(MY_WINDOWS_CLASS, 0x400000)",
                        }));
  EXPECT_EQ(Frames(), 2);
  EXPECT_EQ(mainWindow, user32.window);

  const WNDCLASSEXA& c = user32.registered;
  EXPECT_EQ(c.cbSize, sizeof(WNDCLASSEXA));
  EXPECT_EQ(c.style, 3u);
  EXPECT_EQ(c.lpfnWndProc, &MainWindowProc);
  EXPECT_EQ(c.cbClsExtra, 0);
  EXPECT_EQ(c.cbWndExtra, 0);
  EXPECT_EQ(c.hInstance, kInstance);
  // Both LoadIconA calls in the log leave a null icon, and the class is registered all the same.
  EXPECT_EQ(c.hIcon, nullptr);
  EXPECT_EQ(c.hIconSm, nullptr);
  EXPECT_EQ(c.hCursor, reinterpret_cast<HCURSOR>(0xC0));
  EXPECT_EQ(c.hbrBackground, reinterpret_cast<HBRUSH>(0xB4));
  EXPECT_EQ(c.lpszMenuName, nullptr);
  EXPECT_EQ(user32.className, "MY_WINDOWS_CLASS");
}

TEST_F(ShellTest, FailedRegistrationEndsWithEFail) {
  user32.registerFails = true;
  EXPECT_EQ(Run(), E_FAIL);
  // As the last entry, this shows that neither a window creation nor an unregistration follows the
  // failure.
  EXPECT_EQ(user32.log.back(), "RegisterClassExA");
  EXPECT_EQ(user32.window, nullptr);
  EXPECT_EQ(direct3D, nullptr);
}

TEST_F(ShellTest, FailedWindowCreationEndsWithEFailAndKeepsTheClass) {
  user32.createFails = true;
  EXPECT_EQ(Run(), E_FAIL);
  // Only the start is compared, since the entry goes on with the call's arguments.
  EXPECT_TRUE(user32.log.back().starts_with("CreateWindowExA"));
  EXPECT_EQ(Count("UnregisterClassA(MY_WINDOWS_CLASS, 0x400000)"), 0);
  EXPECT_EQ(mainWindow, nullptr);
  EXPECT_EQ(direct3D, nullptr);
}

TEST_F(ShellTest, FramesOnlyOnTurnsThatFindNoMessage) {
  const MSG nothing = Message(test::kMainWindow, WM_NULL);
  // Seven turns, three of them empty: a turn that takes a message, even a WM_NULL, draws nothing,
  // so three frames result.
  user32.turns = {nothing,
                  std::nullopt,
                  nothing,
                  nothing,
                  std::nullopt,
                  std::nullopt,
                  Message(test::kMainWindow, WM_KEYDOWN, VK_ESCAPE)};
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Frames(), 3);
}

TEST_F(ShellTest, EscapeRepeatedAndCloseEndTheLoopOnce) {
  // Three Escapes and one close make four quit requests, the repeats counting like the first
  // press. The messages behind the first request are still handled, and a single WM_QUIT comes out
  // after them.
  user32.turns = {std::nullopt, Message(test::kMainWindow, WM_KEYDOWN, VK_ESCAPE),
                  Message(test::kMainWindow, WM_KEYDOWN, VK_ESCAPE, 0x40010001),  // auto-repeat
                  Message(test::kMainWindow, WM_CLOSE), Message(test::kMainWindow, WM_KEYDOWN, VK_ESCAPE, 0x40010001)};
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(user32.quitRequests, 4);
  EXPECT_EQ(Count("WM_QUIT removed"), 1);
  EXPECT_EQ(Frames(), 1);  // none after the quit request
  EXPECT_EQ(Count("UnregisterClassA(MY_WINDOWS_CLASS, 0x400000)"), 1);
}

TEST_F(ShellTest, OtherKeysChangeNothing) {
  user32.turns = {
      Message(test::kMainWindow, WM_KEYDOWN, 'A'),      Message(test::kMainWindow, WM_KEYDOWN, VK_SPACE), std::nullopt,
      Message(test::kMainWindow, WM_KEYUP, 'A'),        Message(test::kMainWindow, WM_CHAR, 'a'),         std::nullopt,
      Message(test::kMainWindow, WM_KEYDOWN, VK_ESCAPE)};
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(user32.quitRequests, 1);
  EXPECT_EQ(Frames(), 2);
  // The two key presses are missing because the window procedure swallows them; only the release
  // and the character reach the default procedure.
  EXPECT_EQ(user32.defaulted, (std::vector<UINT>{WM_KEYUP, WM_CHAR}));
}

TEST_F(ShellTest, ReleaseRunsEvenWhenTheLoopEndsBeforeAnyFrame) {
  // The close is the first turn, so no look at the queue comes up empty before the quit request
  // and no frame is drawn.
  user32.turns = {Message(test::kMainWindow, WM_CLOSE)};
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Frames(), 0);
  EXPECT_EQ(randomState, 1u);
  EXPECT_EQ(user32.log.back(), "UnregisterClassA(MY_WINDOWS_CLASS, 0x400000)");
}

}  // namespace
