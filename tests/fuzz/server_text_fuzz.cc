// The public server's parsers of outside input, chosen by the first byte: a line of the
// results' spool, a Cookie header, a display name typed in the page (UTF-8), and the terminal
// writer's bytes as an asciicast event's JSON text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/cp437.h"
#include "fuzz/fuzz_check.h"
#include "server/accounts/account_store.h"
#include "server/accounts/sessions.h"
#include "server/db/result_spool.h"
#include "server/recording/asciicast_writer.h"
#include "ui/line_input.h"

namespace {

using namespace vondalix;
using namespace vondalix::server;

// A line that does not decode ends the test here, as rejecting input is allowed. One that decodes
// must survive encoding and a second decoding; a failed second decoding also breaks the check,
// since an empty optional never equals a result.
void SpoolLine(const std::string& line) {
  const std::optional<GameResult> result = DecodeSpoolLine(line);
  if (!result) return;
  const std::string again = EncodeSpoolLine(*result);
  FUZZ_CHECK(again.find_first_of("\r\n") == std::string::npos, "a spool line holds a newline");
  FUZZ_CHECK(DecodeSpoolLine(again) == result, "a result does not come back from its line");
}

void Cookie(const std::string& header) {
  const std::optional<std::string> value = CookieValue(header, "vondalix_session");
  if (!value) return;
  FUZZ_CHECK(value->find(';') == std::string::npos, "a cookie's value runs into the next");
  // The value has to occur in the header byte for byte, so a parser that unescaped or rewrote it
  // would fail here. An empty value passes both checks.
  FUZZ_CHECK(header.find(*value) != std::string::npos, "a cookie's value that was not sent");
}

void DisplayName(const std::string& typed) {
  const std::optional<std::string> name = DisplayNameOf(typed);
  if (!name) return;
  // The length counts code page 437 bytes, one per character, so the typed UTF-8 may be longer
  // than 9 bytes: é takes two bytes there and one here.
  FUZZ_CHECK(!name->empty() && name->size() <= 9, "a display name of the wrong length");
  for (char c : *name) {
    const auto byte = static_cast<unsigned char>(c);
    FUZZ_CHECK(byte >= 0x20 && byte != 0x7F, "a control code in a display name");
  }
  FUZZ_CHECK(LineText(*name) == *name, "the name question would not take the name as typed");
  std::string utf8;
  for (char c : *name) AppendUtf8(utf8, Cp437ToUnicode(static_cast<unsigned char>(c)));
  FUZZ_CHECK(DisplayNameOf(utf8) == name, "a display name does not come back from its UTF-8");
}

// The text is a JSON string's inside: valid UTF-8, no control byte, every quote escaped.
void AsciicastText(const std::string& bytes) {
  std::string text;
  FUZZ_CHECK(AppendUtf8AsJson(text, bytes, true) == 0, "bytes held back at the end");
  // Set by a backslash for just the next character. In \\" the second backslash clears it, so the
  // quote after it counts as unescaped and fails.
  bool escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    FUZZ_CHECK(byte >= 0x20, "a control byte in the JSON text");
    if (escaped) {
      FUZZ_CHECK(std::string_view("\"\\/bfnrtu").find(text[i]) != std::string_view::npos,
                 "an escape JSON does not have");
      escaped = false;
    } else if (text[i] == '\\') {
      escaped = true;
    } else {
      FUZZ_CHECK(text[i] != '"', "a quote that ends the JSON string");
    }
    if (byte >= 0x80) {
      // Continuation bytes and 0xC0 and 0xC1, which could only start overlong forms, give 0 and
      // fail below. 0xE2 gives 3, so two more bytes must follow.
      int length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
      FUZZ_CHECK(length > 0 && i + static_cast<std::size_t>(length) <= text.size(),
                 "UTF-8 cut short in the JSON text");
      for (int k = 1; k < length; ++k) {
        FUZZ_CHECK(
            (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0xC0) == 0x80,
            "not UTF-8 in the JSON text");
      }
      // Stops on the sequence's last byte, as the loop's own step moves past it; otherwise a
      // continuation byte would be taken for a lead byte.
      i += static_cast<std::size_t>(length) - 1;
    }
  }
  FUZZ_CHECK(!escaped, "the JSON text ends in a lone backslash");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The empty input has returned above, so size - 1 cannot wrap. The explicit length keeps zero
  // bytes in the text.
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0:
      SpoolLine(rest);
      break;
    case 1:
      Cookie(rest);
      break;
    case 2:
      DisplayName(rest);
      break;
    default:
      AsciicastText(rest);
      break;
  }
  return 0;
}
