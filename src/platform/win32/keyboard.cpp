// Virtual keys from what the keymap puts on a key, as a keyboard layout makes
// them: the keysym first (Escape, letters, digits, function, editing and
// keypad keys), the key's place only where its keysyms have no virtual key.
// The scan code is the physical key's, by its Linux input code. The
// key-message parameter carries, as on the platform: the repeat count (bits
// 0-15), the set-1 scan code (16-23), the extended-key flag (24), Alt held
// (29), the key's previous state (30) and the transition (31).
#include "win32/keyboard.h"

#include <cstdint>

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
constexpr WORD VK_OEM_102 = 0xE2;
constexpr WORD VK_CANCEL = 0x03;
constexpr WORD VK_CLEAR = 0x0C;
constexpr WORD VK_EXECUTE = 0x2B;
constexpr WORD VK_HELP = 0x2F;
constexpr WORD VK_SEPARATOR = 0x6C;

// One physical key. The scan code and the extended flag go into the message parameter as they
// stand, while the virtual key gives way to the layout's letter when the event brings one.
struct KeyInfo {
  std::uint32_t code;  // Linux's input code of the key
  WORD virtualKey;
  BYTE scan;
  // Tells apart keys that share a scan code: 28 and 96 are both VK_RETURN with scan 0x1C, and only
  // the keypad's is extended.
  bool extended;
};

constexpr KeyInfo kKeys[] = {
    {1, VK_ESCAPE, 0x01, false},     {2, '1', 0x02, false},
    {3, '2', 0x03, false},           {4, '3', 0x04, false},
    {5, '4', 0x05, false},           {6, '5', 0x06, false},
    {7, '6', 0x07, false},           {8, '7', 0x08, false},
    {9, '8', 0x09, false},           {10, '9', 0x0A, false},
    {11, '0', 0x0B, false},          {12, VK_OEM_MINUS, 0x0C, false},
    {13, VK_OEM_PLUS, 0x0D, false},  {14, VK_BACK, 0x0E, false},
    {15, VK_TAB, 0x0F, false},       {16, 'Q', 0x10, false},
    {17, 'W', 0x11, false},          {18, 'E', 0x12, false},
    {19, 'R', 0x13, false},          {20, 'T', 0x14, false},
    {21, 'Y', 0x15, false},          {22, 'U', 0x16, false},
    {23, 'I', 0x17, false},          {24, 'O', 0x18, false},
    {25, 'P', 0x19, false},          {26, VK_OEM_4, 0x1A, false},
    {27, VK_OEM_6, 0x1B, false},     {28, VK_RETURN, 0x1C, false},
    {29, VK_CONTROL, 0x1D, false},   {30, 'A', 0x1E, false},
    {31, 'S', 0x1F, false},          {32, 'D', 0x20, false},
    {33, 'F', 0x21, false},          {34, 'G', 0x22, false},
    {35, 'H', 0x23, false},          {36, 'J', 0x24, false},
    {37, 'K', 0x25, false},          {38, 'L', 0x26, false},
    {39, VK_OEM_1, 0x27, false},     {40, VK_OEM_7, 0x28, false},
    {41, VK_OEM_3, 0x29, false},     {42, VK_SHIFT, 0x2A, false},
    {43, VK_OEM_5, 0x2B, false},     {44, 'Z', 0x2C, false},
    {45, 'X', 0x2D, false},          {46, 'C', 0x2E, false},
    {47, 'V', 0x2F, false},          {48, 'B', 0x30, false},
    {49, 'N', 0x31, false},          {50, 'M', 0x32, false},
    {51, VK_OEM_COMMA, 0x33, false}, {52, VK_OEM_PERIOD, 0x34, false},
    {53, VK_OEM_2, 0x35, false},     {54, VK_SHIFT, 0x36, false},
    {55, VK_MULTIPLY, 0x37, false},  {56, VK_MENU, 0x38, false},
    {57, VK_SPACE, 0x39, false},     {58, VK_CAPITAL, 0x3A, false},
    {59, VK_F1, 0x3B, false},        {60, VK_F2, 0x3C, false},
    {61, VK_F3, 0x3D, false},        {62, VK_F4, 0x3E, false},
    {63, VK_F5, 0x3F, false},        {64, VK_F6, 0x40, false},
    {65, VK_F7, 0x41, false},        {66, VK_F8, 0x42, false},
    {67, VK_F9, 0x43, false},        {68, VK_F10, 0x44, false},
    {69, VK_NUMLOCK, 0x45, true},    {70, VK_SCROLL, 0x46, false},
    {71, VK_NUMPAD7, 0x47, false},   {72, VK_NUMPAD8, 0x48, false},
    {73, VK_NUMPAD9, 0x49, false},   {74, VK_SUBTRACT, 0x4A, false},
    {75, VK_NUMPAD4, 0x4B, false},   {76, VK_NUMPAD5, 0x4C, false},
    {77, VK_NUMPAD6, 0x4D, false},   {78, VK_ADD, 0x4E, false},
    {79, VK_NUMPAD1, 0x4F, false},   {80, VK_NUMPAD2, 0x50, false},
    {81, VK_NUMPAD3, 0x51, false},   {82, VK_NUMPAD0, 0x52, false},
    {83, VK_DECIMAL, 0x53, false},   {87, VK_F11, 0x57, false},
    {88, VK_F12, 0x58, false},       {96, VK_RETURN, 0x1C, true},
    {97, VK_CONTROL, 0x1D, true},    {98, VK_DIVIDE, 0x35, true},
    {99, VK_SNAPSHOT, 0x37, true},   {100, VK_MENU, 0x38, true},
    {119, VK_PAUSE, 0x45, false},    {102, VK_HOME, 0x47, true},
    {103, VK_UP, 0x48, true},        {104, VK_PRIOR, 0x49, true},
    {105, VK_LEFT, 0x4B, true},      {106, VK_RIGHT, 0x4D, true},
    {107, VK_END, 0x4F, true},       {108, VK_DOWN, 0x50, true},
    {109, VK_NEXT, 0x51, true},      {110, VK_INSERT, 0x52, true},
    {111, VK_DELETE, 0x53, true},    {125, VK_LWIN, 0x5B, true},
    {126, VK_RWIN, 0x5C, true},      {127, VK_APPS, 0x5D, true},
    {86, VK_OEM_102, 0x56, false},
};

