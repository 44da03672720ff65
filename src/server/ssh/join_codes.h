#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vondalix {

// The short codes that stand for a table's links where a link cannot be clicked: at the SSH
// lobby. Eight characters of Crockford's base 32 (no I, L, O or U), shown as two groups of
// four, "7K2M-9QXD": 40 random bits, typed in either case, with or without the dash, and with
// O, I and L read as 0, 1 and 1.
inline constexpr int kCodeLength = 8;

// A code from five random bytes.
std::string CodeFromBytes(const std::array<std::uint8_t, 5>& bytes);

// The code as it is stored and shown ("7K2M-9QXD"), or nullopt when `typed` is no code.
std::optional<std::string> ReadCode(std::string_view typed);

// The codes of the server's live links, each issued for one link token and kept until that
// link is forgotten. Safe from any thread.
class CodeBook {
 public:
  using RandomBytes = std::function<std::array<std::uint8_t, 5>()>;
  explicit CodeBook(RandomBytes random) : random_(std::move(random)) {}

  // The token's code: the one it has, or a new one that no other token has.
  std::string Issue(const std::string& token);
  // The token of a code as ReadCode gives it, if it is live.
  std::optional<std::string> Find(std::string_view code) const;
  void Forget(const std::string& token);

 private:
  RandomBytes random_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> tokens_;  // by code
  std::map<std::string, std::string, std::less<>> codes_;   // by token
};

}  // namespace vondalix
