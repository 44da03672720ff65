#pragma once

// The page's accounts and lobby over HTTP, as a pure handler of requests (web_server.cc hands
// it every request under /api/ first). JSON in and out:
//   GET  /api/me        {"t":"me"} when anonymous, else {"t":"me","user","name","keys":[line]}
//   POST /api/register  {"user","password","name"}: the account, logged in (Set-Cookie)
//   POST /api/login     {"user","password"}: logged in (Set-Cookie)
//   POST /api/logout    the session ended
//   POST /api/name      {"name"}: the display name changed
//   POST /api/keys      {"key": one .pub line}   POST /api/keys/remove {"key": line}
//   GET  /api/lobby     {"t":"lobby","tables":[{"id","visibility","host","seats","seated",
//                        "free","watchers","mine","join","watch","server","resumable"}]}
//                       ("server": the page of another server that holds the table, where its
//                       links are answered; "" for this one)
//   POST /api/host      {"visibility":"public"|"private"}: the new table's links
//   GET  /api/results   {"t":"results","results":[{"game","finishedAt","round","players",
//                        "winner","seats":[{"name","money","mine"}],"recording"?}],
//                        "recordings":[recording]}: a recording {"id","started","rounds",
//                        "title","private","mine"} is the game's table's, and "mine" when the
//                        account owns it (and may switch it); "recordings" are the account's
//                        that have no result (games saved and not finished)
// A refusal is {"t":"error","text":one line} with its status. Every POST must come from the
// server's own page (its Origin), so that no other site acts in a player's name.

#include <optional>
#include <string>
#include <vector>

#include "server/account_service.h"
#include "server/accounts/sessions.h"
#include "server/lobby.h"
#include "server/recording/recordings.h"
#include "ui/clock.h"

namespace vondalix::server {

struct AccountRequest {
  std::string method;  // "GET", "POST", ...
  std::string target;  // the path, with its query
  std::string body;
  std::string cookie;  // the Cookie header
  std::optional<std::string> origin;
  std::string host;  // the Host header
  Transport transport = Transport::Plain;
  std::string address;  // the client's, for the limits per address
};

struct AccountReply {
  int status = 200;
  std::string body;
  std::vector<std::string> setCookies;
  Micros holdFor = 0;  // the answer waits this long (a wrong password is slowed)
};

class WebAccounts {
 public:
  // With `recordings`, a person's results name the recordings of their games.
  WebAccounts(AccountService& accounts, Lobby& lobby, Recordings* recordings = nullptr)
      : accounts_(accounts), lobby_(lobby), recordings_(recordings) {}

  // The reply to a request of the routes above; nothing for any other path.
  std::optional<AccountReply> Handle(const AccountRequest& request);
  // Who sends a request with this Cookie header: an account's person, or anonymous.
  Person PersonOf(const std::string& cookie, Transport transport);

 private:
  std::optional<Account> LoggedIn(const AccountRequest& request);
  AccountReply Me(const std::optional<Account>& account);
  AccountReply LoggedInReply(const Account& account, Transport transport);
  AccountReply Results(const Account& account);

  AccountService& accounts_;
  Lobby& lobby_;
  Recordings* recordings_;
};

// Whom the server takes forwarded headers from: the reverse proxy of --trusted-proxy alone
// (its AddressKey; empty: nobody), and whether the page is served over TLS (--tls-proxy).
struct ProxyTrust {
  std::string trustedProxy;
  bool tlsProxy = false;
};

// The transport and the client's address of a request. From the trusted proxy, its
// X-Forwarded-Proto (https: TLS) and X-Forwarded-For (its last address, the one the proxy
// saw) are taken; from anyone else they are ignored, loopback included. --tls-proxy says TLS
// whatever the headers say.
struct ClientOf {
  Transport transport = Transport::Plain;
  std::string address;
};
ClientOf ClientOfRequest(const std::string& peer, std::optional<std::string> forwardedProto,
                         std::optional<std::string> forwardedFor, const ProxyTrust& trust);

}  // namespace vondalix::server
