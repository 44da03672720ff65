#pragma once

#include <string>
#include <vector>

#include "store/file_system.h"

namespace vondalix::server {

// The hosts' folders in a data folder's tables/, as the lobby lists and removes them: the seam
// through which a removal that fails is tried in tests.
class TableFolders {
 public:
  virtual ~TableFolders() = default;
  // The names of the folders there; none when it cannot be read.
  virtual std::vector<std::string> List() = 0;
  // Removes the folder `name` with everything in it; a missing folder is not an error.
  virtual IoStatus Remove(const std::string& name) = 0;
};

// The folders of `tablesFolder` on a POSIX system. A name holding a '/' or naming "." or ".."
// is refused, and a symlink in a folder's place is removed, never followed.
class PosixTableFolders final : public TableFolders {
 public:
  explicit PosixTableFolders(std::string tablesFolder) : folder_(std::move(tablesFolder)) {}
  std::vector<std::string> List() override;
  IoStatus Remove(const std::string& name) override;

 private:
  std::string folder_;
};

}  // namespace vondalix::server
