#include "server/accounts/public_key_text.h"

#include <sodium.h>

#include <algorithm>
#include <array>

namespace vondalix::server {
namespace {

constexpr std::size_t kLargestBlob = 2048;  // an 8192-bit RSA key is about 1050 bytes
constexpr std::size_t kLongestComment = 64;

std::string_view NextField(std::string_view& rest) {
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  const std::size_t end = std::min(rest.find_first_of(" \t"), rest.size());
  const std::string_view field = rest.substr(0, end);
  rest.remove_prefix(end);
  return field;
}

}  // namespace

bool KeyTypeAllowed(std::string_view type) {
  constexpr std::array<std::string_view, 5> kTypes = {"ssh-ed25519", "ecdsa-sha2-nistp256",
                                                      "ecdsa-sha2-nistp384", "ecdsa-sha2-nistp521",
                                                      "ssh-rsa"};
  return std::ranges::any_of(kTypes, [type](std::string_view allowed) { return type == allowed; });
}

std::string KeyTypeOfBlob(const Bytes& blob) {
  if (blob.size() < 4) return {};
  const std::size_t length = (std::size_t{blob[0]} << 24) | (std::size_t{blob[1]} << 16) |
                             (std::size_t{blob[2]} << 8) | std::size_t{blob[3]};
  if (length == 0 || length > 64 || 4 + length > blob.size()) return {};
  return std::string(blob.begin() + 4, blob.begin() + 4 + static_cast<std::ptrdiff_t>(length));
}

std::optional<PublicKey> ParsePublicKeyLine(std::string_view line, std::string& error) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  std::string_view rest = line;
  const std::string_view type = NextField(rest);
  const std::string_view encoded = NextField(rest);
  if (!KeyTypeAllowed(type)) {
    error =
        "A key is one line of a .pub file, starting with ssh-ed25519, ecdsa-sha2-nistp256 (384, "
        "521) or ssh-rsa.";
    return std::nullopt;
  }
  if (sodium_init() < 0 || encoded.empty() || encoded.size() > kLargestBlob * 4 / 3 + 4) {
    error = "That key is not one: its second field is not a key.";
    return std::nullopt;
  }
  Bytes blob(kLargestBlob);
  std::size_t length = 0;
  if (sodium_base642bin(blob.data(), blob.size(), encoded.data(), encoded.size(), nullptr, &length,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    error = "That key is not one: its second field is not a key.";
    return std::nullopt;
  }
  blob.resize(length);
  if (KeyTypeOfBlob(blob) != type) {
    error = "That key is not one: its type and its key differ.";
    return std::nullopt;
  }
  PublicKey key{std::string(type), std::move(blob), {}};
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  for (char c : rest) {
    if (key.comment.size() >= kLongestComment) break;
    key.comment += (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return key;
}

std::string PublicKeyLine(const PublicKey& key) {
  std::string text(sodium_base64_ENCODED_LEN(key.blob.size(), sodium_base64_VARIANT_ORIGINAL),
                   '\0');
  sodium_bin2base64(text.data(), text.size(), key.blob.data(), key.blob.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.find('\0'));
  std::string line = key.type + " " + text;
  if (!key.comment.empty()) line += " " + key.comment;
  return line;
}

}  // namespace vondalix::server
