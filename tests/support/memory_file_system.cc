#include "support/memory_file_system.h"

namespace vondalix::testing {

ReadResult MemoryFileSystem::Read(const std::string& name) {
  auto it = files.find(name);
  if (it == files.end()) return {};
  return {IoStatus::Ok(), true, it->second};
}

IoStatus MemoryFileSystem::CreateIfMissing(const std::string& name) {
  if (files.count(name)) return IoStatus::Ok();
  if (failWrites) return IoStatus::Fail("Permission denied");
  files[name];
  return IoStatus::Ok();
}

IoStatus MemoryFileSystem::Replace(const std::string& name, const Bytes& bytes) {
  if (failWrites) return IoStatus::Fail("Permission denied");
  files[name] = bytes;
  return IoStatus::Ok();
}

IoStatus MemoryFileSystem::Remove(const std::string& name) {
  if (failWrites) return IoStatus::Fail("Permission denied");
  files.erase(name);
  return IoStatus::Ok();
}

}  // namespace vondalix::testing
