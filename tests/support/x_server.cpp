// The X test helpers: see the header.
#include "support/x_server.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace test {

namespace {

// The result points into the strings' own buffers, so the vector passed in has to outlive it and
// stay unchanged. The null at the end is how execvpe finds the end of both argv and the
// environment.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) {
    out.push_back(s.data());
  }
  out.push_back(nullptr);
  return out;
}

// Forks and runs `argv` with stdin and stdout on /dev/null and stderr as `stderrPath` chooses.
// Returns the child's pid, or fork's -1, which the classes below treat as no process. `keepFd` is
// the one descriptor from 3 to 255 that stays open in the child. A program that cannot be executed
// shows up as exit status 127.
pid_t Spawn(std::vector<std::string> argv, const std::vector<std::string>& env, const std::string& stderrPath,
            int keepFd = -1) {
  // The parent's environment without its displays, and without what `env`
  // sets again (the child's value is the one in `env`).
  const auto overridden = [&env](const std::string& entry) {
    // The '=' stays in the compared name, so "FOO=1" in `env` replaces an inherited "FOO=2" and
    // leaves "FOOBAR=2" alone.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    for (const std::string& e : env) {
      if (e.starts_with(name)) {
        return true;
      }
    }
    return false;
  };
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (!entry.starts_with("DISPLAY=") && !entry.starts_with("WAYLAND_DISPLAY=") && !overridden(entry)) {
      environment.push_back(entry);
    }
  }
  for (const std::string& e : env) {
    environment.push_back(e);
  }
  // Both arrays are built before the fork: in a process with several threads the child could find
  // the heap's lock held by a thread it does not have.
  auto args = Pointers(argv);
  auto envp = Pointers(environment);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Nothing a test starts outlives it, even when the test's process ends
    // at once (as a program under test may, on a close signal).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent ended between the fork and the prctl, its death signal would never come. A
    // changed parent pid reveals that case.
    if (getppid() != parent) {
      _exit(127);
    }
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    if (stderrPath == kStderrClosed) {
      close(2);
    } else if (stderrPath == kStderrPipeWithoutReader) {
      // With the reading end closed, a write to stderr raises SIGPIPE, or fails with EPIPE where
      // that signal is ignored.
      int ends[2];
      if (pipe(ends) == 0) {
        close(ends[0]);
        dup2(ends[1], 2);
      }
    } else if (stderrPath == kStderrFullPipe) {
      int ends[2];
      if (pipe(ends) == 0) {
        // Filled without waiting, then left blocking, as a program finds it;
        // the reader kept open above the descriptors closed below.
        fcntl(ends[1], F_SETFL, O_NONBLOCK);
        // A non-blocking pipe takes a write of this size whole or not at all, so the blocks stop
        // while some room may be left. The single bytes after them use up the rest, and then the
        // program's first write to stderr blocks.
        const char block[4096] = {};
        while (write(ends[1], block, sizeof block) > 0) {
        }
        while (write(ends[1], block, 1) > 0) {
        }
        fcntl(ends[1], F_SETFL, 0);
        dup2(ends[1], 2);
        // 300 lies past the range of the closing loop. Without a reader left, a write would fail
        // with EPIPE instead of blocking.
        dup2(ends[0], 300);
      }
    } else {
      const int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // A path that cannot be opened falls back to /dev/null, so the child still starts.
      dup2(err >= 0 ? err : null, 2);
    }
    // Drops what the child inherited from the test process, such as X connections and pipe ends. A
    // copy of a pipe's writing end left open here would keep its reader from seeing the end of
    // file.
    for (int fd = 3; fd < 256; ++fd) {
      if (fd != keepFd) {
        close(fd);
      }
    }
    // Returns only on failure. _exit then leaves without running the exit handlers and flushing
    // the stdio buffers that were copied from the test process.
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  return pid;
}

// One number for both ways to end: exit code 3 gives 3, death by SIGKILL gives -9.
int Decode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status); }

}  // namespace

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& stderrPath)
    : pid_(Spawn(argv, env, stderrPath)) {}

// Wait also reaps the killed child, so no zombie stays behind in the test process.
Process::~Process() {
  if (Running()) {
    kill(pid_, SIGKILL);
    Wait(std::chrono::seconds(5));
  }
}

// Asks without blocking and reaps the child once it has ended. The status is kept because waitpid
// hands it out only once, and from then on the pid may belong to another process. That is why
// Signal and the destructor ask here before kill. A failed fork's -1 counts as not running, which
// also keeps it away from kill, where -1 means every process it may signal.
bool Process::Running() {
  if (status_.has_value() || pid_ <= 0) {
    return false;
  }
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = Decode(status);
    return false;
  }
  return true;
}

