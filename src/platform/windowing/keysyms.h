// The modifier keys by the keysyms a keymap puts on them (X11 and
// xkbcommon number keysyms alike): both window systems follow the modifiers
// by what a key means, not by where it sits.
#pragma once

#include <cstdint>

#include "windowing/native_window.h"

namespace windowing {

// The modifier a key with the keysym `sym` holds down while it is (Caps Lock:
// toggles on its press), or 0.
constexpr std::uint8_t ModifierOfKeysym(std::uint32_t sym) {
  switch (sym) {
    case 0xFFE1:  // Shift_L
    case 0xFFE2:  // Shift_R
      return kShift;
    case 0xFFE3:  // Control_L
    case 0xFFE4:  // Control_R
      return kControl;
    case 0xFFE7:  // Meta_L
    case 0xFFE8:  // Meta_R
    case 0xFFE9:  // Alt_L
    case 0xFFEA:  // Alt_R
      return kAlt;
    case 0xFFE5:  // Caps_Lock
      return kCapsLock;
    default:
      return 0;
  }
}

}  // namespace windowing
