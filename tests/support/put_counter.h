// Counts the PutImage and ShmPutImage requests that an X server carries out,
// from any client, with the RECORD extension: how many images reach the
// server while a program runs; and the windows MapWindow requests asked to
// be shown, and where among them key presses and sent events came. Kept apart from windows.h, whose types Xlib's
// protocol headers would clash with.
#pragma once

#include <string>
#include <vector>

struct _XDisplay;

namespace test {

class PutCounter {
 public:
  explicit PutCounter(const std::string& display);
  ~PutCounter();
  PutCounter(const PutCounter&) = delete;
  PutCounter& operator=(const PutCounter&) = delete;

  // False when the server does not record.
  bool ok() const { return ok_; }
  // Reads what the server has recorded; call often, so that it never waits for us.
  void Pump();
  long puts = 0;
  std::vector<unsigned long> mapped;
  // Where, among the puts, a key press reached the server (its key code) or
  // a client sent an event (kSentEvent: a close request is one): the puts
  // carried out before it.
  static constexpr int kSentEvent = -1;
  struct Mark {
    int what;
    long puts;
  };
  std::vector<Mark> marks;

 private:
  _XDisplay* control_;
  _XDisplay* data_;
  unsigned long context_ = 0;
  bool ok_ = false;
};

}  // namespace test
