// The translation tables from curses input to PC key pairs: scan codes of the US keyboard
// for the characters, the function-key codes of curses, and the sequences terminals send.
#include "platform/ncurses_keys.h"

#include <curses.h>

#include <array>

#include "platform/cp437.h"

namespace vexa::platform {
namespace {

// Scan codes of the punctuation keys of the US layout, shifted and unshifted.
struct CharScan {
  char ch;
  std::uint8_t scan;
};
constexpr std::array kPunctuationScans{
    CharScan{'!', 0x02}, CharScan{'@', 0x03}, CharScan{'#', 0x04}, CharScan{'$', 0x05},
    CharScan{'%', 0x06}, CharScan{'^', 0x07}, CharScan{'&', 0x08}, CharScan{'*', 0x09},
    CharScan{'(', 0x0A}, CharScan{')', 0x0B}, CharScan{'-', 0x0C}, CharScan{'_', 0x0C},
    CharScan{'=', 0x0D}, CharScan{'+', 0x0D}, CharScan{'[', 0x1A}, CharScan{'{', 0x1A},
    CharScan{']', 0x1B}, CharScan{'}', 0x1B}, CharScan{';', 0x27}, CharScan{':', 0x27},
    CharScan{'\'', 0x28}, CharScan{'"', 0x28}, CharScan{'`', 0x29}, CharScan{'~', 0x29},
    CharScan{'\\', 0x2B}, CharScan{'|', 0x2B}, CharScan{',', 0x33}, CharScan{'<', 0x33},
    CharScan{'.', 0x34}, CharScan{'>', 0x34}, CharScan{'/', 0x35}, CharScan{'?', 0x35},
    CharScan{' ', keys::kScanSpace},
};

// Control characters that are keys of their own rather than Ctrl+letter.
struct ControlKey {
  std::uint32_t code;
  keys::KeyPress key;
};
constexpr std::array kControlKeys{
    ControlKey{0x08, {keys::kBackspace, keys::kScanBackspace}},
    ControlKey{0x7F, {keys::kBackspace, keys::kScanBackspace}},
    ControlKey{0x09, {keys::kTab, keys::kScanTab}},
    ControlKey{0x0D, {keys::kEnter, keys::kScanEnter}},
    ControlKey{0x0A, {keys::kEnter, keys::kScanEnter}},
    ControlKey{0x1B, {keys::kEscape, keys::kScanEscape}},
    ControlKey{0x1C, {0x1C, 0x2B}},  // Ctrl+backslash
    ControlKey{0x1D, {0x1D, 0x1B}},  // Ctrl+]
    ControlKey{0x1E, {0x1E, 0x07}},  // Ctrl+^
    ControlKey{0x1F, {0x1F, 0x0C}},  // Ctrl+_
};

// Function-key codes of curses and the PC scan codes they stand for.
struct CodeScan {
  int code;
  keys::KeyPress key;
};
constexpr std::array kKeyCodes{
    CodeScan{KEY_UP, {0, keys::kUp}},         CodeScan{KEY_DOWN, {0, keys::kDown}},
    CodeScan{KEY_LEFT, {0, keys::kLeft}},     CodeScan{KEY_RIGHT, {0, keys::kRight}},
    CodeScan{KEY_HOME, {0, keys::kHome}},     CodeScan{KEY_END, {0, keys::kEnd}},
    CodeScan{KEY_PPAGE, {0, keys::kPgUp}},    CodeScan{KEY_NPAGE, {0, keys::kPgDn}},
    CodeScan{KEY_IC, {0, keys::kIns}},        CodeScan{KEY_DC, {0, keys::kDel}},
    CodeScan{KEY_FIND, {0, keys::kHome}},     CodeScan{KEY_SELECT, {0, keys::kEnd}},
    CodeScan{KEY_A1, {0, keys::kHome}},       CodeScan{KEY_A3, {0, keys::kPgUp}},
    CodeScan{KEY_C1, {0, keys::kEnd}},        CodeScan{KEY_C3, {0, keys::kPgDn}},
    CodeScan{KEY_F(1), {0, keys::kF1}},       CodeScan{KEY_F(2), {0, keys::kF2}},
    CodeScan{KEY_F(3), {0, keys::kF3}},       CodeScan{KEY_F(4), {0, keys::kF4}},
    CodeScan{KEY_F(5), {0, keys::kF5}},       CodeScan{KEY_F(6), {0, keys::kF6}},
    CodeScan{KEY_F(7), {0, keys::kF7}},       CodeScan{KEY_F(8), {0, keys::kF8}},
    CodeScan{KEY_F(9), {0, keys::kF9}},       CodeScan{KEY_F(10), {0, keys::kF10}},
    CodeScan{KEY_ENTER, {keys::kEnter, keys::kScanEnter}},
    CodeScan{KEY_BACKSPACE, {keys::kBackspace, keys::kScanBackspace}},
    CodeScan{KEY_BTAB, {0, keys::kScanTab}},  // Shift+Tab
};

// Key capabilities of terminfo and the curses key codes they stand for.
constexpr std::array kCapabilityCodes{
    KeyCapability{"kcuu1", KEY_UP},    KeyCapability{"kcud1", KEY_DOWN},     KeyCapability{"kcub1", KEY_LEFT},
    KeyCapability{"kcuf1", KEY_RIGHT}, KeyCapability{"khome", KEY_HOME},     KeyCapability{"kend", KEY_END},
    KeyCapability{"kpp", KEY_PPAGE},   KeyCapability{"knp", KEY_NPAGE},      KeyCapability{"kich1", KEY_IC},
    KeyCapability{"kdch1", KEY_DC},    KeyCapability{"kfnd", KEY_FIND},      KeyCapability{"kslt", KEY_SELECT},
    KeyCapability{"ka1", KEY_A1},      KeyCapability{"ka3", KEY_A3},         KeyCapability{"kc1", KEY_C1},
    KeyCapability{"kc3", KEY_C3},      KeyCapability{"kf1", KEY_F(1)},       KeyCapability{"kf2", KEY_F(2)},
    KeyCapability{"kf3", KEY_F(3)},    KeyCapability{"kf4", KEY_F(4)},       KeyCapability{"kf5", KEY_F(5)},
    KeyCapability{"kf6", KEY_F(6)},    KeyCapability{"kf7", KEY_F(7)},       KeyCapability{"kf8", KEY_F(8)},
    KeyCapability{"kf9", KEY_F(9)},    KeyCapability{"kf10", KEY_F(10)},     KeyCapability{"kent", KEY_ENTER},
    KeyCapability{"kbs", KEY_BACKSPACE}, KeyCapability{"kcbt", KEY_BTAB},
};
// The code of every other key: above KEY_MAX, below the sequences' codes, known to no table.
constexpr int kOtherKeyCode = KEY_MAX + 1;

constexpr keys::KeyPress Scan(std::uint8_t scan) { return {0, scan}; }
constexpr keys::KeyPress kNoPcKey{0, 0};

// What the keys send on the terminals people use. Application mode (ESC O) and normal mode
// (ESC [) of the cursor keys; Home and End as xterm, VT220 and rxvt send them; PF1-PF4 and the
// VT220, xterm and linux console function keys; the keypad in application mode, whose keys
// the PC keypad has in the same places (7 Home, 9 PgUp, 1 End, 3 PgDn, 0 Ins, . Del).
constexpr std::array kSequences{
    KeySequence{"\033[A", Scan(keys::kUp)},     KeySequence{"\033OA", Scan(keys::kUp)},
    KeySequence{"\033[B", Scan(keys::kDown)},   KeySequence{"\033OB", Scan(keys::kDown)},
    KeySequence{"\033[C", Scan(keys::kRight)},  KeySequence{"\033OC", Scan(keys::kRight)},
    KeySequence{"\033[D", Scan(keys::kLeft)},   KeySequence{"\033OD", Scan(keys::kLeft)},
    KeySequence{"\033[H", Scan(keys::kHome)},   KeySequence{"\033OH", Scan(keys::kHome)},
    KeySequence{"\033[1~", Scan(keys::kHome)},  KeySequence{"\033[7~", Scan(keys::kHome)},
    KeySequence{"\033[F", Scan(keys::kEnd)},    KeySequence{"\033OF", Scan(keys::kEnd)},
    KeySequence{"\033[4~", Scan(keys::kEnd)},   KeySequence{"\033[8~", Scan(keys::kEnd)},
    KeySequence{"\033[2~", Scan(keys::kIns)},   KeySequence{"\033[3~", Scan(keys::kDel)},
    KeySequence{"\033[5~", Scan(keys::kPgUp)},  KeySequence{"\033[6~", Scan(keys::kPgDn)},
    KeySequence{"\033[Z", Scan(keys::kScanTab)},  // Shift+Tab
    KeySequence{"\033OP", Scan(keys::kF1)},     KeySequence{"\033OQ", Scan(keys::kF2)},
    KeySequence{"\033OR", Scan(keys::kF3)},     KeySequence{"\033OS", Scan(keys::kF4)},
    KeySequence{"\033[11~", Scan(keys::kF1)},   KeySequence{"\033[12~", Scan(keys::kF2)},
    KeySequence{"\033[13~", Scan(keys::kF3)},   KeySequence{"\033[14~", Scan(keys::kF4)},
    KeySequence{"\033[[A", Scan(keys::kF1)},    KeySequence{"\033[[B", Scan(keys::kF2)},
    KeySequence{"\033[[C", Scan(keys::kF3)},    KeySequence{"\033[[D", Scan(keys::kF4)},
    KeySequence{"\033[[E", Scan(keys::kF5)},    KeySequence{"\033[15~", Scan(keys::kF5)},
    KeySequence{"\033[17~", Scan(keys::kF6)},   KeySequence{"\033[18~", Scan(keys::kF7)},
    KeySequence{"\033[19~", Scan(keys::kF8)},   KeySequence{"\033[20~", Scan(keys::kF9)},
    KeySequence{"\033[21~", Scan(keys::kF10)},
    KeySequence{"\033Op", Scan(keys::kIns)},    KeySequence{"\033Oq", Scan(keys::kEnd)},
    KeySequence{"\033Or", Scan(keys::kDown)},   KeySequence{"\033Os", Scan(keys::kPgDn)},
    KeySequence{"\033Ot", Scan(keys::kLeft)},   KeySequence{"\033Ou", kNoPcKey},
    KeySequence{"\033Ov", Scan(keys::kRight)},  KeySequence{"\033Ow", Scan(keys::kHome)},
    KeySequence{"\033Ox", Scan(keys::kUp)},     KeySequence{"\033Oy", Scan(keys::kPgUp)},
    KeySequence{"\033On", Scan(keys::kDel)},    KeySequence{"\033OM", {keys::kEnter, keys::kScanEnter}},
    KeySequence{"\033Om", {'-', 0x4A}},         KeySequence{"\033Ok", {'+', 0x4E}},
    KeySequence{"\033Oj", {'*', 0x37}},         KeySequence{"\033Oo", {'/', 0x35}},
    KeySequence{"\033Ol", {',', 0x33}},         KeySequence{"\033OX", {'=', 0x0D}},
    // The keypad's centre key (5) as xterm, VT100 and the linux console send it.
    KeySequence{"\033OE", kNoPcKey},            KeySequence{"\033[E", kNoPcKey},
    KeySequence{"\033[G", kNoPcKey},
};

// The first private key code: above KEY_MAX and the codes curses numbers the extended key
// capabilities of an entry with, and within the 16 bits curses keeps a key code in.
constexpr int kFirstSequenceCode = 0x6000;
static_assert(kFirstSequenceCode > KEY_MAX + 0x1000 && kFirstSequenceCode + kSequences.size() < 0x10000);

// The scan code a printable ASCII character's key reports; 0 when unknown.
std::uint8_t ScanOfPrintable(char ch) {
  if (const std::uint8_t letter = keys::LetterScanCode(ch); letter != 0) return letter;
  if (const std::uint8_t digit = keys::DigitScanCode(ch); digit != 0) return digit;
  for (const CharScan& entry : kPunctuationScans) {
    if (entry.ch == ch) return entry.scan;
  }
  return 0;
}

// A wide character as a key: control keys, Ctrl+letter, ASCII, then code page 437.
bool TranslateCharacter(std::uint32_t code, keys::KeyPress& key) {
  for (const ControlKey& entry : kControlKeys) {
    if (entry.code == code) {
      key = entry.key;
      return true;
    }
  }
  if (code >= 0x01 && code <= 0x1A) {  // Ctrl+A .. Ctrl+Z
    key = {static_cast<std::uint8_t>(code), keys::LetterScanCode(static_cast<char>('A' + code - 1))};
    return true;
  }
  if (code >= 0x20 && code < 0x7F) {
    key = {static_cast<std::uint8_t>(code), ScanOfPrintable(static_cast<char>(code))};
    return true;
  }
  std::uint8_t byte = 0;
  if (code >= 0x80 && UnicodeToCp437High(static_cast<char32_t>(code), byte)) {
    key = {byte, 0};
    return true;
  }
  return false;
}

}  // namespace

std::span<const KeySequence> TerminalKeySequences() { return kSequences; }

std::span<const KeyCapability> PcKeyCapabilities() { return kCapabilityCodes; }

int OtherKeyCode() { return kOtherKeyCode; }

int SequenceKeyCode(std::size_t index) { return kFirstSequenceCode + static_cast<int>(index); }

bool TranslateCursesInput(CursesInput input, keys::KeyPress& key) {
  if (!input.keyCode) return TranslateCharacter(input.value, key);
  const std::uint32_t first = kFirstSequenceCode;
  if (input.value >= first && input.value - first < kSequences.size()) {
    key = kSequences[input.value - first].key;
    return key != kNoPcKey;
  }
  for (const CodeScan& entry : kKeyCodes) {
    if (static_cast<std::uint32_t>(entry.code) == input.value) {
      key = entry.key;
      return true;
    }
  }
  return false;
}

bool TranslateAltInput(CursesInput input, keys::KeyPress& key) {
  if (input.keyCode || input.value > 0x7F) return false;
  const std::uint8_t scan = keys::LetterScanCode(static_cast<char>(input.value));
  if (scan == 0) return false;
  key = {0, scan};
  return true;
}

}  // namespace vexa::platform
