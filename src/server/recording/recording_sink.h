#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "store/file_system.h"
#include "ui/clock.h"

namespace vondalix::server {

// Where a recording's bytes go, in order. A failure is final for that recording.
class RecordingSink {
 public:
  virtual ~RecordingSink() = default;
  virtual IoStatus Append(std::string_view bytes) = 0;
};

// Holds what is appended, to pass it on at Flush or once `limit` bytes wait: a recording is
// written a few times a round, not at every change. The first failure is final.
class BufferedRecordingSink final : public RecordingSink {
 public:
  explicit BufferedRecordingSink(std::unique_ptr<RecordingSink> inner, std::size_t limit = 8192)
      : inner_(std::move(inner)), limit_(limit) {}
  IoStatus Append(std::string_view bytes) override;
  IoStatus Flush();

 private:
  std::unique_ptr<RecordingSink> inner_;
  std::size_t limit_;
  std::string held_;
  IoStatus failed_;
};

// What the players are told when their table's recording stops.
std::string NoRecordingNotice(const std::string& reason);

// Text for a JSON string's inside: ", \ and control characters escaped, the rest as is.
void AppendJsonEscaped(std::string& out, char32_t character);
// Seconds with six decimals, as both formats write times: 1.5 s is "1.500000".
std::string JsonSeconds(Micros micros);

}  // namespace vondalix::server
