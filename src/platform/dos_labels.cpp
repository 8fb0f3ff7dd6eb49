// Reading a drive's label from its label file, the file system, the udev database or the
// by-label links, and writing the label file safely in the drive's root.
#include "platform/dos_labels.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

#include "platform/dos_modes.h"
#include "platform/dos_mounts.h"

namespace vexa::dos {

namespace {

// Which bytes of a label's text become "_".
enum class Replace {
  kNothing,          // a label being written: the typed text as it is
  kControlBytes,     // the label file: 00h-1Fh and 7Fh, which DOS never took in a label
  kAllButPrintable,  // a file system's label: every byte outside printable ASCII too
};

bool Replaced(unsigned char byte, Replace which) {
  switch (which) {
    case Replace::kNothing:
      return false;
    case Replace::kControlBytes:
      return byte < 0x20 || byte == 0x7F;
    case Replace::kAllButPrintable:
      return byte < 0x20 || byte >= 0x7F;
  }
  return false;
}

// The text cut or padded with blanks to 11 characters, the chosen bytes made "_".
std::string FitLabel(std::string_view text, Replace which) {
  std::string label(text.substr(0, kLabelLength));
  for (char& c : label) {
    if (Replaced(static_cast<unsigned char>(c), which)) c = '_';
  }
  label.resize(kLabelLength, ' ');
  return label;
}

// The first line of a text: up to its line feed, without the carriage return of a CR LF (or a
// CR that ends the text). A carriage return anywhere else is a byte of the line.
std::string_view FirstLine(std::string_view text) {
  text = text.substr(0, text.find('\n'));
  if (text.ends_with('\r')) text.remove_suffix(1);
  return text;
}

// The first line of the root's label file, unless it is missing, a link or not a file.
std::optional<std::string> ReadLabelFile(const std::string& root, std::time_t* time) {
  const std::string path = JoinHostPath(root, kLabelFileName);
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  char buffer[256];
  ssize_t count = -1;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) count = read(fd, buffer, sizeof buffer);
  close(fd);
  if (count < 0) return std::nullopt;
  const std::string_view text = FirstLine(std::string_view(buffer, static_cast<std::size_t>(count)));
  if (time != nullptr) *time = info.st_mtime;
  return FitLabel(text, Replace::kControlBytes);
}

// The file system's own label, asked of the root only when it is the mount's device.
std::string FileSystemLabel(const std::string& root, const MountEntry& mount) {
  struct stat info {};
  if (stat(root.c_str(), &info) != 0 || info.st_dev != makedev(mount.major, mount.minor)) return {};
  const int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  char label[FSLABEL_MAX + 1] = {};
  const bool known = ioctl(fd, FS_IOC_GETFSLABEL, label) == 0;
  close(fd);
  return known ? std::string(label) : std::string();
}

// The value of one property ("E:KEY=value") of the device's udev record; empty when none.
std::string UdevProperty(const std::string& udevDir, const MountEntry& mount, std::string_view key) {
  std::string record = "b";
  record += std::to_string(mount.major);
  record += ':';
  record += std::to_string(mount.minor);
  std::istringstream in(ReadSmallHostFile(JoinHostPath(udevDir, record)).value_or(std::string()));
  const std::string prefix = "E:" + std::string(key) + "=";
  std::string value;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) value = line.substr(prefix.size());
  }
  return value;
}

// ID_FS_LABEL_ENC (escapes decoded) or else ID_FS_LABEL of the device's udev record.
std::string UdevLabel(const std::string& udevDir, const MountEntry& mount) {
  const std::string encoded = DecodeHexEscapes(UdevProperty(udevDir, mount, "ID_FS_LABEL_ENC"));
  return encoded.empty() ? UdevProperty(udevDir, mount, "ID_FS_LABEL") : encoded;
}

std::string LastPathPart(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// True when the by-label entry at `path` is the mount's device: the same device number, or
// a link to a device node of the mount source's name (".../sdb1" for /dev/sdb1).
bool LeadsToMount(const std::string& path, const MountEntry& mount, const std::string& deviceName) {
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode) && info.st_rdev == makedev(mount.major, mount.minor)) {
    return true;
  }
  char target[PATH_MAX];
  const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
  if (length <= 0 || deviceName.empty()) return false;
  return LastPathPart(std::string(target, static_cast<std::size_t>(length))) == deviceName;
}

