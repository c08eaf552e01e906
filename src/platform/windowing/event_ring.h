// The events a window system has read and the window layer has not yet
// taken, oldest first. Beyond its room, new events are dropped (a flood of
// keys: the platform's own queue holds fewer).
#pragma once

#include <array>
#include <cstddef>

#include "windowing/native_window.h"

namespace windowing {

class EventRing {
 public:
  void Push(const Event& event) {
    if (count_ < kRoom) {
      events_[(head_ + count_) % kRoom] = event;
      ++count_;
    }
  }
  void Push(EventKind kind, NativeWindow& window) {
    Event event;
    event.kind = kind;
    event.window = &window;
    Push(event);
  }
  bool Pop(Event& event) {
    if (count_ == 0) {
      return false;
    }
    event = events_[head_];
    head_ = (head_ + 1) % kRoom;
    --count_;
    return true;
  }
  // Forgets the events of a window that goes.
  void Forget(const NativeWindow* window) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count_; ++i) {
      const Event& e = events_[(head_ + i) % kRoom];
      if (e.window != window) {
        events_[(head_ + kept++) % kRoom] = e;
      }
    }
    count_ = kept;
  }

 private:
  static constexpr std::size_t kRoom = 16384;
  std::array<Event, kRoom> events_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

// The window's client area is `width` x `height` from now on: true, with the
// event that says so in `events`, where that is a change.
inline bool TakeSize(NativeWindow& window, int width, int height, EventRing& events) {
  if (width == window.width && height == window.height) {
    return false;
  }
  window.width = width;
  window.height = height;
  Event event;
  event.kind = EventKind::Resized;
  event.window = &window;
  event.width = width;
  event.height = height;
  events.Push(event);
  return true;
}

}  // namespace windowing
