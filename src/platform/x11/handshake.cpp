// The start of a connection to the X server: see the header. libxcb reads
// a server's set-up answer itself and waits for it without end, so the layer
// reads it first on a socket of its own, then gives libxcb the answer it
// read through a socket pair (right after libxcb has written its own set-up
// request there), and puts the server's socket in the pair's place under
// the same descriptor: libxcb goes on from there on the server's connection,
// as if it had read the answer itself.
#include "x11/handshake.h"

#include <X11/Xauth.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "process/signals.h"
#include "process/wait.h"

namespace x11 {

namespace {

// Bytes of the layer's own, from malloc: with no memory left for them the
// connection fails like any other, where a throwing allocation would end
// the process.
class Bytes {
 public:
  Bytes() = default;
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  ~Bytes() { std::free(data_); }

  // `size` bytes, those past the old size zero; false when no memory is left.
  bool Resize(std::size_t size) {
    void* grown = std::realloc(data_, size > 0 ? size : 1);
    if (grown == nullptr) {
      return false;
    }
    data_ = static_cast<std::uint8_t*>(grown);
    if (size > size_) {
      std::memset(data_ + size_, 0, size - size_);
    }
    size_ = size;
    return true;
  }
  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

using process::Deadline;
using process::Ready;
using process::WaitFor;

struct Step {
  Handshake result = Handshake::Made;
  int cause = 0;
};

Step Stopped(Ready ready) { return {ready == Ready::Closing ? Handshake::Closing : Handshake::Silent, 0}; }

// A socket connected to `address`, or -1 with what stopped it in `step`.
int ConnectTo(const sockaddr* address, socklen_t length, const Deadline& deadline, Step& step) {
  const int fd = socket(address->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    step = {Handshake::Refused, errno};
    return -1;
  }
  if (connect(fd, address, length) == 0) {
    return fd;
  }
  if (errno != EINPROGRESS) {
    const int cause = errno;
    close(fd);
    step = {cause == ECONNREFUSED || cause == ENOENT ? Handshake::NoServer : Handshake::Refused, cause};
    return -1;
  }
  if (const Ready ready = WaitFor(fd, POLLOUT, deadline); ready != Ready::Yes) {
    close(fd);
    step = Stopped(ready);
    return -1;
  }
  int error = 0;
  socklen_t size = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
    close(fd);
    step = {error == ECONNREFUSED ? Handshake::NoServer : Handshake::Refused, error};
    return -1;
  }
  return fd;
}

// The local socket of display `number`: the abstract one first, as the
// server makes both, then the one in the file system.
int ConnectLocal(int number, const Deadline& deadline, Step& step) {
  for (const bool abstract : {true, false}) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    char* path = address.sun_path + (abstract ? 1 : 0);
    const int length = std::snprintf(path, sizeof address.sun_path - 1, "/tmp/.X11-unix/X%d", number);
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + length);
    const int fd = ConnectTo(reinterpret_cast<const sockaddr*>(&address), size, deadline, step);
    if (fd >= 0 || step.result != Handshake::NoServer) {
      return fd;
    }
  }
  return -1;
}

// A TCP connection to display `number` of `host`, at the first of its
// addresses that takes it; `peer` is that address.
int ConnectTcp(const char* host, int number, const Deadline& deadline, sockaddr_storage& peer, Step& step) {
  char port[16];
  std::snprintf(port, sizeof port, "%d", 6000 + number);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  {
    // The name's lookup is the resolver's wait: a close signal meanwhile
    // ends the process at once.
    const process::SignalEndsWait resolving;
    if (getaddrinfo(host, port, &hints, &found) != 0) {
      step = {Handshake::Refused, 0};
      return -1;
    }
  }
  int fd = -1;
  step = {Handshake::NoServer, ECONNREFUSED};
  for (const addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = ConnectTo(a->ai_addr, a->ai_addrlen, deadline, step);
    if (fd >= 0) {
      std::memcpy(&peer, a->ai_addr, a->ai_addrlen);
    } else if (step.result == Handshake::Closing || step.result == Handshake::Silent) {
      break;
    }
  }
  freeaddrinfo(found);
  return fd;
}

