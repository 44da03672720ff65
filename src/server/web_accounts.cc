/*
 * Turns one HTTP request into one reply value: the caller does the network's part, such as sending
 * the body, setting the cookies and waiting out a delay. Each request passes the same gates in
 * order (known path, method, origin for a POST, body fields) before its session cookie is looked
 * up and its route runs. Routes that change an account or its keys answer with the same account
 * message as a plain query, so the page can redraw from any of them. The handler keeps no state
 * between requests; accounts, tables and recordings live in the services it was given.
 * ClientOfRequest works out the transport and address that such a request carries, and the
 * transport in turn decides which cookie name is read and written.
 */
#include "server/web_accounts.h"

#include <boost/json.hpp>
#include <map>
#include <set>
#include <string_view>

#include "common/cp437.h"
#include "server/accounts/public_key_text.h"
#include "server/limits/address_limits.h"
#include "server/wire.h"

namespace vondalix::server {
namespace {

namespace json = boost::json;

// Results also compares the list's length with this number to tell whether older results were cut
// off, so the query and that test must use the same value.
constexpr int kResultsListed = 50;

// Account and result names are held in code page 437, while JSON needs UTF-8. The cast matters
// where char is signed: byte 0x81 (ü) would otherwise reach the table as a negative number. It
// comes out as the two bytes C3 BC.
std::string Utf8(std::string_view cp437) {
  std::string text;
  for (char ch : cp437) AppendUtf8(text, Cp437ToUnicode(static_cast<std::uint8_t>(ch)));
  return text;
}

// The braces fill AccountReply in its member order: status, body, setCookies, holdFor. A member
// added or moved there must be matched here.
AccountReply Reply(int status, std::string body) { return {status, std::move(body), {}, 0}; }
AccountReply RefusalReply(int status, const std::string& text) {
  return Reply(status, ErrorMessage(text));
}

// The body's fields, each a string; nothing when the body is not such a JSON object.
std::optional<json::object> Fields(const std::string& body) {
  // No body counts as an object without fields, so a GET, or a logout sent without a body, passes.
  if (body.empty()) return json::object{};
  boost::system::error_code error;
  json::value value = json::parse(body, error);
  if (error || !value.is_object()) return std::nullopt;
  // One field of another kind refuses the whole body: {"user":"a","n":1} gives nothing. Field
  // relies on this when it reads a value as a string.
  for (const auto& field : value.as_object())
    if (!field.value().is_string()) return std::nullopt;
  return value.as_object();
}

// A missing field reads as "", so callers cannot tell it from one sent empty.
std::string Field(const json::object& fields, std::string_view name) {
  const json::value* value = fields.if_contains(name);
  // as_string throws on a value that is not a string, so only objects that came through Fields may
  // be passed in.
  return value != nullptr ? std::string(value->as_string()) : std::string();
}

// The result is a view into the caller's text and must not outlive it.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

const char* VisibilityName(Visibility visibility) {
  return visibility == Visibility::Public ? "public" : "private";
}

}  // namespace

ClientOf ClientOfRequest(const std::string& peer, std::optional<std::string> forwardedProto,
                         std::optional<std::string> forwardedFor, const ProxyTrust& trust) {
  ClientOf client{trust.tlsProxy ? Transport::Tls : Transport::Plain, peer};
  // The peer is compared in its AddressKey form, the form in which the trusted proxy is kept. With
  // no proxy set, the headers are never looked at.
  if (trust.trustedProxy.empty() || AddressKey(peer) != trust.trustedProxy) return client;
  // The header can only raise the transport to TLS; any other value leaves what tlsProxy chose.
  if (forwardedProto && Trim(*forwardedProto) == "https") client.transport = Transport::Tls;
  if (forwardedFor) {
    std::string_view list = *forwardedFor;
    // Entries before the last comma may have been written by the client itself. From "a, b, c"
    // this takes "c"; without a comma the whole text is the entry.
    const std::size_t comma = list.rfind(',');
    const std::string_view last =
        Trim(comma == std::string_view::npos ? list : list.substr(comma + 1));
    // An empty or overlong entry leaves the proxy's own address in place, so such requests share
    // that one address.
    if (!last.empty() && last.size() <= 64) client.address = std::string(last);
  }
  return client;
}

// The cookie's name depends on the transport, so the request must carry the same transport as the
// reply that set the cookie.
std::optional<Account> WebAccounts::LoggedIn(const AccountRequest& request) {
  std::optional<std::string> token =
      CookieValue(request.cookie, SessionCookieName(request.transport));
  if (!token || token->empty()) return std::nullopt;
  return accounts_.SessionAccount(*token);
}

// The same lookup as LoggedIn, for callers that have only the Cookie header. A missing, empty or
// unknown token gives the default, anonymous Person.
Person WebAccounts::PersonOf(const std::string& cookie, Transport transport) {
  std::optional<std::string> token = CookieValue(cookie, SessionCookieName(transport));
  if (!token || token->empty()) return {};
  std::optional<Account> account = accounts_.SessionAccount(*token);
  if (!account) return {};
  return {account->id, account->displayName};
}

// The names come from the account passed in, but the keys are read anew, so a caller that has just
// changed the name must pass the changed account.
AccountReply WebAccounts::Me(const std::optional<Account>& account) {
  json::object me{{"t", "me"}};
  if (account) {
    me["user"] = account->userName;
    me["name"] = Utf8(account->displayName);
    json::array keys;
    for (const PublicKey& key : accounts_.Keys(account->id))
      keys.push_back(json::string(PublicKeyLine(key)));
    me["keys"] = std::move(keys);
  }
  return Reply(200, json::serialize(me));
}

// The session is started first, as its token goes into the cookie. If that fails, no cookie is
// set; after a registration the account exists all the same.
AccountReply WebAccounts::LoggedInReply(const Account& account, Transport transport) {
  std::optional<std::string> token = accounts_.StartSession(account.id);
  if (!token) return RefusalReply(503, "Logins are not available just now: try again later.");
  AccountReply reply = Me(account);
  reply.setCookies.push_back(SessionCookie(*token, transport, kSessionSeconds));
  return reply;
}

std::optional<AccountReply> WebAccounts::Handle(const AccountRequest& request) {
  // Without a '?' find gives npos and substr keeps the whole target; "/api/me?x=1" becomes
  // "/api/me".
  const std::string path = request.target.substr(0, request.target.find('?'));
  static constexpr std::string_view kPosts[] = {"/api/register", "/api/login", "/api/logout",
                                                "/api/name",     "/api/keys",  "/api/keys/remove",
                                                "/api/host"};
  static constexpr std::string_view kGets[] = {"/api/me", "/api/lobby", "/api/results"};
  bool post = false;
  bool get = false;
  // Paths must match exactly. A new route needs an entry in one of these lists as well as its
  // branch below, or its requests end at the return of nothing.
  for (std::string_view route : kPosts) post = post || path == route;
  for (std::string_view route : kGets) get = get || path == route;
  if (!post && !get) return std::nullopt;
  if (post && request.method != "POST") return RefusalReply(405, "This is done by a POST request.");
  if (get && request.method != "GET" && request.method != "HEAD")
    return RefusalReply(405, "This is read by a GET request.");
  // This stands before the body is parsed and before any service is called, so a refused POST
  // changes nothing.
  if (post && !OriginAllowed(request.origin, request.host, request.transport))
    return RefusalReply(403, "Refused: this request did not come from this server's own page.");
  std::optional<json::object> fields = Fields(request.body);
  if (!fields) return RefusalReply(400, "The request is not a JSON object of text fields.");

  std::optional<Account> account = LoggedIn(request);
  if (path == "/api/me") return Me(account);
  if (path == "/api/register") {
    AccountResult made = accounts_.Register(request.address, Field(*fields, "user"),
                                            Field(*fields, "password"), Field(*fields, "name"));
    // Each kind of failure has its own status: 503 for the database, 429 for a refusal, 409 for a
    // name taken, 400 for the rest.
    if (made.error == AccountError::Database) return RefusalReply(503, made.message);
    if (made.error == AccountError::Refused) return RefusalReply(429, made.message);
    if (made.error != AccountError::None)
      return RefusalReply(made.error == AccountError::Taken ? 409 : 400, made.message);
    return LoggedInReply(*made.account, request.transport);
  }
  if (path == "/api/login") {
    LoginReport report =
        accounts_.LogIn(request.address, Field(*fields, "user"), Field(*fields, "password"));
    switch (report.outcome) {
      case LoginOutcome::LoggedIn:
        return LoggedInReply(*report.account, request.transport);
      case LoginOutcome::Wrong: {
        AccountReply reply = RefusalReply(403, report.message);
        // The delay is only noted here; the caller must hold the answer back, so this thread does
        // not sleep.
        reply.holdFor = report.answerAfter;
        return reply;
      }
      case LoginOutcome::Refused:
        return RefusalReply(429, report.message);
      case LoginOutcome::Unavailable:
        return RefusalReply(503, report.message);
    }
  }
  if (path == "/api/logout") {
    // The session is ended on the server as well as in the browser. Without a cookie the reply is
    // the same, and the browser is still told to drop it.
    if (std::optional<std::string> token =
            CookieValue(request.cookie, SessionCookieName(request.transport)))
      accounts_.EndSession(*token);
    AccountReply reply = Reply(200, json::serialize(json::object{{"t", "me"}}));
    reply.setCookies.push_back(EndedSessionCookie(request.transport));
    return reply;
  }
  if (path == "/api/lobby") {
    json::array tables;
    for (const TableListing& table :
         lobby_.ListTables(account ? std::optional(account->id) : std::nullopt)) {
      json::array seated;
      // These names go out unconverted, unlike those passed through Utf8, so the lobby must supply
      // them as UTF-8.
      for (const std::string& name : table.seated) seated.push_back(json::string(name));
      tables.push_back(json::object{{"id", table.tableId},
                                    {"visibility", VisibilityName(table.visibility)},
                                    {"host", table.hostName},
                                    {"seats", table.seats},
                                    {"seated", std::move(seated)},
                                    {"free", table.seatsFree},
                                    {"watchers", table.watchers},
                                    {"mine", table.mine},
                                    {"join", table.joinToken},
                                    {"watch", table.watchToken},
                                    {"server", table.elsewhere},
                                    {"resumable", table.resumable}});
    }
    return Reply(200, json::serialize(json::object{{"t", "lobby"}, {"tables", std::move(tables)}}));
  }
  if (path == "/api/host") {
    // A visibility left out or empty makes a private table; a word other than the two is refused
    // rather than guessed at.
    const std::string visibility = Field(*fields, "visibility");
    if (!visibility.empty() && visibility != "public" && visibility != "private")
      return RefusalReply(400, "A table is public or private.");
    HostRequest host;
    host.visibility = visibility == "public" ? Visibility::Public : Visibility::Private;
    // Hosting needs no login: without an account the host stays the default Person.
    if (account) host.host = {account->id, account->displayName};
    HostedTable hosted = lobby_.HostTable(host);
    if (!hosted.refused.empty()) return RefusalReply(429, hosted.refused);
    return Reply(200, LinksMessage(hosted.links));
  }
  // The rest is a logged-in person's own.
  if (!account) return RefusalReply(401, "Log in first.");
  if (path == "/api/name") {
    AccountResult renamed = accounts_.Rename(account->id, Field(*fields, "name"));
    if (renamed.error != AccountError::None)
      return RefusalReply(renamed.error == AccountError::Database ? 503 : 400, renamed.message);
    // The account read at the top still holds the old name, so the renamed one is shown.
    return Me(renamed.account);
  }
  if (path == "/api/keys") {
    KeyAdded added = accounts_.AddKey(account->id, Field(*fields, "key"));
    if (!added.ok) return RefusalReply(400, added.message);
    // The older account value serves here, since Me reads the keys again.
    return Me(account);
  }
  if (path == "/api/keys/remove") {
    accounts_.RemoveKey(account->id, Field(*fields, "key"));
    return Me(account);
  }
  return Results(*account);  // "/api/results"
}

AccountReply WebAccounts::Results(const Account& account) {
  ResultList list = accounts_.Results(account.id, kResultsListed);
  if (!list.status.ok) return RefusalReply(503, "Results are not available just now.");
  // The recordings of the account's games, by their table.
  std::map<std::string, RecordingInfo> byTable;
  std::vector<RecordingInfo> involving;
  if (recordings_ != nullptr) involving = recordings_->Involving(account.id);
  // emplace keeps the first recording met for a table and ignores later ones. Those without a
  // table cannot be matched to a result.
  for (const RecordingInfo& info : involving)
    if (!info.tableId.empty()) byTable.emplace(info.tableId, info);
  const auto recordingOf = [&account](const RecordingInfo& info) {
    return json::object{
        {"id", info.id},       {"started", info.started},   {"rounds", info.rounds},
        {"title", info.title}, {"private", info.isPrivate}, {"mine", info.owner == account.id}};
  };
  std::set<std::string> resultTables;
  json::array results;
  for (const GameResult& result : list.results) {
    json::array seats;
    for (const SeatResult& seat : result.seats) {
      seats.push_back(json::object{{"name", Utf8(seat.name)},
                                   {"money", seat.money},
                                   {"mine", seat.accountId == account.id}});
    }
    json::object entry{{"game", result.key},
                       {"finishedAt", result.finishedAt},
                       {"round", result.round},
                       {"players", result.playerCount},
                       {"winner", Utf8(result.winnerName)},
                       {"seats", std::move(seats)}};
    // Noted whether or not a recording was found, so that the loop below can tell finished games
    // from unfinished ones.
    resultTables.insert(result.tableId);
    if (auto found = byTable.find(result.tableId); found != byTable.end())
      entry["recording"] = recordingOf(found->second);
    results.push_back(std::move(entry));
  }
  // A game with no result: saved and not finished. Where the results listed are cut short,
  // only those since the oldest of them, whose results would have been listed.
  const std::int64_t since = list.results.size() >= static_cast<std::size_t>(kResultsListed)
                                 ? list.results.back().finishedAt / 1'000'000
                                 : 0;
  json::array unfinished;
  for (const RecordingInfo& info : involving) {
    // finishedAt is in microseconds and started in seconds, hence the division above. With 50
    // results, the oldest finished at 1,700,000,000,000,000, a recording started at 1,699,999,999
    // is left out, as its result may be among those cut off. With 49 results the bound is 0.
    if (resultTables.contains(info.tableId) || info.started < since) continue;
    unfinished.push_back(recordingOf(info));
  }
  return Reply(200, json::serialize(json::object{{"t", "results"},
                                                 {"results", std::move(results)},
                                                 {"recordings", std::move(unfinished)}}));
}

}  // namespace vondalix::server
