// The real program in a real X server: its window, the pixels it shows, and
// every way it ends. Keys are pressed through the server (xdotool), close
// requests come as a window manager's, pixels are read back from the screen.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "fuzz/hostile_compositor.h"
#include "support/fake_x_server.h"
#include "support/frame_search.h"
#include "support/key_presses.h"
#include "support/put_counter.h"
#include "support/reference_picture.h"
#include "support/x_server.h"

namespace {

using namespace std::chrono_literals;

const std::string kTitle = "Direct3D (DX9) - Full Screen";

// How long an end may take: a second, and as much again for a machine busy
// with the other tests run beside this one.
#ifdef HILLS_SANITIZED
constexpr auto kExitBudget = 4s;  // the sanitizers' own work at exit
#else
constexpr auto kExitBudget = 2s;
#endif

// How long a compositor's output may take to show the program's first frame:
// a second or two, with room for a machine busy with the tests beside; a
// slow first frame (a buffer the compositor was not told all of) fails.
#ifdef HILLS_SANITIZED
constexpr auto kFirstFrameBudget = 10s;
#else
constexpr auto kFirstFrameBudget = 5s;
#endif

// The program under test: the one built beside the tests, or the one that
// HILLS_E2E_BINARY names (the packaged program, unpacked).
std::string Binary() {
  const char* other = std::getenv("HILLS_E2E_BINARY");
  return other != nullptr && *other != '\0' ? other : HILLS_BINARY;
}

int WhiteOutsideErrors(const test::Image& image) {
  return reference::WrongOutsideSquare([&image](int x, int y) { return image.At(x, y); }, image.width, image.height);
}

// The calls that end a run, each made once by the program's own end: the
// release of the display device after the loop, and the class's
// unregistration. gdb counts them, with breakpoints on the symbols of the
// program built with its shell unoptimised (the optimised one has them
// inlined).
const char* const kEndCalls[] = {"ReleaseDisplayDevice()", "UnregisterClassA"};

// The program whose end calls are counted: none where the tests run another
// program than this tree's (the package's, HILLS_E2E_BINARY).
std::string CountedBinary() {
  const char* other = std::getenv("HILLS_E2E_BINARY");
  return other != nullptr && *other != '\0' ? "" : HILLS_UNOPTIMISED_SHELL;
}

class HillsTest : public testing::Test {
 protected:
  void SetUp() override {
    server = std::make_unique<test::VirtualX>();
    ASSERT_TRUE(server->ok()) << "Xvfb did not start";
    x = std::make_unique<test::XClient>(server->display());
    ASSERT_TRUE(x->ok());
    x->InternAtom("_MOTIF_WM_HINTS");  // as a window manager would have
  }

  void TearDown() override {
    program.reset();
    x.reset();
    server.reset();
    for (const std::string& path : {stderrPath, commandsPath, countsPath, gdbStderrPath}) {
      std::remove(path.c_str());
    }
  }

  // The number (from 1) of the generator's frame that `image` shows at
  // (50, 50), 0 if none: the frame found last in this program's run or a
  // later one. Each program started gets a search of its own, on a screen of
  // `searchBits` bits a channel.
  long Shown(const test::Image& image) {
    if (program && program->pid() != searchedPid) {
      search = reference::FrameSearch(searchBits);
      searchedPid = program->pid();
    }
    return search.Find([&image](int x, int y) { return image.At(x, y); });
  }

  // The window shows a whole frame of the generator on white: `after` is the
  // frame number it must be later than.
  void ExpectWholeFrame(const test::Image& image, long after = 0) {
    ASSERT_EQ(image.width, 800);
    ASSERT_EQ(image.height, 600);
    EXPECT_EQ(WhiteOutsideErrors(image), 0);
    EXPECT_GT(Shown(image), after);
  }

  // The generator's frame that a compositor's output shows, taking
  // screenshots with `grab` every 100 ms for up to kFirstFrameBudget; 0 if
  // none showed.
  long FirstFrameSeen(const std::function<std::optional<test::Image>()>& grab) {
    const auto end = std::chrono::steady_clock::now() + kFirstFrameBudget;
    while (std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(100ms);
      const auto image = grab();
      // White around the square first: before the first frame nothing is worth searching for.
      const long frame = image && image->At(10, 10) == 0xFFFFFFu ? Shown(*image) : 0;
      if (frame > 0) {
        return frame;
      }
    }
    return 0;
  }

  void Start() {
    program = std::make_unique<test::Process>(std::vector<std::string>{Binary()}, server->Env(), stderrPath);
    window = x->FindWindow(kTitle, 20s);
    ASSERT_NE(window, 0u) << "no window titled " << kTitle;
  }

  // The window's pixels once a frame shows in it, taken while the program is
  // stopped, so that what is read is one whole presented frame.
  std::optional<test::Image> Shot() {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
      // Lets the program run a moment since it last went on, so that a shot
      // right after another can show a later frame.
      std::this_thread::sleep_for(20ms);
      program->Signal(SIGSTOP);
      std::this_thread::sleep_for(20ms);
      auto image = x->Grab(window);
      program->Signal(SIGCONT);
      if (image && image->At(10, 10) == 0xFFFFFFu) {
        return image;
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

  // Presses keys with xdotool, which may take `bound` on a busy machine.
  void Key(const std::vector<std::string>& keys, std::chrono::milliseconds bound = 10s) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    ASSERT_EQ(test::Run(argv, server->Env(), bound), 0);
  }

  void FocusAndPress(const std::vector<std::string>& keys, std::chrono::milliseconds bound = 10s) {
    x->FocusByPointer(window);
    Key(keys, bound);
  }

  std::vector<std::string> StderrLines() {
    std::ifstream in(stderrPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    return lines;
  }

  void ExpectCleanExit(std::chrono::milliseconds budget = kExitBudget) {
    const auto code = program->Wait(budget);
    ASSERT_TRUE(code.has_value()) << "still running";
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(StderrLines(), std::vector<std::string>{});
  }

  // The start of most runs: the program started, its window found and its
  // first frame shown (kept in `first`). Call through ASSERT_NO_FATAL_FAILURE.
  void StartShowing() {
    ASSERT_NO_FATAL_FAILURE(Start());
    first = Shot();
    ASSERT_TRUE(first.has_value()) << "no frame shown";
  }

  // The first frame and a later one are whole frames of the generator, in
  // its order.
  void ExpectFramesGoOn() {
    ASSERT_NO_FATAL_FAILURE(ExpectWholeFrame(*first));
    ExpectWholeFrameShown(search.Last());
  }

  // The window shows, now, a whole frame of the generator later than `after`.
  // A frame's present may wait 100 ms for the server, longer on a machine
  // busy with the other tests: shots are taken for up to a second until one
  // shows a later frame (a program whose frames stop still fails).
  void ExpectWholeFrameShown(long after = 0) {
    const auto end = std::chrono::steady_clock::now() + 1s;
    auto image = Shot();
    ASSERT_TRUE(image.has_value()) << "no frame shown";
    for (long shown = Shown(*image);
         after > 0 && shown != 0 && shown <= after && std::chrono::steady_clock::now() < end; shown = Shown(*image)) {
      image = Shot();
      ASSERT_TRUE(image.has_value()) << "no frame shown";
    }
    ExpectWholeFrame(*image, after);
  }

  // The end of most runs: Escape pressed in the window, exit 0, nothing said.
  void EndWithEscape() {
    FocusAndPress({"key", "Escape"});
    ExpectCleanExit();
  }

  // The program run alone in `env`, with no window to wait for: E_FAIL, and
  // one line on stderr that holds `why`.
  void ExpectRefused(const std::vector<std::string>& env, const std::string& why) {
    test::Process lone({Binary()}, env, stderrPath);
    EXPECT_EQ(lone.Wait(10s), std::optional<int>(5));  // E_FAIL's low eight bits
    const auto lines = StderrLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(why), std::string::npos) << lines[0];
  }

  // The end of a program whose display went away while it started: within
  // five seconds, with 0 and at most one line of ours (the window was
  // made, then lost) or 5 and exactly one line (it never was).
  void ExpectStartCutShort(test::Process& starting) {
    const auto code = starting.Wait(5s);
    ASSERT_TRUE(code.has_value()) << "still running";
    const auto lines = StderrLines();
    std::string said;
    for (const std::string& line : lines) {
      said += line + "\n";
    }
    EXPECT_TRUE(*code == 0 || *code == 5) << *code << ": " << said;
    EXPECT_LE(lines.size(), 1u) << said;
    for (const std::string& line : lines) {
      EXPECT_EQ(line.rfind("hills: ", 0), 0u) << said;
    }
    if (*code == 5) {
      EXPECT_EQ(lines.size(), 1u) << said;
    }
  }

  // The program (with its shell unoptimised) started under gdb, which counts
  // the calls of kEndCalls and then writes them and the exit code to
  // countsPath; its window found and its first frame shown. Where the tests
  // run another program, that program alone.
  void StartCounted() {
    counted = !CountedBinary().empty();
    if (!counted) {
      ASSERT_NO_FATAL_FAILURE(StartShowing());
      return;
    }
    std::ofstream commands(commandsPath);
    commands << "set pagination off\nset confirm off\n";
    for (std::size_t i = 0; i < std::size(kEndCalls); ++i) {
      commands << "set $calls" << i << " = 0\nbreak '" << kEndCalls[i] << "'\ncommands\nsilent\nset $calls" << i
               << " = $calls" << i << " + 1\ncontinue\nend\n";
    }
    // The program's own stderr apart from gdb's.
    commands << "run 2>'" << stderrPath << "'\nprintf \"calls";
    for (std::size_t i = 0; i < std::size(kEndCalls); ++i) {
      commands << " %d";
    }
    commands << " exit %d\\n\"";
    for (std::size_t i = 0; i < std::size(kEndCalls); ++i) {
      commands << ", $calls" << i;
    }
    commands << ", $_exitcode\n";
    commands.close();
    program = std::make_unique<test::Process>(
        std::vector<std::string>{
            "sh", "-c",
            "exec gdb -q -batch -nx -x '" + commandsPath + "' --args '" + CountedBinary() + "' >'" + countsPath + "'"},
        CountedEnv(), gdbStderrPath);
    window = x->FindWindow(kTitle, 20s);
    ASSERT_NE(window, 0u) << "no window titled " << kTitle;
    first = Shot();
    ASSERT_TRUE(first.has_value()) << "no frame shown";
  }

  // The counted run's environment: LeakSanitizer cannot work under a
  // debugger (the sanitized build's leaks are the other runs' to find).
  std::vector<std::string> CountedEnv() {
    auto env = server->Env();
#ifdef HILLS_SANITIZED
    const char* options = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (options != nullptr ? std::string(options) + ":" : "") +
                  "detect_leaks=0");
#endif
    return env;
  }

  // Exit 0, nothing said, and each call of kEndCalls made once.
  void ExpectEndedOnce() {
    ASSERT_NO_FATAL_FAILURE(ExpectCleanExit(counted ? kExitBudget + 10s : kExitBudget));
    if (!counted) {
      RecordProperty("end_calls", "not counted: another program than this tree's");
      return;
    }
    std::ifstream in(countsPath);
    std::string line, found;
    while (std::getline(in, line)) {
      if (line.rfind("calls ", 0) == 0) {
        found = line;
      }
    }
    std::ifstream said(gdbStderrPath);
    EXPECT_EQ(found, "calls 1 1 exit 0") << "gdb: "
                                         << std::string(std::istreambuf_iterator<char>(said),
                                                        std::istreambuf_iterator<char>());
  }

