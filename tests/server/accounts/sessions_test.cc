#include "server/accounts/sessions.h"

#include <gtest/gtest.h>

#include "server/db/database_fixture.h"

namespace vondalix::server::testing {
namespace {

constexpr std::int64_t kHour = 3'600'000'000;

class SessionStoreTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    AccountStore accounts(*db, CheapestCost());
    ann = *accounts.Register("ann", "correct horse", "Ann", 0).account;
    bob = *accounts.Register("bob", "battery staple", "Bob", 0).account;
    sessions.emplace(*db);
  }
  Account ann;
  Account bob;
  std::optional<SessionStore> sessions;
};

TEST_P(SessionStoreTest, ASessionOpensItsAccountUntilItExpiresOrIsRevoked) {
  std::optional<std::string> token = sessions->Create(ann.id, 1000, kHour);
  ASSERT_TRUE(token);
  EXPECT_EQ(token->size(), 43u);  // 32 bytes, unpadded base64url
  EXPECT_EQ(token->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                     "0123456789-_"),
            std::string::npos);
  EXPECT_EQ(sessions->Find(*token, 1000 + kHour - 1), ann);
  EXPECT_FALSE(sessions->Find(*token, 1000 + kHour));
  std::optional<std::string> other = sessions->Create(ann.id, 0, kHour);
  EXPECT_NE(other, token);
  ASSERT_TRUE(sessions->Revoke(*other).ok);
  EXPECT_FALSE(sessions->Find(*other, 1));
}

TEST_P(SessionStoreTest, GuessedOrAlteredTokensOpenNothingAndTheDatabaseHoldsNoToken) {
  const std::string token = *sessions->Create(ann.id, 0, kHour);
  std::string altered = token;
  altered[5] = altered[5] == 'A' ? 'B' : 'A';
  for (const std::string& guess :
       {altered, token.substr(0, 42), token + "A", std::string(), std::string(1000, 'A')}) {
    EXPECT_FALSE(sessions->Find(guess, 1)) << guess;
  }
  DbRows stored = db->Run("SELECT token_hash FROM sessions");
  ASSERT_EQ(stored.rows.size(), 1u);
  const Bytes hash = AsBytes(stored.rows[0][0]);
  EXPECT_EQ(hash.size(), 32u);
  EXPECT_NE(std::string(hash.begin(), hash.end()), token);
}

TEST_P(SessionStoreTest, RevokingAllEndsEveryOneOfTheAccountOnly) {
  const std::string first = *sessions->Create(ann.id, 0, kHour);
  const std::string second = *sessions->Create(ann.id, 0, kHour);
  const std::string bobs = *sessions->Create(bob.id, 0, 10);
  ASSERT_TRUE(sessions->RevokeAll(ann.id).ok);
  EXPECT_FALSE(sessions->Find(first, 1));
  EXPECT_FALSE(sessions->Find(second, 1));
  EXPECT_EQ(sessions->Find(bobs, 1), bob);
  ASSERT_TRUE(sessions->RemoveExpired(10).ok);
  EXPECT_EQ(AsInt(db->Run("SELECT count(*) FROM sessions").rows[0][0]), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, SessionStoreTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

TEST(SessionCookieTest, HttpOnlyStrictAndSecureOverTls) {
  EXPECT_EQ(SessionCookie("abc", Transport::Tls, 604800),
            "__Host-vondalix_session=abc; Path=/; Max-Age=604800; HttpOnly; SameSite=Strict; "
            "Secure");
  EXPECT_EQ(SessionCookie("abc", Transport::Plain, 60),
            "vondalix_session=abc; Path=/; Max-Age=60; HttpOnly; SameSite=Strict");
  EXPECT_EQ(EndedSessionCookie(Transport::Tls),
            "__Host-vondalix_session=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict; Secure");
}

TEST(SessionCookieTest, TheValueIsReadFromTheCookieHeader) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"vondalix_session=abc", "abc"},
      {"theme=dark; vondalix_session=abc; other=1", "abc"},
      {"  vondalix_session = \"abc\" ", "abc"},
      {"vondalix_session=abc; vondalix_session=evil", "abc"},
      {"xvondalix_session=abc", std::nullopt},
      {"vondalix_sessionx=abc", std::nullopt},
      {"vondalix_session", std::nullopt},
      {"", std::nullopt},
      {";;;=;", std::nullopt},
  };
  for (const auto& [header, value] : cases) {
    EXPECT_EQ(CookieValue(header, "vondalix_session"), value) << header;
  }
}

TEST(OriginTest, OnlyThePagesOwnOriginMayOpenASocket) {
  struct Case {
    std::optional<std::string_view> origin;
    std::string_view host;
    Transport transport;
    bool allowed;
  };
  const Case cases[] = {
      {"https://vondalix.example.org", "vondalix.example.org", Transport::Tls, true},
      {"https://Vondalix.Example.org", "vondalix.example.ORG", Transport::Tls, true},
      {"http://127.0.0.1:8080", "127.0.0.1:8080", Transport::Plain, true},
      {"http://vondalix.example.org", "vondalix.example.org", Transport::Tls, false},
      {"https://vondalix.example.org", "vondalix.example.org", Transport::Plain, false},
      {"https://evil.example", "vondalix.example.org", Transport::Tls, false},
      {"https://vondalix.example.org.evil.example", "vondalix.example.org", Transport::Tls, false},
      {"https://vondalix.example.org:444", "vondalix.example.org", Transport::Tls, false},
      {"null", "vondalix.example.org", Transport::Tls, false},
      {std::nullopt, "vondalix.example.org", Transport::Tls, false},
      {"https://", "", Transport::Tls, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OriginAllowed(c.origin, c.host, c.transport), c.allowed)
        << c.origin.value_or("(none)") << " for " << c.host;
  }
}

}  // namespace
}  // namespace vondalix::server::testing
