#include "posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "posix/error_text.h"
#include "store/display_setting.h"
#include "store/hall_of_fame.h"
#include "store/saved_game.h"

namespace vondalix {
namespace {

// The game's files hold a few dozen bytes; anything far larger is not one of them, and reading
// it whole would only eat memory.
constexpr std::size_t kMaxFileSize = 1 << 20;
// A temporary file left this long by a process that is gone is stale. A younger one may
// belong to a game writing from another machine or pid namespace that shares the folder.
constexpr auto kStaleTemporaryAge = std::chrono::minutes(1);

IoStatus Failure(int error) { return IoStatus::Fail(ErrorText(error)); }

bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
}

int OpenRetrying(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Owns a descriptor. Close errors matter only after writing, where Close() is called itself.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  // 0, or the error of closing. On Linux the descriptor is gone even after EINTR.
  int Close() {
    int result = ::close(std::exchange(fd_, -1));
    return result == 0 || errno == EINTR ? 0 : errno;
  }

 private:
  int fd_;
};

int SyncRetrying(int fd) {
  int result;
  do {
    result = ::fsync(fd);
  } while (result < 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

IoStatus WriteAll(int fd, const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return Failure(errno);
    }
    if (written == 0) return Failure(ENOSPC);
    done += static_cast<std::size_t>(written);
  }
  return IoStatus::Ok();
}

IoStatus ReadAll(int fd, Bytes& bytes) {
  std::uint8_t buffer[4096];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Failure(errno);
    }
    if (got == 0) return IoStatus::Ok();
    if (bytes.size() + static_cast<std::size_t>(got) > kMaxFileSize) return Failure(EFBIG);
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
}

class FlockLock final : public FileLock {
 public:
  explicit FlockLock(int fd) : fd_(fd) {}
  ~FlockLock() override { ::close(fd_); }  // closing the last descriptor releases the lock

 private:
  int fd_;
};

constexpr std::string_view kTemporaryInfix = ".tmp.";

std::string TemporaryName(const std::string& name, long pid, unsigned serial) {
  return "." + name + std::string(kTemporaryInfix) + std::to_string(pid) + "." +
         std::to_string(serial);
}

// Temporaries of one process differ by their serial.
unsigned NextSerial() {
  static std::atomic<unsigned> serial{0};
  return serial++;
}

// A decimal number as std::to_string writes it: digits only, no leading zero, and in range.
std::optional<unsigned long> PlainNumber(std::string_view text, unsigned long max) {
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return {};
  unsigned long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return {};
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  if (value > max) return {};
  return value;
}

// The process id in a temporary file name of the game's own making for `name`
// (".<name>.tmp.<pid>.<serial>"), or nothing for any other name.
std::optional<pid_t> TemporaryOwner(std::string_view entry, const std::string& name) {
  const std::string prefix = "." + name + std::string(kTemporaryInfix);
  if (entry.substr(0, prefix.size()) != prefix) return {};
  entry.remove_prefix(prefix.size());
  std::size_t dot = entry.find('.');
  if (dot == std::string_view::npos) return {};
  // Never 0 nor negative: kill() would then reach a whole process group.
  auto pid = PlainNumber(entry.substr(0, dot), std::numeric_limits<pid_t>::max());
  if (!pid || *pid == 0) return {};
  if (!PlainNumber(entry.substr(dot + 1), std::numeric_limits<unsigned>::max())) return {};
  return static_cast<pid_t>(*pid);
}

bool ProcessIsGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

