// What the read-only commands tell of a catalogue with its companion file: the host's long
// names, true sizes, times, paths and volume identities in find, volumes and export; a companion
// that does not belong, ignored with one line; and hostile host names on every output.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "browse/host_line.h"
#include "catalog/store.h"
#include "platform/cp437.h"
#include "support/cli_fixture.h"

namespace vexa {
namespace {

using catalog::EntryExtra;
using support::PackDateTime;
using support::SlotExtra;
using support::VolumeSpec;

// Checks what find, volumes, export and the browser's host line make of the names, sizes, times
// and paths kept in the companion beside a catalogue. The first half uses a small catalogue with
// one volume that has companion data and one that has none, and compares whole outputs, with the
// companion in use and set aside. The second half puts names full of control bytes, broken UTF-8
// and invisible characters through each output. Small readers for CSV and JSON turn the exports
// back into bytes, so the tests can tell an escaped name from a lost one. Slot numbers tie the
// extras to the entries and must follow the specs.
const std::int32_t kMarch = PackDateTime(1994, 3, 7, 14, 22, 10);
// 5368709120 bytes, more than a signed 32-bit size can hold. The catalogue's own record has
// kClamped instead, and only the companion knows the true size.
constexpr std::int64_t kFiveGiB = 5LL << 30;
constexpr std::int32_t kClamped = 2147483647;
constexpr std::int64_t kMay2024 = 1714557600;  // 2024-05-01T10:00:00Z

// The time is the same for each entry and has nanoseconds, so that an export that cut them off
// would show. It differs from the catalogue's 1994 date, which keeps the two from being mistaken
// for each other.
EntryExtra HostEntry(std::string name, std::int64_t size, std::string path = "") {
  EntryExtra extra;
  extra.hostName = std::move(name);
  extra.size = size;
  extra.mtimeSeconds = kMay2024;
  extra.mtimeNanoseconds = 123456789;
  extra.hostPath = std::move(path);
  return extra;
}
// Fills only what belongs to a volume. Its name, size and time stay as EntryExtra sets them, and
// the export leaves those columns empty.
EntryExtra HostVolume(std::string uuid, std::string mountPath, std::string label) {
  EntryExtra extra;
  extra.fsUuid = std::move(uuid);
  extra.mountPath = std::move(mountPath);
  extra.fsLabel = std::move(label);
  return extra;
}

// Slots: 1 WORK, 2 LETTER~1.DOC, 3 VIDEO.MKV (5 GiB), 4 \DOCUME~1\, 5 NOTES.TXT in it; 6 OLD,
// 7 README.TXT (no extras: a volume catalogued before the companion).
const std::vector<VolumeSpec> kVolumes{
    {"WORK",
     1200,
     {{"LETTER~1.DOC", 3, kMarch}, {"VIDEO.MKV", kClamped, kMarch}},
     {{"DOCUME~1", {{"NOTES.TXT", 9, kMarch}}}}},
    {"OLD", 7, {{"README.TXT", 5, kMarch}}, {}},
};
const std::vector<support::SlotComment> kComments{{2, "for grandma"}};
// Slots 6 and 7 are left out on purpose: OLD must go on with its 8.3 names in the same listing.
// Only the directory in slot 4 is given a path.
const std::vector<SlotExtra> kExtras{
    {1, HostVolume("1234-ABCD", "/media/u/WORK", "Work")},
    {2, HostEntry("Letter to Grandma.docx", 3)},
    {3, HostEntry("video.mkv", kFiveGiB)},
    {4, HostEntry("Documents", 0, "Documents")},
    {5, HostEntry("notes.txt", 9)},
};

const std::string kWork = "WORK:\t\t\t";
const std::string kLetter = "WORK:\\Letter to Grandma.docx\t3\t1994-03-07T14:22:10\tfor grandma";
const std::string kVideo = "WORK:\\video.mkv\t5368709120\t1994-03-07T14:22:10\t";
// The host's name of a directory is used in its own line and in the location of each file in it,
// as kNotes shows.
const std::string kDocuments = "WORK:\\Documents\\\t\t1980-00-00T00:00:00\t";
const std::string kNotes = "WORK:\\Documents\\notes.txt\t9\t1994-03-07T14:22:10\t";
const std::string kReadme = "OLD:\\README.TXT\t5\t1994-03-07T14:22:10\t";
// The same entries when the companion is not used.
const std::string kClassicLetter = "WORK:\\LETTER~1.DOC\t3\t1994-03-07T14:22:10\tfor grandma";
// Without the companion the size falls back to the clamped one.
const std::string kClassicVideo = "WORK:\\VIDEO.MKV\t2147483647\t1994-03-07T14:22:10\t";

class CliHostNamesTest : public support::CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    // The extras make this call write the companion too, under the same name as the catalogue.
    WriteCatalogue(kVolumes, kComments, "CAT", kExtras);
  }
  std::string Companion() const { return tree.Path("home/CATALOG/CAT.LFN"); }
};

