// The page's account routes: the session cookie, the Origin check of every POST, hosting and
// the lobby for the person logged in, SSH keys and a person's own results.

#include "server/web_accounts.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "server/accounts/public_key_text.h"
#include "server/accounts_support.h"
#include "server/db/result_store.h"
#include "server/limits/address_limits.h"

namespace vondalix::server::testing {
namespace {

namespace json = boost::json;

json::object Json(const AccountReply& reply) { return json::parse(reply.body).as_object(); }
std::string Text(const json::value& value) { return std::string(value.as_string()); }

// An ed25519 key line with the given 32 key bytes.
std::string KeyLine(unsigned char fill, const std::string& comment) {
  std::string blob =
      std::string("\0\0\0\x0bssh-ed25519\0\0\0\x20", 19) + std::string(32, static_cast<char>(fill));
  std::string text(sodium_base64_ENCODED_LEN(blob.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(blob.data()),
                    blob.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.find('\0'));
  return "ssh-ed25519 " + text + (comment.empty() ? "" : " " + comment);
}

std::optional<PublicKey> ParsedKey(const std::string& line) {
  std::string error;
  return ParsePublicKeyLine(line, error);
}

TEST(WebAccountsTest, RegisteringLogsInWithAnHttpOnlyStrictCookie) {
  AccountsRig rig;
  const AccountReply made =
      rig.Post("/api/register", R"({"user":"Ann","password":"correct horse","name":"Ann"})");
  ASSERT_EQ(made.status, 200) << made.body;
  ASSERT_EQ(made.setCookies.size(), 1u);
  const std::string& cookie = made.setCookies[0];
  EXPECT_EQ(cookie.rfind("vondalix_session=", 0), 0u) << cookie;
  for (const char* attribute : {"; HttpOnly", "; SameSite=Strict", "; Path=/", "; Max-Age="})
    EXPECT_NE(cookie.find(attribute), std::string::npos) << attribute;
  EXPECT_EQ(cookie.find("Secure"), std::string::npos) << "plain HTTP cannot keep a Secure cookie";
  EXPECT_EQ(Text(Json(made).at("user")), "ann");

  const json::object me = Json(rig.Get("/api/me", AccountsRig::CookieOf(made)));
  EXPECT_EQ(Text(me.at("user")), "ann");
  EXPECT_EQ(Text(me.at("name")), "Ann");
  // Without the cookie, or with another, nobody.
  EXPECT_FALSE(Json(rig.Get("/api/me")).contains("user"));
  EXPECT_FALSE(Json(rig.Get("/api/me", "vondalix_session=made-up")).contains("user"));

  // Over TLS: the __Host- cookie, Secure; a plain cookie is not read there.
  AccountRequest tls{"POST",
                     "/api/login",
                     R"({"user":"ann","password":"correct horse"})",
                     "",
                     "https://vondalix.example:8080",
                     kHost,
                     Transport::Tls,
                     "192.0.2.7"};
  const AccountReply secure = rig.Send(tls);
  ASSERT_EQ(secure.status, 200) << secure.body;
  EXPECT_EQ(secure.setCookies.at(0).rfind("__Host-vondalix_session=", 0), 0u);
  EXPECT_NE(secure.setCookies.at(0).find("; Secure"), std::string::npos);
  AccountRequest plainCookieOverTls{
      "GET", "/api/me",      "",         AccountsRig::CookieOf(made), std::nullopt,
      kHost, Transport::Tls, "192.0.2.7"};
  EXPECT_FALSE(Json(rig.Send(plainCookieOverTls)).contains("user"));
}

TEST(WebAccountsTest, LoggingOutEndsTheSessionOnTheServerToo) {
  AccountsRig rig;
  const std::string cookie = rig.Registered("ann", "Ann");
  const AccountReply out = rig.Post("/api/logout", "", cookie);
  ASSERT_EQ(out.status, 200);
  ASSERT_EQ(out.setCookies.size(), 1u);
  EXPECT_NE(out.setCookies[0].find("Max-Age=0"), std::string::npos) << out.setCookies[0];
  // The old cookie, kept by a copy of the browser's, opens nothing any more.
  EXPECT_FALSE(Json(rig.Get("/api/me", cookie)).contains("user"));
  const AccountReply in = rig.Post("/api/login", R"({"user":"ANN","password":"correct horse"})");
  ASSERT_EQ(in.status, 200) << in.body;
  EXPECT_NE(AccountsRig::CookieOf(in), cookie);
  EXPECT_EQ(Text(Json(rig.Get("/api/me", AccountsRig::CookieOf(in))).at("user")), "ann");
}

TEST(WebAccountsTest, APostFromAnotherSitesPageChangesNothing) {
  struct Case {
    const char* path;
    const char* body;
  };
  const Case routes[] = {
      {"/api/register", R"({"user":"eve","password":"correct horse","name":"Eve"})"},
      {"/api/login", R"({"user":"ann","password":"correct horse"})"},
      {"/api/logout", ""},
      {"/api/name", R"({"name":"Mallory"})"},
      {"/api/keys", R"({"key":"x"})"},
      {"/api/host", R"({"visibility":"public"})"},
  };
  const std::optional<std::string> origins[] = {std::nullopt,
                                                "null",
                                                "http://evil.example",
                                                "https://vondalix.example:8080",
                                                "http://vondalix.example",
                                                "http://vondalix.example:8080.evil.example"};
  AccountsRig rig;
  const std::string cookie = rig.Registered("ann", "Ann");
  for (const Case& route : routes) {
    for (const std::optional<std::string>& origin : origins) {
      SCOPED_TRACE(std::string(route.path) + " from " + origin.value_or("(none)"));
      const AccountReply reply = rig.Send(
          {"POST", route.path, route.body, cookie, origin, kHost, Transport::Plain, "192.0.2.7"});
      EXPECT_EQ(reply.status, 403);
      EXPECT_TRUE(reply.setCookies.empty());
    }
  }
  EXPECT_TRUE(rig.lobby.hosted.empty());
  EXPECT_EQ(Text(Json(rig.Get("/api/me", cookie)).at("name")), "Ann");
  EXPECT_EQ(rig.Post("/api/login", R"({"user":"eve","password":"correct horse"})").status, 403);
  // A GET changes nothing and needs no Origin; a POST route is not read by a GET.
  EXPECT_EQ(rig.Get("/api/logout", cookie).status, 405);
  EXPECT_EQ(rig.Get("/api/lobby", cookie).status, 200);
}

TEST(WebAccountsTest, HostingAndTheLobbyAreThePersonsLoggedIn) {
  AccountsRig rig;
  const std::string cookie = rig.Registered("ann", "Ann");
  ASSERT_EQ(rig.Post("/api/host", R"({"visibility":"public"})", cookie).status, 200);
  ASSERT_EQ(rig.Post("/api/host", "").status, 200);
  ASSERT_EQ(rig.lobby.hosted.size(), 2u);
  EXPECT_EQ(rig.lobby.hosted[0].visibility, Visibility::Public);
  EXPECT_EQ(rig.lobby.hosted[0].host.accountId, std::optional<std::int64_t>(1));
  EXPECT_EQ(rig.lobby.hosted[0].host.displayName, "Ann");
  EXPECT_EQ(rig.lobby.hosted[1].visibility, Visibility::Private);
  EXPECT_FALSE(rig.lobby.hosted[1].host.accountId);
  EXPECT_EQ(rig.Post("/api/host", R"({"visibility":"secret"})").status, 400);

  rig.lobby.refusal = "You have 5 tables open, the most allowed; end one first.";
  const AccountReply refused = rig.Post("/api/host", "", cookie);
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(Text(Json(refused).at("text")), rig.lobby.refusal);

  TableListing table;
  table.tableId = "t1";
  table.visibility = Visibility::Public;
  table.hostName = "Ann";
  table.seats = 3;
  table.seated = {"Ann", "Bob"};
  table.seatsFree = 1;
  table.watchers = 4;
  table.joinToken = "seat3token";
  table.watchToken = "watchtoken";
  rig.lobby.tables = {table};
  const json::object listed = Json(rig.Get("/api/lobby", cookie));
  EXPECT_EQ(rig.lobby.listedFor.back(), std::optional<std::int64_t>(1));
  (void)rig.Get("/api/lobby");
  EXPECT_EQ(rig.lobby.listedFor.back(), std::nullopt);
  const json::object& first = listed.at("tables").as_array().at(0).as_object();
  EXPECT_EQ(Text(first.at("host")), "Ann");
  EXPECT_EQ(Text(first.at("visibility")), "public");
  EXPECT_EQ(first.at("seats").as_int64(), 3);
  EXPECT_EQ(first.at("free").as_int64(), 1);
  EXPECT_EQ(first.at("watchers").as_int64(), 4);
  EXPECT_EQ(first.at("seated").as_array().size(), 2u);
  EXPECT_EQ(Text(first.at("join")), "seat3token");
  EXPECT_EQ(Text(first.at("watch")), "watchtoken");
}

TEST(WebAccountsTest, KeysAreAddedAsOneLineOfAPubFileAndRemoved) {
  AccountsRig rig;
  const std::string cookie = rig.Registered("ann", "Ann");
  const std::string key = KeyLine(7, "ann@laptop");
  ASSERT_EQ(rig.Post("/api/keys", json::serialize(json::object{{"key", key}}), "").status, 401);
  const AccountReply added =
      rig.Post("/api/keys", json::serialize(json::object{{"key", key}}), cookie);
  ASSERT_EQ(added.status, 200) << added.body;
  ASSERT_EQ(Json(added).at("keys").as_array().size(), 1u);
  EXPECT_EQ(Text(Json(added).at("keys").as_array()[0]), key);

  struct Refused {
    const char* name;
    std::string line;
  };
  const Refused refused[] = {
      {"a private key's first line", "-----BEGIN OPENSSH PRIVATE KEY-----"},
      {"an unknown type", "ssh-dss AAAAB3NzaC1kc3MAAACBAP"},
      {"not base64", "ssh-ed25519 !!!!"},
      {"a type that is not its key's", "ecdsa-sha2-nistp256 " + KeyLine(1, "").substr(12)},
      {"nothing", ""},
  };
  for (const Refused& row : refused) {
    SCOPED_TRACE(row.name);
    const AccountReply reply =
        rig.Post("/api/keys", json::serialize(json::object{{"key", row.line}}), cookie);
    EXPECT_EQ(reply.status, 400);
    EXPECT_FALSE(Text(Json(reply).at("text")).empty());
  }
  EXPECT_EQ(rig.accounts->Keys(1).size(), 1u);
  ASSERT_TRUE(rig.accounts->KeyLogIn("ann", *ParsedKey(key)));
  EXPECT_FALSE(rig.accounts->KeyLogIn("ann", *ParsedKey(KeyLine(8, ""))));
  EXPECT_EQ(
      rig.Post("/api/keys/remove", json::serialize(json::object{{"key", key}}), cookie).status,
      200);
  EXPECT_TRUE(rig.accounts->Keys(1).empty());
  EXPECT_FALSE(rig.accounts->KeyLogIn("ann", *ParsedKey(key)));
}

TEST(WebAccountsTest, TheOwnPageListsThePersonsGamesWithTheirIds) {
  AccountsRig rig;
  const std::string cookie = rig.Registered("ann", "Ann");
  EXPECT_EQ(rig.Get("/api/results").status, 401);
  OpenedDatabase db = OpenDatabase((rig.folder.path() / "accounts.sqlite3").string(), "");
  ASSERT_TRUE(db.status.ok);
  DatabaseResultStore store(*db.db);
  GameResult game{"table9:1",
                  1'700'000'000'000'000,
                  "table9",
                  "Ann",
                  4,
                  2,
                  {{"Ann", 40, std::int64_t{1}}, {"Dr. No", 0, std::nullopt}}};
  GameResult other{"table8:1",
                   1'700'000'100'000'000,
                   "table8",
                   "Bob",
                   5,
                   2,
                   {{"Bob", 40, std::nullopt}, {"Cy", 0, std::nullopt}}};
  ASSERT_TRUE(store.Enter(game).status.ok);
  ASSERT_TRUE(store.Enter(other).status.ok);
  const json::array results = Json(rig.Get("/api/results", cookie)).at("results").as_array();
  ASSERT_EQ(results.size(), 1u);
  const json::object& row = results[0].as_object();
  EXPECT_EQ(Text(row.at("game")), "table9:1");
  EXPECT_EQ(Text(row.at("winner")), "Ann");
  EXPECT_EQ(row.at("round").as_int64(), 4);
  const json::array& seats = row.at("seats").as_array();
  EXPECT_TRUE(seats[0].as_object().at("mine").as_bool());
  EXPECT_FALSE(seats[1].as_object().at("mine").as_bool());
  EXPECT_EQ(Text(seats[1].as_object().at("name")), "Dr. No");
}

// Forwarded headers count from the --trusted-proxy address alone, loopback or not.
TEST(WebAccountsTest, OnlyTheTrustedProxyTellsTheSchemeAndTheClient) {
  struct Case {
    const char* name;
    std::string peer;
    std::optional<std::string> proto, forwardedFor;
    ProxyTrust trust;
    Transport transport;
    std::string address;
  };
  const Case cases[] = {
      {"direct", "192.0.2.7", std::nullopt, std::nullopt, {}, Transport::Plain, "192.0.2.7"},
      {"a client's own headers are not taken",
       "192.0.2.7",
       "https",
       "198.51.100.1",
       {"127.0.0.1", false},
       Transport::Plain,
       "192.0.2.7"},
      {"a loopback client with no proxy trusted",
       "127.0.0.1",
       "https",
       "203.0.113.5",
       {},
       Transport::Plain,
       "127.0.0.1"},
      {"a loopback client that is not the trusted proxy",
       "127.0.0.1",
       "https",
       "203.0.113.5",
       {"192.0.2.1", false},
       Transport::Plain,
       "127.0.0.1"},
      {"the trusted proxy on loopback",
       "127.0.0.1",
       "https",
       "203.0.113.5",
       {"127.0.0.1", false},
       Transport::Tls,
       "203.0.113.5"},
      {"the trusted proxy over IPv6 loopback, a list",
       "::1",
       "http",
       "10.0.0.1, 203.0.113.9",
       {AddressKey("::1"), false},
       Transport::Plain,
       "203.0.113.9"},
      {"a trusted proxy on another machine",
       "10.0.0.2",
       "https",
       "203.0.113.7",
       {"10.0.0.2", false},
       Transport::Tls,
       "203.0.113.7"},
      {"--tls-proxy",
       "127.0.0.1",
       std::nullopt,
       std::nullopt,
       {"", true},
       Transport::Tls,
       "127.0.0.1"},
      {"--tls-proxy, a forged plain scheme",
       "192.0.2.7",
       "http",
       std::nullopt,
       {"127.0.0.1", true},
       Transport::Tls,
       "192.0.2.7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ClientOf client = ClientOfRequest(c.peer, c.proto, c.forwardedFor, c.trust);
    EXPECT_EQ(client.transport, c.transport);
    EXPECT_EQ(client.address, c.address);
  }
}

}  // namespace
}  // namespace vondalix::server::testing
