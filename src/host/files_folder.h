#pragma once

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

// Makes `folder` ready for the game's files before the screen is touched: a missing folder is
// created (mode 0755, with its parents); a path through a symlink is followed. Fails, with one
// line naming the folder and the reason, when the path is not a folder, cannot be created, or
// `files` (the file system of that folder) cannot create and remove a temporary file there:
// only writing tells, since root writes where the permission bits say no.
IoStatus PrepareFilesFolder(const std::string& folder, FileSystem& files);

}  // namespace vondalix
