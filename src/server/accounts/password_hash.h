#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vondalix::server {

// What hashing one password costs: Argon2id's passes and memory.
struct PasswordCost {
  unsigned long long passes;
  std::size_t memoryBytes;
};

// libsodium's interactive cost (2 passes over 64 MiB): a fraction of a second a login.
PasswordCost InteractiveCost();
// The least Argon2id allows, for tests: nothing to guard there.
PasswordCost CheapestCost();

// The password's Argon2id hash in the self-describing form "$argon2id$v=19$m=...$salt$hash",
// with a fresh random salt; nothing when memory runs out.
std::optional<std::string> HashPassword(std::string_view password, PasswordCost cost);
// Whether the password is the one hashed; false for a hash that is not one.
bool VerifyPassword(const std::string& hash, std::string_view password);
// Whether the hash was made at another cost (and should be made again at the next login).
bool NeedsRehash(const std::string& hash, PasswordCost cost);

}  // namespace vondalix::server
