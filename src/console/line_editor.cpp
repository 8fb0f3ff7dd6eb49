// The line editor: the field drawing, the key tables of the editing loop (characters and
// keys without one), and leaving with the field blanked behind the text.
#include "console/line_editor.h"

#include <algorithm>
#include <array>

#include "console/text.h"
#include "platform/console.h"

namespace vexa::console {
namespace {

// What the editor knows while it runs: the text, its field, and the cursor position p.
struct Field {
  std::string& text;
  int maxLength;
  int column;
  int row;
  int p = 0;

  int Length() const { return static_cast<int>(text.size()); }
  void PlaceCursor() const { crt::MoveCursor(column + p + 1, row + 1); }
  // Writes the text from 0-based index `from` to its end at the cursor.
  void WriteTail(int from) const { crt::WriteText(std::string_view(text).substr(static_cast<std::size_t>(from))); }
};

constexpr KeySet kEditorKeys = KeyRange(0x00, 0x7F).Add(keys::kNoChar);

void Spaces(int count) { crt::WriteText(RepeatChar(' ', count)); }

void TypeCharacter(Field& f, char ch) {
  if (f.p == 0) {
    Spaces(f.Length());
    f.text.clear();
    crt::MoveCursor(f.column + 1, f.row + 1);
  }
  if (f.p >= f.maxLength) {
    Beep();
    return;
  }
  if (f.Length() == f.maxLength) f.text.pop_back();
  f.text.insert(static_cast<std::size_t>(f.p), 1, ch);
  f.WriteTail(f.p);
  ++f.p;
}

void Backspace(Field& f) {
  if (f.p == 0) {
    Beep();
    return;
  }
  f.text.erase(static_cast<std::size_t>(f.p - 1), 1);
  crt::CursorBack();
  f.WriteTail(f.p - 1);
  Spaces(1);
  --f.p;
}

void DeleteToEnd(Field& f) {
  Spaces(f.Length() - f.p);
  f.text.erase(static_cast<std::size_t>(f.p));
}

void ActOnCharacter(Field& f, std::uint8_t key) {
  if (key >= 0x20 && key <= 0x7E) {
    TypeCharacter(f, static_cast<char>(key));
  } else if (key == keys::kBackspace) {
    Backspace(f);
  } else if (key == keys::kCtrlY) {
    DeleteToEnd(f);
  }
}

void MoveLeft(Field& f) {
  if (f.p > 0) {
    --f.p;
  } else {
    Beep();
  }
}

void MoveRight(Field& f) {
  if (f.p < f.Length()) {
    ++f.p;
  } else {
    Beep();
  }
}

void MoveHome(Field& f) { f.p = 0; }
void MoveEnd(Field& f) { f.p = f.Length(); }

void DeleteUnderCursor(Field& f) {
  if (f.p >= f.Length()) return;
  f.text.erase(static_cast<std::size_t>(f.p), 1);
  f.WriteTail(f.p);
  Spaces(1);
}

struct MoveKey {
  std::uint8_t scan;
  void (*act)(Field&);
};

// Keys without a character that act; every other one does nothing.
constexpr std::array kMoveKeys{
    MoveKey{keys::kLeft, MoveLeft}, MoveKey{keys::kRight, MoveRight}, MoveKey{keys::kHome, MoveHome},
    MoveKey{keys::kEnd, MoveEnd},   MoveKey{keys::kDel, DeleteUnderCursor},
};

void ActOnMoveKey(Field& f, std::uint8_t scan) {
  for (const MoveKey& move : kMoveKeys) {
    if (move.scan == scan) {
      move.act(f);
      return;
    }
  }
}

void DrawField(const Field& f) {
  crt::MoveCursor(f.column, f.row + 1);
  crt::WriteChar('[');
  crt::WriteText(f.text);
  Spaces(f.maxLength - f.Length());
  crt::WriteChar(']');
}

}  // namespace

void EditLine(std::string& text, int maxLength, int column, int row, const KeySet& terminators,
              std::uint8_t& lastKey) {
  Field f{text, std::clamp(maxLength, 1, kMaxText), column, row};
  if (f.Length() > f.maxLength) text.resize(static_cast<std::size_t>(f.maxLength));
  DrawField(f);
  for (;;) {
    f.PlaceCursor();
    std::uint8_t key = 0;
    std::uint8_t scan = 0;
    WaitKey(kEditorKeys, key, scan);
    // Keys without a character never end the editing.
    if (key == keys::kNoChar) {
      ActOnMoveKey(f, scan);
      continue;
    }
    lastKey = key;
    ActOnCharacter(f, key);
    if (terminators.Contains(lastKey)) break;
  }
  f.p = f.Length();
  f.PlaceCursor();
  Spaces(f.maxLength - f.p);
}

}  // namespace vexa::console
