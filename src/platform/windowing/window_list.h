// The windows a window system has made: a place for each of the most
// windows the program may have, kept by the system for as long as the
// window lives.
#pragma once

#include <algorithm>
#include <array>

#include "windowing/native_window.h"

namespace windowing {

template <class W>
class WindowList {
 public:
  // Whether one more window may be made.
  bool HasRoom() const { return std::find(slots_.begin(), slots_.end(), nullptr) != slots_.end(); }
  // Takes `window` in; the caller asked HasRoom first.
  void Add(W* window) {
    const auto slot = std::find(slots_.begin(), slots_.end(), nullptr);
    if (slot != slots_.end()) {
      *slot = window;
    }
  }
  // Lets `window` go (it is being destroyed).
  void Remove(const W* window) {
    for (W*& slot : slots_) {
      if (slot == window) {
        slot = nullptr;
      }
    }
  }
  bool Empty() const {
    return std::all_of(slots_.begin(), slots_.end(), [](const W* w) { return w == nullptr; });
  }
  // The window that `matches`, or null.
  template <class Test>
  W* Find(Test matches) const {
    for (W* w : slots_) {
      if (w != nullptr && matches(*w)) {
        return w;
      }
    }
    return nullptr;
  }
  // Calls `f` with every window.
  template <class F>
  void ForEach(F f) const {
    for (W* w : slots_) {
      if (w != nullptr) {
        f(*w);
      }
    }
  }

 private:
  std::array<W*, kMostWindows> slots_{};
};

}  // namespace windowing
