// Record files: a name assigned, then opened with a fixed record size to read and write whole
// records; erase and rename. Failures leave the pending I/O result; no call throws.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vexa::dos {

// A record file variable. Not copyable; a variable still open when it ends is closed without
// reporting.
struct RecordFile {
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();

  std::string name;  // as assigned: a DOS path
  std::string hostPath;  // where Reset found it (empty until then)
  int fd = -1;
  int recordSize = 0;
  // The file RewriteNew made, by device and inode, until the next Assign; Erase then removes
  // the name only while it still is that file.
  bool created = false;
  std::uint64_t createdDevice = 0;
  std::uint64_t createdInode = 0;
  // Opened by Reset on a read-only file system: readable, and every write gives 150.
  bool writeProtected = false;
};

// Whether creating may go through a symbolic link of the file's name (scratch and label files
// must not: DOS's own files never are links).
enum class LinkPolicy { Follow, NoFollow };

// Gives the variable its name; an open variable is closed first.
void Assign(RecordFile& file, std::string_view name);

// Opens the existing file for reading and writing, as DOS open mode 2 does: a file without any
// write permission bit gives 5 whoever runs the program. Codes: 2 missing, 3 a directory of the
// path missing, 5 read-only or not a file, 15/152 the drive. `recordSize` must be at least 1.
// On a read-only file system the file opens for reading, as DOS opens a file of a
// write-protected disk, and the first write gives 150.
bool Reset(RecordFile& file, int recordSize);

// Creates the file, or empties an existing one. Codes: 3 the directory missing or a name DOS
// cannot hold, 5 read-only, a directory, or (LinkPolicy::NoFollow) a symbolic link, 150, 101.
bool Rewrite(RecordFile& file, int recordSize, LinkPolicy links = LinkPolicy::Follow);

// Creates the file only when its name is free, as DOS's create-new does: an existing entry of
// that name (in any case, a link, a hard link to a file elsewhere) is never opened, emptied or
// followed, and gives 80. Otherwise the codes of Rewrite.
bool RewriteNew(RecordFile& file, int recordSize);

// Reads the next record into `record`, whose size must be the record size. Code 100 when the
// file ends before a whole record (also past the end), 103 when not open.
bool ReadRecord(RecordFile& file, std::span<std::uint8_t> record);
// Reads the next whole records into `records`, whose size must be a multiple of the record size,
// in one go (a file read whole with one call instead of one per record); codes as ReadRecord.
bool ReadRecords(RecordFile& file, std::span<std::uint8_t> records);
// Writes `record` (the record size) at the position. Code 101 when the disk is full: a record
// written only in part is reported, never taken as written.
bool WriteRecord(RecordFile& file, std::span<const std::uint8_t> record);
// True when the position is at or past the end (also when not open: code 103).
bool Eof(RecordFile& file);
// The number of whole records in the file (0 with code 103 when not open).
std::int32_t FileSize(RecordFile& file);
// Makes what was written durable on the disk (fsync).
bool Commit(RecordFile& file);
// Closes the file, also while a code is pending; 103 when it was not open.
bool Close(RecordFile& file);

// Erases the assigned file (closed first when open). Codes: 2/3 missing, 5 read-only or a
// directory, or (after RewriteNew) no longer the file it created. A symbolic link is erased
// itself, not its target.
bool Erase(RecordFile& file);
// Renames the assigned file to `newName` on the same drive (another directory allowed). Codes:
// 2/3 missing, 5 when `newName` exists, 17 another drive. The variable then holds `newName`.
bool Rename(RecordFile& file, std::string_view newName);
// Renames over an existing file in one step (the old `newName` is replaced, never lost
// half-way). 5 when `newName` is a directory or a read-only file; otherwise as Rename.
bool RenameReplacing(RecordFile& file, std::string_view newName);

// What a DOS name names on the host, links followed: nothing there (or a path that does not
// resolve), a regular file, or anything else (a directory, a fifo, a device, a socket, a
// dangling link). Nothing is opened and nothing is left pending.
enum class EntryType { Missing, Regular, Other };
EntryType TypeOf(std::string_view name);

// Whether a DOS name names an entry, looked up without opening anything: 0 with `exists` set,
// or the code of a name that does not resolve (15, 152, 3 a directory of it missing or a final
// name DOS cannot hold). Nothing is left pending.
int LookUpEntry(std::string_view name, bool& exists);

// Whether a new file could be made in the directory, asked of the host without making one:
// its permissions for this process and a read-only file system count, a full disk does not.
// False when the path does not resolve. Nothing is left pending.
bool MayCreateIn(std::string_view directory);

// --- Shared by record and text files ------------------------------------------------------

enum class OpenIntent { ReadOnly, ReadWrite, Create, CreateNew, Append };
// Resolves a DOS file name on the current host and opens the regular file it names
// (O_CLOEXEC). Create empties an existing file; CreateNew fails with 80 on one; Append creates
// a missing one and writes go to the end. -1 with `code` on failure.
int OpenDosFile(std::string_view name, OpenIntent intent, LinkPolicy links, int& code);
// The same, giving the host path the name resolved to (set whenever the resolving succeeded).
int OpenDosFile(std::string_view name, OpenIntent intent, LinkPolicy links, int& code, std::string& hostPath);
// The same for a file named by its host path (outside the drive map: the settings directory),
// with the same checks. Codes: 2 missing, 3 its directory missing (when creating), 5 read-only
// or not a regular file, and those of the host's errors.
int OpenHostFile(const std::string& hostPath, OpenIntent intent, LinkPolicy links, int& code);
// write() until every byte is written; 0 or the errno that stopped it.
int WriteAllBytes(int fd, std::string_view bytes);

}  // namespace vexa::dos
