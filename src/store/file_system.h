#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vondalix {

using Bytes = std::vector<std::uint8_t>;

// The outcome of a file operation: ok, or the reason it failed.
struct IoStatus {
  bool ok = true;
  std::string error;

  static IoStatus Ok() { return {}; }
  static IoStatus Fail(std::string reason) { return {false, std::move(reason)}; }
};

struct ReadResult {
  IoStatus status;
  bool exists = false;
  Bytes bytes;
};

// An exclusive lock on one file, held until destroyed.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

enum class LockState { Locked, Busy, Failed };

struct LockResult {
  LockState state = LockState::Failed;
  IoStatus status;                 // the reason, when Failed
  std::unique_ptr<FileLock> lock;  // set only when Locked
};

// The reason given for a record file that is a symlink, a folder, a FIFO or the like: it is
// never followed, read or written.
std::string NotARegularFile(const std::string& name);

// Every file the game touches goes through this, by name in the current directory.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The whole file; `exists` false (and status ok) when there is none. Read and Replace fail
  // with NotARegularFile(name) when something other than a regular file stands at `name`.
  virtual ReadResult Read(const std::string& name) = 0;
  // Creates an empty file when none exists; leaves an existing one alone.
  virtual IoStatus CreateIfMissing(const std::string& name) = 0;
  // Replaces the whole content at once: afterwards the file holds either the old content or
  // the new, never part of each, whatever happens meanwhile.
  virtual IoStatus Replace(const std::string& name, const Bytes& bytes) = 0;
  // Deletes the file; a missing file is not an error.
  virtual IoStatus Remove(const std::string& name) = 0;
  // Tries once, without waiting, to lock the file at `name` (creating it empty when missing)
  // against other holders of the same lock: Busy while another program holds it. While the
  // lock is held, the file at `name` is the locked one: other games replace it only under the
  // lock. A file system that no other program shares needs no lock, hence the default.
  virtual LockResult TryLockExclusive(const std::string& name);
  // Creates a scratch file and removes it again, to learn whether files can be made here.
  // Nothing of it is made to last: a crash may leave the scratch file behind, for a later start
  // to remove. The default goes through CreateIfMissing and Remove.
  virtual IoStatus ProbeWritable();
  // Where the file at `name` is, as its user would look for it (a path); the default is the
  // name itself.
  virtual std::string PlaceOf(const std::string& name) const;
};

}  // namespace vondalix