// The name of the link in a /dev/disk/by-* directory that leads to the mount's device, escapes
// decoded; empty when none does.
std::string ByLinkName(const std::string& byLabelDir, const MountEntry& mount) {
  DIR* stream = opendir(byLabelDir.c_str());
  if (stream == nullptr) return {};
  const std::string device = mount.source.rfind("/dev/", 0) == 0 ? LastPathPart(mount.source) : std::string();
  std::string found;
  while (const dirent* entry = readdir(stream)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (LeadsToMount(JoinHostPath(byLabelDir, name), mount, device)) {
      found = DecodeHexEscapes(name);
      break;
    }
  }
  closedir(stream);
  return found;
}

// The mounted file system's own label: its own answer, else udev's, else the by-label link's.
std::string OwnLabel(Host& host, const std::string& root, const MountEntry& mount) {
  std::string label = FileSystemLabel(root, mount);
  if (label.empty()) label = UdevLabel(host.Options().udevDataDir, mount);
  if (label.empty()) label = ByLinkName(host.Options().byLabelDir, mount);
  return label;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string DecodeHexEscapes(std::string_view text) {
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && HexValue(text[i + 2]) >= 0 &&
        HexValue(text[i + 3]) >= 0) {
      decoded.push_back(static_cast<char>(HexValue(text[i + 2]) * 16 + HexValue(text[i + 3])));
      i += 3;
    } else {
      decoded.push_back(text[i]);
    }
  }
  return decoded;
}

std::optional<std::string> ReadDriveLabel(Host& host, int drive, std::time_t* time) {
  int code = 0;
  const std::string root = host.DriveRoot(drive, code);
  if (code != 0) return std::nullopt;
  if (auto label = ReadLabelFile(root, time)) return label;
  const auto mount = MountAt(ReadMountInfo(host.Options().mountInfoPath), root);
  if (!mount) return std::nullopt;
  const std::string label = OwnLabel(host, root, *mount);
  if (label.empty()) return std::nullopt;
  if (time != nullptr) {
    struct stat info {};
    *time = stat(root.c_str(), &info) == 0 ? info.st_mtime : 0;
  }
  return FitLabel(label, Replace::kAllButPrintable);
}

VolumeIdentity ReadDriveIdentity(Host& host, int drive) {
  VolumeIdentity identity;
  int code = 0;
  const std::string root = host.DriveRoot(drive, code);
  if (code != 0) return identity;
  identity.mountPath = root;
  const auto mount = MountAt(ReadMountInfo(host.Options().mountInfoPath), root);
  if (!mount) return identity;
  identity.uuid = UdevProperty(host.Options().udevDataDir, *mount, "ID_FS_UUID");
  if (identity.uuid.empty()) identity.uuid = ByLinkName(host.Options().byUuidDir, *mount);
  identity.label = OwnLabel(host, root, *mount);
  return identity;
}

bool WriteDriveLabel(Host& host, int drive, std::string_view label) {
  int code = 0;
  const std::string root = host.DriveRoot(drive, code);
  if (code != 0) return false;
  const std::string text = FitLabel(label, Replace::kNothing) + "\n";
  std::string temporary = JoinHostPath(root, std::string(kLabelFileName) + ".XXXXXX");
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  written = SetCreatedFileMode(fd, 0644) == 0 && written;  // mkostemp made it 0600
  written = fsync(fd) == 0 && written;
  written = close(fd) == 0 && written;
  const std::string path = JoinHostPath(root, kLabelFileName);
  if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    host.ForgetListing(root);
    return false;
  }
  host.ForgetListing(root);
  return true;
}

bool FindVolumeLabel(std::string& label) {
  Host& host = CurrentHost();
  const auto found = ReadDriveLabel(host, host.CurrentDrive());
  if (!found) return false;
  label = *found;
  return true;
}

bool CreateVolumeLabel(std::string_view label) {
  Host& host = CurrentHost();
  if (ReadDriveLabel(host, host.CurrentDrive())) return false;
  return WriteDriveLabel(host, host.CurrentDrive(), label);
}

bool RenameVolumeLabel(std::string_view newLabel) {
  Host& host = CurrentHost();
  if (!ReadDriveLabel(host, host.CurrentDrive())) return false;
  return WriteDriveLabel(host, host.CurrentDrive(), newLabel);
}

}  // namespace vexa::dos
