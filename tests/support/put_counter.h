// Counts the PutImage and ShmPutImage requests that an X server carries out,
// from any client, with the RECORD extension: how many images reach the
// server while a program runs; and the windows MapWindow requests asked to
// be shown. Kept apart from windows.h, whose types Xlib's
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

 private:
  _XDisplay* control_;
  _XDisplay* data_;
  unsigned long context_ = 0;
  bool ok_ = false;
};

}  // namespace test