TEST_F(CliHostNamesTest, FindShowsAndMatchesTheHostNames) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> lines;
    int status;
  };
  // Plain patterns are tried on the 8.3 names, so LETTER* hits LETTER~1.DOC and prints the long
  // name. With --long the host's name takes the place of the 8.3 one and is not added to it:
  // LETTER~1 then finds nothing, while README, which has no host name, is still found. The pattern
  // *.* under --long passes over Documents, which has no dot.
  const std::vector<Case> cases{
      // Names: the 8.3 names are matched, the host's are shown.
      {{"find", "LETTER*"}, {kLetter}, 0},
      {{"find", "DOCUME~1"}, {kDocuments}, 0},
      {{"find", "*.TXT"}, {kNotes, kReadme}, 0},
      // --long: the host's names, in any case, and the 8.3 names where there are none.
      {{"find", "--long", "letter to*"}, {kLetter}, 0},
      {{"find", "--long", "*GRANDMA"}, {kLetter}, 0},
      {{"find", "--long", "\\grandma.docx"}, {kLetter}, 0},
      {{"find", "--long", "VIDEO.MKV"}, {kVideo}, 0},
      {{"find", "--long", "documents"}, {kDocuments}, 0},
      {{"find", "--long", "README"}, {kReadme}, 0},
      {{"find", "--long", "DOCUME~1"}, {}, 1},
      {{"find", "--long", "LETTER~1"}, {}, 1},
      // Comments and labels as before; volumes by "+".
      {{"find", "--comments", "*GRANDMA"}, {kLetter}, 0},
      {{"find", "--labels", "W*"}, {kWork}, 0},
      {{"find", "+"}, {kWork, "OLD:\t\t\t"}, 0},
      {{"find", "--volume", "work", "--long", "*.*"}, {kLetter, kVideo, kNotes}, 0},
      // No match.
      {{"find", "--long", "nothing"}, {}, 1},
  };
  for (const Case& c : cases) {
    std::string words;
    for (const std::string& w : c.words) words += " " + w;
    EXPECT_EQ(Run(c.words), c.status) << "vexa" << words << "\n" << err;
    EXPECT_EQ(OutLines(), c.lines) << "vexa" << words;
    // Empty for the searches without a hit too: a companion that belongs is never mentioned.
    EXPECT_EQ(err, "") << "vexa" << words;
  }
}

