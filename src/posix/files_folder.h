#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "store/file_system.h"

namespace vondalix {

// The folder named for the game's three files: `dirOption` (from --dir) over
// `environmentValue` (VONDALIX_DIR, which counts as unset when empty); nothing for the current
// folder, the default. A relative path stays relative to the folder the game started in: the
// game never changes its working folder.
std::optional<std::string> ChosenFilesFolder(const std::optional<std::string>& dirOption,
                                             const char* environmentValue);

// Who may read the folders the game creates: everyone (0755, a folder the user named) or the
// user alone (0700, the per-user default, as the XDG rules ask).
enum class FolderAccess { kShared, kPrivate };

// Whose private folder it must be (see CheckPrivateFolder): the user and their home folder.
struct FolderOwner {
  std::string home;
  uid_t user = 0;
};

// Makes `folder` ready for the game's files before the screen is touched: a missing folder is
// created (with its parents, by `access`); a path through a symlink is followed. With `owner`,
// the folder must then pass CheckPrivateFolder, before anything is written there. Fails when the
// path is not a folder, cannot be created, is not the owner's own, or `files` (the file system of
// that folder) cannot create and remove a temporary file there: only writing tells, since root
// writes where the permission bits say no (a folder it has just created is not probed). The error
// is what is wrong, then the folder on a line of its own, then the reason, each line short enough
// for an 80-column terminal after "vondalix: ".
IoStatus PrepareFilesFolder(const std::string& folder, FileSystem& files, FolderAccess access,
                            const std::optional<FolderOwner>& owner = std::nullopt);

}  // namespace vondalix
