// The recovery copy: a free catalogue name beside the catalogue files, its files created in one
// commit (whole or absent), and the line that tells the user how to load them.
#include "catalog/recovery_copy.h"

#include <map>

#include "catalog/companion.h"
#include "catalog/formats.h"
#include "catalog/load.h"
#include "catalog/save.h"
#include "catalog/store.h"
#include "console/errors.h"
#include "console/text.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/dos_faults.h"
#include "platform/dos_replace.h"
#include "settings/settings.h"

namespace vexa::catalog {
namespace {

constexpr std::size_t kBaseLength = 8;

std::string ForTerminal(std::string_view text) {
  std::string shown;
  for (const char c : text) shown += platform::Cp437ToUtf8(static_cast<std::uint8_t>(c));
  return shown;
}

// CatalogPath, its last level made when it is missing; 0 or the code.
int MakeCatalogDirectory() {
  const std::string& path = settings::config.CatalogPath;
  const int code = dos::LookUpDirectory(path);
  if (code != dos::kPathNotFound && code != dos::kFileNotFound) return code;
  dos::MakeDirectory(path);
  if (const int made = dos::TakeIoResult(); made != 0) return made;
  return dos::LookUpDirectory(path);
}

// One file of the copy: the extension and the bytes, and its DOS path once a name is chosen.
struct CopyFile {
  std::string_view extension;
  Bytes bytes;
  std::string dosPath;
};

// Gives every file the DOS path of the first free name; 0, or the code of a lookup that
// failed (nothing is known of that name then) or, when every name is taken, 5.
int ChooseName(std::vector<CopyFile>& files, std::string& chosen) {
  for (const std::string& name : RecoveryNames(settings::config.CatalogName)) {
    bool taken = false;
    std::map<std::string_view, std::string> paths;
    for (const std::string_view extension : {kDataExtension, kIndexExtension, kSortExtension, kCompanionExtension}) {
      const std::string dosPath = dos::JoinDosPath(settings::config.CatalogPath, name + std::string(extension));
      bool exists = false;
      if (const int code = dos::LookUpEntry(dosPath, exists); code != 0) return code;
      taken = taken || exists;
      paths[extension] = dosPath;
    }
    if (taken) continue;
    for (CopyFile& file : files) file.dosPath = paths.at(file.extension);
    chosen = name;
    return 0;
  }
  return dos::kAccessDenied;
}

// The files as one commit that creates them: each written whole and synced under a temporary
// name, then all put in place together or none, never over a file that is there (one that
// appeared under the name meanwhile makes the commit fail and take back what it had put).
int WriteFiles(const std::vector<CopyFile>& files, const std::string& name) {
  dos::ReplaceGroup group;
  group.family = name;
  group.replaces = false;
  int code = 0;
  for (const CopyFile& file : files) {
    if (code == 0) code = dos::AddReplacedFile(group, file.dosPath);
  }
  for (std::size_t i = 0; code == 0 && i < files.size(); ++i) code = dos::WriteReplacement(group, i, files[i].bytes);
  if (code == 0) code = dos::CommitGroup(group);
  dos::DiscardGroup(group);
  return code;
}

// The copy's files with their bytes, the companion (when there are extras) before the index,
// which comes last; false when the loader would refuse them.
bool EncodeCopy(std::vector<CopyFile>& files) {
  Bytes data;
  Bytes index;
  EncodeCatalogFiles(data, index);
  Bytes companion = EncodeCompanion(index, data, SlotExtras());
  CatalogImage check;
  const bool sound = DecodeCatalog(index, data, check).ok;
  files.push_back({kDataExtension, std::move(data), {}});
  if (settings::config.AutoLoad == 'B' || settings::config.AutoLoad == 'S') {
    files.push_back({kSortExtension, EncodeSortState(SortKind, SortIndex, SlotCount), {}});
  }
  if (!companion.empty()) files.push_back({kCompanionExtension, std::move(companion), {}});
  files.push_back({kIndexExtension, std::move(index), {}});
  return sound;
}

}  // namespace

bool NeedsRecoveryCopy() { return !CatalogSaved && SlotCount > 0; }

std::vector<std::string> RecoveryNames(std::string_view catalogName) {
  const std::string own = console::UpperCase(catalogName);
  const std::string base = own.substr(0, own.find('.'));
  std::vector<std::string> names{base.substr(0, kBaseLength - 1) + "R"};
  for (char digit = '1'; digit <= '9'; ++digit) names.push_back(base.substr(0, kBaseLength - 2) + "R" + digit);
  std::erase(names, own);
  return names;
}

RecoveryCopy WriteRecoveryCopy() {
  RecoveryCopy result;
  const int pendingBefore = dos::TakeIoResult();
  std::vector<CopyFile> files;
  if (!EncodeCopy(files)) {
    result.reason = "the catalogue was in the middle of a change";
  } else if ((result.code = MakeCatalogDirectory()) == 0 &&
             (result.code = RecoverCatalogFiles(settings::config.CatalogPath)) == 0 &&
             (result.code = ChooseName(files, result.name)) == 0) {
    result.code = WriteFiles(files, result.name);
    result.written = result.code == 0;
  }
  if (!result.written && result.code != 0) result.reason = console::IoErrorText(result.code);
  if (!result.written) result.name.clear();
  dos::TakeIoResult();
  dos::SetIoResult(pendingBefore);
  return result;
}

std::string RecoverOnTermination(int /*signal*/) {
  if (!NeedsRecoveryCopy()) return {};
  const RecoveryCopy copy = WriteRecoveryCopy();
  if (!copy.written) {
    return "vexa: the unsaved catalogue could not be kept as a recovery copy: " + ForTerminal(copy.reason);
  }
  const std::string name = ForTerminal(copy.name);
  return "vexa: the unsaved catalogue was kept as the recovery copy " + name + " in " +
         ForTerminal(settings::config.CatalogPath) + "\nvexa: to use it, choose 1) Load Catalog and load " + name;
}

}  // namespace vexa::catalog
