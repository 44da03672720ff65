// Accounts at the real server on loopback: registering and logging in from the page, the
// session's cookie carried to the tables' sockets, the lobby's list of open tables to join and
// watch, the caps of an account, and a finished game on the person's own page.

#include <signal.h>

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/scratch_dir.h"
#include "server/server_support.h"

namespace vondalix::server::testing {
namespace {

namespace json = boost::json;

json::object Json(const HttpReply& reply) { return json::parse(reply.body).as_object(); }
std::string Text(const json::object& object, const char* field) {
  return object.contains(field) ? std::string(object.at(field).as_string()) : std::string();
}

// The "name=value" of the reply's session cookie.
std::string CookieOf(const HttpReply& reply) {
  for (const std::string& cookie : reply.setCookies) return cookie.substr(0, cookie.find(';'));
  return {};
}

std::vector<std::pair<std::string, std::string>> With(const std::string& cookie) {
  if (cookie.empty()) return {};
  return {{"Cookie", cookie}};
}

std::string Register(unsigned short port, const std::string& user, const std::string& name) {
  const HttpReply made = HttpRequest(
      port, "POST", "/api/register",
      json::serialize(json::object{{"user", user}, {"password", "correct horse"}, {"name", name}}));
  EXPECT_EQ(made.status, 200) << made.body;
  return CookieOf(made);
}

std::vector<LinkInfo> Host(unsigned short port, const std::string& cookie, const char* visibility) {
  const HttpReply hosted =
      HttpRequest(port, "POST", "/api/host",
                  json::serialize(json::object{{"visibility", visibility}}), With(cookie));
  EXPECT_EQ(hosted.status, 200) << hosted.body;
  std::vector<LinkInfo> links;
  if (hosted.status != 200) return links;
  const json::object answer = Json(hosted);
  for (const json::value& entry : answer.at("links").as_array()) {
    const json::object& link = entry.as_object();
    links.push_back({Text(link, "label"), Text(link, "token"), Text(link, "code"), ""});
  }
  return links;
}

json::array Listed(unsigned short port, const std::string& cookie) {
  const json::object answer = Json(HttpRequest(port, "GET", "/api/lobby", "", With(cookie)));
  return answer.at("tables").as_array();
}

// Ann (the host, as "Annie") and Bob (seat 2, "Bobby") play a two-seat game, each name taken
// as the table offers it, until the table ends or `stop` holds at a prompt (true: it stopped).
bool PlayTwoSeats(
    TableClient& host, TableClient& seat,
    const std::function<bool(const std::string& who, const std::string& verb)>& stop) {
  std::map<std::string, TableClient*> people = {
      {"the host", &host}, {"Annie", &host}, {"seat 2", &seat}, {"Bobby", &seat}};
  int handled = 0;
  for (int step = 0; step < 3000; ++step) {
    EXPECT_TRUE(host.WaitFor([&](const TableClient::State& s) {
      return !s.endWhy.empty() || (s.statuses > handled && Whose(s.status));
    }));
    const TableClient::State seen = host.Snapshot();
    if (!seen.endWhy.empty()) return false;
    handled = seen.statuses;
    const auto [who, verb] = *Whose(seen.status);
    if (stop && stop(who, verb)) return true;
    if (!people.contains(who)) {
      ADD_FAILURE() << "nobody plays " << who;
      return false;
    }
    TableClient& client = *people[who];
    // The accounts' names are offered at the name question: Enter takes them.
    const std::optional<std::string> keys = PlainAnswer({}, who, verb, seen);
    if (!keys) {
      ADD_FAILURE() << "no answer for the prompt: " << who << " to " << verb;
      return false;
    }
    client.Type(*keys);
  }
  ADD_FAILURE() << "the game did not end";
  return false;
}

TEST(AccountsServerTest, ThePagesSessionIsAnHttpOnlyCookieThatLogsOut) {
  ServerProcess server;
  const HttpReply made = HttpRequest(server.port(), "POST", "/api/register",
                                     R"({"user":"ann","password":"correct horse","name":"Ann"})");
  ASSERT_EQ(made.status, 200) << made.body;
  ASSERT_EQ(made.setCookies.size(), 1u);
  EXPECT_NE(made.setCookies[0].find("; HttpOnly"), std::string::npos);
  EXPECT_NE(made.setCookies[0].find("; SameSite=Strict"), std::string::npos);
  const std::string cookie = CookieOf(made);
  EXPECT_EQ(Text(Json(HttpRequest(server.port(), "GET", "/api/me", "", With(cookie))), "user"),
            "ann");
  ASSERT_EQ(HttpRequest(server.port(), "POST", "/api/logout", "", With(cookie)).status, 200);
  EXPECT_EQ(Text(Json(HttpRequest(server.port(), "GET", "/api/me", "", With(cookie))), "user"), "");
  const HttpReply wrong =
      HttpRequest(server.port(), "POST", "/api/login", R"({"user":"ann","password":"not it"})");
  EXPECT_EQ(wrong.status, 403);
  const HttpReply in = HttpRequest(server.port(), "POST", "/api/login",
                                   R"({"user":"ann","password":"correct horse"})");
  ASSERT_EQ(in.status, 200);
  EXPECT_EQ(
      Text(Json(HttpRequest(server.port(), "GET", "/api/me", "", With(CookieOf(in)))), "name"),
      "Ann");
}

// The session cookie is of the https kind only when the page is https: said by the trusted
// proxy's X-Forwarded-Proto, never by a client's own header, not even from loopback.
TEST(AccountsServerTest, OnlyTheTrustedProxyMakesTheCookieSecure) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* origin;  // the page's scheme the request names
    int status;
    bool secure;
  };
  const Case cases[] = {
      {"a forged X-Forwarded-Proto from a loopback client", {}, "http", 200, false},
      {"a forged one with the https origin to match", {}, "https", 403, false},
      {"the trusted proxy's", {"--trusted-proxy", "127.0.0.1"}, "https", 200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerProcess server(c.options);
    const HttpReply made = HttpRequest(
        server.port(), "POST", "/api/register",
        R"({"user":"ann","password":"correct horse","name":"Ann"})",
        {{"X-Forwarded-Proto", "https"},
         {"Origin", std::string(c.origin) + "://127.0.0.1:" + std::to_string(server.port())}});
    ASSERT_EQ(made.status, c.status) << made.body;
    if (made.status != 200) continue;
    ASSERT_FALSE(made.setCookies.empty());
    EXPECT_EQ(made.setCookies[0].rfind("__Host-vondalix_session=", 0) == 0, c.secure)
        << made.setCookies[0];
    EXPECT_EQ(made.setCookies[0].find("; Secure") != std::string::npos, c.secure)
        << made.setCookies[0];
    // The kind of cookie it was given is the one it is known by.
    const std::string cookie = CookieOf(made);
    const HttpReply me =
        HttpRequest(server.port(), "GET", "/api/me", "",
                    {{"Cookie", cookie}, {"X-Forwarded-Proto", c.secure ? "https" : "http"}});
    EXPECT_EQ(Text(Json(me), "user"), "ann");
  }
}

TEST(AccountsServerTest, OtherSitesAndOversizeRequestsAreRefusedWithAMessage) {
  ServerProcess server;
  const HttpReply elsewhere =
      HttpRequest(server.port(), "POST", "/api/host", "", {{"Origin", "http://evil.example"}});
  EXPECT_EQ(elsewhere.status, 403);
  EXPECT_NE(Text(Json(elsewhere), "text").find("this server's own page"), std::string::npos);
  // A table's socket opened by another site's page.
  const std::vector<LinkInfo> links = HostTable(server.port());
  const HttpReply socket = HttpRequest(server.port(), "GET", "/ws?table=" + links[0].token, "",
                                       {{"Origin", "http://evil.example"},
                                        {"Connection", "Upgrade"},
                                        {"Upgrade", "websocket"},
                                        {"Sec-WebSocket-Version", "13"},
                                        {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}});
  EXPECT_EQ(socket.status, 403);
  const HttpReply huge = HttpRequest(server.port(), "POST", "/api/register",
                                     R"({"user":"bob","name":")" + std::string(20000, 'x') + "\"}");
  EXPECT_EQ(huge.status, 413);
  // Refused before its path is read: told in plain text.
  EXPECT_EQ(huge.body, "Request too large (16384 bytes at most).\n");
  const HttpReply cookies =
      HttpRequest(server.port(), "GET", "/api/me", "",
                  {{"Cookie", "vondalix_session=" + std::string(20000, 'c')}});
  EXPECT_EQ(cookies.status, 413);
  EXPECT_EQ(cookies.body, "Request too large (16384 bytes at most).\n");
}

