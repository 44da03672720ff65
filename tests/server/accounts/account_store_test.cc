/*
 * Checks the account rules below the web requests, where answers are error codes and accounts.
 * Each database test gets a store with the cheapest hash cost, registers the accounts it needs,
 * and checks what was kept by logging in, looking up keys or reading the table with SQL. Two of
 * these tests put a LoginGuard over the same store, with small limits and a fake clock, so that
 * waiting is a number and not a sleep. The last test needs no database: it checks how a typed
 * display name becomes code page 437.
 */
#include "server/accounts/account_store.h"

#include <gtest/gtest.h>

#include "server/accounts/login_guard.h"
#include "server/db/database_fixture.h"
#include "support/fakes.h"

namespace vondalix::server::testing {
namespace {

class AccountStoreTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // After a skip or a fatal failure in the base there may be no database to build on. GoogleTest
    // then leaves out the test body, so the empty optional is not used.
    if (IsSkipped() || HasFatalFailure()) return;
    accounts.emplace(*db, CheapestCost());
  }
  // ASSERT cannot be used in a function that returns a value, so a failed registration is reported
  // and an empty Account goes back to the test.
  Account Registered(const char* user, const char* password, const char* display) {
    AccountResult made = accounts->Register(user, password, display, 1);
    EXPECT_EQ(made.error, AccountError::None) << made.message;
    return made.account.value_or(Account{});
  }
  std::optional<AccountStore> accounts;
};

// User names are folded to lower case, so Ann, ANN and ann are one account, while a single changed
// letter case in the password is refused.
TEST_P(AccountStoreTest, ARegisteredAccountLogsInWithItsPasswordOnly) {
  const Account ann = Registered("Ann", "correct horse", "Ann");
  EXPECT_EQ(ann.userName, "ann");
  AccountResult in = accounts->CheckPassword("ANN", "correct horse");
  ASSERT_EQ(in.error, AccountError::None) << in.message;
  EXPECT_EQ(in.account, ann);
  for (auto [user, password] : {std::pair{"ann", "correct horsE"}, std::pair{"ann", ""},
                                std::pair{"bob", "correct horse"}, std::pair{"", "x"}}) {
    AccountResult out = accounts->CheckPassword(user, password);
    EXPECT_EQ(out.error, AccountError::BadPassword) << user << " " << password;
    EXPECT_EQ(out.message, "Wrong user name or password.");  // the same for unknown names
  }
}

TEST_P(AccountStoreTest, PasswordsAreStoredAsArgon2idHashesOnly) {
  Registered("ann", "correct horse", "Ann");
  DbRows stored = db->Run("SELECT password_hash FROM accounts");
  const std::string hash = AsText(stored.rows.at(0).at(0));
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
  EXPECT_EQ(hash.find("correct horse"), std::string::npos);
  // A login at a higher cost hashes the password again at that cost.
  AccountStore dearer(*db, {CheapestCost().passes + 1, CheapestCost().memoryBytes});
  // The dearer store works on the same database, so this login checks the old hash and then
  // replaces it in the same row.
  ASSERT_EQ(dearer.CheckPassword("ann", "correct horse").error, AccountError::None);
  const std::string again = AsText(db->Run("SELECT password_hash FROM accounts").rows[0][0]);
  EXPECT_NE(again, hash);
  // A new salt alone would also make the text differ; this shows that the stored hash really has
  // the higher cost.
  EXPECT_FALSE(NeedsRehash(again, {CheapestCost().passes + 1, CheapestCost().memoryBytes}));
  // The cost is part of the hash text, so a store set to a lower cost can still check it.
  EXPECT_EQ(accounts->CheckPassword("ann", "correct horse").error, AccountError::None);
}

TEST_P(AccountStoreTest, RegistrationRefusesWhatIsNoAccountWithOneLine) {
  Registered("ann", "correct horse", "Ann");
  struct Case {
    const char* user;
    const char* password;
    const char* display;
    AccountError error;
  };
  // Each row is wrong in one field only, so the error must name that field. The long user name has
  // 33 characters, Bartholomew has 11 where nine fit, and play is refused in either case although
  // its form is good.
  const Case cases[] = {
      {"ANN", "another one", "Ann", AccountError::Taken},
      {"play", "correct horse", "Play", AccountError::BadUserName},
      {"PLAY", "correct horse", "Play", AccountError::BadUserName},
      {"", "correct horse", "X", AccountError::BadUserName},
      {"9lives", "correct horse", "X", AccountError::BadUserName},
      {"a b", "correct horse", "X", AccountError::BadUserName},
      {"x');--", "correct horse", "X", AccountError::BadUserName},
      {"abcdefghijklmnopqrstuvwxyz0123456", "correct horse", "X", AccountError::BadUserName},
      {"bob", "short", "Bob", AccountError::BadPassword},
      {"bob", "correct horse", "Bartholomew", AccountError::BadDisplayName},
  };
  for (const Case& c : cases) {
    AccountResult refused = accounts->Register(c.user, c.password, c.display, 2);
    EXPECT_EQ(refused.error, c.error) << c.user;
    EXPECT_FALSE(refused.account);
    EXPECT_FALSE(refused.message.empty());
    EXPECT_EQ(refused.message.find('\n'), std::string::npos);
  }
  // Taken from the constant, so the test follows the limit if it changes.
  const std::string tooLong(kMaxPasswordLength + 1, 'p');
  EXPECT_EQ(accounts->Register("bob", tooLong, "Bob", 2).error, AccountError::BadPassword);
  // Only ann from the first line: no refusal left a row behind.
  EXPECT_EQ(AsInt(db->Run("SELECT count(*) FROM accounts").rows[0][0]), 1);
}

