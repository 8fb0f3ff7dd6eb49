// Temporary directory trees for tests, removed again at the end, and a child process in which
// a test may mount a file system of its own (read-only, or small enough to fill) or drop root.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_host.h"

namespace vexa::support {

// A fresh directory under $TMPDIR (or /tmp) with helpers to fill it; removed with everything
// in it (read-only directories and paths of any length included) when the tree ends.
class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  // The host path of `relative` ("a/b.txt") inside the tree.
  std::string Path(std::string_view relative) const;

  // Creates the directory and its missing parents.
  void MakeDir(std::string_view relative, mode_t mode = 0755) const;
  // Creates or replaces a file (parents created), then sets its mode.
  void WriteFile(std::string_view relative, std::string_view content, mode_t mode = 0644) const;
  void Symlink(std::string_view target, std::string_view relative) const;
  void SetModifiedTime(std::string_view relative, std::time_t time) const;
  // Creates `names` below the directory `relative`, each inside the one before, and in each a
  // file `fileName` holding `content`. Made by descriptors, so the host path may pass PATH_MAX.
  void MakeNestedDirs(std::string_view relative, const std::vector<std::string>& names, std::string_view fileName,
                      std::string_view content) const;
  // The file's bytes, or none when it cannot be read.
  std::optional<std::string> ReadFile(std::string_view relative) const;
  bool Exists(std::string_view relative) const;

  // Host options over this tree: `driveMap` as VEXA_DRIVES with "{T}" for the tree's root
  // ("C={T}/c;D={T}/d"), the start-up directory `cwd` ("{T}/c/src"), and the mount table,
  // udev, by-label, by-uuid, CD-ROM and media paths pointed into the tree (at nothing until a
  // test writes them: {T}/mountinfo, {T}/udev, {T}/by-label, {T}/by-uuid, {T}/media). No
  // printer, empty PATH.
  dos::HostOptions Options(std::string_view driveMap, std::string_view cwd) const;

 private:
  std::string root_;
};

// What a child process reported: the values its body returned, or why it could not run.
struct ChildReport {
  std::string skipped;      // the reason the setup gave up; empty when the body ran
  std::vector<int> values;  // the body's results
  bool failed = false;      // the child crashed or reported nothing
};

// Runs `setup` then `body` in a forked child and brings back the body's values. A setup that
// returns a non-empty text ends the child with that text as the reason to skip.
ChildReport RunInChild(const std::function<std::string()>& setup, const std::function<std::vector<int>()>& body);

// Setups for RunInChild. Each returns "" on success or the reason it could not be done.
// A mount namespace of the child's own (with a user namespace when not root).
std::string EnterMountNamespace();
// A tmpfs on `directory` with mount options like "size=64k" (enters the namespace first).
std::string MountTmpfs(const std::string& directory, const std::string& options);
// `directory` bound onto itself read-only (enters the namespace first).
std::string BindReadOnly(const std::string& directory);
// Gives up root: the child runs as user and group 65534.
std::string BecomeNobody();

}  // namespace vexa::support