  std::unique_ptr<test::VirtualX> server;
  std::unique_ptr<test::XClient> x;
  std::unique_ptr<test::Process> program;
  unsigned long window = 0;
  std::optional<test::Image> first;  // the first frame StartShowing saw
  reference::FrameSearch search;
  int searchBits = 8;
  pid_t searchedPid = 0;
  std::string stderrPath = testing::TempDir() + "hills_stderr_" + std::to_string(getpid());
  // The counted runs' (StartCounted).
  bool counted = false;
  std::string commandsPath = testing::TempDir() + "hills_gdb_commands_" + std::to_string(getpid());
  std::string countsPath = testing::TempDir() + "hills_gdb_counts_" + std::to_string(getpid());
  std::string gdbStderrPath = testing::TempDir() + "hills_gdb_stderr_" + std::to_string(getpid());
};

TEST_F(HillsTest, BorderlessWindowAtTheCornerShowingTheGeneratorsFrames) {
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  const auto g = x->GeometryOf(window);
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ((std::vector<int>{g->x, g->y, g->width, g->height, g->border}), (std::vector<int>{0, 0, 800, 600, 0}));
  EXPECT_TRUE(x->Undecorated(window));
  EXPECT_EQ(x->Title(window), kTitle);
  // Icon 107 of the program, in every size a desktop asks for.
  std::vector<long> sizes;
  for (const auto& image : x->Icon(window)) {
    EXPECT_EQ(image.width, image.height);
    EXPECT_EQ(image.pixels.front(), 0xFFFFFFFFu);  // its white rim
    sizes.push_back(image.width);
  }
  EXPECT_EQ(sizes, (std::vector<long>{16, 32, 48, 64, 128, 256}));
  // The window names its desktop entry, by the entry's file name and its
  // StartupWMClass, so that a dock shows the entry's name and icon for it.
  const std::filesystem::path entry = HILLS_DESKTOP_ENTRY;
  std::ifstream entryText(entry);
  std::string line, startupClass;
  while (std::getline(entryText, line)) {
    if (line.rfind("StartupWMClass=", 0) == 0) {
      startupClass = line.substr(line.find('=') + 1);
    }
  }
  const auto names = x->Class(window);
  EXPECT_EQ(names.second, entry.stem().string());
  EXPECT_EQ(names.second, startupClass);
  ExpectFramesGoOn();
  EndWithEscape();
}

TEST_F(HillsTest, CloseRequestEndsWithZero) {
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  x->RequestClose(window);
  ExpectCleanExit();
}

TEST_F(HillsTest, TerminationSignalsEndWithZero) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    ASSERT_NO_FATAL_FAILURE(StartShowing());
    program->Signal(signal);
    ExpectCleanExit();
  }
}

// ---- runs that end once -----------------------------------------------------

// Escape held until it repeats: one end, however many key presses came.
TEST_F(HillsTest, EscapeHeldEndsOnce) {
  ASSERT_NO_FATAL_FAILURE(StartCounted());
  x->FocusByPointer(window);
  Key({"keydown", "Escape"});
  std::this_thread::sleep_for(700ms);  // long enough for the key to repeat
  Key({"keyup", "Escape"});
  ExpectEndedOnce();
}

// A close request and Escape together: one end, not one for each.
TEST_F(HillsTest, EscapeAndCloseRequestTogetherEndOnce) {
  ASSERT_NO_FATAL_FAILURE(StartCounted());
  x->FocusByPointer(window);
  x->RequestClose(window);
  Key({"key", "Escape"});
  ExpectEndedOnce();
}

TEST_F(HillsTest, OtherKeysChangeNothing) {
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  FocusAndPress({"key", "a", "Return", "space", "F1", "Left", "shift+x", "ctrl+c", "alt+x"});
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(program->Running());
  ExpectWholeFrameShown();
  EndWithEscape();
}

// Escape is the key the keymap makes Escape, not the key where Escape
// usually sits: with Escape and Caps Lock swapped (setxkbmap on the
// program's server, before it starts), the physical Escape key (the
// server's code 9) is Caps Lock and changes nothing; frames go on well
// past the one shown when it was pressed. The Caps Lock key (66) ends the
// program.
TEST_F(HillsTest, EscapeIsTheKeyTheKeymapMakesEscape) {
  ASSERT_EQ(test::Run({"setxkbmap", "-layout", "us", "-option", "caps:swapescape"}, server->Env()), 0);
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  x->FocusByPointer(window);
  const auto before = Shot();
  ASSERT_TRUE(before.has_value());
  ASSERT_TRUE(test::PressKeycode(server->display(), 9));
  ASSERT_TRUE(test::PressKeycode(server->display(), 9));  // Caps Lock off again
  // Frames the program drew after it read the key: later than those that
  // were on their way to the server when it was pressed.
  ExpectWholeFrameShown(Shown(*before) + 5);
  ASSERT_TRUE(program->Running());
  ASSERT_TRUE(test::PressKeycode(server->display(), 66));
  ExpectCleanExit();
}

// The keymap changed while the program runs (setxkbmap, Escape and Caps Lock
// swapped): the Caps Lock key ends it once the program has the new map,
// which it asks for when the server says the map changed. Until then the key
// is Caps Lock: it is pressed again until the program ends.
TEST_F(HillsTest, KeymapChangedWhileRunningIsFollowed) {
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  x->FocusByPointer(window);
  ASSERT_EQ(test::Run({"setxkbmap", "-layout", "us", "-option", "caps:swapescape"}, server->Env()), 0);
  for (int attempt = 0; attempt < 20 && program->Running(); ++attempt) {
    ASSERT_TRUE(test::PressKeycode(server->display(), 66));
    program->Wait(100ms);
  }
  ExpectCleanExit();
}

TEST_F(HillsTest, NoDisplayExitsWithFiveAndOneLine) { ExpectRefused({}, "neither DISPLAY nor WAYLAND_DISPLAY is set"); }

// The window manager quits while the program runs (its frame windows go
// with it, and requests about them fail): the program runs on, says
// nothing, and ends with Escape as ever. Its end comes at a different moment
// of the program's start each time, the last time while it holds the
// window's map unanswered (frozen, then killed): the window still shows.
TEST_F(HillsTest, WindowManagerQuittingLeavesTheProgramRunning) {
  for (int run = 0; run <= 12; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    // In the C locale: twm ends at once where its fonts have no set for the locale's.
    auto env = server->Env();
    env.push_back("LC_ALL=C");
    auto wm = std::make_unique<test::Process>(std::vector<std::string>{"twm"}, env);
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(wm->Running()) << "twm did not start";
    const bool holdsTheMap = run == 12;
    if (holdsTheMap) {
      wm->Signal(SIGSTOP);
    }
    program = std::make_unique<test::Process>(std::vector<std::string>{Binary()}, server->Env(), stderrPath);
    std::this_thread::sleep_for(holdsTheMap ? 700ms : std::chrono::milliseconds(25 * run));
    // twm, when it may, gives its windows back to the root and destroys its frames
    wm->Signal(holdsTheMap ? SIGKILL : SIGTERM);
    ASSERT_TRUE(wm->Wait(5s).has_value()) << "twm did not end";
    window = x->FindWindow(kTitle, 10s);
    ASSERT_NE(window, 0u) << "no window titled " << kTitle;
    ASSERT_TRUE(program->Running()) << "ended when the window manager went";
    first = Shot();
    ASSERT_TRUE(first.has_value()) << "no frame shown";
    ASSERT_NO_FATAL_FAILURE(ExpectWholeFrame(*first));
    EndWithEscape();
  }
}

// Whether `holds` comes true within 20 s, looked at every 5 ms.
bool AwaitCondition(const std::function<bool()>& holds) {
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= end) {
      return false;
    }
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Whether the process `pid` is asleep in poll (or ppoll): its state and the
// system call it is in, as /proc shows them.
bool AsleepInPoll(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream stat(proc + "/stat");
  const std::string status((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t end = status.rfind(')');
  if (end == std::string::npos || end + 2 >= status.size() || status[end + 2] != 'S') {
    return false;
  }
  long call = -1;
  std::ifstream(proc + "/syscall") >> call;
#ifdef SYS_poll
  if (call == SYS_poll) {
    return true;
  }
#endif
  return call == SYS_ppoll;
}

// ---- an end asked for is taken at the loop's next turn ---------------------

// The puts the server carried out between the first key press of `code` (or
// sent event) recorded and the next press of `until` after it; -1 when
// either is missing.
long PutsBetween(const test::PutCounter& counter, int what, int until) {
  const auto from = std::find_if(counter.marks.begin(), counter.marks.end(),
                                 [what](const test::PutCounter::Mark& m) { return m.what == what; });
  const auto to = from == counter.marks.end()
                      ? from
                      : std::find_if(from, counter.marks.end(),
                                     [until](const test::PutCounter::Mark& m) { return m.what == until; });
  return to == counter.marks.end() ? -1 : to->puts - from->puts;
}

// Escape, or a window manager's close request, is taken at the loop's next
// turn: between its arrival at the server and the program's end, the server
// carries out only the frames that were on their way to it and the one
// being drawn, not a stretch of frames drawn while the event waited unread.
// Counted in frames (image puts, recorded in the server's own order beside
// the key press and the close request's event), not in time. A Shift press
// (which changes nothing) marks the moments before and after.
TEST_F(HillsTest, EscapeAndCloseRequestAreTakenAtTheNextTurn) {
  constexpr int kShift = 50, kEscape = 9;
  // The present queue's three frames in flight, the one drawn when the event
  // came, and those a fast machine draws within the layer's half millisecond
  // between two reads of the connection (1 to 4 are seen; events left unread
  // for half a second let hundreds through).
  constexpr long kMostPuts = 8;
  const struct {
    const char* name;
    std::optional<test::ServerOptions> options;  // none: the fixture's server
  } servers[] = {
      {"with shared memory", std::nullopt},
      {"without MIT-SHM (plain image puts)", test::ServerOptions{"1024x768x24", {"-extension", "MIT-SHM"}, false}}};
  const struct {
    const char* name;
    int arrival;  // the mark of its arrival
  } cases[] = {{"Escape", kEscape}, {"a close request", test::PutCounter::kSentEvent}};
  for (const auto& kind : servers)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + kind.name);
      if (kind.options && (c.arrival == cases[0].arrival)) {
        x.reset();
        server = std::make_unique<test::VirtualX>(*kind.options);
        ASSERT_TRUE(server->ok()) << "Xvfb did not start";
        x = std::make_unique<test::XClient>(server->display());
        ASSERT_TRUE(x->ok());
      }
      test::PutCounter counter(server->display());
      ASSERT_TRUE(counter.ok()) << "the server does not record";
      ASSERT_NO_FATAL_FAILURE(StartShowing());
      x->FocusByPointer(window);
      const auto pressed = [&](int code) {
        return AwaitCondition([&] {
          counter.Pump();
          return std::any_of(counter.marks.begin(), counter.marks.end(),
                             [code](const test::PutCounter::Mark& m) { return m.what == code; });
        });
      };
      ASSERT_TRUE(test::PressKeycode(server->display(), kShift));
      ASSERT_TRUE(pressed(kShift));
      counter.marks.clear();
      if (c.arrival == kEscape) {
        ASSERT_TRUE(test::PressKeycode(server->display(), kEscape));
      } else {
        x->RequestClose(window);
      }
      ASSERT_NO_FATAL_FAILURE(ExpectCleanExit());
      ASSERT_TRUE(test::PressKeycode(server->display(), kShift));
      ASSERT_TRUE(pressed(kShift));
      const long puts = PutsBetween(counter, c.arrival, kShift);
      ASSERT_GE(puts, 0) << "its arrival was not recorded";
      EXPECT_LE(puts, kMostPuts) << "frames went on while the event waited";
      RecordProperty(std::string(c.arrival == kEscape ? "puts_after_escape" : "puts_after_close_request") +
                         (kind.options ? "_plain" : "_shared"),
                     std::to_string(puts));
      program.reset();
    }
}

// A close signal ends the program within a second, with 0 and nothing said,
// whatever the window system keeps it waiting for: a window manager frozen
// while the window is shown (the map never comes), or the X server stopped
// while frames are drawn.
TEST_F(HillsTest, SignalsEndTheProgramWhateverItWaitsFor) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE("signal " + std::to_string(signal));
    auto env = server->Env();
    env.push_back("LC_ALL=C");
    test::PutCounter counter(server->display());
    ASSERT_TRUE(counter.ok());
    test::Process wm({"twm"}, env);
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(wm.Running()) << "twm did not start";
    wm.Signal(SIGSTOP);
    program = std::make_unique<test::Process>(std::vector<std::string>{Binary()}, server->Env(), stderrPath);
    // In the wait once it has asked for its window's map, which the frozen
    // window manager holds.
    ASSERT_TRUE(AwaitCondition([this, &counter] {
      counter.Pump();
      return std::any_of(counter.mapped.begin(), counter.mapped.end(),
                         [this](unsigned long mapped) { return x->Title(mapped) == kTitle; });
    })) << "the program never asked for its window's map";
    ASSERT_TRUE(program->Running());
    program->Signal(signal);
    const auto code = program->Wait(kExitBudget);
    wm.Signal(SIGCONT);
    ASSERT_TRUE(code.has_value()) << "still waiting for the frozen window manager";
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(StderrLines(), std::vector<std::string>{});
    program.reset();
  }
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE("signal " + std::to_string(signal) + ", server stopped");
    test::VirtualX stopping;
    ASSERT_TRUE(stopping.ok());
    test::XClient watcher(stopping.display());
    test::PutCounter counter(stopping.display());
    ASSERT_TRUE(counter.ok());
    program = std::make_unique<test::Process>(std::vector<std::string>{Binary()}, stopping.Env(), stderrPath);
    ASSERT_NE(watcher.FindWindow(kTitle, 20s), 0u);
    ASSERT_TRUE(AwaitCondition([&counter] {
      counter.Pump();
      return counter.puts >= 3;
    })) << "no frames under way";
    stopping.Stop();
    // In a wait on the stopped server: asleep in poll, which every wait
    // of the program's is.
    ASSERT_TRUE(AwaitCondition([this] { return AsleepInPoll(program->pid()); })) << "never waited for the server";
    program->Signal(signal);
    const auto code = program->Wait(kExitBudget);
    stopping.Continue();
    ASSERT_TRUE(code.has_value()) << "still waiting for the stopped server";
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(StderrLines(), std::vector<std::string>{});
    program.reset();
  }
}

