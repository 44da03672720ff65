#include "server/accounts/login_guard.h"

#include <algorithm>

namespace vondalix::server {
namespace {

constexpr Micros kLongestHold = 8 * kSecond;

// The bucket's key: the name as stored, or as typed when it is no user name at all.
std::string AccountKey(std::string_view userName) {
  return UserNameOf(userName).value_or("?" + std::string(userName.substr(0, kMaxUserNameLength)));
}

}  // namespace

LoginGuard::LoginGuard(AccountStore& accounts, const Limits& limits, Clock& clock)
    : accounts_(accounts),
      limits_(limits),
      perAddress_(limits.loginsPerAddress, clock),
      perAccount_(limits.loginsPerAccount, clock) {}

LoginReport LoginGuard::LogIn(const std::string& address, std::string_view userName,
                              std::string_view password) {
  LoginReport report;
  if (RateDecision fromAddress = perAddress_.Take(address); !fromAddress.allowed) {
    report.outcome = LoginOutcome::Refused;
    report.message = LimitMessage(limits_, Limit::LoginsPerAddress, fromAddress.retryAfter);
    return report;
  }
  const std::string key = AccountKey(userName);
  if (perAccount_.Available(key) == 0) {
    // Asked for the wait only: an empty bucket gives nothing, and the try costs nothing.
    RateDecision wait = perAccount_.Take(key);
    report.outcome = LoginOutcome::Refused;
    report.message = LimitMessage(limits_, Limit::LoginsPerAccount, wait.retryAfter);
    return report;
  }
  AccountResult checked = accounts_.CheckPassword(userName, password);
  if (checked.error == AccountError::None) {
    perAccount_.Reset(key);
    report.outcome = LoginOutcome::LoggedIn;
    report.account = checked.account;
    return report;
  }
  if (checked.error == AccountError::Database) {
    report.outcome = LoginOutcome::Unavailable;
    report.message = checked.message;
    return report;
  }
  (void)perAccount_.Take(key);
  const int used = limits_.loginsPerAccount.burst - perAccount_.Available(key);
  report.outcome = LoginOutcome::Wrong;
  report.message = checked.message;
  report.answerAfter = std::min(kLongestHold, kSecond << std::clamp(used - 1, 0, 3));
  return report;
}

}  // namespace vondalix::server
