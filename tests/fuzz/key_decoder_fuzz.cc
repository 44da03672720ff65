// The key decoder fed the bytes a terminal might send.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/key_decoder.h"
#include "fuzz/fuzz_check.h"

namespace {

using vondalix::Key;
using vondalix::KeyDecoder;

void Append(std::vector<Key>& keys, const std::vector<Key>& more) {
  keys.insert(keys.end(), more.begin(), more.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Key enter = Key::Char(vondalix::keys::kEnter);

  // All at once, then the pause that settles a lone Esc.
  KeyDecoder whole;
  std::vector<Key> keys = whole.Feed(bytes);
  Append(keys, whole.FlushPending());
  FUZZ_CHECK(keys.size() <= size, "more keys than bytes");
  FUZZ_CHECK(!whole.Pending(), "pending after a flush");
  std::vector<Key> afterFlush = whole.Feed("\r");
  FUZZ_CHECK(afterFlush.size() == 1 && afterFlush[0] == enter, "Enter after a flush is not Enter");

  // The same bytes one read per byte, as a slow link delivers them: the same keys.
  KeyDecoder split;
  std::vector<Key> splitKeys;
  for (char byte : bytes) Append(splitKeys, split.Feed(std::string_view(&byte, 1)));
  Append(splitKeys, split.FlushPending());
  FUZZ_CHECK(splitKeys == keys, "keys depend on how the bytes were split into reads");

  // Enter pressed before the pause ran out still ends a line, whatever came before it.
  KeyDecoder unflushed;
  (void)unflushed.Feed(bytes);
  std::vector<Key> enterKeys = unflushed.Feed("\r");
  FUZZ_CHECK(!enterKeys.empty() && enterKeys.back() == enter, "Enter after a prefix is lost");
  FUZZ_CHECK(!unflushed.Pending(), "pending after an Enter");
  return 0;
}