TEST(AccountsServerTest, TheLobbyListsOpenTablesToJoinAndWatch) {
  ServerProcess server;
  const std::string ann = Register(server.port(), "ann", "Ann");
  const std::string bob = Register(server.port(), "bob", "Bob");
  const std::vector<LinkInfo> open = Host(server.port(), ann, "public");
  const std::vector<LinkInfo> closed = Host(server.port(), ann, "private");
  ASSERT_FALSE(open.empty());
  ASSERT_FALSE(closed.empty());
  TableClient host(server.port(), LinkOf(open, "Host").token, ann);
  // A place's first status line follows the table's taking it in, and so its listing.
  ASSERT_TRUE(host.WaitFor([](const auto& s) { return s.statuses > 0; }));

  // Bob sees the open table alone, with a seat and a view to take; Ann sees her own too.
  const json::array forBob = Listed(server.port(), bob);
  ASSERT_EQ(forBob.size(), 1u);
  const json::object table = forBob[0].as_object();
  EXPECT_EQ(Text(table, "visibility"), "public");
  EXPECT_EQ(Text(table, "host"), "Ann");      // the account's name, until the game has one
  EXPECT_EQ(table.at("free").as_int64(), 5);  // seats 2 to 6, until the host chooses
  EXPECT_FALSE(table.at("mine").as_bool());
  EXPECT_EQ(Text(table, "join"), LinkOf(open, "Seat 2").token);
  EXPECT_EQ(Text(table, "watch"), LinkOf(open, "Watch").token);
  EXPECT_EQ(Listed(server.port(), "").size(), 1u);
  const json::array forAnn = Listed(server.port(), ann);
  ASSERT_EQ(forAnn.size(), 2u);
  int mine = 0;
  for (const json::value& entry : forAnn) mine += entry.as_object().at("mine").as_bool();
  EXPECT_EQ(mine, 2);

  // From the list: Bob joins at the seat it gave, and an anonymous person watches.
  TableClient seat(server.port(), Text(table, "join"), bob);
  TableClient watcher(server.port(), Text(table, "watch"));
  ASSERT_TRUE(seat.WaitFor([](const auto& s) { return s.place == "seat" && s.statuses > 0; }));
  ASSERT_TRUE(
      watcher.WaitFor([](const auto& s) { return s.place == "watcher" && s.statuses > 0; }));
  const json::object after = Listed(server.port(), bob)[0].as_object();
  EXPECT_EQ(after.at("watchers").as_int64(), 1);
  EXPECT_EQ(after.at("free").as_int64(), 4);
  ASSERT_EQ(after.at("seated").as_array().size(), 2u);
  EXPECT_EQ(after.at("seated").as_array()[0].as_string(), "Ann");
  EXPECT_EQ(after.at("seated").as_array()[1].as_string(), "Bob");
  // The next one from the list is given the next free seat.
  EXPECT_EQ(Text(after, "join"), LinkOf(open, "Seat 3").token);
}