// The X server killed in the program's first moments, 40 times at moments
// spread over its first 50 ms: one line of ours and 5 (no window yet) or 0
// (the window was made), or nothing and 0; never Xlib's words, another code
// or a wait without end.
TEST_F(HillsTest, ServerKilledWhileStartingEndsWithOneLineAndItsCode) {
  for (int run = 0; run < 40; ++run) {
    const int delay = run * 37 % 50;
    SCOPED_TRACE("killed after " + std::to_string(delay) + " ms");
    // A display number of its own, which no other test's server takes once
    // this one is gone: the program must not find another server there.
    std::string number = std::to_string(400 + run);
    number.insert(number.begin(), ':');
    auto doomed = std::make_unique<test::VirtualX>(test::ServerOptions{"1024x768x24", {number}, false});
    ASSERT_TRUE(doomed->ok());
    test::Process starting({Binary()}, doomed->Env(), stderrPath);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    doomed->Kill();
    ASSERT_NO_FATAL_FAILURE(ExpectStartCutShort(starting));
  }
}

// The line names the display that was tried, and why it was not reached.
TEST_F(HillsTest, UnreachableDisplayExitsWithFiveAndOneLine) {
  ExpectRefused({"DISPLAY=:999"}, "cannot open a window: no X server answers at the display \":999\"");
  ExpectRefused({"DISPLAY=nonsense"}, "DISPLAY=\"nonsense\" names no X display");
  ExpectRefused({server->Env()[0] + ".7"}, "has no such screen");
}

// A server whose connection set-up lies about a length (its data does not
// hold what the length says): one line naming what runs past the end, and 5;
// nothing read beyond the answer.
TEST_F(HillsTest, ConnectionSetUpThatDoesNotHoldTogetherIsOneLineAndFive) {
  struct Lie {
    const char* what;
    std::size_t place;
    int bytes;
    std::uint16_t value;
  };
  const Lie lies[] = {
      {"vendor name", test::SetupPlaces::kVendorLength, 2, 0xFFF0},
      {"pixmap formats", test::SetupPlaces::kFormatCount, 1, 255},
      {"screens", test::SetupPlaces::kScreenCount, 1, 255},
      {"depths", test::SetupPlaces::kDepthCount, 1, 255},
      {"visuals", test::SetupPlaces::kVisualCount, 2, 0xFFFF},
  };
  for (const Lie& lie : lies) {
    SCOPED_TRACE(lie.what);
    std::vector<std::uint8_t> answer = test::SetupAnswer();
    std::memcpy(answer.data() + lie.place, &lie.value, static_cast<std::size_t>(lie.bytes));
    test::FakeXServer liar(answer);
    ASSERT_TRUE(liar.ok());
    ExpectRefused(liar.Env(), std::string("set-up that does not hold together: its ") + lie.what);
  }
}

// A server that takes the connection and sends half its set-up answer, or
// none of it, or all of it and then answers no request: "did not answer"
// and 5 once the connection's time limit (20 s) is up, all three waited for
// at once (a wait for the set-up or for a reply without its bound never
// ends); a close signal that comes while the program waits ends it at
// once, with 0 and nothing said.
TEST_F(HillsTest, ServerThatDoesNotFinishItsSetUpIsWaitedForWithinTheLimit) {
  std::vector<std::uint8_t> half = test::SetupAnswer();
  half.resize(half.size() / 2);
  const std::vector<std::uint8_t> whole = test::SetupAnswer();
  test::FakeXServer halfway(half);
  test::FakeXServer silent({});
  test::FakeXServer answersNoRequest(whole);
  ASSERT_TRUE(halfway.ok() && silent.ok() && answersNoRequest.ok());
  const std::string halfwayErr = stderrPath + "_half";
  const std::string silentErr = stderrPath + "_silent";
  const std::string noRequestErr = stderrPath + "_no_request";
  test::Process waitingHalf({Binary()}, halfway.Env(), halfwayErr);
  test::Process waitingSilent({Binary()}, silent.Env(), silentErr);
  test::Process waitingForReplies({Binary()}, answersNoRequest.Env(), noRequestErr);
  for (const auto& [answer, what] : {std::pair<const std::vector<std::uint8_t>*, const char*>{&half, "half a set-up"},
                                     {&whole, "a set-up, no replies"}}) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(std::string(what) + ", signal " + std::to_string(signal));
      test::FakeXServer stalling(*answer);
      ASSERT_TRUE(stalling.ok());
      test::Process waiting({Binary()}, stalling.Env(), stderrPath);
      ASSERT_TRUE(stalling.AwaitRequest(10s)) << "the program never asked";
      waiting.Signal(signal);
      EXPECT_EQ(waiting.Wait(kExitBudget), std::optional<int>(0));
      EXPECT_EQ(StderrLines(), std::vector<std::string>{});
    }
  }
  for (const auto& [process, path] : {std::pair<test::Process*, std::string>{&waitingHalf, halfwayErr},
                                      {&waitingSilent, silentErr},
                                      {&waitingForReplies, noRequestErr}}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(process->Wait(30s), std::optional<int>(5));
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("the X server did not answer"), std::string::npos) << lines[0];
    std::remove(path.c_str());
  }
}

// A server that lets in only those with its cookie (the usual case under
// sudo, su or ssh): our one line, none of Xlib's or libxcb's.
TEST_F(HillsTest, DisplayWithoutAValidCookieExitsWithFiveAndOneLine) {
  const std::string authority = testing::TempDir() + "hills_auth_" + std::to_string(getpid());
  {
    // One MIT-MAGIC-COOKIE-1 for any display (FamilyWild), as xauth writes it.
    std::ofstream out(authority, std::ios::binary);
    const std::string name = "MIT-MAGIC-COOKIE-1";
    const std::string cookie(16, '\x5A');
    const auto length = [&out](std::size_t n) { out.put(static_cast<char>(n >> 8)).put(static_cast<char>(n & 0xFF)); };
    out.put('\xFF').put('\xFF');
    length(0);
    length(0);
    length(name.size());
    out << name;
    length(cookie.size());
    out << cookie;
  }
  test::VirtualX guarded(test::ServerOptions{"1024x768x24", {"-auth", authority}, false});
  ASSERT_TRUE(guarded.ok());
  ExpectRefused({guarded.Env()[0], "XAUTHORITY=/dev/null"}, "no valid cookie");
  std::remove(authority.c_str());
}

// A cookie file that never ends (a device, a directory, a pipe) is no cookie
// file: said at once, where reading it would never end.
TEST_F(HillsTest, CookieFileThatIsNoRegularFileExitsWithFiveAndOneLine) {
  const std::string fifo = testing::TempDir() + "hills_cookie_fifo_" + std::to_string(getpid());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& cookies : {std::string("/dev/zero"), fifo, testing::TempDir()}) {
    SCOPED_TRACE(cookies);
    ExpectRefused({server->Env()[0], "XAUTHORITY=" + cookies}, "is not a regular file");
  }
  std::remove(fifo.c_str());
}

// Other libraries' words are not the program's: a server without RANDR (Xlib
// says so), a Wayland socket path too long (libwayland says so).
TEST_F(HillsTest, OtherLibrariesSayNothing) {
  {
    test::VirtualX plain(test::ServerOptions{"1024x768x24", {"-extension", "RANDR"}, false});
    ASSERT_TRUE(plain.ok());
    test::XClient watcher(plain.display());
    program = std::make_unique<test::Process>(std::vector<std::string>{Binary()}, plain.Env(), stderrPath);
    const unsigned long shown = watcher.FindWindow(kTitle, 20s);
    ASSERT_NE(shown, 0u);
    watcher.RequestClose(shown);
    ExpectCleanExit();
    program.reset();
  }
  const std::string deep = testing::TempDir() + std::string(100, 'd');
  std::filesystem::create_directories(deep);
  ExpectRefused({"SDL_VIDEODRIVER=wayland", "XDG_RUNTIME_DIR=" + deep}, "cannot open a window");
  std::filesystem::remove_all(deep);
}

// A server that takes no more clients: with no room, one line and E_FAIL;
// with room for one, the picture (the window and its frames share it).
TEST_F(HillsTest, FullServerRefusesWithOneLineOrShowsThePicture) {
  for (const int room : {0, 1}) {
    SCOPED_TRACE("room for " + std::to_string(room));
    test::VirtualX full(test::ServerOptions{"1024x768x24", {"-maxclients", "64"}, false});
    ASSERT_TRUE(full.ok());
    test::XClient watcher(full.display());  // the test's own, before the server is full
    const test::HeldConnections held(full.display(), room);
    ASSERT_LT(held.count(), 100u) << "the server took every connection";
    if (room == 0) {
      ExpectRefused(full.Env(), "cannot open a window");
    } else {
      program = std::make_unique<test::Process>(std::vector<std::string>{Binary()}, full.Env(), stderrPath);
      const unsigned long shown = watcher.FindWindow(kTitle, 20s);
      ASSERT_NE(shown, 0u);
      std::optional<test::Image> image;
      for (int tries = 0; tries < 100 && !(image && image->At(10, 10) == 0xFFFFFFu); ++tries) {
        std::this_thread::sleep_for(50ms);
        image = watcher.Grab(shown);
      }
      ASSERT_TRUE(image.has_value());
      EXPECT_EQ(WhiteOutsideErrors(*image), 0);
      EXPECT_GT(Shown(*image), 0);
      watcher.RequestClose(shown);
      ExpectCleanExit();
      program.reset();
    }
  }
}

// A server that accepted the connection and then stopped never answers:
// a close signal still ends the program, with the code of any close.
// The server stopped at any moment while the window is being made (its
// connection, its creation, its screens, its frames' memory, its map), then
// a close signal: the end within a second, with 0.
TEST_F(HillsTest, SignalWhileTheWindowIsMadeOnAStoppedServerEndsWithZero) {
  for (int delay = 0; delay <= 120; delay += 8) {
    SCOPED_TRACE("the server stopped " + std::to_string(delay) + " ms after the start");
    test::Process starting({Binary()}, server->Env(), stderrPath);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    server->Stop();
    std::this_thread::sleep_for(100ms);
    starting.Signal(SIGTERM);
    const auto code = starting.Wait(1s);
    server->Continue();
    ASSERT_TRUE(code.has_value()) << "SIGTERM did not end it within a second";
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(StderrLines(), std::vector<std::string>{});
  }
}

TEST_F(HillsTest, SignalWhileConnectingToAStoppedServerEndsWithZero) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    test::VirtualX stopped;
    ASSERT_TRUE(stopped.ok());
    stopped.Stop();
    test::Process lone({Binary()}, stopped.Env(), stderrPath);
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(lone.Running()) << "did not wait for the stopped server";
    lone.Signal(signal);
    const auto code = lone.Wait(2s);
    stopped.Continue();
    ASSERT_TRUE(code.has_value()) << "signal " << signal << " did not end it";
    EXPECT_EQ(*code, 0) << "signal " << signal;
    EXPECT_EQ(StderrLines(), std::vector<std::string>{});
  }
}

// The one line about a failure goes nowhere when stderr is closed or nobody
// reads it; the exit code stays the defined one, and no descriptor of the
// connection is taken for stderr.
TEST_F(HillsTest, UnwritableStderrKeepsTheExitCodes) {
  for (const std::string& stderrKind : {test::kStderrClosed, test::kStderrPipeWithoutReader, test::kStderrFullPipe}) {
    SCOPED_TRACE(stderrKind);
    test::Process lone({Binary()}, {}, stderrKind);
    EXPECT_EQ(lone.Wait(10s), std::optional<int>(5));

    auto doomed = std::make_unique<test::VirtualX>();
    ASSERT_TRUE(doomed->ok());
    test::Process shown({Binary()}, doomed->Env(), stderrKind);
    {
      test::XClient watcher(doomed->display());
      ASSERT_NE(watcher.FindWindow(kTitle, 20s), 0u);
    }
    if (stderrKind == test::kStderrClosed) {
      // Descriptor 2 was opened on /dev/null before the connection could take it.
      EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(shown.pid()) + "/fd/2"), "/dev/null");
    }
    std::this_thread::sleep_for(200ms);
    doomed.reset();  // the display goes away while frames are drawn
    EXPECT_EQ(shown.Wait(5s), std::optional<int>(0));
  }
}