// Looks every 5 ms until the child ends or the time is up. A timeout gives nullopt and leaves the
// child running; so does a process that never started, but at once, as it has no status.
std::optional<int> Process::Wait(std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (Running()) {
    if (std::chrono::steady_clock::now() >= end) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status_;
}

void Process::Signal(int signal) {
  if (Running()) {
    kill(pid_, signal);
  }
}

// -1000 stands for a timeout or a failed fork; it lies outside both exit codes (0 to 255) and
// negated signal numbers. A process still running after the timeout is killed by the destructor on
// return.
int Run(const std::vector<std::string>& argv, const std::vector<std::string>& env, std::chrono::milliseconds timeout) {
  Process process(argv, env);
  return process.Wait(timeout).value_or(-1000);
}

VirtualX::VirtualX(const std::string& screen) : VirtualX(ServerOptions{screen, {}, false}) {}

// Starts Xvfb and learns its display number through a pipe. If the pipe cannot be made or no
// number arrives, `display_` stays empty.
VirtualX::VirtualX(const ServerOptions& options) {
  int fds[2];
  if (pipe(fds) != 0) {
    return;
  }
  std::vector<std::string> argv;
  if (options.remote) {
    // In an IPC namespace of its own the server cannot attach the client's System V shared memory,
    // just as one on another machine could not. unshare executes the server in its own place, so
    // `pid_` is still the server's.
    argv = {"unshare", "--ipc"};
  }
  // With -displayfd the server picks a free display number itself and writes it to that
  // descriptor, so servers running side by side do not clash. -noreset keeps its state when the
  // last client leaves.
  const std::vector<std::string> server = {"Xvfb",         "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                           options.screen, "-noreset"};
  argv.insert(argv.end(), server.begin(), server.end());
  if (options.remote || options.tcp) {
    argv.insert(argv.end(), {"-listen", "tcp"});
  } else {
    argv.insert(argv.end(), {"-nolisten", "tcp"});
  }
  argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
  // The writing end has to keep its number in the child, because the arguments name it; hence
  // `keepFd`.
  pid_ = Spawn(argv, {}, "/dev/null", fds[1]);
  // With the parent's copy closed, a server that dies early ends the read below at once. Otherwise
  // the poll would sit out its whole ten seconds.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // Waits up to ten seconds for each byte and stops at the newline: "99\n" gives "99".
  while (poll(&p, 1, 10000) > 0) {
    char c = 0;
    if (read(fds[0], &c, 1) != 1 || c == '\n') {
      break;
    }
    number += c;
  }
  close(fds[0]);
  if (!number.empty()) {
    display_ = (options.remote || options.tcp ? "127.0.0.1:" : ":") + number;
  }
}

void VirtualX::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGSTOP);
    // The signal takes effect in the server's own time: it is stopped once
    // its state says so, and handles nothing sent after that.
    for (int i = 0; i < 10000; ++i) {
      std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      // The line reads like "12 (Xvfb) T 1 ...". The name in brackets may itself hold blanks and
      // brackets, so the search is for the last ')'; the state letter stands two characters after
      // it. A line that is missing or too short also ends the wait.
      const std::size_t end = text.rfind(')');
      if (end == std::string::npos || end + 2 >= text.size() || text[end + 2] == 'T' || text[end + 2] == 't') {
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

void VirtualX::Continue() {
  if (pid_ > 0) {
    kill(pid_, SIGCONT);
  }
}

// SIGKILL ends a stopped server too. With `pid_` at -1 afterwards, Stop, Continue and the
// destructor do nothing.
void VirtualX::Kill() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
}

VirtualX::~VirtualX() {
  if (pid_ <= 0) {
    return;
  }
  // A server a test left stopped ends too; one that does not end in five
  // seconds is killed.
  kill(pid_, SIGCONT);
  // A stopped process would keep SIGTERM pending and never act on it, so SIGCONT goes before it.
  kill(pid_, SIGTERM);
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // 0 means the server still runs; its pid (now reaped) or an error ends the loop.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= end) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// XOpenDisplay gives null when the server cannot be reached. The destructor allows for that, while
// the calls on windows need a connection that opened.
XClient::XClient(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}

XClient::~XClient() {
  if (display_ != nullptr) {
    XCloseDisplay(display_);
  }
}

namespace {
// Xlib's default handler prints the error and ends the process; with this one the failed call just
// reports failure to its caller.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }
}  // namespace

// Windows of other processes may go while they are looked at: an error
// about one is no finding.
std::string XClient::Title(unsigned long window) {
  // The handler belongs to the whole process, not to this connection, so the earlier one is put
  // back. The calls in between wait for the server's answer, so their errors arrive while this
  // handler is still set.
  auto* previous = XSetErrorHandler(IgnoreErrors);
  std::string title = NameOf(window);
  XSetErrorHandler(previous);
  return title;
}

// Tries WM_NAME first and falls back to _NET_WM_NAME; a window with neither gives an empty string.
// It sets no error handler of its own, which is Title's part.
std::string XClient::NameOf(unsigned long window) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(display_, window, &name) != 0 && name != nullptr) {
    title = name;
    XFree(name);
    return title;
  }
  // Clients that set only the UTF-8 name (a nested compositor's output window).
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length of 256 counts 4-byte units, so at most 1024 bytes of the name are read.
  if (XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 256, False,
                         XInternAtom(display_, "UTF8_STRING", False), &type, &format, &count, &after,
                         &data) == Success &&
      data != nullptr) {
    title.assign(reinterpret_cast<const char*>(data), count);
    XFree(data);
  }
  return title;
}

