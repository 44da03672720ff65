#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/accounts/account_store.h"
#include "server/accounts/login_guard.h"
#include "server/accounts/sessions.h"
#include "server/db/database.h"
#include "server/db/result_store.h"
#include "server/limits/limits.h"
#include "ui/clock.h"

namespace vondalix::server {

inline constexpr std::int64_t kSessionSeconds = std::int64_t{30} * 24 * 3600;

struct KeyAdded {
  bool ok = false;
  std::string message;        // why not, in one line
  bool alreadyThere = false;  // the account has this key already (whatever its comment)
};

// The accounts as the page and SSH use them: registering, logins (through the LoginGuard),
// the page's sessions, SSH keys and a person's results. It has a database connection of its
// own and serves every thread, one call at a time.
class AccountService {
 public:
  AccountService(std::unique_ptr<Database> db, PasswordCost cost, const Limits& limits,
                 Clock& clock);

  // From `address`, which registers as often as it may log in (a hash each, and a row).
  AccountResult Register(const std::string& address, std::string_view userName,
                         std::string_view password, std::string_view displayNameUtf8);
  LoginReport LogIn(const std::string& address, std::string_view userName,
                    std::string_view password);
  AccountResult Rename(std::int64_t accountId, std::string_view displayNameUtf8);

  // A new session's token for the account, valid kSessionSeconds; nothing when not stored.
  std::optional<std::string> StartSession(std::int64_t accountId);
  std::optional<Account> SessionAccount(std::string_view token);
  void EndSession(std::string_view token);

  KeyAdded AddKey(std::int64_t accountId, std::string_view line);
  void RemoveKey(std::int64_t accountId, std::string_view line);
  std::vector<PublicKey> Keys(std::int64_t accountId);
  // The account of an SSH login by `key`, when the user name's account has it.
  std::optional<Account> KeyLogIn(std::string_view userName, const PublicKey& key);

  // The games the account held a seat in, the latest first.
  ResultList Results(std::int64_t accountId, int limit);

 private:
  std::mutex mutex_;
  std::unique_ptr<Database> db_;
  Clock& clock_;
  AccountStore accounts_;
  SessionStore sessions_;
  LoginGuard guard_;
  const Limits& limits_;
  RateLimiter registrations_;
  DatabaseResultStore results_;
};

}  // namespace vondalix::server
