// The scripted terminal of the tests: a key script parser, a virtual clock, and the cells
// of the last presented screen.
#include "platform/scripted_terminal.h"

#include <array>
#include <cstdio>
#include <utility>

#include "platform/letter_case.h"

namespace vexa::platform {
namespace {

// Turns key scripts into queued key presses and keeps the last presented screen, so a program can
// run without a real terminal. Script text goes through ParseKeyScript into a queue whose entries
// remember whether they were typed ahead; KeyWaiting looks at the front entry and ReadKey removes
// it, throwing once the queue is empty. Present replaces the stored cells and cursor, which the
// row, character and dump readers then use. Sounds are only recorded, and pauses only move a
// counter.
struct NamedKey {
  std::string_view name;
  keys::KeyPress key;
};

// Names match exactly, case included. LBrace is needed because a bare '{' always opens a token,
// and RBrace because a token ends at the first '}'.
constexpr std::array kNamedKeys{
    NamedKey{"Enter", {keys::kEnter, keys::kScanEnter}},
    NamedKey{"Esc", {keys::kEscape, keys::kScanEscape}},
    NamedKey{"Tab", {keys::kTab, keys::kScanTab}},
    NamedKey{"Bksp", {keys::kBackspace, keys::kScanBackspace}},
    NamedKey{"Space", {' ', keys::kScanSpace}},
    NamedKey{"LBrace", {'{', 0x1A}},
    NamedKey{"RBrace", {'}', 0x1B}},
    NamedKey{"Up", {0, keys::kUp}},
    NamedKey{"Down", {0, keys::kDown}},
    NamedKey{"Left", {0, keys::kLeft}},
    NamedKey{"Right", {0, keys::kRight}},
    NamedKey{"Home", {0, keys::kHome}},
    NamedKey{"End", {0, keys::kEnd}},
    NamedKey{"PgUp", {0, keys::kPgUp}},
    NamedKey{"PgDn", {0, keys::kPgDn}},
    NamedKey{"Ins", {0, keys::kIns}},
    NamedKey{"Del", {0, keys::kDel}},
    NamedKey{"F1", {0, keys::kF1}},
    NamedKey{"F2", {0, keys::kF2}},
    NamedKey{"F3", {0, keys::kF3}},
    NamedKey{"F4", {0, keys::kF4}},
    NamedKey{"F5", {0, keys::kF5}},
    NamedKey{"F6", {0, keys::kF6}},
    NamedKey{"F7", {0, keys::kF7}},
    NamedKey{"F8", {0, keys::kF8}},
    NamedKey{"F9", {0, keys::kF9}},
    NamedKey{"F10", {0, keys::kF10}},
};

// Gives -1 for a character that is no hex digit, which ParseNamedKey tests before doing arithmetic
// with the value.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = UpperCase(c);
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The scan code a plain character key reports with its character.
std::uint8_t ScanOfChar(std::uint8_t ch) {
  // A zero from either lookup means the character is not of that kind, so the next kind is tried;
  // whatever matches none reports scan code 0.
  if (const std::uint8_t letter = keys::LetterScanCode(static_cast<char>(ch)); letter != 0) return letter;
  if (const std::uint8_t digit = keys::DigitScanCode(static_cast<char>(ch)); digit != 0) return digit;
  if (ch == ' ') return keys::kScanSpace;
  return 0;
}

// One braced token (without braces) as a key; false when the name is unknown.
bool ParseNamedKey(std::string_view name, keys::KeyPress& key) {
  for (const NamedKey& named : kNamedKeys) {
    if (named.name == name) {
      key = named.key;
      return true;
    }
  }
  // An Alt key has character 0 and is told apart by its scan code alone, so a character without a
  // letter scan code makes the token invalid.
  if (name.size() == 5 && (name.substr(0, 4) == "Alt+" || name.substr(0, 4) == "alt+")) {
    const std::uint8_t scan = keys::LetterScanCode(name[4]);
    key = {0, scan};
    return scan != 0;
  }
  // Control characters count from 1 at 'A': {Ctrl+C} gives 'C' - 'A' + 1 = 3, with the scan code
  // of the letter C.
  if (name.size() == 6 && name.substr(0, 5) == "Ctrl+") {
    const char letter = UpperCase(name[5]);
    if (letter < 'A' || letter > 'Z') return false;
    key = {static_cast<std::uint8_t>(letter - 'A' + 1), keys::LetterScanCode(letter)};
    return true;
  }
  // Exactly two hex digits: {x1B} gives 1 * 16 + 11 = 27.
  if (name.size() == 3 && name[0] == 'x' && HexValue(name[1]) >= 0 && HexValue(name[2]) >= 0) {
    const auto ch = static_cast<std::uint8_t>(HexValue(name[1]) * 16 + HexValue(name[2]));
    key = {ch, ScanOfChar(ch)};
    return true;
  }
  return false;
}

}  // namespace

// Keys parsed before a bad token stay in out, so a caller that wants all or nothing must pass a
// scratch vector, as Append does.
bool ParseKeyScript(std::string_view script, std::vector<keys::KeyPress>& out, std::string& error) {
  for (std::size_t i = 0; i < script.size(); ++i) {
    const auto ch = static_cast<std::uint8_t>(script[i]);
    if (ch != '{') {
      out.push_back({ch, ScanOfChar(ch)});
      continue;
    }
    // For "{Up}" at i = 0, close is 3 and the name is the 2 characters from index 1.
    const std::size_t close = script.find('}', i);
    keys::KeyPress key;
    if (close == std::string_view::npos || !ParseNamedKey(script.substr(i + 1, close - i - 1), key)) {
      error = "bad key in script at: " + std::string(script.substr(i));
      return false;
    }
    out.push_back(key);
    // The loop's increment then steps past the closing brace.
    i = close;
  }
  return true;
}

ScriptedTerminal::ScriptedTerminal(std::string_view script) { Type(script); }

// Parsing into a local vector first means a bad script throws before any of its keys is queued.
void ScriptedTerminal::Append(std::string_view script, bool ahead) {
  std::vector<keys::KeyPress> parsed;
  std::string error;
  if (!ParseKeyScript(script, parsed, error)) throw std::invalid_argument(error);
  for (const keys::KeyPress& key : parsed) keys_.push_back({key, ahead});
}

void ScriptedTerminal::Type(std::string_view script) { Append(script, false); }
void ScriptedTerminal::TypeAhead(std::string_view script) { Append(script, true); }

std::string ScriptedTerminal::Row(int row) const {
  std::string text;
  // Rows count from 1; one outside the screen gives an empty string.
  if (row < 1 || row > kScreenRows) return text;
  for (int c = 1; c <= kScreenColumns; ++c) text.push_back(static_cast<char>(Char(c, row)));
  return text;
}

std::uint8_t ScriptedTerminal::Char(int column, int row) const {
  return cells_[CellOffset(column, row)];
}

std::uint8_t ScriptedTerminal::Attribute(int column, int row) const {
  // The attribute is the byte right after the cell's character.
  return cells_[CellOffset(column, row) + 1];
}

std::string ScriptedTerminal::Dump() const { return DumpScreen(cells_); }

void ScriptedTerminal::Present(const ScreenImage& cells, const CursorState& cursor) {
  cells_ = cells;
  cursor_ = cursor;
  ++presents_;
}

// Only the front key counts: after Type("a") and TypeAhead("b") this is false until 'a' has been
// read, then true.
bool ScriptedTerminal::KeyWaiting() { return !keys_.empty() && keys_.front().ahead; }

keys::KeyPress ScriptedTerminal::ReadKey() {
  // Waiting would hang the test forever, so the exception ends the wait and carries the screen to
  // show where the program stood.
  if (keys_.empty()) {
    throw ScriptExhausted("the key script ran out while the program waited for a key\n" + Dump());
  }
  const keys::KeyPress key = keys_.front().key;
  keys_.pop_front();
  return key;
}

void ScriptedTerminal::Sound(int hertz) { tones_.push_back(hertz); }
void ScriptedTerminal::Silence() {}
void ScriptedTerminal::Pause(int milliseconds) { clockMs_ += milliseconds; }

std::string DumpScreen(const ScreenImage& cells) {
  std::string out;
  for (int r = 1; r <= kScreenRows; ++r) {
    char label[8];
    std::snprintf(label, sizeof label, "%2d|", r);
    out += label;
    for (int c = 1; c <= kScreenColumns; ++c) {
      const auto ch = cells[CellOffset(c, r)];
      // Bytes from 0x80 up pass through unchanged; only control bytes are replaced, so a line feed
      // in a cell cannot break the row.
      out.push_back(ch < 0x20 || ch == 0x7F ? '.' : static_cast<char>(ch));
    }
    out += "|\n";
  }
  return out;
}

}  // namespace vexa::platform
