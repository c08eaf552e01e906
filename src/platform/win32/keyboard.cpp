// Virtual keys and scan codes of the keys SDL reports. The key-message
// parameter carries, as on the platform: the repeat count (bits 0-15), the
// set-1 scan code (16-23), the extended-key flag (24), Alt held (29), the
// key's previous state (30) and the transition (31).
#include "win32/keyboard.h"

#include <SDL.h>

namespace win32 {

namespace {

// Virtual keys of the platform that the program itself does not name.
constexpr WORD VK_SNAPSHOT = 0x2C;
constexpr WORD VK_LWIN = 0x5B;
constexpr WORD VK_RWIN = 0x5C;
constexpr WORD VK_APPS = 0x5D;
constexpr WORD VK_NUMPAD0 = 0x60;
constexpr WORD VK_NUMPAD1 = 0x61;
constexpr WORD VK_NUMPAD2 = 0x62;
constexpr WORD VK_NUMPAD3 = 0x63;
constexpr WORD VK_NUMPAD4 = 0x64;
constexpr WORD VK_NUMPAD5 = 0x65;
constexpr WORD VK_NUMPAD6 = 0x66;
constexpr WORD VK_NUMPAD7 = 0x67;
constexpr WORD VK_NUMPAD8 = 0x68;
constexpr WORD VK_NUMPAD9 = 0x69;
constexpr WORD VK_MULTIPLY = 0x6A;
constexpr WORD VK_ADD = 0x6B;
constexpr WORD VK_SUBTRACT = 0x6D;
constexpr WORD VK_DECIMAL = 0x6E;
constexpr WORD VK_DIVIDE = 0x6F;
constexpr WORD VK_F2 = 0x71;
constexpr WORD VK_F3 = 0x72;
constexpr WORD VK_F5 = 0x74;
constexpr WORD VK_F6 = 0x75;
constexpr WORD VK_F7 = 0x76;
constexpr WORD VK_F8 = 0x77;
constexpr WORD VK_F9 = 0x78;
constexpr WORD VK_F10 = 0x79;
constexpr WORD VK_F11 = 0x7A;
constexpr WORD VK_NUMLOCK = 0x90;
constexpr WORD VK_SCROLL = 0x91;
constexpr WORD VK_OEM_1 = 0xBA;
constexpr WORD VK_OEM_PLUS = 0xBB;
constexpr WORD VK_OEM_COMMA = 0xBC;
constexpr WORD VK_OEM_MINUS = 0xBD;
constexpr WORD VK_OEM_PERIOD = 0xBE;
constexpr WORD VK_OEM_2 = 0xBF;
constexpr WORD VK_OEM_3 = 0xC0;
constexpr WORD VK_OEM_4 = 0xDB;
constexpr WORD VK_OEM_5 = 0xDC;
constexpr WORD VK_OEM_6 = 0xDD;
constexpr WORD VK_OEM_7 = 0xDE;

struct KeyInfo {
  SDL_Scancode scancode;
  std::uint32_t code;  // Linux's input code of the key
  WORD virtualKey;
  BYTE scan;
  bool extended;
};

constexpr KeyInfo kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 1, VK_ESCAPE, 0x01, false},
    {SDL_SCANCODE_1, 2, '1', 0x02, false},
    {SDL_SCANCODE_2, 3, '2', 0x03, false},
    {SDL_SCANCODE_3, 4, '3', 0x04, false},
    {SDL_SCANCODE_4, 5, '4', 0x05, false},
    {SDL_SCANCODE_5, 6, '5', 0x06, false},
    {SDL_SCANCODE_6, 7, '6', 0x07, false},
    {SDL_SCANCODE_7, 8, '7', 0x08, false},
    {SDL_SCANCODE_8, 9, '8', 0x09, false},
    {SDL_SCANCODE_9, 10, '9', 0x0A, false},
    {SDL_SCANCODE_0, 11, '0', 0x0B, false},
    {SDL_SCANCODE_MINUS, 12, VK_OEM_MINUS, 0x0C, false},
    {SDL_SCANCODE_EQUALS, 13, VK_OEM_PLUS, 0x0D, false},
    {SDL_SCANCODE_BACKSPACE, 14, VK_BACK, 0x0E, false},
    {SDL_SCANCODE_TAB, 15, VK_TAB, 0x0F, false},
    {SDL_SCANCODE_Q, 16, 'Q', 0x10, false},
    {SDL_SCANCODE_W, 17, 'W', 0x11, false},
    {SDL_SCANCODE_E, 18, 'E', 0x12, false},
    {SDL_SCANCODE_R, 19, 'R', 0x13, false},
    {SDL_SCANCODE_T, 20, 'T', 0x14, false},
    {SDL_SCANCODE_Y, 21, 'Y', 0x15, false},
    {SDL_SCANCODE_U, 22, 'U', 0x16, false},
    {SDL_SCANCODE_I, 23, 'I', 0x17, false},
    {SDL_SCANCODE_O, 24, 'O', 0x18, false},
    {SDL_SCANCODE_P, 25, 'P', 0x19, false},
    {SDL_SCANCODE_LEFTBRACKET, 26, VK_OEM_4, 0x1A, false},
    {SDL_SCANCODE_RIGHTBRACKET, 27, VK_OEM_6, 0x1B, false},
    {SDL_SCANCODE_RETURN, 28, VK_RETURN, 0x1C, false},
    {SDL_SCANCODE_LCTRL, 29, VK_CONTROL, 0x1D, false},
    {SDL_SCANCODE_A, 30, 'A', 0x1E, false},
    {SDL_SCANCODE_S, 31, 'S', 0x1F, false},
    {SDL_SCANCODE_D, 32, 'D', 0x20, false},
    {SDL_SCANCODE_F, 33, 'F', 0x21, false},
    {SDL_SCANCODE_G, 34, 'G', 0x22, false},
    {SDL_SCANCODE_H, 35, 'H', 0x23, false},
    {SDL_SCANCODE_J, 36, 'J', 0x24, false},
    {SDL_SCANCODE_K, 37, 'K', 0x25, false},
    {SDL_SCANCODE_L, 38, 'L', 0x26, false},
    {SDL_SCANCODE_SEMICOLON, 39, VK_OEM_1, 0x27, false},
    {SDL_SCANCODE_APOSTROPHE, 40, VK_OEM_7, 0x28, false},
    {SDL_SCANCODE_GRAVE, 41, VK_OEM_3, 0x29, false},
    {SDL_SCANCODE_LSHIFT, 42, VK_SHIFT, 0x2A, false},
    {SDL_SCANCODE_BACKSLASH, 43, VK_OEM_5, 0x2B, false},
    {SDL_SCANCODE_Z, 44, 'Z', 0x2C, false},
    {SDL_SCANCODE_X, 45, 'X', 0x2D, false},
    {SDL_SCANCODE_C, 46, 'C', 0x2E, false},
    {SDL_SCANCODE_V, 47, 'V', 0x2F, false},
    {SDL_SCANCODE_B, 48, 'B', 0x30, false},
    {SDL_SCANCODE_N, 49, 'N', 0x31, false},
    {SDL_SCANCODE_M, 50, 'M', 0x32, false},
    {SDL_SCANCODE_COMMA, 51, VK_OEM_COMMA, 0x33, false},
    {SDL_SCANCODE_PERIOD, 52, VK_OEM_PERIOD, 0x34, false},
    {SDL_SCANCODE_SLASH, 53, VK_OEM_2, 0x35, false},
    {SDL_SCANCODE_RSHIFT, 54, VK_SHIFT, 0x36, false},
    {SDL_SCANCODE_KP_MULTIPLY, 55, VK_MULTIPLY, 0x37, false},
    {SDL_SCANCODE_LALT, 56, VK_MENU, 0x38, false},
    {SDL_SCANCODE_SPACE, 57, VK_SPACE, 0x39, false},
    {SDL_SCANCODE_CAPSLOCK, 58, VK_CAPITAL, 0x3A, false},
    {SDL_SCANCODE_F1, 59, VK_F1, 0x3B, false},
    {SDL_SCANCODE_F2, 60, VK_F2, 0x3C, false},
    {SDL_SCANCODE_F3, 61, VK_F3, 0x3D, false},
    {SDL_SCANCODE_F4, 62, VK_F4, 0x3E, false},
    {SDL_SCANCODE_F5, 63, VK_F5, 0x3F, false},
    {SDL_SCANCODE_F6, 64, VK_F6, 0x40, false},
    {SDL_SCANCODE_F7, 65, VK_F7, 0x41, false},
    {SDL_SCANCODE_F8, 66, VK_F8, 0x42, false},
    {SDL_SCANCODE_F9, 67, VK_F9, 0x43, false},
    {SDL_SCANCODE_F10, 68, VK_F10, 0x44, false},
    {SDL_SCANCODE_NUMLOCKCLEAR, 69, VK_NUMLOCK, 0x45, true},
    {SDL_SCANCODE_SCROLLLOCK, 70, VK_SCROLL, 0x46, false},
    {SDL_SCANCODE_KP_7, 71, VK_NUMPAD7, 0x47, false},
    {SDL_SCANCODE_KP_8, 72, VK_NUMPAD8, 0x48, false},
    {SDL_SCANCODE_KP_9, 73, VK_NUMPAD9, 0x49, false},
    {SDL_SCANCODE_KP_MINUS, 74, VK_SUBTRACT, 0x4A, false},
    {SDL_SCANCODE_KP_4, 75, VK_NUMPAD4, 0x4B, false},
    {SDL_SCANCODE_KP_5, 76, VK_NUMPAD5, 0x4C, false},
    {SDL_SCANCODE_KP_6, 77, VK_NUMPAD6, 0x4D, false},
    {SDL_SCANCODE_KP_PLUS, 78, VK_ADD, 0x4E, false},
    {SDL_SCANCODE_KP_1, 79, VK_NUMPAD1, 0x4F, false},
    {SDL_SCANCODE_KP_2, 80, VK_NUMPAD2, 0x50, false},
    {SDL_SCANCODE_KP_3, 81, VK_NUMPAD3, 0x51, false},
    {SDL_SCANCODE_KP_0, 82, VK_NUMPAD0, 0x52, false},
    {SDL_SCANCODE_KP_PERIOD, 83, VK_DECIMAL, 0x53, false},
    {SDL_SCANCODE_F11, 87, VK_F11, 0x57, false},
    {SDL_SCANCODE_F12, 88, VK_F12, 0x58, false},
    {SDL_SCANCODE_KP_ENTER, 96, VK_RETURN, 0x1C, true},
    {SDL_SCANCODE_RCTRL, 97, VK_CONTROL, 0x1D, true},
    {SDL_SCANCODE_KP_DIVIDE, 98, VK_DIVIDE, 0x35, true},
    {SDL_SCANCODE_PRINTSCREEN, 99, VK_SNAPSHOT, 0x37, true},
    {SDL_SCANCODE_RALT, 100, VK_MENU, 0x38, true},
    {SDL_SCANCODE_PAUSE, 119, VK_PAUSE, 0x45, false},
    {SDL_SCANCODE_HOME, 102, VK_HOME, 0x47, true},
    {SDL_SCANCODE_UP, 103, VK_UP, 0x48, true},
    {SDL_SCANCODE_PAGEUP, 104, VK_PRIOR, 0x49, true},
    {SDL_SCANCODE_LEFT, 105, VK_LEFT, 0x4B, true},
    {SDL_SCANCODE_RIGHT, 106, VK_RIGHT, 0x4D, true},
    {SDL_SCANCODE_END, 107, VK_END, 0x4F, true},
    {SDL_SCANCODE_DOWN, 108, VK_DOWN, 0x50, true},
    {SDL_SCANCODE_PAGEDOWN, 109, VK_NEXT, 0x51, true},
    {SDL_SCANCODE_INSERT, 110, VK_INSERT, 0x52, true},
    {SDL_SCANCODE_DELETE, 111, VK_DELETE, 0x53, true},
    {SDL_SCANCODE_LGUI, 125, VK_LWIN, 0x5B, true},
    {SDL_SCANCODE_RGUI, 126, VK_RWIN, 0x5C, true},
    {SDL_SCANCODE_APPLICATION, 127, VK_APPS, 0x5D, true},
};

