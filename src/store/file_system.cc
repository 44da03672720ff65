#include "store/file_system.h"

namespace vondalix {

LockResult FileSystem::LockExclusive(const std::string& name) {
  IoStatus created = CreateIfMissing(name);
  if (!created.ok) return {std::move(created), nullptr};
  return {IoStatus::Ok(), std::make_unique<FileLock>()};
}

}  // namespace vondalix