// Looks at the root's direct children only, so a window that a window manager has put into a frame
// is not found by its own title. Of several matches the lowest in the stacking order wins, as
// XQueryTree lists from the bottom up. Even a timeout of zero gives one look; 0 means not found.
unsigned long XClient::FindWindow(const std::string& title, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  do {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    unsigned long found = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) != 0) {
      for (unsigned i = 0; i < count && found == 0; ++i) {
        if (Title(children[i]) == title && Viewable(children[i])) {
          found = children[i];
        }
      }
      XFree(children);
    }
    if (found != 0) {
      return found;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
  return 0;
}

bool XClient::Exists(unsigned long window) {
  auto* previous = XSetErrorHandler(IgnoreErrors);
  XWindowAttributes attributes{};
  const bool exists = XGetWindowAttributes(display_, window, &attributes) != 0;
  XSetErrorHandler(previous);
  return exists;
}

// IsViewable needs the window and all its ancestors to be mapped; a mapped window inside an
// unmapped parent does not count.
bool XClient::Viewable(unsigned long window) {
  auto* previous = XSetErrorHandler(IgnoreErrors);
  XWindowAttributes attributes{};
  const bool viewable = XGetWindowAttributes(display_, window, &attributes) != 0 && attributes.map_state == IsViewable;
  XSetErrorHandler(previous);
  return viewable;
}

// The attributes give a position relative to the parent, which may be a frame. So the window's own
// corner (0, 0) is translated to root coordinates instead. Width and height leave out the border,
// which is returned separately.
std::optional<Geometry> XClient::GeometryOf(unsigned long window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display_, window, &attributes) == 0) {
    return std::nullopt;
  }
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  return Geometry{x, y, attributes.width, attributes.height, attributes.border_width};
}

bool XClient::Undecorated(unsigned long window) {
  // True means the atom is only looked up. If no client has ever interned it, no window can carry
  // the property.
  const Atom hints = XInternAtom(display_, "_MOTIF_WM_HINTS", True);
  if (hints == None) {
    return false;
  }
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display_, window, hints, 0, 5, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) != Success ||
      data == nullptr) {
    return false;
  }
  // flags, functions, decorations, input mode, status: decorations asked for and none.
  const auto* values = reinterpret_cast<unsigned long*>(data);
  // Bit 2 of the flags says that the decorations field counts; without it a 0 there means nothing.
  // The check on `count` keeps a shorter property from being read past its end.
  const bool undecorated = count >= 3 && (values[0] & 2) != 0 && values[2] == 0;
  XFree(data);
  return undecorated;
}

// The property holds images one after another, each as width, height and then width times height
// pixels. An absent property gives an empty list.
std::vector<XClient::IconImage> XClient::Icon(unsigned long window) {
  const Atom icon = XInternAtom(display_, "_NET_WM_ICON", True);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<IconImage> images;
  if (icon == None ||
      XGetWindowProperty(display_, window, icon, 0, 1L << 24, False, XA_CARDINAL, &type, &format, &count, &after,
                         &data) != Success ||
      data == nullptr) {
    return images;
  }
  // Format 32 comes as longs, whatever their size.
  const auto* values = reinterpret_cast<const long*>(data);
  // Each image has to fit in what is left. With 6 values starting 2, 2, four pixels follow and 4
  // remain, so it is taken; with 5 values only 3 remain and the loop ends. Complete images before
  // a broken one are kept.
  for (unsigned long at = 0; at + 2 <= count;) {
    IconImage image{values[at], values[at + 1], {}};
    at += 2;
    const auto n = static_cast<unsigned long>(image.width * image.height);
    if (image.width <= 0 || image.height <= 0 || n > count - at) {
      break;
    }
    for (unsigned long i = 0; i < n; ++i) {
      // Keeps the low 32 bits, which hold the ARGB value, where a long has 64.
      image.pixels.push_back(static_cast<std::uint32_t>(values[at + i]));
    }
    at += n;
    images.push_back(std::move(image));
  }
  XFree(data);
  return images;
}

