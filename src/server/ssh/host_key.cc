#include "server/ssh/host_key.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "posix/error_text.h"

namespace vondalix::server {
namespace {

[[noreturn]] void Fail(const std::filesystem::path& file, std::string_view why) {
  throw std::runtime_error("SSH host key " + file.string() + ": " + std::string(why));
}

// Writes `text` to `file` through a temporary beside it, mode 0600, synced before the rename.
void WriteAtomically(const std::filesystem::path& file, const std::string& text) {
  const std::filesystem::path aside = file.string() + ".new";
  ::unlink(aside.c_str());
  const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) Fail(aside, ErrorText(errno));
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = errno;
      ::close(fd);
      ::unlink(aside.c_str());
      Fail(aside, ErrorText(error));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const int error = errno;
    ::unlink(aside.c_str());
    Fail(aside, ErrorText(error));
  }
  if (::rename(aside.c_str(), file.c_str()) != 0) {
    const int error = errno;
    ::unlink(aside.c_str());
    Fail(file, ErrorText(error));
  }
}

}  // namespace

void HostKeyDeleter::operator()(ssh_key_struct* key) const { ssh_key_free(key); }

HostKey LoadOrMakeHostKey(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / kHostKeyFile;
  std::error_code error;
  if (std::filesystem::exists(file, error)) {
    ssh_key key = nullptr;
    if (ssh_pki_import_privkey_file(file.c_str(), nullptr, nullptr, nullptr, &key) != SSH_OK)
      Fail(file, "not a private key libssh can read");
    return HostKey(key);
  }
  if (error) Fail(file, error.message());

  ssh_key made = nullptr;
  if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &made) != SSH_OK) Fail(file, "cannot be made");
  HostKey key(made);
  char* text = nullptr;
  if (ssh_pki_export_privkey_base64(key.get(), nullptr, nullptr, nullptr, &text) != SSH_OK)
    Fail(file, "cannot be written out");
  std::string pem(text);
  ssh_string_free_char(text);
  if (pem.empty() || pem.back() != '\n') pem += '\n';
  WriteAtomically(file, pem);
  return key;
}

std::string Fingerprint(const HostKey& key) {
  ssh_key publicKey = nullptr;
  if (ssh_pki_export_privkey_to_pubkey(key.get(), &publicKey) != SSH_OK) return {};
  unsigned char* hash = nullptr;
  size_t length = 0;
  std::string out;
  if (ssh_get_publickey_hash(publicKey, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) == 0) {
    char* shown = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
    if (shown != nullptr) out = shown;
    ssh_string_free_char(shown);
    ssh_clean_pubkey_hash(&hash);
  }
  ssh_key_free(publicKey);
  return out;
}

}  // namespace vondalix::server
