#pragma once

#include <string>

#include "server/recording/recording_sink.h"

namespace vondalix::server {

// A recording file, created new (never over an existing file nor through a symlink), private
// to the server, appended to.
class FileRecordingSink final : public RecordingSink {
 public:
  explicit FileRecordingSink(const std::string& path);
  ~FileRecordingSink() override;
  FileRecordingSink(const FileRecordingSink&) = delete;
  FileRecordingSink& operator=(const FileRecordingSink&) = delete;

  // Why the file could not be created, or ok.
  const IoStatus& opened() const { return opened_; }
  IoStatus Append(std::string_view bytes) override;

 private:
  int fd_ = -1;
  IoStatus opened_;
};

}  // namespace vondalix::server
