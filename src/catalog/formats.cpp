// Encoding and decoding of the catalogue files on memory buffers, and the checks that keep a
// damaged file from ever reaching the store: counts, lengths, runs, chains and comments.
#include "catalog/formats.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/dos_errors.h"

namespace vexa::catalog {
namespace {

// ---- Little helpers on raw bytes --------------------------------------------------------

int ReadInt16(ByteView bytes, std::size_t offset) {
  return static_cast<std::int16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

void WriteInt16(std::uint8_t* at, int value) {
  at[0] = static_cast<std::uint8_t>(value & 0xFF);
  at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

template <typename Rec>
void CopyRecord(const Rec& rec, std::uint8_t* at) {
  const auto bytes = RecordBytes(rec);
  std::memcpy(at, bytes.data(), bytes.size());
}

template <std::size_t N>
void Append(Bytes& out, const std::array<std::uint8_t, N>& record) {
  const std::size_t at = out.size();
  out.resize(at + N);
  std::memcpy(out.data() + at, record.data(), N);
}

template <std::size_t N>
bool TextFits(const Text<N>& text) {
  return text.length <= N;
}

// ---- Refusals -----------------------------------------------------------------------------

DecodeResult Refuse(CatalogFile file, std::string reason, int ioCode = 0) {
  return DecodeResult{false, ioCode, file, std::move(reason)};
}

DecodeResult Accept() { return DecodeResult{}; }

template <typename Int>
std::string Num(Int n) {
  return std::to_string(static_cast<long long>(n));
}

// ---- Index file ---------------------------------------------------------------------------

DecodeResult DecodeHeader(ByteView index, IndexHeader& header) {
  if (index.size() < kIndexRecordSize)
    return Refuse(CatalogFile::kIndex, "index file is cut short", dos::kDiskReadError);
  header.slotCount = ReadInt16(index, 1);
  header.volumeCount = ReadInt16(index, 3) & 0xFF;  // only the low byte counts
  header.dirCount = ReadInt16(index, 7);
  header.commentCount = ReadInt16(index, 9);
  const int limit = ActiveLimits().slots;
  if (header.slotCount > limit && header.slotCount <= kLargeSlots) {
    DecodeResult refused = Refuse(CatalogFile::kIndex, "slot count " + Num(header.slotCount) + " above " + Num(limit));
    refused.tooManyEntries = header.slotCount;
    return refused;
  }
  if (header.slotCount < 0 || header.slotCount > limit) {
    return Refuse(CatalogFile::kIndex, "slot count " + Num(header.slotCount) + " outside 0.." + Num(limit));
  }
  if (header.volumeCount > ActiveLimits().volumes) {
    return Refuse(CatalogFile::kIndex, "volume count " + Num(header.volumeCount) + " above 250");
  }
  if (header.dirCount < 0 || header.dirCount > header.slotCount) {
    return Refuse(CatalogFile::kIndex, "directory count " + Num(header.dirCount) + " outside 0..slots");
  }
  if (header.commentCount < 0 || header.commentCount > header.slotCount) {
    return Refuse(CatalogFile::kIndex, "comment count " + Num(header.commentCount) + " outside 0..slots");
  }
  return Accept();
}

DecodeResult DecodeVolumes(ByteView index, const IndexHeader& header, CatalogImage& image) {
  const std::size_t needed = kIndexRecordSize * (1 + static_cast<std::size_t>(header.volumeCount));
  if (index.size() < needed)
    return Refuse(CatalogFile::kIndex, "index file shorter than its volume count", dos::kDiskReadError);
  for (int v = 1; v <= header.volumeCount; ++v) {
    const ByteView record = index.subspan(kIndexRecordSize * static_cast<std::size_t>(v), kIndexRecordSize);
    image.volumes.push_back(VolumeRun{ReadInt16(record, 1), ReadInt16(record, 3)});
  }
  return Accept();
}

// ---- Data file ----------------------------------------------------------------------------

// The number of records the data file holds by the header's counts.
std::size_t DataRecordCount(const IndexHeader& header) {
  return (static_cast<std::size_t>(header.slotCount) + 1) / 2 + static_cast<std::size_t>(header.dirCount) +
         static_cast<std::size_t>(header.commentCount);
}

// The data file long enough for the header's counts, and the image's vectors sized once for them.
DecodeResult PrepareRecords(std::size_t dataSize, const IndexHeader& header, CatalogImage& image) {
  if (dataSize < DataRecordCount(header) * kDataRecordSize) {
    return Refuse(CatalogFile::kData, "data file shorter than its index says", dos::kDiskReadError);
  }
  image.files.reserve(static_cast<std::size_t>(header.slotCount));
  image.dirOf.resize(static_cast<std::size_t>(header.slotCount));  // the one-pass check's chain marks
  image.dirs.reserve(static_cast<std::size_t>(header.dirCount));
  image.comments.reserve(static_cast<std::size_t>(header.commentCount));
  return Accept();
}

// ---- The one-pass structure check ------------------------------------------------------------
// While the file records are decoded, image.dirOf holds one mark per slot: 0 a volume entry, -1 a
// root entry, a directory entry the slot of its chain's newest member (itself at first), and any
// other chain member the slot of its chain's directory entry. A link may only extend a chain at
// its newest member, so each chain is one path down to its directory entry, as the full checks
// demand; any slot that breaks a rule ends the pass, and the full checks then name the fault.

// The volume runs consecutive from slot 1 and covering all n slots, as CheckRuns demands.
bool RunsCoverSlots(const CatalogImage& image, int n) {
  int expectedFirst = 1;
  for (const VolumeRun& run : image.volumes) {
    if (run.firstSlot != expectedFirst || run.lastSlot < run.firstSlot || run.lastSlot > n) return false;
    expectedFirst = run.lastSlot + 1;
  }
  return expectedFirst - 1 == n;
}

// Slot s (1-based), the newest record `rec`, against the rules of CheckRuns, WalkChains and
// CheckRootEntries that one slot and those below it decide; its mark is written into `marks`.
inline bool SlotKeepsRules(const FileRec& rec, int s, const std::vector<VolumeRun>& volumes, int* marks,
                           OnePassCheck& check) {
  if (s > check.runLast) {  // the next run (the runs cover the slots)
    const VolumeRun& run = volumes[static_cast<std::size_t>(check.volume)];
    ++check.volume;
    check.runFirst = run.firstSlot;
    check.runLast = run.lastSlot;
  }
  const int link = rec.link;
  const EntryKind kind = KindOf(rec);
  if (!TextFits(rec.name) || rec.slot != s || rec.volume != check.volume) return false;
  if ((kind == EntryKind::kVolume) != (s == check.runFirst)) return false;
  if (kind != EntryKind::kFile) {
    if (link != 0) return false;
    check.chains += kind == EntryKind::kDirectory ? 1 : 0;
    marks[s - 1] = kind == EntryKind::kDirectory ? s : 0;
    return true;
  }
  if (link == 0) {
    bool& started = check.rootStarted[static_cast<std::size_t>(check.volume)];
    marks[s - 1] = -1;
    return !std::exchange(started, true);
  }
  if (link <= check.runFirst || link >= s) return false;  // below, in the same volume, past its entry
  const int mark = marks[link - 1];
  if (mark == -1) {  // a root entry links to a root entry
    marks[s - 1] = -1;
    return true;
  }
  if (mark < 1) return false;  // a volume entry
  const int head = mark >= link ? link : mark;  // the chain's directory entry
  if (marks[head - 1] != link) return false;  // a branch off the chain
  marks[head - 1] = s;
  marks[s - 1] = head;
  return true;
}

// A comment record against CheckComments: its slot within 1..n and named by no other.
inline bool CommentKeepsRules(const CommentRec& comment, int n, OnePassCheck& check) {
  const int s = comment.slot;
  if (s < 1 || s > n) return false;
  return std::exchange(check.commented[static_cast<std::size_t>(s)], 1) == 0;
}

// After the one-pass check: every DirRec's lastSlot (lastSlotOf(d) for DirRec d of `dirs`) the
// newest member of a chain of its own, and every chain named by one; then `marks` becomes each
// slot's DirRec index. False when not so.
template <typename LastSlotOf>
bool ClaimChains(std::vector<int>& marks, std::size_t dirs, LastSlotOf lastSlotOf, const OnePassCheck& check) {
  const auto n = static_cast<int>(marks.size());
  if (static_cast<int>(dirs) != check.chains) return false;
  for (std::size_t d = 0; d < dirs; ++d) {
    const int j = lastSlotOf(d);
    if (j < 1 || j > n) return false;
    const int mark = marks[static_cast<std::size_t>(j - 1)];
    if (mark < 1) return false;  // a root or volume entry, or a directory entry already named
    int& newest = marks[static_cast<std::size_t>((mark >= j ? j : mark) - 1)];
    if (newest != j) return false;
    newest = -2 - static_cast<int>(d);  // named: -2 for DirRec 0, -3 for DirRec 1, ...
  }
  for (int& mark : marks) {  // slots in ascending order: a chain's directory entry comes first
    mark = mark <= -2 ? -2 - mark : mark >= 1 ? marks[static_cast<std::size_t>(mark - 1)] : -1;
  }
  return true;
}

// Records [k, k + count) of the data file, all of one group (file pairs, directories or comments
// by the header's counts alone), into the image's vectors; texts checked. Kind codes are not
// read: writers of the same file family differ there.
DecodeResult DecodeGroup(const std::uint8_t* r, std::size_t k, std::size_t count, const IndexHeader& header,
                         CatalogImage& image, OnePassCheck& check) {
  const auto n = static_cast<std::size_t>(header.slotCount);
  const std::size_t pairs = (n + 1) / 2;
  const auto dirs = static_cast<std::size_t>(header.dirCount);
  if (k < pairs) {
    for (std::size_t i = 0; i < count; ++i, r += kDataRecordSize) {
      image.files.push_back(RecordFromBytes<FileRec>(r + 1));
      check.sound = check.sound && SlotKeepsRules(image.files.back(), image.SlotCount(), image.volumes,
                                                  image.dirOf.data(), check);
      if (image.files.size() < n) {
        image.files.push_back(RecordFromBytes<FileRec>(r + 1 + sizeof(FileRec)));
        check.sound = check.sound && SlotKeepsRules(image.files.back(), image.SlotCount(), image.volumes,
                                                    image.dirOf.data(), check);
      }
    }
    return Accept();
  }
  if (k < pairs + dirs) {
    for (std::size_t i = 0; i < count; ++i, r += kDataRecordSize) {
      image.dirs.push_back(RecordFromBytes<DirRec>(r + 1));
      if (!TextFits(image.dirs.back().path)) {
        return Refuse(CatalogFile::kData, "dir record " + Num(k + i - pairs + 1) + " has a bad path length");
      }
    }
    return Accept();
  }
  for (std::size_t i = 0; i < count; ++i, r += kDataRecordSize) {
    image.comments.push_back(RecordFromBytes<CommentRec>(r + 1));
    if (!TextFits(image.comments.back().text)) {
      return Refuse(CatalogFile::kData, "comment " + Num(k + i - pairs - dirs + 1) + " has a bad text length");
    }
    check.sound = check.sound && CommentKeepsRules(image.comments.back(), static_cast<int>(n), check);
  }
  return Accept();
}

// The end of the group that record k of the data file belongs to.
std::size_t GroupEnd(std::size_t k, const IndexHeader& header) {
  const std::size_t pairs = (static_cast<std::size_t>(header.slotCount) + 1) / 2;
  const std::size_t dirsEnd = pairs + static_cast<std::size_t>(header.dirCount);
  return k < pairs ? pairs : k < dirsEnd ? dirsEnd : DataRecordCount(header);
}

// ---- Structure ------------------------------------------------------------------------------

DecodeResult RefuseSlot(int s, const std::string& what) {
  return Refuse(CatalogFile::kData, "slot " + Num(s) + ": " + what);
}

// Runs consecutive from slot 1 to SlotCount, each opened by its volume entry; every FileRec
// names its own slot and the volume whose run holds it; texts within capacity.
DecodeResult CheckRuns(const CatalogImage& image) {
  const int n = image.SlotCount();
  int expectedFirst = 1;
  for (int v = 1; v <= image.VolumeCount(); ++v) {
    const VolumeRun run = image.volumes[static_cast<std::size_t>(v - 1)];
    if (run.firstSlot != expectedFirst || run.lastSlot < run.firstSlot || run.lastSlot > n) {
      return Refuse(CatalogFile::kIndex, "volume " + Num(v) + " is not the next run of slots");
    }
    for (int s = run.firstSlot; s <= run.lastSlot; ++s) {
      const FileRec& rec = image.files[static_cast<std::size_t>(s - 1)];
      if (!TextFits(rec.name)) return RefuseSlot(s, "bad name length");
      if (rec.slot != s) return RefuseSlot(s, "record names slot " + Num(rec.slot));
      if (rec.volume != v) return RefuseSlot(s, "record names volume " + Num(rec.volume));
      const EntryKind kind = KindOf(rec);
      const bool isVolumeEntry = kind == EntryKind::kVolume;
      if (isVolumeEntry != (s == run.firstSlot)) return RefuseSlot(s, "volume entry out of place");
      if (isVolumeEntry && rec.link != 0) return RefuseSlot(s, "volume entry with a link");
      if (kind == EntryKind::kDirectory && rec.link != 0) return RefuseSlot(s, "directory entry with a link");
    }
    expectedFirst = run.lastSlot + 1;
  }
  if (expectedFirst - 1 != n) return Refuse(CatalogFile::kIndex, "volume runs do not cover the slots");
  return Accept();
}

// Walks every chain from its DirRec's lastSlot through strictly lower links, giving each slot
// its directory; a slot met twice, a link out of range or into another volume, or an end that
// is no directory entry refuses the file. Strictly lower links make every walk end.
DecodeResult WalkChains(CatalogImage& image) {
  const int n = image.SlotCount();
  image.dirOf.assign(static_cast<std::size_t>(n), -1);
  for (std::size_t d = 0; d < image.dirs.size(); ++d) {
    const auto which = [d] { return "dir record " + Num(d + 1); };  // named only when refused
    int j = image.dirs[d].lastSlot;
    if (j < 1 || j > n) return Refuse(CatalogFile::kData, which() + ": head outside the slots");
    while (true) {
      int& owner = image.dirOf[static_cast<std::size_t>(j - 1)];
      if (owner != -1) return Refuse(CatalogFile::kData, which() + ": runs into another chain");
      owner = static_cast<int>(d);
      const FileRec& rec = image.files[static_cast<std::size_t>(j - 1)];
      if (rec.link == 0) break;
      const int next = rec.link;
      if (next < 1 || next >= j) return Refuse(CatalogFile::kData, which() + ": link " + Num(next) + " out of order");
      if (image.files[static_cast<std::size_t>(next - 1)].volume != rec.volume) {
        return Refuse(CatalogFile::kData, which() + ": chain leaves its volume");
      }
      j = next;
    }
    if (KindOf(image.files[static_cast<std::size_t>(j - 1)]) != EntryKind::kDirectory) {
      return Refuse(CatalogFile::kData, which() + ": chain ends off a directory");
    }
  }
  return Accept();
}

// Directory entries all reached by their chains; root entries linked to an earlier root entry
// of their volume, only the first with link 0.
DecodeResult CheckRootEntries(const CatalogImage& image) {
  const int n = image.SlotCount();
  std::vector<bool> rootStarted(static_cast<std::size_t>(kMaxVolumes) + 1, false);
  for (int s = 1; s <= n; ++s) {
    const FileRec& rec = image.files[static_cast<std::size_t>(s - 1)];
    const bool inChain = image.dirOf[static_cast<std::size_t>(s - 1)] != -1;
    const EntryKind kind = KindOf(rec);
    if (kind == EntryKind::kDirectory && !inChain) return RefuseSlot(s, "directory entry outside its chain");
    if (kind != EntryKind::kFile || inChain) continue;
    const int link = rec.link;
    if (link == 0) {
      if (rootStarted[static_cast<std::size_t>(rec.volume)]) return RefuseSlot(s, "second start of a root chain");
      rootStarted[static_cast<std::size_t>(rec.volume)] = true;
      continue;
    }
    if (link < 1 || link >= s) return RefuseSlot(s, "root link " + Num(link) + " out of order");
    const FileRec& previous = image.files[static_cast<std::size_t>(link - 1)];
    if (image.dirOf[static_cast<std::size_t>(link - 1)] != -1 || KindOf(previous) != EntryKind::kFile ||
        previous.volume != rec.volume) {
      return RefuseSlot(s, "root link " + Num(link) + " to no root entry");
    }
  }
  return Accept();
}

DecodeResult CheckComments(const CatalogImage& image) {
  const int n = image.SlotCount();
  std::vector<bool> taken(static_cast<std::size_t>(n) + 1, false);
  for (std::size_t c = 0; c < image.comments.size(); ++c) {
    const int s = image.comments[c].slot;
    const auto which = [c] { return "comment " + Num(c + 1); };  // named only when refused
    if (s < 1 || s > n) return Refuse(CatalogFile::kData, which() + ": slot " + Num(s) + " out of range");
    if (taken[static_cast<std::size_t>(s)]) {
      return Refuse(CatalogFile::kData, which() + ": second one for slot " + Num(s));
    }
    taken[static_cast<std::size_t>(s)] = true;
  }
  return Accept();
}

}  // namespace

DecodeResult CheckStructureFully(CatalogImage& image) {
  DecodeResult result = CheckRuns(image);
  if (result.ok) result = WalkChains(image);
  if (result.ok) result = CheckRootEntries(image);
  if (result.ok) result = CheckComments(image);
  return result;
}

CatalogDecoder::CatalogDecoder(ByteView index, std::size_t dataSize) {
  if (index.empty()) return;  // the empty catalogue, whatever the data file holds
  result_ = DecodeHeader(index, header_);
  if (result_.ok) result_ = DecodeVolumes(index, header_, image_);
  if (result_.ok && header_.slotCount > 0) {
    result_ = PrepareRecords(dataSize, header_, image_);
    records_ = result_.ok;
    check_.sound = RunsCoverSlots(image_, header_.slotCount);
    check_.commented.assign(static_cast<std::size_t>(header_.slotCount) + 1, 0);
  }
}

void CatalogDecoder::Take(ByteView records) {
  const std::size_t total = DataRecordCount(header_);
  const std::uint8_t* r = records.data();
  std::size_t left = records.size() / kDataRecordSize;
  while (records_ && result_.ok && next_ < total && left > 0) {
    const std::size_t count = std::min(left, GroupEnd(next_, header_) - next_);
    result_ = DecodeGroup(r, next_, count, header_, image_, check_);
    next_ += count;
    left -= count;
    r += count * kDataRecordSize;
  }
}

DecodeResult CatalogDecoder::Finish(CatalogImage& out) {
  if (result_.ok && records_ && next_ < DataRecordCount(header_)) {
    result_ = Refuse(CatalogFile::kData, "data file shorter than its index says", dos::kDiskReadError);
  }
  if (result_.ok) {  // the empty catalogue passes the checks as it is
    const auto lastSlotOf = [this](std::size_t d) { return static_cast<int>(image_.dirs[d].lastSlot); };
    const bool sound = records_ && check_.sound && ClaimChains(image_.dirOf, image_.dirs.size(), lastSlotOf, check_);
    if (!sound) result_ = CheckStructureFully(image_);
  }
  out = result_.ok ? std::move(image_) : CatalogImage{};
  image_ = CatalogImage{};
  return result_;
}

// ---- Records ------------------------------------------------------------------------------

std::array<std::uint8_t, kDataRecordSize> EncodeFilePair(const FileRec& first, const FileRec* second) {
  std::array<std::uint8_t, kDataRecordSize> record{};
  record[0] = static_cast<std::uint8_t>(RecordKind::kFilePair);
  CopyRecord(first, record.data() + 1);
  if (second != nullptr) CopyRecord(*second, record.data() + 1 + sizeof(FileRec));
  return record;
}

std::array<std::uint8_t, kDataRecordSize> EncodeDirectoryRecord(const DirRec& dir) {
  std::array<std::uint8_t, kDataRecordSize> record{};
  record[0] = static_cast<std::uint8_t>(RecordKind::kDirectory);
  CopyRecord(dir, record.data() + 1);
  return record;
}

std::array<std::uint8_t, kDataRecordSize> EncodeCommentRecord(const CommentRec& comment) {
  std::array<std::uint8_t, kDataRecordSize> record{};
  record[0] = static_cast<std::uint8_t>(RecordKind::kComment);
  CopyRecord(comment, record.data() + 1);
  return record;
}

std::array<std::uint8_t, kIndexRecordSize> EncodeIndexHeader(const IndexHeader& header) {
  std::array<std::uint8_t, kIndexRecordSize> record{};
  record[0] = static_cast<std::uint8_t>(RecordKind::kHeader);
  WriteInt16(&record[1], header.slotCount);
  WriteInt16(&record[3], header.volumeCount);
  WriteInt16(&record[5], header.slotCount);
  WriteInt16(&record[7], header.dirCount);
  WriteInt16(&record[9], header.commentCount);
  return record;
}

std::array<std::uint8_t, kIndexRecordSize> EncodeVolumeRecord(const VolumeRun& run) {
  std::array<std::uint8_t, kIndexRecordSize> record{};
  record[0] = static_cast<std::uint8_t>(RecordKind::kVolume);
  WriteInt16(&record[1], run.firstSlot);
  WriteInt16(&record[3], run.lastSlot);
  return record;
}

// ---- Whole files ----------------------------------------------------------------------------

Bytes EncodeDataFile(const CatalogImage& image) {
  Bytes out;
  EncodeDataFileInto(image, out);
  return out;
}

namespace {

// One data record of `kind` written in place at `at`: the kind code, the record, zeros after it.
template <typename Rec>
std::uint8_t* PutDataRecord(std::uint8_t* at, RecordKind kind, const Rec& rec) {
  static_assert(1 + sizeof(Rec) <= kDataRecordSize);
  at[0] = static_cast<std::uint8_t>(kind);
  std::memcpy(at + 1, &rec, sizeof(Rec));
  std::memset(at + 1 + sizeof(Rec), 0, kDataRecordSize - 1 - sizeof(Rec));
  return at + kDataRecordSize;
}

}  // namespace

DataFileWriter::DataFileWriter(Bytes& out, std::size_t slots, std::size_t dirs, std::size_t comments)
    : slots_(slots) {
  const std::size_t pairs = (slots + 1) / 2;
  out.resize(kDataRecordSize * (pairs + dirs + comments));
  files_ = out.data();
  dirs_ = files_ + pairs * kDataRecordSize;
  comments_ = dirs_ + dirs * kDataRecordSize;
}

void DataFileWriter::PutDirectory(std::size_t place, const DirRec& dir) {
  PutDataRecord(dirs_ + place * kDataRecordSize, RecordKind::kDirectory, dir);
}

void DataFileWriter::PutComment(std::size_t place, const CommentRec& comment) {
  PutDataRecord(comments_ + place * kDataRecordSize, RecordKind::kComment, comment);
}

void EncodeDataFileInto(const CatalogImage& image, Bytes& out) {
  DataFileWriter writer(out, image.files.size(), image.dirs.size(), image.comments.size());
  for (std::size_t i = 0; i < image.files.size(); ++i) writer.PutFile(i, &image.files[i]);
  for (std::size_t i = 0; i < image.dirs.size(); ++i) writer.PutDirectory(i, image.dirs[i]);
  for (std::size_t i = 0; i < image.comments.size(); ++i) writer.PutComment(i, image.comments[i]);
}

Bytes EncodeIndexFile(const CatalogImage& image) {
  const IndexHeader header{image.SlotCount(), image.VolumeCount(), static_cast<int>(image.dirs.size()),
                           static_cast<int>(image.comments.size())};
  return EncodeIndexFile(header, image.volumes);
}

Bytes EncodeIndexFile(const IndexHeader& header, std::span<const VolumeRun> volumes) {
  Bytes out;
  out.reserve(kIndexRecordSize * (1 + volumes.size()));
  Append(out, EncodeIndexHeader(header));
  for (const VolumeRun& run : volumes) Append(out, EncodeVolumeRecord(run));
  return out;
}

DecodeResult DecodeCatalog(ByteView index, ByteView data, CatalogImage& out) {
  CatalogDecoder decoder(index, data.size());
  decoder.Take(data);
  return decoder.Finish(out);
}

namespace {

// The catalogue checked where the data file's bytes lie, as the one-pass decode checks it: true,
// with `out` filled, only when it is sound by that check; any doubt is left to DecodeCatalog.
bool CheckInPlace(ByteView index, std::span<std::uint8_t> data, StoredCatalog& out) {
  IndexHeader header;
  CatalogImage runs;  // its volumes alone
  if (index.empty() || !DecodeHeader(index, header).ok || !DecodeVolumes(index, header, runs).ok) return false;
  const auto n = static_cast<std::size_t>(header.slotCount);
  if (n == 0 || data.size() < DataRecordCount(header) * kDataRecordSize || !RunsCoverSlots(runs, header.slotCount)) {
    return false;
  }
  const std::size_t pairs = (n + 1) / 2;
  const auto dirs = static_cast<std::size_t>(header.dirCount);
  std::uint8_t* r = data.data();
  out.files = {r, n, kDataRecordSize, 1};
  out.dirs = {r + pairs * kDataRecordSize, dirs, kDataRecordSize, 0};
  out.comments = {r + (pairs + dirs) * kDataRecordSize, static_cast<std::size_t>(header.commentCount),
                  kDataRecordSize, 0};
  out.dirOf.resize(n);
  OnePassCheck check;
  check.commented.assign(n + 1, 0);
  for (std::size_t s = 1; s <= n; ++s) {
    if (!SlotKeepsRules(*out.files.At(s - 1), static_cast<int>(s), runs.volumes, out.dirOf.data(), check)) return false;
  }
  for (std::size_t d = 0; d < dirs; ++d) {
    if (!TextFits(out.dirs.At(d)->path)) return false;
  }
  for (std::size_t c = 0; c < out.comments.count; ++c) {
    const CommentRec& comment = *out.comments.At(c);
    if (!TextFits(comment.text) || !CommentKeepsRules(comment, static_cast<int>(n), check)) return false;
  }
  const auto lastSlotOf = [&out](std::size_t d) { return static_cast<int>(out.dirs.At(d)->lastSlot); };
  if (!ClaimChains(out.dirOf, dirs, lastSlotOf, check)) return false;
  out.volumes = std::move(runs.volumes);
  return true;
}

}  // namespace

CatalogImage ImageOfStored(const StoredCatalog& stored) {
  CatalogImage image;
  image.files.reserve(stored.files.count);
  for (std::size_t i = 0; i < stored.files.count; ++i) image.files.push_back(*stored.files.At(i));
  for (std::size_t i = 0; i < stored.dirs.count; ++i) image.dirs.push_back(*stored.dirs.At(i));
  image.comments.reserve(stored.comments.count);
  for (std::size_t i = 0; i < stored.comments.count; ++i) image.comments.push_back(*stored.comments.At(i));
  image.dirOf = stored.dirOf;
  image.volumes = stored.volumes;
  return image;
}

DecodeResult DecodeCatalogInPlace(ByteView index, std::span<std::uint8_t> data, StoredCatalog& stored,
                                  CatalogImage& image, bool& inPlace) {
  stored = StoredCatalog{};
  inPlace = CheckInPlace(index, data, stored);
  if (inPlace) return Accept();
  stored = StoredCatalog{};
  return DecodeCatalog(index, data, image);
}

// ---- Sort state -----------------------------------------------------------------------------

std::size_t MaxDataBytes() {
  const auto slots = static_cast<std::size_t>(ActiveLimits().slots);
  return kDataRecordSize * ((slots + 1) / 2 + 2 * slots);
}

std::size_t SortStateBytes(int slotCount) {
  const int positions = slotCount <= kClassicSlots ? kClassicSlots : ActiveLimits().slots;
  return 2 * (static_cast<std::size_t>(positions) + 1);
}

std::string TooManyEntriesText(std::string_view dataFile, int entries) {
  return std::string(dataFile) + " holds " + Num(entries) + " entries:";
}

Bytes EncodeSortState(SortOrder kind, std::span<const std::int16_t> index, int slotCount) {
  Bytes out(SortStateBytes(slotCount), 0);
  WriteInt16(&out[0], SortCodeOf(kind));
  for (std::size_t i = 1; i < index.size() && 2 * i < out.size(); ++i) WriteInt16(&out[2 * i], index[i]);
  return out;
}

SortStateOutcome DecodeSortState(ByteView bytes, int slotCount, std::span<std::int16_t> index, SortOrder& kind) {
  if (bytes.size() < SortStateBytes(slotCount)) return SortStateOutcome::kTooShort;
  if (slotCount < 0 || slotCount > ActiveLimits().slots || static_cast<std::size_t>(slotCount) >= index.size()) {
    return SortStateOutcome::kNotPermutation;
  }
  std::vector<bool> seen(static_cast<std::size_t>(slotCount) + 1, false);
  for (int i = 1; i <= slotCount; ++i) {
    const int s = ReadInt16(bytes, 2 * static_cast<std::size_t>(i));
    if (s < 1 || s > slotCount || seen[static_cast<std::size_t>(s)]) return SortStateOutcome::kNotPermutation;
    seen[static_cast<std::size_t>(s)] = true;
  }
  for (int i = 1; i <= slotCount; ++i) {
    index[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(ReadInt16(bytes, 2 * static_cast<std::size_t>(i)));
  }
  kind = SortOrderOfCode(ReadInt16(bytes, 0));
  return SortStateOutcome::kUsed;
}

}  // namespace vexa::catalog
