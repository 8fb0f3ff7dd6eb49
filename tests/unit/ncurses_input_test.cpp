// The terminal keyboard on a pseudo-terminal under the terminfo entries of real terminals: the
// bytes of each key, as the entry names them and as terminals send them, make one PC key pair.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <locale.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys.h"
#include "platform/ncurses_input.h"

// After the test framework: curses defines short macros of its own.
#include <curses.h>
#include <term.h>

namespace vexa {
namespace {

using keys::KeyPress;
using platform::TerminalKeyboard;

// The terminal types whose entries the tests go over; all come with ncurses-base.
constexpr const char* kTerminalTypes[] = {"vt100", "linux", "xterm", "screen", "tmux"};

// The terminfo entry of the given terminal type loaded for the slave side of a pseudo-terminal in
// raw mode, with the program's keyboard started on it; bytes written to the master side are what
// was typed.
class PtyScreen {
 public:
  explicit PtyScreen(const char* type) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave_ < 0) return;
    const winsize size{25, 80, 0, 0};
    ioctl(master_, TIOCSWINSZ, &size);
    fcntl(master_, F_SETFL, O_NONBLOCK);
    termios modes{};
    if (tcgetattr(slave_, &modes) != 0) return;
    cfmakeraw(&modes);
    if (tcsetattr(slave_, TCSANOW, &modes) != 0) return;
    before_ = cur_term;
    int result = 0;
    if (setupterm(type, slave_, &result) != OK) {
      set_curterm(before_);
      return;
    }
    entry_ = cur_term;
    keyboard_.Start(slave_, 25);
  }
  ~PtyScreen() {
    if (entry_ != nullptr) {
      set_curterm(before_);
      del_curterm(entry_);
    }
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  PtyScreen(const PtyScreen&) = delete;
  PtyScreen& operator=(const PtyScreen&) = delete;

  bool Started() const { return entry_ != nullptr; }

  // Types the bytes in one burst and reads every key they make.
  std::vector<KeyPress> Type(std::string_view bytes) {
    Drain();
    [[maybe_unused]] const ssize_t written = write(master_, bytes.data(), bytes.size());
    std::vector<KeyPress> keys;
    KeyPress key;
    for (int timeout = 1000;; timeout = 10) {
      const TerminalKeyboard::Event event = keyboard_.Read(timeout, key);
      if (event == TerminalKeyboard::Event::Nothing) break;
      if (event == TerminalKeyboard::Event::Key) keys.push_back(key);
    }
    return keys;
  }

 private:
  // Throws away anything sent to the terminal, so the pseudo-terminal never fills up.
  void Drain() {
    char buffer[4096];
    while (read(master_, buffer, sizeof buffer) > 0) {
    }
  }

  int master_ = -1;
  int slave_ = -1;
  TERMINAL* before_ = nullptr;
  TERMINAL* entry_ = nullptr;
  TerminalKeyboard keyboard_;
};

std::string Describe(const std::vector<KeyPress>& keys) {
  std::string text;
  for (const KeyPress& key : keys) {
    char pair[16];
    std::snprintf(pair, sizeof pair, "%s%02X/%02X", text.empty() ? "" : " ", key.ch, key.scan);
    text += pair;
  }
  return text.empty() ? "no key" : text;
}

std::string Printable(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0x1B) {
      text += "\\E";
    } else if (byte < 0x20 || byte >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      text += hex;
    } else {
      text += c;
    }
  }
  return text;
}

// The string capability of the entry loaded, or "" when it has none.
std::string Capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

constexpr KeyPress Scan(std::uint8_t scan) { return {0, scan}; }

// Every key capability of each entry whose meaning is fixed by its name gives that one key.
TEST(TerminalKeyboard, NamedKeysOfEachEntryGiveTheirPcKeys) {
  struct Case {
    const char* capability;
    KeyPress key;
    const char* notOn;  // the terminal type whose entry gives this capability to another key
  };
  const Case cases[] = {
      {"kcuu1", Scan(keys::kUp), ""},        {"kcud1", Scan(keys::kDown), ""},
      {"kcub1", Scan(keys::kLeft), ""},      {"kcuf1", Scan(keys::kRight), ""},
      {"khome", Scan(keys::kHome), ""},      {"kend", Scan(keys::kEnd), ""},
      {"kpp", Scan(keys::kPgUp), ""},        {"knp", Scan(keys::kPgDn), ""},
      {"kich1", Scan(keys::kIns), ""},       {"kdch1", Scan(keys::kDel), ""},
      {"kbs", {keys::kBackspace, keys::kScanBackspace}, ""},
      {"kent", {keys::kEnter, keys::kScanEnter}, ""},
      {"kcbt", Scan(keys::kScanTab), ""},    {"kf1", Scan(keys::kF1), ""},
      {"kf2", Scan(keys::kF2), ""},          {"kf3", Scan(keys::kF3), ""},
      {"kf4", Scan(keys::kF4), ""},
      // The VT100 has four function keys; its entry names keypad keys as F5 to F10, and those
      // keep their keypad meaning (below).
      {"kf5", Scan(keys::kF5), "vt100"},     {"kf6", Scan(keys::kF6), "vt100"},
      {"kf7", Scan(keys::kF7), "vt100"},     {"kf8", Scan(keys::kF8), "vt100"},
      {"kf9", Scan(keys::kF9), "vt100"},     {"kf10", Scan(keys::kF10), "vt100"},
  };
  int entries = 0;
  for (const char* type : kTerminalTypes) {
    PtyScreen screen(type);
    if (!screen.Started()) {
      std::printf("terminfo entry %s is not installed: skipped\n", type);
      continue;
    }
    ++entries;
    for (const Case& c : cases) {
      const std::string bytes = Capability(c.capability);
      if (bytes.empty() || std::string_view(c.notOn) == type) continue;
      SCOPED_TRACE(std::string(type) + " " + c.capability + "=" + Printable(bytes));
      EXPECT_EQ(Describe(screen.Type(bytes)), Describe({c.key}));
    }
  }
  if (entries == 0) GTEST_SKIP() << "none of the terminfo entries is installed";
}

