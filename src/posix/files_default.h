#pragma once

#include <optional>
#include <string>

namespace vondalix {

// Where a build keeps the files when neither --dir nor VONDALIX_DIR names a directory: the
// current directory (a build from the sources), or one directory per user under the XDG data
// home (an installed game, which is started from anywhere).
enum class FilesDefault { kCurrentDirectory, kDataHome };

// The default directory, or why there is none.
struct DefaultFolder {
  std::optional<std::string> folder;  // nothing: the current directory, used as it is
  std::string error;                  // set when the default cannot be worked out
};

// For kDataHome: `dataHome` (XDG_DATA_HOME) when it is an absolute path, else `home` (HOME)
// plus "/.local/share", then "/vondalix". An empty or relative XDG_DATA_HOME is ignored, as the
// XDG rules ask; an unset, empty or relative HOME leaves no default.
DefaultFolder DefaultFilesFolder(FilesDefault kind, const char* dataHome, const char* home);

// The default as --help and the manual page give it.
std::string DescribeFilesDefault(FilesDefault kind);

}  // namespace vondalix
