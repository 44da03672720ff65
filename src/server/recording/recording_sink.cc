/*
 * Gathers a recording's bytes before they reach the inner sink, and formats the text and times
 * that recordings hold. Append calls Flush itself at the limit; what waits below it is passed on
 * only when the owner calls Flush.
 */
#include "server/recording/recording_sink.h"

#include <cstdio>

#include "common/cp437.h"

namespace vondalix::server {

IoStatus BufferedRecordingSink::Append(std::string_view bytes) {
  if (!failed_.ok) return failed_;
  held_ += bytes;
  // The limit triggers a flush but does not split: 8000 bytes held and 300 more go on as one
  // append of 8300.
  return held_.size() >= limit_ ? Flush() : IoStatus::Ok();
}

IoStatus BufferedRecordingSink::Flush() {
  // With nothing held and no failure, failed_ is still ok, so this returns success.
  if (!failed_.ok || held_.empty()) return failed_;
  IoStatus written = inner_->Append(held_);
  // Given back: a table that waits holds no buffer meanwhile.
  held_ = std::string();
  if (!written.ok) failed_ = std::move(written);
  return failed_;
}

std::string NoRecordingNotice(const std::string& reason) {
  return "This game will have no recording: " + reason;
}

void AppendJsonEscaped(std::string& out, char32_t character) {
  switch (character) {
    case '"':
      out += "\\\"";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    default:
      break;
  }
  if (character < 0x20 || character == 0x7F) {
    char escaped[8];
    (void)std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(character));
    out += escaped;
    return;
  }
  AppendUtf8(out, character);
}

// The fraction is padded to six digits: 5 microseconds give "0.000005". Negative times become
// zero.
std::string JsonSeconds(Micros micros) {
  if (micros < 0) micros = 0;
  char text[32];
  (void)std::snprintf(text, sizeof text, "%lld.%06lld", static_cast<long long>(micros / 1'000'000),
                      static_cast<long long>(micros % 1'000'000));
  return text;
}

}  // namespace vondalix::server
