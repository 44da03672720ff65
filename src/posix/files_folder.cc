#include "posix/files_folder.h"

#include <sys/stat.h>

#include <cerrno>

#include "posix/error_text.h"
#include "posix/files_default.h"

namespace vondalix {
namespace {

IoStatus Unusable(const std::string& folder, const std::string& reason) {
  return IoStatus::Fail("cannot keep the game's files in this directory:\n  " + folder + "\n  " +
                        reason);
}

// Creates `folder` and every missing folder on the way to it; 0 or the errno of the failure.
int MakeFolders(const std::string& folder, FolderAccess access) {
  const mode_t mode = access == FolderAccess::kPrivate ? 0700 : 0755;
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string prefix = folder.substr(0, end);
    if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) return errno;
    if (end == std::string::npos) return 0;
  }
}

}  // namespace

std::optional<std::string> ChosenFilesFolder(const std::optional<std::string>& dirOption,
                                             const char* environmentValue) {
  if (dirOption) return dirOption;
  if (environmentValue != nullptr && *environmentValue != '\0') return environmentValue;
  return std::nullopt;
}

IoStatus PrepareFilesFolder(const std::string& folder, FileSystem& files, FolderAccess access,
                            const std::optional<FolderOwner>& owner) {
  struct stat info;
  if (::stat(folder.c_str(), &info) != 0) {
    // ENOTDIR: a file stands in the path; trying to create the folder tells so.
    if (errno != ENOENT && errno != ENOTDIR) return Unusable(folder, ErrorText(errno));
    // A dangling symlink counts as there for mkdir, and is still missing afterwards.
    int error = MakeFolders(folder, access);
    if (error == 0 && ::stat(folder.c_str(), &info) != 0) error = errno;
    if (error != 0) return Unusable(folder, "cannot create it: " + ErrorText(error));
  }
  if (!S_ISDIR(info.st_mode)) return Unusable(folder, "it is not a directory");
  if (owner) {
    if (IoStatus own = CheckPrivateFolder(folder, owner->home, owner->user); !own.ok)
      return Unusable(folder, "not private: " + own.error);
  }

  const IoStatus written = files.ProbeWritable();
  if (!written.ok) return Unusable(folder, "cannot write there: " + written.error);
  return IoStatus::Ok();
}

}  // namespace vondalix