TEST_F(CliHostNamesTest, ACompanionThatDoesNotBelongIsIgnoredWithOneLine) {
  const std::string companion = *tree.ReadFile("home/CATALOG/CAT.LFN");
  std::string flipped = companion;
  // One bit changed in the middle, with the length kept, must be enough for the whole companion to
  // be refused. The cast is needed because the XOR gives an int.
  flipped[40] = static_cast<char>(flipped[40] ^ 0x10);
  std::string otherVersion = companion;
  // The version is read from this byte. The file is otherwise whole, and the reason given must be
  // the version and not damage.
  otherVersion[8] = 2;
  struct Case {
    std::string bytes;
    std::string reason;
  };
  const std::vector<Case> cases{
      {flipped, "it is damaged"},
      {companion.substr(0, companion.size() - 3), "it is damaged"},
      {"not a companion at all, but long enough to be read as one", "it is not a companion file"},
      {otherVersion, "version 2 is unknown"},
  };
  for (const Case& c : cases) {
    tree.WriteFile("home/CATALOG/CAT.LFN", c.bytes);
    // A companion that is set aside does not make the search fail: the status stays 0 and the
    // entries come out with their 8.3 names.
    EXPECT_EQ(Run({"find", "*"}), 0) << c.reason;
    EXPECT_EQ(OutLines(), (std::vector<std::string>{kWork, kClassicLetter, kClassicVideo,
                                                    "WORK:\\DOCUME~1\\\t\t1980-00-00T00:00:00\t",
                                                    "WORK:\\DOCUME~1\\NOTES.TXT\t9\t1994-03-07T14:22:10\t",
                                                    "OLD:\t\t\t", kReadme}))
        << c.reason;
    EXPECT_EQ(err, "vexa find: " + Companion() + " ignored: " + c.reason + "\n");
    EXPECT_EQ(*tree.ReadFile("home/CATALOG/CAT.LFN"), c.bytes) << "a read-only command changed the companion";
  }
  // A companion of another save: the catalogue written again with another comment.
  WriteCatalogue(kVolumes, {{2, "for aunt"}});
  tree.WriteFile("home/CATALOG/CAT.LFN", companion);
  EXPECT_EQ(Run({"volumes"}), 0);
  EXPECT_EQ(err, "vexa volumes: " + Companion() + " ignored: it belongs to another save\n");
  // The classic sizes add up to 3 + 2147483647 + 9 = 2147483659, which is past the signed 32-bit
  // range, so the total must be kept in a wider type. UUID and mount path are empty again.
  EXPECT_EQ(OutLines()[0], "WORK\t3\t2147483659\t1200\t\t");
  // A directory in its place cannot be read: said, and the catalogue still read.
  std::remove(Companion().c_str());
  tree.MakeDir("home/CATALOG/CAT.LFN");
  EXPECT_EQ(Run({"find", "LETTER*"}), 0);
  EXPECT_EQ(out, "WORK:\\LETTER~1.DOC\t3\t1994-03-07T14:22:10\tfor aunt\n");
  EXPECT_EQ(err, "vexa find: " + Companion() + " ignored: it cannot be read\n");
}

TEST_F(CliHostNamesTest, VolumesTellTheUuidMountPathAndTrueSizes) {
  EXPECT_EQ(Run({"volumes"}), 0) << err;
  // The total now uses the true sizes: 3 + 5368709120 + 9 = 5368709132. OLD has no extras and
  // falls back to the catalogue's size of 5, with its last two fields empty.
  EXPECT_EQ(OutLines(), (std::vector<std::string>{"WORK\t3\t5368709132\t1200\t1234-ABCD\t/media/u/WORK",
                                                  "OLD\t1\t5\t7\t\t"}));
}

TEST_F(CliHostNamesTest, ExportCarriesWhatTheCompanionKnows) {
  EXPECT_EQ(Run({"export", "--format", "csv", "--volume", "WORK"}), 0) << err;
  // The catalogue's values and the host's stand side by side: for slot 3, size has the clamped
  // 2147483647 and true_size 5368709120. A directory has a time but no size of either kind. The
  // host_path of slot 5 is Documents although its own extra has no path, so it comes from the
  // directory the file is in; the files in the root have it empty.
  EXPECT_EQ(out,
            "slot,volume,label,kind,location,directory,name,long_name,size,date,comment,free_kib,uuid,mount_path,"
            "true_size,mtime,host_path,fs_label\r\n"
            "1,1,WORK,volume,WORK:,,,,,,,1200,1234-ABCD,/media/u/WORK,,,,Work\r\n"
            "2,1,WORK,file,WORK:\\Letter to Grandma.docx,,LETTER~1.DOC,Letter to Grandma.docx,3,1994-03-07T14:22:10,"
            "for grandma,,,,3,2024-05-01T10:00:00.123456789Z,,\r\n"
            "3,1,WORK,file,WORK:\\video.mkv,,VIDEO.MKV,video.mkv,2147483647,1994-03-07T14:22:10,,,,,5368709120,"
            "2024-05-01T10:00:00.123456789Z,,\r\n"
            "4,1,WORK,directory,WORK:\\Documents\\,DOCUME~1,DOCUME~1,Documents,,1980-00-00T00:00:00,,,,,,"
            "2024-05-01T10:00:00.123456789Z,Documents,\r\n"
            "5,1,WORK,file,WORK:\\Documents\\notes.txt,DOCUME~1,NOTES.TXT,notes.txt,9,1994-03-07T14:22:10,,,,,9,"
            "2024-05-01T10:00:00.123456789Z,Documents,\r\n");
  EXPECT_EQ(Run({"export", "--format", "json", "--volume", "OLD"}), 0) << err;
  // The last line is slot 7. What the companion would have told is null, while the comment, which
  // the catalogue knows to be empty, is "".
  EXPECT_EQ(OutLines().back(),
            "{\"slot\":7,\"volume\":2,\"label\":\"OLD\",\"kind\":\"file\",\"location\":\"OLD:\\\\README.TXT\","
            "\"directory\":\"\",\"name\":\"README.TXT\",\"long_name\":\"README.TXT\",\"size\":5,"
            "\"date\":\"1994-03-07T14:22:10\",\"comment\":\"\",\"free_kib\":null,\"uuid\":null,\"mount_path\":null,"
            "\"true_size\":null,\"mtime\":null,\"host_path\":null,\"fs_label\":null}");
}

