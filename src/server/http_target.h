#pragma once

#include <string>
#include <string_view>

namespace vondalix::server {

// An HTTP request target's path: all before its query.
std::string_view PathOf(std::string_view target);

// The value of `name` in the target's query ("?a=1&b=2"), as sent: empty when the name is not
// there or has no value.
std::string QueryValue(std::string_view target, std::string_view name);

}  // namespace vondalix::server