// The virtual key of the keysym `sym`, or 0. Punctuation follows the US
// layout's keys by their unshifted keysym (and '+', which is VK_OEM_PLUS on
// every layout); keysyms of other scripts have none, and their keys keep
// the virtual key of their place.
WORD VirtualKeyOfKeysym(std::uint32_t sym) {
  if (sym >= 'a' && sym <= 'z') {
    return static_cast<WORD>(sym - 'a' + 'A');
  }
  if ((sym >= 'A' && sym <= 'Z') || (sym >= '0' && sym <= '9')) {
    return static_cast<WORD>(sym);
  }
  if (sym >= 0xFFBE && sym <= 0xFFD5) {  // F1 to F24
    return static_cast<WORD>(VK_F1 + (sym - 0xFFBE));
  }
  if (sym >= 0xFFB0 && sym <= 0xFFB9) {  // KP_0 to KP_9
    return static_cast<WORD>(VK_NUMPAD0 + (sym - 0xFFB0));
  }
  struct Named {
    std::uint32_t sym;
    WORD virtualKey;
  };
  constexpr Named kNamed[] = {
      {0x20, VK_SPACE},        // space
      {0x27, VK_OEM_7},        // apostrophe
      {0x2B, VK_OEM_PLUS},     // plus
      {0x2C, VK_OEM_COMMA},    // comma
      {0x2D, VK_OEM_MINUS},    // minus
      {0x2E, VK_OEM_PERIOD},   // period
      {0x2F, VK_OEM_2},        // slash
      {0x3B, VK_OEM_1},        // semicolon
      {0x3D, VK_OEM_PLUS},     // equal
      {0x5B, VK_OEM_4},        // bracketleft
      {0x5C, VK_OEM_5},        // backslash
      {0x5D, VK_OEM_6},        // bracketright
      {0x60, VK_OEM_3},        // grave
      {0xFE03, VK_MENU},       // ISO_Level3_Shift (AltGr)
      {0xFE20, VK_TAB},        // ISO_Left_Tab (Shift+Tab)
      {0xFF08, VK_BACK},       // BackSpace
      {0xFF09, VK_TAB},        // Tab
      {0xFF0B, VK_CLEAR},      // Clear
      {0xFF0D, VK_RETURN},     // Return
      {0xFF13, VK_PAUSE},      // Pause
      {0xFF14, VK_SCROLL},     // Scroll_Lock
      {0xFF15, VK_SNAPSHOT},   // Sys_Req
      {0xFF1B, VK_ESCAPE},     // Escape
      {0xFF50, VK_HOME},       // Home
      {0xFF51, VK_LEFT},       // Left
      {0xFF52, VK_UP},         // Up
      {0xFF53, VK_RIGHT},      // Right
      {0xFF54, VK_DOWN},       // Down
      {0xFF55, VK_PRIOR},      // Prior (Page Up)
      {0xFF56, VK_NEXT},       // Next (Page Down)
      {0xFF57, VK_END},        // End
      {0xFF58, VK_CLEAR},      // Begin
      {0xFF61, VK_SNAPSHOT},   // Print
      {0xFF62, VK_EXECUTE},    // Execute
      {0xFF63, VK_INSERT},     // Insert
      {0xFF67, VK_APPS},       // Menu
      {0xFF6A, VK_HELP},       // Help
      {0xFF6B, VK_CANCEL},     // Break
      {0xFF7F, VK_NUMLOCK},    // Num_Lock
      {0xFF80, VK_SPACE},      // KP_Space
      {0xFF89, VK_TAB},        // KP_Tab
      {0xFF8D, VK_RETURN},     // KP_Enter
      {0xFF95, VK_HOME},       // KP_Home
      {0xFF96, VK_LEFT},       // KP_Left
      {0xFF97, VK_UP},         // KP_Up
      {0xFF98, VK_RIGHT},      // KP_Right
      {0xFF99, VK_DOWN},       // KP_Down
      {0xFF9A, VK_PRIOR},      // KP_Prior
      {0xFF9B, VK_NEXT},       // KP_Next
      {0xFF9C, VK_END},        // KP_End
      {0xFF9D, VK_CLEAR},      // KP_Begin
      {0xFF9E, VK_INSERT},     // KP_Insert
      {0xFF9F, VK_DELETE},     // KP_Delete
      {0xFFAA, VK_MULTIPLY},   // KP_Multiply
      {0xFFAB, VK_ADD},        // KP_Add
      {0xFFAC, VK_SEPARATOR},  // KP_Separator
      {0xFFAD, VK_SUBTRACT},   // KP_Subtract
      {0xFFAE, VK_DECIMAL},    // KP_Decimal
      {0xFFAF, VK_DIVIDE},     // KP_Divide
      {0xFFE1, VK_SHIFT},      // Shift_L
      {0xFFE2, VK_SHIFT},      // Shift_R
      {0xFFE3, VK_CONTROL},    // Control_L
      {0xFFE4, VK_CONTROL},    // Control_R
      {0xFFE5, VK_CAPITAL},    // Caps_Lock
      {0xFFE6, VK_CAPITAL},    // Shift_Lock
      {0xFFE7, VK_MENU},       // Meta_L
      {0xFFE8, VK_MENU},       // Meta_R
      {0xFFE9, VK_MENU},       // Alt_L
      {0xFFEA, VK_MENU},       // Alt_R
      {0xFFEB, VK_LWIN},       // Super_L
      {0xFFEC, VK_RWIN},       // Super_R
      {0xFFFF, VK_DELETE},     // Delete
  };
  for (const Named& n : kNamed) {
    if (n.sym == sym) {
      return n.virtualKey;
    }
  }
  return 0;
}

