// The command line: --help and --version print and end the program, every other argument is
// refused with the usage on standard error (main.cpp has run a subcommand before); with no
// arguments the full-screen program runs.
#include "shell/usage.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "console/program_header.h"

namespace vexa::shell {
namespace {

// "vexa 1.0.0 (Vexa  Version 1.00   7/10/88)": the package version and the header's line; then
// the copyright and the licence, as GNU programs print them.
std::string VersionText() {
  return "vexa " + std::string(kPackageVersion) + " (" + std::string(console::kVersionLine) + ")\n" +
         "Copyright (C) " + std::string(kCopyright) + "\n" +
         "License MIT: <https://opensource.org/licenses/MIT>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

// The two spellings of each option.
bool IsHelp(std::string_view argument) { return argument == "--help" || argument == "-h"; }
bool IsVersion(std::string_view argument) { return argument == "--version" || argument == "-V"; }
bool IsLarge(std::string_view argument) { return argument == "--large"; }

constexpr std::string_view kSynopsis =
    "Usage: vexa [--large]\n"
    "       vexa COMMAND [OPTION]... [ARGUMENT]...\n"
    "       vexa -h | --help | -V | --version\n";

constexpr std::string_view kUsage =
    "Usage: vexa [--large]\n"
    "       vexa COMMAND [OPTION]... [ARGUMENT]...\n"
    "       vexa -h | --help | -V | --version\n"
    "\n"
    "Vexa keeps one catalogue of the files on many disks, with a comment on any entry.\n"
    "Without arguments it runs full screen in a terminal of at least 80x25 (a larger one\n"
    "shows the screen centred), and everything is done from its menus.\n"
    "\n"
    "Commands, for the shell and for scripts (no terminal needed, no screen drawn):\n"
    "  find      print the entries whose names, comments or labels match a pattern\n"
    "  volumes   print the catalogued volumes, one line each\n"
    "  export    write the whole catalogue as CSV or JSON Lines\n"
    "  catalog   catalogue (or update) one disk and save the catalogue, without screens\n"
    "See 'vexa COMMAND --help' for each one.\n"
    "\n"
    "Options:\n"
    "  -h, --help     print this text and exit\n"
    "  -V, --version  print the version, the copyright and the licence and exit\n"
    "  --large        the large profile, as VEXA_LIMITS=large chooses it\n"
    "\n"
    "Environment:\n"
    "  VEXA_DRIVES  the drive map, LETTER=PATH entries separated by ';'. A PATH may\n"
    "               start with ~ (the home directory) or be @media (the removable\n"
    "               medium mounted last). Default: A=/media/cdrom (when it exists),\n"
    "               B=@media, C=$HOME, D=/\n"
    "  VEXA_LPT1, VEXA_LPT2, VEXA_LPT3\n"
    "               where a printer writes: a file or device path, or |command.\n"
    "               LPT1 defaults to |lp when lp is on the PATH.\n"
    "  VEXA_COM1, VEXA_COM2\n"
    "               the serial ports; default /dev/ttyS0 and /dev/ttyS1\n"
    "  VEXA_LIMITS  classic (the default: 4000 entries, 250 volumes, 50 folders a\n"
    "               disk) or large (32000 entries, no folder limit); the files of a\n"
    "               catalogue within the classic limits are the same in both\n"
    "\n"
    "  NO_COLOR     when set and not empty: no colour, the monochrome set in force\n"
    "               whatever VEXA.CFG chooses\n"
    "  XDG_CONFIG_HOME\n"
    "               where the settings directory is: $XDG_CONFIG_HOME/vexa, by\n"
    "               default ~/.config/vexa\n"
    "\n"
    "Files: VEXA.CFG, the settings, in the start-up directory when one is there,\n"
    "else in the settings directory (written there by menu choice 9); the\n"
    "catalogue NAME.DAT, NAME.IND, NAME.SRT, its companion NAME.LFN (long names,\n"
    "true sizes, disk identity), the backups NAME.DAB, NAME.INB, NAME.LFB and the\n"
    "dropped comments NAME.LOS in the catalogue directory.\n"
    "See vexa(1) for the keys of every screen.\n";
static_assert(kUsage.starts_with(kSynopsis), "the help text opens with the synopsis");

// Writes text to a stream; false when the text did not get out.
bool Print(std::FILE* stream, std::string_view text) {
  const bool ok = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  return std::fflush(stream) == 0 && ok;
}

// The result of printing to standard output: 0, or 1 with a message when it failed.
int PrintedStatus(bool ok) {
  if (ok) return 0;
  std::fputs("vexa: cannot write to standard output\n", stderr);
  return 1;
}

}  // namespace

std::optional<int> HandleCommandLine(int argc, const char* const* argv) {
  if (argc <= 1) return std::nullopt;
  if (argc == 2 && IsLarge(argv[1])) return std::nullopt;
  // --large beside --help or --version changes nothing they print, on either side of it.
  const bool largeBeside = argc == 3 && IsLarge(argv[1]) != IsLarge(argv[2]);
  if (argc == 2 || largeBeside) {
    const std::string_view argument = IsLarge(argv[1]) ? argv[2] : argv[1];
    if (IsHelp(argument)) return PrintedStatus(Print(stdout, kUsage));
    if (IsVersion(argument)) return PrintedStatus(Print(stdout, VersionText()));
  }
  const std::string_view first = argv[1];
  const bool firstIsOption = IsHelp(first) || IsVersion(first) || IsLarge(first);
  std::fprintf(stderr, "vexa: unexpected argument '%s'\n", firstIsOption ? argv[2] : argv[1]);
  Print(stderr, kSynopsis);
  Print(stderr, "Try 'vexa --help' for the environment it reads.\n");
  return kUsageExitStatus;
}

bool LargeProfileRequested(int argc, const char* const* argv) { return argc == 2 && IsLarge(argv[1]); }

}  // namespace vexa::shell
