// Conformance of the window layer, in a private X server: classes and
// resources, creation and its messages, show commands, the message queue
// with real key presses and close requests, default handling, handle
// checks, and frames presented into a real window.
#include <gtest/gtest.h>

#include <d3d9.h>
#include <dlfcn.h>
#include <module_resources.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <unistd.h>
#include <windows.h>
#include <xcb/shm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <thread>

#include "platform/huge_sizes.h"
#include "platform/keymap_requests.h"
#include "platform/window_device.h"
#include "support/child_process.h"
#include "support/key_presses.h"
#include "support/program_parameters.h"
#include "support/x_server.h"
#include "win32/command_line.h"
#include "win32/video.h"
#include "x11/connection.h"
#include "x11/window.h"

// Each System V segment the window layer asks the server to attach, as it
// stands at that moment: whether it exists, its key and its mode (where
// SHM_DEST says it is marked for removal). The layer's own call to libxcb
// comes here first.
struct SegmentAsked {
  bool exists = false;
  key_t key = 0;
  unsigned mode = 0;
};
std::vector<SegmentAsked> segmentsAsked;

extern "C" xcb_void_cookie_t xcb_shm_attach_checked(xcb_connection_t* c, xcb_shm_seg_t segment, std::uint32_t id,
                                                    std::uint8_t readOnly) {
  shmid_ds ds{};
  const bool exists = shmctl(static_cast<int>(id), IPC_STAT, &ds) == 0;
  segmentsAsked.push_back({exists, ds.shm_perm.__key, static_cast<unsigned>(ds.shm_perm.mode)});
  using Attach = xcb_void_cookie_t (*)(xcb_connection_t*, xcb_shm_seg_t, std::uint32_t, std::uint8_t);
  static const auto real = reinterpret_cast<Attach>(dlsym(RTLD_NEXT, "xcb_shm_attach_checked"));
  return real(c, segment, id, readOnly);
}

namespace {

// This test module's resources: two icons, as a resource compiler would
// leave them, and the window layer must find them by number. The wide one
// has two sizes, and a window shows both.
constexpr WORD kWideIcon = 7;
constexpr WORD kTallIcon = 9;
// Six pixels, row by row, for the 3 x 2 image. The image entry below holds only a pointer with a
// width and a height, so the count here has to stay width times height.
constexpr std::uint32_t kWidePixels[] = {0xFF000000u, 0xFFFFFFFFu, 0xFF808080u, 0xFF808080u, 0xFFFFFFFFu, 0xFF000000u};
constexpr std::uint32_t kWideLargePixels[] = {0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u,
                                              0xFFD0E0F0u, 0xFF010203u, 0xFF040506u, 0xFF070809u};
constexpr std::uint32_t kTallPixels[] = {0xFF000000u, 0xFFFFFFFFu, 0xFF808080u, 0xFF404040u};
// The order counts: the icon read back from the X window is expected to have the 3 x 2 image first
// and the 4 x 2 image second.
constexpr MODULE_ICON_IMAGE kWideImages[] = {{3, 2, kWidePixels}, {4, 2, kWideLargePixels}};
constexpr MODULE_ICON_IMAGE kTallImages[] = {{1, 4, kTallPixels}};
// The 2 is the number of images in kWideImages, and the 1 below that of kTallImages. Each has to
// follow its array when an image is added or taken away.
constexpr MODULE_RESOURCE kWide{RESOURCE_ICON, kWideIcon, 2, kWideImages};
constexpr MODULE_RESOURCE kTall{RESOURCE_ICON, kTallIcon, 1, kTallImages};
MODULE_RESOURCE_ENTRY(wideEntry, kWide);
MODULE_RESOURCE_ENTRY(tallEntry, kTall);

// One X server for the whole process (each test runs in its own process
// under CTest, so each gets its own server).
test::VirtualX* server = nullptr;

// Starts the server before the first test and stops it after the last. The tests reach it through
// the global pointer, which is null outside that span.
class XEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    server = new test::VirtualX();
    ASSERT_TRUE(server->ok()) << "Xvfb did not start";
    // The environment is set before any test makes a window, because the layer picks its display
    // from it. The two variables removed below could otherwise lead it to a Wayland session or
    // another video driver inherited from the user's shell.
    setenv("DISPLAY", server->display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
  }
  void TearDown() override {
    // The layer lets go of its connection while the server still runs; deleting the server first
    // would cut the connection under it.
    win32::ShutDown();  // what the start-up does at exit
    delete server;
    server = nullptr;
  }
};

// The variable exists for its initialiser: it registers the environment during static
// initialisation, before the tests are run. The framework takes ownership of the object and
// deletes it.
const auto* const environment = testing::AddGlobalTestEnvironment(new XEnvironment);

// Every message that reached RecordingProc, in order and for all windows alike. A posted message
// appears only once it is dispatched. Tests clear the list just before the step they want to
// check.
std::vector<UINT> received;
// When set, it answers in place of the default handling. The message is recorded first either way,
// so a refusal can be tested together with the messages that follow it.
std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> procOverride;

// Recording comes before handling, so messages sent from inside a handler stand after the one that
// caused them: a close command reads WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY.
LRESULT CALLBACK RecordingProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  received.push_back(message);
  if (procOverride) {
    return procOverride(hWnd, message, wParam, lParam);
  }
  return DefWindowProcA(hWnd, message, wParam, lParam);
}

// Gives each test a class name of its own, TEST_CLASS_1, TEST_CLASS_2 and so on, so that several
// tests run in one process do not meet each other's registrations.
int classCounter = 0;

// Registers a fresh class for each test and destroys what the test leaves behind. A window is
// destroyed at the end only if its handle is in `windows`: Create puts it there, and a test that
// calls CreateWindowExA itself has to add it.
class Win32Test : public testing::Test {
 protected:
  void SetUp() override {
    received.clear();
    procOverride = nullptr;
    instance = GetModuleHandleA(nullptr);
    className = "TEST_CLASS_" + std::to_string(++classCounter);
    WNDCLASSEXA wc = Class();
    ASSERT_NE(RegisterClassExA(&wc), 0);
  }
  // Windows go first, since a class cannot be unregistered while one of its windows exists. The
  // list may hold handles the test has already destroyed, and nulls from refused creations, hence
  // the IsWindow check.
  void TearDown() override {
    for (HWND w : windows) {
      if (IsWindow(w)) {
        DestroyWindow(w);
      }
    }
    UnregisterClassA(className.c_str(), instance);
    procOverride = nullptr;
    MSG msg;
    // Whatever is still queued is removed without being dispatched, so that the next test in the
    // same process starts from an empty queue.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  // A valid description, built anew at each call so that a test can spoil one field of its copy.
  // Its name points into `className`, which therefore must not change while the description is in
  // use.
  WNDCLASSEXA Class() {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = RecordingProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(kWideIcon));
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(static_cast<void*>(GetStockObject(BLACK_BRUSH)));
    wc.lpszClassName = className.c_str();
    return wc;
  }

  // The window's pixels once `shows` holds of them, or as they are after two
  // seconds: what the layer sent on its own connection reaches the screen in
  // the server's time, not before the test's next request.
  std::optional<test::Image> GrabWhen(unsigned long xw, const std::function<bool(const test::Image&)>& shows) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The result may be a picture that does not satisfy `shows`, or none at all, when time runs
    // out. Callers therefore check the image again, which also gives a failure that names the
    // wrong pixel or count.
    std::optional<test::Image> image = x->Grab(xw);
    // A window that could not be read is tried again like one with the wrong picture. Testing for
    // the image first keeps `shows` from being handed an empty optional.
    while ((!image || !shows(*image)) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      image = x->Grab(xw);
    }
    return image;
  }

  // The defaults suit tests that don't care about the window. A test that looks for the X window
  // gives its own title, because XWindow finds it by that alone. A failed creation is returned as
  // null and still listed.
  HWND Create(DWORD style = WS_POPUP | WS_VISIBLE | WS_SYSMENU, const char* title = "test window", int width = 320,
              int height = 240) {
    HWND w =
        CreateWindowExA(0, className.c_str(), title, style, 0, 0, width, height, nullptr, nullptr, instance, nullptr);
    windows.push_back(w);
    return w;
  }

  // Takes messages (dispatching them) until one satisfies `want`, for up to
  // two seconds of real time.
  bool PumpUntil(const std::function<bool(const MSG&)>& want, MSG* found = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
      MSG msg{};
      // Each message is taken off the queue. The one that matches is handed over without being
      // dispatched, so the caller decides whether it takes effect; that is how a close request can
      // be looked at while its window still exists. Those before it are handled as in a program's
      // own loop.
      if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (want(msg)) {
          if (found != nullptr) {
            *found = msg;
          }
          return true;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      } else {
        // A pause of a millisecond only when the queue is empty: waiting messages are worked
        // through at full speed, and an empty queue does not keep the processor busy.
        usleep(1000);
      }
    }
    return false;
  }

  // A window as the program makes its own: a visible 800 x 600 popup at
  // (0, 0), titled kProgramTitle.
  HWND CreateProgramWindow() { return Create(WS_POPUP | WS_VISIBLE | WS_SYSMENU, kProgramTitle, 800, 600); }
  // The window manager test spells this title out again in its expected properties, so the two
  // change together.
  static constexpr const char* kProgramTitle = "Direct3D (DX9) - Full Screen";

  // The X window behind the window titled `title` (0 if none shows), given
  // the keyboard focus when asked; `x` then looks at it.
  unsigned long XWindow(const char* title, bool focus = false) {
    // Connected at first need and kept for the rest of the test. A test that needs the client
    // before its window exists makes `x` itself, and this then uses that one.
    if (!x) {
      x = std::make_unique<test::XClient>(server->display());
    }
    const unsigned long xw = x->FindWindow(title, std::chrono::seconds(2));
    if (xw != 0 && focus) {
      // Keys sent by xdotool go to the window with the focus, so the keyboard tests ask for it
      // before they press anything.
      x->FocusByPointer(xw);
    }
    return xw;
  }

  // Runs xdotool in the private server's environment, so that its input goes there and not to the
  // desktop of whoever runs the tests. The tests take 0 as success.
  int Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::Run(argv, server->Env());
  }

  HINSTANCE instance = nullptr;
  std::string className;
  std::vector<HWND> windows;
  std::unique_ptr<test::XClient> x;
};