// True for the keysyms of the keypad's digits and decimal point, which a
// keypad key has at its NumLock level.
bool KeypadDigit(std::uint32_t sym) { return (sym >= 0xFFB0 && sym <= 0xFFB9) || sym == 0xFFAE || sym == 0xFFAC; }

// The virtual key of a key the keymap gives `syms`: its unshifted keysym's
// (a keypad key's digit, whatever NumLock says), else its shifted one's
// (the digits of a layout that puts punctuation first), else 0.
WORD VirtualKeyOf(const windowing::KeySyms& syms) {
  if (KeypadDigit(syms.shifted)) {
    return VirtualKeyOfKeysym(syms.shifted);
  }
  if (const WORD plain = VirtualKeyOfKeysym(syms.plain); plain != 0) {
    return plain;
  }
  return VirtualKeyOfKeysym(syms.shifted);
}

// The result points into the constant table and so stays valid; null means a code with no row,
// such as 84.
const KeyInfo* FindCode(std::uint32_t code) {
  for (const KeyInfo& key : kKeys) {
    if (key.code == code) {
      return &key;
    }
  }
  return nullptr;
}

// The modifiers of the key message taken last.
constinit std::uint8_t modifiersNow = 0;

// The message and its parameter for a key the keymap makes `mapped` (0:
// none), whose physical key is `key` (null: one the table lacks, scan code 0).
void Compose(const KeyInfo* key, WORD mapped, bool down, bool repeat, bool altHeld, UINT& message, WPARAM& virtualKey,
             LPARAM& lParam) {
  virtualKey = mapped != 0 ? mapped : key->virtualKey;
  const bool alt = altHeld || virtualKey == VK_MENU;
  const bool wasDown = down ? repeat : true;
  const bool sys = alt || virtualKey == VK_F10;  // F10 is the menu key
  message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);

  auto bits = static_cast<std::uint32_t>(1);
  bits |= static_cast<std::uint32_t>(key != nullptr ? key->scan : 0) << 16;
  bits |= (key != nullptr && key->extended ? 1u : 0u) << 24;
  bits |= (altHeld ? 1u : 0u) << 29;
  bits |= (wasDown ? 1u : 0u) << 30;
  bits |= (down ? 0u : 1u) << 31;
  lParam = static_cast<LPARAM>(static_cast<std::int32_t>(bits));
}

}  // namespace