bool OlderThan(const struct stat& info, std::chrono::seconds age) {
  auto modified = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(info.st_mtim.tv_sec) +
          std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
  return std::chrono::system_clock::now() - modified > age;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

PosixFileSystem::PosixFileSystem() : PosixFileSystem(".") {}

PosixFileSystem::PosixFileSystem(std::string directory, FileAccess access)
    : directory_(std::move(directory)), access_(access) {}

std::string PosixFileSystem::PathOf(const std::string& name) const {
  return directory_ + "/" + name;
}

std::string PosixFileSystem::PlaceOf(const std::string& name) const {
  std::error_code failed;
  std::filesystem::path path = std::filesystem::absolute(directory_, failed);
  if (failed) path = directory_;
  return (path.lexically_normal() / name).string();
}

IoStatus PosixFileSystem::SyncDirectory() const {
  Descriptor dir(OpenRetrying(directory_, O_RDONLY | O_DIRECTORY));
  if (dir.get() < 0) return Failure(errno);
  int error = SyncRetrying(dir.get());
  // Some file systems cannot sync a directory; their renames are as durable as they get.
  if (error != 0 && error != EINVAL && error != ENOTSUP) return Failure(error);
  return IoStatus::Ok();
}

ReadResult PosixFileSystem::Read(const std::string& name) {
  if (!IsPlainName(name)) return {IoStatus::Fail("Invalid file name"), false, {}};
  // Non-blocking, so that a FIFO put in a file's place cannot hang the game; a symlink is
  // never followed, so that no other file's bytes are taken for the game's.
  Descriptor file(OpenRetrying(PathOf(name), O_RDONLY | O_NONBLOCK | O_NOFOLLOW));
  if (file.get() < 0) {
    if (errno == ENOENT) return {IoStatus::Ok(), false, {}};
    if (errno == ELOOP) return {IoStatus::Fail(NotARegularFile(name)), true, {}};
    return {Failure(errno), true, {}};
  }
  struct stat info;
  if (::fstat(file.get(), &info) != 0) return {Failure(errno), true, {}};
  if (!S_ISREG(info.st_mode)) return {IoStatus::Fail(NotARegularFile(name)), true, {}};
  if (static_cast<std::size_t>(info.st_size) > kMaxFileSize) return {Failure(EFBIG), true, {}};
  ReadResult result{IoStatus::Ok(), true, {}};
  result.bytes.reserve(static_cast<std::size_t>(info.st_size));
  result.status = ReadAll(file.get(), result.bytes);
  if (!result.status.ok) result.bytes.clear();
  return result;
}

IoStatus PosixFileSystem::CreateIfMissing(const std::string& name) {
  if (!IsPlainName(name)) return IoStatus::Fail("Invalid file name");
  std::string path = PathOf(name);
  struct stat info;
  // Whatever is there stays untouched, even in a directory the game may not write to; a
  // dangling symlink counts as there, so nothing is ever created where it points.
  if (::lstat(path.c_str(), &info) == 0) return IoStatus::Ok();
  if (errno != ENOENT) return Failure(errno);
  Descriptor file(OpenRetrying(path, O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK, CreateMode()));
  if (file.get() < 0) return errno == EEXIST ? IoStatus::Ok() : Failure(errno);
  return IoStatus::Ok();
}

IoStatus PosixFileSystem::Replace(const std::string& name, const Bytes& bytes) {
  if (!IsPlainName(name)) return IoStatus::Fail("Invalid file name");
  std::string path = PathOf(name);
  // Renaming over a symlink would not write its target but would still replace the link.
  struct stat old;
  const bool exists = ::lstat(path.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) return IoStatus::Fail(NotARegularFile(name));

  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = directory_ + "/" + TemporaryName(name, ::getpid(), NextSerial());
    fd = OpenRetrying(temporary, O_WRONLY | O_CREAT | O_EXCL, CreateMode());
    if (fd < 0 && (errno != EEXIST || attempt >= 100)) return Failure(errno);
  }
  Descriptor file(fd);

  // The new file keeps the old one's permissions, but in a private folder it is the user's
  // alone, whatever the old one was.
  if (access_ == FileAccess::kPrivate)
    (void)::fchmod(file.get(), 0600);
  else if (exists)
    (void)::fchmod(file.get(), old.st_mode & 07777);

  IoStatus status = WriteAll(file.get(), bytes);
  if (status.ok) {
    if (int error = SyncRetrying(file.get()); error != 0) status = Failure(error);
  }
  if (int error = file.Close(); status.ok && error != 0) status = Failure(error);
  if (status.ok && ::rename(temporary.c_str(), path.c_str()) != 0) status = Failure(errno);
  if (!status.ok) {
    ::unlink(temporary.c_str());
    return status;
  }
  return SyncDirectory();
}

