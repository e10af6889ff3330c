#pragma once
// The output of a trim or merge: written to a temporary file beside the target and renamed over
// it only on success, so a failure leaves no half-written movie and never touches the target.
// The temporary file is locked while it is written; one left by a run that was killed is removed
// by the next run in that folder. Also tells whether two paths name the same file (any
// spelling, symlink or hard link). One thread at a time.

#include <sys/types.h>

#include <optional>
#include <string>

#include "ZelvoMetadata/IO/FileIO.h"

class QuickTimeOutputFile {
 public:
  // True when both paths exist and are one file (same device and inode).
  static bool SameFile(const std::string& a, const std::string& b);
  // True when `path` exists and is the open `file`.
  static bool SameFile(const FileIO& file, const std::string& path);
  static bool SameFile(const FileIO& a, const FileIO& b);

  QuickTimeOutputFile() = default;
  QuickTimeOutputFile(const QuickTimeOutputFile&) = delete;
  QuickTimeOutputFile& operator=(const QuickTimeOutputFile&) = delete;
  // Removes the temporary file unless committed.
  ~QuickTimeOutputFile() { Discard(); }

  // The mark in the names of the temporary files: "." + the target's name + kMark + six
  // characters.
  static constexpr const char* kMark = ".zvpart-";
  // Removes the temporary files of runs that are no longer writing them from `folder`: only
  // regular files of this naming and of this user, unlocked and untouched for a minute (so
  // never one another run has just made), never through a symbolic link. How many went.
  static size_t RemoveStaleTemporaries(const std::string& folder);

  // Creates the temporary file beside `target` (first clearing stale ones there) and opens it
  // for writing; false when it cannot.
  // The committed file gets the permission bits `mode`, or by default those of a new file.
  bool Open(const std::string& target, std::optional<mode_t> mode = std::nullopt);
  FileIO& File() { return file_; }
  // Closes the file and renames it to the target; false (and the file removed) when that fails.
  bool Commit();
  void Discard();

 private:
  void Release();

  FileIO file_;
  int lock_ = -1;  // holds the temporary file's lock while it is written
  std::string target_;
  std::string temporary_;
  std::optional<mode_t> mode_;
};
