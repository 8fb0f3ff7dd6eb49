// The terminal of the tests: keys come from a script, pauses advance a virtual clock, and
// the cells last presented can be read back as text rows and attributes.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal.h"

namespace vexa::platform {

// Thrown when the program waits for a key and the script has none left. Only tests catch it.
struct ScriptExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses a key script into key pairs. Plain characters stand for themselves; names in braces
// stand for keys: {Enter} {Esc} {Tab} {Bksp} {Up} {Down} {Left} {Right} {Home} {End} {PgUp}
// {PgDn} {Ins} {Del} {F1}..{F10} {Alt+A}..{Alt+Z} {Ctrl+A}..{Ctrl+Z} {Space} {LBrace} {RBrace}
// and {xHH} (the character with hex code HH). Returns false and names the bad token in error.
bool ParseKeyScript(std::string_view script, std::vector<keys::KeyPress>& out, std::string& error);

class ScriptedTerminal : public Terminal {
 public:
  explicit ScriptedTerminal(std::string_view script = "");

  // Appends the keys of a script (see ParseKeyScript); a bad script throws std::invalid_argument.
  void Type(std::string_view script);
  // Appends keys that count as typed ahead: KeyWaiting is true while the next key is one.
  void TypeAhead(std::string_view script);
  bool ScriptDone() const { return keys_.empty(); }
  std::size_t KeysLeft() const { return keys_.size(); }

  // The screen as last presented: row 1..25 as 80 raw bytes, a cell's character and attribute.
  std::string Row(int row) const;
  std::uint8_t Char(int column, int row) const;
  std::uint8_t Attribute(int column, int row) const;
  const CursorState& Cursor() const { return cursor_; }
  // All 25 rows, numbered, control bytes shown as '.', for failure messages.
  std::string Dump() const;

  // Every tone started, in hertz, in order; the virtual clock in milliseconds; how many
  // times the screen was presented.
  const std::vector<int>& Tones() const { return tones_; }
  long long ClockMs() const { return clockMs_; }
  int PresentCount() const { return presents_; }

  void Present(const ScreenImage& cells, const CursorState& cursor) override;
  bool KeyWaiting() override;
  keys::KeyPress ReadKey() override;
  void Sound(int hertz) override;
  void Silence() override;
  void Pause(int milliseconds) override;

 private:
  struct ScriptKey {
    keys::KeyPress key;
    bool ahead;
  };
  void Append(std::string_view script, bool ahead);

  std::deque<ScriptKey> keys_;
  ScreenImage cells_{};
  CursorState cursor_;
  std::vector<int> tones_;
  long long clockMs_ = 0;
  int presents_ = 0;
};

// Renders a whole screen image as 25 numbered rows (control bytes as '.'), for test failures.
std::string DumpScreen(const ScreenImage& cells);

}  // namespace vexa::platform
