#include "server/recording/file_recording_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "posix/error_text.h"

namespace vondalix::server {
namespace {

IoStatus Failure(int error) { return IoStatus::Fail(ErrorText(error)); }

}  // namespace

FileRecordingSink::FileRecordingSink(const std::string& path) {
  do {
    fd_ =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) opened_ = Failure(errno);
}

FileRecordingSink::~FileRecordingSink() {
  if (fd_ >= 0) ::close(fd_);
}

IoStatus FileRecordingSink::Append(std::string_view bytes) {
  if (!opened_.ok) return opened_;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return Failure(errno);
    }
    if (written == 0) return Failure(ENOSPC);
    done += static_cast<std::size_t>(written);
  }
  return IoStatus::Ok();
}

}  // namespace vondalix::server