// ---- classes and resources -----------------------------------------------

TEST_F(Win32Test, RegisterClassRejectsBadDescriptions) {
  // Each change spoils one thing in a description that is otherwise valid. The two cases of a name
  // already taken rely on SetUp having registered it.
  struct Case {
    const char* name;
    std::function<void(WNDCLASSEXA&)> change;
  };
  const Case cases[] = {
      {"wrong size", [](WNDCLASSEXA& wc) { wc.cbSize = sizeof wc - 4; }},
      {"no procedure", [](WNDCLASSEXA& wc) { wc.lpfnWndProc = nullptr; }},
      {"no name", [](WNDCLASSEXA& wc) { wc.lpszClassName = nullptr; }},
      {"empty name", [](WNDCLASSEXA& wc) { wc.lpszClassName = ""; }},
      {"already registered", [](WNDCLASSEXA&) {}},
      {"already registered, other case",
       [this](WNDCLASSEXA& wc) {
         // The description holds only a pointer, and it is read after this lambda has returned, so
         // the lowered name has to outlive the call. TEST_CLASS_1 becomes test_class_1, which must
         // count as the same class.
         static std::string lower;
         lower = className;
         for (char& c : lower) {
           c = static_cast<char>(std::tolower(c));
         }
         wc.lpszClassName = lower.c_str();
       }},
  };
  for (const Case& c : cases) {
    WNDCLASSEXA wc = Class();
    c.change(wc);
    EXPECT_EQ(RegisterClassExA(&wc), 0) << c.name;
  }
  EXPECT_EQ(RegisterClassExA(nullptr), 0);

  // The same name for another instance is another class.
  WNDCLASSEXA other = Class();
  // Any value unlike the module's own will do, since the instance serves here as part of the
  // class's identity. This class is removed again below because TearDown unregisters the name only
  // for `instance`.
  other.hInstance = reinterpret_cast<HINSTANCE>(0x1234);
  EXPECT_NE(RegisterClassExA(&other), 0);
  EXPECT_TRUE(UnregisterClassA(className.c_str(), other.hInstance));
}

TEST_F(Win32Test, UnregisterFailsWhileAWindowOfTheClassExists) {
  HWND w = Create();
  ASSERT_NE(w, nullptr);
  // The refusal must also leave the class as it was: the same call succeeds once the window is
  // gone.
  EXPECT_FALSE(UnregisterClassA(className.c_str(), instance));
  EXPECT_TRUE(DestroyWindow(w));
  EXPECT_TRUE(UnregisterClassA(className.c_str(), instance));
  EXPECT_FALSE(UnregisterClassA(className.c_str(), instance));  // gone already
  WNDCLASSEXA wc = Class();
  ASSERT_NE(RegisterClassExA(&wc), 0);  // for TearDown
}

TEST_F(Win32Test, ResourcesAndStockObjects) {
  const HICON wide = LoadIconA(instance, MAKEINTRESOURCEA(kWideIcon));
  EXPECT_NE(wide, nullptr);
  EXPECT_NE(LoadIconA(instance, MAKEINTRESOURCEA(kTallIcon)), nullptr);
  EXPECT_NE(LoadIconA(instance, MAKEINTRESOURCEA(kTallIcon)), wide);
  // Loading the same number twice gives the same handle, while the other icon has a handle of its
  // own.
  EXPECT_EQ(LoadIconA(instance, MAKEINTRESOURCEA(kWideIcon)), wide);
  EXPECT_EQ(LoadIconA(instance, MAKEINTRESOURCEA(107)), nullptr);  // the program's, not this module's
  EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(kWideIcon)), nullptr);
  EXPECT_EQ(LoadIconA(instance, "NAMED"), nullptr);
  EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
  EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
  EXPECT_NE(GetStockObject(BLACK_BRUSH), nullptr);
  EXPECT_NE(GetStockObject(BLACK_BRUSH), GetStockObject(WHITE_BRUSH));
  // One number past the stock objects and one before them: both ends of the range are checked, and
  // neither may give an object.
  EXPECT_EQ(GetStockObject(99), nullptr);
  EXPECT_EQ(GetStockObject(-1), nullptr);
}

// ---- creation -------------------------------------------------------------

TEST_F(Win32Test, VisiblePopupGetsTheCreationMessagesInOrder) {
  HWND w = Create();
  ASSERT_NE(w, nullptr);
  // The lists are compared whole, so a message too many, one missing or two swapped fails the
  // test. The first five belong to creation itself and are all a hidden window gets; the rest come
  // from showing it.
  EXPECT_EQ(received, (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW,
                                         WM_WINDOWPOSCHANGING, WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS,
                                         WM_ERASEBKGND, WM_WINDOWPOSCHANGED}));
  EXPECT_TRUE(IsWindowVisible(w));
}

TEST_F(Win32Test, HiddenWindowGetsNoShowMessages) {
  HWND w = Create(WS_POPUP);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(received, (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));
  EXPECT_FALSE(IsWindowVisible(w));
}

TEST_F(Win32Test, CreationFailsWhenTheProcedureRefuses) {
  // Refusing WM_NCCREATE ends creation before the window is complete, so only WM_NCDESTROY
  // follows. Refusing WM_CREATE with -1, further down, comes late enough for WM_DESTROY to be sent
  // as well.
  procOverride = [](HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    return message == WM_NCCREATE ? FALSE : DefWindowProcA(hWnd, message, wParam, lParam);
  };
  EXPECT_EQ(Create(), nullptr);
  EXPECT_EQ(received, (std::vector<UINT>{WM_NCCREATE, WM_NCDESTROY}));

  received.clear();
  procOverride = [](HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    return message == WM_CREATE ? -1 : DefWindowProcA(hWnd, message, wParam, lParam);
  };
  EXPECT_EQ(Create(), nullptr);
  EXPECT_EQ(received, (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_TRUE(UnregisterClassA(className.c_str(), instance));  // no window of the class is left
  WNDCLASSEXA wc = Class();
  ASSERT_NE(RegisterClassExA(&wc), 0);
}

TEST_F(Win32Test, UnknownClassGivesNoWindow) {
  EXPECT_EQ(CreateWindowExA(0, "NO_SUCH_CLASS", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, instance, nullptr),
            nullptr);
  // A known name under a foreign instance finds nothing either: both parts have to match. Neither
  // attempt may reach the window procedure.
  EXPECT_EQ(CreateWindowExA(0, className.c_str(), "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                            reinterpret_cast<HINSTANCE>(0x999), nullptr),
            nullptr);
  EXPECT_TRUE(received.empty());
}

TEST_F(Win32Test, PopupIsBorderlessAtItsPositionWithItsTitleAndIcon) {
  // The client connects and creates the atom before the window is made, which is the opposite
  // order to the test of a window that comes before any window manager. XWindow keeps using this
  // client.
  x = std::make_unique<test::XClient>(server->display());
  x->InternAtom("_MOTIF_WM_HINTS");  // as a window manager would have
  HWND w = CreateProgramWindow();
  ASSERT_NE(w, nullptr);
  RECT r{};
  ASSERT_TRUE(GetWindowRect(w, &r));
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{0, 0, 800, 600}));
  // A popup has no frame, so its client area is as large as the whole window, 800 x 600 for both
  // rectangles.
  ASSERT_TRUE(GetClientRect(w, &r));
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{0, 0, 800, 600}));

  const unsigned long xw = XWindow(kProgramTitle);
  ASSERT_NE(xw, 0u);
  const auto g = x->GeometryOf(xw);
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ((std::vector<int>{g->x, g->y, g->width, g->height, g->border}), (std::vector<int>{0, 0, 800, 600, 0}));
  EXPECT_TRUE(x->Undecorated(xw));
  // The class's icon, out of the module's resources: both its images.
  const auto icon = x->Icon(xw);
  ASSERT_EQ(icon.size(), 2u);
  EXPECT_EQ((std::vector<long>{icon[0].width, icon[0].height, icon[1].width, icon[1].height}),
            (std::vector<long>{3, 2, 4, 2}));
  // The pixels come back unchanged, alpha included, and in the order of the arrays.
  EXPECT_EQ(icon[0].pixels, std::vector<std::uint32_t>(std::begin(kWidePixels), std::end(kWidePixels)));
  EXPECT_EQ(icon[1].pixels, std::vector<std::uint32_t>(std::begin(kWideLargePixels), std::end(kWideLargePixels)));
  EXPECT_EQ(x->Class(xw).second, HILLS_APP_ID);  // the application's windows name it
}

// A window placed at the far edge of the coordinates' range ends at that
// edge: its rectangles do not wrap round.
TEST_F(Win32Test, WindowAtTheEdgeOfTheCoordinatesEndsThere) {
  // With 32-bit coordinates this is 2147483647. The left edge is already there, so the width of 30
  // adds nothing; the top is at 2147483637, so only 10 of the 20 rows fit and the bottom stops at
  // the edge instead of turning negative.
  constexpr int kEdge = std::numeric_limits<int>::max();
  HWND w = CreateWindowExA(0, className.c_str(), "at the edge", WS_POPUP, kEdge, kEdge - 10, 30, 20, nullptr, nullptr,
                           instance, nullptr);
  windows.push_back(w);
  ASSERT_NE(w, nullptr);
  RECT r{};
  ASSERT_TRUE(GetWindowRect(w, &r));
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
            (std::vector<LONG>{kEdge, kEdge - 10, kEdge, kEdge}));
}

