/*
 * Writes terminal output as an asciicast recording, one JSON line at a time. Output joins newly
 * sent bytes to the start of a character left from the call before, decodes and escapes them with
 * AppendUtf8AsJson, and passes the text to Event, which stamps the time and hands the line to the
 * sink through Write. The first sink failure is kept, and every later call then does nothing.
 * Finish belongs after the last Output, since it alone writes out a character that was never
 * completed.
 */
#include "server/recording/asciicast_writer.h"

#include <algorithm>

namespace vondalix::server {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The length a lead byte announces, or 0 for a byte that cannot begin a character.
int SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  // 0xC0 and 0xC1 could only begin overlong forms, and bytes above 0xF4 only values past U+10FFFF,
  // so they get 0, as continuation bytes do.
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Takes each byte as one character, which suits ASCII text only.
void AppendText(std::string& out, std::string_view text) {
  for (char c : text) AppendJsonEscaped(out, static_cast<unsigned char>(c));
}

}  // namespace

std::size_t AppendUtf8AsJson(std::string& out, std::string_view bytes, bool final) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const int length = SequenceLength(lead);
    if (length == 0) {
      AppendJsonEscaped(out, kReplacement);
      ++at;
      continue;
    }
    if (at + static_cast<std::size_t>(length) > bytes.size()) {
      // Cut short at the end: held for the next call, unless a byte before the end is no
      // continuation (then it is no character at all).
      bool continues = true;
      for (std::size_t i = at + 1; i < bytes.size(); ++i) {
        continues = continues && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80;
      }
      // For E2 82 this returns 2; the caller puts those bytes before the next ones, and AC then
      // completes U+20AC.
      if (continues && !final) return bytes.size() - at;
      AppendJsonEscaped(out, kReplacement);
      // A character cut short is one replacement, as a decoder reading the whole stream
      // gives; otherwise the lead byte alone is none, and what follows is read again.
      at = continues ? bytes.size() : at + 1;
      continue;
    }
    // The mask strips the length bits from the lead: E2 & 0x0F is 2, then 82 makes it 0x82 and AC
    // makes it 0x20AC.
    char32_t value = length == 1 ? lead : lead & (0xFF >> (length + 1));
    bool valid = true;
    for (int i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
      if ((next & 0xC0) != 0x80) valid = false;
      value = (value << 6) | (next & 0x3F);
    }
    // The smallest value each length may carry, indexed by length: E0 80 AF decodes to 0x2F, below
    // 0x800, and is refused as overlong.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!valid || value < least[length] || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF)) {
      AppendJsonEscaped(out, kReplacement);
      // Only the lead byte is given up, so E2 41 42 becomes U+FFFD, A, B.
      ++at;
      continue;
    }
    AppendJsonEscaped(out, value);
    at += static_cast<std::size_t>(length);
  }
  return 0;
}

AsciicastWriter::AsciicastWriter(RecordingSink& sink, const AsciicastHeader& header, Micros start)
    : sink_(sink), start_(start) {
  std::string line = "{\"version\": 2, \"width\": " + std::to_string(header.width) +
                     ", \"height\": " + std::to_string(header.height) +
                     ", \"timestamp\": " + std::to_string(header.timestamp);
  if (!header.title.empty()) {
    line += ", \"title\": \"";
    AppendUtf8AsJson(line, header.title, true);
    line += "\"";
  }
  line += ", \"env\": {\"TERM\": \"";
  AppendText(line, header.term);
  line += "\"}}\n";
  Write(line);
}

void AsciicastWriter::Write(const std::string& line) {
  if (failed()) return;
  IoStatus written = sink_.Append(line);
  // failed() tests for a non-empty failure_, so an error without text needs words of its own to
  // count.
  if (!written.ok) failure_ = written.error.empty() ? "it cannot be written" : written.error;
}

// Expects `text` already escaped for JSON. An event earlier than the last one takes the last one's
// time: 1.5 s after 2 s is written as 2.000000.
void AsciicastWriter::Event(Micros at, std::string_view code, std::string_view text) {
  last_ = std::max(last_, at - start_);
  std::string line = "[" + JsonSeconds(last_) + ", \"" + std::string(code) + "\", \"";
  line += text;
  line += "\"]\n";
  Write(line);
}

void AsciicastWriter::Output(Micros at, std::string_view bytes) {
  if (failed()) return;
  const std::string joined = held_ + std::string(bytes);
  std::string text;
  const std::size_t held = AppendUtf8AsJson(text, joined, false);
  held_ = joined.substr(joined.size() - held);
  // Bytes that only begin a character make no event; the character gets the time of the call that
  // completes it.
  if (!text.empty()) Event(at, "o", text);
}

void AsciicastWriter::Marker(Micros at, std::string_view label) {
  if (failed()) return;
  std::string text;
  AppendUtf8AsJson(text, label, true);
  Event(at, "m", text);
}

void AsciicastWriter::Finish(Micros at) {
  if (failed() || held_.empty()) return;
  std::string text;
  AppendUtf8AsJson(text, held_, true);
  held_.clear();
  Event(at, "o", text);
}

}  // namespace vondalix::server