// Under a tight limit on address space, the program either shows the
// picture, or says in one line what it could not get: no window (exit 5), or
// no device (it runs on, closes with 0). Never a silent black window, nor an
// end of another kind. A long command line (1.2 MB, which the start-up copies
// before anything else) widens the band of limits where the libraries load
// but nothing more fits. (The sanitizers reserve far more address space than
// any such limit.)
#ifndef HILLS_SANITIZED
TEST_F(HillsTest, UnderAMemoryLimitShowsThePictureOrSaysWhy) {
  int pictures = 0;
  int refusals = 0;
  // Finely where the limit leaves room for the libraries but not for the
  // frames (a few hundred KiB), coarsely once a window shows.
  bool shown = false;
  for (int limit = 8000; limit <= 40000; limit += shown ? 2000 : 100) {
    SCOPED_TRACE("address space limit " + std::to_string(limit) + " KiB");
    std::vector<std::string> argv = {"prlimit", "--as=" + std::to_string(limit * 1024L), "--", Binary()};
    argv.insert(argv.end(), 12, std::string(100000, 'x'));
    program = std::make_unique<test::Process>(argv, server->Env(), stderrPath);
    // A window, or the end of the program, whichever comes first.
    window = 0;
    std::optional<int> early;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (window == 0 && !early.has_value() && std::chrono::steady_clock::now() < end) {
      window = x->FindWindow(kTitle, 100ms);
      early = program->Wait(0ms);
    }
    if (early.has_value()) {
      // Ended without a window: the loader could not map a library (127, before
      // any code of ours), or one line and E_FAIL.
      if (*early == 127) {
        continue;
      }
      EXPECT_EQ(*early, 5);
      const auto lines = StderrLines();
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find("cannot open a window"), std::string::npos) << lines[0];
      ++refusals;
      continue;
    }
    ASSERT_NE(window, 0u);
    shown = true;
    const auto image = Shot();
    if (image.has_value()) {
      EXPECT_EQ(StderrLines(), std::vector<std::string>{});
      ++pictures;
    } else {
      const auto lines = StderrLines();
      ASSERT_EQ(lines.size(), 1u) << "a black window and nothing said";
      EXPECT_NE(lines[0].find("cannot create the display device"), std::string::npos) << lines[0];
    }
    x->RequestClose(window);
    EXPECT_EQ(program->Wait(2s), std::optional<int>(0)) << testing::PrintToString(StderrLines());
  }
  EXPECT_GT(pictures, 0);
  EXPECT_GT(refusals, 0);
}
#endif

// Memcheck runs on the build without sanitizers.
#ifndef HILLS_SANITIZED
TEST_F(HillsTest, RunsCleanUnderValgrind) {
  program = std::make_unique<test::Process>(
      std::vector<std::string>{"valgrind", "--error-exitcode=3", "--leak-check=full", "--show-leak-kinds=definite",
                               "--errors-for-leak-kinds=definite", Binary()},
      server->Env(), stderrPath);
  window = x->FindWindow(kTitle, 60s);
  ASSERT_NE(window, 0u);
  std::this_thread::sleep_for(3s);
  const auto image = Shot();
  ASSERT_TRUE(image.has_value());
  const long frames = Shown(*image);
  EXPECT_GT(frames, 0);
  RecordProperty("frames", frames);
  FocusAndPress({"key", "Escape"});
  const auto code = program->Wait(60s);
  ASSERT_TRUE(code.has_value());
  std::string report;
  for (const std::string& line : StderrLines()) {
    if (line.find("ERROR SUMMARY") != std::string::npos || line.find("definitely lost") != std::string::npos) {
      report += line + "\n";
    }
  }
  EXPECT_EQ(*code, 0) << report;
}
#endif

TEST_F(HillsTest, ServerGoingAwayEndsTheProgramCleanly) {
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  x.reset();
  server.reset();  // the X server ends under the running program
  const auto code = program->Wait(kExitBudget);
  ASSERT_TRUE(code.has_value()) << "still running after the server went away";
  EXPECT_EQ(*code, 0);  // the windows were destroyed, and the program shut down the normal way
  EXPECT_EQ(StderrLines(), (std::vector<std::string>{"hills: the connection to the display was lost"}));
}

// What a hostile client can do with the X-Resource extension: find every
// connection of the process `pid`, and with `kill`, make the server drop
// them. How many there were.
int ConnectionsOf(const std::string& display, pid_t pid, bool kill) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) {
    return 0;
  }
  XResClientIdSpec all{0, XRES_CLIENT_ID_PID_MASK};
  long idCount = 0;
  XResClientIdValue* ids = nullptr;
  int found = 0;
  if (XResQueryClientIds(d, 1, &all, &idCount, &ids) == Success) {
    for (long i = 0; i < idCount; ++i) {
      if (XResGetClientPid(&ids[i]) != pid) {
        continue;
      }
      ++found;
      if (kill) {
        // A value starts with the client it names (its first member).
        XKillClient(d, reinterpret_cast<const XResClientIdSpec&>(ids[i]).client);
      }
    }
    XResClientIdsDestroy(idCount, ids);
  }
  XSync(d, False);
  XCloseDisplay(d);
  return found;
}

// The window and its frames share one connection; the server dropping it
// (the server itself still there) is the display's loss: one line and 0.
TEST_F(HillsTest, OneConnectionWhoseLossIsTheDisplaysLoss) {
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  ASSERT_EQ(ConnectionsOf(server->display(), program->pid(), true), 1);
  const auto code = program->Wait(kExitBudget);
  ASSERT_TRUE(code.has_value()) << "still running with its connection gone";
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(StderrLines(), (std::vector<std::string>{"hills: the connection to the display was lost"}));
}

// An interval timer the program inherited fires as it was set.
TEST_F(HillsTest, InheritedIntervalTimerStillFires) {
  program = std::make_unique<test::Process>(std::vector<std::string>{HILLS_WITH_TIMER, "2500", Binary()}, server->Env(),
                                            stderrPath);
  window = x->FindWindow(kTitle, 2s);
  ASSERT_NE(window, 0u);
  const auto code = program->Wait(5s);
  ASSERT_TRUE(code.has_value()) << "the inherited timer never ended it";
  EXPECT_EQ(*code, -SIGALRM);
}

TEST_F(HillsTest, ServerKilledEndsTheProgramCleanly) {
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  x.reset();
  server->Kill();
  const auto code = program->Wait(kExitBudget);
  ASSERT_TRUE(code.has_value()) << "still running after the server was killed";
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(StderrLines().size(), 1u);
}

// ---- faults ------------------------------------------------------------------

TEST_F(HillsTest, BurstOfTenThousandKeyEvents) {
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  const long before = Shown(*first);
  std::vector<std::string> burst = {"key", "--delay", "0"};
  for (int i = 0; i < 5000; ++i) {
    burst.push_back(i % 2 == 0 ? "a" : "Left");  // a press and a release each
  }
  FocusAndPress(burst, 60s);  // ten thousand events: many seconds on a busy machine
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(program->Running());
  ExpectWholeFrameShown(before);  // frames went on after the burst
  EndWithEscape();
}

// Twenty thousand focus events that another client made say nothing of the
// focus: they cost the frames little, and Escape right after them is taken
// at once (it waited more than a minute behind them).
TEST_F(HillsTest, FloodOfForgedFocusEventsKeepsItResponsive) {
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  const long before = Shown(*first);
  x->SendFocusEvents(window, 20000);
  std::this_thread::sleep_for(300ms);
  ExpectWholeFrameShown(before);
  FocusAndPress({"key", "Escape"});
  ExpectCleanExit();
}

TEST_F(HillsTest, CoveredAndUncoveredShowsWholeFramesAgain) {
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  const unsigned long cover = x->Cover(100, 100, 400, 300);
  std::this_thread::sleep_for(100ms);
  x->Uncover(cover);
  std::this_thread::sleep_for(100ms);
  ExpectWholeFrameShown();
  EndWithEscape();
}

TEST_F(HillsTest, MinimisedAndRestoredShowsWholeFramesAgain) {
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  x->Unmap(window);
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(program->Running());
  x->Map(window);
  std::this_thread::sleep_for(100ms);
  ExpectWholeFrameShown();
  EndWithEscape();
}

// Enlarged, every back-buffer pixel (x, y) shows first at the window's pixel
// (ceil(x * W / 800), ceil(y * H / 600)): reads the frame back from the window.
test::Image Unscaled(const test::Image& shown) {
  test::Image frame{800, 600, std::vector<std::uint32_t>(800 * 600)};
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      frame.pixels[static_cast<std::size_t>(y * 800 + x)] =
          shown.At((x * shown.width + 799) / 800, (y * shown.height + 599) / 600);
    }
  }
  return frame;
}

// Descriptors the process holds.
int DescriptorsOf(pid_t pid) {
  const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
  return static_cast<int>(
      std::distance(std::filesystem::directory_iterator(fds), std::filesystem::directory_iterator{}));
}

// How many images of frames (memfd "hills-frame") the process has mapped.
int FrameImagesMapped(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);) {
    count += line.find("/memfd:hills-frame") != std::string::npos ? 1 : 0;
  }
  return count;
}

// Every frame the program makes reaches the server once, none dropped and
// none sent twice: between two looks at the window, as many image puts as
// the generator's frames went by.
TEST_F(HillsTest, EveryFrameReachesTheServerOnce) {
  test::PutCounter counter(server->display());
  ASSERT_TRUE(counter.ok()) << "the server does not record";
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  // A look: the program stopped, all it sent carried out and counted, and
  // the frame the window shows.
  const auto look = [&]() -> std::pair<long, long> {
    program->Signal(SIGSTOP);
    std::this_thread::sleep_for(100ms);
    x->Sync();
    for (long before = -1; before != counter.puts;) {
      before = counter.puts;
      std::this_thread::sleep_for(20ms);
      counter.Pump();
    }
    const auto image = x->Grab(window);
    const long frame = image ? Shown(*image) : 0;
    return {frame, counter.puts};
  };
  const auto [firstFrame, firstPuts] = look();
  program->Signal(SIGCONT);
  // Some thousands of frames (a dropped one in a hundred shows), or what a
  // slower build makes in three seconds.
  for (int stretch = 0; stretch < 150 && counter.puts - firstPuts < 3000; ++stretch) {
    std::this_thread::sleep_for(20ms);
    counter.Pump();  // the server must never wait for the recording
  }
  const auto [lastFrame, lastPuts] = look();
  program->Signal(SIGCONT);
  ASSERT_GT(firstFrame, 0);
  ASSERT_GT(lastFrame, firstFrame + 20) << "too few frames to count";
  EXPECT_EQ(lastPuts - firstPuts, lastFrame - firstFrame);
  EndWithEscape();
}

TEST_F(HillsTest, ResizedByTheWindowSystemShowsFramesScaledThenWholeAgain) {
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  const int descriptors = DescriptorsOf(program->pid());
  // Both sides, then the height alone, then the width alone.
  for (const auto& [width, height] : {std::pair{1000, 700}, std::pair{1000, 600}, std::pair{800, 600}}) {
    x->Resize(window, width, height);
    // Until a frame drawn after the resize shows, the window holds what the
    // window system kept of the old one.
    std::optional<test::Image> frame;
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < end) {
      const auto shown = Shot();
      if (shown && shown->width == width && shown->height == height) {
        frame = Unscaled(*shown);
        if (WhiteOutsideErrors(*frame) == 0) {
          break;
        }
      }
    }
    ASSERT_TRUE(frame.has_value()) << width << " x " << height;
    ExpectWholeFrame(*frame);
    // The present queue is whole again: three images for the server to read
    // while the next frame is made, not one that every frame waits for.
    EXPECT_EQ(FrameImagesMapped(program->pid()), 3) << width << " x " << height;
  }
  EXPECT_EQ(DescriptorsOf(program->pid()), descriptors) << "left behind by the images of other sizes";
  EndWithEscape();
}

}  // namespace

// ---- the present queue and the servers it meets -----------------------------

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The System V segments that process `pid` created, as lines of /proc/sysvipc/shm.
std::vector<std::string> SegmentsOf(pid_t pid) {
  std::istringstream table(ReadFile("/proc/sysvipc/shm"));
  std::vector<std::string> found;
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string key, id, perms, size, cpid;
    fields >> key >> id >> perms >> size >> cpid;
    if (cpid == std::to_string(pid)) {
      found.push_back(line);
    }
  }
  return found;
}

// A limit on the size of files below one frame's memory: the frames go the
// next way (a System V segment, marked for removal at once), never a
// SIGXFSZ; no segment is left behind.
TEST_F(HillsTest, UnderAFileSizeLimitShowsThePicture) {
  program = std::make_unique<test::Process>(
      std::vector<std::string>{"bash", "-c", "ulimit -f 1000 && exec " + Binary()}, server->Env(), stderrPath);
  window = x->FindWindow(kTitle, 20s);
  ASSERT_NE(window, 0u) << "no window: " << testing::PrintToString(program->Wait(0ms));
  first = Shot();
  ASSERT_TRUE(first.has_value()) << "no frame shown";
  ASSERT_NO_FATAL_FAILURE(ExpectFramesGoOn());
  const pid_t pid = program->pid();
  EndWithEscape();
  EXPECT_EQ(SegmentsOf(pid), std::vector<std::string>{});
}