// Returns the instance name and the class name from WM_CLASS, both empty if the property is not
// set. Xlib allocates the two strings separately, so each is freed once it is copied.
std::pair<std::string, std::string> XClient::Class(unsigned long window) {
  XClassHint hint{};
  if (XGetClassHint(display_, window, &hint) == 0) {
    return {};
  }
  std::pair<std::string, std::string> names{hint.res_name != nullptr ? hint.res_name : "",
                                            hint.res_class != nullptr ? hint.res_class : ""};
  XFree(hint.res_name);
  XFree(hint.res_class);
  return names;
}

std::vector<std::string> XClient::Protocols(unsigned long window) {
  Atom* atoms = nullptr;
  int count = 0;
  std::vector<std::string> names;
  if (XGetWMProtocols(display_, window, &atoms, &count) != 0) {
    for (int i = 0; i < count; ++i) {
      // An atom whose name cannot be fetched keeps its place in the list as an empty string.
      char* name = XGetAtomName(display_, atoms[i]);
      names.emplace_back(name != nullptr ? name : "");
      XFree(name);
    }
    XFree(atoms);
  }
  return names;
}

namespace {

// A property of `window` as the server holds it: its type, format and bytes.
struct RawProperty {
  Atom type = None;
  int format = 0;
  // Counts items of the property's format, not bytes.
  unsigned long count = 0;
  std::vector<unsigned char> bytes;
};

// Shared by Property32 and Text, which then check the format. A property that exists but is empty
// gives a result with no bytes; nullopt means there is none of that name on the window, or the
// call failed.
std::optional<RawProperty> ReadProperty(Display* display, unsigned long window, const std::string& name) {
  const Atom property = XInternAtom(display, name.c_str(), True);
  RawProperty raw;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (property == None || XGetWindowProperty(display, window, property, 0, 1 << 20, False, AnyPropertyType, &raw.type,
                                             &raw.format, &raw.count, &after, &data) != Success) {
    return std::nullopt;
  }
  // Xlib hands 32-bit values over as longs.
  const std::size_t unit = raw.format == 32 ? sizeof(long) : static_cast<std::size_t>(raw.format / 8);
  if (data != nullptr) {
    // Where a long has 8 bytes, three items of format 32 take 24 bytes here; three of format 8
    // take 3.
    raw.bytes.assign(data, data + raw.count * unit);
  }
  XFree(data);
  // A missing property is no error to Xlib: the call succeeds and gives the type None.
  if (raw.type == None) {
    return std::nullopt;
  }
  return raw;
}

}  // namespace

std::optional<XClient::Values> XClient::Property32(unsigned long window, const std::string& name) {
  const auto raw = ReadProperty(display_, window, name);
  if (!raw || raw->format != 32) {
    return std::nullopt;
  }
  // The bytes are still in Xlib's layout, one long per item, so they are read back as longs and
  // not as 32-bit values.
  const auto* values = reinterpret_cast<const unsigned long*>(raw->bytes.data());
  return Values{AtomName(raw->type), std::vector<unsigned long>(values, values + raw->count)};
}

// The bytes are returned unconverted; the type's name, such as STRING or UTF8_STRING, tells the
// caller how they are encoded.
std::optional<std::pair<std::string, std::string>> XClient::Text(unsigned long window, const std::string& name) {
  const auto raw = ReadProperty(display_, window, name);
  if (!raw || raw->format != 8) {
    return std::nullopt;
  }
  return std::pair<std::string, std::string>{AtomName(raw->type), std::string(raw->bytes.begin(), raw->bytes.end())};
}

std::string XClient::AtomName(unsigned long atom) {
  char* name = XGetAtomName(display_, atom);
  std::string result = name != nullptr ? name : "";
  XFree(name);
  return result;
}

