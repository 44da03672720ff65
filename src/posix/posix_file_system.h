#pragma once

#include <sys/types.h>

#include <string>

#include "store/file_system.h"

namespace vondalix {

// The game's files on a POSIX system, in the current directory (or, for tests, in another
// directory). Names are plain file names: one holding a '/' or naming "." or ".." is refused.
// Replace writes a temporary file beside the old one, syncs it and renames it over the old one,
// so a crash or a full disk at any moment leaves either the old file or the new. Locks are
// flock locks on the file itself. A symlink, a folder or a FIFO in a file's place is never
// followed, read or written.
// Who may read the files made: as the umask allows (a folder the user named), or the user
// alone (the private default), where every file is created 0600 and an existing one becomes
// 0600 when it is next replaced.
enum class FileAccess { kShared, kPrivate };

class PosixFileSystem final : public FileSystem {
 public:
  PosixFileSystem();
  explicit PosixFileSystem(std::string directory, FileAccess access = FileAccess::kShared);

  ReadResult Read(const std::string& name) override;
  IoStatus CreateIfMissing(const std::string& name) override;
  IoStatus Replace(const std::string& name, const Bytes& bytes) override;
  IoStatus Remove(const std::string& name) override;
  LockResult TryLockExclusive(const std::string& name) override;
  // The scratch file is named as Replace names its temporaries, for kProbeName, and is
  // neither synced nor is the directory: a crash may leave it, as a stale temporary.
  IoStatus ProbeWritable() override;
  // The file's absolute path (relative when the current directory cannot be known).
  std::string PlaceOf(const std::string& name) const override;

  // Deletes the temporary files that Replace left for the game's three files, and that
  // ProbeWritable left, when killed half-way: those whose process is gone and that are more
  // than a minute old. Nothing else in the directory is touched. Meant for once at program
  // start.
  void RemoveStaleTemporaries();

  // What ProbeWritable's scratch file is a temporary of: ".vondalix-probe.tmp.<pid>.<serial>".
  static constexpr char kProbeName[] = "vondalix-probe";

 private:
  std::string PathOf(const std::string& name) const;
  IoStatus SyncDirectory() const;

  mode_t CreateMode() const { return access_ == FileAccess::kPrivate ? 0600 : 0666; }

  std::string directory_;
  FileAccess access_;
};

}  // namespace vondalix