TEST(AccountsServerTest, ALoggedInPersonTakesOneSeatOfATable) {
  ServerProcess server;
  const std::string ann = Register(server.port(), "ann", "Ann");
  const std::vector<LinkInfo> links = Host(server.port(), ann, "private");
  TableClient host(server.port(), LinkOf(links, "Host").token, ann);
  ASSERT_TRUE(host.WaitFor([](const auto& s) { return s.place == "host"; }));
  TableClient second(server.port(), LinkOf(links, "Seat 2").token, ann);
  ASSERT_TRUE(second.WaitFor([](const auto& s) { return s.closed; }));
  ASSERT_FALSE(second.Snapshot().errors.empty());
  EXPECT_EQ(second.Snapshot().errors.back(),
            "You already hold a seat at this table (1 for each person).");
  // Her host place is hers again from another page, and an anonymous person takes the seat.
  TableClient again(server.port(), LinkOf(links, "Host").token, ann);
  ASSERT_TRUE(again.WaitFor([](const auto& s) { return s.place == "host"; }));
  TableClient anonymous(server.port(), LinkOf(links, "Seat 2").token);
  ASSERT_TRUE(anonymous.WaitFor([](const auto& s) { return s.place == "seat"; }));
}

TEST(AccountsServerTest, TablesPerAccountAreCappedByTheirOption) {
  ServerProcess server({"--max-tables-per-account", "1"});
  const std::string ann = Register(server.port(), "ann", "Ann");
  ASSERT_FALSE(Host(server.port(), ann, "public").empty());
  const HttpReply refused = HttpRequest(server.port(), "POST", "/api/host", "", With(ann));
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(Text(Json(refused), "text"),
            "You have 1 tables open, the most allowed; end one first.");
  // Anonymous hosting stays as it was.
  EXPECT_EQ(HostTable(server.port()).size(), 7u);
}

