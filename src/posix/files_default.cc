/*
 * Builds the path of the default files folder and judges whether a folder is private enough to
 * hold a user's files. DefaultFilesFolder works on text alone and never touches the disk.
 * CheckPrivateFolder resolves symlinks, tests the folder itself, then has CheckAbove climb through
 * its parents; the first fault found ends the check and becomes the message.
 */
#include "posix/files_default.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "posix/error_text.h"

namespace vondalix {
namespace {

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

// The path with every symlink resolved, or nothing.
std::optional<std::string> Resolved(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, hence the free deleter.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

std::string Mode(mode_t mode) {
  char text[8];
  (void)std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// "/srv/games" gives "/srv", and both "/srv" and "/" give "/", so a climb by repeated calls ends
// at the root.
std::string ParentOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

bool Within(const std::string& path, const std::string& top) {
  if (top == "/") return true;
  // The slash test keeps "/home/alf" from counting as inside "/home/al".
  return path == top || (path.starts_with(top) && path[top.size()] == '/');
}

// The directories above `path` (itself left out) up to `top`, `top` included when within.
IoStatus CheckAbove(const std::string& path, const std::string& top, uid_t user) {
  // When `path` is `top` itself, the climb starts above `top` and so runs on to "/".
  const std::string stop = Within(path, top) ? top : "/";
  for (std::string above = ParentOf(path);; above = ParentOf(above)) {
    struct stat info;
    if (::stat(above.c_str(), &info) != 0) return IoStatus::Fail(above + ": " + ErrorText(errno));
    if (info.st_uid != user && info.st_uid != 0) {
      return IoStatus::Fail(above + " belongs to another user (uid " + std::to_string(info.st_uid) +
                            ")");
    }
    // 022 covers writing by group and others. In a sticky directory they still cannot rename or
    // remove entries they don't own, so mode 1777 passes where 0777 fails.
    if ((info.st_mode & 022) != 0 && (info.st_mode & S_ISVTX) == 0) {
      return IoStatus::Fail(above + " is writable by others (mode " + Mode(info.st_mode) + ")");
    }
    if (above == stop || above == "/") return IoStatus::Ok();
  }
}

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
  // "/home/al//" becomes "/home/al"; a bare "/" becomes empty, so that the result starts with one
  // slash, not two.
  std::string_view base = home;
  while (base.size() > 1 && base.ends_with('/')) base.remove_suffix(1);
  if (base == "/") base = "";
  return {std::string(base) + "/.local/share/vondalix", {}};
}

IoStatus CheckPrivateFolder(const std::string& folder, const std::string& home, uid_t user) {
  const std::optional<std::string> real = Resolved(folder);
  if (!real) return IoStatus::Fail("it cannot be resolved: " + ErrorText(errno));
  struct stat info;
  if (::stat(real->c_str(), &info) != 0) return IoStatus::Fail(ErrorText(errno));
  const std::string it = *real == folder ? std::string("it") : "it leads to " + *real + ", which";
  // Stricter than CheckAbove: here neither ownership by root nor the sticky bit is accepted.
  if (info.st_uid != user) {
    return IoStatus::Fail(it + " belongs to another user (uid " + std::to_string(info.st_uid) +
                          ")");
  }
  if ((info.st_mode & 022) != 0) {
    return IoStatus::Fail(it + " is writable by others (mode " + Mode(info.st_mode) + ")");
  }
  // `real` holds no symlinks, so home must be resolved as well, or a home reached through a link
  // would not match as its prefix.
  const std::string top = Resolved(home).value_or(home.empty() ? "/" : home);
  if (IoStatus above = CheckAbove(*real, top, user); !above.ok) return above;
  // A symlink in a directory that others may change could be made to lead elsewhere.
  if (*real != folder && folder.starts_with('/'))
    return CheckAbove(folder, home.empty() ? "/" : home, user);
  return IoStatus::Ok();
}

std::string DescribeFilesDefault(FilesDefault kind) {
  // Shell notation, shown as it stands: no variable is read here.
  return kind == FilesDefault::kCurrentDirectory ? "the current directory"
                                                 : "${XDG_DATA_HOME:-$HOME/.local/share}/vondalix";
}

}  // namespace vondalix
