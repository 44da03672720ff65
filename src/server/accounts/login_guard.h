#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/accounts/account_store.h"
#include "server/limits/limits.h"
#include "server/limits/token_bucket.h"
#include "ui/clock.h"

namespace vondalix::server {

enum class LoginOutcome { LoggedIn, Wrong, Refused, Unavailable };

struct LoginReport {
  LoginOutcome outcome = LoginOutcome::Wrong;
  std::optional<Account> account;
  std::string message;     // one line, for every outcome but LoggedIn
  Micros answerAfter = 0;  // how long the answer is held back: a wrong password is slowed
};

// Logins by password, against guessing:
// - every try from an address takes a token of that address's bucket;
// - every wrong password takes a token of the account's bucket (by the name typed, so that
//   unknown names behave as known ones), and its answer is held back longer each time:
//   1, 2, 4, then 8 seconds;
// - an account whose bucket is empty is refused, even with its right password, without the
//   password being hashed, until a token is back;
// - a right password gives the account a full bucket again.
class LoginGuard {
 public:
  LoginGuard(AccountStore& accounts, const Limits& limits, Clock& clock);

  LoginReport LogIn(const std::string& address, std::string_view userName,
                    std::string_view password);

 private:
  AccountStore& accounts_;
  const Limits& limits_;
  RateLimiter perAddress_;
  RateLimiter perAccount_;
};

}  // namespace vondalix::server