// The address families of the cookie file (X.h's, which would bring its
// macros along).
constexpr unsigned short kFamilyInternet = 0;
constexpr unsigned short kFamilyInternet6 = 6;

// The cookie XAUTHORITY holds for display `number` at `peer` (a local
// socket when null), or null: as libxcb looks it up.
Xauth* CookieFor(const sockaddr* peer, int number) {
  char host[256] = {};
  unsigned short family = FamilyLocal;
  const char* address = host;
  int length = 0;
  if (peer != nullptr && peer->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(peer);
    if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
      address = reinterpret_cast<const char*>(in6->sin6_addr.s6_addr) + 12;
      length = 4;
      family = kFamilyInternet;
    } else if (!IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) {
      address = reinterpret_cast<const char*>(in6->sin6_addr.s6_addr);
      length = 16;
      family = kFamilyInternet6;
    }
  } else if (peer != nullptr && peer->sa_family == AF_INET) {
    address = reinterpret_cast<const char*>(&reinterpret_cast<const sockaddr_in*>(peer)->sin_addr);
    length = 4;
    family = kFamilyInternet;
  }
  // The loopback address is this machine: its cookie is the local one.
  if (family == kFamilyInternet && static_cast<unsigned char>(address[0]) == 127) {
    family = FamilyLocal;
  }
  if (family == FamilyLocal) {
    gethostname(host, sizeof host - 1);
    address = host;
    length = static_cast<int>(std::strlen(host));
  }
  char display[16];
  const int displayLength = std::snprintf(display, sizeof display, "%d", number);
  char name[] = "MIT-MAGIC-COOKIE-1";
  char* names[] = {name};
  int lengths[] = {static_cast<int>(sizeof name - 1)};
  return XauGetBestAuthByAddr(family, static_cast<unsigned short>(length), address,
                              static_cast<unsigned short>(displayLength), display, 1, names, lengths);
}

std::size_t Padded(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// Writes all of `bytes` to `fd`.
Step SendAll(int fd, const Bytes& bytes, const Deadline& deadline) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return {Handshake::Refused, errno};
    } else if (const Ready ready = WaitFor(fd, POLLOUT, deadline); ready != Ready::Yes) {
      return Stopped(ready);
    }
  }
  return {};
}

// Reads `bytes.size() - from` more bytes from `fd` into `bytes`.
Step ReadAll(int fd, Bytes& bytes, std::size_t from, const Deadline& deadline) {
  std::size_t done = from;
  while (done < bytes.size()) {
    const ssize_t n = recv(fd, bytes.data() + done, bytes.size() - done, 0);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      return {Handshake::Refused, 0};  // closed: a server that refuses, or is resetting
    } else if (errno != EAGAIN && errno != EINTR) {
      return {Handshake::Refused, errno};
    } else if (const Ready ready = WaitFor(fd, POLLIN, deadline); ready != Ready::Yes) {
      return Stopped(ready);
    }
  }
  return {};
}

