// The seat's keyboard on Wayland: see the header.
#include "wayland/keyboard.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <bitset>
#include <cstdarg>
#include <cstdint>
#include <new>

#include "wayland/connection.h"
#include "wayland/window.h"
#include "windowing/event_ring.h"
#include "windowing/keysyms.h"

namespace wayland {

namespace {

// xkbcommon numbers a key by its Linux code plus 8 (X11's numbering).
constexpr xkb_keycode_t kXkbKeyOffset = 8;

// The modifiers a key event carries, by the names the keymap gives them.
struct Modifier {
  const char* name;
  std::uint8_t bit;
};
constexpr Modifier kModifiers[] = {
    {XKB_MOD_NAME_SHIFT, windowing::kShift},
    {XKB_MOD_NAME_CTRL, windowing::kControl},
    {XKB_MOD_NAME_ALT, windowing::kAlt},
    {XKB_MOD_NAME_CAPS, windowing::kCapsLock},
};

// The seat's keyboard, its keymap and the modifiers it reports.
struct Keyboard {
  wl_keyboard* keyboard = nullptr;
  xkb_context* context = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* state = nullptr;
  windowing::NativeWindow* focus = nullptr;
  std::bitset<KEY_CNT> down{};  // by Linux code
};
constinit Keyboard* keyboard = nullptr;  // made with the first window, freed with the connection

extern "C" void SilentXkb(xkb_context*, xkb_log_level, const char*, va_list) {}

void Keymap(void*, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
  // The size is the compositor's word: a file shorter than it would fault
  // when its missing end is read.
  struct stat file = {};
  const bool whole = fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_size >= static_cast<off_t>(size);
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && keyboard->context != nullptr && size > 0 && whole) {
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (text != MAP_FAILED) {
      // The keymap is text, its last byte the terminating zero.
      xkb_keymap* keymap = xkb_keymap_new_from_buffer(keyboard->context, static_cast<const char*>(text), size - 1,
                                                      XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
      munmap(text, size);
      if (keymap != nullptr) {
        xkb_state_unref(keyboard->state);
        xkb_keymap_unref(keyboard->keymap);
        keyboard->keymap = keymap;
        keyboard->state = xkb_state_new(keymap);
      }
    }
  }
  close(fd);
}

void Enter(void*, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*) {
  keyboard->focus = WindowOf(surface);
  if (keyboard->focus != nullptr) {
    Events().Push(windowing::EventKind::FocusGained, *keyboard->focus);
  }
}

void Leave(void*, wl_keyboard*, std::uint32_t, wl_surface* surface) {
  if (windowing::NativeWindow* w = WindowOf(surface); w != nullptr) {
    Events().Push(windowing::EventKind::FocusLost, *w);
  }
  keyboard->focus = nullptr;
  keyboard->down.reset();
}

std::uint8_t ModifiersNow() {
  xkb_state* state = keyboard->state;
  if (state == nullptr) {
    return 0;
  }
  std::uint8_t modifiers = 0;
  for (const Modifier& m : kModifiers) {
    if (xkb_state_mod_name_is_active(state, m.name, XKB_STATE_MODS_EFFECTIVE) > 0) {
      modifiers |= m.bit;
    }
  }
  return modifiers;
}

// What the keymap puts on `code` at the first two levels of the layout in
// use.
windowing::KeySyms SymsOf(std::uint32_t code) {
  windowing::KeySyms syms;
  if (keyboard->keymap == nullptr) {
    return syms;
  }
  const xkb_keycode_t key = code + kXkbKeyOffset;
  const xkb_layout_index_t layout = keyboard->state != nullptr ? xkb_state_key_get_layout(keyboard->state, key) : 0;
  const auto level = [&](xkb_level_index_t index) -> std::uint32_t {
    const xkb_keysym_t* found = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(keyboard->keymap, key, layout == XKB_LAYOUT_INVALID ? 0 : layout,
                                                       index, &found);
    return count == 1 ? found[0] : 0;
  };
  syms.plain = level(0);
  syms.shifted = level(1);
  return syms;
}

void Key(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t code, std::uint32_t state) {
  if (keyboard->focus == nullptr) {
    return;
  }
  windowing::Event event;
  event.kind = windowing::EventKind::Key;
  event.window = keyboard->focus;
  windowing::KeyEvent& key = event.key;
  key.code = code;
  key.down = state == WL_KEYBOARD_KEY_STATE_PRESSED;
  key.syms = SymsOf(code);
  if (code < keyboard->down.size()) {
    key.repeat = key.down && keyboard->down[code];
    keyboard->down[code] = key.down;
  }
  // The compositor's modifiers event follows a modifier key's own event:
  // the modifiers after it are this key's change on those before.
  std::uint8_t modifiers = ModifiersNow();
  const std::uint8_t changed = windowing::ModifierOfKeysym(key.syms.plain);
  if (changed != 0 && changed != windowing::kCapsLock) {
    modifiers = static_cast<std::uint8_t>(key.down ? modifiers | changed : modifiers & ~changed);
  }
  key.modifiers = modifiers;
  Events().Push(event);
}

// The compositor's `group` is the layout in effect: xkbcommon's locked
// one, with none depressed or latched.
void Modifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked,
               std::uint32_t group) {
  if (keyboard->state != nullptr) {
    xkb_state_update_mask(keyboard->state, depressed, latched, locked, 0, 0, group);
  }
}

// The platform repeats nothing itself: the compositor's rate is not needed.
void RepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

constexpr wl_keyboard_listener kKeyboardListener{Keymap, Enter, Leave, Key, Modifiers, RepeatInfo};

}  // namespace

bool OpenKeyboard() {
  if (keyboard != nullptr) {
    return true;
  }
  keyboard = new (std::nothrow) Keyboard;
  if (keyboard == nullptr) {
    return false;
  }
  keyboard->context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
  if (keyboard->context != nullptr) {
    xkb_context_set_log_fn(keyboard->context, SilentXkb);  // its words are not the program's
  }
  return true;
}

void FollowSeat() {
  if (keyboard == nullptr) {
    return;
  }
  const bool has = Seat() != nullptr && (SeatCapabilities() & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
  if (has && keyboard->keyboard == nullptr) {
    keyboard->keyboard = wl_seat_get_keyboard(Seat());
    wl_keyboard_add_listener(keyboard->keyboard, &kKeyboardListener, nullptr);
  } else if (!has && keyboard->keyboard != nullptr) {
    wl_keyboard_destroy(keyboard->keyboard);
    keyboard->keyboard = nullptr;
    keyboard->focus = nullptr;
  }
}

void ForgetFocus(const windowing::NativeWindow* window) {
  if (keyboard != nullptr && keyboard->focus == window) {
    keyboard->focus = nullptr;
  }
}

void CloseKeyboard() {
  if (keyboard == nullptr) {
    return;
  }
  if (keyboard->keyboard != nullptr) {
    wl_keyboard_destroy(keyboard->keyboard);
  }
  xkb_state_unref(keyboard->state);
  xkb_keymap_unref(keyboard->keymap);
  xkb_context_unref(keyboard->context);
  delete keyboard;
  keyboard = nullptr;
}

}  // namespace wayland
