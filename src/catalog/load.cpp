// The Load command: the data-loss question, the name prompt, the existence check, reading and
// checking both files whole, installing the catalogue all or nothing, and the sort state.
#include "catalog/load.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/companion.h"
#include "catalog/file_guard.h"
#include "catalog/record_heap.h"
#include "catalog/save.h"
#include "console/errors.h"
#include "console/frames.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/keys.h"
#include "platform/mapped_file.h"
#include "settings/settings.h"

namespace vexa::catalog {
namespace {

constexpr int kNameFieldLength = 8;
constexpr int kNameFieldColumn = 20;
constexpr int kNameFieldRow = 1;

std::string FileName(std::string_view extension) { return settings::config.CatalogName + std::string(extension); }

// The data-loss question; true to go on. Asked while unsaved or loaded data is in memory.
bool ConfirmDiscard() {
  if (!DataInMemory && CatalogSaved) return true;
  console::OpenMessageBox("Loading");
  crt::WriteText("Data in memory will be LOST if you load");
  crt::EndLine();
  crt::WriteText("  a file from the disk.");
  crt::EndLine();
  crt::WriteText("Press Y to load file, N to skip load: ");
  std::uint8_t key = 0;
  std::uint8_t extended = 0;
  console::WaitKey(console::KeysOf("YNyn"), key, extended);
  crt::ClearWindow();
  return key == 'Y' || key == 'y';
}

// The name prompt; false when it ended with ESC (the typed name stays in CatalogName).
bool AskCatalogName() {
  crt::EndLine();
  crt::WriteText("  Catalog to Load: ");
  std::uint8_t last = 0;
  console::EditLine(settings::config.CatalogName, kNameFieldLength, kNameFieldColumn, kNameFieldRow,
                    console::KeysOf("\r\x1B"), last);
  crt::EndLine();
  return last != keys::kEscape;
}

void ShowNotFound() {
  console::OpenErrorBox();
  crt::WriteText(" - File Not Found -");
  crt::EndLine();
  console::PressAnyKey();
}

// Bytes read from a file, in a buffer that the read fills without a zero-fill before it.
struct FileBytes {
  std::unique_ptr<std::uint8_t[]> bytes;
  std::size_t size = 0;
  ByteView View() const { return {bytes.get(), size}; }
};

// The bytes of the open file's whole records, at most `limit` (a sound file is never longer).
std::size_t WholeRecordBytes(dos::RecordFile& file, std::size_t recordSize, std::size_t limit) {
  const auto records = static_cast<std::size_t>(std::max<std::int32_t>(dos::FileSize(file), 0));
  return std::min(records, limit / recordSize) * recordSize;
}

// Reads the open file's whole records from its start, at most `limit` bytes of them (a sound file
// is never longer), with one read; false with the code pending when it cannot be read.
bool ReadOpenFile(dos::RecordFile& file, std::size_t recordSize, std::size_t limit, FileBytes& out) {
  out = FileBytes{};
  const std::size_t wanted = WholeRecordBytes(file, recordSize, limit);
  if (wanted > 0) {
    out.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(wanted);
    out.size = wanted;
    if (!dos::ReadRecords(file, {out.bytes.get(), wanted})) out = FileBytes{};
  }
  dos::Close(file);
  return dos::PendingIoResult() == 0;
}

// The data file is read in pieces of this many whole records (64 KiB) into one buffer used
// again and again, so that a large catalogue's file is never held whole only to be decoded.
constexpr std::size_t kDataPieceBytes = 1191 * kDataRecordSize;

// Reads the open data file's first `size` bytes in pieces through one small buffer, each handed
// to the decoder as it comes (and summed into `sum` when given: the companion is checked against
// it), and closes it. False with the code pending when the file cannot be read.
bool ReadDataFile(dos::RecordFile& file, std::size_t size, FileSum* sum, CatalogDecoder& decoder) {
  std::unique_ptr<std::uint8_t[]> piece;
  if (size > 0) piece = std::make_unique_for_overwrite<std::uint8_t[]>(std::min(size, kDataPieceBytes));
  for (std::size_t at = 0; at < size;) {
    const std::size_t n = std::min(kDataPieceBytes, size - at);
    if (!dos::ReadRecords(file, {piece.get(), n})) break;
    decoder.Take({piece.get(), n});
    if (sum != nullptr) sum->Add({piece.get(), n});
    at += n;
  }
  dos::Close(file);
  return dos::PendingIoResult() == 0;
}

// The catalogue's two files, opened once by the existence check and read from there.
struct CatalogFiles {
  dos::RecordFile index;
  dos::RecordFile data;
  dos::FileIdentity indexRead;  // the versions opened, as the save's guard remembers them
  dos::FileIdentity dataRead;
};

// A damaged catalogue file, in the error box: which file, and what is wrong with it.
void ShowDamaged(const DecodeResult& result) {
  if (result.ioCode != 0) {
    dos::SetIoResult(result.ioCode);
    console::IoFailed();
    return;
  }
  console::OpenErrorBox();
  if (result.tooManyEntries > 0) {  // sound, but the profile in force has too few slots for it
    crt::WriteText(" - " + TooManyEntriesText(FileName(kDataExtension), result.tooManyEntries));
    crt::EndLine();
    crt::WriteText("   " + std::string(kTooManyEntriesAdvice));
    crt::EndLine();
    console::PressAnyKey();
    return;
  }
  const std::string_view extension = result.file == CatalogFile::kIndex ? kIndexExtension : kDataExtension;
  crt::WriteText(" - " + FileName(extension) + " is damaged:");
  crt::EndLine();
  crt::WriteText("   " + result.reason);
  crt::EndLine();
  console::PressAnyKey();
}

// The data file's records as the load read them: checked where its mapping holds them
// (`inPlace`: `stored` has rows into `mapping`), or decoded into the load's CatalogImage.
struct LoadedRecords {
  std::unique_ptr<dos::MappedFile> mapping;
  StoredCatalog stored;
  bool inPlace = false;
};

// Reads and checks the data file through a mapping of it (closed then): false when it cannot be
// mapped here and must be read (nothing pending), else true with the decode's outcome in
// `result` (a read that failed: its code pending). A file changed while it was checked is
// refused as a read that came up short.
bool MapDataFile(dos::RecordFile& file, std::size_t size, ByteView index, FileSum* sum, CatalogImage& image,
                 LoadedRecords& records, DecodeResult& result) {
  records.mapping = index.empty() ? nullptr : dos::MapRecords(file, size);
  if (records.mapping == nullptr && dos::PendingIoResult() == 0) return false;
  dos::Close(file);
  if (records.mapping == nullptr) return true;
  const std::span<std::uint8_t> bytes = records.mapping->Bytes();
  if (sum != nullptr) sum->Add(bytes);
  result = DecodeCatalogInPlace(index, bytes, records.stored, image, records.inPlace);
  if (records.mapping->Changed()) {
    result = DecodeResult{false, dos::kDiskReadError, CatalogFile::kData, "data file changed while it was read"};
    records.inPlace = false;
  }
  if (!records.inPlace) records.mapping.reset();  // the image holds copies, or nothing
  return true;
}

// Reads and checks both files, keeping the index's bytes (and the data's sum, when wanted); false
// when either could not be read or is damaged (shown).
bool ReadCatalogFiles(CatalogFiles& files, FileSum* data, FileBytes& index, CatalogImage& image,
                      LoadedRecords& records) {
  if (!ReadOpenFile(files.index, kIndexRecordSize, kMaxIndexBytes, index)) {
    console::IoFailed();
    return false;
  }
  const std::size_t size = WholeRecordBytes(files.data, kDataRecordSize, MaxDataBytes());
  DecodeResult result;
  if (MapDataFile(files.data, size, index.View(), data, image, records, result)) {
    if (dos::PendingIoResult() != 0) {
      console::IoFailed();
      return false;
    }
  } else {
    CatalogDecoder decoder(index.View(), size);
    if (!ReadDataFile(files.data, size, data, decoder)) {
      console::IoFailed();
      return false;
    }
    result = decoder.Finish(image);
  }
  if (!result.ok) ShowDamaged(result);
  return result.ok;
}

// True unless the catalogue plainly has no companion file (no entry of its name): only then need
// the data file's bytes not be summed for the companion's check. Nothing is left pending.
bool MayHaveCompanion() {
  bool exists = false;
  return dos::LookUpEntry(FileName(kCompanionExtension), exists) != 0 || exists;
}

// The companion file as read: absent (a catalogue of the 1988 files alone), its bytes, or why it
// could not be read. Nothing is shown and nothing left pending. Its bytes lie in the room at the
// end of the extras' pool, where DecodeCompanion writes the extras over them: no buffer of its own.
struct CompanionFile {
  bool present = false;
  ByteView bytes;
  std::string refusal;
};

CompanionFile ReadCompanionFile() {
  CompanionFile file;
  dos::RecordFile open;
  dos::Assign(open, FileName(kCompanionExtension));
  bool read = false;
  if (dos::Reset(open, 1)) {
    const std::size_t size = WholeRecordBytes(open, 1, kMaxCompanionBytes + 1);
    std::uint8_t* room = size > 0 ? detail::Extras().Room(size) : nullptr;
    if (size == 0 || dos::ReadRecords(open, {room, size})) file.bytes = {room, size};
    dos::Close(open);
    read = dos::PendingIoResult() == 0;
  }
  const int code = dos::TakeIoResult();
  file.present = code != dos::kFileNotFound;
  if (file.present && (!read || code != 0)) file.refusal = "it cannot be read";
  return file;
}

// The extras of the catalogue in memory, taken out of its slots (the records stay), and back.
std::vector<ExtraRef> TakeExtrasOut() {
  std::vector<ExtraRef> extras;
  const int slots = std::clamp(SlotCount, 0, ActiveLimits().slots);
  extras.reserve(static_cast<std::size_t>(slots));
  for (int s = 1; s <= slots; ++s) {
    extras.push_back(std::move(SlotTable[static_cast<std::size_t>(s)].extra));
  }
  return extras;
}
void PutExtrasBack(std::vector<ExtraRef>& extras) {
  for (std::size_t i = 0; i < extras.size() && i < static_cast<std::size_t>(SlotCount); ++i) {
    SlotTable[i + 1].extra = std::move(extras[i]);
  }
}

// Gives the slots of the catalogue just installed the companion's extras when there is one
// (`withCompanion`) and it belongs to the files just read; "" when it was used or there is none,
// else why it was not used, the slots then without extras. The previous catalogue's extras
// (`storage`) are given back first, so that their room takes the companion.
std::string AttachCompanion(bool withCompanion, ByteView index, const FileSum& data, std::vector<ExtraRef> storage) {
  ReleaseExtras(storage);
  if (!withCompanion) return {};
  const CompanionFile file = ReadCompanionFile();
  std::string refusal = file.refusal;
  if (file.present && refusal.empty()) {
    const CompanionResult result = DecodeCompanion(file.bytes, index, data, SlotCount, storage);
    if (result.outcome == CompanionOutcome::kUsed) PutExtrasBack(storage);
    refusal = CompanionRefusal(result);
  }
  detail::Extras().ShrinkToFit();  // the room the file was read into, when no extra took it
  return refusal;
}

// The one line that says the companion was not used, in the load's box, and a key.
void ShowCompanionRefusal(const std::string& reason) {
  crt::EndLine();
  crt::WriteText(" - " + FileName(kCompanionExtension) + " ignored: " + reason);
  crt::EndLine();
  crt::WriteText("  Press any key to continue");
  std::uint8_t key = 0;
  std::uint8_t extended = 0;
  console::WaitKey(console::kAnyKey, key, extended);
}

// ---- Store <-> image ------------------------------------------------------------------------

// Builds the image's records in the heap (released beforehand) and points the slots at them,
// then moves `extras` (one per slot, or none) into the slots; false at the first allocation that
// fails, the extras then left where they were.
bool BuildFromImage(const CatalogImage& image, std::vector<ExtraRef>& extras) {
  std::fill(SlotTable.begin(), SlotTable.end(), CatalogSlot{});
  const int n = image.SlotCount();
  ReserveRecords<FileRec>(static_cast<std::size_t>(n));
  ReserveRecords<DirRec>(image.dirs.size());
  ReserveRecords<CommentRec>(image.comments.size());
  for (int s = 1; s <= n; ++s) {
    if (!InstallLoadedRecord(s, image.files[static_cast<std::size_t>(s - 1)])) return false;
  }
  std::vector<DirRef> dirs;
  dirs.reserve(image.dirs.size());
  for (const DirRec& stored : image.dirs) {
    const DirRef dir = NewRecord<DirRec>();
    if (dir == nullptr) return false;
    *dir = stored;
    dirs.push_back(dir);
  }
  for (int s = 1; s <= n; ++s) {
    const int d = image.dirOf[static_cast<std::size_t>(s - 1)];
    if (d >= 0) SlotTable[static_cast<std::size_t>(s)].dir = dirs[static_cast<std::size_t>(d)];
  }
  for (const CommentRec& stored : image.comments) {
    if (stored.slot < 1 || stored.slot > n) continue;  // never outside the table, whatever the record says
    const CommentRef comment = NewRecord<CommentRec>();
    if (comment == nullptr) return false;
    *comment = stored;
    SlotTable[static_cast<std::size_t>(static_cast<int>(stored.slot))].comment = comment;
  }
  if (extras.size() == static_cast<std::size_t>(n)) {
    for (int s = 1; s <= n; ++s) {
      SlotTable[static_cast<std::size_t>(s)].extra = std::move(extras[static_cast<std::size_t>(s - 1)]);
    }
  }
  return true;
}

void TakeCounts(int slots, const std::vector<VolumeRun>& volumes) {
  SlotCount = CurrentSlot = slots;
  VolumeCount = CurrentVolume = static_cast<int>(volumes.size());
  for (int v = 1; v <= VolumeCount; ++v) {
    VolumeTable[static_cast<std::size_t>(v)] = volumes[static_cast<std::size_t>(v - 1)];
  }
}
void TakeCounts(const CatalogImage& image) { TakeCounts(image.SlotCount(), image.volumes); }

// A file of the catalogue there to be read, left open in `file`; false with its box shown when it
// cannot be opened for reading and writing: not a regular file (the open refuses it unopened),
// else not found. Nothing stays pending either way.
bool CatalogFilePresent(dos::RecordFile& file, std::string_view extension, std::size_t recordSize) {
  dos::Assign(file, FileName(extension));
  const bool opened = dos::Reset(file, static_cast<int>(recordSize));
  dos::TakeIoResult();
  if (opened) return true;
  if (!RefuseIrregularFile(extension)) ShowNotFound();
  return false;
}

// The catalogue directory made current, the name asked for, both files present: false (with
// its box shown, or after ESC at the prompt) when the load cannot go on. The directory is held
// (`hold`) from the start, or after the name prompt when there is one, so that the load walks
// to it once and no hold lasts while the user types.
bool FindCatalogFiles(bool askName, CatalogFiles& files, std::optional<dos::DirectoryHold>& hold) {
  if (!askName) hold.emplace();
  const bool entered = dos::ChangeDirectory(settings::config.CatalogPath);
  dos::TakeIoResult();  // a missing directory is reported as the catalogue not found
  if (!entered) {
    ShowNotFound();
    return false;
  }
  console::OpenMessageBox("Loading");
  if (askName && !AskCatalogName()) return false;
  if (!hold) hold.emplace();
  // What a crashed save left is settled first: the files are then the old family or the new.
  if (const int code = RecoverCatalogFiles({}); code != 0) {
    dos::SetIoResult(code);
    console::IoFailed();
    return false;
  }
  if (!CatalogFilePresent(files.data, kDataExtension, kDataRecordSize) ||
      !CatalogFilePresent(files.index, kIndexExtension, kIndexRecordSize)) {
    return false;
  }
  files.dataRead = dos::IdentityOfOpen(files.data);
  files.indexRead = dos::IdentityOfOpen(files.index);
  return true;
}

}  // namespace

bool RefuseIrregularFile(std::string_view extension) {
  if (dos::TypeOf(FileName(extension)) != dos::EntryType::Other) return false;
  console::OpenErrorBox();
  crt::WriteText(" - " + FileName(extension) + " is not a regular file");
  crt::EndLine();
  console::PressAnyKey();
  return true;
}

namespace {

// The slots 1..n that the records are taken from: all used ones, none past the profile's limit.
int SlotsToTake() { return std::clamp(SlotCount, 0, ActiveLimits().slots); }

// The directory records in the data file's order, one per chain: the chain's directory entry
// (link 0) stands for it, as when the records are freed, the first time one is seen in slot
// order. Calls placed(record) for each in that order; the result gives each directory record's
// place among them by its pool index (-1: none).
template <typename Placed>
std::vector<int> PlaceDirectories(int n, Placed&& placed) {
  std::vector<int> placeOf(PoolSize<DirRec>(), -1);
  int places = 0;
  for (int s = 1; s <= n; ++s) {
    const CatalogSlot& slot = SlotTable[static_cast<std::size_t>(s)];
    if (slot.dir == nullptr || slot.file == nullptr || slot.file->link != 0) continue;
    const std::uint32_t pool = slot.dir.index();
    if (pool >= placeOf.size() || placeOf[pool] >= 0) continue;
    placeOf[pool] = places++;
    placed(*slot.dir);
  }
  return placeOf;
}

// The place of a slot's directory record among the directory records, or -1.
int PlaceOf(const std::vector<int>& placeOf, DirRef dir) {
  return dir != nullptr && dir.index() < placeOf.size() ? placeOf[dir.index()] : -1;
}

std::span<const VolumeRun> VolumesToTake() {
  return {VolumeTable.data() + 1, static_cast<std::size_t>(std::clamp(VolumeCount, 0, ActiveLimits().volumes))};
}

}  // namespace

CatalogImage TakeCatalogRecords() {
  CatalogImage image;
  const int n = SlotsToTake();
  image.files.reserve(static_cast<std::size_t>(n));  // each vector grown once
  image.dirOf.reserve(static_cast<std::size_t>(n));
  image.comments.reserve(static_cast<std::size_t>(n));
  for (int s = 1; s <= n; ++s) {
    const CatalogSlot& slot = SlotTable[static_cast<std::size_t>(s)];
    image.files.push_back(slot.file != nullptr ? *slot.file : FileRec{});
  }
  const std::vector<int> placeOf = PlaceDirectories(n, [&](const DirRec& dir) { image.dirs.push_back(dir); });
  for (int s = 1; s <= n; ++s) {
    const CatalogSlot& slot = SlotTable[static_cast<std::size_t>(s)];
    image.dirOf.push_back(PlaceOf(placeOf, slot.dir));
    if (slot.comment != nullptr) image.comments.push_back(*slot.comment);
  }
  const std::span<const VolumeRun> volumes = VolumesToTake();
  image.volumes.assign(volumes.begin(), volumes.end());
  return image;
}

void EncodeCatalogFiles(Bytes& data, Bytes& index) {
  const int n = SlotsToTake();
  std::vector<const DirRec*> dirs;
  PlaceDirectories(n, [&](const DirRec& dir) { dirs.push_back(&dir); });
  std::size_t comments = 0;
  for (int s = 1; s <= n; ++s) comments += SlotTable[static_cast<std::size_t>(s)].comment != nullptr ? 1 : 0;
  DataFileWriter writer(data, static_cast<std::size_t>(n), dirs.size(), comments);
  std::size_t comment = 0;
  for (int s = 1; s <= n; ++s) {
    const CatalogSlot& slot = SlotTable[static_cast<std::size_t>(s)];
    writer.PutFile(static_cast<std::size_t>(s - 1), slot.file.get());
    if (slot.comment != nullptr) writer.PutComment(comment++, *slot.comment);
  }
  for (std::size_t d = 0; d < dirs.size(); ++d) writer.PutDirectory(d, *dirs[d]);
  const std::span<const VolumeRun> volumes = VolumesToTake();
  const IndexHeader header{n, static_cast<int>(volumes.size()), static_cast<int>(dirs.size()),
                           static_cast<int>(comments)};
  index = EncodeIndexFile(header, volumes);
}

std::vector<ExtraView> SlotExtras() {
  std::vector<ExtraView> extras;
  const int n = SlotsToTake();
  extras.reserve(static_cast<std::size_t>(n));
  bool any = false;
  for (int s = 1; s <= n; ++s) {
    extras.push_back(SlotTable[static_cast<std::size_t>(s)].extra.get());
    any = any || extras.back();
  }
  if (!any) extras.clear();
  return extras;
}

CatalogImage TakeCatalogImage() {
  CatalogImage image = TakeCatalogRecords();
  const std::size_t n = SlotExtras().size();
  for (std::size_t s = 1; s <= n; ++s) image.extras.push_back(SlotTable[s].extra);  // copies of each
  return image;
}

namespace {

// The catalogue in memory, set aside while another is built in its room: its records copied,
// its extras moved out of the slots (they are about to be emptied anyway).
CatalogImage SetAside() {
  CatalogImage previous = TakeCatalogRecords();
  if (!SlotExtras().empty()) {
    for (int s = 1; s <= previous.SlotCount(); ++s) {
      previous.extras.push_back(std::move(SlotTable[static_cast<std::size_t>(s)].extra));
    }
  }
  return previous;
}

// The heap bytes the image's records take at most (every record counts its own size).
std::size_t RecordBytesOf(const CatalogImage& image) {
  return image.files.size() * sizeof(FileRec) + image.dirs.size() * sizeof(DirRec) +
         image.comments.size() * sizeof(CommentRec);
}

// Points slots 1..n at the records just taken over whole: slot s at file record s - 1 and its
// directory's record (dirOf), each comment record's slot at it, and the slots past n emptied;
// `extras` (one per slot, or none) moved in.
void PointAdoptedSlots(int n, const std::vector<int>& dirOf, std::uint32_t comments, std::vector<ExtraRef>& extras) {
  const bool withExtras = extras.size() == static_cast<std::size_t>(n);
  SlotTable[0] = CatalogSlot{};
  for (int s = 1; s <= n; ++s) {
    const int d = dirOf[static_cast<std::size_t>(s - 1)];
    CatalogSlot& slot = SlotTable[static_cast<std::size_t>(s)];
    slot = CatalogSlot{FileRef::AtIndex(static_cast<std::uint32_t>(s - 1)),
                       d >= 0 ? DirRef::AtIndex(static_cast<std::uint32_t>(d)) : DirRef{}, nullptr, nullptr};
    if (withExtras) slot.extra = std::move(extras[static_cast<std::size_t>(s - 1)]);
  }
  std::fill(SlotTable.begin() + n + 1, SlotTable.end(), CatalogSlot{});
  for (std::uint32_t c = 0; c < comments; ++c) {
    const CommentRef comment = CommentRef::AtIndex(c);
    SlotTable[static_cast<std::size_t>(static_cast<int>(comment->slot))].comment = comment;
  }
}

// Builds the catalogue, counts included, by handing the image's record vectors over to the pools
// (emptied by the release before) instead of copying each record: slot s gets file record s - 1,
// the DirRecs and CommentRecs keep the image's order, as BuildFromImage makes them. False, with
// nothing changed, when a pool still holds records, the records do not fit, or the image names a
// directory or slot it does not have: BuildFromImage then makes them one by one.
bool AdoptImage(CatalogImage& image, std::vector<ExtraRef>& extras) {
  const int n = image.SlotCount();
  if (!PoolIsEmpty<FileRec>() || !PoolIsEmpty<DirRec>() || !PoolIsEmpty<CommentRec>()) return false;
  if (RecordBytesOf(image) > LargestFreeBlock() || image.dirOf.size() != image.files.size()) return false;
  const auto dirCount = static_cast<int>(image.dirs.size());
  if (std::any_of(image.dirOf.begin(), image.dirOf.end(), [&](int d) { return d < -1 || d >= dirCount; })) return false;
  if (std::any_of(image.comments.begin(), image.comments.end(),
                  [&](const CommentRec& c) { return c.slot < 1 || c.slot > n; })) {
    return false;
  }
  TakeCounts(image);
  const auto comments = static_cast<std::uint32_t>(image.comments.size());
  AdoptRecords(image.files);  // cannot fail now: the pools are empty and the budget has room
  AdoptRecords(image.dirs);
  AdoptRecords(image.comments);
  PointAdoptedSlots(n, image.dirOf, comments, extras);
  return true;
}

// The stored records' bytes as the heap counts them.
std::size_t RecordBytesOf(const StoredCatalog& stored) {
  return stored.files.count * sizeof(FileRec) + stored.dirs.count * sizeof(DirRec) +
         stored.comments.count * sizeof(CommentRec);
}

// Installs the records checked where the mapping holds them: taken over there with the mapping
// when the pools can take them (as AdoptImage would), else copied out and installed as an image.
bool InstallStored(LoadedRecords& records) {
  const StoredCatalog& stored = records.stored;
  if (RecordBytesOf(stored) <= LargestFreeBlock()) {
    ReleaseHeap(CatalogHeapMark);
    if (AdoptStoredRecords(records.mapping, stored.files, stored.dirs, stored.comments)) {
      TakeCounts(stored.SlotCount(), stored.volumes);
      std::vector<ExtraRef> none;
      PointAdoptedSlots(stored.SlotCount(), stored.dirOf, static_cast<std::uint32_t>(stored.comments.count), none);
      return true;
    }
  }
  return InstallCatalogImage(ImageOfStored(stored));
}

// Installs the image (consumed when `consumable` is it, and then left without its records).
bool Install(const CatalogImage& image, std::vector<ExtraRef> extras, CatalogImage* consumable) {
  // When the records fit in what is left before the catalogue in memory is even released, the
  // build cannot run out of room: that catalogue need not be copied aside to be put back.
  if (RecordBytesOf(image) <= LargestFreeBlock()) {
    ReleaseHeap(CatalogHeapMark);
    if (consumable != nullptr && AdoptImage(*consumable, extras)) return true;
    if (BuildFromImage(image, extras)) {
      TakeCounts(image);
      return true;
    }
    ClearCatalog();  // cannot happen: the room was there
    return false;
  }
  CatalogImage previous = SetAside();
  ReleaseHeap(CatalogHeapMark);
  if (BuildFromImage(image, extras)) {
    TakeCounts(image);
    return true;
  }
  ReleaseHeap(CatalogHeapMark);
  if (BuildFromImage(previous, previous.extras)) {
    TakeCounts(previous);
  } else {
    ClearCatalog();  // cannot happen: the previous catalogue fitted in this very room
  }
  return false;
}

}  // namespace

bool InstallCatalogImage(const CatalogImage& image) { return Install(image, image.extras, nullptr); }

bool InstallCatalogImage(CatalogImage&& image) {
  std::vector<ExtraRef> extras = std::move(image.extras);
  image.extras.clear();
  return Install(image, std::move(extras), &image);
}

bool LoadCatalog(bool askName) {
  if (!ConfirmDiscard()) return false;
  CatalogFiles files;
  std::optional<dos::DirectoryHold> hold;
  if (!FindCatalogFiles(askName, files, hold)) return false;
  console::OpenMessageBox("Loading");
  crt::WriteText(" - Loading: " + settings::config.CatalogName + "....");
  crt::ClearToEndOfLine();
  CatalogImage image;
  FileBytes index;
  FileSum data;
  LoadedRecords records;
  const bool withCompanion = MayHaveCompanion();
  if (!ReadCatalogFiles(files, withCompanion ? &data : nullptr, index, image, records)) return false;
  std::vector<ExtraRef> previousExtras = TakeExtrasOut();
  if (!(records.inPlace ? InstallStored(records) : InstallCatalogImage(std::move(image)))) {
    PutExtrasBack(previousExtras);  // the previous catalogue is back: its extras with it
    return false;
  }
  const std::string refusal = AttachCompanion(withCompanion, index.View(), data, std::move(previousExtras));
  RememberLoadedFiles(files.data.hostPath, files.dataRead, files.index.hostPath, files.indexRead);
  DataInMemory = true;
  if (!refusal.empty()) ShowCompanionRefusal(refusal);
  if (settings::config.AutoLoad == 'B' || settings::config.AutoLoad == 'S') {
    ReadSortState();
  } else {
    RestoreSlotOrder();
  }
  return true;
}

bool SettleLoadedCatalog() {
  if (SettleMappedRecords()) return true;
  ClearCatalog();
  SortKind = SortOrder::kUnsorted;
  DataInMemory = false;
  CatalogSaved = true;
  dos::SetIoResult(dos::kDiskReadError);
  return false;
}

void ReadSortState() {
  dos::RecordFile file;
  dos::Assign(file, FileName(kSortExtension));
  const std::size_t size = SortStateBytes(SlotCount);
  if (!dos::Reset(file, static_cast<int>(size))) {
    dos::TakeIoResult();
    RestoreSlotOrder();
    return;
  }
  Bytes record(size);
  dos::ReadRecord(file, record);
  const bool failed = console::IoFailed();
  dos::Close(file);
  dos::TakeIoResult();
  if (failed || DecodeSortState(record, SlotCount, SortIndex, SortKind) != SortStateOutcome::kUsed) RestoreSlotOrder();
}

void AutoLoadCatalog() {
  if (settings::config.AutoLoad == 'Y' || settings::config.AutoLoad == 'B') LoadCatalog(false);
}

void AutoLoadSortState() {
  if (settings::config.AutoLoad == 'B') ReadSortState();
}

}  // namespace vexa::catalog
