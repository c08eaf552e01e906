// Helpers for tests that need a real X server: a private Xvfb started with
// -displayfd (so that parallel or leftover servers never collide), child
// processes, and a client that finds windows and reads their pixels back.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct _XDisplay;
union _XEvent;

namespace test {

// What a child's stderr may be instead of a file: closed, or a pipe whose
// reading end is closed already.
inline const std::string kStderrClosed = "<closed>";
inline const std::string kStderrPipeWithoutReader = "<pipe without reader>";
// A pipe that is full, its reader open and never reading.
inline const std::string kStderrFullPipe = "<full pipe>";

// A child process; killed (SIGKILL) if still running when it goes.
class Process {
 public:
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
          const std::string& stderrPath = "/dev/null");
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  // The exit code, or -signal when a signal ended it; nullopt if it did not end in time.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  bool Running();
  void Signal(int signal);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Runs a command to its end (at most `timeout`) and returns its exit code, or
// -1000 when it did not end in time (it is killed).
int Run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        std::chrono::milliseconds timeout = std::chrono::seconds(10));

// How a virtual X server is started.
struct ServerOptions {
  std::string screen = "1024x768x24";
  std::vector<std::string> arguments;  // more of Xvfb's own
  // Reached over TCP, from an IPC namespace of its own: a server that can
  // take no memory of the program's, as a remote one.
  bool remote = false;
  // Reached over TCP from this IPC namespace: the server takes the
  // program's memory as System V segments, not by descriptor.
  bool tcp = false;
};

// Connections to a server, opened until it takes no more and then given back
// but for `room` of them: what the other clients of a busy server hold.
class HeldConnections {
 public:
  HeldConnections(const std::string& display, int room);
  ~HeldConnections();
  HeldConnections(const HeldConnections&) = delete;
  HeldConnections& operator=(const HeldConnections&) = delete;
  std::size_t count() const { return displays_.size(); }

 private:
  std::vector<void*> displays_;
};

class VirtualX {
 public:
  explicit VirtualX(const std::string& screen = "1024x768x24");
  explicit VirtualX(const ServerOptions& options);
  ~VirtualX();
  bool ok() const { return !display_.empty(); }
  const std::string& display() const { return display_; }
  std::vector<std::string> Env() const { return {"DISPLAY=" + display_}; }
  // Ends the server at once (SIGKILL), as a crash would.
  void Kill();
  // Stops the server (SIGSTOP), so that it accepts connections and answers
  // none, and lets it go on again.
  void Stop();
  void Continue();

 private:
  std::string display_;
  pid_t pid_ = -1;
};

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// A window's pixels as its visual stores them, with the visual's channel masks.
struct RawImage {
  int width = 0;
  int height = 0;
  int depth = 0;
  unsigned long redMask = 0, greenMask = 0, blueMask = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

struct Geometry {
  int x, y, width, height;
  int border;
};

// A connection to the server, for looking at the program's windows.
class XClient {
 public:
  explicit XClient(const std::string& display);
  ~XClient();
  bool ok() const { return display_ != nullptr; }

