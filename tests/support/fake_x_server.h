// An X server that is not one, for the connection's set-up: it takes
// connections on a display of its own (an abstract local socket), reads each
// client's set-up request, answers it with the bytes it was given (a whole
// answer, a part, one whose lengths lie, or nothing) and then holds the
// connection open, reading nothing more.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace test {

// The set-up answer of a server with one screen of one depth and one
// visual, in this machine's byte order.
std::vector<std::uint8_t> SetupAnswer();
// Where its lengths stand, for a test to make them lie.
struct SetupPlaces {
  static constexpr std::size_t kVendorLength = 24;     // 16 bits
  static constexpr std::size_t kScreenCount = 28;      // 8 bits
  static constexpr std::size_t kFormatCount = 29;      // 8 bits
  static constexpr std::size_t kDepthCount = 52 + 39;  // the screen's, 8 bits
  static constexpr std::size_t kVisualCount = 92 + 2;  // the depth's, 16 bits
};

class FakeXServer {
 public:
  explicit FakeXServer(std::vector<std::uint8_t> answer);
  ~FakeXServer();
  FakeXServer(const FakeXServer&) = delete;
  FakeXServer& operator=(const FakeXServer&) = delete;

  bool ok() const { return listener_ >= 0; }
  const std::string& display() const { return display_; }
  std::vector<std::string> Env() const { return {"DISPLAY=" + display_}; }
  // Whether a client's set-up request has been read (and answered as told),
  // waiting up to `timeout` for one.
  bool AwaitRequest(std::chrono::milliseconds timeout) const;

 private:
  void Serve();

  std::vector<std::uint8_t> answer_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::string display_;
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace test
