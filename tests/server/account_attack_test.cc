// Attacks on the accounts, as a table of cases, each with what must happen: guessed passwords
// are slowed and then refused for a while, per account and per address; names with quotes,
// SQL and HTML are stored as they are, by prepared statements, and sent as JSON text; oversize
// names and requests are refused with a clear message.

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <functional>

#include "server/accounts_support.h"

namespace vondalix::server::testing {
namespace {

namespace json = boost::json;

// A missing field gives an empty text, which then fails the comparison as a wrong message would. A
// body that is no JSON object, or a field that is no string, throws instead and fails the test
// there.
std::string Text(const AccountReply& reply, const char* field = "text") {
  const json::object object = json::parse(reply.body).as_object();
  return object.contains(field) ? std::string(object.at(field).as_string()) : std::string();
}

// The serializer escapes quotes, backslashes and control characters, so a hostile name reaches the
// server as the same characters and not as broken JSON.
std::string Login(const std::string& user, const std::string& password) {
  return json::serialize(json::object{{"user", user}, {"password", password}});
}

std::string Registration(const std::string& user, const std::string& password,
                         const std::string& name) {
  return json::serialize(json::object{{"user", user}, {"password", password}, {"name", name}});
}

struct Attack {
  const char* name;
  std::function<void(AccountsRig&)> run;  // the attack and what must happen, on a fresh rig
};

// The statuses divide the same way in each case: 403 for a wrong name or password, 429 when the
// tries are used up, 400 for a field or request that is not accepted, 200 when it worked.
const Attack kAttacks[] = {
    {"wrong passwords are answered later each time, then the account is refused",
     [](AccountsRig& rig) {
       rig.Registered("ann", "Ann");
       // In seconds; the check below multiplies by kSecond. The hold doubles with each wrong guess
       // and stops at 8, so the fifth is 8 and not 16.
       const Micros holds[] = {1, 2, 4, 8, 8};
       for (Micros hold : holds) {
         const AccountReply wrong = rig.Post("/api/login", Login("ann", "guess"));
         EXPECT_EQ(wrong.status, 403);
         EXPECT_EQ(wrong.holdFor, hold * kSecond);
         EXPECT_EQ(Text(wrong), "Wrong user name or password.");
         // A cookie would be a session handed out for a wrong guess.
         EXPECT_TRUE(wrong.setCookies.empty());
       }
       // Out of tries: even the right password is refused, and says until when.
       const AccountReply refused = rig.Post("/api/login", Login("ann", "correct horse"));
       EXPECT_EQ(refused.status, 429);
       EXPECT_EQ(Text(refused),
                 "Too many wrong passwords for this account; try again in 5 minutes.");
       EXPECT_TRUE(refused.setCookies.empty());
       // From another address too: the account is guarded, not the address.
       EXPECT_EQ(rig.Post("/api/login", Login("ann", "correct horse"), "", "198.51.100.3").status,
                 429);
       // 300 seconds are the 5 minutes of the message, so the account must open at the moment
       // promised and not later.
       rig.clock.now += 300 * kSecond;
       EXPECT_EQ(rig.Post("/api/login", Login("ann", "correct horse")).status, 200);
     }},
    {"an unknown name is guarded as a known one",
     [](AccountsRig& rig) {
       // Five guesses use up the tries and the sixth is refused, as for ann above. A different
       // answer would tell a guesser which names exist.
       for (int i = 0; i < 5; ++i) (void)rig.Post("/api/login", Login("nobody", "guess"));
       EXPECT_EQ(rig.Post("/api/login", Login("nobody", "guess")).status, 429);
     }},
    {"one address trying many accounts is refused after its burst",
     [](AccountsRig& rig) {
       rig.Registered("ann", "Ann");
       // Each guess takes a new name, so no account runs out of its own five tries and what is
       // used up can only be the tries of the address.
       for (int i = 0; i < 20; ++i) {
         const AccountReply reply =
             rig.Post("/api/login", Login("user" + std::to_string(i), "guess"), "", "192.0.2.66");
         EXPECT_EQ(reply.status, 403) << i;
       }
       // No wrong password was given for ann and this one is right, so the refusal comes from the
       // address alone.
       const AccountReply refused =
           rig.Post("/api/login", Login("ann", "correct horse"), "", "192.0.2.66");
       EXPECT_EQ(refused.status, 429);
       EXPECT_EQ(Text(refused), "Too many logins from your address; try again in 30 seconds.");
       // Another address logs in.
       EXPECT_EQ(rig.Post("/api/login", Login("ann", "correct horse"), "", "192.0.2.67").status,
                 200);
     }},
    {"one address registering account after account is refused after its burst",
     [](AccountsRig& rig) {
       // Registrations draw on the same allowance as logins, hence the message about logins below.
       // Twenty pass, and the next one is refused.
       for (int i = 0; i < 20; ++i) {
         const AccountReply made = rig.Post(
             "/api/register", Registration("user" + std::to_string(i), "correct horse", "X"), "",
             "192.0.2.66");
         EXPECT_EQ(made.status, 200) << i;
       }
       const AccountReply refused = rig.Post(
           "/api/register", Registration("user20", "correct horse", "X"), "", "192.0.2.66");
       EXPECT_EQ(refused.status, 429);
       EXPECT_EQ(Text(refused), "Too many logins from your address; try again in 30 seconds.");
       // Asked from an address with tries left, so that 403 means the refused registration stored
       // no account; from the first address the answer would be 429 either way.
       EXPECT_EQ(rig.Post("/api/login", Login("user20", "correct horse"), "", "192.0.2.67").status,
                 403);
       rig.clock.now += 30 * kSecond;
       EXPECT_EQ(
           rig.Post("/api/register", Registration("user20", "correct horse", "X"), "", "192.0.2.66")
               .status,
           200);
     }},
    {"names of quotes, SQL and HTML are kept as they are",
     [](AccountsRig& rig) {
       // The second name is four characters: a, a backslash, a quote and b. The last is UTF-8 for
       // Zoë and must come back as the same bytes.
       const char* const names[] = {"O'Hara",   "a\\\"b", "<b>x</b>",  "');--",
                                    "1 OR 1=1", "&amp;",  "Zo\xC3\xAB"};
       int made = 0;
       for (const char* name : names) {
         SCOPED_TRACE(name);
         // Only the display name is hostile here. The user names stay plain, user1 to user7,
         // because quotes and spaces are refused in them.
         const std::string user = "user" + std::to_string(++made);
         const AccountReply reply =
             rig.Post("/api/register", Registration(user, "correct horse", name));
         // Stops this case only, since it returns from the lambda; the loop over the table goes on
         // with the next attack.
         ASSERT_EQ(reply.status, 200) << reply.body;
         const std::string cookie = AccountsRig::CookieOf(reply);
         EXPECT_EQ(Text(rig.Get("/api/me", cookie), "name"), name);
         // Stored as given, not run: the accounts are all there.
         EXPECT_EQ(rig.Post("/api/login", Login(user, "correct horse")).status, 200);
       }
       EXPECT_EQ(rig.Post("/api/login", Login("user1", "correct horse")).status, 200);
     }},
    {"a user name of SQL is no user name",
     [](AccountsRig& rig) {
       rig.Registered("ann", "Ann");
       for (const char* user : {"ann' OR '1'='1", "ann'--", "x\"; DROP TABLE accounts;--"}) {
         SCOPED_TRACE(user);
         const AccountReply made =
             rig.Post("/api/register", Registration(user, "correct horse", "X"));
         EXPECT_EQ(made.status, 400);
         // rfind with position 0 is a test for a prefix, so the rest of the message may change
         // freely.
         EXPECT_EQ(Text(made).rfind("A user name is", 0), 0u) << Text(made);
         // The password is ann's own, so a name that broke out of its query and matched her row
         // would log in. A malformed name gets the same 403 as an unknown one.
         EXPECT_EQ(rig.Post("/api/login", Login(user, "correct horse")).status, 403);
       }
       EXPECT_EQ(rig.Post("/api/login", Login("ann", "correct horse")).status, 200);
     }},
    {"oversize and malformed fields are refused with what a field takes",
     [](AccountsRig& rig) {
       struct Row {
         std::string body;
         int status;
         const char* message;
       };
       // Each row of fields has one fault, so the message must name that field. Ann-Marie1 is ten
       // characters where nine fit, the escape byte is a control character, and the euro sign is
       // good UTF-8 but has no place in code page 437. The last three rows fail before any field
       // is judged: cut short, not an object, numbers for strings.
       const Row rows[] = {
           {Registration(std::string(33, 'a'), "correct horse", "Ann"), 400, "A user name is"},
           {Registration("ann", std::string(1025, 'p'), "Ann"), 400, "A password has"},
           {Registration("ann", "short", "Ann"), 400, "A password has"},
           {Registration("ann", "correct horse", "Ann-Marie1"), 400, "A display name is"},
           {Registration("ann", "correct horse", ""), 400, "A display name is"},
           {Registration("ann", "correct horse", "Ann,Bob"), 400, "A display name is"},
           {Registration("ann", "correct horse", "\"Ann"), 400, "A display name is"},
           {Registration("ann", "correct horse", "A\x1B[2Jn"), 400, "A display name is"},
           {Registration("ann", "correct horse", "\xE2\x82\xAC"), 400, "A display name is"},
           {"{\"user\":", 400, "The request is not"},
           {"[1,2]", 400, "The request is not"},
           {"{\"user\":1,\"password\":2,\"name\":3}", 400, "The request is not"},
       };
       for (const Row& row : rows) {
         // Cut to 60 characters, or the row with 1025 letters would fill the log.
         SCOPED_TRACE(row.body.substr(0, 60));
         const AccountReply reply = rig.Post("/api/register", row.body);
         EXPECT_EQ(reply.status, row.status);
         EXPECT_EQ(Text(reply).rfind(row.message, 0), 0u) << Text(reply);
         EXPECT_TRUE(reply.setCookies.empty());
       }
       // None of them made an account.
       EXPECT_EQ(rig.Post("/api/login", Login("ann", "correct horse")).status, 403);
     }},
};

TEST(AccountAttackTest, EachAttackIsRefusedAsItMustBe) {
  for (const Attack& attack : kAttacks) {
    SCOPED_TRACE(attack.name);
    // Built anew for each case, so tries used up, time moved on and accounts made in one case
    // cannot change the answers in the next.
    AccountsRig rig;
    attack.run(rig);
  }
}

}  // namespace
}  // namespace vondalix::server::testing
