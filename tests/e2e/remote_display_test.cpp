// The real program on a server it can share no memory with, reached through
// the tests' own proxy (support/x_proxy.h), which reads every request: plain
// image puts carry the square that changed, not whole rows; through a slow
// link, what waits ahead of a key is bounded in bytes; and a server whose
// longest request is shorter than a row (below the protocol's least, with
// no BIG-REQUESTS) gets requests it takes, or one line and 5 where not even
// one pixel fits. Nothing here is timed: what is counted is bytes and
// requests.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/reference_picture.h"
#include "support/x_proxy.h"
#include "support/x_server.h"

namespace {

using namespace std::chrono_literals;

const std::string kTitle = "Direct3D (DX9) - Full Screen";
constexpr std::uint8_t kPutImage = 72;
constexpr std::uint8_t kGetInputFocus = 43;  // the plain puts' one round trip a frame
// Where the picture's square is, and what a frame of it may write at most.
struct Area {
  int left, top, right, bottom;
};
constexpr Area kSquare{50, 50, 178, 178};
constexpr std::size_t kMostFrameBytes = 80'000;
// The most of the program's frames that may wait between it and the server.
constexpr std::size_t kMostBytesInFlight = 256 * 1024;

std::string Binary() {
  const char* other = std::getenv("HILLS_E2E_BINARY");
  return other != nullptr && *other != '\0' ? other : HILLS_BINARY;
}

// The frame of the generator `image` shows (from 1), or 0.
int FrameShown(const test::Image& image, int limit) {
  const auto at = [&image](int x, int y) { return image.At(x, y); };
  std::uint32_t state = 1;
  reference::Shades shades{};
  for (int frame = 1; frame <= limit; ++frame) {
    reference::Generate(state, shades);
    if (reference::SquareShows(at, shades, 8)) {
      return frame;
    }
  }
  return 0;
}

// Waits until `done` holds, for at most `bound` (a hung program fails the
// test rather than holding it).
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds bound = 30s) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

std::size_t Count(const std::vector<test::SeenRequest>& requests, std::uint8_t opcode) {
  std::size_t n = 0;
  for (const test::SeenRequest& r : requests) {
    n += r.opcode == opcode ? 1 : 0;
  }
  return n;
}

class RemoteDisplayTest : public testing::Test {
 protected:
  // A server without MIT-SHM, and the proxy in front of it.
  void StartServer(const test::ProxyOptions& options = {}) {
    server = std::make_unique<test::VirtualX>(test::ServerOptions{"1024x768x24", {"-extension", "MIT-SHM"}, false});
    ASSERT_TRUE(server->ok()) << "Xvfb did not start";
    x = std::make_unique<test::XClient>(server->display());
    ASSERT_TRUE(x->ok());
    proxy = std::make_unique<test::XProxy>(server->display(), options);
    ASSERT_TRUE(proxy->ok()) << "no display number for the proxy";
  }

  void Start() {
    program = std::make_unique<test::Process>(std::vector<std::string>{Binary()}, proxy->Env(), stderrPath);
    window = x->FindWindow(kTitle, 20s);
    ASSERT_NE(window, 0u) << "no window titled " << kTitle;
  }

  // Waits until the program has sent `frames` frames' round trips.
  void AwaitFrames(std::size_t frames) {
    ASSERT_TRUE(WaitFor([&] { return Count(proxy->Requests(), kGetInputFocus) >= frames; }))
        << "fewer than " << frames << " frames sent";
  }

  std::vector<std::string> StderrLines() {
    std::ifstream in(stderrPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    return lines;
  }

  void EndWithEscape() {
    x->FocusByPointer(window);
    ASSERT_EQ(test::Run({"xdotool", "key", "Escape"}, server->Env(), 10s), 0);
    const auto code = program->Wait(20s);
    ASSERT_TRUE(code.has_value()) << "still running";
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(StderrLines(), std::vector<std::string>{});
  }

  void TearDown() override {
    program.reset();
    proxy.reset();
    x.reset();
    server.reset();
    std::remove(stderrPath.c_str());
  }

  std::unique_ptr<test::VirtualX> server;
  std::unique_ptr<test::XClient> x;
  std::unique_ptr<test::XProxy> proxy;
  std::unique_ptr<test::Process> program;
  unsigned long window = 0;
  std::string stderrPath = testing::TempDir() + "hills_remote_stderr_" + std::to_string(getpid());
};

// After the first frames (the whole window), each frame's requests are the
// square that changed and its round trip: no put reaches outside the square,
// and no frame writes more than 80 KB (whole rows of the square's band would
// be 400 KB).
TEST_F(RemoteDisplayTest, PlainPutsCarryTheChangedSquareNotWholeRows) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(AwaitFrames(40));
  const std::vector<test::SeenRequest> requests = proxy->Requests();
  std::size_t frame = 0;
  std::size_t bytes = 0;
  std::size_t putsChecked = 0;
  for (const test::SeenRequest& r : requests) {
    if (frame >= 5 && r.opcode == kPutImage) {
      EXPECT_TRUE(r.x >= kSquare.left && r.y >= kSquare.top && r.x + r.width <= kSquare.right &&
                  r.y + r.height <= kSquare.bottom)
          << "frame " << frame << ": a put of " << r.width << " x " << r.height << " at (" << r.x << ", " << r.y << ")";
      ++putsChecked;
    }
    bytes += r.bytes;
    if (r.opcode == kGetInputFocus) {
      if (frame >= 5) {
        EXPECT_LE(bytes, kMostFrameBytes) << "frame " << frame;
      }
      ++frame;
      bytes = 0;
    }
  }
  EXPECT_GT(putsChecked, 0u);
  EndWithEscape();
}