TEST_F(CliHostNamesTest, TimesBeforeTheEpochAndAtItsEdges) {
  EntryExtra early = HostEntry("early", 1);
  // Nanoseconds count forward from the second even before 1970, so -1 and 999999999 mean one
  // nanosecond before the epoch. A writer that took them as negative would print another second.
  early.mtimeSeconds = -1;
  early.mtimeNanoseconds = 999999999;
  EntryExtra leap = HostEntry("leap", 1);
  // The last day of February in 2000, a century year that does have a leap day.
  leap.mtimeSeconds = 951782400;  // 2000-02-29T00:00:00Z
  leap.mtimeNanoseconds = 0;
  WriteCatalogue({{"T", 0, {{"EARLY", 1, kMarch}, {"LEAP", 1, kMarch}}, {}}}, {}, "CAT", {{2, early}, {3, leap}});
  EXPECT_EQ(Run({"export", "--format", "json"}), 0) << err;
  // The volume T comes first, so slots 2 and 3 are at index 1 and 2. The fraction is written with
  // nine digits even when it is zero.
  ASSERT_EQ(OutLines().size(), 3u);
  EXPECT_NE(OutLines()[1].find("\"mtime\":\"1969-12-31T23:59:59.999999999Z\""), std::string::npos) << OutLines()[1];
  EXPECT_NE(OutLines()[2].find("\"mtime\":\"2000-02-29T00:00:00.000000000Z\""), std::string::npos) << OutLines()[2];
}

// ---- Hostile names on every output ------------------------------------------------------------

