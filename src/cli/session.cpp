// The subcommands' session: the drive map with the request's host directories added, the
// start-up and the settings, and the catalogue files read and checked into the store quietly.
#include "cli/session.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "catalog/companion.h"
#include "catalog/file_guard.h"
#include "catalog/formats.h"
#include "catalog/load.h"
#include "catalog/store.h"
#include "cli/entry_facts.h"
#include "cli/headless_console.h"
#include "console/errors.h"
#include "console/text.h"
#include "platform/dos.h"
#include "platform/dos_shared.h"
#include "settings/settings.h"

namespace vexa::cli {
namespace {

constexpr std::string_view kNameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$%&'()-@^_`{}~";
constexpr int kMaxBaseName = 8;
// A read that a save overlapped is tried again this many times, this far apart.
constexpr int kReadAttempts = 10;
constexpr auto kReadRetryPause = std::chrono::milliseconds(20);

// The drive map the host would take: the VEXA_DRIVES text's, or the default one.
dos::DriveMap BaseDriveMap(const dos::HostOptions& options) {
  if (options.driveMap) {
    const dos::DriveMap map = dos::ParseDriveMap(*options.driveMap, options.home, options.cwd);
    for (const dos::DriveMapping& mapping : map) {
      if (mapping.mapped) return map;
    }
  }
  return dos::DefaultDriveMap(options);
}

// The first free letter after the highest mapped one, else the first free from C, then A, B.
int FreeLetter(const dos::DriveMap& map) {
  int highest = -1;
  for (int d = 0; d < dos::kDriveLetters; ++d) {
    if (map[static_cast<std::size_t>(d)].mapped) highest = d;
  }
  std::vector<int> order;
  for (int d = highest + 1; d < dos::kDriveLetters; ++d) order.push_back(d);
  for (int d = 2; d <= highest; ++d) order.push_back(d);
  order.insert(order.end(), {0, 1});
  for (int d : order) {
    if (!map[static_cast<std::size_t>(d)].mapped) return d;
  }
  return -1;
}

// The map as VEXA_DRIVES text, which is how a host takes it.
std::string DriveMapText(const dos::DriveMap& map) {
  std::string text;
  for (int d = 0; d < dos::kDriveLetters; ++d) {
    const dos::DriveMapping& mapping = map[static_cast<std::size_t>(d)];
    if (!mapping.mapped) continue;
    if (!text.empty()) text += ';';
    text += static_cast<char>('A' + d);
    text += '=';
    text += mapping.media ? "@media" : mapping.root;
  }
  return text;
}

// An existing host directory as an absolute path without links; "" with the error when not.
std::string HostDirectory(const std::string& path, std::string& error) {
  std::error_code failed;
  const std::filesystem::path real = std::filesystem::canonical(path, failed);
  if (failed || !std::filesystem::is_directory(real, failed)) {
    error = path + ": no such directory";
    return {};
  }
  if (real.string().find(';') != std::string::npos) {
    error = path + ": a directory whose path holds ';' cannot be a drive";
    return {};
  }
  return real.string();
}

// Gives the host directory a drive of its own in the options; its letter, or 0 with the error.
char MapDirectory(dos::HostOptions& options, const std::string& path, std::string& error) {
  const std::string directory = HostDirectory(path, error);
  if (directory.empty()) return 0;
  dos::DriveMap map = BaseDriveMap(options);
  const int letter = FreeLetter(map);
  if (letter < 0) {
    error = "every drive letter is mapped already: no letter is left for " + path;
    return 0;
  }
  map[static_cast<std::size_t>(letter)] = {true, false, directory};
  options.driveMap = DriveMapText(map);
  return static_cast<char>('A' + letter);
}

// --catalog taken apart: the directory and the base name ("CAT" of "x/CAT.DAT" or "x/CAT").
bool SplitCatalogOption(const std::string& option, std::string& directory, std::string& name, std::string& error) {
  std::filesystem::path path(option);
  std::string file = path.filename().string();
  if (file.size() > 4 && console::UpperCase(file.substr(file.size() - 4)) == ".DAT") file.resize(file.size() - 4);
  name = CatalogBaseName(file);
  if (name.empty()) {
    error = option + ": give the catalogue as DIRECTORY/NAME.DAT or DIRECTORY/NAME, NAME of 1 to 8 letters or digits";
    return false;
  }
  directory = path.has_parent_path() ? path.parent_path().string() : ".";
  return true;
}

// The names of the files read: index, data and companion.
struct FileNames {
  std::string index;
  std::string data;
  std::string companion;
};

// The files' versions, to tell whether a save replaced any while they were read.
struct Versions {
  dos::FileIdentity index;
  dos::FileIdentity data;
  dos::FileIdentity companion;
  friend bool operator==(const Versions&, const Versions&) = default;
};
Versions VersionsNow(const FileNames& names) {
  int code = 0;
  return {dos::IdentityOf(names.index, code), dos::IdentityOf(names.data, code), dos::IdentityOf(names.companion, code)};
}

// One read of the files and their decoding; the I/O code of a file that could not be read, and
// why the companion (when there) was not used.
struct OneRead {
  int indexCode = 0;
  int dataCode = 0;
  catalog::DecodeResult decoded;
  catalog::CatalogImage image;
  std::string companionRefusal;
};

// The companion's extras into the image when it belongs to the files just read; why not when it
// is there and does not. Reads only: the files and the store stay as they were.
std::string AttachCompanion(const std::string& name, catalog::ByteView index, catalog::ByteView data,
                            catalog::CatalogImage& image) {
  std::vector<std::uint8_t> bytes;
  const int code = dos::ReadWholeFile(name, catalog::kMaxCompanionBytes + 1, bytes);
  if (code == dos::kFileNotFound || code == dos::kPathNotFound) return {};
  if (code != 0) return "it cannot be read";
  std::vector<catalog::ExtraRef> extras;
  const catalog::CompanionResult result = catalog::DecodeCompanion(bytes, index, data, image.SlotCount(), extras);
  if (result.outcome == catalog::CompanionOutcome::kUsed) image.extras = std::move(extras);
  return catalog::CompanionRefusal(result);
}

OneRead ReadTheFiles(const FileNames& names) {
  OneRead read;
  std::vector<std::uint8_t> indexBytes;
  std::vector<std::uint8_t> dataBytes;
  read.indexCode = dos::ReadWholeFile(names.index, catalog::kMaxIndexBytes, indexBytes);
  read.dataCode = dos::ReadWholeFile(names.data, catalog::MaxDataBytes(), dataBytes);
  if (read.indexCode != 0 || read.dataCode != 0) return read;
  read.decoded = catalog::DecodeCatalog(indexBytes, dataBytes, read.image);
  if (read.decoded.ok) read.companionRefusal = AttachCompanion(names.companion, indexBytes, dataBytes, read.image);
  return read;
}

// The reason a read gives for refusing the catalogue.
std::string ReadFailure(const OneRead& read, const std::string& index, const std::string& data) {
  if (read.indexCode != 0) return index + ": " + console::IoErrorText(read.indexCode);
  if (read.dataCode != 0) return data + ": " + console::IoErrorText(read.dataCode);
  const catalog::DecodeResult& result = read.decoded;
  const std::string& file = result.file == catalog::CatalogFile::kIndex ? index : data;
  if (result.ioCode == 0) return file + " is damaged: " + result.reason;
  return file + ": " + console::IoErrorText(result.ioCode) + (result.reason.empty() ? "" : " (" + result.reason + ")");
}

}  // namespace

std::string CatalogBaseName(std::string_view text) {
  const std::string name = console::UpperCase(text);
  if (name.empty() || name.size() > static_cast<std::size_t>(kMaxBaseName)) return {};
  if (name.find_first_not_of(kNameCharacters) != std::string::npos) return {};
  return name;
}

bool OpenSession(const Environment& environment, const SessionRequest& request, const HeadlessConsole& headless,
                 std::string& warning, std::string& error) {
  dos::HostOptions options = environment.host;
  std::string catalogName;
  char catalogDrive = 0;
  char diskDrive = 0;
  if (!request.catalog.empty()) {
    std::string directory;
    if (!SplitCatalogOption(request.catalog, directory, catalogName, error)) return false;
    if ((catalogDrive = MapDirectory(options, directory, error)) == 0) return false;
  }
  if (!request.diskPath.empty() && (diskDrive = MapDirectory(options, request.diskPath, error)) == 0) return false;
  dos::InstallHost(dos::Host(options));
  ReadFactsFrom(nullptr);  // the store, until a read puts a catalogue aside
  environment.startProgram();
  environment.readSettings();
  if (!headless.Stops().empty()) warning = "VEXA.CFG: " + StopText(headless.Stops().back()) + " (the defaults hold)";
  if (catalogDrive != 0) {
    settings::config.CatalogPath = std::string(1, catalogDrive) + ":\\";
    settings::config.CatalogName = catalogName;
    settings::CatalogDrive = catalogDrive;
  }
  if (diskDrive != 0) settings::config.ReadDrive = diskDrive;
  return true;
}

std::string CatalogueFileName() {
  const std::string name = dos::JoinDosPath(settings::config.CatalogPath,
                                            settings::config.CatalogName + std::string(catalog::kDataExtension));
  int code = 0;
  const std::string host = dos::HostPathOf(name, code);
  return host.empty() ? name : host;
}

CatalogueRead ReadCatalogue(ReadInto into, std::string& message, std::string& notice) {
  const bool entered = dos::ChangeDirectory(settings::config.CatalogPath);
  dos::TakeIoResult();
  const std::string& name = settings::config.CatalogName;
  const FileNames names{name + std::string(catalog::kIndexExtension), name + std::string(catalog::kDataExtension),
                        name + std::string(catalog::kCompanionExtension)};
  const std::string& index = names.index;
  const std::string& data = names.data;
  OneRead read;
  for (int attempt = 1; entered; ++attempt) {
    const Versions before = VersionsNow(names);
    read = ReadTheFiles(names);
    if (VersionsNow(names) == before || attempt == kReadAttempts) break;
    std::this_thread::sleep_for(kReadRetryPause);  // a save replaced the files meanwhile
  }
  const bool indexMissing = !entered || read.indexCode == dos::kFileNotFound;
  const bool dataMissing = !entered || read.dataCode == dos::kFileNotFound;
  if (indexMissing && dataMissing) {
    message = CatalogueFileName() + ": " + console::IoErrorText(dos::kFileNotFound);
    return CatalogueRead::kMissing;
  }
  int code = 0;
  const auto hostPath = [&code](const std::string& name) { return dos::HostPathOf(name, code); };
  if (read.decoded.tooManyEntries > 0) {
    message = catalog::TooManyEntriesText(data, read.decoded.tooManyEntries) + " " +
              std::string(catalog::kTooManyEntriesAdvice);
    return CatalogueRead::kTooLarge;
  }
  if (read.indexCode != 0 || read.dataCode != 0 || !read.decoded.ok) {
    message = ReadFailure(read, hostPath(index), hostPath(data));
    return CatalogueRead::kFailed;
  }
  if (!read.companionRefusal.empty()) notice = hostPath(names.companion) + " ignored: " + read.companionRefusal;
  if (into == ReadInto::kFacts) {
    static catalog::CatalogImage aside;  // what the facts read until the process ends
    aside = std::move(read.image);
    ReadFactsFrom(&aside);
    return CatalogueRead::kLoaded;
  }
  if (!catalog::InstallCatalogImage(std::move(read.image))) {
    message = hostPath(data) + ": " + console::IoErrorText(dos::kDiskReadError) + " (no room for the catalogue)";
    return CatalogueRead::kFailed;
  }
  catalog::RememberCatalogFiles();
  catalog::DataInMemory = true;
  catalog::RestoreSlotOrder();
  return CatalogueRead::kLoaded;
}

}  // namespace vexa::cli
