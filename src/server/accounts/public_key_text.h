#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/accounts/account_store.h"

namespace vondalix::server {

// The SSH key types an account may add.
bool KeyTypeAllowed(std::string_view type);

// A public key from one line of an authorized_keys or .pub file ("ssh-ed25519 AAAA... comment"),
// or nothing with `error` set: the type must be one allowed, and name the same type as the key
// it encodes; the comment is kept to 64 printable ASCII characters.
std::optional<PublicKey> ParsePublicKeyLine(std::string_view line, std::string& error);

// The key type that an SSH key blob names in its first field, or "" when it names none.
std::string KeyTypeOfBlob(const Bytes& blob);

// The key as a line again: "type BASE64 comment".
std::string PublicKeyLine(const PublicKey& key);

}  // namespace vondalix::server
