// vexa volumes: one line per catalogued volume with its label, files, total size, the free
// space when it was catalogued, and its file system's UUID and mount path when known.
#include <string>

#include "cli/entry_facts.h"
#include "cli/subcommands.h"

namespace vexa::cli {
namespace {

constexpr std::string_view kName = "volumes";

// label, files, bytes, free kilobytes, UUID, mount path: tab-separated, the host's texts made
// visible.
void AppendVolume(int volume, std::string& out) {
  long long files = 0;
  std::int64_t bytes = 0;
  for (int slot = FirstSlotOf(volume) + 1; slot <= LastSlotOf(volume); ++slot) {
    if (KindOfSlot(slot) != EntryKindName::kFile) continue;
    ++files;
    bytes += TrueSizeOf(slot);
  }
  out += ToUtf8({LabelOf(volume), Encoding::kCp437}) + '\t' + std::to_string(files) + '\t' + std::to_string(bytes) +
         '\t' + std::to_string(FreeKilobytesOf(volume)) + '\t';
  AppendUtf8({VolumeUuidOf(volume), Encoding::kHost}, out, HostBytes::kVisible);
  out += '\t';
  AppendUtf8({MountPathOf(volume), Encoding::kHost}, out, HostBytes::kVisible);
  out += '\n';
}

int RunVolumes(const ParsedOptions& options, const Environment& environment) {
  std::vector<bool> chosen;
  if (!OpenForReading(options, environment, kName, false, chosen)) return kStatusTrouble;
  std::string out;
  for (int volume = 1; volume <= VolumesInView(); ++volume) AppendVolume(volume, out);
  return WriteOut(environment, kName, out) ? kStatusDone : kStatusTrouble;
}

}  // namespace

const Subcommand kVolumesCommand{
    kName,
    "print the catalogued volumes, one line each",
    "vexa volumes [--catalog PATH]",
    "Print one line per catalogued volume, in catalogue order: the label, the\n"
    "number of files, their total size in bytes, the free space in kilobytes when\n"
    "the volume was catalogued, the file system's UUID and its mount path (empty\n"
    "when the catalogue does not know them), separated by tabs. The number of\n"
    "bytes counts the files' true sizes where the companion file knows them. A\n"
    "mount path's controls are shown as 'vexa find --help' tells, never raw.\n",
    "",
    "Exit status: 0, or 2 on an error.\n",
    {},
    RunVolumes,
};

}  // namespace vexa::cli
