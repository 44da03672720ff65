/*
 * Splits a request target at its first '?' and looks up query values, without decoding escapes.
 */
#include "server/http_target.h"

#include <algorithm>

namespace vondalix::server {

std::string_view PathOf(std::string_view target) { return target.substr(0, target.find('?')); }

std::string QueryValue(std::string_view target, std::string_view name) {
  const std::size_t query = target.find('?');
  if (query == std::string_view::npos) return {};
  std::string_view rest = target.substr(query + 1);
  while (!rest.empty()) {
    const std::string_view pair = rest.substr(0, rest.find('&'));
    // The extra 1 skips the '&'; the minimum covers the last pair, which has none.
    rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
    const std::size_t equals = pair.find('=');
    // The first match wins: "?a=1&a=2" gives "1" for a.
    if (equals != std::string_view::npos && pair.substr(0, equals) == name)
      return std::string(pair.substr(equals + 1));
  }
  return {};
}

}  // namespace vondalix::server
