// The put counter: see the header.
#include "support/put_counter.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

#include <cstdint>
#include <cstring>

namespace test {

namespace {

// Runs inside Pump, once for each piece of recorded data. Categories other than the two tested,
// such as the start of the recording, count nothing.
void Seen(XPointer self, XRecordInterceptData* data) {
  auto* counter = reinterpret_cast<PutCounter*>(self);
  // The top bit of an event's code only says that SendEvent made it, so it is masked off; the next
  // byte is the key code.
  if (data->category == XRecordFromServer && data->data_len > 0 && (data->data[0] & 0x7F) == KeyPress) {
    counter->marks.push_back({data->data[1], counter->puts});
  } else if (data->category == XRecordFromClient && data->data_len > 0) {
    if (data->data[0] == X_SendEvent) {
      counter->marks.push_back({PutCounter::kSentEvent, counter->puts});
    } else if (data->data[0] == X_MapWindow) {
      std::uint32_t window = 0;  // in the recorded client's byte order, which is this machine's
      std::memcpy(&window, data->data + 4, sizeof window);
      counter->mapped.push_back(window);
    } else {
      // The ranges asked for in the constructor leave only the two put requests to reach this
      // branch; a new range there needs a test of its own above.
      ++counter->puts;
    }
  }
  XRecordFreeData(data);
}

}  // namespace

// RECORD needs two connections: the data one is taken up by the recording while it runs, and the
// control one makes and stops it.
PutCounter::PutCounter(const std::string& display)
    : control_(XOpenDisplay(display.c_str())), data_(XOpenDisplay(display.c_str())) {
  int shmMajor = 0, event = 0, error = 0, major = 0, minor = 0;
  if (control_ == nullptr || data_ == nullptr || !XRecordQueryVersion(control_, &major, &minor)) {
    return;
  }
  // A server without MIT-SHM takes plain puts alone.
  const bool shm = XQueryExtension(control_, "MIT-SHM", &shmMajor, &event, &error) != 0;
  XRecordRange* ranges[5] = {XRecordAllocRange(), XRecordAllocRange(), XRecordAllocRange(), XRecordAllocRange(),
                             XRecordAllocRange()};
  ranges[0]->core_requests.first = ranges[0]->core_requests.last = X_PutImage;
  ranges[1]->core_requests.first = ranges[1]->core_requests.last = X_MapWindow;
  ranges[2]->core_requests.first = ranges[2]->core_requests.last = X_SendEvent;
  ranges[3]->device_events.first = ranges[3]->device_events.last = KeyPress;
  ranges[4]->ext_requests.ext_major.first = ranges[4]->ext_requests.ext_major.last =
      static_cast<unsigned char>(shmMajor);
  ranges[4]->ext_requests.ext_minor.first = ranges[4]->ext_requests.ext_minor.last = 3;  // X_ShmPutImage
  XRecordClientSpec clients = XRecordAllClients;
  // Without MIT-SHM its major code is 0, so the fifth range is left out, though still freed below.
  context_ = XRecordCreateContext(control_, 0, &clients, 1, ranges, shm ? 5 : 4);
  for (XRecordRange* range : ranges) {
    XFree(range);
  }
  // The server must know the context before the other connection enables it, as requests on two
  // connections have no order between them.
  XSync(control_, False);
  ok_ = context_ != 0 && XRecordEnableContextAsync(data_, context_, Seen, reinterpret_cast<XPointer>(this)) != 0;
}

PutCounter::~PutCounter() {
  if (ok_) {
    // Stopped through the control connection, and before either connection closes.
    XRecordDisableContext(control_, context_);
    XSync(control_, False);
    XRecordFreeContext(control_, context_);
  }
  if (data_ != nullptr) {
    XCloseDisplay(data_);
  }
  if (control_ != nullptr) {
    XCloseDisplay(control_);
  }
}

void PutCounter::Pump() {
  if (ok_) {
    // Handles what has arrived and returns without waiting for more.
    XRecordProcessReplies(data_);
  }
}

}  // namespace test
