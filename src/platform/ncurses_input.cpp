// The terminal keyboard: bytes read from the terminal, key sequences matched against the entry's
// key strings and the sequences terminals send, the rest decoded by the locale byte by byte.
#include "platform/ncurses_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cwchar>

// Last: term.h defines macros named after every capability.
#include <curses.h>
#include <term.h>

namespace vexa::platform {
namespace {

// A string capability's value, or "" when the entry lacks it or it is cancelled.
std::string_view Value(const char* text) {
  if (text == nullptr || text == reinterpret_cast<const char*>(-1)) return {};
  return text;
}

void AddSequence(KeySequenceTable& table, std::string_view bytes, int code) {
  if (!bytes.empty()) table.entries.push_back({std::string(bytes), CursesInput{true, static_cast<std::uint32_t>(code)}});
}

// The key strings of the entry loaded: those of the PC keyboard's keys, then every other one,
// standard or extended (xterm's kLFT5, kDN3 ...), each named by a word starting with k.
void AddEntryKeys(KeySequenceTable& table) {
  if (cur_term == nullptr) return;
  for (const KeyCapability& capability : PcKeyCapabilities()) {
    AddSequence(table, Value(tigetstr(const_cast<char*>(capability.name))), capability.code);
  }
  const TERMTYPE& type = cur_term->type;
  const std::size_t standard = type.num_Strings - type.ext_Strings;
  for (std::size_t i = 0; i < standard && strnames[i] != nullptr; ++i) {
    if (strnames[i][0] == 'k') AddSequence(table, Value(type.Strings[i]), OtherKeyCode());
  }
  const std::size_t firstName = type.ext_Booleans + type.ext_Numbers;
  for (std::size_t j = 0; j < type.ext_Strings; ++j) {
    const char* name = type.ext_Names[firstName + j];
    if (name != nullptr && name[0] == 'k') AddSequence(table, Value(type.Strings[standard + j]), OtherKeyCode());
  }
}

}  // namespace

bool LocaleDecoder::Next(bool atEnd, char32_t& ch) {
  while (!bytes_.empty()) {
    std::mbstate_t state{};
    wchar_t wide = 0;
    const std::size_t used = std::mbrtowc(&wide, bytes_.data(), bytes_.size(), &state);
    if (used == static_cast<std::size_t>(-2) && !atEnd) return false;
    if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2)) {
      bytes_.erase(0, 1);  // no character starts here: drop this byte, decode the rest
      continue;
    }
    bytes_.erase(0, used == 0 ? 1 : used);  // 0: the NUL character
    ch = static_cast<char32_t>(wide);
    return true;
  }
  return false;
}

KeySequenceTable::Match KeySequenceTable::Find(std::string_view bytes) const {
  Match match;
  for (const Entry& entry : entries) {
    if (entry.bytes.size() > bytes.size()) {
      match.partial = match.partial || entry.bytes.compare(0, bytes.size(), bytes) == 0;
    } else if (entry.bytes.size() > match.length && bytes.compare(0, entry.bytes.size(), entry.bytes) == 0) {
      match.length = entry.bytes.size();
      match.input = entry.input;
    }
  }
  return match;
}

KeySequenceTable KeySequencesOfCurrentTerminal() {
  KeySequenceTable table;
  const auto sequences = TerminalKeySequences();
  for (std::size_t i = 0; i < sequences.size(); ++i) {
    AddSequence(table, sequences[i].bytes, SequenceKeyCode(i));
  }
  AddEntryKeys(table);
  return table;
}

void TerminalKeyboard::Start(int inputFd, int escapeDelayMs) {
  fd_ = inputFd;
  escapeDelayMs_ = escapeDelayMs;
  haveSequences_ = false;
}

// Waits up to timeoutMs for input and adds what has come to the bytes; false when none came
// (the time ran out, a signal cut the wait short, or the input failed).
bool TerminalKeyboard::Fill(int timeoutMs) {
  pollfd input{fd_, POLLIN, 0};
  const int ready = poll(&input, 1, timeoutMs);
  if (ready < 0 && errno == EINTR) interrupted_ = true;
  if (ready <= 0 || (input.revents & POLLIN) == 0) return false;
  char buffer[256];
  const ssize_t n = read(fd_, buffer, sizeof buffer);
  if (n < 0 && errno == EINTR) interrupted_ = true;
  if (n <= 0) return false;
  bytes_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

void TerminalKeyboard::TakeCharacters(bool atEnd) {
  char32_t ch = 0;
  while (decoder_.Next(atEnd, ch)) pending_.push_back(CursesInput{false, static_cast<std::uint32_t>(ch)});
}

// Decodes what the terminal sent: one key sequence or byte, and while a sequence or a character
// is begun, the rest of it, which comes in the same burst (waited for escapeDelayMs at a time).
// False when nothing came within the time.
bool TerminalKeyboard::ReadBurst(int timeoutMs) {
  if (bytes_.empty() && !Fill(timeoutMs)) {
    TakeCharacters(true);
    return false;
  }
  if (!haveSequences_) {  // made once, when the first bytes come: the first screen needs none
    sequences_ = KeySequencesOfCurrentTerminal();
    haveSequences_ = true;
  }
  for (;;) {
    const KeySequenceTable::Match match = sequences_.Find(bytes_);
    if (match.partial && Fill(escapeDelayMs_)) continue;  // a longer sequence may be on its way
    if (match.length > 0) {
      TakeCharacters(true);
      pending_.push_back(match.input);
      bytes_.erase(0, match.length);
      return true;
    }
    decoder_.Push(static_cast<unsigned char>(bytes_[0]));
    bytes_.erase(0, 1);
    TakeCharacters(false);
    if (!decoder_.Holding()) return true;
    if (bytes_.empty() && !Fill(escapeDelayMs_)) {
      TakeCharacters(true);
      return true;
    }
  }
}

bool TerminalKeyboard::TakeInput(CursesInput& input) {
  if (pending_.empty()) return false;
  input = pending_.front();
  pending_.pop_front();
  return true;
}

TerminalKeyboard::Event TerminalKeyboard::Read(int timeoutMs, keys::KeyPress& key) {
  interrupted_ = false;
  if (pending_.empty() && !ReadBurst(timeoutMs)) return interrupted_ ? Event::Interrupted : Event::Nothing;
  CursesInput input;
  if (!TakeInput(input)) return Event::Dropped;  // bytes that made no character
  if (!input.keyCode && input.value == keys::kEscape) {
    // A terminal sends Alt+letter as Escape and the letter together.
    if (pending_.empty()) ReadBurst(0);
    CursesInput next;
    if (TakeInput(next)) {
      if (TranslateAltInput(next, key)) return Event::Key;
      pending_.push_front(next);
    }
  }
  return TranslateCursesInput(input, key) ? Event::Key : Event::Dropped;
}

}  // namespace vexa::platform