const KeyInfo* Find(SDL_Scancode scancode) {
  for (const KeyInfo& key : kKeys) {
    if (key.scancode == scancode) {
      return &key;
    }
  }
  return nullptr;
}

const KeyInfo* FindCode(std::uint32_t code) {
  for (const KeyInfo& key : kKeys) {
    if (key.code == code) {
      return &key;
    }
  }
  return nullptr;
}

// The modifiers the last key event of a window system of the layer's own left.
constinit std::uint8_t ownModifiers = 0;
constinit bool ownKeys = false;

// The message and its parameter for `key`; `letter` is the virtual key of
// the letter the layout puts on it, if any.
void Compose(const KeyInfo& key, WPARAM letter, bool down, bool repeat, bool altHeld, UINT& message, WPARAM& virtualKey,
             LPARAM& lParam) {
  // Letters follow the keyboard layout, as the platform's virtual keys do.
  virtualKey = letter != 0 ? letter : key.virtualKey;
  const bool alt = altHeld || key.virtualKey == VK_MENU;
  const bool wasDown = down ? repeat : true;
  const bool sys = alt || key.virtualKey == 0x79;  // F10 is the menu key
  message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);

  auto bits = static_cast<std::uint32_t>(1);
  bits |= static_cast<std::uint32_t>(key.scan) << 16;
  bits |= (key.extended ? 1u : 0u) << 24;
  bits |= (altHeld ? 1u : 0u) << 29;
  bits |= (wasDown ? 1u : 0u) << 30;
  bits |= (down ? 0u : 1u) << 31;
  lParam = static_cast<LPARAM>(static_cast<std::int32_t>(bits));
}

}  // namespace

