#include "server/accounts_support.h"

#include <gtest/gtest.h>

#include "server/accounts/password_hash.h"
#include "server/db/migrations.h"

namespace vondalix::server::testing {

HostedTable RecordingLobby::HostTable(const HostRequest& request) {
  hosted.push_back(request);
  if (!refusal.empty()) return {{}, refusal};
  return {{{Place::Host, 1, "Host", std::string(32, 'a'), "HOSTCD", ""}}, {}};
}

std::vector<TableListing> RecordingLobby::ListTables(std::optional<std::int64_t> viewer) {
  listedFor.push_back(viewer);
  return tables;
}

AccountsRig::AccountsRig() {
  OpenedDatabase opened = OpenDatabase((folder.path() / "accounts.sqlite3").string(), "");
  EXPECT_TRUE(opened.status.ok) << opened.status.error;
  EXPECT_TRUE(Migrate(*opened.db, SchemaMigrations()).status.ok);
  accounts = std::make_unique<AccountService>(std::move(opened.db), CheapestCost(), limits, clock);
  web = std::make_unique<WebAccounts>(*accounts, lobby);
}

AccountReply AccountsRig::Send(const AccountRequest& request) const {
  std::optional<AccountReply> reply = web->Handle(request);
  EXPECT_TRUE(reply.has_value()) << request.target << " is not an account route";
  return reply.value_or(AccountReply{});
}

AccountReply AccountsRig::Post(const std::string& path, const std::string& body,
                               const std::string& cookie, const std::string& address) const {
  return Send({"POST", path, body, cookie, kOrigin, kHost, Transport::Plain, address});
}

AccountReply AccountsRig::Get(const std::string& path, const std::string& cookie) const {
  return Send({"GET", path, "", cookie, std::nullopt, kHost, Transport::Plain, "192.0.2.7"});
}

std::string AccountsRig::CookieOf(const AccountReply& reply) {
  for (const std::string& cookie : reply.setCookies) {
    const std::size_t end = cookie.find(';');
    if (cookie.find('=') < end) return cookie.substr(0, end);
  }
  return {};
}

std::string AccountsRig::Registered(const std::string& user, const std::string& name,
                                    const std::string& password) const {
  const AccountReply reply = Post("/api/register", R"({"user":")" + user + R"(","password":")" +
                                                       password + R"(","name":")" + name + "\"}");
  EXPECT_EQ(reply.status, 200) << reply.body;
  return CookieOf(reply);
}

}  // namespace vondalix::server::testing