struct ServerCase {
  const char* name;
  test::ServerOptions options;
  bool sharesMemory;  // frames go in memory the server maps (a memfd); else in plain image puts
};

const ServerCase kServers[] = {
    {"Local", {}, true},
    {"WithoutSharedMemory", {"1024x768x24", {"-extension", "MIT-SHM"}, false}, false},
    {"RemoteInAnotherIpcNamespace", {"1024x768x24", {}, true}, false},
};

void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.name; }

class ServerKindTest : public HillsTest, public testing::WithParamInterface<ServerCase> {
 protected:
  void SetUp() override {
    if (GetParam().options.remote && test::Run({"unshare", "--ipc", "true"}, {}) != 0) {
      GTEST_SKIP() << "no IPC namespace can be made here";
    }
    server = std::make_unique<test::VirtualX>(GetParam().options);
    ASSERT_TRUE(server->ok()) << "Xvfb did not start";
    x = std::make_unique<test::XClient>(server->display());
    ASSERT_TRUE(x->ok());
  }
};

// Whatever the server can take, the window shows the generator's frames, no
// X error text reaches stderr, and no memory of the program's is left where
// another user could open it: no System V segment at all where the memory
// goes by descriptor, and none where it cannot be shared.
TEST_P(ServerKindTest, ShowsTheFramesAndKeepsItsMemoryToItself) {
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  ExpectFramesGoOn();
  const std::string maps = ReadFile("/proc/" + std::to_string(program->pid()) + "/maps");
  EXPECT_EQ(maps.find("/memfd:hills-frame") != std::string::npos, GetParam().sharesMemory);
  EXPECT_EQ(SegmentsOf(program->pid()), std::vector<std::string>{});
  EndWithEscape();
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerKindTest, testing::ValuesIn(kServers),
                         [](const auto& info) { return std::string(info.param.name); });

// Screens of other colour depths: the picture, each pixel converted to the
// visual (green gets six bits at depth 16, five the others); a colour-mapped
// 8-bit screen, one line and E_FAIL.
struct DepthCase {
  int depth;
  int bits;  // the fewest bits a channel has; 0: no window can show the picture
};

void PrintTo(const DepthCase& c, std::ostream* os) { *os << "depth " << c.depth; }

class DepthTest : public HillsTest, public testing::WithParamInterface<DepthCase> {
 protected:
  void SetUp() override {
    server = std::make_unique<test::VirtualX>("1024x768x" + std::to_string(GetParam().depth));
    ASSERT_TRUE(server->ok()) << "Xvfb did not start";
    x = std::make_unique<test::XClient>(server->display());
    ASSERT_TRUE(x->ok());
  }
};

TEST_P(DepthTest, ShowsThePictureOrSaysWhyNot) {
  const DepthCase& c = GetParam();
  searchBits = c.bits;
  if (c.bits == 0) {
    ExpectRefused(server->Env(), "cannot show the picture");
    return;
  }
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  EXPECT_EQ(WhiteOutsideErrors(*first), 0);
  // Green has one bit more than red and blue at depth 16: compare at the fewer.
  test::Image coarse = *first;
  for (auto& p : coarse.pixels) {
    p = reference::AsShown(p, c.bits);
  }
  EXPECT_GT(Shown(coarse), 0) << "the square is none of the generator's frames";
  EndWithEscape();
}

INSTANTIATE_TEST_SUITE_P(Depths, DepthTest,
                         testing::Values(DepthCase{8, 0}, DepthCase{15, 5}, DepthCase{16, 5}, DepthCase{24, 8},
                                         DepthCase{30, 8}),
                         [](const auto& info) { return "Depth" + std::to_string(info.param.depth); });

// A server of two screens, the second of 24-bit colours; the first of 8-bit
// colours (which cannot show the picture) and smaller than the second, or
// as wide and less tall, or of 24-bit colours too and as large or larger
// (no point of the second is its own): the window opens on the screen
// DISPLAY names, at its corner, and shows the picture there.
class SecondScreenTest : public HillsTest, public testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    server = std::make_unique<test::VirtualX>(test::ServerOptions{GetParam(), {"-screen", "1", "1024x768x24"}, false});
    ASSERT_TRUE(server->ok()) << "Xvfb did not start";
    x = std::make_unique<test::XClient>(server->display() + ".1");
    ASSERT_TRUE(x->ok());
  }
  void StartOnScreenOne() {
    program =
        std::make_unique<test::Process>(std::vector<std::string>{Binary()},
                                        std::vector<std::string>{"DISPLAY=" + server->display() + ".1"}, stderrPath);
    window = x->FindWindow(kTitle, 20s);
    ASSERT_NE(window, 0u) << "no window on screen 1; said: " << testing::PrintToString(StderrLines());
  }
};

TEST_P(SecondScreenTest, WindowOpensOnTheScreenDisplayNames) {
  ASSERT_NO_FATAL_FAILURE(StartOnScreenOne());
  const auto g = x->GeometryOf(window);
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ((std::vector<int>{g->x, g->y, g->width, g->height}), (std::vector<int>{0, 0, 800, 600}));
  first = Shot();
  ASSERT_TRUE(first.has_value()) << "no frame shown";
  ExpectFramesGoOn();
  EndWithEscape();
}

TEST_P(SecondScreenTest, CloseRequestThereEndsTheRun) {
  ASSERT_NO_FATAL_FAILURE(StartOnScreenOne());
  ASSERT_TRUE(Shot().has_value()) << "no frame shown";
  // What a window manager there reads: the entry the window belongs to, and
  // that it takes a close request.
  EXPECT_EQ(x->Class(window).second, std::filesystem::path(HILLS_DESKTOP_ENTRY).stem().string());
  const std::vector<std::string> protocols = x->Protocols(window);
  EXPECT_EQ(std::ranges::count(protocols, "WM_DELETE_WINDOW"), 1) << testing::PrintToString(protocols);
  x->RequestClose(window);
  ExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(FirstScreens, SecondScreenTest,
                         testing::Values("640x480x8", "1024x600x8", "1024x768x24", "1280x1024x24"),
                         [](const auto& info) {
                           return std::string(info.param).substr(0, std::string(info.param).rfind('x'));
                         });

// A window manager that unmaps the window as soon as it is mapped: the
// program runs on (a focus given meanwhile to a window no longer viewable
// is an X error, and no library's words), shows frames once it is mapped
// again, and closes with 0.
TEST_F(HillsTest, WindowUnmappedRightAfterItsMapRunsOn) {
  test::XClient hider(server->display());
  ASSERT_TRUE(hider.ok());
  hider.WatchMaps();
  program = std::make_unique<test::Process>(std::vector<std::string>{Binary()}, server->Env(), stderrPath);
  window = hider.UnmapNextMapped(20s);
  ASSERT_NE(window, 0u) << "no window mapped";
  std::this_thread::sleep_for(1s);
  ASSERT_EQ(program->Wait(0ms), std::nullopt) << testing::PrintToString(StderrLines());
  EXPECT_EQ(StderrLines(), std::vector<std::string>{});
  x->Map(window);
  window = x->FindWindow(kTitle, 10s);
  ASSERT_NE(window, 0u);
  first = Shot();
  ASSERT_TRUE(first.has_value()) << "no frame shown";
  x->RequestClose(window);
  ExpectCleanExit();
}

// The program's resident memory, in KiB.
long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) {
      return std::stol(line.substr(6));
    }
  }
  return -1;
}

// A size is the server's: a configure event another client sends (400 x 300,
// 40000 x 40000) makes no frame of that size, and a real resize past what frames
// may be (32767 x 32767) makes none either; the picture stays, and a close
// signal still ends the run at once.
TEST_F(HillsTest, HugeSizesMakeNoHugeFrames) {
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  // Nor does a smaller one scale the frames: the window is still 800 x 600.
  x->SendConfigure(window, 400, 300);
  std::this_thread::sleep_for(300ms);
  ASSERT_NO_FATAL_FAILURE(ExpectWholeFrameShown(Shown(*first)));
  x->SendConfigure(window, 40000, 40000);
  std::this_thread::sleep_for(1s);
  EXPECT_LT(ResidentKiB(program->pid()), 400 * 1024);
  ASSERT_NO_FATAL_FAILURE(ExpectWholeFrameShown(search.Last()));

  // The screen cannot show a window that large whole (nor can the test read
  // it back): the size goes back once the memory is seen.
  x->Resize(window, 32767, 32767);
  std::this_thread::sleep_for(1s);
  EXPECT_LT(ResidentKiB(program->pid()), 400 * 1024);
  ASSERT_EQ(program->Wait(0ms), std::nullopt);
  x->Resize(window, 800, 600);
  ASSERT_NO_FATAL_FAILURE(ExpectWholeFrameShown(search.Last()));
  program->Signal(SIGTERM);
  ExpectCleanExit(1s);
}

TEST_F(HillsTest, WindowDestroyedByAnotherClientEndsTheRunCleanly) {
  ASSERT_NO_FATAL_FAILURE(StartShowing());
  x->Destroy(window);
  ExpectCleanExit();
}

// Another client takes the window into one of its own and destroys that:
// the window goes with it, and the run ends as for a window destroyed
// directly (SDL waited for ever for an unmap that never came).
TEST_F(HillsTest, WindowGoneWithAnotherClientsWindowEndsTheRunCleanly) {
  for (const bool shown : {false, false, true}) {
    SCOPED_TRACE(shown ? "once a frame is shown" : "as soon as the window is found");
    ASSERT_NO_FATAL_FAILURE(shown ? StartShowing() : Start());
    x->ReparentAndDestroy(window);
    ExpectCleanExit();
  }
}

// ---- a server that refuses the first connection ------------------------------

// Display :N first refuses, as a resetting server does: its abstract socket
// (where clients look first) is the test's own, which takes one connection
// and closes it at once, so the client's XOpenDisplay fails. Then that socket
// is gone and :N's socket file is a link to the real server's, so the next
// connection reaches the server. The program tries again after a moment and
// shows its frames. (The real server keeps its own sockets: another server
// starting meanwhile must see its display number taken.)
class RefusedOnceTest : public HillsTest {
 protected:
  void SetUp() override {
    HillsTest::SetUp();
    realSocket = "/tmp/.X11-unix/X" + server->display().substr(1);
    for (int n = 500 + getpid() % 400; n < 1000 && number == 0; ++n) {
      const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
      if (std::filesystem::exists(path) || std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
        continue;
      }
      listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // The abstract name: a zero byte, then the path, unterminated.
      std::memcpy(address.sun_path + 1, path.data(), path.size());
      const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
      if (bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(listener, 4) == 0) {
        number = n;
        linkPath = path;
      } else {
        close(listener);
        listener = -1;
      }
    }
    ASSERT_NE(number, 0) << "no free display number";
  }
  void TearDown() override {
    if (listener >= 0) {
      close(listener);
    }
    std::remove(linkPath.c_str());
    HillsTest::TearDown();
  }

  std::string realSocket;
  std::string linkPath;
  int number = 0;
  int listener = -1;
};

TEST_F(RefusedOnceTest, TriesAgainAndShowsTheFrames) {
  program = std::make_unique<test::Process>(std::vector<std::string>{Binary()},
                                            std::vector<std::string>{"DISPLAY=:" + std::to_string(number)}, stderrPath);
  pollfd waiting{listener, POLLIN, 0};
  ASSERT_EQ(poll(&waiting, 1, 20000), 1) << "the program never connected";
  const int refused = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(refused, 0);
  close(refused);
  // Closed, the abstract socket refuses what else is on its way.
  close(listener);
  listener = -1;
  ASSERT_EQ(link(realSocket.c_str(), linkPath.c_str()), 0);
  window = x->FindWindow(kTitle, 20s);
  ASSERT_NE(window, 0u) << "no window after the refused connection; stderr: " << testing::PrintToString(StderrLines());
  ASSERT_NO_FATAL_FAILURE(ExpectWholeFrameShown());
  x->RequestClose(window);
  ExpectCleanExit();
}