// What a window manager reads of the window, each property exactly: a
// wrong flag, a size left out or a protocol missing changes how it is
// framed, placed, tiled or closed.
TEST_F(Win32Test, WindowCarriesWhatAWindowManagerReads) {
  HWND w = CreateProgramWindow();
  ASSERT_NE(w, nullptr);
  const unsigned long xw = XWindow(kProgramTitle);
  ASSERT_NE(xw, 0u);
  using Values = test::XClient::Values;
  // A property that is missing reads as empty values, so the comparison below fails with a message
  // instead of the test reaching into nothing.
  const auto values = [&](const char* name) { return x->Property32(xw, name).value_or(Values{}); };
  // Decorations asked for, and none; nothing else said.
  const Values motif = values("_MOTIF_WM_HINTS");
  EXPECT_EQ(motif.type, "_MOTIF_WM_HINTS");
  // The five words are flags, functions, decorations, input mode and status. Flag 2 says that the
  // decorations word counts, and that word is 0.
  EXPECT_EQ(motif.values, (std::vector<unsigned long>{2, 0, 0, 0, 0}));
  // WM_NORMAL_HINTS: the place asked for (USPosition | PPosition) and a fixed
  // size (PMinSize | PMaxSize), 800 x 600 both.
  const Values size = values("WM_NORMAL_HINTS");
  EXPECT_EQ(size.type, "WM_SIZE_HINTS");
  // The length is asserted before the words are picked by index: flags at 0, the position at 1 and
  // 2, the least size at 5 and 6, the greatest at 7 and 8.
  ASSERT_EQ(size.values.size(), 18u);
  // The flags add up to 53 and are compared as a whole, so a further flag fails just as a missing
  // one does.
  EXPECT_EQ(size.values[0], 1u | 4u | 16u | 32u);
  EXPECT_EQ((std::vector<unsigned long>(size.values.begin() + 1, size.values.begin() + 3)),
            (std::vector<unsigned long>{0, 0}));
  EXPECT_EQ((std::vector<unsigned long>(size.values.begin() + 5, size.values.begin() + 9)),
            (std::vector<unsigned long>{800, 600, 800, 600}));
  // WM_HINTS: it takes input, and starts in the normal state.
  const Values hints = values("WM_HINTS");
  ASSERT_GE(hints.values.size(), 3u);
  // Only the two lowest bits are looked at, those that say the input and state words below are
  // given; other hints may be set beside them.
  EXPECT_EQ(hints.values[0] & 3u, 3u);
  EXPECT_EQ(hints.values[1], 1u);
  EXPECT_EQ(hints.values[2], 1u);
  EXPECT_EQ(x->Protocols(xw), (std::vector<std::string>{"WM_DELETE_WINDOW", "WM_TAKE_FOCUS"}));
  EXPECT_EQ(values("_NET_WM_PID").values, (std::vector<unsigned long>{static_cast<unsigned long>(getpid())}));
  const Values type = values("_NET_WM_WINDOW_TYPE");
  ASSERT_EQ(type.values.size(), 1u);
  EXPECT_EQ(x->AtomName(type.values[0]), "_NET_WM_WINDOW_TYPE_NORMAL");
  EXPECT_EQ(x->Class(xw), (std::pair<std::string, std::string>{HILLS_APP_ID, HILLS_APP_ID}));
  EXPECT_EQ(x->Text(xw, "_NET_WM_NAME"),
            (std::optional<std::pair<std::string, std::string>>{{"UTF8_STRING", "Direct3D (DX9) - Full Screen"}}));
  EXPECT_EQ(x->Text(xw, "WM_NAME"),
            (std::optional<std::pair<std::string, std::string>>{{"STRING", "Direct3D (DX9) - Full Screen"}}));
  // The array starts zeroed and its last byte is kept out of the call, so the name ends in a zero
  // even if it had to be cut.
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(x->Text(xw, "WM_CLIENT_MACHINE"), (std::optional<std::pair<std::string, std::string>>{{"STRING", host}}));
}

// No window manager has run on this server, so the Motif hints' atom does
// not exist yet: the window carries the no-decoration hint all the same, for
// a window manager that starts after it.
TEST_F(Win32Test, PopupAsksForNoBorderBeforeAnyWindowManagerRuns) {
  HWND w = CreateProgramWindow();
  ASSERT_NE(w, nullptr);
  // The client connects here, after the window was made, so the test cannot have brought the atom
  // into being itself.
  const unsigned long xw = XWindow(kProgramTitle);
  ASSERT_NE(xw, 0u);
  EXPECT_TRUE(x->Undecorated(xw));
}

// ---- showing and painting ---------------------------------------------------

TEST_F(Win32Test, ShowCommands) {
  HWND w = Create(WS_POPUP);
  ASSERT_NE(w, nullptr);
  struct Case {
    int command;
    BOOL result;  // the window was visible before
    bool visible, minimized, maximized;
  };
  // The rows run on one window in this order, each starting from the state the last one left, so
  // `result` is the `visible` of the row before. A minimized window still counts as visible.
  // Moving or adding a row changes what the next one expects.
  const Case cases[] = {
      {SW_HIDE, FALSE, false, false, false},       {SW_SHOWNORMAL, FALSE, true, false, false},
      {SW_SHOWMINIMIZED, TRUE, true, true, false}, {SW_RESTORE, TRUE, true, false, false},
      {SW_SHOWMAXIMIZED, TRUE, true, false, true}, {SW_SHOWDEFAULT, TRUE, true, false, false},
      {SW_HIDE, TRUE, false, false, false},        {SW_SHOW, FALSE, true, false, false},
      {SW_MINIMIZE, TRUE, true, true, false},      {SW_SHOWNORMAL, TRUE, true, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShowWindow(w, c.command), c.result) << c.command;
    EXPECT_EQ(IsWindowVisible(w) != FALSE, c.visible) << c.command;
    EXPECT_EQ(IsIconic(w) != FALSE, c.minimized) << c.command;
    EXPECT_EQ(IsZoomed(w) != FALSE, c.maximized) << c.command;
  }
  // The last row left the window visible, so FALSE here is the refusal of an unknown command and
  // not a report that it was hidden.
  EXPECT_FALSE(ShowWindow(w, 99));
}

TEST_F(Win32Test, UpdateWindowPaintsOnlyWhenNeeded) {
  HWND w = Create();
  ASSERT_NE(w, nullptr);
  // Creation leaves a paint request standing, and its messages are cleared away so that only the
  // paint shows. No erase comes with this first paint, because showing the window already erased
  // it.
  received.clear();
  EXPECT_TRUE(UpdateWindow(w));
  EXPECT_EQ(received, (std::vector<UINT>{WM_PAINT}));  // default handling validates
  received.clear();
  EXPECT_TRUE(UpdateWindow(w));
  EXPECT_TRUE(received.empty());
  InvalidateRect(w, nullptr, TRUE);
  EXPECT_TRUE(UpdateWindow(w));
  // Invalidating with TRUE asks for an erase too. It is sent from inside the default paint
  // handling and so stands after WM_PAINT.
  EXPECT_EQ(received, (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
}

TEST_F(Win32Test, BackgroundBrushFillsTheWindow) {
  HWND w = CreateWindowExA(0, className.c_str(), "brush test", WS_POPUP | WS_VISIBLE, 0, 0, 64, 48, nullptr, nullptr,
                           instance, nullptr);
  windows.push_back(w);
  ASSERT_NE(w, nullptr);
  const unsigned long xw = XWindow("brush test");
  ASSERT_NE(xw, 0u);
  // The answer 1 says that the background was erased. The fill reaches the screen later, so the
  // grab waits until all 64 x 48 = 3072 pixels read as black.
  EXPECT_EQ(DefWindowProcA(w, WM_ERASEBKGND, 0, 0), 1);
  const auto image =
      GrabWhen(xw, [](const test::Image& i) { return std::count(i.pixels.begin(), i.pixels.end(), 0u) == 64 * 48; });
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(std::count(image->pixels.begin(), image->pixels.end(), 0u), 64 * 48);
}

// ---- the message queue ----------------------------------------------------

TEST_F(Win32Test, PostedMessagesInOrderThenQuitOnce) {
  HWND w = Create();
  ASSERT_NE(w, nullptr);
  MSG msg;
  // The messages are dispatched and not just removed, because a paint request would stand again
  // until it was handled.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageA(&msg);
  }
  // Asked for before anything is posted, so that the order below can show it being held back until
  // the posted messages are gone.
  PostQuitMessage(7);
  ASSERT_TRUE(PostMessageA(w, WM_NULL, 1, 0));
  // A message for no window keeps its place between those for `w`: all three come out in the order
  // of their posting.
  ASSERT_TRUE(PostMessageA(nullptr, WM_NULL, 2, 0));
  ASSERT_TRUE(PostMessageA(w, WM_NULL, 3, 0));
  // Looking without removing shows the first message, and leaves it there.
  for (int look = 0; look < 2; ++look) {
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_NULL));
    EXPECT_EQ(msg.wParam, 1u);
  }
  std::vector<WPARAM> order;
  UINT quits = 0;
  WPARAM code = 0;
  // Ten rounds for four expected messages: the spare ones would bring a second WM_QUIT to light. A
  // round that finds nothing is no failure.
  for (int i = 0; i < 10; ++i) {
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        ++quits;
        code = msg.wParam;
        EXPECT_EQ(msg.hwnd, nullptr);
        EXPECT_EQ(order.size(), 3u);  // only once no posted message waits
      } else if (msg.message == WM_NULL) {
        order.push_back(msg.wParam);
      }
    }
  }
  EXPECT_EQ(order, (std::vector<WPARAM>{1, 2, 3}));
  EXPECT_EQ(quits, 1u);
  EXPECT_EQ(code, 7u);
  EXPECT_FALSE(PostMessageA(reinterpret_cast<HWND>(0xDEAD0001), WM_NULL, 0, 0));

  // The quit message too stays until it is removed.
  PostQuitMessage(8);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 8u);
  // The filter lets through only WM_QUIT, so the empty answer shows that removing it once was
  // enough, whatever else might be waiting.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