// Keys as terminals really send them, whatever their entry lists: the keypad in application
// mode (ESC O p .. ESC O y for 0 .. 9) has the PC keypad's meanings with Num Lock off, and the
// editing keys of PC-style terminals (ESC [ 6 ~ ...) work under every entry.
TEST(TerminalKeyboard, KeysAsTerminalsSendThemUnderEveryEntry) {
  struct Case {
    const char* what;
    std::string_view bytes;
    std::vector<KeyPress> keys;
  };
  const Case cases[] = {
      {"keypad 3", "\033Os", {Scan(keys::kPgDn)}},     {"keypad 9", "\033Oy", {Scan(keys::kPgUp)}},
      {"keypad 7", "\033Ow", {Scan(keys::kHome)}},     {"keypad 1", "\033Oq", {Scan(keys::kEnd)}},
      {"keypad 8", "\033Ox", {Scan(keys::kUp)}},       {"keypad 2", "\033Or", {Scan(keys::kDown)}},
      {"keypad 4", "\033Ot", {Scan(keys::kLeft)}},     {"keypad 6", "\033Ov", {Scan(keys::kRight)}},
      {"keypad 0", "\033Op", {Scan(keys::kIns)}},      {"keypad .", "\033On", {Scan(keys::kDel)}},
      {"keypad 5", "\033Ou", {}},                      {"keypad Enter", "\033OM", {{13, 0x1C}}},
      {"keypad -", "\033Om", {{'-', 0x4A}}},           {"keypad +", "\033Ok", {{'+', 0x4E}}},
      {"keypad *", "\033Oj", {{'*', 0x37}}},           {"keypad /", "\033Oo", {{'/', 0x35}}},
      {"PgDn", "\033[6~", {Scan(keys::kPgDn)}},        {"PgUp", "\033[5~", {Scan(keys::kPgUp)}},
      {"Home", "\033[1~", {Scan(keys::kHome)}},        {"End", "\033[4~", {Scan(keys::kEnd)}},
      {"Home (xterm)", "\033[H", {Scan(keys::kHome)}}, {"End (xterm)", "\033[F", {Scan(keys::kEnd)}},
      {"Home (xterm application)", "\033OH", {Scan(keys::kHome)}},
      {"End (xterm application)", "\033OF", {Scan(keys::kEnd)}},
      {"Ins", "\033[2~", {Scan(keys::kIns)}},          {"Del", "\033[3~", {Scan(keys::kDel)}},
      {"Up", "\033[A", {Scan(keys::kUp)}},             {"Up (application)", "\033OA", {Scan(keys::kUp)}},
      {"Right", "\033[C", {Scan(keys::kRight)}},       {"Left (application)", "\033OD", {Scan(keys::kLeft)}},
      {"F1 (PF1)", "\033OP", {Scan(keys::kF1)}},       {"F4 (PF4)", "\033OS", {Scan(keys::kF4)}},
      {"F5", "\033[15~", {Scan(keys::kF5)}},           {"F10", "\033[21~", {Scan(keys::kF10)}},
      {"Shift+Tab", "\033[Z", {Scan(keys::kScanTab)}},
      // Nothing here may be split into Escape and characters: an Escape would cancel the screen.
      {"PgDn then a letter", "\033[6~a", {Scan(keys::kPgDn), {'a', 0x1E}}},
      {"Alt+X", "\033x", {Scan(0x2D)}},
      {"Escape alone", "\033", {{keys::kEscape, keys::kScanEscape}}},
  };
  int entries = 0;
  for (const char* type : kTerminalTypes) {
    PtyScreen screen(type);
    if (!screen.Started()) {
      std::printf("terminfo entry %s is not installed: skipped\n", type);
      continue;
    }
    ++entries;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(type) + ": " + c.what + " " + Printable(c.bytes));
      EXPECT_EQ(Describe(screen.Type(c.bytes)), Describe(c.keys));
    }
  }
  if (entries == 0) GTEST_SKIP() << "none of the terminfo entries is installed";
}