namespace {

// One message of libwayland's trace of a client (WAYLAND_DEBUG=client): a
// request the client sent ("->") or an event it received, on object `id` of
// `interface`, with its arguments as written. libwayland 1.21 (Debian 12)
// writes
//   [1234567.890]  -> wl_surface@3.attach(wl_buffer@11, 0, 0)
//   [1234567.891] wl_buffer@11.release()
// and 1.23 (Debian 13) names objects with '#' and puts the event queue's
// name (when it has one) before the arrow, and "discarded" before an event
// for an object the client has let go of:
//   [1234567.890] {Default Queue}  -> wl_surface#3.attach(wl_buffer#11, 0, 0)
//   [1234567.891] {Default Queue} discarded wl_buffer#11.release()
struct TracedMessage {
  bool sent = false;
  std::string interface;
  std::string id;
  std::string name;
  std::vector<std::string> arguments;
};

std::optional<TracedMessage> ReadTracedMessage(const std::string& line) {
  static const std::regex message(
      R"(^\[ *[0-9]+\.[0-9]+\] (?:\{[^}]*\} )?( -> )?(?:discarded )?([A-Za-z_][A-Za-z0-9_]*)[@#]([0-9]+)\.([A-Za-z0-9_]+)\((.*)\)$)");
  std::smatch m;
  if (!std::regex_match(line, m, message)) {
    return std::nullopt;
  }
  TracedMessage traced{m[1].matched, m[2], m[3], m[4], {}};
  const std::string arguments = m[5];
  for (std::size_t at = 0; !arguments.empty() && at != std::string::npos;) {
    const std::size_t comma = arguments.find(", ", at);
    traced.arguments.push_back(arguments.substr(at, comma == std::string::npos ? comma : comma - at));
    at = comma == std::string::npos ? comma : comma + 2;
  }
  return traced;
}

// The number of the object of `interface` that an argument names ("wl_buffer@11",
// "new id wl_buffer#11"), or "" if it names none.
std::string ObjectOf(const std::string& argument, const std::string& interface) {
  static const std::regex object(R"(^(?:new id )?([A-Za-z_][A-Za-z0-9_]*)[@#]([0-9]+)$)");
  std::smatch m;
  return std::regex_match(argument, m, object) && m[1] == interface ? std::string(m[2]) : std::string();
}

}  // namespace

// ---- Wayland: weston nested in the X server, the program on its own socket ----

// A compositor's runtime directory, of this test process's own (mode 0700).
std::string MakeRuntimeDir(const std::string& name) {
  const std::string dir = testing::TempDir() + name + "_" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
  return dir;
}

// The first entry of `dir` for which `matches` holds, waiting up to 20 s
// for one to appear; empty when none did.
std::string AwaitEntry(const std::string& dir, const std::function<bool(const std::string&)>& matches) {
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < end) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (matches(entry.path().filename().string())) {
        return entry.path().string();
      }
    }
    std::this_thread::sleep_for(20ms);
  }
  return {};
}

// The environment of the program under the compositor at `socket`.
std::vector<std::string> ProgramEnvUnder(const std::string& socket, const std::string& runtimeDir) {
  std::vector<std::string> env = {"WAYLAND_DISPLAY=" + socket, "XDG_RUNTIME_DIR=" + runtimeDir};
  return env;
}

class WaylandTest : public HillsTest {
 protected:
  void SetUp() override {
    HillsTest::SetUp();
    runtimeDir = MakeRuntimeDir("hills_xdg");
    socket = "wl-hills-" + std::to_string(getpid());
    // Keys reach the compositor's window while the pointer is in it (the
    // focus follows the pointer): it is put where that window will be
    // before there is one. Moving it in later, or focusing the window,
    // made the compositor's keyboard miss keys now and then.
    x->MovePointer(400, 300);
    // The kiosk shell shows the one window over the whole 800 x 600 output.
    compositor = std::make_unique<test::Process>(
        std::vector<std::string>{"weston", "--backend=x11-backend.so", "--use-pixman", "--shell=kiosk-shell.so",
                                 "--socket=" + socket, "--width=800", "--height=600", "--idle-time=0"},
        std::vector<std::string>{"DISPLAY=" + server->display(), "XDG_RUNTIME_DIR=" + runtimeDir});
    ASSERT_NE(AwaitEntry(runtimeDir, [this](const std::string& name) { return name == socket; }), "");
    output = x->FindWindow("Weston Compositor - screen0", 20s);
    ASSERT_NE(output, 0u) << "weston did not start";
    // A client that connects in weston's first moments (its socket just
    // made) is, now and then, never shown on this output: in 8 of 40 starts
    // right after the socket appeared, in none of 40 a second later. Nothing
    // the compositor says marks the end of its start, so it is given that
    // second.
    std::this_thread::sleep_for(1s);
  }
  void TearDown() override {
    program.reset();
    compositor.reset();
    std::filesystem::remove_all(runtimeDir);
    HillsTest::TearDown();
  }

  std::vector<std::string> WaylandEnv() const { return ProgramEnvUnder(socket, runtimeDir); }

  // The compositor's output once it shows one of the generator's frames.
  // The program is not stopped meanwhile: the compositor puts each of its
  // repaints into its window in one request, so a grab sees one whole frame.
  long FrameOnOutput() {
    return FirstFrameSeen([this] { return x->Grab(output); });
  }

  std::string runtimeDir;
  std::string socket;
  std::unique_ptr<test::Process> compositor;
  unsigned long output = 0;
};

TEST_F(WaylandTest, ShowsTheFrames) {
  program = std::make_unique<test::Process>(std::vector<std::string>{Binary()}, WaylandEnv(), stderrPath);
  const long first = FrameOnOutput();
  EXPECT_GT(first, 0) << "the output shows none of the generator's frames";
  EXPECT_GT(FrameOnOutput(), first);
  EXPECT_EQ(StderrLines(), std::vector<std::string>{});
  const std::string maps = ReadFile("/proc/" + std::to_string(program->pid()) + "/maps");
  EXPECT_NE(maps.find("/memfd:hills-frame"), std::string::npos);  // the frames' own buffers
}

// Keys pressed in the X server reach the compositor's output window, and
// from there the program's surface, which the kiosk shell has focused.
TEST_F(WaylandTest, EscapeEndsWithZero) {
  program = std::make_unique<test::Process>(std::vector<std::string>{Binary()}, WaylandEnv(), stderrPath);
  ASSERT_GT(FrameOnOutput(), 0);
  Key({"key", "Escape"});
  ExpectCleanExit(2s);
}

TEST_F(WaylandTest, CompositorGoingAwayEndsTheProgramCleanly) {
  program = std::make_unique<test::Process>(std::vector<std::string>{Binary()}, WaylandEnv(), stderrPath);
  ASSERT_GT(FrameOnOutput(), 0);
  compositor->Signal(SIGKILL);
  const auto code = program->Wait(5s);
  ASSERT_TRUE(code.has_value()) << "still running without its compositor";
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(StderrLines(), std::vector<std::string>{"hills: the connection to the display was lost"});
}

TEST_F(HillsTest, WaylandWithoutARuntimeDirectoryExitsWithFiveAndOneLine) {
  ExpectRefused({"SDL_VIDEODRIVER=wayland"}, "XDG_RUNTIME_DIR");
}

// A compositor with no seat (weston's headless back end, a kiosk display
// without input) still shows the window: its frames go to the compositor,
// which releases them, and a close signal ends the program with 0 and
// nothing said. However Wayland is chosen: by WAYLAND_DISPLAY, or by SDL's
// driver list in any case, with the default socket (wayland-0) as well.
TEST_F(HillsTest, WaylandCompositorWithoutASeatShowsTheFrames) {
  const std::string runtimeDir = MakeRuntimeDir("hills_xdg_headless");
  const std::string socket = "wayland-0";
  {
    test::Process compositor(
        {"weston", "--backend=headless-backend.so", "--shell=kiosk-shell.so", "--socket=" + socket},
        {"XDG_RUNTIME_DIR=" + runtimeDir});
    ASSERT_NE(AwaitEntry(runtimeDir, [&socket](const std::string& name) { return name == socket; }), "");
    const std::string runtime = "XDG_RUNTIME_DIR=" + runtimeDir;
    for (const std::vector<std::string>& env : std::vector<std::vector<std::string>>{
             {"WAYLAND_DISPLAY=" + socket, runtime},
             {"SDL_VIDEODRIVER=wayland", runtime},
             {"SDL_VIDEODRIVER=WAYLAND", runtime},
             {"SDL_VIDEODRIVER=x11,Wayland", runtime},
         }) {
      SCOPED_TRACE(env[0]);
      auto traced = env;
      traced.push_back("WAYLAND_DEBUG=client");
      program = std::make_unique<test::Process>(std::vector<std::string>{Binary()}, traced, stderrPath);
      // A frame attached and released by the compositor, once it has shown it.
      bool shown = false;
      const auto end = std::chrono::steady_clock::now() + 20s;
      while (!shown && program->Running() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(50ms);
        std::set<std::string> attached;
        for (const std::string& line : StderrLines()) {
          const auto m = ReadTracedMessage(line);
          if (m && m->sent && m->interface == "wl_surface" && m->name == "attach" && !m->arguments.empty()) {
            attached.insert(ObjectOf(m->arguments[0], "wl_buffer"));
          } else if (m && !m->sent && m->interface == "wl_buffer" && m->name == "release") {
            shown = shown || attached.contains(m->id);
          }
        }
      }
      ASSERT_TRUE(shown) << "no frame taken by the compositor; exit: " << testing::PrintToString(program->Wait(0ms));
      program->Signal(SIGTERM);
      EXPECT_EQ(program->Wait(kExitBudget), std::optional<int>(0));
      for (const std::string& line : StderrLines()) {
        EXPECT_FALSE(line.starts_with("hills:")) << line;
      }
      program.reset();
    }
  }
  std::filesystem::remove_all(runtimeDir);
}

// ---- Wayland under the fuzz target's hostile compositor ----

// A compositor that misbehaves on command (tests/fuzz/hostile_compositor.h)
// and says what the program did: each test has one of its own.
class HostileCompositorTest : public HillsTest {
 protected:
  void SetUp() override {
    HillsTest::SetUp();
    compositor = fuzz::StartHostileCompositor(true);
    ASSERT_GT(compositor.pid, 0) << "the hostile compositor did not start";
  }
  void TearDown() override {
    program.reset();
    if (compositor.pid > 0) {
      close(compositor.commands);  // it ends when its commands do
      waitpid(compositor.pid, nullptr, 0);
      compositor.pid = -1;
    }
    std::filesystem::remove_all(compositor.runtimeDir);
    HillsTest::TearDown();
  }

  std::vector<std::string> Env() const { return ProgramEnvUnder(compositor.socket, compositor.runtimeDir); }

  void StartProgram() {
    program = std::make_unique<test::Process>(std::vector<std::string>{Binary()}, Env(), stderrPath);
  }

  // What the compositor has seen of the program by now (every command told
  // before is done).
  std::map<std::string, long> Report(bool withFrame = false) {
    auto report = fuzz::Report(compositor, withFrame);
    EXPECT_FALSE(report.empty()) << "the compositor did not report";
    return report;
  }

  // The compositor's report once `holds` is true of it, within 20 s.
  std::map<std::string, long> ReportOnce(const std::function<bool(std::map<std::string, long>&)>& holds) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    auto report = Report();
    while (!holds(report) && program->Running() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(20ms);
      report = Report();
    }
    return report;
  }

  // A key pressed and let go in the program's window, which has the keyboard's focus.
  void PressKey(std::uint8_t code) {
    const std::uint8_t enter[fuzz::kCommandBytes] = {3, 0};
    const std::uint8_t down[fuzz::kCommandBytes] = {4, 0, code, 1};
    const std::uint8_t up[fuzz::kCommandBytes] = {4, 0, code, 0};
    fuzz::Tell(compositor, enter, 1);
    fuzz::Tell(compositor, down, 1);
    fuzz::Tell(compositor, up, 1);
  }

  fuzz::HostileCompositor compositor;
};