TEST_F(Win32Test, DispatchSkipsThreadMessagesAndUnknownWindows) {
  HWND w = Create();
  ASSERT_NE(w, nullptr);
  received.clear();
  MSG quit{nullptr, WM_QUIT, 0, 0, 0, {0, 0}};
  EXPECT_EQ(DispatchMessageA(&quit), 0);
  // A handle of no window, with a key message that would be recorded if it reached the procedure.
  MSG stray{reinterpret_cast<HWND>(0x77770003), WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
  EXPECT_EQ(DispatchMessageA(&stray), 0);
  EXPECT_TRUE(received.empty());
  // The same route with a real window, which shows that the empty list before was due to the
  // handles and not to a procedure that records nothing.
  MSG mine{w, 0x0400u, 0, 0, 0, {0, 0}};
  DispatchMessageA(&mine);
  EXPECT_EQ(received, (std::vector<UINT>{0x0400u}));
}

TEST_F(Win32Test, RealKeyPressesBecomeKeyMessages) {
  HWND w = Create(WS_POPUP | WS_VISIBLE, "keys");
  ASSERT_NE(w, nullptr);
  ASSERT_NE(XWindow("keys", true), 0u);
  ASSERT_EQ(Xdotool({"key", "Escape"}), 0);

  MSG down{}, up{};
  ASSERT_TRUE(PumpUntil([](const MSG& m) { return m.message == WM_KEYDOWN; }, &down));
  EXPECT_EQ(down.hwnd, w);
  EXPECT_EQ(down.wParam, static_cast<WPARAM>(VK_ESCAPE));
  // Repeat count 1, scan code 1, not extended, no Alt, up before, pressed now.
  EXPECT_EQ(static_cast<std::uint32_t>(down.lParam), 0x00010001u);
  ASSERT_TRUE(PumpUntil([](const MSG& m) { return m.message == WM_KEYUP; }, &up));
  EXPECT_EQ(up.wParam, static_cast<WPARAM>(VK_ESCAPE));
  // The bits add up as 1 for the count, 0x00010000 for scan code 1, and the two top bits:
  // 0x40000000 for down before and 0x80000000 for released.
  EXPECT_EQ(static_cast<std::uint32_t>(up.lParam), 0xC0010001u);  // down before, released now

  struct KeyCase {
    const char* name;
    WPARAM virtualKey;
  };
  // Letters are named by their capital whatever the character, so the key "a" is expected as 'A'.
  // While waiting for one key, the pump handles the release and the character left over from the
  // key before.
  for (const KeyCase& k : {KeyCase{"a", 'A'}, KeyCase{"Return", VK_RETURN}, KeyCase{"F1", VK_F1},
                           KeyCase{"Left", VK_LEFT}, KeyCase{"space", VK_SPACE}, KeyCase{"5", '5'}}) {
    ASSERT_EQ(Xdotool({"key", k.name}), 0);
    MSG m{};
    ASSERT_TRUE(PumpUntil([](const MSG& msg) { return msg.message == WM_KEYDOWN; }, &m)) << k.name;
    EXPECT_EQ(m.wParam, k.virtualKey) << k.name;
  }
}

// The virtual key is what the keymap puts on the key, the scan code the
// physical key's: the keymap is changed under the running window (setxkbmap
// on the test's server), as a user changes layouts. Each key is pressed
// again until the layer has taken the new map, which it asks for when the
// server says the map changed and takes when the answer comes.
TEST_F(Win32Test, VirtualKeysFollowTheKeymapScanCodesThePhysicalKey) {
  HWND w = Create(WS_POPUP | WS_VISIBLE, "keymap");
  ASSERT_NE(w, nullptr);
  ASSERT_NE(XWindow("keymap", true), 0u);
  struct Case {
    std::vector<std::string> keymap;  // setxkbmap's arguments, or none: the map as it is
    unsigned keycode;                 // the server's code of the physical key
    WPARAM virtualKey;
    std::uint32_t scan;
  };
  const Case cases[] = {
      {{}, 9, VK_ESCAPE, 0x01},
      {{}, 66, VK_CAPITAL, 0x3A},
      // Escape and Caps Lock swapped: the Caps Lock key is Escape.
      {{"-layout", "us", "-option", "caps:swapescape"}, 66, VK_ESCAPE, 0x3A},
      {{}, 9, VK_CAPITAL, 0x01},
      // Caps Lock made a second Escape.
      {{"-layout", "us", "-option", "", "-option", "caps:escape"}, 66, VK_ESCAPE, 0x3A},
      {{}, 9, VK_ESCAPE, 0x01},
      // French: A where the US layout has Q, and the digit row's digits on
      // its shifted level.
      {{"-layout", "fr", "-option", ""}, 24, 'A', 0x10},
      {{}, 10, '1', 0x02},
      {{}, 38, 'Q', 0x1E},
      {{}, 9, VK_ESCAPE, 0x01},
      // German: Y and Z change places.
      {{"-layout", "de"}, 29, 'Z', 0x15},
      {{}, 52, 'Y', 0x2C},
      // Back to US.
      {{"-layout", "us"}, 24, 'Q', 0x10},
      {{}, 66, VK_CAPITAL, 0x3A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keymap) + " key " + std::to_string(c.keycode));
    if (!c.keymap.empty()) {
      std::vector<std::string> argv = {"setxkbmap"};
      argv.insert(argv.end(), c.keymap.begin(), c.keymap.end());
      ASSERT_EQ(test::Run(argv, server->Env()), 0);
    }
    MSG down{}, up{};
    bool found = false;
    for (int attempt = 0; attempt < 20 && !found; ++attempt) {
      ASSERT_TRUE(test::PressKeycode(server->display(), c.keycode));
      ASSERT_TRUE(PumpUntil([](const MSG& m) { return m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN; }, &down));
      ASSERT_TRUE(PumpUntil([](const MSG& m) { return m.message == WM_KEYUP || m.message == WM_SYSKEYUP; }, &up));
      found = down.wParam == c.virtualKey;
    }
    EXPECT_EQ(down.wParam, c.virtualKey);
    EXPECT_EQ(up.wParam, c.virtualKey);
    EXPECT_EQ((static_cast<std::uint32_t>(down.lParam) >> 16) & 0x1FF, c.scan);
    EXPECT_EQ((static_cast<std::uint32_t>(up.lParam) >> 16) & 0x1FF, c.scan);
  }
  // Caps Lock pressed an odd number of times leaves the lock on: off again
  // for the tests after.
  ASSERT_TRUE(test::PressKeycode(server->display(), 66));
}

// Notices that the keymap changed, as many as a layout switcher sends, are
// one request for the new map while its answer is out; after the answer, a
// notice asks again. The notices are all sent before the layer reads the
// first (which makes the request), so all come before the answer.
TEST_F(Win32Test, KeymapChangesAskForTheMapOnceWhileTheAnswerIsOut) {
  HWND w = Create(WS_POPUP | WS_VISIBLE, "notices");
  ASSERT_NE(w, nullptr);
  const unsigned long xw = XWindow("notices", true);
  ASSERT_NE(xw, 0u);
  // Whatever the layer asked for is answered, and the answer taken (the
  // window layer reads the server's events only now and then: here at once).
  const auto settle = [] {
    x11::Pump();
    ASSERT_TRUE(x11::Roundtrip(5000));
    x11::Pump();
  };
  ASSERT_NO_FATAL_FAILURE(settle());
  for (const int notices : {1, 10, 50, 3}) {
    SCOPED_TRACE(std::to_string(notices) + " notices");
    const int before = test::KeymapRequests();
    ASSERT_TRUE(test::SendMappingNotify(server->display(), xw, notices));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (test::KeymapRequests() == before && std::chrono::steady_clock::now() < end) {
      x11::Pump();
    }
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(test::KeymapRequests() - before, 1);
  }
  // Keys read with the map it took.
  MSG m{};
  ASSERT_TRUE(test::PressKeycode(server->display(), 38));
  ASSERT_TRUE(PumpUntil([](const MSG& msg) { return msg.message == WM_KEYDOWN; }, &m));
  EXPECT_EQ(m.wParam, static_cast<WPARAM>('A'));
}

// A reply the layer stops waiting for (the server did not answer in time)
// is freed by libxcb when it comes, not kept until the connection closes.
TEST_F(Win32Test, RepliesWaitedForNoMoreAreNotKept) {
  HWND w = Create(WS_POPUP | WS_VISIBLE, "given up");
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(x11::Connected());
  server->Stop();
  const unsigned int sequence = xcb_get_input_focus(x11::Connection()).sequence;
  EXPECT_EQ(x11::AwaitReply(sequence, 50), nullptr);
  server->Continue();
  ASSERT_TRUE(x11::Roundtrip(5000));  // its answer has come by now
  void* reply = nullptr;
  EXPECT_TRUE(x11::ReplyCame(sequence, reply));
  EXPECT_EQ(reply, nullptr) << "the reply was kept";
  std::free(reply);
}

