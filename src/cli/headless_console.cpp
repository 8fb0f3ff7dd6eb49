// The headless console: at every key wait the window's rows are read from the cells, a
// question is answered from the table, and anything else is kept as a stop and acknowledged.
#include "cli/headless_console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/cp437.h"

namespace vexa::cli {
namespace {

// The window of the error box, inside its frame at columns 27-79, rows 13-18 (console/frames.h).
constexpr crt::WindowRect kErrorBoxWindow{28, 14, 78, 17};
// Waits in a row without an answer before the run counts as stuck on an unforeseen question.
constexpr int kMaxIdleReads = 200;
constexpr int kStuckStatus = 70;
constexpr std::string_view kKeyPrompts[] = {"Press any key to continue", "Press any key."};

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// The rows of the current window as UTF-8, trailing blanks dropped.
std::vector<std::string> WindowRows() {
  const crt::WindowRect window = crt::CurrentWindow();
  const platform::ScreenImage& cells = crt::Cells();
  std::vector<std::string> rows;
  for (int row = window.top; row <= window.bottom; ++row) {
    std::string text;
    for (int column = window.left; column <= window.right; ++column) {
      text += platform::Cp437ToUtf8(cells[platform::CellOffset(column, row)]);
    }
    rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
  }
  return rows;
}

// A row of a message without the key prompt that may end it.
std::string WithoutKeyPrompt(std::string row) {
  for (std::string_view prompt : kKeyPrompts) {
    if (const std::size_t at = row.find(prompt); at != std::string::npos) row.erase(at);
  }
  return Trimmed(row);
}

keys::KeyPress KeyOf(char c) {
  if (c == '\r') return {keys::kEnter, keys::kScanEnter};
  return {static_cast<std::uint8_t>(c), keys::LetterScanCode(c)};
}

}  // namespace

HeadlessConsole::HeadlessConsole(std::vector<Answer> answers) : answers_(std::move(answers)) {
  crt::AttachTerminal(this);
}

HeadlessConsole::~HeadlessConsole() { crt::AttachTerminal(nullptr); }

void HeadlessConsole::Expect(Answer answer) { answers_.push_back(std::move(answer)); }

bool HeadlessConsole::Asked(std::string_view prompt) const {
  return std::find(asked_.begin(), asked_.end(), prompt) != asked_.end();
}

bool HeadlessConsole::AnyError() const {
  return std::any_of(stops_.begin(), stops_.end(), [](const Stop& stop) { return stop.error; });
}

void HeadlessConsole::Present(const platform::ScreenImage& /*cells*/, const platform::CursorState& /*cursor*/) {}

keys::KeyPress HeadlessConsole::ReadKey() {
  if (typed_.empty()) {
    const std::vector<std::string> rows = WindowRows();
    if (!AnswerFrom(rows)) {
      const crt::WindowRect window = crt::CurrentWindow();
      const bool error = window.left == kErrorBoxWindow.left && window.top == kErrorBoxWindow.top &&
                         window.right == kErrorBoxWindow.right && window.bottom == kErrorBoxWindow.bottom;
      Record(rows, error);
      typed_.push_back(KeyOf('\r'));
    }
    seen_.insert(rows.begin(), rows.end());
  }
  const keys::KeyPress key = typed_.front();
  typed_.pop_front();
  return key;
}

// Types the keys of the first unused answer whose prompt the rows show.
bool HeadlessConsole::AnswerFrom(const std::vector<std::string>& rows) {
  for (auto answer = answers_.begin(); answer != answers_.end(); ++answer) {
    const bool shown = std::any_of(rows.begin(), rows.end(), [&](const std::string& row) {
      return row.find(answer->prompt) != std::string::npos;
    });
    if (!shown) continue;
    for (char c : answer->keys) typed_.push_back(KeyOf(c));
    asked_.push_back(answer->prompt);
    answers_.erase(answer);
    idleReads_ = 0;
    return true;
  }
  return false;
}

// True when the row holds a question that was answered (with the answer echoed after it).
bool HeadlessConsole::WasAsked(const std::string& row) const {
  return std::any_of(asked_.begin(), asked_.end(),
                     [&](const std::string& prompt) { return row.find(prompt) != std::string::npos; });
}

// Keeps the rows no earlier wait showed; a run stuck on one wait ends the process.
void HeadlessConsole::Record(const std::vector<std::string>& rows, bool error) {
  Stop stop;
  stop.error = error;
  for (const std::string& row : rows) {
    const std::string line = WithoutKeyPrompt(row);
    if (line.empty() || seen_.contains(row) || WasAsked(row)) continue;
    stop.lines.push_back(line);
  }
  if (!stop.lines.empty()) stops_.push_back(stop);
  if (++idleReads_ <= kMaxIdleReads) return;
  std::fprintf(stderr, "vexa: stopped at a question no option answers: %s\n", StopText(Stop{rows, error}).c_str());
  std::exit(kStuckStatus);
}

std::string StopText(const Stop& stop) {
  std::string text;
  for (const std::string& line : stop.lines) {
    std::string part = Trimmed(line);
    if (part.starts_with("- ")) part.erase(0, 2);
    if (part.empty()) continue;
    if (!text.empty()) text += ' ';
    text += part;
  }
  return text;
}

}  // namespace vexa::cli
