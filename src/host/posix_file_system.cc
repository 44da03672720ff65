#include "host/posix_file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

#include "host/error_text.h"

namespace vondalix {
namespace {

// The game's files hold a few dozen bytes; anything far larger is not one of them, and reading
// it whole would only eat memory.
constexpr std::size_t kMaxFileSize = 1 << 20;
// A game holds the Hall of Fame lock for a few milliseconds; a lock held much longer belongs to
// something stuck, and the game does not hang on it.
constexpr auto kLockPatience = std::chrono::seconds(5);
constexpr auto kLockRetryDelay = std::chrono::milliseconds(10);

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

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

PosixFileSystem::PosixFileSystem() : PosixFileSystem(".") {}

PosixFileSystem::PosixFileSystem(std::string directory) : directory_(std::move(directory)) {}

std::string PosixFileSystem::PathOf(const std::string& name) const {
  return directory_ + "/" + name;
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
  // Non-blocking, so that a FIFO put in a file's place cannot hang the game.
  Descriptor file(OpenRetrying(PathOf(name), O_RDONLY | O_NONBLOCK));
  if (file.get() < 0) {
    if (errno == ENOENT) return {IoStatus::Ok(), false, {}};
    return {Failure(errno), true, {}};
  }
  struct stat info;
  if (::fstat(file.get(), &info) != 0) return {Failure(errno), true, {}};
  if (!S_ISREG(info.st_mode)) return {IoStatus::Fail("Not a regular file"), true, {}};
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
  // A file that is there stays untouched, even in a directory the game may not write to.
  if (::stat(path.c_str(), &info) == 0) return IoStatus::Ok();
  if (errno != ENOENT) return Failure(errno);
  Descriptor file(OpenRetrying(path, O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK, 0666));
  if (file.get() < 0) return errno == EEXIST ? IoStatus::Ok() : Failure(errno);
  return IoStatus::Ok();
}

IoStatus PosixFileSystem::Replace(const std::string& name, const Bytes& bytes) {
  if (!IsPlainName(name)) return IoStatus::Fail("Invalid file name");
  static std::atomic<unsigned> serial{0};
  std::string path = PathOf(name);

  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = directory_ + "/." + name + ".tmp." + std::to_string(::getpid()) + "." +
                std::to_string(serial++);
    fd = OpenRetrying(temporary, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && (errno != EEXIST || attempt >= 100)) return Failure(errno);
  }
  Descriptor file(fd);

  // The new file keeps the old one's permissions.
  struct stat old;
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    (void)::fchmod(file.get(), old.st_mode & 07777);
  }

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

LockResult PosixFileSystem::LockExclusive(const std::string& name) {
  if (!IsPlainName(name)) return {IoStatus::Fail("Invalid file name"), nullptr};
  std::string path = PathOf(name);
  auto deadline = std::chrono::steady_clock::now() + kLockPatience;
  for (;;) {
    int fd = OpenRetrying(path, O_RDWR | O_CREAT | O_NONBLOCK, 0666);
    // A lock needs no write access: a file the game may only read is locked all the same.
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
      fd = OpenRetrying(path, O_RDONLY | O_NONBLOCK);
    }
    if (fd < 0) return {Failure(errno), nullptr};
    Descriptor file(fd);
    struct stat locked;
    if (::fstat(file.get(), &locked) != 0) return {Failure(errno), nullptr};
    if (!S_ISREG(locked.st_mode)) return {IoStatus::Fail("Not a regular file"), nullptr};

    while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return {Failure(errno), nullptr};
      if (std::chrono::steady_clock::now() >= deadline) {
        return {IoStatus::Fail("The file is locked by another game"), nullptr};
      }
      std::this_thread::sleep_for(kLockRetryDelay);
    }

    // The holder before us may have replaced the file: then this lock guards a file no longer
    // at that name, and the lock must be taken on the new one.
    struct stat current;
    if (::stat(path.c_str(), &current) == 0 && SameFile(locked, current)) {
      return {IoStatus::Ok(), std::make_unique<FlockLock>(file.Release())};
    }
  }
}

}  // namespace vondalix