TEST_F(Win32Test, AltF4IsASystemKeyThatClosesTheWindow) {
  HWND w = Create(WS_POPUP | WS_VISIBLE, "alt f4");
  ASSERT_NE(w, nullptr);
  ASSERT_NE(XWindow("alt f4", true), 0u);
  ASSERT_EQ(Xdotool({"key", "alt+F4"}), 0);
  received.clear();
  MSG m{};
  // Pressing Alt is a system key press of its own and comes first, so the wait also asks for F4.
  ASSERT_TRUE(PumpUntil([](const MSG& msg) { return msg.message == WM_SYSKEYDOWN && msg.wParam == VK_F4; }, &m));
  EXPECT_NE(m.lParam & (1 << 29), 0);  // Alt held
  // Cleared a second time because the pump dispatched the Alt press on its way. Only what the F4
  // press sets off is left to compare.
  received.clear();
  // This single dispatch runs the whole chain: each message is sent while the one before is still
  // being handled, and the window is gone when the call returns.
  DispatchMessageA(&m);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(received, (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(Win32Test, TranslateMakesCharactersOfKeyPresses) {
  HWND w = Create();
  ASSERT_NE(w, nullptr);
  MSG drain;
  while (PeekMessageA(&drain, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageA(&drain);  // a paint request stands until it is handled
  }
  struct Case {
    UINT message;
    WPARAM key;
    UINT expected;  // the message posted, or 0
    WPARAM character;
  };
  // No Shift is held, so 'A' gives a small 'a', and a system key press gives WM_SYSCHAR in place
  // of WM_CHAR. Function keys, Shift alone and releases give no character.
  const Case cases[] = {
      {WM_KEYDOWN, 'A', WM_CHAR, 'a'},        {WM_KEYDOWN, VK_ESCAPE, WM_CHAR, 0x1B},
      {WM_KEYDOWN, VK_RETURN, WM_CHAR, '\r'}, {WM_KEYDOWN, '7', WM_CHAR, '7'},
      {WM_SYSKEYDOWN, 'X', WM_SYSCHAR, 'x'},  {WM_KEYDOWN, VK_F1, 0, 0},
      {WM_KEYDOWN, VK_SHIFT, 0, 0},           {WM_KEYUP, 'A', 0, 0},
  };
  for (const Case& c : cases) {
    // Made by hand and not posted, so the key message itself cannot turn up in the queue. The
    // character takes over its window and its lParam.
    const MSG key{w, c.message, c.key, 0x00010001, 0, {0, 0}};
    EXPECT_EQ(TranslateMessage(&key) != FALSE, c.expected != 0) << c.key;
    MSG posted{};
    const BOOL any = PeekMessageA(&posted, nullptr, 0, 0, PM_REMOVE);
    if (c.expected != 0) {
      ASSERT_TRUE(any) << c.key;
      EXPECT_EQ(posted.message, c.expected) << c.key;
      EXPECT_EQ(posted.wParam, c.character) << c.key;
      EXPECT_EQ(posted.hwnd, w);
      EXPECT_EQ(posted.lParam, key.lParam);
    } else {
      // Some other message may be waiting without harm; only a character would be wrong here.
      EXPECT_FALSE(any && (posted.message == WM_CHAR || posted.message == WM_SYSCHAR)) << c.key;
    }
  }
}

TEST_F(Win32Test, WindowManagerCloseRequestBecomesWmClose) {
  HWND w = Create(WS_POPUP | WS_VISIBLE, "close me");
  ASSERT_NE(w, nullptr);
  const unsigned long xw = XWindow("close me");
  ASSERT_NE(xw, 0u);
  x->RequestClose(xw);
  MSG m{};
  ASSERT_TRUE(PumpUntil([](const MSG& msg) { return msg.message == WM_CLOSE; }, &m));
  EXPECT_EQ(m.hwnd, w);
  EXPECT_TRUE(IsWindow(w));  // a request only: default handling would destroy it
  // The pump handed the request over unhandled. Dispatching it brings in the default handling,
  // which destroys the window.
  DispatchMessageA(&m);
  EXPECT_FALSE(IsWindow(w));
}

// Each signal in a process of its own: a close signal stands until the
// process ends.
TEST_F(Win32Test, TerminationSignalsBecomeCloseRequests) {
  for (int signal : {SIGTERM, SIGINT}) {
    const auto checks = [this, signal] {
      HWND w = Create();
      ASSERT_NE(w, nullptr);
      raise(signal);
      MSG m{};
      ASSERT_TRUE(PumpUntil([](const MSG& msg) { return msg.message == WM_CLOSE; }, &m));
      EXPECT_EQ(m.hwnd, w);
      // One signal, one close request: none follows while the queue is read on.
      int more = 0;
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
      while (std::chrono::steady_clock::now() < end) {
        MSG next{};
        if (PeekMessageA(&next, nullptr, 0, 0, PM_REMOVE)) {
          more += next.message == WM_CLOSE ? 1 : 0;
        } else {
          usleep(1000);
        }
      }
      EXPECT_EQ(more, 0);
    };
    EXPECT_TRUE(test::InChildProcess(checks)) << signal;
  }
}

TEST_F(Win32Test, HandlesAreChecked) {
  HWND w = Create();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(DestroyWindow(w));
  RECT r{};
  MSG m{};
  // A handle that was good until now, a small number, one with its top bits set, and one wider
  // than 32 bits, which must not pass for a window by being cut down to its low half.
  for (HWND bad : {w, reinterpret_cast<HWND>(0x1), reinterpret_cast<HWND>(0xFFFF0001),
                   reinterpret_cast<HWND>(0x123456789ABCull)}) {
    EXPECT_FALSE(IsWindow(bad));
    EXPECT_FALSE(ShowWindow(bad, SW_SHOW));
    EXPECT_FALSE(UpdateWindow(bad));
    EXPECT_FALSE(DestroyWindow(bad));
    EXPECT_FALSE(GetClientRect(bad, &r));
    EXPECT_FALSE(GetWindowRect(bad, &r));
    EXPECT_FALSE(InvalidateRect(bad, nullptr, TRUE));
    EXPECT_EQ(SendMessageA(bad, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(DefWindowProcA(bad, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(PostMessageA(bad, WM_NULL, 0, 0));
    EXPECT_FALSE(PeekMessageA(&m, bad, 0, 0, PM_REMOVE));
  }
  EXPECT_FALSE(PeekMessageA(nullptr, nullptr, 0, 0, PM_REMOVE));
  // Here the window is good and the rectangle is missing: the other argument is checked too.
  EXPECT_FALSE(GetClientRect(Create(), nullptr));
}

// A handle names its window until WM_NCDESTROY has been handled, for every
// function alike; the window is hidden before its destruction is told.
TEST_F(Win32Test, AWindowBeingDestroyedIsAWindowToEveryFunction) {
  HWND w = Create();
  ASSERT_NE(w, nullptr);
  struct Seen {
    UINT message;
    BOOL isWindow, visible, client, window, invalidate, update;
  };
  std::vector<Seen> seen;
  procOverride = [&seen](HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY || message == WM_NCDESTROY) {
      RECT r{};
      // The values in braces are worked out from left to right, so the window is invalidated
      // before UpdateWindow is asked to paint it. Messages these calls send come back to this
      // override, which adds nothing for them.
      seen.push_back({message, IsWindow(hWnd), IsWindowVisible(hWnd), GetClientRect(hWnd, &r), GetWindowRect(hWnd, &r),
                      InvalidateRect(hWnd, nullptr, TRUE), UpdateWindow(hWnd)});
    }
    return DefWindowProcA(hWnd, message, wParam, lParam);
  };
  ASSERT_TRUE(DestroyWindow(w));
  // One entry for each of the two destruction messages, and the answers must be the same in both.
  ASSERT_EQ(seen.size(), 2u);
  for (const Seen& s : seen) {
    EXPECT_EQ((std::vector<BOOL>{s.isWindow, s.visible, s.client, s.window, s.invalidate, s.update}),
              (std::vector<BOOL>{TRUE, FALSE, TRUE, TRUE, TRUE, TRUE}))
        << s.message;
  }
  RECT r{};
  EXPECT_EQ(
      (std::vector<BOOL>{IsWindow(w), IsWindowVisible(w), GetClientRect(w, &r), InvalidateRect(w, nullptr, TRUE)}),
      (std::vector<BOOL>{FALSE, FALSE, FALSE, FALSE}));
  MSG m{};
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    EXPECT_NE(m.hwnd, w) << m.message;  // nothing for it is left, a paint request neither
  }
}

TEST_F(Win32Test, DefaultHandling) {
  HWND w = Create();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(DefWindowProcA(w, WM_NCCREATE, 0, 0), TRUE);
  // Escape means nothing to the default handling; a program that wants to close on it has to do so
  // itself.
  EXPECT_EQ(DefWindowProcA(w, WM_KEYDOWN, VK_ESCAPE, 0), 0);
  EXPECT_TRUE(IsWindow(w));
  received.clear();
  EXPECT_EQ(SendMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0), 0);
  EXPECT_EQ(received, (std::vector<UINT>{WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
  EXPECT_FALSE(IsWindow(w));
}

// ---- what arrives while the queue is looked at; letters ------------------

// A message that arrives while PM_NOREMOVE looks (read from the window
// system by that very peek) stays in the queue: the next peek that removes
// takes that same message.
TEST_F(Win32Test, ALookWithoutRemovingLeavesAMessageThatArrivedMeanwhile) {
  // In a process of its own: the close signal stands until the process ends.
  const auto checks = [this] {
    HWND w = Create(WS_POPUP | WS_VISIBLE, "arrivals");
    ASSERT_NE(w, nullptr);
    const unsigned long xw = XWindow("arrivals", true);
    ASSERT_NE(xw, 0u);
    const struct {
      const char* name;
      std::function<void()> arrive;
      UINT message;
    } cases[] = {
        {"a key", [] { ASSERT_TRUE(test::PressKeycode(server->display(), 38)); }, WM_KEYDOWN},
        {"a window manager's close request", [this, xw] { x->RequestClose(xw); }, WM_CLOSE},
        {"a close signal", [] { raise(SIGTERM); }, WM_CLOSE},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      MSG msg{};
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&msg);  // a paint request stands until it is handled
      }
      c.arrive();
      MSG looked{};
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (!(PeekMessageA(&looked, nullptr, 0, 0, PM_NOREMOVE) && looked.message == c.message) &&
             std::chrono::steady_clock::now() < end) {
      }
      ASSERT_EQ(looked.message, c.message) << "nothing arrived";
      MSG taken{};
      ASSERT_TRUE(PeekMessageA(&taken, nullptr, 0, 0, PM_REMOVE)) << "the message looked at is gone";
      EXPECT_EQ((std::vector<std::uintptr_t>{taken.message, taken.wParam, static_cast<std::uintptr_t>(taken.lParam),
                                             reinterpret_cast<std::uintptr_t>(taken.hwnd), taken.time}),
                (std::vector<std::uintptr_t>{looked.message, looked.wParam, static_cast<std::uintptr_t>(looked.lParam),
                                             reinterpret_cast<std::uintptr_t>(looked.hwnd), looked.time}));
    }
    MSG msg{};
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  };
  EXPECT_TRUE(test::InChildProcess(checks));
}

// TranslateMessage makes a key's letter as the keymap and the modifiers say:
// Shift or Caps Lock alone upper case, both lower case, and after a keymap
// change (setxkbmap on the running window) the new map's letter. Each key is
// pressed again until the layer has the new map.
TEST_F(Win32Test, LettersFollowTheKeymapShiftAndCapsLock) {
  HWND w = Create(WS_POPUP | WS_VISIBLE, "letters");
  ASSERT_NE(w, nullptr);
  ASSERT_NE(XWindow("letters", true), 0u);
  struct Case {
    std::vector<std::string> keymap;  // setxkbmap's arguments, or none: the map as it is
    unsigned keycode;
    bool shift, capsLock;
    WPARAM virtualKey;
    WPARAM character;
  };
  const Case cases[] = {
      {{"-layout", "us", "-option", ""}, 38, false, false, 'A', 'a'},
      {{}, 38, true, false, 'A', 'A'},
      {{}, 38, false, true, 'A', 'A'},
      {{}, 38, true, true, 'A', 'a'},
      // German: Z where the US layout has Y.
      {{"-layout", "de"}, 29, false, false, 'Z', 'z'},
      {{}, 52, true, false, 'Y', 'Y'},
      {{}, 29, true, true, 'Z', 'z'},
      // French: A where the US layout has Q.
      {{"-layout", "fr"}, 24, false, true, 'A', 'A'},
      {{}, 24, false, false, 'A', 'a'},
      // Back to US.
      {{"-layout", "us"}, 24, false, false, 'Q', 'q'},
  };
  const auto isKey = [](UINT message) { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN; };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keymap) + " key " + std::to_string(c.keycode) + (c.shift ? " Shift" : "") +
                 (c.capsLock ? " Caps Lock" : ""));
    if (!c.keymap.empty()) {
      std::vector<std::string> argv = {"setxkbmap"};
      argv.insert(argv.end(), c.keymap.begin(), c.keymap.end());
      ASSERT_EQ(test::Run(argv, server->Env()), 0);
    }
    MSG down{};
    for (int attempt = 0; attempt < 20 && down.wParam != c.virtualKey; ++attempt) {
      if (c.capsLock) {
        ASSERT_TRUE(test::PressKeycode(server->display(), 66));  // the lock on
      }
      if (c.shift) {
        ASSERT_EQ(Xdotool({"keydown", "Shift_L"}), 0);
      }
      ASSERT_TRUE(test::PressKeycode(server->display(), c.keycode));
      if (c.shift) {
        ASSERT_EQ(Xdotool({"keyup", "Shift_L"}), 0);
      }
      if (c.capsLock) {
        ASSERT_TRUE(test::PressKeycode(server->display(), 66));  // and off again
      }
      // The letter's key among the modifiers' own.
      ASSERT_TRUE(PumpUntil(
          [&](const MSG& m) { return isKey(m.message) && m.wParam != VK_SHIFT && m.wParam != VK_CAPITAL; }, &down));
      // What follows it, the modifiers' releases among it, is read before the next press.
      ASSERT_TRUE(PumpUntil([&](const MSG& m) { return m.message == WM_KEYUP && m.wParam == down.wParam; }));
    }
    ASSERT_EQ(down.wParam, c.virtualKey);
    ASSERT_NE(TranslateMessage(&down), FALSE);
    MSG character{};
    ASSERT_TRUE(PumpUntil([](const MSG& m) { return m.message == WM_CHAR; }, &character));
    EXPECT_EQ(character.wParam, c.character);
  }
}

// ---- frames in a real window ----------------------------------------------

// ---- the start-up's command line ----------------------------------------------

TEST(CommandLineTest, WinMainGetsWhatFollowsTheProgramsName) {
  struct Case {
    std::vector<const char*> argv;
    const char* line;
    const char* arguments;
  };
  const Case cases[] = {
      {{"hills"}, "hills", ""},
      {{"hills", "a", "b"}, "hills a b", "a b"},
      {{"/opt/my apps/hills", "x"}, "\"/opt/my apps/hills\" x", "x"},
      {{"hills", "", "y"}, "hills  y", "y"},
      {{"hills", "two words"}, "hills \"two words\"", "\"two words\""},
  };
  for (const Case& c : cases) {
    char* line = win32::CommandLine(static_cast<int>(c.argv.size()), c.argv.data());
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, c.line);
    EXPECT_STREQ(win32::ArgumentsOf(line), c.arguments) << line;
    std::free(line);
  }
}

// Adds a Direct3D device and its back buffer to the window fixture. A test calls MakeDevice first,
// then Frame as often as it needs, and reads the result from the X window through GrabWhen.
class PresentTest : public Win32Test {
 protected:
  // A window of `width` x `height` and its device; `brush` false: of a class
  // without a background brush, so that nothing but the frames paints it.
  void MakeDevice(int width, int height, bool brush = true) {
    std::string name = className;
    if (!brush) {
      name += "_NO_BRUSH";
      WNDCLASSEXA wc = Class();
      wc.hbrBackground = nullptr;
      wc.lpszClassName = name.c_str();
      ASSERT_NE(RegisterClassExA(&wc), 0);
    }
    // WS_THICKFRAME makes the window one that can be resized, which the tests below do from
    // outside with xdotool. The back buffer keeps the size given here, so a resized window has to
    // show it scaled.
    window = CreateWindowExA(0, name.c_str(), "frames", WS_POPUP | WS_VISIBLE | WS_THICKFRAME, 0, 0, width, height,
                             nullptr, nullptr, instance, nullptr);
    windows.push_back(window);
    ASSERT_NE(window, nullptr);
    // A failed assertion inside a helper ends only that helper. The wrapper carries it on, so that
    // no test goes on with a device half made.
    ASSERT_NO_FATAL_FAILURE(direct3D.Make(window, width, height));
    xwindow = XWindow("frames");
    ASSERT_NE(xwindow, 0u);
  }
  // The device is released while its window still exists; the base class then destroys the window.
  void TearDown() override {
    direct3D.Release();
    Win32Test::TearDown();
  }
  // Handles what the window system sent, then draws and presents one frame.
  void Frame(D3DCOLOR ground, const RECT& square, D3DCOLOR colour) {
    MSG m;
    // Reading the queue first lets the layer learn of a new size before the frame is presented.
    // The resize tests rely on this when they call Frame in a loop.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageA(&m);
    }
    // Each frame is drawn whole, ground first and square over it, so nothing depends on what the
    // back buffer held after the last Present.
    device->Clear(0, nullptr, D3DCLEAR_TARGET, ground, 1.0f, 0);
    device->ColorFill(backBuffer, &square, colour);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  }

  HWND window = nullptr;
  test::WindowDevice direct3D;
  // References and not copies: the pointers are filled by Make, long after the fixture was built,
  // and are seen here as they then stand.
  IDirect3DDevice9*& device = direct3D.device;
  IDirect3DSurface9*& backBuffer = direct3D.backBuffer;
  unsigned long xwindow = 0;
};

TEST_F(PresentTest, FramesShowExactlyAndWholeAfterTheBackgroundWasPainted) {
  MakeDevice(200, 100);
  const RECT square{10, 20, 30, 40};
  Frame(0xFFFFFFFFu, square, 0xFF808080u);
  Frame(0xFFFFFFFFu, RECT{50, 20, 70, 40}, 0xFF808080u);  // the first square goes, a second comes
  // The point (15, 25) lies in the first square and outside the second, so it turns white only
  // when the second frame has arrived.
  auto image = GrabWhen(xwindow, [](const test::Image& i) { return i.At(15, 25) == 0xFFFFFFu; });
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->At(15, 25), 0xFFFFFFu);
  EXPECT_EQ(image->At(55, 25), 0x808080u);
  // Exactly one square of 20 x 20 pixels: a remnant of the first would raise the count above 400.
  EXPECT_EQ(std::count(image->pixels.begin(), image->pixels.end(), 0x808080u), 400);

  // The background brush paints over the frame; the next frame is whole again.
  InvalidateRect(window, nullptr, TRUE);
  // Paints at once instead of at the next turn of the queue. The point waited for, (150, 80), lies
  // outside both squares, so black there can come only from the brush.
  UpdateWindow(window);
  image = GrabWhen(xwindow, [](const test::Image& i) { return i.At(150, 80) == 0x000000u; });
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->At(150, 80), 0x000000u);
  Frame(0xFFFFFFFFu, RECT{50, 20, 70, 40}, 0xFF808080u);
  image = GrabWhen(xwindow, [](const test::Image& i) { return i.At(150, 80) == 0xFFFFFFu; });
  ASSERT_TRUE(image.has_value());
  // Of 20000 pixels all but the 400 of the square are white, so the frame has covered every part
  // the brush had blackened.
  EXPECT_EQ(std::count(image->pixels.begin(), image->pixels.end(), 0xFFFFFFu), 200 * 100 - 400);
}

