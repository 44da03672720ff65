// The one message the table server takes from a page, {"t":"key","k":N}: any text either gives
// one key with no error, or no key with a reason; a key given comes back from its own message.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "server/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vondalix::server;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const KeyMessage message = ParseKeyMessage(text);
  FUZZ_CHECK(message.key.has_value() == message.error.empty(), "a key with an error, or neither");
  if (!message.key) return 0;
  const vondalix::Key key = *message.key;
  FUZZ_CHECK((key.code == 0) != (key.scan == 0), "a key that is both a character and extended");
  const std::string again =
      "{\"t\":\"key\",\"k\":" + std::to_string(key.code + 256 * key.scan) + "}";
  const KeyMessage back = ParseKeyMessage(again);
  FUZZ_CHECK(back.key == key, "a key does not come back from its own message");
  return 0;
}