bool KeyMessage(const windowing::KeyEvent& event, UINT& message, WPARAM& virtualKey, LPARAM& lParam) {
  const KeyInfo* key = FindCode(event.code);
  const WORD mapped = VirtualKeyOf(event.syms);
  if (key == nullptr && mapped == 0) {
    return false;
  }
  Compose(key, mapped, event.down, event.repeat, (event.modifiers & windowing::kAlt) != 0, message, virtualKey, lParam);
  return true;
}

void TakeKeyState(std::uint8_t modifiers) { modifiersNow = modifiers; }

unsigned CharacterOf(WPARAM virtualKey) {
  const bool shift = (modifiersNow & windowing::kShift) != 0;
  const bool ctrl = (modifiersNow & windowing::kControl) != 0;
  const bool caps = (modifiersNow & windowing::kCapsLock) != 0;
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
  if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9) {
    return static_cast<unsigned>('0' + (virtualKey - VK_NUMPAD0));
  }
  struct Pair {
    WPARAM key;
    char plain, shifted;
  };
  constexpr Pair kPairs[] = {
      {VK_SPACE, ' ', ' '},     {VK_RETURN, '\r', '\r'},   {VK_BACK, '\b', '\b'},   {VK_TAB, '\t', '\t'},
      {VK_ESCAPE, 0x1B, 0x1B},  {VK_OEM_1, ';', ':'},      {VK_OEM_PLUS, '=', '+'}, {VK_OEM_COMMA, ',', '<'},
      {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},    {VK_OEM_3, '`', '~'},
      {VK_OEM_4, '[', '{'},     {VK_OEM_5, '\\', '|'},     {VK_OEM_6, ']', '}'},    {VK_OEM_7, '\'', '"'},
      {VK_MULTIPLY, '*', '*'},  {VK_ADD, '+', '+'},        {VK_SUBTRACT, '-', '-'}, {VK_DECIMAL, '.', '.'},
      {VK_DIVIDE, '/', '/'},
  };
  for (const Pair& p : kPairs) {
    if (p.key == virtualKey) {
      return static_cast<unsigned char>(shift ? p.shifted : p.plain);
    }
  }
  return 0;
}

}  // namespace win32
