// The console of the subcommands: the program's own commands run on the emulated 80x25 cells
// as always, but nothing is ever shown. Each question they ask is answered from a table, and
// every other place where they wait for a key is kept as a stop with the text of its box.
#pragma once

#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal.h"

namespace vexa::cli {

// When the window the program waits in shows `prompt`, the keys of `keys` are typed (Enter is
// "\r"). Each answer is used once.
struct Answer {
  std::string prompt;
  std::string keys;
};

// A place where the program waited for a key that no answer was for: the lines of its box
// that no earlier wait showed (trimmed, without the "Press any key" prompts and the questions
// answered), and whether it was the error box.
struct Stop {
  std::vector<std::string> lines;
  bool error = false;
};

// Attaches itself to the console when made and detaches when it ends. A stop is answered with
// Enter, which ends every field and acknowledges every message. A run that keeps waiting long
// after every answer is used (a question nobody foresaw) ends the process with status 70 and
// the box's text on standard error, rather than waiting for ever.
class HeadlessConsole : public platform::Terminal {
 public:
  explicit HeadlessConsole(std::vector<Answer> answers = {});
  ~HeadlessConsole() override;
  HeadlessConsole(const HeadlessConsole&) = delete;
  HeadlessConsole& operator=(const HeadlessConsole&) = delete;

  // Adds an answer for a question still to come.
  void Expect(Answer answer);
  // Whether an answer for this prompt was used.
  bool Asked(std::string_view prompt) const;
  const std::vector<Stop>& Stops() const { return stops_; }
  bool AnyError() const;

  void Present(const platform::ScreenImage& cells, const platform::CursorState& cursor) override;
  bool KeyWaiting() override { return false; }
  keys::KeyPress ReadKey() override;
  void Sound(int /*hertz*/) override {}
  void Silence() override {}
  void Pause(int /*milliseconds*/) override {}

 private:
  bool AnswerFrom(const std::vector<std::string>& rows);
  void Record(const std::vector<std::string>& rows, bool error);
  bool WasAsked(const std::string& row) const;

  std::vector<Answer> answers_;
  std::vector<std::string> asked_;
  std::deque<keys::KeyPress> typed_;
  std::vector<Stop> stops_;
  std::set<std::string> seen_;  // every row of a window the program waited in
  int idleReads_ = 0;
};

// The text of a stop as one line: its lines joined by blanks, each without its leading blanks
// and " - " mark.
std::string StopText(const Stop& stop);

}  // namespace vexa::cli
