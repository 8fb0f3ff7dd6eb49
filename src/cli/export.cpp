// vexa export: every entry of the catalogue (or of some volumes) with all its fields, as
// RFC 4180 CSV with a header row or as JSON Lines, texts in UTF-8.
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/entry_facts.h"
#include "cli/subcommands.h"
#include "console/visible_text.h"

namespace vexa::cli {
namespace {

constexpr std::string_view kName = "export";

constexpr OptionSpec kOptions[] = {{"format", true}, {"volume", true}};

// One field of an entry: nothing (a field the entry's kind does not have), a number, or a text.
struct Value {
  enum class Kind { kNone, kNumber, kText } kind = Kind::kNone;
  std::int64_t number = 0;
  std::string text;
};
Value Number(std::int64_t n) { return {Value::Kind::kNumber, n, {}}; }
Value Text(std::string t) { return {Value::Kind::kText, 0, std::move(t)}; }
// A text that only some entries have; empty (unknown) as none.
Value KnownText(std::string t) { return t.empty() ? Value{} : Text(std::move(t)); }

// How the columns give host bytes: raw, but made visible for CSV on a terminal (JSON's escapes
// keep every line safe to show as it is). Set by the run before the rows are made.
HostBytes columnHostBytes = HostBytes::kRaw;

bool IsVolume(int slot) { return KindOfSlot(slot) == EntryKindName::kVolume; }
bool IsFile(int slot) { return KindOfSlot(slot) == EntryKindName::kFile; }
// A host text of the volume's own entry.
Value OfVolume(int slot, std::string (*fact)(int volume)) {
  return IsVolume(slot) ? KnownText(ToUtf8({fact(VolumeOfSlot(slot)), Encoding::kHost}, columnHostBytes)) : Value{};
}

struct Column {
  std::string_view name;
  Value (*of)(int slot);
};

// The columns, in their order: the one table of what an exported entry holds.
constexpr std::array<Column, 18> kColumns{{
    {"slot", [](int s) { return Number(s); }},
    {"volume", [](int s) { return Number(VolumeOfSlot(s)); }},
    {"label",
     [](int s) {
       return Text(ToUtf8({LabelOf(VolumeOfSlot(s)), Encoding::kCp437}));
     }},
    {"kind", [](int s) { return Text(std::string(KindWord(KindOfSlot(s)))); }},
    {"location", [](int s) { return Text(LocationOf(s, columnHostBytes)); }},
    {"directory", [](int s) { return IsVolume(s) ? Value{} : Text(ToUtf8(DirectoryPathOf(s))); }},
    {"name", [](int s) { return IsVolume(s) ? Value{} : Text(ToUtf8(ShortNameOf(s))); }},
    {"long_name", [](int s) { return IsVolume(s) ? Value{} : Text(ToUtf8(LongNameOf(s), columnHostBytes)); }},
    {"size", [](int s) { return IsFile(s) ? Number(RecordedSizeOf(s)) : Value{}; }},
    {"date", [](int s) { return IsVolume(s) ? Value{} : Text(IsoDateTime(PackedTimeOf(s))); }},
    {"comment",
     [](int s) {
       return Text(ToUtf8({CommentOf(s), Encoding::kCp437}));
     }},
    {"free_kib", [](int s) { return IsVolume(s) ? Number(FreeKilobytesOf(VolumeOfSlot(s))) : Value{}; }},
    {"uuid", [](int s) { return OfVolume(s, VolumeUuidOf); }},
    {"mount_path", [](int s) { return OfVolume(s, MountPathOf); }},
    {"true_size", [](int s) { return IsFile(s) && HasHostFacts(s) ? Number(TrueSizeOf(s)) : Value{}; }},
    {"mtime", [](int s) { return KnownText(HostTimeOf(s)); }},
    {"host_path", [](int s) { return KnownText(ToUtf8(HostPathOf(s), columnHostBytes)); }},
    {"fs_label", [](int s) { return OfVolume(s, FsLabelOf); }},
}};

// A CSV field: quoted when it holds a comma, a quote or a line end, quotes doubled.
void AppendCsvField(const Value& value, std::string& out) {
  if (value.kind == Value::Kind::kNumber) out += std::to_string(value.number);
  if (value.kind != Value::Kind::kText) return;
  if (value.text.find_first_of(",\"\r\n") == std::string::npos) {
    out += value.text;
    return;
  }
  out += '"';
  for (char c : value.text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void AppendJsonValue(const Value& value, std::string& out) {
  if (value.kind == Value::Kind::kNone) out += "null";
  if (value.kind == Value::Kind::kNumber) out += std::to_string(value.number);
  if (value.kind == Value::Kind::kText) console::AppendJsonString(value.text, out);
}

// Lines end in CR LF, as RFC 4180 has them.
void AppendCsvRow(int slot, std::string& out) {
  for (std::size_t c = 0; c < kColumns.size(); ++c) {
    if (c > 0) out += ',';
    AppendCsvField(kColumns[c].of(slot), out);
  }
  out += "\r\n";
}

void AppendCsvHeader(std::string& out) {
  for (std::size_t c = 0; c < kColumns.size(); ++c) {
    if (c > 0) out += ',';
    out += kColumns[c].name;
  }
  out += "\r\n";
}

void AppendJsonRow(int slot, std::string& out) {
  out += '{';
  for (std::size_t c = 0; c < kColumns.size(); ++c) {
    if (c > 0) out += ',';
    console::AppendJsonString(kColumns[c].name, out);
    out += ':';
    AppendJsonValue(kColumns[c].of(slot), out);
  }
  out += "}\n";
}

int RunExport(const ParsedOptions& options, const Environment& environment) {
  const std::string format = options.Value("format");
  if (format != "csv" && format != "json") {
    Complain(
        environment, kName,
        options.Has("format") ? "--format " + format + ": give csv or json" : "give --format csv or --format json");
    return kStatusTrouble;
  }
  std::vector<bool> chosen;
  if (!OpenForReading(options, environment, kName, false, chosen)) return kStatusTrouble;
  const bool csv = format == "csv";
  columnHostBytes = csv && environment.outIsTerminal ? HostBytes::kVisible : HostBytes::kRaw;
  std::string out;
  if (csv) AppendCsvHeader(out);
  for (int slot = 1; slot <= SlotsInView(); ++slot) {
    if (!chosen[static_cast<std::size_t>(VolumeOfSlot(slot))]) continue;
    csv ? AppendCsvRow(slot, out) : AppendJsonRow(slot, out);
  }
  return WriteOut(environment, kName, out) ? kStatusDone : kStatusTrouble;
}

}  // namespace

const Subcommand kExportCommand{
    kName,
    "write the whole catalogue as CSV or JSON Lines",
    "vexa export --format csv|json [--volume LABEL]",
    "Write every entry of the catalogue (or of the volumes labelled LABEL), volumes,\n"
    "directories and files, with all their fields: as CSV (RFC 4180, a header row,\n"
    "lines ended by CR LF) or as JSON Lines (one object a line). The fields: slot,\n"
    "volume, label, kind (volume, directory or file), location (as vexa find\n"
    "prints it), directory, name, long_name, size (bytes, files only), date (ISO\n"
    "8601), comment, and for a volume free_kib (kilobytes free when catalogued),\n"
    "uuid and mount_path; then what the companion file (NAME.LFN) knows: true_size\n"
    "(bytes, files), mtime (UTC, with nanoseconds: 2024-05-01T10:00:00.123456789Z),\n"
    "host_path (the directory's path as the host gave it, names joined by '/') and\n"
    "for a volume fs_label (the file system's own label). long_name is the host's\n"
    "name when known, else the 8.3 name; size is the size the record holds. A field\n"
    "an entry does not have, or the catalogue does not know, is empty in CSV and\n"
    "null in JSON.\n"
    "\n"
    "The catalogue's code-page-437 texts are written in UTF-8, host names as their\n"
    "bytes are, each escaped only by the format's own rule, so they read back\n"
    "exactly. CSV: a field holding a comma, a quote, CR or LF is quoted, quotes\n"
    "doubled; read it as bytes (Python: encoding='utf-8', errors='surrogateescape',\n"
    "newline=''). JSON: '\"' and '\\' escaped, control, C1 and bidirectional\n"
    "characters as \\uXXXX, and a byte that is not UTF-8 as \\udc80..\\udcff (0xDC00\n"
    "plus the byte, as Python's surrogateescape reads and writes it). CSV written\n"
    "to a terminal shows host names as vexa find does, never raw.\n",
    "  --format FORMAT  csv or json\n"
    "  --volume LABEL   only the entries of the volumes labelled LABEL\n",
    "Exit status: 0, or 2 on an error.\n",
    kOptions,
    RunExport,
};

}  // namespace vexa::cli
