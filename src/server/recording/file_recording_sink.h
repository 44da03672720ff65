#pragma once

#include <string>

#include "server/recording/recording_sink.h"

namespace vondalix::server {

// A recording file, created new (never over an existing file nor through a symlink), private
// to the server, appended to. It is opened for each append only, so that the many tables of a
// server hold no descriptors between their writes.
class FileRecordingSink final : public RecordingSink {
 public:
  explicit FileRecordingSink(const std::string& path);

  // Why the file could not be created, or ok.
  const IoStatus& opened() const { return opened_; }
  IoStatus Append(std::string_view bytes) override;

 private:
  std::string path_;
  IoStatus opened_;
};

}  // namespace vondalix::server
