#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/accounts/password_hash.h"
#include "server/db/database.h"
#include "ui/clock.h"

namespace vondalix::server {

// The user name that stays the anonymous lobby over SSH: no account has it.
inline constexpr char kAnonymousUser[] = "play";
inline constexpr std::size_t kMaxUserNameLength = 32;
inline constexpr std::size_t kMinPasswordLength = 8;
inline constexpr std::size_t kMaxPasswordLength = 1024;

struct Account {
  std::int64_t id = 0;
  std::string userName;     // lower case, as stored
  std::string displayName;  // code page 437, a name the game's name question takes
  bool operator==(const Account&) const = default;
};

struct PublicKey {
  std::string type;  // "ssh-ed25519", "ecdsa-sha2-nistp256", ...
  Bytes blob;        // the key as SSH encodes it
  std::string comment;
  bool operator==(const PublicKey&) const = default;
};

// The user name as stored (lower case), or nothing when it is not one: 1 to 32 letters,
// digits, '.', '_' or '-', beginning with a letter, and not "play".
std::optional<std::string> UserNameOf(std::string_view typed);

// The display name in code page 437 from what the page sent (UTF-8), or nothing when it is
// not a seat name: 1 to 9 characters, each with a code page 437 form and none a control
// code, that the game's name question takes as typed (no leading or trailing blank, no comma,
// no leading double quote).
std::optional<std::string> DisplayNameOf(std::string_view utf8);

enum class AccountError {
  None,
  BadUserName,
  BadPassword,
  BadDisplayName,
  Taken,
  Database,
  Refused,  // a limit: the message says which
};

struct AccountResult {
  AccountError error = AccountError::None;
  std::optional<Account> account;
  std::string message;  // one line for the person, when there is an error
};

// The accounts in the database (schema of migrations.h); every statement prepared, every
// value bound. Not shared between threads.
class AccountStore {
 public:
  AccountStore(Database& db, PasswordCost cost) : db_(db), cost_(cost) {}

  AccountResult Register(std::string_view userName, std::string_view password,
                         std::string_view displayNameUtf8, std::int64_t now);
  // The account when the password is its own. An unknown name costs a hash all the same, so
  // that the time taken does not tell which names exist.
  AccountResult CheckPassword(std::string_view userName, std::string_view password);
  AccountResult SetDisplayName(std::int64_t accountId, std::string_view displayNameUtf8);

  IoStatus AddPublicKey(std::int64_t accountId, const PublicKey& key, std::int64_t now);
  IoStatus RemovePublicKey(std::int64_t accountId, const PublicKey& key);
  std::vector<PublicKey> PublicKeys(std::int64_t accountId);
  // The account of an SSH login by public key: the user name's account, if it has that key.
  AccountResult FindByPublicKey(std::string_view userName, const PublicKey& key);

 private:
  std::optional<Account> Find(const std::string& userName, std::string* hash, IoStatus& status);
  const std::string& DummyHash();

  Database& db_;
  PasswordCost cost_;
  std::string dummyHash_;
};

}  // namespace vondalix::server
