// vexa find: every entry whose name, comment, label or long name matches one of the patterns,
// in the browser's pattern language, one line each with its location, size, date and comment.
#include <string>
#include <vector>

#include "browse/patterns.h"
#include "cli/entry_facts.h"
#include "cli/subcommands.h"
#include "console/text.h"

namespace vexa::cli {
namespace {

constexpr std::string_view kName = "find";

// Output goes out in pieces of about this many bytes.
constexpr std::size_t kOutputChunk = 1 << 16;

constexpr OptionSpec kOptions[] = {
    {"comments", false}, {"labels", false}, {"long", false}, {"volume", true}, {"print0", false}};

// What a pattern is matched against.
enum class Field { kNames, kComments, kLabels, kLongNames };

// A pattern ready for both kinds of text: the catalogue's code page 437 and the host's bytes.
struct Pattern {
  browse::PreparedPattern cp437;
  browse::PreparedPattern host;
};

// The field the options ask for; false (with the complaint) for more than one.
bool ChooseField(const ParsedOptions& options, const Environment& environment, Field& field) {
  constexpr std::pair<std::string_view, Field> kFieldOptions[] = {
      {"comments", Field::kComments}, {"labels", Field::kLabels}, {"long", Field::kLongNames}};
  field = Field::kNames;
  int given = 0;
  for (const auto& [option, meaning] : kFieldOptions) {
    if (!options.Has(option)) continue;
    field = meaning;
    ++given;
  }
  if (given <= 1) return true;
  Complain(environment, kName, "give at most one of --comments, --labels and --long");
  return false;
}

// The operands as patterns, upper-cased as the search box stores them; false (with the
// complaint) when there is none, or one is too long or holds a character code page 437 lacks.
bool PreparePatterns(const ParsedOptions& options, const Environment& environment, std::vector<Pattern>& patterns) {
  if (options.operands.empty()) {
    Complain(environment, kName, "no PATTERN given (try 'vexa find --help')");
    return false;
  }
  for (const std::string& operand : options.operands) {
    std::string bytes;
    if (!Utf8ToCp437(operand, bytes)) {
      Complain(environment, kName, "'" + operand + "': a pattern of characters code page 437 has, in UTF-8");
      return false;
    }
    if (bytes.size() > browse::kPatternLength) {
      Complain(environment, kName, "'" + operand + "': a pattern has at most 40 characters");
      return false;
    }
    patterns.push_back(
        {browse::PreparePattern(console::UpperCase(bytes)), browse::PreparePattern(console::UpperCase(operand))});
  }
  return true;
}

// The text of the slot that the field offers, and its encoding; empty when it offers none.
EntryText FieldText(Field field, int slot) {
  const EntryKindName kind = KindOfSlot(slot);
  switch (field) {
    case Field::kNames:
      // A volume entry offers its stored name, marker and label, so "+" finds volumes.
      return kind == EntryKindName::kVolume ? EntryText{StoredNameOf(slot), Encoding::kCp437} : ShortNameOf(slot);
    case Field::kComments:
      return {CommentOf(slot), Encoding::kCp437};
    case Field::kLabels:
      return kind == EntryKindName::kVolume ? EntryText{LabelOf(VolumeOfSlot(slot)), Encoding::kCp437} : EntryText{};
    case Field::kLongNames:
      return kind == EntryKindName::kVolume ? EntryText{} : LongNameOf(slot);
  }
  return {};
}

bool Matches(const std::vector<Pattern>& patterns, const EntryText& text) {
  for (const Pattern& pattern : patterns) {
    if (browse::TextMatches(text.encoding == Encoding::kHost ? pattern.host : pattern.cp437, text.bytes)) return true;
  }
  return false;
}

// One line: location, size (files only), date (not for volumes), comment, tab-separated, host
// names as `host` says (raw only in --print0 records, whose other fields never hold a tab or a
// NUL).
void AppendLine(int slot, char end, HostBytes host, std::string& out) {
  const EntryKindName kind = KindOfSlot(slot);
  AppendLocation(slot, out, host);
  out += '\t';
  if (kind == EntryKindName::kFile) out += std::to_string(TrueSizeOf(slot));
  out += '\t';
  if (kind != EntryKindName::kVolume) out += IsoDateTime(PackedTimeOf(slot));
  out += '\t';
  AppendUtf8({CommentOf(slot), Encoding::kCp437}, out);
  out += end;
}

int RunFind(const ParsedOptions& options, const Environment& environment) {
  Field field = Field::kNames;
  std::vector<Pattern> patterns;
  if (!ChooseField(options, environment, field) || !PreparePatterns(options, environment, patterns)) {
    return kStatusTrouble;
  }
  std::vector<bool> chosen;
  if (!OpenForReading(options, environment, kName, true, chosen)) return kStatusTrouble;
  const bool print0 = options.Has("print0");
  const char end = print0 ? '\0' : '\n';
  const HostBytes host = print0 && !environment.outIsTerminal ? HostBytes::kRaw : HostBytes::kVisible;
  std::string out;
  bool found = false;
  for (int slot = 1; slot <= SlotsInView(); ++slot) {
    if (!chosen[static_cast<std::size_t>(VolumeOfSlot(slot))] || !Matches(patterns, FieldText(field, slot))) continue;
    AppendLine(slot, end, host, out);
    found = true;
    if (out.size() < kOutputChunk) continue;
    if (!WriteOut(environment, kName, out)) return kStatusTrouble;
    out.clear();
  }
  if (!WriteOut(environment, kName, out)) return kStatusTrouble;
  return found ? kStatusDone : kStatusNothing;
}

}  // namespace

const Subcommand kFindCommand{
    kName,
    "print the entries whose names, comments, labels or long names match a pattern",
    "vexa find [--comments|--labels|--long] [--volume LABEL] [--print0] PATTERN...",
    "Print every catalogue entry that matches one of the PATTERNs, one line each:\n"
    "LABEL:\\PATH\\NAME, the size in bytes, the date and time (ISO 8601) and the\n"
    "comment, separated by tabs. A directory's location ends with '\\' and has no\n"
    "size; a volume's own entry is LABEL: alone, with no size and no date. When the\n"
    "catalogue's companion file (NAME.LFN) knows them, PATH and NAME are the host's\n"
    "own names and the size is the file's true size; a companion that does not\n"
    "belong to the catalogue is ignored with one line on standard error.\n"
    "\n"
    "A host name's controls are never written raw: in these lines every byte a\n"
    "terminal acts on is shown as 'ls -b' shows it (\\t \\n \\r \\a \\b \\f \\v, a\n"
    "backslash of the name as \\\\, any other control, C1 or bidirectional character\n"
    "and any byte that is not UTF-8 as \\ and three octal digits: ESC is \\033), on a\n"
    "terminal and in a pipe alike, so each entry stays one line of four fields.\n"
    "With --print0 the location holds the host's bytes as they are and each entry\n"
    "ends with a NUL: the last three tabs of an entry separate its fields, as no\n"
    "size, date or comment holds a tab; but when standard output is a terminal the\n"
    "names are shown as in the lines. For exact names in a script use --print0\n"
    "or vexa export.\n"
    "\n"
    "The patterns are those of the browser's search, upper and lower case alike:\n"
    "  ?       any one character       *       any run of characters, or none\n"
    "  +TEXT   volume labels (names)   \\TEXT   any word of the text\n"
    "  |TEXT   TEXT as it stands\n"
    "A pattern matches from the first character of the text, and the text may go\n"
    "on after it: READ finds README.TXT and READ.ME, *READ finds MYREAD.ME too.\n",
    "  --comments       match the comments instead of the names\n"
    "  --labels         match the volume labels\n"
    "  --long           match the host's long names when the catalogue has them,\n"
    "                   else the 8.3 names\n"
    "  --volume LABEL   only the entries of the volumes labelled LABEL\n"
    "  --print0         end each entry with a NUL byte instead of a line feed, the\n"
    "                   host's names raw (made visible on a terminal)\n",
    "Exit status: 0 when an entry matched, 1 when none did, 2 on an error.\n",
    kOptions,
    RunFind,
};

}  // namespace vexa::cli
