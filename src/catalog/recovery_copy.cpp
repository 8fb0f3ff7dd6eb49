// The recovery copy: a free catalogue name beside the catalogue files, the files created new
// and synced one by one (the index last), and the line that tells the user how to load them.
#include "catalog/recovery_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "catalog/formats.h"
#include "catalog/load.h"
#include "catalog/store.h"
#include "console/errors.h"
#include "console/text.h"
#include "platform/cp437.h"
#include "platform/dos.h"
#include "platform/dos_faults.h"
#include "settings/settings.h"

namespace vexa::catalog {
namespace {

constexpr std::size_t kBaseLength = 8;

std::string ForTerminal(std::string_view text) {
  std::string shown;
  for (const char c : text) shown += platform::Cp437ToUtf8(static_cast<std::uint8_t>(c));
  return shown;
}

// The host directory of CatalogPath, its last level made when it is missing; 0 or the code.
int CatalogDirectory(std::string& hostDirectory) {
  dos::Host& host = dos::CurrentHost();
  const std::string& path = settings::config.CatalogPath;
  dos::Resolved directory = host.Resolve(path, dos::Want::Directory);
  if (directory.code == dos::kPathNotFound || directory.code == dos::kFileNotFound) {
    dos::MakeDirectory(path);
    if (const int made = dos::TakeIoResult(); made != 0) return made;
    directory = host.Resolve(path, dos::Want::Directory);
  }
  hostDirectory = directory.hostPath;
  return directory.code;
}

// One file of the copy: the extension and the bytes, and its host path once a name is chosen.
struct CopyFile {
  std::string_view extension;
  Bytes bytes;
  std::string hostPath;
};

// Gives every file the host path of the first free name; 0, or the code of a lookup that
// failed (nothing is known of that name then) or, when every name is taken, 5.
int ChooseName(std::vector<CopyFile>& files, std::string& chosen) {
  dos::Host& host = dos::CurrentHost();
  for (const std::string& name : RecoveryNames(settings::config.CatalogName)) {
    bool taken = false;
    std::map<std::string_view, std::string> paths;
    for (const std::string_view extension : {kDataExtension, kIndexExtension, kSortExtension}) {
      const std::string dosPath = dos::JoinDosPath(settings::config.CatalogPath, name + std::string(extension));
      const dos::Resolved entry = host.Resolve(dosPath, dos::Want::NewEntry);
      if (entry.code != 0) return entry.code;
      taken = taken || entry.exists;
      paths[extension] = entry.hostPath;
    }
    if (taken) continue;
    for (CopyFile& file : files) file.hostPath = paths.at(file.extension);
    chosen = name;
    return 0;
  }
  return dos::kAccessDenied;
}

// Creates the file new (never over an existing name, never through a link), writes it whole and
// syncs it; 0 or the code. On a failure the file is removed again.
int WriteNewFile(const std::string& path, ByteView bytes) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  const int fd = dos::FaultInjected(dos::FaultKind::Open) ? -1 : ::open(path.c_str(), kFlags, 0666);
  if (fd < 0) return dos::CodeFromErrno(errno, dos::Operation::Open);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  int error = dos::WriteAllBytes(fd, text);
  if (error == 0 && (dos::FaultInjected(dos::FaultKind::Sync) || ::fsync(fd) != 0)) error = errno;
  if (dos::CloseCounted(fd) != 0 && error == 0) error = errno;
  if (error == 0) return 0;
  ::unlink(path.c_str());
  return dos::CodeFromErrno(error, dos::Operation::Write);
}

int SyncDirectory(const std::string& directory) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  const int fd = dos::FaultInjected(dos::FaultKind::Open) ? -1 : ::open(directory.c_str(), kFlags);
  if (fd < 0) return dos::CodeFromErrno(errno, dos::Operation::Other);
  int code = 0;
  if ((dos::FaultInjected(dos::FaultKind::Sync) || ::fsync(fd) != 0) && errno != EINVAL) {
    code = dos::CodeFromErrno(errno, dos::Operation::Write);
  }
  ::close(fd);
  return code;
}

// The files in order, all or none: a failure removes those this copy wrote before it (never a
// file that was there: one that appeared under the name meanwhile fails the exclusive create).
int WriteFiles(const std::vector<CopyFile>& files, const std::string& directory) {
  int code = 0;
  std::size_t written = 0;
  while (code == 0 && written < files.size()) {
    code = WriteNewFile(files[written].hostPath, files[written].bytes);
    if (code == 0) ++written;
  }
  if (code == 0) code = SyncDirectory(directory);
  if (code != 0) {
    for (std::size_t i = 0; i < written; ++i) ::unlink(files[i].hostPath.c_str());
  }
  return code;
}

// The copy's files with their bytes, the index last; false when the loader would refuse them.
bool EncodeCopy(std::vector<CopyFile>& files) {
  const CatalogImage image = TakeCatalogImage();
  files.push_back({kDataExtension, EncodeDataFile(image), {}});
  if (settings::config.AutoLoad == 'B' || settings::config.AutoLoad == 'S') {
    files.push_back({kSortExtension, EncodeSortState(SortKind, SortIndex), {}});
  }
  files.push_back({kIndexExtension, EncodeIndexFile(image), {}});
  CatalogImage check;
  return DecodeCatalog(files.back().bytes, files.front().bytes, check).ok;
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
  std::string directory;
  if (!EncodeCopy(files)) {
    result.reason = "the catalogue was in the middle of a change";
  } else if ((result.code = CatalogDirectory(directory)) == 0 && (result.code = ChooseName(files, result.name)) == 0) {
    result.code = WriteFiles(files, directory);
    result.written = result.code == 0;
    dos::CurrentHost().ForgetListing(directory);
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
