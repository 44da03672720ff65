/*
 * Simulates a disk with a map from names to bytes. The fault switches are tested before the map is
 * changed, so a failed Replace or Remove leaves the contents as they were. A granted lock keeps
 * its name in `locked` while the lock object lives, and Replace looks there to count writes made
 * without it.
 */
#include "support/memory_file_system.h"

#include <utility>

namespace vondalix::testing {
namespace {

constexpr char kReadOnly[] = "Permission denied";

class MemoryLock final : public FileLock {
 public:
  // Keeps a reference to the file system's set, so the file system must outlive the lock.
  MemoryLock(std::set<std::string>& locked, std::string name)
      : locked_(locked), name_(std::move(name)) {
    locked_.insert(name_);
  }
  ~MemoryLock() override { locked_.erase(name_); }

 private:
  std::set<std::string>& locked_;
  std::string name_;
};

}  // namespace

ReadResult MemoryFileSystem::Read(const std::string& name) {
  if (notRegular.contains(name)) return {IoStatus::Fail(NotARegularFile(name)), true, {}};
  auto it = files.find(name);
  // Tested before `unreadable`, so that fault has no effect on a name without a file.
  if (it == files.end()) return {};
  if (unreadable.contains(name)) return {IoStatus::Fail("Input/output error"), true, {}};
  return {IoStatus::Ok(), true, it->second};
}

IoStatus MemoryFileSystem::CreateIfMissing(const std::string& name) {
  if (files.contains(name) || notRegular.contains(name)) return IoStatus::Ok();
  if (failWrites) return IoStatus::Fail(kReadOnly);
  // The subscript alone inserts an empty file.
  files[name];
  return IoStatus::Ok();
}

IoStatus MemoryFileSystem::Replace(const std::string& name, const Bytes& bytes) {
  if (notRegular.contains(name)) return IoStatus::Fail(NotARegularFile(name));
  if (failWrites) return IoStatus::Fail(kReadOnly);
  if (!replaceError.empty()) return IoStatus::Fail(replaceError);
  files[name] = bytes;
  ++replacements[name];
  if (!Locked(name)) ++unlockedReplacements[name];
  return IoStatus::Ok();
}

IoStatus MemoryFileSystem::Remove(const std::string& name) {
  if (notRegular.contains(name)) return IoStatus::Fail(NotARegularFile(name));
  if (failWrites) return IoStatus::Fail(kReadOnly);
  files.erase(name);
  return IoStatus::Ok();
}

LockResult MemoryFileSystem::TryLockExclusive(const std::string& name) {
  ++lockTries;
  if (notRegular.contains(name))
    return {LockState::Failed, IoStatus::Fail(NotARegularFile(name)), {}};
  if (IoStatus created = CreateIfMissing(name); !created.ok) {
    return {LockState::Failed, created, nullptr};
  }
  if (lockHeldElsewhere) {
    // With `freeLockAfterTries` at 2, tries 1 and 2 are busy and the third goes on to take the
    // lock.
    if (!freeLockAfterTries || lockTries <= *freeLockAfterTries) {
      return {LockState::Busy, IoStatus::Ok(), nullptr};
    }
    lockHeldElsewhere = false;
  }
  // Emptied before it is called, so a callback that asks for a lock itself does not run a second
  // time.
  if (whileWaitingForLock) std::exchange(whileWaitingForLock, nullptr)();
  return {LockState::Locked, IoStatus::Ok(), std::make_unique<MemoryLock>(locked, name)};
}

}  // namespace vondalix::testing