IoStatus PosixFileSystem::Remove(const std::string& name) {
  if (!IsPlainName(name)) return IoStatus::Fail("Invalid file name");
  if (::unlink(PathOf(name).c_str()) != 0) {
    return errno == ENOENT ? IoStatus::Ok() : Failure(errno);
  }
  (void)SyncDirectory();  // the file is gone either way; syncing only makes it last
  return IoStatus::Ok();
}

IoStatus PosixFileSystem::ProbeWritable() {
  std::string probe;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    probe = directory_ + "/" + TemporaryName(kProbeName, ::getpid(), NextSerial());
    fd = OpenRetrying(probe, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && (errno != EEXIST || attempt >= 100)) return Failure(errno);
  }
  (void)Descriptor(fd).Close();  // nothing was written, so closing loses nothing
  if (::unlink(probe.c_str()) != 0) return Failure(errno);
  return IoStatus::Ok();
}

void PosixFileSystem::RemoveStaleTemporaries() {
  Descriptor dir(OpenRetrying(directory_, O_RDONLY | O_DIRECTORY));
  if (dir.get() < 0) return;
  DIR* listing = ::fdopendir(dir.get());
  if (listing == nullptr) return;
  const int dirFd = dir.Release();  // closedir closes it
  const std::string names[] = {kDisplaySettingFile, kSavedGameFile, kHallOfFameFile, kProbeName};
  // NOLINTNEXTLINE(concurrency-mt-unsafe): the stream is this function's own; no thread shares it.
  while (const dirent* entry = ::readdir(listing)) {
    for (const std::string& name : names) {
      std::optional<pid_t> owner = TemporaryOwner(entry->d_name, name);
      if (!owner) continue;
      struct stat info;
      if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) break;
      if (S_ISREG(info.st_mode) && OlderThan(info, kStaleTemporaryAge) && ProcessIsGone(*owner)) {
        (void)::unlinkat(dirFd, entry->d_name, 0);
      }
      break;
    }
  }
  ::closedir(listing);
}

LockResult PosixFileSystem::TryLockExclusive(const std::string& name) {
  auto failed = [](IoStatus status) {
    return LockResult{LockState::Failed, std::move(status), {}};
  };
  if (!IsPlainName(name)) return failed(IoStatus::Fail("Invalid file name"));
  std::string path = PathOf(name);
  // The holder before us may replace the file while we lock it: then our lock guards a file
  // no longer at that name, and the lock is taken again on the new one. Each round needs
  // another game to finish an update, so a few suffice.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int noFollow = O_NONBLOCK | O_NOFOLLOW;
    int fd = OpenRetrying(path, O_RDWR | O_CREAT | noFollow, CreateMode());
    // A lock needs no write access: a file the game may only read is locked all the same.
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      fd = OpenRetrying(path, O_RDONLY | noFollow);
    }
    if (fd < 0) {
      // Also a folder, which cannot be opened for writing.
      if (errno == ELOOP || errno == EISDIR) return failed(IoStatus::Fail(NotARegularFile(name)));
      return failed(Failure(errno));
    }
    Descriptor file(fd);
    struct stat locked;
    if (::fstat(file.get(), &locked) != 0) return failed(Failure(errno));
    if (!S_ISREG(locked.st_mode)) return failed(IoStatus::Fail(NotARegularFile(name)));

    int result;
    do {
      result = ::flock(file.get(), LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      if (errno == EWOULDBLOCK) return {LockState::Busy, IoStatus::Ok(), nullptr};
      return failed(Failure(errno));
    }

    struct stat current;
    if (::lstat(path.c_str(), &current) == 0 && SameFile(locked, current)) {
      return {LockState::Locked, IoStatus::Ok(), std::make_unique<FlockLock>(file.Release())};
    }
  }
  return {LockState::Busy, IoStatus::Ok(), nullptr};
}

}  // namespace vondalix
