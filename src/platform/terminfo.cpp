// The terminfo entry's capabilities read through the terminfo library, apart from the code that
// uses them, because its header defines a macro for the name of every capability.
#include "platform/terminfo.h"

#include <unistd.h>

#include <cstring>
#include <optional>

#include "platform/screen_writer.h"

// Last: term.h defines macros named after every capability.
#include <curses.h>
#include <term.h>

namespace vexa::platform {

bool LoadTerminfoEntry() {
  if (cur_term != nullptr) return true;
  int result = 0;
  return setupterm(nullptr, STDOUT_FILENO, &result) == OK;
}

std::string TerminfoString(const char* name) {
  if (cur_term == nullptr) return {};
  const char* text = tigetstr(const_cast<char*>(name));
  if (text == nullptr || text == reinterpret_cast<const char*>(-1)) return {};
  std::string result;
  for (const char* p = text; *p != '\0'; ++p) {
    const char* end = p[0] == '$' && p[1] == '<' ? std::strchr(p, '>') : nullptr;
    if (end != nullptr) {
      p = end;
    } else {
      result += *p;
    }
  }
  return result;
}

int TerminfoNumber(const char* name) {
  if (cur_term == nullptr) return -1;
  const int value = tigetnum(const_cast<char*>(name));
  return value < 0 ? -1 : value;
}

bool TerminfoFlag(const char* name) { return cur_term != nullptr && tigetflag(const_cast<char*>(name)) > 0; }

std::string FormatTerminfo(const std::string& templ, int a, int b) {
  if (templ.empty()) return {};
  if (std::optional<std::string> plain = PlainParam(templ, a, b)) return *std::move(plain);
  const char* text = tiparm(templ.c_str(), a, b);
  return text == nullptr ? std::string() : std::string(text);
}

}  // namespace vexa::platform
