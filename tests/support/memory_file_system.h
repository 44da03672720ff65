#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "store/file_system.h"

namespace vondalix::testing {

// Files kept in a map, with the failures of a real disk on demand:
// - `failWrites`: a read-only directory. Replace, Remove and the creation of a missing file
//   fail; files that are there can still be read and locked.
// - `replaceError`: when set, every Replace fails with it and the file keeps its old content,
//   as when the disk fills up half-way through writing the new one.
// - `unreadable`: files whose Read fails although they exist.
// - `notRegular`: names at which something other than a regular file stands (a symlink, a
//   folder, a FIFO): it counts as there, and Read, Replace, Remove and locks fail on it.
// - `lockHeldElsewhere`: another program holds every lock, so each try finds it busy; with
//   `freeLockAfterTries` it lets go after that many busy tries.
// - `whileWaitingForLock`: runs once when a lock is asked for, before it is granted, as
//   another game holding the lock would act just before releasing it.
class MemoryFileSystem : public FileSystem {
 public:
  ReadResult Read(const std::string& name) override;
  IoStatus CreateIfMissing(const std::string& name) override;
  IoStatus Replace(const std::string& name, const Bytes& bytes) override;
  IoStatus Remove(const std::string& name) override;
  LockResult TryLockExclusive(const std::string& name) override;

  bool Exists(const std::string& name) const { return files.contains(name); }
  bool Locked(const std::string& name) const { return locked.contains(name); }

  std::map<std::string, Bytes> files;
  bool failWrites = false;
  std::string replaceError;
  std::set<std::string> unreadable;
  std::set<std::string> notRegular;
  bool lockHeldElsewhere = false;
  std::optional<int> freeLockAfterTries;
  std::function<void()> whileWaitingForLock;

  // What happened: successful replacements per file, and those made without the file's lock.
  std::map<std::string, int> replacements;
  std::map<std::string, int> unlockedReplacements;
  std::set<std::string> locked;
  int lockTries = 0;
};

// The ways a file that is there cannot be read, for the tables of the files' tests.
struct ReadFault {
  const char* label;
  void (*breakIt)(MemoryFileSystem& files, const std::string& name);
};
inline constexpr ReadFault kReadFaults[] = {
    {"unreadable", [](MemoryFileSystem& f, const std::string& name) { f.unreadable.insert(name); }},
    {"not a regular file",
     [](MemoryFileSystem& f, const std::string& name) { f.notRegular.insert(name); }},
};

}  // namespace vondalix::testing
