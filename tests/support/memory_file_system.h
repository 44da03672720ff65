#pragma once

#include <map>
#include <string>

#include "store/file_system.h"

namespace vondalix::testing {

// Files kept in a map. `failWrites` makes every Replace and CreateIfMissing fail, as in a
// read-only directory.
class MemoryFileSystem : public FileSystem {
 public:
  ReadResult Read(const std::string& name) override;
  IoStatus CreateIfMissing(const std::string& name) override;
  IoStatus Replace(const std::string& name, const Bytes& bytes) override;
  IoStatus Remove(const std::string& name) override;

  bool Exists(const std::string& name) const { return files.count(name) != 0; }

  std::map<std::string, Bytes> files;
  bool failWrites = false;
};

}  // namespace vondalix::testing