// The part of a set-up answer that runs past its end, or null when every
// length it gives is within its `size` bytes.
const char* Overrun(const std::uint8_t* data, std::size_t size) {
  xcb_setup_t setup{};
  if (size < sizeof setup) {
    return "fixed part";
  }
  std::memcpy(&setup, data, sizeof setup);
  std::size_t at = sizeof setup + Padded(setup.vendor_len);
  if (at > size) {
    return "vendor name";
  }
  at += std::size_t{setup.pixmap_formats_len} * sizeof(xcb_format_t);
  if (at > size) {
    return "pixmap formats";
  }
  for (unsigned s = 0; s < setup.roots_len; ++s) {
    xcb_screen_t screen{};
    if (at + sizeof screen > size) {
      return "screens";
    }
    std::memcpy(&screen, data + at, sizeof screen);
    at += sizeof screen;
    for (unsigned d = 0; d < screen.allowed_depths_len; ++d) {
      xcb_depth_t depth{};
      if (at + sizeof depth > size) {
        return "depths";
      }
      std::memcpy(&depth, data + at, sizeof depth);
      at += sizeof depth + std::size_t{depth.visuals_len} * sizeof(xcb_visualtype_t);
      if (at > size) {
        return "visuals";
      }
    }
  }
  if (setup.min_keycode < 8 || setup.max_keycode < setup.min_keycode) {
    return "key codes";
  }
  return nullptr;
}

// The answer libxcb is given, written to its end of the socket pair by the
// SIGIO handler once libxcb's own set-up request has come through the pair
// (libxcb reads whatever is there before it writes, so the answer must not
// be there before).
constinit const std::uint8_t* handing = nullptr;
constinit std::size_t handingSize = 0;
constinit std::size_t handed = 0;
constinit int handingTo = -1;

extern "C" void GiveAnswer(int) {
  const int saved = errno;
  while (handingTo >= 0 && handed < handingSize) {
    const ssize_t n = send(handingTo, handing + handed, handingSize - handed, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) {
      break;  // the rest when libxcb has read some (the pair's room is signalled too)
    }
    handed += static_cast<std::size_t>(n);
  }
  errno = saved;
}

// libxcb's connection over the server's socket `server`, whose set-up
// answer is `answer`; null when it cannot be made.
xcb_connection_t* HandOver(int server, const Bytes& answer) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    return nullptr;
  }
  int room = 1 << 20;
  setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
  handing = answer.data();
  handingSize = answer.size();
  handed = 0;
  handingTo = pair[1];
  // What libxcb writes into the pair raises SIGIO, whose handler answers.
  struct sigaction give = {};
  give.sa_handler = GiveAnswer;
  sigemptyset(&give.sa_mask);
  struct sigaction before = {};
  sigaction(SIGIO, &give, &before);
  sigset_t io;
  sigemptyset(&io);
  sigaddset(&io, SIGIO);
  sigset_t mask;
  sigprocmask(SIG_UNBLOCK, &io, &mask);
  fcntl(pair[1], F_SETOWN, getpid());
  fcntl(pair[1], F_SETFL, fcntl(pair[1], F_GETFL) | O_ASYNC | O_NONBLOCK);
  xcb_connection_t* c = nullptr;
  {
    // Only the answer in memory is waited for; should the signal never come,
    // a close signal still ends the process.
    const process::SignalEndsWait waiting;
    c = xcb_connect_to_fd(pair[0], nullptr);  // no cookie: the server let the program in already
  }
  fcntl(pair[1], F_SETFL, fcntl(pair[1], F_GETFL) & ~O_ASYNC);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  sigaction(SIGIO, &before, nullptr);
  handingTo = -1;
  close(pair[1]);
  if (xcb_connection_has_error(c) != 0) {
    xcb_disconnect(c);
    return nullptr;
  }
  // From here on the descriptor libxcb holds is the server's socket.
  if (dup3(server, xcb_get_file_descriptor(c), O_CLOEXEC) < 0) {
    xcb_disconnect(c);
    return nullptr;
  }
  return c;
}

