#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "server/recording/recording_sink.h"
#include "ui/clock.h"

namespace vondalix::server {

struct AsciicastHeader {
  int width = 80;
  int height = 25;
  std::int64_t timestamp = 0;  // seconds since 1970, when the recording began
  std::string title;           // UTF-8
  std::string term = "xterm-256color";
};

// An asciicast v2 recording: a header line, then one event a line, [time, "o", text] for
// what the terminal was sent and [time, "m", label] for a marker, times in seconds from
// `start`, never going back. Output is the UTF-8 of a terminal writer: a character cut
// between two calls is written whole with the next; a byte that is no UTF-8 becomes U+FFFD.
// When the sink fails, the recording stops there, and failed() says why.
class AsciicastWriter {
 public:
  AsciicastWriter(RecordingSink& sink, const AsciicastHeader& header, Micros start);

  void Output(Micros at, std::string_view bytes);
  void Marker(Micros at, std::string_view label);
  // Writes what is held of a cut character as U+FFFD: the recording's end.
  void Finish(Micros at);

  bool failed() const { return !failure_.empty(); }
  const std::string& failure() const { return failure_; }

 private:
  void Event(Micros at, std::string_view code, std::string_view text);
  void Write(const std::string& line);

  RecordingSink& sink_;
  Micros start_;
  Micros last_ = 0;
  std::string held_;  // the start of a character cut short
  std::string failure_;
};

// The text of `bytes` as JSON string content, decoding UTF-8; returns how many bytes at the
// end were held back as the start of a character cut short (at most 3).
std::size_t AppendUtf8AsJson(std::string& out, std::string_view bytes, bool final);

}  // namespace vondalix::server
