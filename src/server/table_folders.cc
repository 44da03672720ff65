/*
 * Lists and removes the folders directly under one folder; a folder that cannot be opened lists as
 * empty, and a removal that fails returns the system's message.
 */
#include "server/table_folders.h"

#include <filesystem>
#include <system_error>

namespace vondalix::server {

std::vector<std::string> PosixTableFolders::List() {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator entries(folder_, error);
  if (error) return names;
  for (const std::filesystem::directory_entry& entry : entries) {
    if (entry.is_directory(error) && !entry.is_symlink(error))
      names.push_back(entry.path().filename().string());
  }
  return names;
}

IoStatus PosixTableFolders::Remove(const std::string& name) {
  // An empty name would make the path the tables' folder itself, and the removal would take every
  // table.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return IoStatus::Fail("not a table's folder: " + name);
  std::error_code error;
  // remove_all removes a symlink itself, not what it names.
  std::filesystem::remove_all(std::filesystem::path(folder_) / name, error);
  if (error) return IoStatus::Fail(error.message());
  return IoStatus::Ok();
}

}  // namespace vondalix::server
