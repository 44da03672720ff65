#pragma once

#include <filesystem>
#include <memory>
#include <string>

struct ssh_key_struct;

namespace vondalix::server {

struct HostKeyDeleter {
  void operator()(ssh_key_struct* key) const;
};
using HostKey = std::unique_ptr<ssh_key_struct, HostKeyDeleter>;

// The file in the data folder that holds the server's SSH host key.
inline constexpr const char* kHostKeyFile = "ssh_host_ed25519_key";

// The server's host key, read from `folder`, or on first start made (Ed25519) and written
// there, readable by its owner alone and replaced atomically, so that a crash leaves either no
// key or the whole one. Throws std::runtime_error with the file's name and the reason when the
// key can be neither read nor made.
HostKey LoadOrMakeHostKey(const std::filesystem::path& folder);

// The key's SHA-256 fingerprint as OpenSSH shows it ("SHA256:...").
std::string Fingerprint(const HostKey& key);

}  // namespace vondalix::server
