/*
 * Relays one X client's connection to a real X server through Unix sockets, reading the messages
 * as they pass so that it can log, slow, delay, hold or alter them. The constructor claims a free
 * display number, listens on its socket and starts a thread in Run, which does all the relaying.
 * The other public methods touch only State, under its mutex, and Run takes up a change on its
 * next round. The destructor wakes the thread through the stop_ pipe and joins it before it closes
 * descriptors and removes files.
 */
#include "support/x_proxy.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <set>

namespace test {

namespace {

using Clock = std::chrono::steady_clock;

// Low byte first: the bytes 0x34 0x12 read as 0x1234. The caller must have checked that both bytes
// have arrived.
std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Rounds up to the 4-byte units the X protocol pads to: 5 gives 8, while 8 and 0 stay as they are.
std::size_t Pad4(std::size_t n) { return (n + 3) / 4 * 4; }

// Bytes waiting to go one way: `data` from `sent` on; `parsed` is how far
// the proxy has read them.
struct Stream {
  std::vector<std::uint8_t> data;
  // These offsets count from the front of `data`, so whatever erases bytes there has to lower them
  // all together, as Compact does.
  std::size_t sent = 0;
  std::size_t parsed = 0;
  // When the bytes up to each offset came, for the link's delay.
  std::deque<std::pair<std::size_t, Clock::time_point>> arrivals;
  std::size_t ready = 0;  // the bytes that have been through the delay

  // How far the bytes have been through a delay of `delay`.
  std::size_t Ready(std::chrono::milliseconds delay) {
    // Without a delay all that was received may go at once; `ready` then stays 0, which Run allows
    // for when it computes downReady.
    if (delay.count() == 0) {
      return data.size();
    }
    const auto now = Clock::now();
    // Entries are in order of time, so the first one still too young ends the search. Reads of 100
    // and 50 bytes leave entries 100 and 150; once the first is old enough, 100 bytes are ready.
    while (!arrivals.empty() && arrivals.front().second + delay <= now) {
      ready = arrivals.front().first;
      arrivals.pop_front();
    }
    return ready;
  }

  // Drops what is both sent and read, now and then.
  void Compact() {
    // The smaller offset counts, because bytes may be sent before they are parsed or parsed before
    // they are sent. Erasing moves everything behind, so it waits until more than 1 MiB is done.
    const std::size_t done = std::min(sent, parsed);
    if (done > (1u << 20)) {
      data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(done));
      sent -= done;
      parsed -= done;
      ready = ready >= done ? ready - done : 0;
      for (auto& arrival : arrivals) {
        arrival.first -= done;
      }
    }
  }
};

// False means end of file or a real error. A non-blocking socket with nothing to read, or an
// interrupted call, leaves the stream as it was and returns true.
bool ReadInto(int fd, Stream& s) {
  std::uint8_t buffer[65536];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n <= 0) {
    return n < 0 && (errno == EAGAIN || errno == EINTR);
  }
  s.data.insert(s.data.end(), buffer, buffer + n);
  s.arrivals.emplace_back(s.data.size(), Clock::now());
  return true;
}

// Writes up to `most` of what is ready to go (up to `upTo`); false when the peer is gone.
bool WriteFrom(int fd, Stream& s, std::size_t upTo, std::size_t most, std::size_t& written) {
  written = 0;
  // `upTo` must not be below `sent`: the subtraction is unsigned and would wrap to a huge count.
  const std::size_t ready = std::min(upTo - s.sent, most);
  if (ready == 0) {
    return true;
  }
  // MSG_NOSIGNAL turns a vanished peer into an error return; a SIGPIPE would by default end the
  // whole process.
  const ssize_t n = send(fd, s.data.data() + s.sent, ready, MSG_NOSIGNAL);
  if (n < 0) {
    return errno == EAGAIN || errno == EINTR;
  }
  s.sent += static_cast<std::size_t>(n);
  written = static_cast<std::size_t>(n);
  return true;
}

}  // namespace

// What Run's thread and the callers' threads share, guarded by `mutex`. `received` and `forwarded`
// count the client's bytes only; `queuedAtKey` is -1 until a key press comes by.
struct XProxy::State {
  std::mutex mutex;
  std::vector<SeenRequest> requests;
  std::size_t received = 0;
  std::size_t forwarded = 0;
  long queuedAtKey = -1;
  bool throttled = false;
  std::size_t rate = 0;
  bool holding = false;
  bool held = false;
};

