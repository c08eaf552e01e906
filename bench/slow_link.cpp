// hills_slow_link: the program on a server without MIT-SHM reached through
// the tests' proxy as through a slow link (1 MB/s towards the server, 50 ms
// of delay either way, as a remote display through a slow network): once
// it has filled the link for three seconds, Escape is pressed (xdotool, on
// the server directly) and the time from the press to the program's end is
// taken, with what waited in the proxy ahead of the key and the frames a
// second the link carried. Given another build, each run measures it right
// after this one.
//
// Usage: hills_slow_link HILLS [runs, default 3] [OTHER]
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/x_proxy.h"
#include "support/x_server.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Result {
  double keyToEnd = -1;  // seconds
  long queuedAtKey = -1;
  double framesPerSecond = 0;  // round trips the program sent while the link was full
};

std::size_t Frames(test::XProxy& proxy) {
  std::size_t n = 0;
  for (const test::SeenRequest& r : proxy.Requests()) {
    n += r.opcode == 43 ? 1 : 0;
  }
  return n;
}

Result Once(const std::string& binary) {
  test::VirtualX server(test::ServerOptions{"1024x768x24", {"-extension", "MIT-SHM"}, false});
  test::ProxyOptions options;
  options.delay = std::chrono::milliseconds(50);
  test::XProxy proxy(server.display(), options);
  test::XClient x(server.display());
  if (!server.ok() || !proxy.ok() || !x.ok()) {
    std::fprintf(stderr, "no server or proxy\n");
    return {};
  }
  test::Process program({binary}, proxy.Env());
  const unsigned long window = x.FindWindow("Direct3D (DX9) - Full Screen", std::chrono::seconds(20));
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (window != 0 && Frames(proxy) < 10 && Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (window == 0 || Frames(proxy) < 10) {
    std::fprintf(stderr, "%s showed no frames\n", binary.c_str());
    return {};
  }
  proxy.Throttle(1'000'000);
  const std::size_t before = Frames(proxy);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  Result r;
  r.framesPerSecond = static_cast<double>(Frames(proxy) - before) / 3.0;
  x.FocusByPointer(window);
  const auto pressed = Clock::now();
  test::Run({"xdotool", "key", "Escape"}, server.Env());
  const auto code = program.Wait(std::chrono::seconds(30));
  if (code.has_value()) {
    r.keyToEnd = std::chrono::duration<double>(Clock::now() - pressed).count();
  }
  r.queuedAtKey = proxy.QueuedAtFirstKey();
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s HILLS [runs] [OTHER]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const char* other = argc > 3 ? argv[3] : nullptr;
  std::printf("| build | Escape to the end, s | bytes waiting ahead of the key | frames/s through the link |\n");
  std::printf("|---|---|---|---|\n");
  for (int run = 0; run < runs; ++run) {
    for (const char* binary : {static_cast<const char*>(argv[1]), other}) {
      if (binary == nullptr) {
        continue;
      }
      const Result r = Once(binary);
      std::printf("| %s | %.2f | %ld | %.0f |\n", binary, r.keyToEnd, r.queuedAtKey, r.framesPerSecond);
      std::fflush(stdout);
    }
  }
  std::printf("(1 MB/s towards the server, 50 ms of delay either way; Xvfb without MIT-SHM)\n");
  return 0;
}
