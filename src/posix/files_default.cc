#include "posix/files_default.h"

#include <string_view>

namespace vondalix {
namespace {

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

}  // namespace

DefaultFolder DefaultFilesFolder(FilesDefault kind, const char* dataHome, const char* home) {
  if (kind == FilesDefault::kCurrentDirectory) return {};
  if (IsAbsolute(dataHome)) return {std::string(dataHome) + "/vondalix", {}};
  if (home == nullptr || *home == '\0') {
    return {std::nullopt, "HOME is not set: name the files' directory with --dir"};
  }
  if (!IsAbsolute(home)) {
    return {std::nullopt, "HOME is not an absolute path: name the files' directory with --dir"};
  }
  std::string_view base = home;
  while (base.size() > 1 && base.ends_with('/')) base.remove_suffix(1);
  if (base == "/") base = "";
  return {std::string(base) + "/.local/share/vondalix", {}};
}

std::string DescribeFilesDefault(FilesDefault kind) {
  return kind == FilesDefault::kCurrentDirectory ? "the current directory"
                                                 : "${XDG_DATA_HOME:-$HOME/.local/share}/vondalix";
}

}  // namespace vondalix
