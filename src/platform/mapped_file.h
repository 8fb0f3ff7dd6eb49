// A file's bytes mapped into memory privately (what is written there stays in this process and
// is never written back), with a guard for the file being cut short under the mapping by another
// program: a read past its new end then finds zeros and is recorded, instead of ending the
// program with a bus error.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/dos_files.h"

namespace vexa::dos {

class MappedFile {
 public:
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();  // unmapped; the guard forgets it

  std::span<std::uint8_t> Bytes() const { return {base_, size_}; }
  // True when the bytes may no longer be those the file held when it was mapped: a read found it
  // cut short (the mapping holds zeros since), or it has been written or resized since (its size
  // or modification time differ). A rename or unlink of its name changes nothing here.
  bool Changed() const;

  // Used by Map only.
  MappedFile(std::uint8_t* base, std::size_t size, int fd);

 private:
  std::uint8_t* base_ = nullptr;
  std::size_t size_ = 0;
  int fd_ = -1;  // a descriptor of the file kept open to look at it again
  off_t fileSize_ = -1;
  std::int64_t modified_ = 0;  // ns
};

// The first `size` bytes of the open file, mapped (its position is not moved). nullptr with
// nothing pending when the file cannot be mapped here (a file system without mappings, no
// memory): the caller reads it instead. nullptr with the code pending when the read itself
// failed (the file layer's fault switch counts the mapping as a read).
std::unique_ptr<MappedFile> MapRecords(RecordFile& file, std::size_t size);

// Off: MapRecords maps nothing, as on a file system without mappings (tests drive the readers'
// other path with it). On by default.
void AllowMappings(bool allowed);

}  // namespace vexa::dos