TEST_F(PresentTest, AResizedWindowShowsTheFrameScaled) {
  MakeDevice(200, 100);
  Frame(0xFFFFFFFFu, RECT{0, 0, 100, 100}, 0xFF000000u);  // left half black
  ASSERT_EQ(test::Run({"xdotool", "windowsize", std::to_string(xwindow), "400", "200"}, server->Env()), 0);
  RECT client{};
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  do {
    // The resize is told through the queue at some later time. Frame reads the queue, so drawing
    // again is also what brings the client rectangle up to date.
    Frame(0xFFFFFFFFu, RECT{0, 0, 100, 100}, 0xFF000000u);
    GetClientRect(window, &client);
  } while (client.right != 400 && std::chrono::steady_clock::now() < end);
  ASSERT_EQ(client.right, 400);
  // One more frame once the new size is certain, since the loop can also end on a size learned
  // only after its last frame was presented.
  Frame(0xFFFFFFFFu, RECT{0, 0, 100, 100}, 0xFF000000u);
  const auto image =
      GrabWhen(xwindow, [](const test::Image& i) { return i.width == 400 && i.At(200, 0) == 0xFFFFFFu; });
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->width, 400);
  // Twice as wide and twice as high: the black half of 100 x 100 becomes 200 x 200. An exact count
  // leaves no room for blended pixels along the edge, and columns 199 and 200 show where it runs.
  EXPECT_EQ(std::count(image->pixels.begin(), image->pixels.end(), 0u), 200 * 200);
  EXPECT_EQ(image->At(199, 199), 0u);
  EXPECT_EQ(image->At(200, 0), 0xFFFFFFu);
}

