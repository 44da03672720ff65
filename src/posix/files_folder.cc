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

// What MakeFolders did: 0 or the errno of the failure, and whether `folder` itself is new.
struct MadeFolders {
  int error = 0;
  bool madeLast = false;
};

// Creates `folder` and every missing folder on the way to it.
MadeFolders MakeFolders(const std::string& folder, FolderAccess access) {
  const mode_t mode = access == FolderAccess::kPrivate ? 0700 : 0755;
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string prefix = folder.substr(0, end);
    const bool made = ::mkdir(prefix.c_str(), mode) == 0;
    if (!made && errno != EEXIST) return {errno, false};
    // A trailing slash: the folder was the prefix before it.
    if (end == std::string::npos || end + 1 == folder.size()) return {0, made};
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
  bool madeNow = false;
  if (::stat(folder.c_str(), &info) != 0) {
    // ENOTDIR: a file stands in the path; trying to create the folder tells so.
    if (errno != ENOENT && errno != ENOTDIR) return Unusable(folder, ErrorText(errno));
    // A dangling symlink counts as there for mkdir, and is still missing afterwards.
    const MadeFolders made = MakeFolders(folder, access);
    int error = made.error;
    if (error == 0 && ::stat(folder.c_str(), &info) != 0) error = errno;
    if (error != 0) return Unusable(folder, "cannot create it: " + ErrorText(error));
    madeNow = made.madeLast;
  }
  if (!S_ISDIR(info.st_mode)) return Unusable(folder, "it is not a directory");
  if (owner) {
    if (IoStatus own = CheckPrivateFolder(folder, owner->home, owner->user); !own.ok)
      return Unusable(folder, "not private: " + own.error);
  }

  // A folder this process has just made is its own to write in: no probe is needed (and none
  // is made on the way to the first screen).
  if (madeNow) return IoStatus::Ok();
  const IoStatus written = files.ProbeWritable();
  if (!written.ok) return Unusable(folder, "cannot write there: " + written.error);
  return IoStatus::Ok();
}

}  // namespace vondalix