TEST_P(AccountStoreTest, NamesWithQuotesSqlAndHtmlAreStoredAsTyped) {
  for (const char* display : {"O'Neil", "x');--", "<b>&amp;", "\"\"\"'"}) {
    SCOPED_TRACE(display);
    // The length alone would clash, since O'Neil and x');-- both have six characters. With the
    // first byte added they become u679 and u6120, which are also good user names.
    const std::string user = "u" + std::to_string(std::string_view(display).size()) +
                             std::to_string(static_cast<unsigned char>(display[0]));
    AccountResult made = accounts->Register(user, "correct horse", display, 3);
    if (std::string_view(display).starts_with('"')) {
      EXPECT_EQ(made.error, AccountError::BadDisplayName);  // the name question would cut it
      continue;
    }
    ASSERT_EQ(made.error, AccountError::None) << made.message;
    EXPECT_EQ(accounts->CheckPassword(user, "correct horse").account->displayName, display);
  }
}

TEST_P(AccountStoreTest, PublicKeysBelongToTheirAccount) {
  const Account ann = Registered("ann", "correct horse", "Ann");
  const Account bob = Registered("bob", "battery staple", "Bob");
  // The blob is not a real key, since the store keeps bytes without reading them. The 0xFF and the
  // zero at the end would be lost or changed if it were handled as text.
  const PublicKey key{"ssh-ed25519", Bytes{0, 0, 0, 11, 's', 's', 'h', 0xFF, 0x00}, "ann@home"};
  ASSERT_TRUE(accounts->AddPublicKey(ann.id, key, 5).ok);
  // Adding the key again succeeds but makes no second entry, as the list below shows.
  ASSERT_TRUE(accounts->AddPublicKey(ann.id, key, 6).ok);  // the same key once
  EXPECT_EQ(accounts->PublicKeys(ann.id), std::vector<PublicKey>{key});
  EXPECT_EQ(accounts->FindByPublicKey("Ann", key).account, ann);
  EXPECT_FALSE(accounts->FindByPublicKey("bob", key).account);
  PublicKey other = key;
  // Only the last byte differs, so a comparison that stopped early or at a zero byte would wrongly
  // find ann.
  other.blob.back() = 0x01;
  EXPECT_FALSE(accounts->FindByPublicKey("ann", other).account);
  ASSERT_TRUE(accounts->RemovePublicKey(ann.id, key).ok);
  EXPECT_FALSE(accounts->FindByPublicKey("ann", key).account);
  EXPECT_TRUE(accounts->PublicKeys(bob.id).empty());
}

TEST_P(AccountStoreTest, TheDisplayNameCanBeChangedWithinTheSameRule) {
  const Account ann = Registered("ann", "correct horse", "Ann");
  AccountResult changed = accounts->SetDisplayName(ann.id, "Zoë");
  ASSERT_EQ(changed.error, AccountError::None) << changed.message;
  EXPECT_EQ(changed.account->displayName, "Zo\x89");
  EXPECT_EQ(accounts->SetDisplayName(ann.id, "Zoë, Ann").error, AccountError::BadDisplayName);
  // Read back through a login: the first change was written to the database, and the refused one
  // left it alone.
  EXPECT_EQ(accounts->CheckPassword("ann", "correct horse").account->displayName, "Zo\x89");
}

