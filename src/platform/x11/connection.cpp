// The connection to the X server: see the header.
#include "x11/connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <xcb/bigreq.h>
#include <xcb/shm.h>
#include <xcb/xcbext.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "process/quiet_stderr.h"
#include "process/signals.h"
#include "windowing/native_window.h"
#include "x11/handshake.h"

namespace x11 {

namespace {

constinit xcb_connection_t* connection = nullptr;
constinit const xcb_screen_t* screen = nullptr;
constinit Atoms atoms{};
constinit SharedMemorySupport shm{};
constinit std::size_t maximumRequestBytes = 0;
constinit EventHandler handler = nullptr;
constinit std::array<EventTaker*, windowing::kMostWindows> takers{};

// How long the server may take to answer what the connection asks when it
// is made: a server that does not answer in this time is not there.
constexpr int kAnswerMilliseconds = 20000;

// The display DISPLAY names, as the refusals name it ("" where unset).
const char* DisplayName() {
  const char* name = std::getenv("DISPLAY");
  return name != nullptr ? name : "";
}

// Why the connection could not be made, in `why`.
void SayRefusal(const Opened& opened, char* why, std::size_t size) {
  const char* name = DisplayName();
  switch (opened.result) {
    case Handshake::NoSuchDisplay:
      std::snprintf(why, size, "DISPLAY=\"%s\" names no X display", name);
      break;
    case Handshake::NoServer:
      std::snprintf(why, size, "no X server answers at the display \"%s\" (%s)", name, std::strerror(opened.cause));
      break;
    case Handshake::Silent:
      std::snprintf(why, size, "the X server did not answer within %d seconds", kAnswerMilliseconds / 1000);
      break;
    case Handshake::Malformed:
      std::snprintf(
          why, size,
          "the X display \"%s\" sent a connection set-up that does not hold together: its %s run past its end", name,
          opened.what);
      break;
    case Handshake::Closing:
      std::snprintf(why, size, "a close signal came while the X display \"%s\" was being reached", name);
      break;
    default:
      std::snprintf(why, size,
                    "the X display \"%s\" refused the connection or cannot be reached: no valid cookie for it in "
                    "XAUTHORITY, a server that takes no more clients, or no such host",
                    name);
      break;
  }
}

void SayNoScreen(char* why, std::size_t size) {
  std::snprintf(why, size, "the X display \"%s\" has no such screen", DisplayName());
}

bool LocalConnection(xcb_connection_t* c) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  return getsockname(xcb_get_file_descriptor(c), reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
         address.ss_family == AF_UNIX;
}

// The atoms the windows use, asked for together and taken in turn. A close
// signal meanwhile leaves the rest unknown: the window then lacks those
// properties, and closes at once anyway.
bool InternAtoms(char* why, std::size_t size) {
  struct Named {
    xcb_atom_t* atom;
    const char* name;
  };
  const Named named[] = {
      {&atoms.wmProtocols, "WM_PROTOCOLS"},
      {&atoms.wmDeleteWindow, "WM_DELETE_WINDOW"},
      {&atoms.wmTakeFocus, "WM_TAKE_FOCUS"},
      {&atoms.wmState, "WM_STATE"},
      {&atoms.wmChangeState, "WM_CHANGE_STATE"},
      {&atoms.utf8String, "UTF8_STRING"},
      {&atoms.netWmName, "_NET_WM_NAME"},
      {&atoms.netWmIconName, "_NET_WM_ICON_NAME"},
      {&atoms.netWmPid, "_NET_WM_PID"},
      {&atoms.netWmIcon, "_NET_WM_ICON"},
      {&atoms.netWmWindowType, "_NET_WM_WINDOW_TYPE"},
      {&atoms.netWmWindowTypeNormal, "_NET_WM_WINDOW_TYPE_NORMAL"},
      {&atoms.netWmState, "_NET_WM_STATE"},
      {&atoms.netWmStateMaximizedVert, "_NET_WM_STATE_MAXIMIZED_VERT"},
      {&atoms.netWmStateMaximizedHorz, "_NET_WM_STATE_MAXIMIZED_HORZ"},
      // Made if no window manager made it yet, so that one that starts
      // later finds the window's hint.
      {&atoms.motifWmHints, "_MOTIF_WM_HINTS"},
  };
  std::array<xcb_intern_atom_cookie_t, std::size(named)> cookies{};
  for (std::size_t i = 0; i < std::size(named); ++i) {
    cookies[i] = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(named[i].name)), named[i].name);
  }
  for (std::size_t i = 0; i < std::size(named); ++i) {
    auto* reply = static_cast<xcb_intern_atom_reply_t*>(AwaitReply(cookies[i].sequence, kAnswerMilliseconds));
    if (reply != nullptr) {
      *named[i].atom = reply->atom;
      std::free(reply);
    } else if (Lost()) {
      std::snprintf(why, size, "the X server went away while the window was being made");
      return false;
    } else if (!process::CloseAsked()) {
      std::snprintf(why, size, "the X server did not answer within %d seconds", kAnswerMilliseconds / 1000);
      return false;
    }
  }
  return true;
}

