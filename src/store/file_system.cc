/*
 * Supplies the default FileSystem operations, built on the CreateIfMissing and Remove of the
 * derived class, and the shared wording for refused files.
 */
#include "store/file_system.h"

namespace vondalix {

std::string NotARegularFile(const std::string& name) { return name + " is not a regular file"; }

LockResult FileSystem::TryLockExclusive(const std::string& name) {
  IoStatus created = CreateIfMissing(name);
  if (!created.ok) return {LockState::Failed, std::move(created), nullptr};
  // This lock holds nothing and excludes nobody, so the default never reports Busy.
  return {LockState::Locked, IoStatus::Ok(), std::make_unique<FileLock>()};
}

std::string FileSystem::PlaceOf(const std::string& name) const { return name; }

IoStatus FileSystem::ProbeWritable() {
  const std::string probe = ".vondalix-probe";
  IoStatus created = CreateIfMissing(probe);
  if (!created.ok) return created;
  return Remove(probe);
}

}  // namespace vondalix