// One attempt at the display `host`:`number` (with `protocol`, if named).
Opened Attempt(const char* protocol, const char* host, int number, const Deadline& deadline) {
  Opened opened;
  Step step;
  sockaddr_storage peer{};
  const bool local = std::strcmp(protocol, "unix") == 0 || host[0] == '\0' || std::strcmp(host, "unix") == 0;
  const int fd = local ? ConnectLocal(number, deadline, step) : ConnectTcp(host, number, deadline, peer, step);
  if (fd < 0) {
    opened.result = step.result;
    opened.cause = step.cause;
    return opened;
  }
  Xauth* cookie = CookieFor(local ? nullptr : reinterpret_cast<const sockaddr*>(&peer), number);
  const std::size_t nameLength = cookie != nullptr ? cookie->name_length : 0;
  const std::size_t dataLength = cookie != nullptr ? cookie->data_length : 0;
  // The set-up request, in this machine's byte order, which the server then
  // answers in (and libxcb reads in).
  Bytes request;
  Bytes answer;
  if (!request.Resize(12 + Padded(nameLength) + Padded(dataLength)) || !answer.Resize(8)) {
    step = {Handshake::Refused, ENOMEM};
  } else {
    request.data()[0] = std::endian::native == std::endian::little ? 'l' : 'B';
    const std::uint16_t fields[] = {11, 0, static_cast<std::uint16_t>(nameLength),
                                    static_cast<std::uint16_t>(dataLength)};
    std::memcpy(request.data() + 2, fields, sizeof fields);
    if (cookie != nullptr) {
      std::memcpy(request.data() + 12, cookie->name, nameLength);
      std::memcpy(request.data() + 12 + Padded(nameLength), cookie->data, dataLength);
    }
    step = SendAll(fd, request, deadline);
  }
  if (cookie != nullptr) {
    XauDisposeAuth(cookie);
  }
  if (step.result == Handshake::Made) {
    step = ReadAll(fd, answer, 0, deadline);
  }
  if (step.result == Handshake::Made) {
    std::uint16_t units = 0;
    std::memcpy(&units, answer.data() + 6, sizeof units);
    step =
        answer.Resize(8 + std::size_t{units} * 4) ? ReadAll(fd, answer, 8, deadline) : Step{Handshake::Refused, ENOMEM};
  }
  if (step.result == Handshake::Made && answer.data()[0] != 1) {
    step = {Handshake::Refused, 0};  // refused, or asks for more than a cookie
  }
  if (step.result == Handshake::Made) {
    if (const char* what = Overrun(answer.data(), answer.size()); what != nullptr) {
      step = {Handshake::Malformed, 0};
      opened.what = what;
    }
  }
  if (step.result == Handshake::Made) {
    opened.connection = HandOver(fd, answer);
    if (opened.connection == nullptr) {
      step = {Handshake::Refused, 0};
    }
  }
  close(fd);
  opened.result = step.result;
  opened.cause = step.cause;
  return opened;
}

}  // namespace

Opened OpenDisplay(int milliseconds) {
  const char* name = std::getenv("DISPLAY");
  char* host = nullptr;
  int number = 0;
  int screen = 0;
  if (name == nullptr || xcb_parse_display(name, &host, &number, &screen) == 0) {
    return {Handshake::NoSuchDisplay};
  }
  // [protocol/]host:display.screen: libxcb gives the host without its protocol.
  char protocol[16] = {};
  const char* colon = std::strrchr(name, ':');
  for (const char* p = colon; p != nullptr && p > name;) {
    if (*--p == '/') {
      const auto length = static_cast<std::size_t>(p - name);
      if (length < sizeof protocol) {
        std::memcpy(protocol, name, length);
      }
      break;
    }
  }
  const Deadline deadline = Deadline::In(milliseconds);
  Opened opened;
  for (int attempt = 0;; ++attempt) {
    opened = Attempt(protocol, host, number, deadline);
    // A server that is resetting (its last client just left) refuses
    // connections for a moment: one more try after a short wait.
    if (attempt == 1 || (opened.result != Handshake::NoServer && opened.result != Handshake::Refused)) {
      break;
    }
    if (WaitFor(-1, 0, Deadline::In(100)) == Ready::Closing) {
      opened.result = Handshake::Closing;
      break;
    }
  }
  std::free(host);
  opened.screen = screen;
  return opened;
}

}  // namespace x11