// What MIT-SHM the server speaks, and the longest request it takes. The
// records of the extensions that libxcb keeps are asked for first: by the
// time an answer asked for later is in, theirs are, and no request of an
// extension waits for them afterwards.
void AskExtensions() {
  maximumRequestBytes = std::size_t{xcb_get_setup(connection)->maximum_request_length} * 4;
  xcb_prefetch_extension_data(connection, &xcb_shm_id);
  xcb_prefetch_extension_data(connection, &xcb_big_requests_id);
  const char name[] = "MIT-SHM";
  const xcb_query_extension_cookie_t query = xcb_query_extension(connection, sizeof name - 1, name);
  auto* extension = static_cast<xcb_query_extension_reply_t*>(AwaitReply(query.sequence, kAnswerMilliseconds));
  if (extension == nullptr) {
    return;
  }
  const bool present = extension->present != 0;
  const std::uint8_t firstEvent = extension->first_event;
  std::free(extension);
  // BIG-REQUESTS' record is in: enabling it waits for nothing, and its
  // answer comes before the next one awaited here.
  xcb_prefetch_maximum_request_length(connection);
  xcb_shm_query_version_reply_t* version = nullptr;
  if (present) {
    const xcb_shm_query_version_cookie_t cookie = xcb_shm_query_version(connection);
    version = static_cast<xcb_shm_query_version_reply_t*>(AwaitReply(cookie.sequence, kAnswerMilliseconds));
    if (version == nullptr) {
      return;
    }
  } else if (!Roundtrip(kAnswerMilliseconds)) {
    return;
  }
  maximumRequestBytes = static_cast<std::size_t>(xcb_get_maximum_request_length(connection)) * 4;
  if (version == nullptr) {
    return;
  }
  shm.present = true;
  // Descriptors pass only over a local socket, not to a remote display.
  shm.byDescriptor = (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 2)) &&
                     LocalConnection(connection);
  shm.completion = static_cast<std::uint8_t>(firstEvent + XCB_SHM_COMPLETION);
  std::free(version);
}

}  // namespace

bool CookieFileRefusal(char* why, std::size_t size) {
  // Cookies come from a regular file: libXau would read a device or a pipe
  // (/dev/zero, a FIFO nobody writes) for ever. /dev/null is the usual way
  // to say there is none, and reads as none.
  const char* cookies = std::getenv("XAUTHORITY");
  struct stat cookieFile = {};
  if (cookies == nullptr || cookies[0] == '\0' || std::strcmp(cookies, "/dev/null") == 0 ||
      stat(cookies, &cookieFile) != 0 || S_ISREG(cookieFile.st_mode)) {
    return false;
  }
  std::snprintf(why, size, "XAUTHORITY=\"%s\" is not a regular file, so it holds no cookie for the display \"%s\"",
                cookies, DisplayName());
  return true;
}

bool Connect(char* why, std::size_t size) {
  if (connection != nullptr) {
    return true;
  }
  if (CookieFileRefusal(why, size)) {
    return false;
  }
  Opened opened;
  {
    // What libXau or libxcb would print of a refusing server is ours to say.
    const process::QuietStderr quiet;
    opened = OpenDisplay(kAnswerMilliseconds);
  }
  if (opened.result != Handshake::Made) {
    SayRefusal(opened, why, size);
    return false;
  }
  connection = opened.connection;
  const int screenNumber = opened.screen;
  const xcb_setup_t* setup = xcb_get_setup(connection);
  int index = 0;
  for (auto s = xcb_setup_roots_iterator(setup); s.rem != 0; xcb_screen_next(&s), ++index) {
    if (index == screenNumber) {
      screen = s.data;
    }
  }
  if (screen == nullptr) {
    SayNoScreen(why, size);
    Disconnect();
    return false;
  }
  // A server whose requests cannot hold one pixel of a frame can show
  // nothing; and libxcb, asking such a server for BIG-REQUESTS in a request
  // longer than it takes, would wait on its own lock for ever.
  constexpr std::uint16_t kLeastRequestUnits = 7;  // an image put of one pixel
  if (setup->maximum_request_length < kLeastRequestUnits) {
    std::snprintf(why, size, "the X server takes no request longer than %u bytes, too short for one pixel",
                  unsigned{setup->maximum_request_length} * 4u);
    Disconnect();
    return false;
  }
  if (!InternAtoms(why, size)) {
    Disconnect();
    return false;
  }
  AskExtensions();
  return true;
}