// Reads the window itself and leaves the pixels in the server's own format, with the channel masks
// beside them. Grab, in contrast, reads the screen and converts to 8 bits a channel.
std::optional<RawImage> XClient::GrabRaw(unsigned long window) {
  auto* previous = XSetErrorHandler(IgnoreErrors);  // a window that is not viewable gives no image
  XWindowAttributes attributes;
  XImage* image = nullptr;
  if (XGetWindowAttributes(display_, window, &attributes) != 0) {
    image = XGetImage(display_, window, 0, 0, static_cast<unsigned>(attributes.width),
                      static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  }
  // Brings in any error still on its way before the earlier handler is set again.
  XSync(display_, False);
  XSetErrorHandler(previous);
  if (image == nullptr) {
    return std::nullopt;
  }
  RawImage raw{image->width, image->height, image->depth, image->red_mask, image->green_mask, image->blue_mask, {}};
  raw.pixels.reserve(static_cast<std::size_t>(raw.width * raw.height));
  for (int y = 0; y < raw.height; ++y) {
    for (int x = 0; x < raw.width; ++x) {
      raw.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)));
    }
  }
  XDestroyImage(image);
  return raw;
}

std::optional<Image> XClient::Grab(unsigned long window) {
  const auto geometry = GeometryOf(window);
  if (!geometry) {
    return std::nullopt;
  }
  // Read from the root window: what the screen shows where the window is,
  // as much of it as the screen holds.
  const int width = std::min(geometry->width, DisplayWidth(display_, DefaultScreen(display_)) - geometry->x);
  // A window 600 high at y = 500 on a screen 768 high gives 268 rows.
  const int height = std::min(geometry->height, DisplayHeight(display_, DefaultScreen(display_)) - geometry->y);
  // A window that starts left of or above the screen is refused, not cropped, so the image's pixel
  // (0, 0) is always the window's own corner.
  if (geometry->x < 0 || geometry->y < 0 || width <= 0 || height <= 0) {
    return std::nullopt;
  }
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), geometry->x, geometry->y,
                            static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) {
    return std::nullopt;
  }
  // Each channel read back at 8 bits, whatever the screen's depth: the top
  // bits of a wider one, a narrower one widened by repeating its bits.
  const auto channel = [](unsigned long pixel, unsigned long mask) {
    // Finds where the channel lies and how wide it is: the mask 0xF800 gives a shift of 11 and 5
    // bits.
    int shift = 0;
    int bits = 0;
    while (mask != 0 && (mask & 1u) == 0) {
      mask >>= 1;
      ++shift;
    }
    while ((mask & 1u) != 0) {
      mask >>= 1;
      ++bits;
    }
    const auto v = static_cast<std::uint32_t>((pixel >> shift) & ((1ul << bits) - 1));
    if (bits >= 8) {
      // A 10-bit channel loses its two lowest bits: 1023 becomes 255.
      return v >> (bits - 8);
    }
    // For 5 bits and v = 22 (10110) the loop runs twice and gives 1011010110, which is 10 bits.
    // The return shifts out the surplus, 12 / 5 * 5 - 8 = 2 bits, leaving 10110101 = 181. Full
    // intensity, 31, becomes 255 this way, which a plain shift to the left would not reach.
    std::uint32_t wide = 0;
    for (int filled = 0; filled < 8; filled += bits) {
      wide = (wide << bits) | v;
    }
    return wide >> ((8 + bits - 1) / bits * bits - 8);
  };
  Image out{width, height, {}};
  out.pixels.resize(static_cast<std::size_t>(out.width * out.height));
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      // Packed as 0xRRGGBB, the layout WritePng takes apart and the two readers build.
      out.pixels[static_cast<std::size_t>(y * out.width + x)] = (channel(pixel, image->red_mask) << 16) |
                                                                (channel(pixel, image->green_mask) << 8) |
                                                                channel(pixel, image->blue_mask);
    }
  }
  XDestroyImage(image);
  return out;
}

// Sends the WM_DELETE_WINDOW message a window manager would send, so the client decides itself
// what to do. The request is only flushed; a caller has to wait for the effect.
void XClient::RequestClose(unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers to the client that created the window, whatever
  // events it has selected.
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
}

void XClient::FocusByPointer(unsigned long window) {
  const auto geometry = GeometryOf(window);
  if (geometry) {
    // With None as the source window the pointer moves wherever it was before, here to the middle
    // of the window.
    XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, geometry->x + geometry->width / 2,
                 geometry->y + geometry->height / 2);
    // Sets the focus outright, as a pointer move alone changes it only under a window manager that
    // follows the pointer. The window has to be viewable, or the server answers with BadMatch.
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
  }
}

void XClient::MovePointer(int x, int y) {
  XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, x, y);
  XSync(display_, False);
}