bool KeyMessage(const SDL_Event& event, UINT& message, WPARAM& virtualKey, LPARAM& lParam) {
  const KeyInfo* key = Find(event.key.keysym.scancode);
  if (key == nullptr) {
    return false;
  }
  const SDL_Keycode sym = event.key.keysym.sym;
  const WPARAM letter = sym >= SDLK_a && sym <= SDLK_z ? static_cast<WPARAM>('A' + (sym - SDLK_a)) : 0;
  Compose(*key, letter, event.type == SDL_KEYDOWN, event.key.repeat != 0, (event.key.keysym.mod & KMOD_ALT) != 0,
          message, virtualKey, lParam);
  return true;
}

bool KeyMessage(const windowing::KeyEvent& event, UINT& message, WPARAM& virtualKey, LPARAM& lParam) {
  ownKeys = true;
  ownModifiers = event.modifiers;
  const KeyInfo* key = FindCode(event.code);
  if (key == nullptr) {
    return false;
  }
  const auto letter = static_cast<WPARAM>(static_cast<unsigned char>(event.letter));
  Compose(*key, letter, event.down, event.repeat, (event.modifiers & windowing::kAlt) != 0, message, virtualKey,
          lParam);
  return true;
}

unsigned CharacterOf(WPARAM virtualKey) {
  bool shift = (ownModifiers & windowing::kShift) != 0;
  bool ctrl = (ownModifiers & windowing::kControl) != 0;
  bool caps = (ownModifiers & windowing::kCapsLock) != 0;
  if (!ownKeys) {
    const SDL_Keymod mod = SDL_GetModState();
    shift = (mod & KMOD_SHIFT) != 0;
    ctrl = (mod & KMOD_CTRL) != 0;
    caps = (mod & KMOD_CAPS) != 0;
  }
  if (virtualKey >= 'A' && virtualKey <= 'Z') {
    if (ctrl) {
      return static_cast<unsigned>(virtualKey - 'A' + 1);
    }
    return static_cast<unsigned>(shift != caps ? virtualKey : virtualKey - 'A' + 'a');
  }
  if (ctrl) {
    return virtualKey == VK_BACK ? 0x7F : 0;
  }
  if (virtualKey >= '0' && virtualKey <= '9') {
    return shift ? static_cast<unsigned char>(")!@#$%^&*("[virtualKey - '0']) : static_cast<unsigned>(virtualKey);
  }
  if (virtualKey >= 0x60 && virtualKey <= 0x69) {
    return static_cast<unsigned>('0' + (virtualKey - 0x60));
  }
  struct Pair {
    WPARAM key;
    char plain, shifted;
  };
  constexpr Pair kPairs[] = {
      {VK_SPACE, ' ', ' '},    {VK_RETURN, '\r', '\r'}, {VK_BACK, '\b', '\b'}, {VK_TAB, '\t', '\t'},
      {VK_ESCAPE, 0x1B, 0x1B}, {0xBA, ';', ':'},        {0xBB, '=', '+'},      {0xBC, ',', '<'},
      {0xBD, '-', '_'},        {0xBE, '.', '>'},        {0xBF, '/', '?'},      {0xC0, '`', '~'},
      {0xDB, '[', '{'},        {0xDC, '\\', '|'},       {0xDD, ']', '}'},      {0xDE, '\'', '"'},
      {0x6A, '*', '*'},        {0x6B, '+', '+'},        {0x6D, '-', '-'},      {0x6E, '.', '.'},
      {0x6F, '/', '/'},
  };
  for (const Pair& p : kPairs) {
    if (p.key == virtualKey) {
      return static_cast<unsigned char>(shift ? p.shifted : p.plain);
    }
  }
  return 0;
}

}  // namespace win32
