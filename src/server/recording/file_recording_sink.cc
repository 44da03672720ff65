/*
 * Creates a recording file once, in the constructor, and reopens it for each append. A failed
 * creation is kept and returned by every Append, so a file that already stood at the path is never
 * written to.
 */
#include "server/recording/file_recording_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "posix/error_text.h"

namespace vondalix::server {
namespace {

IoStatus Failure(int error) { return IoStatus::Fail(ErrorText(error)); }

int Open(const std::string& path, int flags) {
  int fd = -1;
  do {
    // O_NOFOLLOW is given on each opening, so a symlink put at the path later is refused too.
    fd = ::open(path.c_str(), flags | O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

FileRecordingSink::FileRecordingSink(const std::string& path) : path_(path) {
  const int fd = Open(path_, O_CREAT | O_EXCL);
  if (fd < 0) {
    opened_ = Failure(errno);
    return;
  }
  ::close(fd);
}

IoStatus FileRecordingSink::Append(std::string_view bytes) {
  if (!opened_.ok) return opened_;
  const int fd = Open(path_, 0);
  if (fd < 0) return Failure(errno);
  std::size_t done = 0;
  IoStatus status;
  // write may take fewer bytes than asked, so the rest is offered again from `done`.
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      status = Failure(errno);
      break;
    }
    // No progress without an error would loop for ever; it is reported as a full disk.
    if (written == 0) {
      status = Failure(ENOSPC);
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  // A full disk may only tell at close (on some file systems).
  if (::close(fd) != 0 && status.ok && errno != EINTR) status = Failure(errno);
  return status;
}

}  // namespace vondalix::server