// Through a link that passes 256 KB a second, once the program has filled
// it for two seconds' worth (512 KB passed on), a key pressed then finds at
// most the byte bound of the program's requests still waiting in the proxy:
// the program sent nothing more than that ahead of the server's answers.
TEST_F(RemoteDisplayTest, KeyWaitsBehindNoMoreThanTheByteBound) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(AwaitFrames(10));
  proxy->Throttle(256 * 1024);
  const std::size_t from = proxy->Forwarded();
  ASSERT_TRUE(WaitFor([&] { return proxy->Forwarded() >= from + 512 * 1024; })) << "the link carried too little";
  x->FocusByPointer(window);
  ASSERT_EQ(test::Run({"xdotool", "key", "Escape"}, server->Env(), 10s), 0);
  ASSERT_TRUE(WaitFor([&] { return proxy->QueuedAtFirstKey() >= 0; })) << "the key never reached the program";
  const long queued = proxy->QueuedAtFirstKey();
  // The bound, and the few requests of a frame that are not its put.
  EXPECT_LE(queued, static_cast<long>(kMostBytesInFlight + 4096)) << "bytes waited ahead of the key";
  const auto code = program->Wait(30s);
  ASSERT_TRUE(code.has_value()) << "still running";
  EXPECT_EQ(*code, 0);
  EXPECT_EQ(StderrLines(), std::vector<std::string>{});
}

// A server whose longest request is shorter than a row of the window (3,200
// bytes) or even of the square (512 bytes), with no BIG-REQUESTS: every
// request within it, rows split into pieces, the picture whole.
struct ShortRequestCase {
  const char* name;
  std::uint16_t units;
};

void PrintTo(const ShortRequestCase& c, std::ostream* os) { *os << c.name; }

class ShortRequestTest : public RemoteDisplayTest, public testing::WithParamInterface<ShortRequestCase> {};

TEST_P(ShortRequestTest, EveryRequestFitsAndThePictureIsWhole) {
  const std::size_t most = std::size_t{GetParam().units} * 4;
  ASSERT_NO_FATAL_FAILURE(StartServer(test::ProxyOptions{GetParam().units, true}));
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(AwaitFrames(5));
  // What the server shows once the proxy holds the program's requests at
  // the end of a frame.
  proxy->HoldAtFrameEnd();
  ASSERT_TRUE(WaitFor([&] { return proxy->Held(); })) << "no frame ended";
  x->Sync();
  const std::optional<test::Image> image = x->Grab(window);
  proxy->Release();
  ASSERT_TRUE(image.has_value());
  const int shown = FrameShown(*image, 150000);
  EXPECT_EQ(reference::WrongOutsideSquare([&](int x, int y) { return image->At(x, y); }, image->width, image->height),
            0);
  EXPECT_GT(shown, 0);
  std::size_t split = 0;
  for (const test::SeenRequest& r : proxy->Requests()) {
    EXPECT_LE(r.bytes, most) << "a request of opcode " << int{r.opcode};
    split += r.opcode == kPutImage && r.height == 1 && r.width < 128 ? 1 : 0;
  }
  if (most < 24 + 512) {
    EXPECT_GT(split, 0u) << "no row of the square was split";
  }
  EndWithEscape();
}

INSTANTIATE_TEST_SUITE_P(Lengths, ShortRequestTest,
                         testing::Values(ShortRequestCase{"BelowAWindowRow", 512},
                                         ShortRequestCase{"BelowASquareRow", 75}),
                         [](const auto& info) { return std::string(info.param.name); });

// A longest request of 16 bytes holds no pixel (nor most other requests):
// one line and 5.
TEST_F(RemoteDisplayTest, ARequestLengthThatHoldsNoPixelIsOneLineAndFive) {
  ASSERT_NO_FATAL_FAILURE(StartServer(test::ProxyOptions{4, true}));
  test::Process lone({Binary()}, proxy->Env(), stderrPath);
  EXPECT_EQ(lone.Wait(20s), std::optional<int>(5));
  const auto lines = StderrLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("no request longer than 16 bytes"), std::string::npos) << lines[0];
}

}  // namespace