XProxy::XProxy(const std::string& display, const ProxyOptions& options)
    : options_(options), state_(std::make_unique<State>()) {
  if (display.size() < 2 || display[0] != ':') {
    return;
  }
  std::string number;
  // The digits end at the first other character, so ":1.0" leads to the socket X1.
  for (std::size_t i = 1; i < display.size() && display[i] >= '0' && display[i] <= '9'; ++i) {
    number += display[i];
  }
  serverPath_ = "/tmp/.X11-unix/X" + number;
  // A display number nobody holds: its lock file made first, as an X server
  // makes it, so that no server started meanwhile takes the number.
  for (int n = 600 + getpid() % 200; n < 1000; ++n) {
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    // O_EXCL makes this one call both the test and the claim: it fails when the lock file already
    // exists.
    const int fd = open(lock.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0444);
    if (fd < 0) {
      continue;
    }
    char pid[16];
    const int length = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(getpid()));
    const bool wrote = write(fd, pid, static_cast<std::size_t>(length)) == length;
    close(fd);
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A leftover socket file makes bind fail even when the lock was free; the lock is then given
    // back and the next number tried.
    if (!wrote || listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 4) != 0) {
      if (listener_ >= 0) {
        close(listener_);
        listener_ = -1;
      }
      unlink(lock.c_str());
      continue;
    }
    // Set only once lock and socket are both ours, so the destructor never removes another
    // server's files.
    lockPath_ = lock;
    socketPath_ = path;
    display_ = std::string(":").append(std::to_string(n));
    break;
  }
  // An empty display_ marks failure. If only the pipe failed, the two paths stay set and the
  // destructor still removes the files.
  if (display_.empty() || pipe2(stop_, O_CLOEXEC) != 0) {
    display_.clear();
    return;
  }
  thread_ = std::thread([this] { Run(); });
}

XProxy::~XProxy() {
  if (thread_.joinable()) {
    // The byte makes stop_[0] readable, which ends whichever poll Run is waiting in. The join must
    // precede the closing below, since Run still uses these descriptors.
    const char c = 0;
    (void)!write(stop_[1], &c, 1);
    thread_.join();
  }
  for (int fd : {listener_, stop_[0], stop_[1]}) {
    if (fd >= 0) {
      close(fd);
    }
  }
  if (!socketPath_.empty()) {
    unlink(socketPath_.c_str());
  }
  if (!lockPath_.empty()) {
    unlink(lockPath_.c_str());
  }
}

// A rate of 0 adds no allowance, so the client's bytes stop once any saved allowance is spent.
void XProxy::Throttle(std::size_t bytesPerSecond) {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  state_->throttled = true;
  state_->rate = bytesPerSecond;
}

void XProxy::HoldAtFrameEnd() {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  state_->holding = true;
  // Cleared so that Held does not report an earlier hold before Run has reached the new one.
  state_->held = false;
}

bool XProxy::Held() {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->held;
}

void XProxy::Release() {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  state_->holding = false;
  state_->held = false;
}

std::vector<SeenRequest> XProxy::Requests() {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->requests;
}

std::size_t XProxy::Forwarded() {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->forwarded;
}

std::size_t XProxy::Queued() {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  // Both counts are read under one lock, and Run counts bytes as received before it can forward
  // them, so the difference cannot go below zero.
  return state_->received - state_->forwarded;
}

long XProxy::QueuedAtFirstKey() {
  const std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->queuedAtKey;
}

