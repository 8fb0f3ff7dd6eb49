// The marker names of volume and directory entries, and the label a volume entry holds.
#include "catalog/records.h"

namespace vexa::catalog {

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
