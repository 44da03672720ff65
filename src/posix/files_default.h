#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "store/file_system.h"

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

// Whether `folder`, an existing directory, may hold a private default's files, by the checks
// ssh makes of ~/.ssh: the directory a symlink leads to (the path is resolved first) belongs
// to `user` and no one else can write to it; every directory above it, up to and including
// `home` when the folder lies within it (else up to "/"), and above the path as given too,
// belongs to `user` or to root, and is writable by no one else unless it is sticky (as /tmp
// is). Ok, or what is wrong as one short phrase that names the directory at fault ("it is
// writable by others (mode 0777)", "/srv belongs to another user (uid 1001)"), for the
// caller to print after the folder. `home` may be empty. Any program that keeps a user's
// files in a default folder of its own (the game's data home, a server's default data
// directory) checks it with this before it writes there, and stops when it fails.
IoStatus CheckPrivateFolder(const std::string& folder, const std::string& home, uid_t user);

// The default as --help and the manual page give it.
std::string DescribeFilesDefault(FilesDefault kind);

}  // namespace vondalix
