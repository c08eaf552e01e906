// An X server that is not one: see the header.
#include "support/fake_x_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>
#include <map>

namespace test {

namespace {

// Plays the connection setup of an X server and nothing beyond it. The constructor takes a free
// display number and starts a thread, which gathers each client's setup request and, once it is
// whole, sends the bytes given as the answer, or nothing if they are empty. SetupAnswer builds an
// accepting answer by appending xcb's structs byte for byte, in the machine's own byte order. The
// thread counts whole requests for AwaitRequest, and the destructor wakes it through a pipe to end
// it.
template <class T>
void Append(std::vector<std::uint8_t>& bytes, const T& value) {
  const std::size_t at = bytes.size();
  bytes.resize(at + sizeof value);
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

}  // namespace

std::vector<std::uint8_t> SetupAnswer() {
  xcb_setup_t setup{};
  setup.status = 1;
  setup.protocol_major_version = 11;
  setup.release_number = 1;
  // Clients form their ids from this base and the mask bits, 0x00200000 to 0x003FFFFF, which keeps
  // them clear of the root window's 0x100.
  setup.resource_id_base = 0x00200000;
  setup.resource_id_mask = 0x001FFFFF;
  setup.vendor_len = 4;
  setup.maximum_request_length = 65535;
  setup.roots_len = 1;
  setup.pixmap_formats_len = 1;
  setup.bitmap_format_scanline_unit = 32;
  setup.bitmap_format_scanline_pad = 32;
  setup.min_keycode = 8;
  setup.max_keycode = 255;
  xcb_format_t format{};
  format.depth = 24;
  format.bits_per_pixel = 32;
  format.scanline_pad = 32;
  xcb_screen_t screen{};
  screen.root = 0x100;
  screen.default_colormap = 0x20;
  screen.white_pixel = 0xFFFFFF;
  screen.width_in_pixels = 1024;
  screen.height_in_pixels = 768;
  screen.width_in_millimeters = 270;
  screen.height_in_millimeters = 203;
  screen.min_installed_maps = 1;
  screen.max_installed_maps = 1;
  // Must match the visual_id of the one visual below, or a client looking up the root's visual
  // finds none.
  screen.root_visual = 0x21;
  screen.root_depth = 24;
  screen.allowed_depths_len = 1;
  xcb_depth_t depth{};
  depth.depth = 24;
  depth.visuals_len = 1;
  xcb_visualtype_t visual{};
  visual.visual_id = 0x21;
  visual._class = XCB_VISUAL_CLASS_TRUE_COLOR;
  visual.bits_per_rgb_value = 8;
  visual.colormap_entries = 256;
  visual.red_mask = 0xFF0000;
  visual.green_mask = 0x00FF00;
  visual.blue_mask = 0x0000FF;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(256);
  // The order is that of the protocol, and the counts set above must agree with what is appended,
  // because a client finds each record by them.
  Append(bytes, setup);
  const char vendor[4] = {'f', 'a', 'k', 'e'};
  Append(bytes, vendor);
  Append(bytes, format);
  Append(bytes, screen);
  Append(bytes, depth);
  Append(bytes, visual);
  // The length field counts 4-byte units after the first 8 bytes. Here 40 + 4 + 8 + 40 + 8 + 24 =
  // 124 bytes, so it holds (124 - 8) / 4 = 29.
  const auto units = static_cast<std::uint16_t>((bytes.size() - 8) / 4);
  std::memcpy(bytes.data() + 6, &units, sizeof units);
  return bytes;
}

FakeXServer::FakeXServer(std::vector<std::uint8_t> answer) : answer_(std::move(answer)) {
  if (pipe(wake_) != 0) {
    return;
  }
  // A display number no other server of the machine has taken.
  for (int number = 700; number < 1000 && listener_ < 0; ++number) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zero byte left at the front makes this an abstract socket name, with no file to remove
    // afterwards.
    const int length = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1, "/tmp/.X11-unix/X%d", number);
    // Each byte within the size is part of an abstract name, so it must end with the text: for
    // X700, 2 + 1 + 19 = 22.
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    // Binding fails on a number already taken, and the loop then tries the next.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0 && listen(fd, 8) == 0) {
      listener_ = fd;
      char name[16];
      std::snprintf(name, sizeof name, ":%d", number);
      display_ = name;
    } else {
      close(fd);
    }
  }
  // Started last, when the listener and the display name are in place; with no listener there is
  // no thread to join.
  if (listener_ >= 0) {
    thread_ = std::thread([this] { Serve(); });
  }
}

FakeXServer::~FakeXServer() {
  if (thread_.joinable()) {
    const char stop = 0;
    (void)!write(wake_[1], &stop, 1);
    // Serve polls these descriptors, so it must have ended before they are closed.
    thread_.join();
  }
  for (int fd : {listener_, wake_[0], wake_[1]}) {
    if (fd >= 0) {
      close(fd);
    }
  }
}

// Counts whole requests from any client, answered or not; a zero timeout makes this a single
// check.
bool FakeXServer::AwaitRequest(std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (requests_.load() == 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return requests_.load() > 0;
}

void FakeXServer::Serve() {
  std::map<int, std::vector<std::uint8_t>> clients;  // what each has sent, until its request is whole
  std::map<int, bool> answered;
  for (;;) {
    std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
    for (const auto& [fd, read] : clients) {
      // An answered client is no longer read, so polling it would wake the loop again and again
      // for its later data or hang-up.
      if (!answered[fd]) {
        fds.push_back({fd, POLLIN, 0});
      }
    }
    if (poll(fds.data(), fds.size(), -1) < 0) {
      continue;
    }
    if (fds[0].revents != 0) {
      break;
    }
    if (fds[1].revents != 0) {
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        clients[fd];
      }
    }
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (fds[i].revents == 0) {
        continue;
      }
      std::vector<std::uint8_t>& read = clients[fds[i].fd];
      std::uint8_t chunk[512];
      const ssize_t n = recv(fds[i].fd, chunk, sizeof chunk, 0);
      if (n <= 0) {
        // The descriptor stays open until Serve ends, so its number cannot return for a new client
        // that would then count as answered.
        answered[fds[i].fd] = true;  // gone: nothing more to read
        continue;
      }
      read.insert(read.end(), chunk, chunk + n);
      // The fixed part is 12 bytes and may arrive in pieces; the two lengths are read only once it
      // is complete.
      if (read.size() < 12) {
        continue;
      }
      std::uint16_t nameLength = 0;
      std::uint16_t dataLength = 0;
      std::memcpy(&nameLength, read.data() + 6, 2);
      std::memcpy(&dataLength, read.data() + 8, 2);
      const auto pad = [](std::size_t length) { return (length + 3) & ~std::size_t{3}; };
      // Name and data are each padded to 4 bytes: lengths 18 and 16 make 12 + 20 + 16 = 48 bytes.
      if (read.size() >= 12 + pad(nameLength) + pad(dataLength)) {
        answered[fds[i].fd] = true;
        if (!answer_.empty()) {
          (void)!send(fds[i].fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
        }
        requests_.fetch_add(1);
      }
    }
  }
  // Closed only here, so a client given no answer keeps waiting instead of seeing the connection
  // end.
  for (const auto& [fd, read] : clients) {
    close(fd);
  }
}

}  // namespace test