// Returns once the server has handled everything sent on this connection. Methods here that end in
// the same call have taken effect at the server by then, though other clients may not have read
// their events yet.
void XClient::Sync() { XSync(display_, False); }

unsigned long XClient::Cover(int x, int y, int width, int height) {
  XSetWindowAttributes attributes{};
  // Keeps a window manager from framing, moving or holding back the cover.
  attributes.override_redirect = True;
  // The server paints the background itself, so the cover shows without any drawing or event
  // handling here.
  attributes.background_pixel = 0x00FF00;
  const Window cover = XCreateWindow(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(display_, cover);
  XSync(display_, False);
  return cover;
}

void XClient::Uncover(unsigned long cover) {
  XDestroyWindow(display_, cover);
  XSync(display_, False);
}

void XClient::Unmap(unsigned long window) {
  XUnmapWindow(display_, window);
  XSync(display_, False);
}

void XClient::Map(unsigned long window) {
  XMapWindow(display_, window);
  XSync(display_, False);
}

void XClient::Resize(unsigned long window, int width, int height) {
  XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(display_, False);
}

// Sends only the event: the window's real size stays as it is, so the client is told a size the
// server never gave it. Resize changes the real one.
void XClient::SendConfigure(unsigned long window, int width, int height) {
  XEvent event{};
  event.xconfigure.type = ConfigureNotify;
  event.xconfigure.display = display_;
  event.xconfigure.event = window;
  event.xconfigure.window = window;
  event.xconfigure.width = width;
  event.xconfigure.height = height;
  XSendEvent(display_, window, False, StructureNotifyMask, &event);
  XSync(display_, False);
}

// Alternates beginning with FocusIn, so a count of 3 sends in, out, in. The real input focus does
// not move; an odd count leaves the client told last that it has it.
void XClient::SendFocusEvents(unsigned long window, int count) {
  for (int i = 0; i < count; ++i) {
    XEvent event{};
    event.xfocus.type = i % 2 == 0 ? FocusIn : FocusOut;
    event.xfocus.display = display_;
    event.xfocus.window = window;
    event.xfocus.mode = NotifyNormal;
    event.xfocus.detail = NotifyNonlinear;
    XSendEvent(display_, window, False, FocusChangeMask, &event);
  }
  XSync(display_, False);
}

// Destroying a window destroys all windows inside it, so the client loses its window through
// another client's act. The reparenting has to come first: destroying the frame earlier would
// leave the window untouched.
void XClient::ReparentAndDestroy(unsigned long window) {
  const Window frame = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 900, 700, 0, 0, 0);
  XMapWindow(display_, frame);
  XReparentWindow(display_, window, frame, 0, 0);
  XSync(display_, False);
  XDestroyWindow(display_, frame);
  XSync(display_, False);
}

// Announces a destruction that has not happened: the window still exists afterwards, unlike after
// Destroy.
void XClient::SendDestroy(unsigned long window) {
  XEvent event{};
  event.xdestroywindow.type = DestroyNotify;
  event.xdestroywindow.display = display_;
  event.xdestroywindow.event = window;
  event.xdestroywindow.window = window;
  XSendEvent(display_, window, False, StructureNotifyMask, &event);
  XSync(display_, False);
}

// The answer need not be a window: it may also be None or PointerRoot.
unsigned long XClient::FocusHolder() {
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  return focus;
}

// Gives 0 on failure, and also for the root window, which has no parent. The list of children is
// not wanted but still has to be freed.
unsigned long XClient::Parent(unsigned long window) {
  Window root = None, parent = None;
  Window* children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display_, window, &root, &parent, &children, &count) == 0) {
    return 0;
  }
  if (children != nullptr) {
    XFree(children);
  }
  return parent;
}

unsigned long XClient::Root() { return DefaultRootWindow(display_); }

void XClient::Move(unsigned long window, int x, int y) {
  XMoveWindow(display_, window, x, y);
  XSync(display_, False);
}

MapHolder::MapHolder(const std::string& display) : display_(XOpenDisplay(display.c_str())) {
  if (display_ != nullptr) {
    // Redirection makes the server send this client a MapRequest instead of mapping the root's
    // children for other clients, so their windows stay unmapped. Override-redirect windows are
    // exempt. Only one client at a time may select this, so no window manager can run on the
    // display. The XSync after it puts the selection in force before the constructor returns.
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureRedirectMask);
    XSync(display_, False);
  }
}

MapHolder::~MapHolder() {
  if (display_ != nullptr) {
    XCloseDisplay(display_);
  }
}

