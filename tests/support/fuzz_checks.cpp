// The checks behind the fuzz targets and their regression tests: the in-memory half of Load
// run over a known previous catalogue, and the parse of VEXA.CFG with its save round trip.
#include "support/fuzz_checks.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>

#include "catalog/companion.h"
#include "catalog/invariants.h"
#include "catalog/load.h"
#include "catalog/record_heap.h"
#include "catalog/store.h"
#include "console/colours.h"
#include "reports/print_device.h"
#include "shell/config_file.h"

namespace vexa::support {
namespace {

using namespace vexa::catalog;

// One flag byte and two lengths of two bytes each, as SplitCatalogInput reads them.
constexpr std::size_t kHeaderBytes = 5;
// The upper six flag bits count these units, so the slack runs from 0 to 63 * 256 = 16128 bytes.
constexpr std::size_t kSlackUnit = 256;
constexpr std::size_t kMaxReasonLength = 48;

// ---- The previous catalogue --------------------------------------------------------------

FoundEntry Entry(const char* name, std::int32_t size) { return FoundEntry{name, 0x10210000 + size, size}; }

// Two volumes built through the store as the walk builds them: root files, a directory with a
// file, a comment, and an empty second volume; then a sort order that is not slot order.
void BuildPreviousCatalog() {
  // The slots come out as 1 PREVIOUS, 2 A.TXT, 3 B.TXT, 4 DOCS, 5 C.DOC and 6 SECOND. The results
  // of the store calls are not tested, so the heap must have room for kPreviousBytes, and that sum
  // must be changed along with this catalogue.
  CurrentVolume = CurrentSlot = 1;
  AddVolumeEntry("PREVIOUS", 1234);
  ChainTail = 0;
  for (const char* name : {"A.TXT", "B.TXT"}) {
    ++CurrentSlot;
    AddFileEntry(ChainTail, nullptr, Entry(name, 10));
  }
  ++CurrentSlot;
  DirRef dir;
  AddDirectoryEntry("DOCS", dir, FoundEntry{});
  ++CurrentSlot;
  AddFileEntry(ChainTail, dir, Entry("C.DOC", 20));
  CloseVolume();
  ++CurrentVolume;
  ++CurrentSlot;
  AddVolumeEntry("SECOND", 99);
  CloseVolume();
  // The comment belongs to slot 2, A.TXT, so that the previous catalogue holds every kind of
  // record.
  if (CommentRef comment = NewRecord<CommentRec>(); comment != nullptr) {
    comment->text = "kept";
    comment->slot = 2;
    SlotTable[2].comment = comment;
  }
  // Six slots give the order 6, 5, 4, 3, 2, 1. Together with the sort letter set below, this lets
  // a failed load that falls back to slot order show up as a changed state.
  for (int i = 1; i <= SlotCount; ++i)
    SortIndex[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(SlotCount + 1 - i);
  SortKind = SortOrder::kName;
  CatalogSaved = false;
  DataInMemory = true;
}

// The heap bytes the previous catalogue takes.
constexpr std::size_t kPreviousBytes = 6 * sizeof(FileRec) + sizeof(DirRec) + sizeof(CommentRec);

// A fresh store holding the previous catalogue, in a heap of the given budget.
void StartFromPrevious(std::size_t budget) {
  // A failure routine left by an earlier case must not act during this one, so it is cleared
  // before anything is allocated.
  SetHeapFailureHandler(nullptr);
  if (HeapBudget() != budget) SetHeapBudget(budget);
  ResetCatalogState();
  BuildPreviousCatalog();
}

// ---- Comparing -----------------------------------------------------------------------------

template <typename Rec>
bool SameBytes(const Rec* a, const Rec* b) {
  // Two nulls are equal, and a null never equals a record. Otherwise the whole object is compared,
  // so bytes that no field shows count as well.
  if (a == nullptr || b == nullptr) return a == b;
  return std::memcmp(a, b, sizeof(Rec)) == 0;
}

// The store as files: what a save would write.
struct Files {
  Bytes index;
  Bytes data;
  friend bool operator==(const Files&, const Files&) = default;
};

// The index comes first here because Files declares it first; both members have the same type, so
// the compiler would not notice a swap.
Files FilesOf(const CatalogImage& image) { return Files{EncodeIndexFile(image), EncodeDataFile(image)}; }

// Everything a load that fails has to leave alone. CheckCatalogLoad takes one before the decode
// and compares it with a second one at the end.
struct StoreState {
  Files files;
  std::vector<std::int16_t> sortIndex;
  SortOrder sortKind = SortOrder::kUnsorted;
  bool saved = false;
  bool inMemory = false;
  friend bool operator==(const StoreState&, const StoreState&) = default;
};

StoreState TakeState() {
  // The sort index is copied in full, not just its first SlotCount places, so a stray write behind
  // the used part is noticed too.
  return StoreState{FilesOf(TakeCatalogImage()), SortIndex, SortKind, CatalogSaved, DataInMemory};
}

// The distinct records the slots refer to.
std::size_t HeldRecords() {
  // A set of addresses counts a record once however many slots refer to it, as the slots of one
  // directory do. The previous catalogue has six file records, one directory and one comment,
  // which makes 8.
  std::set<const void*> records;
  for (int s = 1; s <= SlotCount; ++s) {
    const CatalogSlot& slot = SlotTable[static_cast<std::size_t>(s)];
    for (const void* record : {static_cast<const void*>(slot.file.get()), static_cast<const void*>(slot.dir.get()),
                               static_cast<const void*>(slot.comment.get())}) {
      if (record != nullptr) records.insert(record);
    }
  }
  return records.size();
}

// No record lives in the heap that no slot refers to.
void CheckNoStrayRecords(std::vector<std::string>& problems) {
  // A record that was allocated and then dropped without being freed makes the live count larger
  // than the held one.
  if (LiveBlockCount() != HeldRecords()) {
    problems.push_back(std::to_string(LiveBlockCount()) + " records live in the heap, the slots hold " +
                       std::to_string(HeldRecords()));
  }
}

// Slot by slot: the store holds exactly the records of the image.
void CompareWithImage(const CatalogImage& image, std::vector<std::string>& problems) {
  // The loops below index the image by the store's counts, so unequal counts must end the
  // comparison here.
  if (SlotCount != image.SlotCount() || VolumeCount != image.VolumeCount()) {
    problems.push_back("installed counts differ from the decoded ones");
    return;
  }
  // The image lists its comments without regard to slots, so they are looked up by slot number. If
  // two named the same slot, the later would win here and the record count further down would come
  // out one short.
  std::map<int, const CommentRec*> comments;
  for (const CommentRec& c : image.comments) comments[c.slot] = &c;
  for (int s = 1; s <= SlotCount; ++s) {
    const CatalogSlot& slot = SlotTable[static_cast<std::size_t>(s)];
    const auto i = static_cast<std::size_t>(s - 1);
    // The image counts from zero and the store from one, so slot 1 is files[0]. dirOf holds a
    // position in image.dirs, and a negative value means that the slot has no directory.
    const int d = image.dirOf[i];
    const DirRec* dir = d >= 0 ? &image.dirs[static_cast<std::size_t>(d)] : nullptr;
    const auto found = comments.find(s);
    const CommentRec* comment = found != comments.end() ? found->second : nullptr;
    if (!SameBytes(slot.file.get(), &image.files[i]) || !SameBytes<DirRec>(slot.dir.get(), dir) ||
        !SameBytes<CommentRec>(slot.comment.get(), comment)) {
      problems.push_back("slot " + std::to_string(s) + " is not the decoded record");
    }
  }
  // Comparing bytes cannot tell one shared directory from equal copies in each slot; the number of
  // distinct records can.
  if (HeldRecords() != image.files.size() + image.dirs.size() + image.comments.size()) {
    problems.push_back("the store does not hold each decoded record once");
  }
  for (int v = 1; v <= VolumeCount; ++v) {
    const VolumeRun& run = image.volumes[static_cast<std::size_t>(v - 1)];
    const VolumeRun& held = VolumeTable[static_cast<std::size_t>(v)];
    if (held.firstSlot != run.firstSlot || held.lastSlot != run.lastSlot) {
      problems.push_back("volume " + std::to_string(v) + " is not the decoded run");
    }
  }
}

// What the store now holds, saved and loaded again, gives the same files.
void CheckSavesAgain(std::vector<std::string>& problems) {
  // Two ways of encoding have to agree, through an image and straight from the store, and the
  // resulting files must then decode to a catalogue that encodes to the same bytes.
  const Files saved = FilesOf(TakeCatalogImage());
  Files straight;
  // This call takes the data before the index, the reverse of the order in Files.
  EncodeCatalogFiles(straight.data, straight.index);
  if (straight != saved) problems.push_back("the files encoded straight from the store differ from the image's");
  CatalogImage again;
  const DecodeResult result = DecodeCatalog(saved.index, saved.data, again);
  if (!result.ok) {
    problems.push_back("the loaded catalogue, saved, is refused: " + result.reason);
  } else if (FilesOf(again) != saved) {
    problems.push_back("the loaded catalogue, saved and loaded again, changed");
  }
}

// A refusal needs a reason of 1 to 48 characters, one of the two accepted codes, and an image with
// nothing left in it from the records decoded before the fault was found.
void CheckRefusal(const DecodeResult& result, const CatalogImage& image, std::vector<std::string>& problems) {
  if (result.reason.empty() || result.reason.size() > kMaxReasonLength) {
    problems.push_back("refusal reason of " + std::to_string(result.reason.size()) + " characters: " + result.reason);
  }
  if (result.ioCode != 0 && result.ioCode != 100) problems.push_back("refusal code " + std::to_string(result.ioCode));
  if (image.SlotCount() != 0 || !image.dirs.empty() || !image.comments.empty() || image.VolumeCount() != 0) {
    problems.push_back("a refused decode left records in its image");
  }
}

// The sort state after a load: used only when it is a permutation, else slot order.
void ReadSortStateFrom(ByteView bytes, std::vector<std::string>& problems) {
  // DecodeSortState is handed the live index and letter, so copies are needed to see whether a
  // refusal wrote to them. It relies on SlotCount, which means the new catalogue must already be
  // installed.
  const auto before = SortIndex;
  const SortOrder kindBefore = SortKind;
  if (DecodeSortState(bytes, SlotCount, SortIndex, SortKind) == SortStateOutcome::kUsed) return;
  if (SortIndex != before || SortKind != kindBefore) problems.push_back("a refused sort state changed the index");
  // Slot order is restored only after the comparison, because restoring it first would hide a
  // partial write.
  RestoreSlotOrder();
}

void AddViolations(std::vector<std::string>& problems) {
  for (std::string& line : CheckCatalogAtRest()) problems.push_back("invariant: " + std::move(line));
}

// The low byte comes first: 34h 12h reads as 1234h. If either byte lies beyond the end the result
// is 0, so a short input simply has empty parts.
int ReadUint16(ByteView bytes, std::size_t at) { return at + 1 < bytes.size() ? bytes[at] | (bytes[at + 1] << 8) : 0; }

}  // namespace

// Any byte string gives a usable input, even an empty one, so the fuzzer wastes no runs on
// framing. The parts are views into `bytes`, which must outlive the result.
CatalogFuzzInput SplitCatalogInput(ByteView bytes) {
  CatalogFuzzInput input;
  const std::uint8_t flags = bytes.empty() ? 0 : bytes[0];
  // A flag byte of 0Bh sets both low bits, so the sort state is read and the heap is tight; the
  // remaining bits give 2, a slack of 512 bytes.
  input.readSortState = (flags & 1) != 0;
  input.tightHeap = (flags & 2) != 0;
  input.heapSlack = static_cast<std::size_t>(flags >> 2) * kSlackUnit;
  const ByteView rest = bytes.subspan(std::min(bytes.size(), kHeaderBytes));
  // A length larger than what is left is cut to fit. If the header claims 300 bytes and 100
  // follow, the index gets all 100, and the sort state and the data are empty.
  const std::size_t indexLength = std::min<std::size_t>(static_cast<std::size_t>(ReadUint16(bytes, 1)), rest.size());
  input.index = rest.first(indexLength);
  const ByteView afterIndex = rest.subspan(indexLength);
  const std::size_t sortLength =
      std::min<std::size_t>(static_cast<std::size_t>(ReadUint16(bytes, 3)), afterIndex.size());
  input.sortState = afterIndex.first(sortLength);
  input.data = afterIndex.subspan(sortLength);
  return input;
}

// The inverse of SplitCatalogInput, used to make inputs from real files. The index and the sort
// state must each fit a two-byte length, at most 65535 bytes; an index of 300 bytes is written as
// 2Ch 01h. The data needs no length because it is whatever remains.
Bytes JoinCatalogInput(std::uint8_t flags, ByteView index, ByteView sortState, ByteView data) {
  Bytes out{flags, static_cast<std::uint8_t>(index.size() & 0xFF), static_cast<std::uint8_t>(index.size() >> 8),
            static_cast<std::uint8_t>(sortState.size() & 0xFF), static_cast<std::uint8_t>(sortState.size() >> 8)};
  out.insert(out.end(), index.begin(), index.end());
  out.insert(out.end(), sortState.begin(), sortState.end());
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

namespace {

// The same bytes checked where they lie, as a load's mapping of the data file has them: the same
// outcome, and when taken in place the same records as the copies.
void CheckInPlaceAgrees(const CatalogFuzzInput& input, const DecodeResult& copied, const CatalogImage& image,
                        std::vector<std::string>& problems) {
  // The decoder gets a buffer of its own, so that nothing it does there can reach the input. It is
  // declared before `stored` and therefore outlives it.
  Bytes data(input.data.begin(), input.data.end());
  StoredCatalog stored;
  CatalogImage fallback;
  bool inPlace = false;
  const DecodeResult result = DecodeCatalogInPlace(input.index, data, stored, fallback, inPlace);
  // Outcome, reason and code must match on every input, whether accepted or refused.
  if (result.ok != copied.ok || result.reason != copied.reason || result.ioCode != copied.ioCode) {
    problems.push_back("checked in place: " + result.reason + " / copied: " + copied.reason);
  }
  // Without records taken in place there are no rows to compare, and the outcome above is all that
  // can be checked.
  if (!inPlace) return;
  const CatalogImage rows = ImageOfStored(stored);
  if (EncodeDataFile(rows) != EncodeDataFile(image) || EncodeIndexFile(rows) != EncodeIndexFile(image) ||
      stored.dirOf != image.dirOf) {
    problems.push_back("the records checked in place differ from the copies");
  }
}

}  // namespace

// Runs one load against a known store and collects whatever breaks a rule; an empty list means
// that all the rules held. A load ends in one of three ways: the decode is refused, the install
// fails, or the catalogue is replaced. Only the last sets `accepted`.
std::vector<std::string> CheckCatalogLoad(ByteView bytes, bool* accepted) {
  const CatalogFuzzInput input = SplitCatalogInput(bytes);
  // With a tight heap, only the slack is left over beside the previous catalogue, so a catalogue
  // that decodes well can still fail to install.
  StartFromPrevious(input.tightHeap ? kPreviousBytes + input.heapSlack : kDefaultHeapBudget);
  const StoreState previous = TakeState();
  std::vector<std::string> problems;
  CatalogImage image;
  const DecodeResult result = DecodeCatalog(input.index, input.data, image);
  CheckInPlaceAgrees(input, result, image, problems);
  bool replaced = false;
  if (!result.ok) {
    CheckRefusal(result, image, problems);
  } else if (InstallCatalogImage(image)) {
    replaced = true;
    CompareWithImage(image, problems);
    CheckSavesAgain(problems);
    if (input.readSortState) {
      ReadSortStateFrom(input.sortState, problems);
    } else {
      RestoreSlotOrder();
    }
  }
  // This covers the refused decode and the failed install alike: records, sort order, sort letter
  // and both flags must be as they were.
  if (!replaced && TakeState() != previous) problems.push_back("a load that did not happen changed the catalogue");
  // The invariants and the record count are checked after every outcome, because a load that fails
  // halfway could damage either one.
  AddViolations(problems);
  CheckNoStrayRecords(problems);
  if (accepted != nullptr) *accepted = replaced;
  return problems;
}

// ---- Companion --------------------------------------------------------------------------------

namespace {

constexpr std::size_t kLongestRefusal = 26;

// Writes the low byte first and stops at the end of the buffer, so a companion too short for a
// field is patched only as far as it reaches.
void PutUint32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The input's companion, with the checks the flags ask for made to pass.
Bytes CompanionOfInput(ByteView bytes, const CompanionFuzzFiles& files) {
  // The first byte holds the flags and is not part of the companion. Bit 1 fills in the sizes,
  // sums and slot count of the fixed catalogue, and bit 0 the closing sum. Without this help,
  // random bytes would hardly ever get past those checks to the code behind them.
  const std::uint8_t flags = bytes.empty() ? 0 : bytes[0];
  Bytes companion(bytes.begin() + (bytes.empty() ? 0 : 1), bytes.end());
  if ((flags & 2) != 0) {
    PutUint32(companion, 12, static_cast<std::uint32_t>(files.data.size()));
    PutUint32(companion, 16, Crc32(files.data));
    PutUint32(companion, 20, static_cast<std::uint32_t>(files.index.size()));
    PutUint32(companion, 24, Crc32(files.index));
    PutUint32(companion, 28, static_cast<std::uint32_t>(files.slotCount));
  }
  // This has to come after the fields above are written, because the closing sum covers every byte
  // before the trailer. A companion shorter than the trailer is left alone.
  if ((flags & 1) != 0 && companion.size() >= kCompanionTrailerSize) {
    const std::size_t summed = companion.size() - kCompanionTrailerSize;
    PutUint32(companion, summed, Crc32(ByteView(companion).first(summed)));
  }
  return companion;
}

// Tells whether an extra keeps to the encoder's ranges: no text over kMaxCompanionText, no
// negative size, and nanoseconds within one second, from 0 to 999999999.
bool Storable(const EntryExtra& e) {
  for (const std::string* text : {&e.hostName, &e.hostPath, &e.shortName, &e.fsUuid, &e.mountPath, &e.fsLabel}) {
    if (text->size() > kMaxCompanionText) return false;
  }
  return e.size >= 0 && e.mtimeNanoseconds >= 0 && e.mtimeNanoseconds < 1'000'000'000;
}

void CheckDecodedCompanion(const CompanionResult& result, const std::vector<ExtraRef>& extras, ByteView companion,
                           const CompanionFuzzFiles& files, std::vector<std::string>& problems) {
  // A refusal must give a short text and leave the list empty; the checks that follow apply only
  // to a companion that was used.
  if (result.outcome != CompanionOutcome::kUsed) {
    const std::string refusal = CompanionRefusal(result);
    if (refusal.empty() || refusal.size() > kLongestRefusal) problems.push_back("companion refusal: " + refusal);
    if (!extras.empty()) problems.push_back("a refused companion left extras");
    return;
  }
  if (extras.size() != static_cast<std::size_t>(files.slotCount)) problems.push_back("extras not one per slot");
  // Notes whether at least one slot has an extra, because the encoder gives no bytes at all for a
  // list without any.
  bool any = false;
  for (const ExtraRef& extra : extras) {
    if (extra && !Storable(extra->Value())) problems.push_back("a decoded extra cannot be stored");
    any = any || extra;
  }
  const Bytes again = EncodeCompanion(files.index, files.data, extras);
  // With an extra present, encoding must give back exactly the companion's bytes, so there is only
  // one accepted form for each content. Without one, the encoder must return nothing.
  if (any ? !std::equal(again.begin(), again.end(), companion.begin(), companion.end()) : !again.empty()) {
    problems.push_back("the used companion does not encode back to its bytes");
  }
}

// The same bytes decoded as a load decodes them, over themselves in the room at the end of the
// extras' pool, give the same outcome and the same extras, and leave no extra behind when refused.
void CheckDecodedInPlace(const CompanionResult& result, const std::vector<ExtraRef>& extras, ByteView companion,
                         const CompanionFuzzFiles& files, std::vector<std::string>& problems) {
  // The live count is taken before the decode, since the extras of the first decode are still held
  // and must not be mistaken for leftovers.
  const std::size_t live = detail::Extras().LiveCount();
  std::uint8_t* room = detail::Extras().Room(companion.size());
  std::copy(companion.begin(), companion.end(), room);
  std::vector<ExtraRef> inPlace;
  // This call passes only the sum of the data file, where the first decode was given its bytes, so
  // the comparison also shows that both forms agree.
  const CompanionResult again =
      DecodeCompanion(ByteView(room, companion.size()), files.index, FileSum(files.data), files.slotCount, inPlace);
  if (again.outcome != result.outcome || again.version != result.version) {
    problems.push_back("decoded in place: another outcome, " + CompanionRefusal(again));
  }
  if (inPlace.size() != extras.size()) problems.push_back("decoded in place: another number of extras");
  // The loop stops at the shorter list, as a difference in length has already been reported.
  for (std::size_t i = 0; i < inPlace.size() && i < extras.size(); ++i) {
    if (!(inPlace[i].get() == extras[i].get())) {
      problems.push_back("decoded in place: extra " + std::to_string(i + 1) + " differs");
    }
  }
  // The extras of a used companion are released first; whatever still exceeds the earlier count
  // was lost by the decoder.
  ReleaseExtras(inPlace);
  if (detail::Extras().LiveCount() != live) problems.push_back("decoded in place: extras left behind");
}

// The slots hold exactly these extras (none when the list is empty).
void CompareExtras(const std::vector<ExtraRef>& extras, std::vector<std::string>& problems) {
  for (int s = 1; s <= SlotCount; ++s) {
    const ExtraRef& held = SlotTable[static_cast<std::size_t>(s)].extra;
    const auto i = static_cast<std::size_t>(s - 1);
    // A refused companion leaves an empty list, so null is then expected in every slot.
    const ExtraView wanted = i < extras.size() ? extras[i].get() : nullptr;
    if (held.get() != wanted) {
      problems.push_back("slot " + std::to_string(s) + " does not hold its decoded extra");
    }
  }
}

}  // namespace

// Builds the previous catalogue only to encode it, then empties the store again. The result has
// six slots and is the pair of files that each companion input is decoded against.
CompanionFuzzFiles CompanionFuzzCatalogue() {
  StartFromPrevious(kDefaultHeapBudget);
  const CatalogImage image = TakeCatalogImage();
  CompanionFuzzFiles files{EncodeIndexFile(image), EncodeDataFile(image), image.SlotCount()};
  ResetCatalogState();
  return files;
}

Bytes JoinCompanionInput(std::uint8_t flags, ByteView companion) {
  Bytes out{flags};
  out.insert(out.end(), companion.begin(), companion.end());
  return out;
}

std::vector<std::string> CheckCompanionLoad(ByteView bytes, bool* used) {
  // Made once and kept, since the files do not change between inputs. Making them overwrites the
  // store, so this must come before StartFromPrevious.
  static const CompanionFuzzFiles files = CompanionFuzzCatalogue();
  const Bytes companion = CompanionOfInput(bytes, files);
  StartFromPrevious(kDefaultHeapBudget);
  std::vector<std::string> problems;
  CatalogImage image;
  // Nothing below means anything without the fixed catalogue, so its refusal ends the check at
  // once.
  if (!DecodeCatalog(files.index, files.data, image).ok) return {"the fixed catalogue is refused"};
  const CompanionResult result = DecodeCompanion(companion, files.index, files.data, image.SlotCount(), image.extras);
  CheckDecodedCompanion(result, image.extras, companion, files, problems);
  CheckDecodedInPlace(result, image.extras, companion, files, problems);
  // The catalogue is installed even when the companion was refused, because a bad companion must
  // not cost the user the catalogue itself.
  if (!InstallCatalogImage(image)) problems.push_back("the fixed catalogue did not install");
  RestoreSlotOrder();
  // The installed records must still encode to the fixed files, whatever the companion held.
  if (FilesOf(TakeCatalogImage()) != Files{files.index, files.data}) problems.push_back("the companion changed the records");
  CompareExtras(image.extras, problems);
  AddViolations(problems);
  CheckNoStrayRecords(problems);
  if (used != nullptr) *used = result.outcome == CompanionOutcome::kUsed;
  return problems;
}

// ---- Configuration --------------------------------------------------------------------------

namespace {

// The six lines as SaveConfiguration writes them.
std::string SavedLines(const shell::ConfigFileSettings& s) {
  // The order of the lines matters, since the parser tells settings apart by position: path, name,
  // read drive, auto load, print device, colour set.
  std::string out;
  for (const std::string& line :
       {s.config.CatalogPath, s.config.CatalogName, std::string(1, s.config.ReadDrive),
        std::string(1, s.config.AutoLoad), std::to_string(s.config.PrintDevice), std::to_string(s.colourSetIndex)}) {
    out += line + "\r\n";
  }
  return out;
}

// Also compares the catalogue drive and its flag. They have no line of their own in SavedLines, so
// the parser must be able to derive them again from what was saved.
bool SameSettings(const shell::ConfigFileSettings& a, const shell::ConfigFileSettings& b) {
  return a.config.CatalogPath == b.config.CatalogPath && a.config.CatalogName == b.config.CatalogName &&
         a.config.ReadDrive == b.config.ReadDrive && a.config.AutoLoad == b.config.AutoLoad &&
         a.config.PrintDevice == b.config.PrintDevice && a.colourSetIndex == b.colourSetIndex &&
         a.hasCatalogDrive == b.hasCatalogDrive && a.catalogDrive == b.catalogDrive;
}

// These ranges hold for any file that parses, however odd its text, because the program goes on to
// use the values.
void CheckSettingRanges(const shell::ConfigFileSettings& s, std::vector<std::string>& problems) {
  const settings::Config& c = s.config;
  if (c.CatalogPath.size() > 40 || c.CatalogName.size() > 12) problems.push_back("a text setting is too long");
  if (c.CatalogPath.find('\n') != std::string::npos || c.CatalogName.find('\n') != std::string::npos) {
    problems.push_back("a text setting holds a line end");
  }
  if (std::string_view("YSBN").find(c.AutoLoad) == std::string_view::npos) problems.push_back("auto load letter");
  if (c.PrintDevice < 1 || c.PrintDevice > static_cast<int>(reports::kDeviceNames.size())) {
    problems.push_back("print device " + std::to_string(c.PrintDevice));
  }
  if (s.colourSetIndex < 1 || s.colourSetIndex > console::kColourSetCount) {
    problems.push_back("colour set " + std::to_string(s.colourSetIndex));
  }
  // A drive can only come from a path whose second character is a colon: "C:" will do, while "C"
  // or an empty path will not. The length is tested first so that the index stays within the text.
  if (s.hasCatalogDrive && (c.CatalogPath.size() < 2 || c.CatalogPath[1] != ':')) {
    problems.push_back("a catalogue drive from a path without one");
  }
}

}  // namespace

// Checks a failed parse by its code and line alone, and a good one by its ranges and by saving and
// parsing it again.
std::vector<std::string> CheckConfigParse(std::string_view bytes) {
  std::vector<std::string> problems;
  const shell::ConfigFileResult result = shell::ParseConfigFile(bytes);
  if (result.ioCode != 0) {
    if ((result.ioCode != 100 && result.ioCode != 106) || result.failedLine < 1 ||
        result.failedLine > shell::kConfigFileLines || (result.ioCode == 106 && result.failedLine < 5)) {
      problems.push_back("failure code " + std::to_string(result.ioCode) + " at line " +
                         std::to_string(result.failedLine));
    }
    return problems;
  }
  CheckSettingRanges(result.settings, problems);
  // The text is written from the parsed settings and not from the input, so an odd but accepted
  // file must settle into a form that reads back the same.
  const shell::ConfigFileResult again = shell::ParseConfigFile(SavedLines(result.settings));
  if (again.ioCode != 0 || !SameSettings(again.settings, result.settings)) {
    problems.push_back("the settings, saved and read again, changed");
  }
  return problems;
}

}  // namespace vexa::support