// One hostile host name and how a terminal line shows it.
struct HostileName {
  const char* what;
  // What the host's file system gave, not necessarily valid UTF-8. A std::string takes it as it
  // is, with no check of the encoding.
  std::string bytes;
  // The usual short escapes where there are some, otherwise a backslash and three octal digits for
  // each byte.
  std::string visible;
};
// Several literals are split in two because a hex escape takes in as many hex digits as follow:
// "\x9b2J" would read the 2 as part of the number. The octal form has a fixed width and no such
// trouble, so \2332J is byte 9Bh and then 2J. A backslash in a name is doubled, or the name a\b
// could not be told from one with a backspace. Printable UTF-8 passes unchanged, as do the comma,
// the quotes and the longest name.
const std::vector<HostileName> kHostile{
    {"ESC and CSI", "\x1b[31mred\x1b[0m", "\\033[31mred\\033[0m"},
    {"an OSC title", "\x1b]2;PWNED\x07", "\\033]2;PWNED\\a"},
    {"CR, LF and TAB", "cr\rlf\ntab\tx", "cr\\rlf\\ntab\\tx"},
    {"BEL, BS, VT, FF", "\a\b\v\f", "\\a\\b\\v\\f"},
    {"NUL-free C0 and DEL", "\x01\x1f" "del\x7f", "\\001\\037del\\177"},
    {"C1 controls in UTF-8", "c1\xc2\x80\xc2\x9b" "2J", "c1\\302\\200\\302\\2332J"},
    {"C1 controls as raw bytes", "raw\x80\x9b\x9f", "raw\\200\\233\\237"},
    {"invalid UTF-8", "bad\xc3(\xff\xfe", "bad\\303(\\377\\376"},
    {"a sequence cut short at the end", "end\xe2\x80", "end\\342\\200"},
    {"an overlong slash", "\xc0\xaf" "etc", "\\300\\257etc"},
    {"a surrogate in UTF-8", "\xed\xa0\x80", "\\355\\240\\200"},
    {"a bidi override", "evil\xe2\x80\xae" "fdp.exe", "evil\\342\\200\\256fdp.exe"},
    {"an isolate and a mark", "\xe2\x81\xa6x\xe2\x80\x8f", "\\342\\201\\246x\\342\\200\\217"},
    {"a backslash", "a\\b", "a\\\\b"},
    {"valid UTF-8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
    {"a comma and quotes", "a,\"b\"", "a,\"b\""},
    {"255 bytes", std::string(251, 'L') + ".txt", std::string(251, 'L') + ".txt"},
};

// Reads one RFC 4180 record at `at` (moving past its CR LF): its fields unquoted.
std::vector<std::string> ReadCsvRecord(const std::string& text, std::size_t& at) {
  // Starts with one field, since a record without a comma still has one. Each comma outside quotes
  // opens the next.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    // A doubled quote inside quotes stands for one and must be tested before the single quote,
    // which would end the field. So "a,""b""" is read as a,"b": the comma is data, each pair gives
    // one quote, and the last quote closes.
    if (quoted && c == '"' && at + 1 < text.size() && text[at + 1] == '"') {
      fields.back() += '"';
      ++at;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == ',') {
      fields.emplace_back();
    } else if (!quoted && c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
      // Leaves the position at the first byte of the next record, so repeated calls walk through
      // the whole text.
      at += 2;
      break;
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// The value of "key":"..." in a JSON line, decoded, with \udc80..\udcff read back as the byte.
std::string JsonStringField(const std::string& line, const std::string& key) {
  std::size_t at = line.find("\"" + key + "\":\"");
  // A null has no quote after the colon and ends up here as well. The text returned differs from
  // the names in the table, so the comparison fails and says which key was missing.
  if (at == std::string::npos) return "<no " + key + ">";
  // Skips the key, its two quotes, the colon and the opening quote: 9 + 4 = 13 characters for
  // long_name.
  at += key.size() + 4;
  std::string value;
  // An escaped quote is taken together with its backslash inside the loop, so the quote that stops
  // it is the one that closes the value.
  for (; at < line.size() && line[at] != '"'; ++at) {
    if (line[at] != '\\') {
      value += line[at];
      continue;
    }
    const char e = line[++at];
    if (e != 'u') {
      // The last branch returns the character itself, which is right for the quote, the backslash
      // and the slash.
      value += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e == 'b' ? '\b' : e == 'f' ? '\f' : e;
      continue;
    }
    const unsigned code = static_cast<unsigned>(std::stoul(line.substr(at + 1, 4), nullptr, 16));
    // Stops on the last hex digit, and the loop's own step then moves past it.
    at += 4;
    // A byte that is no valid UTF-8 is written as a lone low surrogate, which no valid text
    // contains. Taking DC00h away gives the byte back: DC9Bh becomes 9Bh.
    if (code >= 0xDC80 && code <= 0xDCFF) {
      value += static_cast<char>(code - 0xDC00);
    } else if (code < 0x80) {
      value += static_cast<char>(code);
    } else if (code < 0x800) {
      value += static_cast<char>(0xC0 | (code >> 6));
      value += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      value += static_cast<char>(0xE0 | (code >> 12));
      value += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      value += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return value;
}

// Why a line is not safe on a terminal: a control byte (but the tabs between fields), or a byte
// 80h-9Fh or E2h 80h..81h (the C1 and the bidi and invisible characters); "" when safe.
std::string TerminalFault(const std::string& line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    // Without the cast a byte from 80h up could be negative where char is signed, and would count
    // as below 20h.
    const auto b = static_cast<unsigned char>(line[i]);
    if ((b < 0x20 && b != '\t') || b == 0x7F) return "control byte at " + std::to_string(i);
    // C2h followed by 80h to 9Fh is U+0080 to U+009F in UTF-8. From A0h on the characters are
    // printable, and the test lets them through.
    if (b == 0xC2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) < 0xA0)
      return "C1 at " + std::to_string(i);
    // Covers U+2000 to U+207F as a block, ordinary dashes and curly quotes included. The euro
    // sign, E2h 82h ACh, is outside it, so the valid name in the table passes. A new name with a
    // dash would be reported here.
    if (b == 0xE2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) <= 0x81)
      return "format character at " + std::to_string(i);
  }
  return {};
}

class CliHostileNamesTest : public support::CliTest {
 protected:
  // Volume HOSTILE: slot 1 its entry (mounted at the first hostile name), slot 1 + n the file
  // F<n>.TXT whose host name is hostile name n.
  void SetUp() override {
    CliTest::SetUp();
    VolumeSpec volume{"HOSTILE", 1, {}, {}};
    std::vector<SlotExtra> extras{{1, HostVolume("U", kHostile[0].bytes, "L")}};
    for (std::size_t n = 0; n < kHostile.size(); ++n) {
      volume.rootFiles.push_back({"F" + std::to_string(n) + ".TXT", 1, kMarch});
      // Slot 1 is the volume, so the file for index 0 is in slot 2. The 8.3 names F0.TXT, F1.TXT
      // and so on are plain, which lets F* find them all whatever the host's names hold.
      extras.push_back({static_cast<int>(n) + 2, HostEntry(kHostile[n].bytes, 1)});
    }
    WriteCatalogue({volume}, {}, "CAT", extras);
  }
  // What follows the location in each line: size 1, the date and an empty comment.
  static std::string Tail() { return "\t1\t1994-03-07T14:22:10\t"; }
};

TEST_F(CliHostileNamesTest, EveryOutputShowsOrEscapesEveryHostileName) {
  ASSERT_EQ(Run({"find", "F*"}), 0) << err;
  const std::vector<std::string> lines = OutLines();
  ASSERT_EQ(Run({"find", "--print0", "F*"}), 0) << err;
  // A copy, because the next Run puts its own output into out.
  const std::string records = out;
  ASSERT_EQ(Run({"export", "--format", "csv"}), 0) << err;
  const std::string csv = out;
  ASSERT_EQ(Run({"export", "--format", "json"}), 0) << err;
  const std::vector<std::string> json = OutLines();
  ASSERT_EQ(lines.size(), kHostile.size());
  // One more than the files, for the volume's object at index 0; file n is therefore at n + 1.
  ASSERT_EQ(json.size(), kHostile.size() + 1);
  std::size_t csvAt = 0;
  ReadCsvRecord(csv, csvAt);  // the header
  ReadCsvRecord(csv, csvAt);  // the volume
  std::size_t recordAt = 0;
  for (std::size_t n = 0; n < kHostile.size(); ++n) {
    const HostileName& name = kHostile[n];
    // find: made visible in a line of its own; raw, NUL-ended, with --print0.
    EXPECT_EQ(lines[n], "HOSTILE:\\" + name.visible + Tail()) << name.what;
    EXPECT_EQ(TerminalFault(lines[n]), "") << name.what;
    // With --print0 the name goes out byte for byte, line breaks included, since the NUL alone
    // ends a record.
    const std::string record = "HOSTILE:\\" + name.bytes + Tail() + '\0';
    EXPECT_EQ(records.substr(recordAt, record.size()), record) << name.what;
    recordAt += record.size();
    // export: the format's own escapes, read back to the very bytes.
    const std::vector<std::string> row = ReadCsvRecord(csv, csvAt);
    // An assertion that stops the test, because the columns below are read by index. A quoting
    // mistake would show here first, as a wrong number of fields.
    ASSERT_EQ(row.size(), 18u) << name.what;
    EXPECT_EQ(row[7], name.bytes) << name.what << ": CSV long_name";
    EXPECT_EQ(row[4], "HOSTILE:\\" + name.bytes) << name.what << ": CSV location";
    EXPECT_EQ(JsonStringField(json[n + 1], "long_name"), name.bytes) << name.what << ": " << json[n + 1];
    // JSON must pass this test as well as give the bytes back. CSV is not put to it, as its fields
    // hold the raw bytes when the output is no terminal.
    EXPECT_EQ(TerminalFault(json[n + 1]), "") << name.what << ": " << json[n + 1];
  }
  // Both positions must have reached the end: nothing more was written after the last name.
  EXPECT_EQ(recordAt, records.size());
  EXPECT_EQ(csvAt, csv.size());
  // volumes: the mount path made visible; JSON gives it back exactly.
  ASSERT_EQ(Run({"volumes"}), 0) << err;
  // Each file has size 1, so the number of files and their total are the same figure.
  EXPECT_EQ(OutLines(), std::vector<std::string>{"HOSTILE\t" + std::to_string(kHostile.size()) + "\t" +
                                                 std::to_string(kHostile.size()) + "\t1\tU\t" + kHostile[0].visible});
  EXPECT_EQ(JsonStringField(json[0], "mount_path"), kHostile[0].bytes);
}

TEST_F(CliHostileNamesTest, OnATerminalNoOutputWritesThemRaw) {
  // The names are the same as before; only what the command is told about its output changes. Now
  // --print0 and CSV must give the visible form too, so a reader on a terminal gets escapes where
  // a pipe would get the bytes.
  outIsTerminal = true;
  ASSERT_EQ(Run({"find", "--print0", "F*"}), 0) << err;
  const std::string records = out;
  ASSERT_EQ(Run({"export", "--format", "csv"}), 0) << err;
  const std::string csv = out;
  ASSERT_EQ(Run({"export", "--format", "json"}), 0) << err;
  const std::string json = out;
  std::size_t recordAt = 0;
  std::size_t csvAt = 0;
  ReadCsvRecord(csv, csvAt);
  const std::vector<std::string> volume = ReadCsvRecord(csv, csvAt);
  // Column 13, counted from 0, is mount_path.
  EXPECT_EQ(volume.at(13), kHostile[0].visible);
  for (const HostileName& name : kHostile) {
    // The NUL still ends the record: only the name is made visible.
    const std::string record = "HOSTILE:\\" + name.visible + Tail() + '\0';
    EXPECT_EQ(records.substr(recordAt, record.size()), record) << name.what;
    recordAt += record.size();
    const std::vector<std::string> row = ReadCsvRecord(csv, csvAt);
    ASSERT_EQ(row.size(), 18u) << name.what;
    EXPECT_EQ(row[7], name.visible) << name.what;
    EXPECT_EQ(row[4], "HOSTILE:\\" + name.visible) << name.what;
  }
  // JSON is the same bytes wherever it goes: its escapes are safe on a terminal.
  outIsTerminal = false;
  ASSERT_EQ(Run({"export", "--format", "json"}), 0) << err;
  EXPECT_EQ(out, json);
}

TEST_F(CliHostileNamesTest, TheBrowsersHostLineShowsThemAsFindDoes) {
  // This test fills the catalogue in memory and runs no command. The slot table is shared by the
  // whole process, so it is emptied here and again at the end.
  support::ResetCatalogForTest();
  VolumeSpec volume{"HOSTILE", 1, {}, {}};
  // The same 8.3 name for each file does no harm, as the lines are asked for by slot.
  for (std::size_t n = 0; n < kHostile.size(); ++n) volume.rootFiles.push_back({"F.TXT", 1, kMarch});
  ASSERT_TRUE(support::AddTestVolume(volume));
  for (std::size_t n = 0; n < kHostile.size(); ++n) {
    catalog::SlotTable[n + 2].extra = catalog::ExtraRef(HostEntry(kHostile[n].bytes, 1));
    std::string shown = platform::Utf8ToCp437(kHostile[n].visible);
    // The line has room for 80 characters, counted after the conversion to one byte each. A longer
    // name keeps its end: the one of 255 bytes becomes three dots, 73 times L and .txt.
    if (shown.size() > 80) shown = "..." + shown.substr(shown.size() - 77);
    EXPECT_EQ(browse::HostLineText(static_cast<int>(n) + 2), shown) << kHostile[n].what;
  }
  support::ResetCatalogForTest();
}

}  // namespace
}  // namespace vexa