TEST(AccountsServerTest, AFinishedGameIsOnEachPlayersOwnPageUnderTheirNames) {
  ServerProcess server;
  const std::string ann = Register(server.port(), "ann", "Annie");
  const std::string bob = Register(server.port(), "bob", "Bobby");
  const std::vector<LinkInfo> links = Host(server.port(), ann, "public");
  TableClient host(server.port(), LinkOf(links, "Host").token, ann);
  TableClient seat(server.port(), LinkOf(links, "Seat 2").token, bob);
  EXPECT_FALSE(PlayTwoSeats(host, seat, {}));
  ASSERT_TRUE(host.WaitFor([](const auto& s) { return !s.endWhy.empty(); }));
  for (const std::string& cookie : {ann, bob}) {
    const json::object answer =
        Json(HttpRequest(server.port(), "GET", "/api/results", "", With(cookie)));
    const json::array& results = answer.at("results").as_array();
    ASSERT_EQ(results.size(), 1u);
    const json::object& game = results[0].as_object();
    EXPECT_FALSE(Text(game, "game").empty());
    const json::array& seats = game.at("seats").as_array();
    ASSERT_EQ(seats.size(), 2u);
    EXPECT_EQ(Text(seats[0].as_object(), "name"), "Annie");
    EXPECT_EQ(Text(seats[1].as_object(), "name"), "Bobby");
    EXPECT_EQ(seats[0].as_object().at("mine").as_bool(), cookie == ann);
    EXPECT_EQ(seats[1].as_object().at("mine").as_bool(), cookie == bob);
  }
  // A finished table leaves the lobby.
  EXPECT_TRUE(Listed(server.port(), "").empty());
}