// The linux console's own keys, which no other terminal sends.
TEST(TerminalKeyboard, LinuxConsoleFunctionKeysAndKeypadCentre) {
  PtyScreen screen("linux");
  if (!screen.Started()) GTEST_SKIP() << "terminfo entry linux is not installed";
  struct Case {
    std::string_view bytes;
    std::vector<KeyPress> keys;
  };
  const Case cases[] = {
      {"\033[[A", {Scan(keys::kF1)}}, {"\033[[E", {Scan(keys::kF5)}}, {"\033[G", {}},
      {"\033[20~", {Scan(keys::kF9)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Printable(c.bytes));
    EXPECT_EQ(Describe(screen.Type(c.bytes)), Describe(c.keys));
  }
}

// Keys of the entry that the PC keyboard lacks (shifted and Ctrl cursor keys, F11 up), named by
// its standard and by its extended capabilities, are dropped whole: never an Escape and
// characters, which would cancel a screen and type into a field.
TEST(TerminalKeyboard, KeysThePcKeyboardLacksAreDroppedWhole) {
  PtyScreen screen("xterm");
  if (!screen.Started()) GTEST_SKIP() << "terminfo entry xterm is not installed";
  struct Case {
    const char* what;
    std::string_view bytes;
  };
  const Case cases[] = {
      {"Shift+Left (kLFT)", "\033[1;2D"}, {"Shift+Up (kri)", "\033[1;2A"}, {"Ctrl+Up (kUP5)", "\033[1;5A"},
      {"Alt+End (kEND3)", "\033[1;3F"},   {"F12 (kf12)", "\033[24~"},     {"Shift+F1 (kf13)", "\033[1;2P"},
      {"Ctrl+PgDn (kNXT5)", "\033[6;5~"}, {"Shift+Del (kDC)", "\033[3;2~"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + Printable(c.bytes));
    EXPECT_EQ(Describe(screen.Type(std::string(c.bytes) + "a")), Describe({{'a', 0x1E}}));
  }
}

// Switches the calling thread to a locale for the character type while it lives.
class ThreadLocale {
 public:
  explicit ThreadLocale(const char* name) : locale_(newlocale(LC_CTYPE_MASK, name, nullptr)) {
    if (locale_ != nullptr) previous_ = uselocale(locale_);
  }
  ~ThreadLocale() {
    if (locale_ == nullptr) return;
    uselocale(previous_);
    freelocale(locale_);
  }
  ThreadLocale(const ThreadLocale&) = delete;
  ThreadLocale& operator=(const ThreadLocale&) = delete;
  bool Usable() const { return locale_ != nullptr; }

 private:
  locale_t locale_;
  locale_t previous_ = nullptr;
};

// A byte that makes no character of the locale costs only itself: the keys typed after it in
// the same burst arrive, and characters the locale has become their code page 437 bytes.
TEST(TerminalKeyboard, ABadByteLosesNoLaterKey) {
  struct Case {
    const char* locale;
    std::string_view bytes;
    std::vector<KeyPress> keys;
  };
  const KeyPress kA{'A', 0x1E}, kB{'B', 0x30}, kC{'C', 0x2E};
  const Case cases[] = {
      {"C", "\xE9" "ABC", {kA, kB, kC}},
      {"C", "A\xE9\xFF" "B", {kA, kB}},
      {"C", "\xC3\xA9" "A", {kA}},  // UTF-8 from the terminal: no character of the C locale
      {"C", "\xE9\033[6~", {Scan(keys::kPgDn)}},
      {"C.UTF-8", "\xE9" "ABC", {kA, kB, kC}},  // a Latin-1 byte: no UTF-8
      {"C.UTF-8", "\xC3\xA9" "A", {{0x82, 0}, kA}},  // é
      {"C.UTF-8", "\xE2\x95\x90\xC3", {{0xCD, 0}}},  // ═, then a character cut short
      {"C.UTF-8", "\xC3\033[6~B", {Scan(keys::kPgDn), kB}},  // a key inside a character
      {"C.UTF-8", "\x80\xBF" "A", {kA}},  // continuation bytes alone
  };
  for (const Case& c : cases) {
    ThreadLocale locale(c.locale);
    if (!locale.Usable()) {
      std::printf("locale %s is not installed: skipped\n", c.locale);
      continue;
    }
    PtyScreen screen("xterm");
    if (!screen.Started()) GTEST_SKIP() << "terminfo entry xterm is not installed";
    SCOPED_TRACE(std::string(c.locale) + " " + Printable(c.bytes));
    EXPECT_EQ(Describe(screen.Type(c.bytes)), Describe(c.keys));
    EXPECT_EQ(Describe(screen.Type("C")), Describe({kC}));  // and the next burst too
  }
}

}  // namespace
}  // namespace vexa