// A compositor that reads nothing the program sends while it sends tens of
// thousands of configures or pings: the program answers the configures
// that came before a commit once, for the newest, and the newest ping,
// adds nothing to a full socket, and goes on showing frames until a close
// request ends it with 0 and nothing said. The counts are twice what the
// socket could hold of one answer each.
TEST_F(HostileCompositorTest, BurstsWhileTheCompositorReadsNothingLeaveTheConnectionWhole) {
  const std::uint32_t room = static_cast<std::uint32_t>(std::stoul(ReadFile("/proc/sys/net/core/wmem_default")));
  const struct {
    const char* name;
    std::uint8_t kind;
  } cases[] = {{"configures", 0}, {"pings", 1}, {"configures and pings", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (program != nullptr) {
      TearDown();
      SetUp();
    }
    StartProgram();
    auto report = ReportOnce([](auto& r) { return r["commits"] > 0; });
    ASSERT_GT(report["commits"], 0) << "no frame committed";
    fuzz::Tell(compositor, fuzz::Command::Burst, c.kind, 2 * room / 12);
    const auto burst = Report();  // after the burst: its newest configure and ping
    report = ReportOnce([&burst](auto& r) {
      return r["commits"] > burst.at("commits") && r["last_ack"] == burst.at("last_configure") &&
             r["last_pong"] == burst.at("last_ping");
    });
    ASSERT_TRUE(program->Running()) << testing::PrintToString(StderrLines());
    EXPECT_GT(report["commits"], burst.at("commits")) << "no frame after the burst";
    EXPECT_EQ(report["last_ack"], burst.at("last_configure"));
    EXPECT_EQ(report["last_pong"], burst.at("last_ping"));
    EXPECT_LE(report["most_acks_between_commits"], 1);
    EXPECT_EQ(report["errors"], 0);
    fuzz::Tell(compositor, fuzz::Command::Close);
    ExpectCleanExit();
  }
}

// WAYLAND_SOCKET's compositor closes at once, or never answers: the line
// names the descriptor tried (libwayland unsets the variable once it took it).
TEST_F(HillsTest, WaylandSocketsCompositorThatFailsIsNamedByItsDescriptor) {
  for (const bool answers : {false, true}) {
    SCOPED_TRACE(answers ? "never answers" : "closes");
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    // The program's end, inherited above the descriptors a child's start closes.
    constexpr int kGiven = 400;
    ASSERT_EQ(dup2(ends[1], kGiven), kGiven);
    close(ends[1]);
    const std::string fd = std::to_string(kGiven);
    test::Process lone({Binary()}, {"WAYLAND_SOCKET=" + fd, "XDG_RUNTIME_DIR=/nonexistent"}, stderrPath);
    close(kGiven);
    if (!answers) {
      close(ends[0]);
    }
    EXPECT_EQ(lone.Wait(30s), std::optional<int>(5));
    if (answers) {
      close(ends[0]);
    }
    const std::string why = answers ? "does not answer" : "went away";
    EXPECT_EQ(StderrLines(),
              std::vector<std::string>{"hills: cannot open a window: the Wayland compositor of "
                                       "WAYLAND_SOCKET=" +
                                       fd + " " + why + (answers ? "" : " while the window was being made")});
  }
}

// No seat at all: the window shows the generator's frames, and the
// compositor's close request ends the program with 0 and nothing said; a
// seat that comes later gives it keys (Escape ends it).
TEST_F(HostileCompositorTest, WithoutASeatTheFramesShowAndALaterSeatGivesKeys) {
  for (const bool seatLater : {false, true}) {
    SCOPED_TRACE(seatLater ? "a seat comes later" : "no seat");
    if (program != nullptr) {
      TearDown();
      SetUp();
    }
    fuzz::Tell(compositor, fuzz::Command::Seat, 0);
    Report();
    StartProgram();
    auto report = ReportOnce([](auto& r) { return r["commits"] > 0; });
    ASSERT_GT(report["commits"], 0) << "no frame committed; " << testing::PrintToString(StderrLines());
    std::remove((compositor.runtimeDir + "/frame.ppm").c_str());
    Report(true);
    ReportOnce([this](auto&) { return std::filesystem::exists(compositor.runtimeDir + "/frame.ppm"); });
    const auto frame = test::ReadPpm(compositor.runtimeDir + "/frame.ppm");
    ASSERT_TRUE(frame.has_value()) << "no frame shown";
    ASSERT_NO_FATAL_FAILURE(ExpectWholeFrame(*frame));
    if (seatLater) {
      fuzz::Tell(compositor, fuzz::Command::Seat, 1);
      ReportOnce([](auto& r) { return r["keyboards"] > 0; });
      PressKey(1);  // Escape
    } else {
      fuzz::Tell(compositor, fuzz::Command::Close);
    }
    ExpectCleanExit(seatLater ? 5s : kExitBudget);
  }
}

// A compositor that never configures the window: after 20 s, one line that
// says so, and 5.
TEST_F(HostileCompositorTest, NoConfigureInTwentySecondsIsOneLineAndFive) {
  fuzz::Tell(compositor, fuzz::Command::Withhold, 255);
  Report();
  test::Process lone({Binary()}, Env(), stderrPath);
  EXPECT_EQ(lone.Wait(30s), std::optional<int>(5));
  EXPECT_EQ(StderrLines(), std::vector<std::string>{"hills: cannot open a window: the Wayland compositor " +
                                                    compositor.socket + " sent no configure for the window in 20 s"});
  EXPECT_EQ(Report()["errors"], 0);
}

// The borderless window asks to draw its own decorations, which are none,
// where the compositor offers xdg-decoration.
TEST_F(HostileCompositorTest, TheBorderlessWindowAsksForNoDecorationsOfTheCompositors) {
  StartProgram();
  auto report = ReportOnce([](auto& r) { return r["commits"] > 0; });
  EXPECT_EQ(report["decorations_asked"], 1);
  EXPECT_EQ(report["decoration_mode"], 1);  // client side
  program->Signal(SIGTERM);
  ExpectCleanExit();
}

// SDL's drivers that show no window are no window: one line and E_FAIL.
TEST_F(HillsTest, VideoDriversThatShowNoWindowExitWithFiveAndOneLine) {
  for (const std::string list : {"dummy", "OFFSCREEN", "nonesuch,evdev"}) {
    SCOPED_TRACE(list);
    ExpectRefused({"SDL_VIDEODRIVER=" + list}, "shows no window");
  }
}

// A Wayland that cannot be found is passed over for the next driver listed,
// without libwayland's words.
TEST_F(HillsTest, UnreachableWaylandInTheDriverListGivesWayToX11) {
  auto env = server->Env();
  env.push_back("SDL_VIDEODRIVER=wayland,x11");
  program = std::make_unique<test::Process>(std::vector<std::string>{Binary()}, env, stderrPath);
  window = x->FindWindow(kTitle, 20s);
  ASSERT_NE(window, 0u);
  first = Shot();
  ASSERT_TRUE(first.has_value()) << "no frame shown";
  ASSERT_NO_FATAL_FAILURE(ExpectWholeFrame(*first));
  EndWithEscape();
}

// ---- Wayland under sway: headless, with no X server at all ----

// sway's headless back end with the pixman renderer: a compositor that sends
// close requests (`swaymsg kill`) and takes keys from a virtual keyboard
// (wtype); screenshots through its screen-copy protocol (grim).
class SwayTest : public HillsTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartSway()); }

  // A headless sway of its own, in a runtime directory made afresh.
  void StartSway() {
    compositor.reset();
    if (!runtimeDir.empty()) {
      std::filesystem::remove_all(runtimeDir);
    }
    runtimeDir = MakeRuntimeDir("hills_sway");
    std::ofstream(runtimeDir + "/config") << "output HEADLESS-1 resolution 800x600\n"
                                             "default_border none\n"
                                             "xwayland disable\n";
    std::vector<std::string> argv = {"sway", "--config", runtimeDir + "/config"};
    if (geteuid() == 0) {
      // sway refuses to run as root: it runs as nobody, in a directory of nobody's.
      ASSERT_EQ(chown(runtimeDir.c_str(), 65534, 65534), 0);
      argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    compositor = std::make_unique<test::Process>(
        argv,
        std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtimeDir, "HOME=" + runtimeDir, "WLR_BACKENDS=headless",
                                 "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"},
        runtimeDir + ".log");
    const std::string socketPath = AwaitEntry(
        runtimeDir, [](const std::string& name) { return name.starts_with("wayland-") && !name.ends_with(".lock"); });
    ipc = AwaitEntry(runtimeDir, [](const std::string& name) { return name.starts_with("sway-ipc."); });
    ASSERT_NE(socketPath, "") << "sway did not start";
    ASSERT_NE(ipc, "") << "sway did not open its IPC socket";
    socket = std::filesystem::path(socketPath).filename().string();
  }
  void TearDown() override {
    program.reset();
    compositor.reset();
    std::filesystem::remove_all(runtimeDir);
    std::remove((runtimeDir + ".log").c_str());
    HillsTest::TearDown();
  }

  std::vector<std::string> Env() const { return ProgramEnvUnder(socket, runtimeDir); }

  void StartProgram() {
    program = std::make_unique<test::Process>(std::vector<std::string>{Binary()}, Env(), stderrPath);
  }

  // The output once it shows one of the generator's frames (the compositor
  // copies whole repaints), or 0 after kFirstFrameBudget.
  long FrameOnOutput() {
    const std::string shot = runtimeDir + "/shot.ppm";
    return FirstFrameSeen([this, &shot] {
      return test::Run({"grim", "-t", "ppm", shot}, Env()) == 0 ? test::ReadPpm(shot) : std::nullopt;
    });
  }

  std::string runtimeDir;
  std::string socket;
  std::string ipc;
  std::unique_ptr<test::Process> compositor;
};

TEST_F(SwayTest, ShowsTheFramesAndEndsOnTheCompositorsCloseRequest) {
  StartProgram();
  const long first = FrameOnOutput();
  EXPECT_GT(first, 0) << "the output shows none of the generator's frames";
  EXPECT_GT(FrameOnOutput(), first);
  // The window's app id names its desktop entry.
  const std::string appId = std::filesystem::path(HILLS_DESKTOP_ENTRY).stem().string();
  EXPECT_EQ(
      test::Run({"sh", "-c", "swaymsg -s \"$0\" -t get_tree | grep -qF \"\\\"app_id\\\": \\\"$1\\\"\"", ipc, appId},
                Env()),
      0)
      << "no window with the app id " << appId;
  ASSERT_EQ(test::Run({"swaymsg", "-s", ipc, "[pid=" + std::to_string(program->pid()) + "] kill"}, Env()), 0);
  ExpectCleanExit(2s);
}

// sway offers xdg-decoration: the borderless window asks it to leave the
// decorations to the window (which draws none), and takes its answer (for a
// tiled window sway keeps its own border, which this configuration makes
// none), the frames showing on.
TEST_F(SwayTest, TheBorderlessWindowAsksForItsOwnDecorations) {
  auto env = Env();
  env.push_back("WAYLAND_DEBUG=client");
  program = std::make_unique<test::Process>(std::vector<std::string>{Binary()}, env, stderrPath);
  ASSERT_GT(FrameOnOutput(), 0);
  program->Signal(SIGTERM);
  ASSERT_EQ(program->Wait(kExitBudget), std::optional<int>(0));
  const auto lines = StderrLines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            const auto m = ReadTracedMessage(line);
                            return m && m->sent && m->interface == "zxdg_toplevel_decoration_v1" &&
                                   m->name == "set_mode" && m->arguments == std::vector<std::string>{"1"};
                          }),
            1);
}

// The virtual keyboard is the seat's only one: the program's window learns
// of it when wtype starts, and is given keys a moment later. Escape is
// pressed again (at most five times) until one reaches the window.
TEST_F(SwayTest, EscapeEndsWithZero) {
  StartProgram();
  ASSERT_GT(FrameOnOutput(), 0);
  for (int attempt = 0; attempt < 5 && program->Running(); ++attempt) {
    ASSERT_EQ(test::Run({"wtype", "-s", "300", "-k", "Escape"}, Env()), 0);
    program->Wait(500ms);
  }
  ExpectCleanExit(2s);
}

// The keys are what the compositor's keymap says. wtype sends a keymap of
// its own for the keys it types, on codes from 1 up: typing "a" first puts
// it on code 1, where Escape sits on a keyboard; that changes nothing. A
// second wtype sends a second keymap, with Escape on code 2 (the "1" key of
// a keyboard): that one ends the program. Each is typed again (at most five
// times) until the window has been given the keys.
TEST_F(SwayTest, KeysAreWhatTheKeymapSays) {
  StartProgram();
  const int first = FrameOnOutput();
  ASSERT_GT(first, 0);
  for (int attempt = 0; attempt < 5; ++attempt) {
    ASSERT_EQ(test::Run({"wtype", "-s", "300", "-k", "a", "-k", "a"}, Env()), 0);
  }
  EXPECT_GT(FrameOnOutput(), first);
  ASSERT_TRUE(program->Running()) << "a key the keymap makes \"a\" ended the program";
  for (int attempt = 0; attempt < 5 && program->Running(); ++attempt) {
    ASSERT_EQ(test::Run({"wtype", "-s", "300", "-k", "Return", "-k", "Escape"}, Env()), 0);
    program->Wait(500ms);
  }
  ExpectCleanExit(2s);
}

// An interval timer the program inherited (a caller's time limit) fires as
// it was set: the program neither cancels it nor takes its signal.
TEST_F(SwayTest, InheritedIntervalTimerStillFires) {
  program =
      std::make_unique<test::Process>(std::vector<std::string>{HILLS_WITH_TIMER, "2500", Binary()}, Env(), stderrPath);
  ASSERT_GT(FrameOnOutput(), 0);
  const auto code = program->Wait(5s);
  ASSERT_TRUE(code.has_value()) << "the inherited timer never ended it";
  EXPECT_EQ(*code, -SIGALRM);
}

