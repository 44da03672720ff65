#include "common/escape_delay.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace vondalix {
namespace {

TEST(EscapeDelayTest, TakesMillisecondsFromTheSettingWithinItsBounds) {
  struct Case {
    const char* setting;  // null: ESCDELAY unset
    std::int64_t micros;
  };
  constexpr std::int64_t kDefault = std::int64_t{kDefaultEscapeDelayMs} * 1000;
  const Case cases[] = {
      {nullptr, kDefault},
      {"", kDefault},
      {"0", 0},
      {"1", 1'000},
      {"25", 25'000},
      // Every digit counts: 500 is half a second, not 50 ms.
      {"500", 500'000},
      {"1234", 1'234'000},
      {"10000", 10'000'000},
      // At most 10 s, however long it asks for.
      {"10001", 10'000'000},
      {"99999999999999999999", 10'000'000},
      // Not a whole number of milliseconds, or below 0: the default.
      {"-1", kDefault},
      {"12ms", kDefault},
      {"1.5", kDefault},
      {"abc", kDefault},
      {"50 ", kDefault},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting == nullptr ? "unset" : c.setting);
    EXPECT_EQ(EscapeDelayMicros(c.setting), c.micros);
  }
}

}  // namespace
}  // namespace vondalix