// Hands events to `taken` until it accepts one or the time is up. Refused events are dropped, so
// waiting for a later event first loses the earlier ones. Events already there are looked at even
// with a timeout of zero.
bool MapHolder::AwaitEvent(const std::function<bool(const XEvent&)>& taken, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Xlib may already have read events into its own queue, where poll on the socket would not see
    // them. So the queue is emptied before each wait; XPending also flushes pending requests.
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (taken(event)) {
        return true;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return false;
    }
    pollfd p{ConnectionNumber(display_), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left.count()));
  }
}

// Only reports the request and does not map the window, so it stays held back afterwards.
bool MapHolder::AwaitMapRequest(unsigned long window, std::chrono::milliseconds timeout) {
  return AwaitEvent([&](const XEvent& e) { return e.type == MapRequest && e.xmaprequest.window == window; }, timeout);
}

std::optional<std::array<unsigned long, 3>> MapHolder::AwaitMessage(unsigned long window, const std::string& type,
                                                                    std::chrono::milliseconds timeout) {
  // False creates the atom if the client has not done so yet, so a message it sends later still
  // matches.
  const Atom wanted = XInternAtom(display_, type.c_str(), False);
  std::array<unsigned long, 3> values{};
  const bool came = AwaitEvent(
      [&](const XEvent& e) {
        if (e.type != ClientMessage || e.xclient.window != window || e.xclient.message_type != wanted ||
            e.xclient.format != 32) {
          return false;
        }
        for (std::size_t i = 0; i < values.size(); ++i) {
          // Takes the first three of the five longs a format 32 message carries.
          values[i] = static_cast<unsigned long>(e.xclient.data.l[i]);
        }
        return true;
      },
      timeout);
  return came ? std::optional(values) : std::nullopt;
}

void XClient::Destroy(unsigned long window) {
  XDestroyWindow(display_, window);
  XSync(display_, False);
}

// Has to come before UnmapNextMapped, which depends on the MapNotify events selected here. Unlike
// MapHolder's redirection this holds nothing back. It replaces whatever this connection had
// selected on the root before.
void XClient::WatchMaps() {
  XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  XSync(display_, False);
}

// Unmaps the first ordinary window it hears was mapped and returns it, or 0 when the time is up.
// Maps queued since WatchMaps count too; override-redirect windows are passed over and other
// events dropped.
unsigned long XClient::UnmapNextMapped(std::chrono::milliseconds within) {
  const auto end = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < end) {
    if (XPending(display_) == 0) {
      pollfd connection{ConnectionNumber(display_), POLLIN, 0};
      poll(&connection, 1, 10);
      continue;
    }
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == MapNotify && event.xmap.override_redirect == False) {
      XUnmapWindow(display_, event.xmap.window);
      XFlush(display_);
      return event.xmap.window;
    }
  }
  return 0;
}

// Makes the atom exist at the server, so that lookups which do not create it, such as
// ReadProperty's, find it.
void XClient::InternAtom(const std::string& name) {
  XInternAtom(display_, name.c_str(), False);
  XSync(display_, False);
}

namespace {

// Most significant byte first, as PNG wants: 0x00000102 becomes 0, 0, 1, 2.
void Put32(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<unsigned char>(v >> shift));
  }
}

// The length counts the data alone, while the checksum covers type and data but not the length.
// IEND, without data, has the length 0.
void Chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
  Put32(out, static_cast<std::uint32_t>(data.size()));
  std::vector<unsigned char> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

}  // namespace

bool WritePng(const Image& image, const std::string& path) {
  // Scanlines of RGB, each after its filter byte (none), deflated by zlib.
  std::vector<unsigned char> raw;
  for (int y = 0; y < image.height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < image.width; ++x) {
      const std::uint32_t p = image.At(x, y);
      raw.push_back(static_cast<unsigned char>(p >> 16));
      raw.push_back(static_cast<unsigned char>(p >> 8));
      raw.push_back(static_cast<unsigned char>(p));
    }
  }
  // Room for the worst case; compress2 then sets `size` to the bytes really used, and the buffer
  // is cut to that.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> zdata(size);
  if (compress2(zdata.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_SPEED) != Z_OK) {
    return false;
  }
  zdata.resize(size);

  std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<unsigned char> header;
  Put32(header, static_cast<std::uint32_t>(image.width));
  Put32(header, static_cast<std::uint32_t>(image.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", zdata);
  Chunk(png, "IEND", {});
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return false;
  }
  const bool ok = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  // fclose is part of the result because buffered bytes may reach the file only then. It comes
  // first in the expression so that the file is closed even after a failed write.
  return std::fclose(file) == 0 && ok;
}