// A crash is a crash, whenever it comes: the layer handles no SIGSEGV or
// SIGBUS of its own, not even while the compositor is being reached (here a
// stopped one, which never answers).
TEST_F(SwayTest, ACrashIsACrashWithItsSignal) {
  auto env = Env();
#ifdef HILLS_SANITIZED
  // The sanitizer's own report of a crash is left out: the program's is what is judged.
  env.push_back("ASAN_OPTIONS=handle_segv=0:handle_sigbus=0");
#endif
  const auto start = [&] {
    program = std::make_unique<test::Process>(std::vector<std::string>{Binary()}, env, stderrPath);
  };
  compositor->Signal(SIGSTOP);
  start();
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(program->Running());
  program->Signal(SIGSEGV);
  const auto code = program->Wait(2s);
  compositor->Signal(SIGCONT);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, -SIGSEGV);
  start();
  ASSERT_GT(FrameOnOutput(), 0);
  program->Signal(SIGBUS);
  EXPECT_EQ(program->Wait(2s), std::optional<int>(-SIGBUS));
}

// WAYLAND_SOCKET naming a standard descriptor (libwayland would take the
// program's stderr for the compositor) is refused in one line on stderr;
// one naming no socket too.
TEST_F(SwayTest, WaylandSocketOnAStandardDescriptorKeepsTheLineOnStderr) {
  const std::pair<const char*, const char*> cases[] = {
      {"2", "WAYLAND_SOCKET=2 names the standard error, not a connection to a compositor"},
      {"1", "WAYLAND_SOCKET=1 names the standard output, not a connection to a compositor"},
      {"0", "WAYLAND_SOCKET=0 names the standard input, not a connection to a compositor"},
      {"17", "WAYLAND_SOCKET=17 names no connection to a compositor (no such descriptor)"},
      {"x", "WAYLAND_SOCKET=\"x\" names no descriptor"},
  };
  for (const auto& [fd, why] : cases) {
    SCOPED_TRACE(std::string("WAYLAND_SOCKET=") + fd);
    auto env = Env();
    env.push_back(std::string("WAYLAND_SOCKET=") + fd);
    program = std::make_unique<test::Process>(std::vector<std::string>{Binary()}, env, stderrPath);
    EXPECT_EQ(program->Wait(kExitBudget), std::optional<int>(5));
    EXPECT_EQ(StderrLines(), std::vector<std::string>{std::string("hills: cannot open a window: ") + why});
  }
}

namespace {

// The trace read as both releases' libwayland writes it; lines that are no
// message (the program's own, or another library's) are none.
TEST(WaylandTraceTest, ReadsTheMessagesOfLibwayland121And123) {
  struct Case {
    const char* line;
    std::optional<TracedMessage> message;
  };
  const Case cases[] = {
      {"[1234567.890]  -> wl_surface@3.attach(wl_buffer@11, 0, 0)",
       TracedMessage{true, "wl_surface", "3", "attach", {"wl_buffer@11", "0", "0"}}},
      {"[1234567.890] {Default Queue}  -> wl_surface#3.attach(wl_buffer#11, 0, 0)",
       TracedMessage{true, "wl_surface", "3", "attach", {"wl_buffer#11", "0", "0"}}},
      {"[  12345.678]  -> wl_surface@3.damage_buffer(50, 50, 128, 128)",
       TracedMessage{true, "wl_surface", "3", "damage_buffer", {"50", "50", "128", "128"}}},
      {"[  12345.678] {Default Queue}  -> wl_surface#3.commit()", TracedMessage{true, "wl_surface", "3", "commit", {}}},
      {"[1234567.891] wl_buffer@11.release()", TracedMessage{false, "wl_buffer", "11", "release", {}}},
      {"[1234567.891] {Default Queue} wl_buffer#11.release()", TracedMessage{false, "wl_buffer", "11", "release", {}}},
      {"[1234567.891] {Default Queue} discarded wl_buffer#11.release()",
       TracedMessage{false, "wl_buffer", "11", "release", {}}},
      {"[1234567.891] {Display Queue} wl_display#1.delete_id(11)",
       TracedMessage{false, "wl_display", "1", "delete_id", {"11"}}},
      {"[1234567.890]  -> wl_shm_pool@9.create_buffer(new id wl_buffer@11, 0, 800, 600, 3200, 1)",
       TracedMessage{
           true, "wl_shm_pool", "9", "create_buffer", {"new id wl_buffer@11", "0", "800", "600", "3200", "1"}}},
      {"hills: the connection to the display was lost", std::nullopt},
      {"wl_buffer@11.release()", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto read = ReadTracedMessage(c.line);
    EXPECT_EQ(read.has_value(), c.message.has_value());
    if (read && c.message) {
      EXPECT_EQ(read->sent, c.message->sent);
      EXPECT_EQ(read->interface, c.message->interface);
      EXPECT_EQ(read->id, c.message->id);
      EXPECT_EQ(read->name, c.message->name);
      EXPECT_EQ(read->arguments, c.message->arguments);
    }
  }
  EXPECT_EQ(ObjectOf("wl_buffer@11", "wl_buffer"), "11");
  EXPECT_EQ(ObjectOf("new id wl_buffer#12", "wl_buffer"), "12");
  EXPECT_EQ(ObjectOf("wl_surface#3", "wl_buffer"), "");
  EXPECT_EQ(ObjectOf("nil", "wl_buffer"), "");
}

}  // namespace

// A rectangle of a surface: left and top in it, right and bottom past it.
struct Box {
  long left, top, right, bottom;
};

// What the program asks of the compositor, read from libwayland's trace of
// it: a buffer goes to the window's surface again only once the compositor
// has released it, and each frame's commit tells the compositor of all
// that changed (the whole window at first, then the square).
TEST_F(SwayTest, BuffersAreReusedOnlyOnceReleasedAndDamageCoversEveryChange) {
  auto env = Env();
  env.push_back("WAYLAND_DEBUG=client");
  program = std::make_unique<test::Process>(std::vector<std::string>{Binary()}, env, stderrPath);
  ASSERT_GT(FrameOnOutput(), 0);
  std::this_thread::sleep_for(500ms);
  program->Signal(SIGTERM);
  ASSERT_TRUE(program->Wait(kExitBudget).has_value());

  std::vector<TracedMessage> trace;
  for (const std::string& line : StderrLines()) {
    if (auto message = ReadTracedMessage(line)) {
      trace.push_back(std::move(*message));
    }
  }
  const auto is = [](const TracedMessage& m, bool sent, const char* interface, const char* name) {
    return m.sent == sent && m.interface == interface && m.name == name;
  };
  // The window's surface: the one our buffers go to.
  std::map<std::string, int> attaches;
  for (const TracedMessage& m : trace) {
    if (is(m, true, "wl_surface", "attach")) {
      ++attaches[m.id];
    }
  }
  ASSERT_FALSE(attaches.empty()) << "no buffer attached";
  const std::string surface =
      std::max_element(attaches.begin(), attaches.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;

  std::map<std::string, bool> busy;  // by buffer: attached, and not released since
  std::vector<Box> damaged;
  bool attached = false;
  int frames = 0;
  int reusedBusy = 0;
  int shortDamage = 0;
  for (const TracedMessage& m : trace) {
    if (is(m, true, "wl_shm_pool", "create_buffer") && !m.arguments.empty()) {
      busy[ObjectOf(m.arguments[0], "wl_buffer")] = false;
    } else if (is(m, false, "wl_buffer", "release") || is(m, true, "wl_buffer", "destroy")) {
      busy[m.id] = false;
    } else if (is(m, true, "wl_surface", "attach") && m.id == surface && !m.arguments.empty()) {
      const std::string buffer = ObjectOf(m.arguments[0], "wl_buffer");
      reusedBusy += busy[buffer] ? 1 : 0;
      busy[buffer] = true;
      attached = true;
      damaged.clear();
    } else if ((is(m, true, "wl_surface", "damage") || is(m, true, "wl_surface", "damage_buffer")) && m.id == surface &&
               attached && m.arguments.size() == 4) {
      const long left = std::stol(m.arguments[0]), top = std::stol(m.arguments[1]);
      damaged.push_back(Box{left, top, left + std::stol(m.arguments[2]), top + std::stol(m.arguments[3])});
    } else if (is(m, true, "wl_surface", "commit") && m.id == surface && attached) {
      attached = false;
      // What changed since the frame before: all of the window at first.
      const Box changed = frames == 0 ? Box{0, 0, 800, 600} : Box{50, 50, 178, 178};
      bool covered = true;
      for (long y = changed.top; y < changed.bottom && covered; ++y) {
        for (long x = changed.left; x < changed.right && covered; ++x) {
          covered = std::any_of(damaged.begin(), damaged.end(), [x, y](const Box& r) {
            return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
          });
        }
      }
      shortDamage += covered ? 0 : 1;
      ++frames;
    }
  }
  EXPECT_GT(frames, 20) << "too few frames to judge";
  EXPECT_EQ(reusedBusy, 0) << "buffers attached again before the compositor released them, of " << frames;
  EXPECT_EQ(shortDamage, 0) << "frames whose damage left out some of what changed, of " << frames;
}

// The output resized, so that the window is, and back: frames go on at
// each size, in buffers of their own that leave no descriptor behind.
TEST_F(SwayTest, ResizedOutputShowsFramesAndLeavesNoDescriptorBehind) {
  StartProgram();
  ASSERT_GT(FrameOnOutput(), 0);
  const int before = DescriptorsOf(program->pid());
  for (const char* size : {"1024x768", "800x600", "1200x900", "800x600"}) {
    SCOPED_TRACE(size);
    ASSERT_EQ(test::Run({"swaymsg", "-s", ipc, "output", "HEADLESS-1", "resolution", size}, Env()), 0);
    // The window takes the output's size, and shows the frame scaled to it.
    const std::string shot = runtimeDir + "/shot.ppm";
    const long frame = FirstFrameSeen([this, &shot, size]() -> std::optional<test::Image> {
      if (test::Run({"grim", "-t", "ppm", shot}, Env()) != 0) {
        return std::nullopt;
      }
      auto image = test::ReadPpm(shot);
      if (!image || std::to_string(image->width) + "x" + std::to_string(image->height) != size) {
        return std::nullopt;
      }
      return Unscaled(*image);
    });
    ASSERT_GT(frame, 0);
  }
  EXPECT_EQ(DescriptorsOf(program->pid()), before);
  EXPECT_EQ(FrameImagesMapped(program->pid()), 3);
  program->Signal(SIGTERM);
  ExpectCleanExit();
}

// The compositor killed at a moment of the program's start, a different one
// each time (sixty in its first 80 ms, twenty more in its first frames):
// the program neither spins nor crashes, and says at most one line of its
// own.
TEST_F(SwayTest, CompositorKilledWhileStartingEndsWithOneLineAndItsCode) {
  for (int run = 0; run < 80; ++run) {
    const int delay = run < 60 ? run * 37 % 80 : 80 + (run - 60) * 383 % 1500;
    SCOPED_TRACE("killed after " + std::to_string(delay) + " ms");
    if (run > 0) {
      ASSERT_NO_FATAL_FAILURE(StartSway());
    }
    test::Process starting({Binary()}, Env(), stderrPath);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    compositor->Signal(SIGKILL);
    ASSERT_NO_FATAL_FAILURE(ExpectStartCutShort(starting));
  }
}

// A close signal ends the program within a second, with 0 and nothing
// said, while the compositor is stopped: with frames under way, and while
// the program connects to it or waits for its window's first configure.
TEST_F(SwayTest, SignalsEndTheProgramWhileTheCompositorIsStopped) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    for (const bool showing : {true, false}) {
      SCOPED_TRACE("signal " + std::to_string(signal) + (showing ? ", frames under way" : ", while starting"));
      if (showing) {
        StartProgram();
        ASSERT_GT(FrameOnOutput(), 0);
        compositor->Signal(SIGSTOP);
      } else {
        compositor->Signal(SIGSTOP);
        StartProgram();
      }
      std::this_thread::sleep_for(300ms);
      ASSERT_TRUE(program->Running());
      program->Signal(signal);
      const auto code = program->Wait(kExitBudget);
      compositor->Signal(SIGCONT);
      ASSERT_TRUE(code.has_value()) << "still waiting for the stopped compositor";
      EXPECT_EQ(*code, 0);
      EXPECT_EQ(StderrLines(), std::vector<std::string>{});
      program.reset();
    }
  }
}

TEST_F(SwayTest, CompositorGoingAwayEndsTheProgramCleanly) {
  StartProgram();
  ASSERT_GT(FrameOnOutput(), 0);
  compositor->Signal(SIGKILL);
  EXPECT_EQ(program->Wait(5s), std::optional<int>(0)) << "still running without its compositor, or killed";
  EXPECT_EQ(StderrLines(), std::vector<std::string>{"hills: the connection to the display was lost"});
}