  // The top-level window whose title is `title`, waiting up to `timeout`; 0 if none.
  unsigned long FindWindow(const std::string& title, std::chrono::milliseconds timeout);
  bool Exists(unsigned long window);
  std::optional<Geometry> GeometryOf(unsigned long window);
  std::string Title(unsigned long window);
  // True when the window asks the window manager for no decorations.
  bool Undecorated(unsigned long window);
  bool Viewable(unsigned long window);
  // The images of the window's icon (_NET_WM_ICON), in the order it lists them.
  struct IconImage {
    long width = 0;
    long height = 0;
    std::vector<std::uint32_t> pixels;  // ARGB, rows from the top
  };
  std::vector<IconImage> Icon(unsigned long window);
  // The window's WM_CLASS: its instance name and its class, or two empty strings.
  std::pair<std::string, std::string> Class(unsigned long window);
  // The names of the protocols the window's WM_PROTOCOLS lists.
  std::vector<std::string> Protocols(unsigned long window);
  // A property of 32-bit values of the window, and the name of its type;
  // nothing when the window has none of that name.
  struct Values {
    std::string type;
    std::vector<unsigned long> values;
  };
  std::optional<Values> Property32(unsigned long window, const std::string& name);
  // A text property (of 8-bit values) of the window, and the name of its type.
  std::optional<std::pair<std::string, std::string>> Text(unsigned long window, const std::string& name);
  // The name of an atom.
  std::string AtomName(unsigned long atom);
  // What the screen shows of the window (the part of it on the screen).
  std::optional<Image> Grab(unsigned long window);
  // The window's own pixels, at full precision, read from the window itself.
  std::optional<RawImage> GrabRaw(unsigned long window);
  // The close request of a window manager: a WM_DELETE_WINDOW client message.
  void RequestClose(unsigned long window);
  // Moves the pointer into the window, so that it has the keyboard focus
  // (with no window manager, focus follows the pointer).
  void FocusByPointer(unsigned long window);
  // Moves the pointer to (x, y) on the screen, and nothing else.
  void MovePointer(int x, int y);
  void Sync();
  // Puts a window of another client over the area (override-redirect, so
  // that no window manager is needed), and takes it away again.
  unsigned long Cover(int x, int y, int width, int height);
  void Uncover(unsigned long cover);
  // What a window manager does to minimise and restore: unmap and map.
  void Unmap(unsigned long window);
  void Map(unsigned long window);
  void Resize(unsigned long window, int width, int height);
  // What any client may send a window: a configure event of its own making
  // (XSendEvent), which says nothing of the window's real size.
  void SendConfigure(unsigned long window, int width, int height);
  // Focus events of its own making, FocusIn and FocusOut in turn.
  void SendFocusEvents(unsigned long window, int count);
  // What a window manager that hides windows at once does: from WatchMaps
  // on, the next top-level window mapped is unmapped as soon as its map is
  // seen; its id, or 0 when none is mapped within `within`.
  void WatchMaps();
  unsigned long UnmapNextMapped(std::chrono::milliseconds within);
  // What another client may do to any window: take it into a window of its
  // own, then destroy that (and the window with it).
  void ReparentAndDestroy(unsigned long window);
  // What another client may do to any window: destroy it.
  void Destroy(unsigned long window);
  // Makes the atom exist on the server, as a window manager's would.
  void InternAtom(const std::string& name);
  // A DestroyNotify of its own making (XSendEvent): the window lives on.
  void SendDestroy(unsigned long window);
  // The window that holds the keyboard focus (0 for none, 1 for the
  // pointer's window).
  unsigned long FocusHolder();
  // The window's parent: the root, or a window manager's frame.
  unsigned long Parent(unsigned long window);
  unsigned long Root();
  void Move(unsigned long window, int x, int y);

 private:
  std::string NameOf(unsigned long window);

  ::_XDisplay* display_ = nullptr;
};

// What a window manager that hangs does: it takes the map requests of the
// top-level windows (SubstructureRedirect on the root) and answers none;
// when it goes, the maps it held are lost.
class MapHolder {
 public:
  explicit MapHolder(const std::string& display);
  ~MapHolder();
  MapHolder(const MapHolder&) = delete;
  MapHolder& operator=(const MapHolder&) = delete;
  bool ok() const { return display_ != nullptr; }
  // Whether a map request of `window` came within `timeout`.
  bool AwaitMapRequest(unsigned long window, std::chrono::milliseconds timeout);
  // What a client asked the window manager of `window` in the next message
  // of the type named `type` within `timeout`: its first three 32-bit values.
  std::optional<std::array<unsigned long, 3>> AwaitMessage(unsigned long window, const std::string& type,
                                                           std::chrono::milliseconds timeout);

 private:
  // Reads the events that come until `taken` takes one (true), for up to `timeout`.
  bool AwaitEvent(const std::function<bool(const ::_XEvent&)>& taken, std::chrono::milliseconds timeout);

  ::_XDisplay* display_ = nullptr;
};

// Writes an image as a PNG file.
bool WritePng(const Image& image, const std::string& path);
// Reads a PNG file of the kind WritePng writes (eight-bit RGB, unfiltered
// rows); nothing for any other file.
std::optional<Image> ReadPng(const std::string& path);
// Reads a binary PPM file (P6, eight bits a channel), as screenshot tools write it.
std::optional<Image> ReadPpm(const std::string& path);

}  // namespace test
