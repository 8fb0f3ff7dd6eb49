// The entry-kind helpers of the catalogue records: which kind a FileRec is, and the marker
// names of volume and directory entries.
#include "catalog/records.h"

namespace vexa::catalog {

EntryKind KindOf(const FileRec& rec) {
  if (rec.name.empty()) return EntryKind::kFile;
  switch (rec.name.view().front()) {
    case kVolumeMarker:
      return EntryKind::kVolume;
    case kDirectoryMarker:
      return EntryKind::kDirectory;
    default:
      return EntryKind::kFile;
  }
}

Text<kNameLength> VolumeEntryName(std::string_view label) {
  std::string name(1, kVolumeMarker);
  name.append(label.substr(0, kLabelLength));
  name.resize(1 + kLabelLength, ' ');
  return Text<kNameLength>(name);
}

std::string VolumeLabelOf(const FileRec& rec) {
  if (KindOf(rec) != EntryKind::kVolume) return "";
  return std::string(rec.name.view().substr(1));
}

Text<kNameLength> DirectoryEntryName() { return Text<kNameLength>(std::string_view(&kDirectoryMarker, 1)); }

}  // namespace vexa::catalog
