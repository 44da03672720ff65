#include "server/ssh/join_codes.h"

#include <cctype>

namespace vondalix {
namespace {

constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

}  // namespace

std::string CodeFromBytes(const std::array<std::uint8_t, 5>& bytes) {
  std::uint64_t bits = 0;
  for (std::uint8_t byte : bytes) bits = bits << 8 | byte;
  std::string code;
  for (int i = kCodeLength - 1; i >= 0; --i) {
    code += kAlphabet[bits >> (5 * i) & 31];
    if (i == kCodeLength / 2) code += '-';
  }
  return code;
}

std::optional<std::string> ReadCode(std::string_view typed) {
  std::string plain;
  for (char c : typed) {
    if (c == '-' || c == ' ') continue;
    char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == 'O') upper = '0';
    if (upper == 'I' || upper == 'L') upper = '1';
    if (kAlphabet.find(upper) == std::string_view::npos) return std::nullopt;
    plain += upper;
  }
  if (plain.size() != static_cast<std::size_t>(kCodeLength)) return std::nullopt;
  return plain.substr(0, kCodeLength / 2) + "-" + plain.substr(kCodeLength / 2);
}

std::string CodeBook::Issue(const std::string& token) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (auto found = codes_.find(token); found != codes_.end()) return found->second;
  std::string code;
  do {
    code = CodeFromBytes(random_());
  } while (tokens_.count(code) != 0);
  tokens_.emplace(code, token);
  codes_.emplace(token, code);
  return code;
}

std::optional<std::string> CodeBook::Find(std::string_view code) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (auto found = tokens_.find(code); found != tokens_.end()) return found->second;
  return std::nullopt;
}

void CodeBook::Forget(const std::string& token) {
  const std::lock_guard<std::mutex> lock(mutex_);
  auto found = codes_.find(token);
  if (found == codes_.end()) return;
  tokens_.erase(found->second);
  codes_.erase(found);
}

}  // namespace vondalix