// A window that only its frames paint, made taller only: its frames are
// made again for the new height too.
TEST_F(PresentTest, AWindowWithoutABrushMadeTallerShowsTheFrameScaled) {
  // Without a brush nothing else blackens the window, so the black pixels counted at the end can
  // come only from the frame.
  MakeDevice(200, 100, false);
  RECT client{};
  Frame(0xFFFFFFFFu, RECT{0, 0, 200, 50}, 0xFF000000u);
  ASSERT_EQ(test::Run({"xdotool", "windowsize", std::to_string(xwindow), "200", "300"}, server->Env()), 0);
  const auto taller = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  do {
    Frame(0xFFFFFFFFu, RECT{0, 0, 200, 50}, 0xFF000000u);  // the top half black
    GetClientRect(window, &client);
  } while (client.bottom != 300 && std::chrono::steady_clock::now() < taller);
  ASSERT_EQ(client.bottom, 300);
  Frame(0xFFFFFFFFu, RECT{0, 0, 200, 50}, 0xFF000000u);
  const auto tall =
      GrabWhen(xwindow, [](const test::Image& i) { return i.height == 300 && i.At(0, 299) == 0xFFFFFFu; });
  ASSERT_TRUE(tall.has_value());
  // The width stays at 200 and the height grows from 100 to 300, so the 50 black rows become 150.
  // Row 149 is the last of them.
  EXPECT_EQ(std::count(tall->pixels.begin(), tall->pixels.end(), 0u), 200 * 150);
  EXPECT_EQ(tall->At(199, 149), 0u);
  EXPECT_EQ(tall->At(0, 299), 0xFFFFFFu);
}

TEST_F(PresentTest, HiddenOrMinimisedWindowsTakeFramesQuietly) {
  MakeDevice(200, 100);
  ShowWindow(window, SW_SHOWMINIMIZED);
  // A minimized window shows nothing, yet presenting to it succeeds, so a program can go on
  // drawing without asking about its window's state.
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  ShowWindow(window, SW_RESTORE);
  // Ground and square have the same colour, so after the restore every one of the 200 x 100 pixels
  // has to be red.
  Frame(0xFFFF0000u, RECT{0, 0, 1, 1}, 0xFFFF0000u);
  const auto image = GrabWhen(xwindow, [](const test::Image& i) { return i.At(0, 0) == 0xFF0000u; });
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(std::count(image->pixels.begin(), image->pixels.end(), 0xFF0000u), 200 * 100);
  DestroyWindow(window);
  // Once the window is destroyed the device is still there, and Present reports the missing window
  // as an error instead of taking the frame.
  EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
}

// A window asked at creation for a side larger than a frame may have is
// made with the largest side frames may have, 8192, and shows its frames;
// 8192 itself is made as asked. Each frame is scaled to the window, all red.
TEST_F(PresentTest, AWindowAskedHugeAtCreationIsMadeAtTheLargestSideAndShowsItsFrames) {
  for (const test::HugeSize& c : test::kHugeSizes) {
    SCOPED_TRACE(c.name);
    window = CreateWindowExA(0, className.c_str(), c.name, WS_POPUP | WS_VISIBLE, 0, 0, c.width, c.height, nullptr,
                             nullptr, instance, nullptr);
    windows.push_back(window);
    ASSERT_NE(window, nullptr);
    ASSERT_NO_FATAL_FAILURE(direct3D.Make(window, 64, 64));
    xwindow = XWindow(c.name);
    ASSERT_NE(xwindow, 0u);
    const auto geometry = x->GeometryOf(xwindow);
    ASSERT_TRUE(geometry.has_value());
    EXPECT_EQ(geometry->width, c.madeWidth);
    EXPECT_EQ(geometry->height, c.madeHeight);
    Frame(0xFFFF0000u, RECT{0, 0, 1, 1}, 0xFFFF0000u);
    const auto image = GrabWhen(xwindow, [](const test::Image& i) {
      return std::count(i.pixels.begin(), i.pixels.end(), 0xFF0000u) == std::ssize(i.pixels);
    });
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(std::count(image->pixels.begin(), image->pixels.end(), 0xFF0000u), std::ssize(image->pixels))
        << "of the screen's " << image->width << " x " << image->height << " pixels of the window";
    direct3D.Release();
    EXPECT_TRUE(DestroyWindow(window));
    window = nullptr;
  }
}

// ---- other clients and window managers (X11) --------------------------------

class X11ClientsTest : public PresentTest {
 protected:
  // Every event the server sent before now has been read and handled: a
  // close request sent after them is taken (and left undispatched).
  bool Fence(unsigned long xw) {
    x->RequestClose(xw);
    return PumpUntil([](const MSG& m) { return m.message == WM_CLOSE; });
  }
  // Takes and dispatches messages until `holds` holds, for up to five seconds.
  bool PumpUntilHolds(const std::function<bool()>& holds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
      if (holds()) {
        return true;
      }
      if (std::chrono::steady_clock::now() >= end) {
        return false;
      }
      usleep(1000);
    }
  }
  static bool Any(std::initializer_list<UINT> messages) {
    return std::any_of(received.begin(), received.end(),
                       [&](UINT m) { return std::find(messages.begin(), messages.end(), m) != messages.end(); });
  }
};

