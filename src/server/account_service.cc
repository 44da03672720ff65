/*
 * Puts one lock in front of the account, session and result stores, which share a single database
 * connection. A call takes the mutex, hands its work to a store or to the login guard, and passes
 * back what that gives. The mutex is not recursive, so a public method that called another while
 * holding it would deadlock.
 */
#include "server/account_service.h"

#include "server/accounts/public_key_text.h"

namespace vondalix::server {
namespace {

// The refusal text in AddKey spells this number out, so the two change together.
constexpr int kMostKeys = 20;

}  // namespace

// Members are built in the order the class declares them: db_ has to precede the stores made from
// it, and accounts_ has to precede guard_. The limits and the clock are held by reference and must
// outlive the service.
AccountService::AccountService(std::unique_ptr<Database> db, PasswordCost cost,
                               const Limits& limits, Clock& clock)
    : db_(std::move(db)),
      clock_(clock),
      accounts_(*db_, cost),
      sessions_(*db_),
      guard_(accounts_, limits, clock),
      limits_(limits),
      registrations_(limits.loginsPerAddress, clock),
      results_(*db_) {}

AccountResult AccountService::Register(const std::string& address, std::string_view userName,
                                       std::string_view password,
                                       std::string_view displayNameUtf8) {
  std::lock_guard hold(mutex_);
  // Asked first, so a refused address costs no password hash.
  if (const RateDecision allowed = registrations_.Take(address); !allowed.allowed) {
    return {AccountError::Refused, std::nullopt,
            LimitMessage(limits_, Limit::LoginsPerAddress, allowed.retryAfter)};
  }
  return accounts_.Register(userName, password, displayNameUtf8, clock_.TimeOfDay());
}

LoginReport AccountService::LogIn(const std::string& address, std::string_view userName,
                                  std::string_view password) {
  std::lock_guard hold(mutex_);
  return guard_.LogIn(address, userName, password);
}

AccountResult AccountService::Rename(std::int64_t accountId, std::string_view displayNameUtf8) {
  std::lock_guard hold(mutex_);
  return accounts_.SetDisplayName(accountId, displayNameUtf8);
}

std::optional<std::string> AccountService::StartSession(std::int64_t accountId) {
  std::lock_guard hold(mutex_);
  const Micros now = clock_.TimeOfDay();
  (void)sessions_.RemoveExpired(now);
  return sessions_.Create(accountId, now, kSessionSeconds * 1'000'000);
}

std::optional<Account> AccountService::SessionAccount(std::string_view token) {
  std::lock_guard hold(mutex_);
  return sessions_.Find(token, clock_.TimeOfDay());
}

void AccountService::EndSession(std::string_view token) {
  std::lock_guard hold(mutex_);
  (void)sessions_.Revoke(token);
}

KeyAdded AccountService::AddKey(std::int64_t accountId, std::string_view line) {
  std::string error;
  // Parsed before the lock is taken, so a malformed line never holds up other calls.
  std::optional<PublicKey> key = ParsePublicKeyLine(line, error);
  if (!key) return {false, error};
  std::lock_guard hold(mutex_);
  const std::vector<PublicKey> keys = accounts_.PublicKeys(accountId);
  // Runs before the count check, so offering a held key to a full account reports alreadyThere,
  // not the limit.
  for (const PublicKey& held : keys) {
    if (held.type == key->type && held.blob == key->blob)
      return {false, "The key is already there: ssh with your user name logs in with it.", true};
  }
  // Count and insert happen under one lock: two calls that both start at 19 keys cannot both add
  // one.
  if (keys.size() >= kMostKeys) return {false, "An account has 20 keys at most: remove one first."};
  const IoStatus added = accounts_.AddPublicKey(accountId, *key, clock_.TimeOfDay());
  if (!added.ok) return {false, "The key could not be stored just now: " + added.error};
  return {true, ""};
}

void AccountService::RemoveKey(std::int64_t accountId, std::string_view line) {
  std::string error;
  std::optional<PublicKey> key = ParsePublicKeyLine(line, error);
  if (!key) return;
  std::lock_guard hold(mutex_);
  (void)accounts_.RemovePublicKey(accountId, *key);
}

std::vector<PublicKey> AccountService::Keys(std::int64_t accountId) {
  std::lock_guard hold(mutex_);
  return accounts_.PublicKeys(accountId);
}

// A bad name, a key the account lacks and a database failure all come back as nothing; the store's
// message is dropped.
std::optional<Account> AccountService::KeyLogIn(std::string_view userName, const PublicKey& key) {
  std::lock_guard hold(mutex_);
  AccountResult found = accounts_.FindByPublicKey(userName, key);
  return found.account;
}

ResultList AccountService::Results(std::int64_t accountId, int limit) {
  std::lock_guard hold(mutex_);
  return results_.ResultsOf(accountId, limit);
}

}  // namespace vondalix::server