// Item by item: what a run of logins gets, on the fake clock.
TEST_P(AccountStoreTest, RepeatedWrongPasswordsAreSlowedAndThenRefusedForAWhile) {
  Registered("ann", "correct horse", "Ann");
  vondalix::testing::FakeClock clock;
  Limits limits;
  // Three tries, then refusal until 60 seconds have passed. The address limit is set far above the
  // number of steps, so it plays no part.
  limits.loginsPerAccount = {3, 60 * kSecond};
  limits.loginsPerAddress = {100, kSecond};
  LoginGuard guard(*accounts, limits, clock);
  struct Step {
    Micros at;
    const char* address;
    const char* user;
    const char* password;
    LoginOutcome outcome;
    Micros answerAfter;
    const char* message;
  };
  // The steps share one guard and build on each other, so their order matters. The first three
  // come from three addresses and spell the name two ways, yet count against one account: holds of
  // 1, 2 and 4 seconds. One second later 59 of the 60 are left.
  const Step steps[] = {
      {0, "10.0.0.1", "ann", "guess 1", LoginOutcome::Wrong, kSecond,
       "Wrong user name or password."},
      {0, "10.0.0.2", "ann", "guess 2", LoginOutcome::Wrong, 2 * kSecond,
       "Wrong user name or password."},
      {0, "10.0.0.3", "Ann", "guess 3", LoginOutcome::Wrong, 4 * kSecond,
       "Wrong user name or password."},
      // Refused, even with the right password, from any address.
      {kSecond, "10.0.0.4", "ann", "correct horse", LoginOutcome::Refused, 0,
       "Too many wrong passwords for this account; try again in 59 seconds."},
      {60 * kSecond, "10.0.0.1", "ann", "correct horse", LoginOutcome::LoggedIn, 0, ""},
      // The owner's login gives the bucket back.
      {60 * kSecond, "10.0.0.1", "ann", "guess 4", LoginOutcome::Wrong, kSecond,
       "Wrong user name or password."},
      // Unknown names are slowed and refused alike.
      {0, "10.0.0.5", "nobody", "x", LoginOutcome::Wrong, kSecond, "Wrong user name or password."},
      {0, "10.0.0.5", "nobody", "x", LoginOutcome::Wrong, 2 * kSecond,
       "Wrong user name or password."},
      {0, "10.0.0.5", "nobody", "x", LoginOutcome::Wrong, 4 * kSecond,
       "Wrong user name or password."},
      {0, "10.0.0.5", "nobody", "x", LoginOutcome::Refused, 0,
       "Too many wrong passwords for this account; try again in 1 minute."},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.user) + " / " + step.password);
    // Time never runs back: the later steps marked 0 run at 60 seconds, where the clock already
    // stands. No time passes between them, so the last message gives the full minute.
    clock.now = std::max(clock.now, step.at);
    LoginReport report = guard.LogIn(step.address, step.user, step.password);
    EXPECT_EQ(report.outcome, step.outcome);
    EXPECT_EQ(report.answerAfter, step.answerAfter);
    EXPECT_EQ(report.message, step.message);
  }
}

TEST_P(AccountStoreTest, OneAddressIsRefusedAfterItsLoginsWhateverTheAccount) {
  Registered("ann", "correct horse", "Ann");
  vondalix::testing::FakeClock clock;
  Limits limits;
  // Two logins use this up. They go to two names, one each, so the third is refused because of its
  // address, even with the right password.
  limits.loginsPerAddress = {2, 30 * kSecond};
  LoginGuard guard(*accounts, limits, clock);
  EXPECT_EQ(guard.LogIn("10.0.0.9", "bob", "x").outcome, LoginOutcome::Wrong);
  EXPECT_EQ(guard.LogIn("10.0.0.9", "cy", "x").outcome, LoginOutcome::Wrong);
  LoginReport third = guard.LogIn("10.0.0.9", "ann", "correct horse");
  EXPECT_EQ(third.outcome, LoginOutcome::Refused);
  EXPECT_EQ(third.message, "Too many logins from your address; try again in 30 seconds.");
  EXPECT_EQ(guard.LogIn("10.0.0.8", "ann", "correct horse").outcome, LoginOutcome::LoggedIn);
}

// Runs each TEST_P above once per database. The display name test below is a plain TEST and runs
// once.
INSTANTIATE_TEST_SUITE_P(Backends, AccountStoreTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

struct DisplayCase {
  const char* typed;                  // UTF-8
  // Empty when the name is refused. The length changes in the conversion: Zoë is four bytes typed
  // and three stored.
  std::optional<std::string> stored;  // code page 437
};

TEST(DisplayNameTest, ASeatNameOfTheGameInCodePage437) {
  // One to nine characters. A space or a quote may stand inside a name, but no space at either end
  // and no quote at the front; commas, control characters and what code page 437 lacks are refused
  // anywhere.
  const DisplayCase cases[] = {
      {"Ann", "Ann"},
      {"Dr. No", "Dr. No"},
      {"Zoë", "Zo\x89"},
      {"ÄÄÄÄÄÄÄÄÄ", std::string(9, '\x8E')},  // nine characters, eighteen bytes of UTF-8
      {"ÄÄÄÄÄÄÄÄÄÄ", std::nullopt},
      {"Bartholom", "Bartholom"},
      {"Bartholome", std::nullopt},
      {"", std::nullopt},
      {" Ann", std::nullopt},
      {"Ann ", std::nullopt},
      {"Ann,Bob", std::nullopt},
      {"\"Ann", std::nullopt},
      {"An\"n", "An\"n"},
      {"\tAnn", std::nullopt},
      {"日本", std::nullopt},
      {"A\x01", std::nullopt},
      {"A\x7F", std::nullopt},
      {"A\xC3", std::nullopt},          // cut short
      {"A\xC0\xAF", std::nullopt},      // overlong
      {"A\xED\xA0\x80", std::nullopt},  // a surrogate
  };
  for (const DisplayCase& c : cases) EXPECT_EQ(DisplayNameOf(c.typed), c.stored) << c.typed;
}

}  // namespace
}  // namespace vondalix::server::testing
