// An X11 proxy of the tests' own between one client and a server, on a Unix
// socket of its own display number: it passes every byte on (both ways, in
// a thread of the test process), reads the client's requests as they come
// (their lengths, the image puts' rectangles, one GetInputFocus a frame) and
// can stand for a worse server or link: a longest request of its choosing
// in the connection set-up's answer, BIG-REQUESTS said to be absent, a
// delay either way, and a link towards the server that carries only so many
// bytes a second (what it cannot pass on yet waits in the proxy, counted).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test {

struct ProxyOptions {
  // The longest request the set-up's answer says the server takes, in
  // 4-byte units; 0 leaves the server's own.
  std::uint16_t maximumRequestUnits = 0;
  // QueryExtension for BIG-REQUESTS answered "not present".
  bool hideBigRequests = false;
  // How long every byte takes through the proxy, either way (a link's delay).
  std::chrono::milliseconds delay{0};
};

// One request of the client, as the proxy read it.
struct SeenRequest {
  std::uint8_t opcode = 0;
  std::size_t bytes = 0;
  // An image put's (opcode 72) rectangle.
  int x = 0, y = 0, width = 0, height = 0;
};

class XProxy {
 public:
  // Serves the server of `display` (":N") on a display of its own.
  XProxy(const std::string& display, const ProxyOptions& options = {});
  ~XProxy();
  XProxy(const XProxy&) = delete;
  XProxy& operator=(const XProxy&) = delete;

  bool ok() const { return !display_.empty(); }
  // The proxy's display, for the client.
  const std::string& display() const { return display_; }
  std::vector<std::string> Env() const { return {"DISPLAY=" + display_}; }

  // From now on, at most `bytesPerSecond` of the client's bytes a second
  // go on to the server (0: none); what waits is counted in Queued().
  void Throttle(std::size_t bytesPerSecond);

  // Passes the client's bytes on up to the end of its next GetInputFocus
  // request (a plain-put frame's last), and no further until Release():
  // the server then holds whole frames only. Held() once it is there.
  void HoldAtFrameEnd();
  bool Held();
  void Release();

  // What the proxy has seen so far.
  std::vector<SeenRequest> Requests();
  std::size_t Forwarded();  // of the client's bytes, passed on to the server
  std::size_t Queued();     // received from the client, not yet passed on
  // The client's bytes waiting in the proxy when the first key press from
  // the server passed on to the client; -1 before any.
  long QueuedAtFirstKey();

 private:
  struct State;
  void Run();

  std::string display_;
  std::string socketPath_;
  std::string lockPath_;
  int listener_ = -1;
  int stop_[2] = {-1, -1};
  std::string serverPath_;
  ProxyOptions options_;
  std::unique_ptr<State> state_;
  std::thread thread_;
};

}  // namespace test