void XProxy::Run() {
  // The one client.
  pollfd waiting[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
  // Waits without a time limit for a client or for the destructor's byte.
  if (poll(waiting, 2, -1) <= 0 || (waiting[1].revents & POLLIN) != 0) {
    return;
  }
  const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (client < 0) {
    return;
  }
  const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", serverPath_.c_str());
  if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(client);
    if (server >= 0) {
      close(server);
    }
    return;
  }
  // Made non-blocking only after connect, which therefore succeeds or fails outright above. From
  // here one loop serves both directions without getting stuck in either.
  fcntl(server, F_SETFL, O_NONBLOCK);

  Stream up;    // client to server
  Stream down;  // server to client
  bool clientSetUp = false;
  bool serverSetUp = false;
  // Counts requests as the server does, from 1 after the setup, and wraps at 16 bits like the
  // sequence numbers in its replies.
  std::uint16_t sequence = 0;
  std::set<std::uint16_t> hidden;  // the sequences of QueryExtension for BIG-REQUESTS
  std::size_t dropped = 0;         // of the client's bytes, compacted away
  // Where each GetInputFocus ends, counted from the client's first byte, and its sequence.
  std::vector<std::pair<std::size_t, std::uint16_t>> frameEnds;
  std::uint16_t heldSequence = 0;  // the frame end the proxy holds at
  bool heldAnswered = false;
  double tokens = 0;
  auto last = Clock::now();
  bool open = true;
  while (open) {
    // The client's requests, each once it is whole.
    for (;;) {
      const std::size_t have = up.data.size() - up.parsed;
      const std::size_t at = up.parsed;
      if (!clientSetUp) {
        if (have < 12) {
          break;
        }
        // The setup is 12 bytes plus the authorization name and data, each padded: lengths 18 and
        // 16 give 12 + 20 + 16 = 48.
        const std::size_t length = 12 + Pad4(U16(up.data, at + 6)) + Pad4(U16(up.data, at + 8));
        if (have < length) {
          break;
        }
        up.parsed += length;
        clientSetUp = true;
        continue;
      }
      if (have < 4) {
        break;
      }
      // Lengths are in 4-byte units, header included. A zero marks a BIG-REQUESTS length in the
      // next four bytes, which pushes the later fields back by 4.
      std::size_t length = std::size_t{U16(up.data, at + 2)} * 4;
      std::size_t base = 0;  // where the fields after the length start, less 4
      if (length == 0) {
        if (have < 8) {
          break;
        }
        length = std::size_t{U32(up.data, at + 4)} * 4;
        base = 4;
      }
      // A length of 0 in the long form would never move `parsed` on, and this loop would not end.
      if (length < 4 || have < length) {
        break;
      }
      ++sequence;
      SeenRequest r;
      r.opcode = up.data[at];
      r.bytes = length;
      // Opcode 72 is PutImage; its target position is signed, since an image may start left of or
      // above the drawable.
      if (r.opcode == 72 && length >= 24 + base) {
        r.width = U16(up.data, at + base + 12);
        r.height = U16(up.data, at + base + 14);
        r.x = static_cast<std::int16_t>(U16(up.data, at + base + 16));
        r.y = static_cast<std::int16_t>(U16(up.data, at + base + 18));
      }
      // Opcode 98 is QueryExtension. The name is cut to what the request holds, whatever length it
      // states.
      if (r.opcode == 98 && length >= 8) {
        const std::size_t nameLength = U16(up.data, at + 4);
        const std::string name(reinterpret_cast<const char*>(up.data.data() + at + 8),
                               std::min(nameLength, length - 8));
        if (options_.hideBigRequests && name == "BIG-REQUESTS") {
          hidden.insert(sequence);
        }
      }
      up.parsed += length;
      if (r.opcode == 43) {
        // Stored as a count from the client's first byte, so that Compact cannot shift it.
        frameEnds.emplace_back(dropped + up.parsed, sequence);
      }
      const std::lock_guard<std::mutex> lock(state_->mutex);
      state_->requests.push_back(r);
    }
    // The server's answers, events and errors, changed where the proxy stands for another server.
    for (;;) {
      const std::size_t have = down.data.size() - down.parsed;
      const std::size_t at = down.parsed;
      if (!serverSetUp) {
        if (have < 8) {
          break;
        }
        const std::size_t length = 8 + std::size_t{U16(down.data, at + 6)} * 4;
        if (have < length) {
          break;
        }
        // Status 1 is an accepted connection, and bytes 26 and 27 hold the longest request the
        // server takes, in 4-byte units, low byte first.
        if (down.data[at] == 1 && length >= 28 && options_.maximumRequestUnits != 0) {
          down.data[at + 26] = static_cast<std::uint8_t>(options_.maximumRequestUnits & 0xFF);
          down.data[at + 27] = static_cast<std::uint8_t>(options_.maximumRequestUnits >> 8);
        }
        down.parsed += length;
        serverSetUp = true;
        continue;
      }
      if (have < 32) {
        break;
      }
      // The top bit only marks an event that another client sent.
      const std::uint8_t type = down.data[at] & 0x7F;
      std::size_t length = 32;
      // Replies (1) and generic events (35) state extra 4-byte units beyond 32 bytes; errors and
      // the other events are 32 bytes exactly.
      if (type == 1 || type == 35) {
        length += std::size_t{U32(down.data, at + 4)} * 4;
      }
      if (have < length) {
        break;
      }
      if (type == 1 && heldSequence != 0 && U16(down.data, at + 2) == heldSequence) {
        heldAnswered = true;
      }
      // With "present" zeroed the client believes the extension is missing and keeps to 16-bit
      // request lengths.
      if (type == 1 && hidden.count(U16(down.data, at + 2)) != 0) {
        std::memset(down.data.data() + at + 8, 0, 4);  // present, major opcode, first event and error
      }
      // Type 2 is KeyPress. Only the first one records how many client bytes were still queued
      // when it was read here.
      if (type == 2) {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->queuedAtKey < 0) {
          state_->queuedAtKey = static_cast<long>(state_->received - state_->forwarded);
        }
      }
      down.parsed += length;
    }

    // On: towards the client all that is read; towards the server what the link allows.
    std::size_t written = 0;
    // Only whole, parsed messages go to the client, so the changes above are made before their
    // bytes leave.
    if (!WriteFrom(client, down, std::min(down.parsed, down.Ready(options_.delay)), down.data.size(), written)) {
      break;
    }
    std::size_t allowed = up.data.size();
    bool throttled = false;
    {
      const std::lock_guard<std::mutex> lock(state_->mutex);
      throttled = state_->throttled;
      if (throttled) {
        const auto now = Clock::now();
        // The allowance grows with time: 100000 bytes a second over 10 ms adds 1000. The cap of
        // 16384 keeps an idle link from saving up a larger burst.
        tokens = std::min(
            tokens + static_cast<double>(state_->rate) * std::chrono::duration<double>(now - last).count(), 16384.0);
        last = now;
        allowed = tokens > 0 ? static_cast<std::size_t>(tokens) : 0;
      } else {
        // Kept current so that the first throttled round does not earn allowance for the time
        // before it.
        last = Clock::now();
      }
      if (state_->holding) {
        // Up to the end of the first frame not yet passed on, once one is
        // whole; held once the server has answered its round trip.
        const std::size_t at = dropped + up.sent;
        // (Newly held: a frame end after what has gone already, whose answer is still to come.)
        const auto end =
            heldSequence == 0
                ? std::upper_bound(frameEnds.begin(), frameEnds.end(), std::make_pair(at, std::uint16_t{0xFFFF}))
                : std::lower_bound(frameEnds.begin(), frameEnds.end(), std::make_pair(at, std::uint16_t{0}));
        // With frame ends at 100 and 250 and 100 bytes gone, a new hold skips the end at 100,
        // picks 250 and allows 150 bytes. At 250 the lower bound still finds that same end, so
        // nothing more goes. With no whole frame end ahead, nothing goes at all.
        allowed = end == frameEnds.end() ? 0 : std::min(allowed, end->first - at);
        if (end != frameEnds.end()) {
          // Its sequence known before its last byte goes, so that its answer is not missed.
          if (heldSequence != end->second) {
            heldSequence = end->second;
            heldAnswered = false;
          }
          state_->held = end->first == at && heldAnswered;
        }
      } else {
        // Forgets the chosen end, so that the next hold picks a fresh one.
        heldSequence = 0;
      }
    }
    // The maximum keeps the bound from falling below `sent`, as WriteFrom requires.
    if (!WriteFrom(server, up, std::max(up.sent, up.Ready(options_.delay)), allowed, written)) {
      break;
    }
    {
      const std::lock_guard<std::mutex> lock(state_->mutex);
      state_->forwarded += written;
      if (throttled) {
        tokens -= static_cast<double>(written);
      }
    }
    const std::size_t before = up.data.size();
    up.Compact();
    // Keeps `dropped` plus any offset in `up` equal to the count from the client's first byte,
    // which frameEnds relies on.
    dropped += before - up.data.size();
    down.Compact();

    const bool upWaiting = up.sent < up.data.size() || down.sent < down.parsed;
    const bool downReady =
        down.sent < std::min(down.parsed, down.ready + (options_.delay.count() == 0 ? down.data.size() : 0));
    // POLLOUT is asked for only when bytes may go now; a writable socket would otherwise end each
    // poll at once and the loop would spin.
    const bool upReady = up.sent < up.Ready(options_.delay) && allowed > written;
    pollfd fds[3] = {{client, static_cast<short>(POLLIN | (downReady ? POLLOUT : 0)), 0},
                     {server, static_cast<short>(POLLIN | (upReady ? POLLOUT : 0)), 0},
                     {stop_[0], POLLIN, 0}};
    // Delay, allowance and a release make no descriptor ready, so while bytes wait the loop looks
    // again after 1 ms, otherwise after 100 ms.
    if (poll(fds, 3, upWaiting ? 1 : 100) < 0 && errno != EINTR) {
      break;
    }
    if ((fds[2].revents & POLLIN) != 0) {
      break;
    }
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const std::size_t before = up.data.size();
      // A hang-up with data still readable is read first; the loop ends once only the hang-up or
      // error is left, or the read fails.
      open = ReadInto(client, up) && (fds[0].revents & POLLIN) != 0;
      const std::lock_guard<std::mutex> lock(state_->mutex);
      state_->received += up.data.size() - before;
    }
    if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      // The last `open` keeps a close just seen on the client's side from being overwritten.
      open = ReadInto(server, down) && (fds[1].revents & POLLIN) != 0 && open;
    }
  }
  close(client);
  close(server);
}

}  // namespace test