// A window with a caption or a sizing frame keeps what the window manager
// draws round it; only a popup with neither asks for none.
TEST_F(X11ClientsTest, OnlyAPopupWithoutCaptionOrSizingFrameAsksForNoDecorations) {
  x = std::make_unique<test::XClient>(server->display());
  x->InternAtom("_MOTIF_WM_HINTS");  // as a window manager would have
  struct Case {
    const char* title;
    DWORD style;
    bool decorated;
  };
  const Case cases[] = {
      {"popup", WS_POPUP, false},
      {"popup with a system menu", WS_POPUP | WS_SYSMENU, false},
      {"popup with a caption", WS_POPUP | WS_CAPTION, true},
      {"popup with a sizing frame", WS_POPUP | WS_THICKFRAME, true},
      {"overlapped window", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, true},
      {"overlapped with a border only", WS_OVERLAPPED | WS_BORDER, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    ASSERT_NE(Create(c.style | WS_VISIBLE, c.title), nullptr);
    const unsigned long xw = XWindow(c.title);
    ASSERT_NE(xw, 0u);
    EXPECT_EQ(x->Undecorated(xw), !c.decorated);
  }
}

// Focus events that another client made (send_event set) say nothing of
// the focus: no activation, no focus message, either way.
TEST_F(X11ClientsTest, ForgedFocusEventsMakeNoFocusMessages) {
  HWND w = Create();
  ASSERT_NE(w, nullptr);
  const unsigned long xw = XWindow("test window");
  ASSERT_NE(xw, 0u);
  ASSERT_TRUE(PumpUntilHolds([&] { return x->FocusHolder() == xw; })) << "the shown window never took the focus";
  ASSERT_TRUE(Fence(xw));
  received.clear();
  x->SendFocusEvents(xw, 21);  // FocusIn first, FocusOut second, and so on: FocusIn last
  ASSERT_TRUE(Fence(xw));
  EXPECT_FALSE(Any({WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS, WM_ACTIVATEAPP, WM_NCACTIVATE}));
}

// A DestroyNotify that another client made destroys nothing: the window and
// its run go on.
TEST_F(X11ClientsTest, ForgedDestroyNotifyLeavesTheWindow) {
  HWND w = Create();
  ASSERT_NE(w, nullptr);
  const unsigned long xw = XWindow("test window");
  ASSERT_NE(xw, 0u);
  received.clear();
  x->SendDestroy(xw);
  ASSERT_TRUE(Fence(xw)) << "the window went with the forged event";
  MSG m;
  EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
  EXPECT_TRUE(IsWindow(w));
  EXPECT_FALSE(Any({WM_DESTROY, WM_NCDESTROY}));
  EXPECT_TRUE(x->Exists(xw));
}

// With no window manager, a window shown takes the keyboard focus itself:
// the test gives it none. The pointer stays where the server put it, in
// the middle of the screen, away from the window, so that focus following
// the pointer would send the key elsewhere.
TEST_F(X11ClientsTest, WithoutAWindowManagerTheShownWindowHoldsTheFocus) {
  HWND w = Create(WS_POPUP | WS_VISIBLE | WS_SYSMENU, "test window", 100, 80);
  ASSERT_NE(w, nullptr);
  const unsigned long xw = XWindow("test window");
  ASSERT_NE(xw, 0u);
  ASSERT_TRUE(PumpUntilHolds([&] { return x->FocusHolder() == xw; }))
      << "the focus is with " << x->FocusHolder() << ", not " << xw;
  ASSERT_EQ(Xdotool({"key", "Escape"}), 0);
  MSG found{};
  ASSERT_TRUE(PumpUntil([](const MSG& m) { return m.message == WM_KEYDOWN; }, &found)) << "the key went elsewhere";
  EXPECT_EQ(found.hwnd, w);
  EXPECT_EQ(found.wParam, static_cast<WPARAM>(VK_ESCAPE));
}

// After the window manager quits (and gives the window back to the root),
// the window is its own again: another client's move reaches WM_MOVE and
// GetWindowRect, and a map that a hanging window manager held and lost is
// asked for again.
TEST_F(X11ClientsTest, AfterTheWindowManagerQuitsTheWindowIsUnmanagedAgain) {
  HWND w = Create(WS_POPUP | WS_VISIBLE | WS_SYSMENU, "test window", 320, 240);
  ASSERT_NE(w, nullptr);
  const unsigned long xw = XWindow("test window");
  ASSERT_NE(xw, 0u);
  {
    // In the C locale: twm ends at once where its fonts have no set for the locale's.
    auto env = server->Env();
    env.push_back("LC_ALL=C");
    test::Process wm({"twm"}, env);
    ASSERT_TRUE(PumpUntilHolds([&] { return x->Parent(xw) != x->Root(); })) << "twm never took the window";
    wm.Signal(SIGTERM);  // it gives its windows back to the root and destroys its frames
    ASSERT_TRUE(wm.Wait(std::chrono::seconds(5)).has_value()) << "twm did not end";
  }
  ASSERT_EQ(x->Parent(xw), x->Root());
  ASSERT_TRUE(Fence(xw));
  received.clear();
  x->Move(xw, 37, 23);
  ASSERT_TRUE(PumpUntilHolds([&] {
    RECT r{};
    return GetWindowRect(w, &r) && r.left == 37 && r.top == 23;
  })) << "the move never reached the window's place";
  RECT r{};
  ASSERT_TRUE(GetWindowRect(w, &r));
  EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}), (std::vector<LONG>{37, 23, 357, 263}));
  EXPECT_TRUE(Any({WM_MOVE}));

  // A window manager that hangs takes the map asked for after a hide, and
  // goes without answering it: the window asks again, and shows.
  ShowWindow(w, SW_HIDE);
  ASSERT_TRUE(PumpUntilHolds([&] { return !x->Viewable(xw); }));
  ASSERT_TRUE(Fence(xw));
  {
    test::MapHolder holder(server->display());
    ASSERT_TRUE(holder.ok());
    ShowWindow(w, SW_SHOW);
    ASSERT_TRUE(holder.AwaitMapRequest(xw, std::chrono::seconds(5))) << "the map never went to the window manager";
  }
  EXPECT_TRUE(PumpUntilHolds([&] { return x->Viewable(xw); })) << "the lost map was never asked again";
}

// The show commands only a window manager carries out reach it as the
// messages it reads: maximized both ways, the maximized state taken away
// again (_NET_WM_STATE, add and remove), iconified (WM_CHANGE_STATE to
// IconicState).
TEST_F(X11ClientsTest, ShowCommandsAskTheWindowManager) {
  HWND w = Create(WS_POPUP | WS_VISIBLE, "asking window", 64, 48);
  ASSERT_NE(w, nullptr);
  const unsigned long xw = XWindow("asking window");
  ASSERT_NE(xw, 0u);
  test::MapHolder manager(server->display());
  ASSERT_TRUE(manager.ok());
  // A message's values: the first a number, the others atoms by name ("" for none).
  using Values = std::vector<std::string>;
  const auto named = [&](const std::array<unsigned long, 3>& m) {
    const auto name = [&](unsigned long atom) { return atom != 0 ? x->AtomName(atom) : std::string(); };
    return Values{std::to_string(m[0]), name(m[1]), name(m[2])};
  };
  struct Case {
    int command;
    const char* type;
    Values values;
  };
  const Case cases[] = {
      {SW_SHOWMAXIMIZED, "_NET_WM_STATE", {"1", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}},
      {SW_RESTORE, "_NET_WM_STATE", {"0", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}},
      {SW_MINIMIZE, "WM_CHANGE_STATE", {"3", "", ""}},
  };
  for (const Case& c : cases) {
    ShowWindow(w, c.command);
    const auto message = manager.AwaitMessage(xw, c.type, std::chrono::seconds(5));
    ASSERT_TRUE(message.has_value()) << c.command << ": no " << c.type << " came";
    EXPECT_EQ(named(*message), c.values) << c.command;
  }
}

// Two windows of one program, each with its device: each window's queue
// takes its own images' completions, and both go on showing new frames.
TEST_F(X11ClientsTest, TwoWindowsEachTakeTheirOwnCompletions) {
  MakeDevice(64, 48);
  HWND other = CreateWindowExA(0, className.c_str(), "other frames", WS_POPUP | WS_VISIBLE, 100, 0, 64, 48, nullptr,
                               nullptr, instance, nullptr);
  windows.push_back(other);
  ASSERT_NE(other, nullptr);
  test::WindowDevice second;
  ASSERT_NO_FATAL_FAILURE(second.Make(other, 64, 48));
  const unsigned long otherX = XWindow("other frames");
  ASSERT_NE(otherX, 0u);
  // More frames each than a queue has images: each image is used again
  // only once the server said it was done with it.
  D3DCOLOR colour = 0;
  for (int frame = 1; frame <= 24; ++frame) {
    colour = 0xFF000000u | static_cast<D3DCOLOR>(frame * 0x0A0B0C);
    for (IDirect3DDevice9* d : {device, second.device}) {
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&m);
      }
      const D3DCOLOR mine = d == device ? colour : colour ^ 0x00FFFFFFu;
      ASSERT_EQ(d->Clear(0, nullptr, D3DCLEAR_TARGET, mine, 1.0f, 0), D3D_OK);
      ASSERT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    }
  }
  for (const auto& [xw, last] : {std::pair{xwindow, colour & 0xFFFFFFu}, std::pair{otherX, ~colour & 0xFFFFFFu}}) {
    SCOPED_TRACE(xw == xwindow ? "first window" : "second window");
    const auto image = GrabWhen(xw, [last](const test::Image& i) { return i.At(0, 0) == last; });
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(std::count(image->pixels.begin(), image->pixels.end(), last), 64 * 48) << std::hex << image->At(0, 0);
  }
  second.Release();
}

// Under a file-size limit below a frame's memory no memory file can be
// had, and the frames go in System V segments: each one, when the server is
// asked to attach it, is private and marked for removal already, so that no
// other process can find it, and an end during the attach leaves none
// behind. The frames show all the same.
TEST_F(X11ClientsTest, SegmentsCannotBeFoundWhileTheServerAttachesThem) {
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct Restore {
    rlimit limit;
    ~Restore() { setrlimit(RLIMIT_FSIZE, &limit); }
  } restore{old};
  rlimit limited = old;
  limited.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  segmentsAsked.clear();
  MakeDevice(200, 100);
  for (int frame = 0; frame < 6; ++frame) {  // the first frame asks for the queue's other images
    Frame(0xFFFFFFFFu, RECT{10 + frame, 20, 30 + frame, 40}, 0xFF808080u);
  }
  const auto image =
      GrabWhen(xwindow, [](const test::Image& i) { return i.At(14, 25) == 0xFFFFFFu && i.At(15, 25) == 0x808080u; });
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(std::count(image->pixels.begin(), image->pixels.end(), 0x808080u), 400);
  EXPECT_EQ(image->At(14, 25), 0xFFFFFFu);
  ASSERT_GE(segmentsAsked.size(), 2u) << "the frames went in no System V segments";
  for (const SegmentAsked& asked : segmentsAsked) {
    EXPECT_TRUE(asked.exists);
    EXPECT_EQ(asked.key, IPC_PRIVATE);
    EXPECT_NE(asked.mode & SHM_DEST, 0u) << "not marked for removal when the server was asked to attach it";
    EXPECT_EQ(asked.mode & 0777u, 0600u);
  }
}

}  // namespace