// Ann hosts and Bob sits at her table; Cy is an account of neither. Each of them, anyone, and
// the host's and the watchers' links against the recording listed and private: whether the
// list names it, and each download's status. Only Ann may switch it, from the page.
TEST(AccountsServerTest, AGamesRecordingIsItsHostsToKeepPrivateAndOnItsPlayersOwnPages) {
  ServerProcess server;
  const std::string ann = Register(server.port(), "ann", "Annie");
  const std::string bob = Register(server.port(), "bob", "Bobby");
  const std::string cy = Register(server.port(), "cy", "Cy");
  const std::vector<LinkInfo> links = Host(server.port(), ann, "public");
  const std::string hostToken = LinkOf(links, "Host").token;
  {
    TableClient host(server.port(), hostToken, ann);
    TableClient seat(server.port(), LinkOf(links, "Seat 2").token, bob);
    EXPECT_FALSE(PlayTwoSeats(host, seat, {}));
    ASSERT_TRUE(host.WaitFor([](const auto& s) { return !s.endWhy.empty(); }));
  }
  // Each player's own page links the game to its recording; only the host's is "mine".
  std::string id;
  for (const std::string& cookie : {ann, bob, cy}) {
    const json::object answer =
        Json(HttpRequest(server.port(), "GET", "/api/results", "", With(cookie)));
    const json::array& results = answer.at("results").as_array();
    EXPECT_TRUE(answer.at("recordings").as_array().empty()) << "every game here has its result";
    if (cookie == cy) {
      EXPECT_TRUE(results.empty());
      continue;
    }
    ASSERT_EQ(results.size(), 1u);
    const json::object& recording = results[0].as_object().at("recording").as_object();
    if (id.empty()) id = Text(recording, "id");
    EXPECT_EQ(Text(recording, "id"), id);
    EXPECT_FALSE(recording.at("private").as_bool());
    EXPECT_EQ(recording.at("mine").as_bool(), cookie == ann);
    EXPECT_EQ(Text(recording, "title"), "Annie and Bobby");
  }
  ASSERT_EQ(id.size(), 16u);

  const auto switchTo = [&](const std::string& cookie, bool isPrivate,
                            std::vector<std::pair<std::string, std::string>> headers = {}) {
    if (!cookie.empty()) headers.emplace_back("Cookie", cookie);
    return HttpRequest(server.port(), "POST",
                       "/api/recordings/private?id=" + id + "&private=" + (isPrivate ? "1" : "0"),
                       "", headers);
  };
  struct Viewer {
    const char* label;
    std::string cookie;
    std::string token;
    bool seesPrivate;
  };
  const Viewer viewers[] = {
      {"the host's account", ann, "", true},
      {"a seated account", bob, "", true},
      {"another account", cy, "", false},
      {"anyone", "", "", false},
      {"the host's link", "", hostToken, true},
      {"the watchers' link", "", LinkOf(links, "Watch").token, false},
      {"another account with the host's link", cy, hostToken, true},
  };
  for (const bool isPrivate : {false, true}) {
    ASSERT_EQ(switchTo(ann, isPrivate).status, 200);
    for (const Viewer& viewer : viewers) {
      SCOPED_TRACE(std::string(viewer.label) + (isPrivate ? ", private" : ", listed"));
      const bool sees = !isPrivate || viewer.seesPrivate;
      const std::string query = viewer.token.empty() ? "" : "?token=" + viewer.token;
      const HttpReply listed =
          HttpRequest(server.port(), "GET", "/api/recordings" + query, "", With(viewer.cookie));
      ASSERT_EQ(listed.status, 200);
      EXPECT_EQ(listed.body.find(id) != std::string::npos, sees) << listed.body;
      for (const char* kind : {".cast", ".replay"}) {
        std::string target = "/recordings/" + id;
        target.append(kind).append(query);
        const HttpReply file = HttpRequest(server.port(), "GET", target, "", With(viewer.cookie));
        EXPECT_EQ(file.status, sees ? 200 : 404) << kind;
        EXPECT_EQ(file.body.find("Annie") != std::string::npos, sees) << kind;
      }
    }
  }
  // It is private now. Who may switch it back: the host's account from the page, and no one
  // else; one who may not see it is told it is not there.
  struct Switch {
    const char* label;
    std::string cookie;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
  };
  const Switch switches[] = {
      {"a seated account", bob, {}, 403},
      {"another account", cy, {}, 404},
      {"anyone", "", {}, 404},
      {"the host's account from another site", ann, {{"Origin", "http://evil.example"}}, 403},
      {"the host's account without an Origin", ann, {{"Origin", ""}}, 403},
  };
  for (const Switch& refused : switches) {
    SCOPED_TRACE(refused.label);
    EXPECT_EQ(switchTo(refused.cookie, false, refused.headers).status, refused.status);
    EXPECT_EQ(HttpRequest(server.port(), "GET", "/recordings/" + id + ".cast").status, 404)
        << "still private";
  }
  const json::object anns = Json(HttpRequest(server.port(), "GET", "/api/results", "", With(ann)));
  EXPECT_TRUE(anns.at("results")
                  .as_array()[0]
                  .as_object()
                  .at("recording")
                  .as_object()
                  .at("private")
                  .as_bool());
  ASSERT_EQ(switchTo(ann, false).status, 200);
  EXPECT_EQ(HttpRequest(server.port(), "GET", "/recordings/" + id + ".cast").status, 200);
}

TEST(AccountsServerTest, ARestartedTableIsStillItsHostsAndListedAsItWas) {
  e2e::ScratchDir scratch;
  const std::filesystem::path data = scratch.path() / "data";
  std::string ann;
  std::string bob;
  std::string hostToken;
  {
    ServerProcess server({}, &data);
    ann = Register(server.port(), "ann", "Annie");
    bob = Register(server.port(), "bob", "Bobby");
    const std::vector<LinkInfo> links = Host(server.port(), ann, "public");
    hostToken = LinkOf(links, "Host").token;
    TableClient host(server.port(), hostToken, ann);
    TableClient seat(server.port(), LinkOf(links, "Seat 2").token, bob);
    ASSERT_TRUE(PlayTwoSeats(host, seat, [](const std::string& who, const std::string& verb) {
      return who == "Bobby" && verb == "roll";
    }));
    EXPECT_EQ(server.Stop(SIGTERM), 0);
  }
  ServerProcess server({"--max-tables-per-account", "1"}, &data);
  // Ann's host link, in her name, offers the saved game again.
  TableClient host(server.port(), hostToken, ann);
  ASSERT_TRUE(host.WaitFor([](const auto& s) { return s.place == "host"; }));
  const json::array forBob = Listed(server.port(), bob);
  ASSERT_EQ(forBob.size(), 1u);
  EXPECT_EQ(Text(forBob[0].as_object(), "visibility"), "public");
  EXPECT_TRUE(Listed(server.port(), ann)[0].as_object().at("mine").as_bool());
  // It counts among her tables.
  EXPECT_EQ(HttpRequest(server.port(), "POST", "/api/host", "", With(ann)).status, 429);
}

}  // namespace
}  // namespace vondalix::server::testing
