#pragma once

// The page's account routes without a network: WebAccounts on a scratch SQLite database with
// the server's schema, a clock the test moves, and a lobby that records what it is asked.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/scratch_dir.h"
#include "server/account_service.h"
#include "server/web_accounts.h"

namespace vondalix::server::testing {

class StepClock final : public Clock {
 public:
  Micros Now() override { return now; }
  Micros TimeOfDay() override { return 1'700'000'000'000'000 + now; }
  Micros now = 0;
};

class RecordingLobby final : public Lobby {
 public:
  HostedTable HostTable(const HostRequest& request) override;
  JoinResult Join(std::string_view, std::shared_ptr<Participant>, View, const Person&) override {
    return {};
  }
  std::optional<HostedTable> LinksOf(std::string_view) override { return std::nullopt; }
  std::vector<TableListing> ListTables(std::optional<std::int64_t> viewer) override;

  std::vector<HostRequest> hosted;
  std::vector<std::optional<std::int64_t>> listedFor;
  std::vector<TableListing> tables;
  std::string refusal;  // when set, hosting is refused with it
};

inline constexpr char kHost[] = "vondalix.example:8080";
inline constexpr char kOrigin[] = "http://vondalix.example:8080";

struct AccountsRig {
  AccountsRig();
  // A request from the server's own page (its Origin and Host), from `address`.
  AccountReply Post(const std::string& path, const std::string& body,
                    const std::string& cookie = "", const std::string& address = "192.0.2.7") const;
  AccountReply Get(const std::string& path, const std::string& cookie = "") const;
  AccountReply Send(const AccountRequest& request) const;
  // The "name=value" of a reply's session cookie, for a Cookie header.
  static std::string CookieOf(const AccountReply& reply);
  // Registers the account and returns its Cookie header.
  std::string Registered(const std::string& user, const std::string& name,
                         const std::string& password = "correct horse") const;

  e2e::ScratchDir folder;
  StepClock clock;
  Limits limits;
  std::unique_ptr<AccountService> accounts;
  RecordingLobby lobby;
  std::unique_ptr<WebAccounts> web;
};

}  // namespace vondalix::server::testing