// Reads back what WritePng writes and gives nullopt for other kinds of PNG. Chunks besides IHDR
// and IDAT are skipped, and checksums are not compared.
std::optional<Image> ReadPng(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const unsigned char signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (file.size() < 8 || !std::equal(signature, signature + 8, file.begin())) {
    return std::nullopt;
  }
  const auto get32 = [&file](std::size_t at) {
    return (std::uint32_t{file[at]} << 24) | (std::uint32_t{file[at + 1]} << 16) | (std::uint32_t{file[at + 2]} << 8) |
           std::uint32_t{file[at + 3]};
  };
  Image image;
  std::vector<unsigned char> zdata;
  // A chunk is its data plus 12 bytes: length, type and checksum. The loop's condition keeps the
  // subtraction below from wrapping. After the signature IHDR starts at 8 with 13 bytes of data,
  // so the next chunk starts at 8 + 12 + 13 = 33.
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::uint32_t length = get32(at);
    if (length > file.size() - at - 12) {
      return std::nullopt;
    }
    const std::string type(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           file.begin() + static_cast<std::ptrdiff_t>(at + 8));
    const auto data = file.begin() + static_cast<std::ptrdiff_t>(at + 8);
    if (type == "IHDR") {
      // Eight bits a channel, RGB, deflate, no interlace: what WritePng makes.
      const std::vector<unsigned char> kind(data + 8, data + 13);
      if (length != 13 || kind != std::vector<unsigned char>{8, 2, 0, 0, 0}) {
        return std::nullopt;
      }
      image.width = static_cast<int>(get32(at + 8));
      image.height = static_cast<int>(get32(at + 12));
    } else if (type == "IDAT") {
      // The compressed stream may be split over several IDAT chunks, so it is joined before it is
      // unpacked.
      zdata.insert(zdata.end(), data, data + length);
    }
    at += 12 + length;
  }
  // The limit of 16384 a side also bounds the buffer allocated from these sizes below.
  if (image.width <= 0 || image.height <= 0 || image.width > 1 << 14 || image.height > 1 << 14) {
    return std::nullopt;
  }
  const std::size_t row = 1 + 3 * static_cast<std::size_t>(image.width);
  std::vector<unsigned char> raw(row * static_cast<std::size_t>(image.height));
  uLongf size = static_cast<uLongf>(raw.size());
  // The stream has to fill the buffer exactly: a 2 by 2 image needs 2 * (1 + 3 * 2) = 14 bytes.
  // Longer data makes uncompress fail, shorter data shows in `size`.
  if (uncompress(raw.data(), &size, zdata.data(), static_cast<uLong>(zdata.size())) != Z_OK || size != raw.size()) {
    return std::nullopt;
  }
  image.pixels.reserve(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    const unsigned char* line = raw.data() + static_cast<std::size_t>(y) * row;
    if (line[0] != 0) {
      return std::nullopt;  // a filtered row: not a file of ours
    }
    for (int x = 0; x < image.width; ++x) {
      const unsigned char* p = line + 1 + 3 * x;
      image.pixels.push_back((std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | std::uint32_t{p[2]});
    }
  }
  return image;
}

std::optional<Image> ReadPpm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0;
  int height = 0;
  int maximum = 0;
  in >> magic >> width >> height >> maximum;
  // Only binary PPM with one byte a channel is taken. A header with comment lines fails too, since
  // '#' does not read as a number.
  if (!in || magic != "P6" || width <= 0 || height <= 0 || maximum != 255) {
    return std::nullopt;
  }
  in.get();  // the one blank after the header
  std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    return std::nullopt;
  }
  Image image{width, height, std::vector<std::uint32_t>(bytes.size() / 3)};
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    image.pixels[i] = static_cast<std::uint32_t>(bytes[3 * i] << 16 | bytes[3 * i + 1] << 8 | bytes[3 * i + 2]);
  }
  return image;
}

// Fills the server with connections until it refuses one, or 512 are open, then closes `room` of
// them again. If 255 could be opened and `room` is 1, 254 stay held and one more client fits. A
// `room` larger than the number held closes them all.
HeldConnections::HeldConnections(const std::string& display, int room) {
  for (int i = 0; i < 512; ++i) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) {
      break;
    }
    displays_.push_back(d);
  }
  for (int i = 0; i < room && !displays_.empty(); ++i) {
    XCloseDisplay(static_cast<Display*>(displays_.back()));
    displays_.pop_back();
  }
}

HeldConnections::~HeldConnections() {
  for (void* d : displays_) {
    XCloseDisplay(static_cast<Display*>(d));
  }
}

}  // namespace test