bool Connected() { return connection != nullptr; }

xcb_connection_t* Connection() { return connection; }

const xcb_screen_t& Screen() { return *screen; }

const Atoms& KnownAtoms() { return atoms; }

const SharedMemorySupport& SharedMemory() { return shm; }

std::size_t MaximumRequestBytes() { return maximumRequestBytes; }

bool Lost() { return connection != nullptr && xcb_connection_has_error(connection) != 0; }

void Flush() {
  if (connection == nullptr || Lost()) {
    return;
  }
  if (process::CloseAsked()) {
    // The program is closing: nothing is waited for, and nothing needs
    // sending (the server frees what was the program's when the connection
    // closes).
    return;
  }
  // A server that reads nothing (stopped) lets the socket fill: the write
  // then waits inside libxcb, and a close signal ends the process at once.
  const process::SignalEndsWait writing;
  xcb_flush(connection);
}

Wake WaitForInput(const process::Deadline& deadline) {
  if (connection == nullptr || Lost()) {
    return Wake::Lost;
  }
  Flush();
  switch (process::WaitFor(xcb_get_file_descriptor(connection), POLLIN, deadline)) {
    case process::Ready::Yes:
      return Wake::Readable;  // a hang-up too: reading finds it
    case process::Ready::TimedOut:
      return Wake::TimedOut;
    case process::Ready::Closing:
      break;
  }
  return Wake::Closing;
}

void* AwaitReply(unsigned int sequence, int milliseconds, xcb_generic_error_t** error) {
  if (error != nullptr) {
    *error = nullptr;
  }
  if (connection == nullptr) {
    return nullptr;
  }
  const process::Deadline deadline = process::Deadline::In(milliseconds);
  for (;;) {
    void* reply = nullptr;
    xcb_generic_error_t* failure = nullptr;
    if (xcb_poll_for_reply(connection, sequence, &reply, &failure) != 0) {
      if (error != nullptr) {
        *error = failure;
      } else {
        std::free(failure);
      }
      return reply;
    }
    if (Lost()) {
      return nullptr;
    }
    if (WaitForInput(deadline) != Wake::Readable) {
      ForgetReply(sequence);
      return nullptr;
    }
  }
}

bool ReplyCame(unsigned int sequence, void*& reply) {
  reply = nullptr;
  xcb_generic_error_t* error = nullptr;
  if (connection == nullptr || xcb_poll_for_reply(connection, sequence, &reply, &error) == 0) {
    return false;
  }
  std::free(error);
  return true;
}

void ForgetReply(unsigned int sequence) {
  if (connection != nullptr) {
    xcb_discard_reply(connection, sequence);
  }
}

bool Roundtrip(int milliseconds) {
  if (connection == nullptr || Lost()) {
    return false;
  }
  const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(connection);
  void* reply = AwaitReply(cookie.sequence, milliseconds);
  std::free(reply);
  return reply != nullptr;
}

void AddTaker(EventTaker* taker) {
  for (EventTaker*& slot : takers) {
    if (slot == nullptr) {
      slot = taker;
      return;
    }
  }
}

void RemoveTaker(EventTaker* taker) {
  for (EventTaker*& slot : takers) {
    if (slot == taker) {
      slot = nullptr;
    }
  }
}

void SetEventHandler(EventHandler h) { handler = h; }

void ReadEvents() {
  if (connection == nullptr) {
    return;
  }
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
    bool taken = false;
    for (EventTaker* taker : takers) {
      if (!taken && taker != nullptr) {
        taken = taker->Take(*event);
      }
    }
    if (!taken && handler != nullptr) {
      handler(*event);
    }
    std::free(event);
  }
}

void Disconnect() {
  if (connection != nullptr) {
    xcb_disconnect(connection);
  }
  connection = nullptr;
  screen = nullptr;
  atoms = Atoms{};
  shm = SharedMemorySupport{};
  maximumRequestBytes = 0;
}

}  // namespace x11
