// The X11 keyboard: see the header. The one answer the keyboard needs (its
// map) is taken when it has come: keys meanwhile read with the map the
// program has.
#include "x11/keyboard.h"

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cstdlib>
#include <new>

#include "windowing/keysyms.h"
#include "x11/connection.h"

namespace x11 {

namespace {

// How long the server may take to give the keyboard's map.
constexpr auto kKeymapWait = std::chrono::seconds(5);

// The keyboard's map as the server has it: the keysyms of each key code.
struct Keymap {
  xcb_keycode_t first = 0;
  int count = 0;
  int perCode = 0;
  // The server's answer is kept as it came, so that taking a new map needs
  // no memory of its own (with none left, the program must not end).
  xcb_get_keyboard_mapping_reply_t* answer = nullptr;
  const xcb_keysym_t* keysyms = nullptr;
  std::size_t length = 0;
  bool asked = false;  // a request for the map is out
  unsigned int sequence = 0;
  xcb_keycode_t askedFirst = 0;
  int askedCount = 0;
  std::chrono::steady_clock::time_point askedAt{};
};
constinit Keymap* keymap = nullptr;  // made with the first window, freed with the last

// The keys down, by the server's key code.
constinit std::bitset<256> keysDown{};

// Asks for the keyboard's map, unless a request for it is out already: the
// server's changes before its answer are in that answer.
void AskKeymap() {
  if (keymap == nullptr || keymap->asked || Lost()) {
    return;
  }
  const xcb_setup_t* setup = xcb_get_setup(Connection());
  if (setup->max_keycode < setup->min_keycode) {
    return;
  }
  const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
  const xcb_get_keyboard_mapping_cookie_t cookie = xcb_get_keyboard_mapping(Connection(), setup->min_keycode, count);
  keymap->asked = true;
  keymap->sequence = cookie.sequence;
  keymap->askedFirst = setup->min_keycode;
  keymap->askedCount = count;
  keymap->askedAt = std::chrono::steady_clock::now();
  Flush();
}

// What the map puts on `code` in the keyboard group `group` (the first
// group's where that group has nothing on the key).
windowing::KeySyms SymsOf(xcb_keycode_t code, unsigned group) {
  windowing::KeySyms syms;
  if (keymap == nullptr || keymap->perCode == 0 || code < keymap->first || code >= keymap->first + keymap->count) {
    return syms;
  }
  const std::size_t row = static_cast<std::size_t>(code - keymap->first) * static_cast<std::size_t>(keymap->perCode);
  const auto at = [&](unsigned column) -> xcb_keysym_t {
    const std::size_t i = row + column;
    return column < static_cast<unsigned>(keymap->perCode) && i < keymap->length ? keymap->keysyms[i] : 0;
  };
  // A group's keysyms are two columns of the key's row, the first group's
  // the first two.
  const unsigned column = at(2 * group) != 0 ? 2 * group : 0;
  syms.plain = at(column);
  syms.shifted = at(column + 1);
  return syms;
}

// The modifiers after `key`: those the state `state` holds (the modifiers'
// before the event), as this key changes them.
std::uint8_t ModifiersAfter(std::uint16_t state, const windowing::KeyEvent& key) {
  std::uint8_t modifiers = 0;
  modifiers |= (state & XCB_MOD_MASK_SHIFT) != 0 ? windowing::kShift : 0;
  modifiers |= (state & XCB_MOD_MASK_CONTROL) != 0 ? windowing::kControl : 0;
  modifiers |= (state & XCB_MOD_MASK_1) != 0 ? windowing::kAlt : 0;
  modifiers |= (state & XCB_MOD_MASK_LOCK) != 0 ? windowing::kCapsLock : 0;
  const std::uint8_t changed = windowing::ModifierOfKeysym(key.syms.plain);
  if (changed == windowing::kCapsLock) {
    if (key.down && !key.repeat) {
      modifiers ^= windowing::kCapsLock;
    }
  } else if (changed != 0) {
    modifiers = static_cast<std::uint8_t>(key.down ? modifiers | changed : modifiers & ~changed);
  }
  return modifiers;
}

}  // namespace

bool OpenKeyboard() {
  if (keymap != nullptr) {
    return true;
  }
  keymap = new (std::nothrow) Keymap;
  if (keymap == nullptr) {
    return false;
  }
  AskKeymap();
  return true;
}

void CloseKeyboard() {
  if (keymap == nullptr) {
    return;
  }
  if (keymap->asked) {
    ForgetReply(keymap->sequence);
  }
  std::free(keymap->answer);
  delete keymap;
  keymap = nullptr;
}

void MappingChanged(const xcb_mapping_notify_event_t& event) {
  if (event.request == XCB_MAPPING_KEYBOARD) {
    AskKeymap();
  }
}

void TakeKeymap() {
  if (keymap == nullptr || !keymap->asked || !Connected()) {
    return;
  }
  void* answer = nullptr;
  if (!ReplyCame(keymap->sequence, answer)) {
    if (std::chrono::steady_clock::now() - keymap->askedAt >= kKeymapWait) {
      ForgetReply(keymap->sequence);
      keymap->asked = false;
    }
    return;
  }
  keymap->asked = false;
  auto* reply = static_cast<xcb_get_keyboard_mapping_reply_t*>(answer);
  if (reply == nullptr) {
    return;  // refused: the map stays as it was
  }
  std::free(keymap->answer);
  keymap->answer = reply;
  keymap->keysyms = xcb_get_keyboard_mapping_keysyms(reply);
  keymap->length = static_cast<std::size_t>(std::max(xcb_get_keyboard_mapping_keysyms_length(reply), 0));
  keymap->first = keymap->askedFirst;
  keymap->count = keymap->askedCount;
  keymap->perCode = reply->keysyms_per_keycode;
}

bool TranslateKey(const xcb_key_press_event_t& event, bool down, windowing::KeyEvent& key) {
  if (event.detail < 8) {
    return false;
  }
  TakeKeymap();                                               // its answer came before this key, if it came
  key.code = static_cast<std::uint32_t>(event.detail - 8);    // the server's codes are the kernel's, plus 8
  key.syms = SymsOf(event.detail, (event.state >> 13) & 3u);  // the group, as XKB puts it in the state
  key.down = down;
  key.repeat = down && keysDown[event.detail];
  keysDown[event.detail] = down;
  key.modifiers = ModifiersAfter(event.state, key);
  return true;
}

}  // namespace x11
