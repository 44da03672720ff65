/*
 * Checks token buckets, the limiter that keeps one bucket per key, the counter that caps slots per
 * key, and the option table with its parser, messages and help text. The bucket and option cases
 * sit in tables, each walked by one loop that builds a fresh object per case, so cases cannot
 * affect each other. Steps inside a bucket case do share their bucket and must stay in order. Time
 * is either a number handed to the bucket or a fake clock the test moves by hand, so nothing here
 * sleeps.
 */
#include "server/limits/limits.h"

#include <gtest/gtest.h>

#include <set>

#include "server/limits/cap_counter.h"
#include "server/limits/token_bucket.h"
#include "support/fakes.h"

namespace vondalix::server {
namespace {

using vondalix::testing::FakeClock;

// Each step: the time, how many tokens are asked for, and what must happen.
struct BucketStep {
  Micros at;
  int tokens;
  bool taken;
  Micros wait;  // WaitFor(tokens) afterwards
};

struct BucketCase {
  const char* label;
  // The burst comes first, then the time for one token to come back: {3, kSecond} holds three
  // tokens and regains one a second.
  RateLimit limit;
  std::vector<BucketStep> steps;
};

// In the second case the bucket is emptied at 0; half a second later it holds half a token, so one
// more half second is missing. By 10 seconds nine tokens would have come back, but only the burst
// of two is kept: two are taken and a third is refused. In the third case 3 tokens are asked of a
// bucket holding 2, so the wait is for the one missing, 10.
const BucketCase kBucketCases[] = {
    {"a full bucket gives its burst, then refuses",
     {3, kSecond},
     {{0, 1, true, 0}, {0, 1, true, 0}, {0, 1, true, kSecond}, {0, 1, false, kSecond}}},
    {"one token comes back per refill, never more than the burst",
     {2, kSecond},
     {{0, 2, true, 2 * kSecond},
      {kSecond / 2, 1, false, kSecond / 2},
      {kSecond, 1, true, kSecond},
      {10 * kSecond, 2, true, 2 * kSecond},
      {10 * kSecond, 1, false, kSecond}}},
    {"a refused request takes nothing", {2, 10}, {{0, 3, false, 10}, {0, 2, true, 20}}},
    {"time going back gives nothing", {1, 100}, {{500, 1, true, 100}, {400, 1, false, 100}}},
};

TEST(TokenBucketTest, TakesAndRefillsByTheTable) {
  for (const BucketCase& c : kBucketCases) {
    SCOPED_TRACE(c.label);
    TokenBucket bucket(c.limit, 0);
    for (const BucketStep& step : c.steps) {
      SCOPED_TRACE(step.at);
      EXPECT_EQ(bucket.TryTake(step.at, step.tokens), step.taken);
      // The wait is read after the take, so it describes what the step left behind: the third take
      // of the first case succeeds and still leaves a full second to wait.
      EXPECT_EQ(bucket.WaitFor(step.at, step.tokens), step.wait);
    }
  }
}

TEST(RateLimiterTest, EachKeyHasItsOwnBucketOnTheClock) {
  FakeClock clock;
  RateLimiter limiter({2, 30 * kSecond}, clock);
  EXPECT_TRUE(limiter.Take("10.0.0.1").allowed);
  EXPECT_TRUE(limiter.Take("10.0.0.1").allowed);
  RateDecision refused = limiter.Take("10.0.0.1");
  EXPECT_FALSE(refused.allowed);
  EXPECT_EQ(refused.retryAfter, 30 * kSecond);
  EXPECT_TRUE(limiter.Take("10.0.0.2").allowed);
  // Exactly one refill has passed, so one take succeeds and the next is refused again.
  clock.now = 30 * kSecond;
  EXPECT_TRUE(limiter.Take("10.0.0.1").allowed);
  EXPECT_FALSE(limiter.Take("10.0.0.1").allowed);
  limiter.Reset("10.0.0.1");
  EXPECT_EQ(limiter.Available("10.0.0.1"), 2);
}

TEST(RateLimiterTest, AFloodOfKeysIsBoundedAndBucketsFullAgainAreForgotten) {
  FakeClock clock;
  RateLimiter limiter({1, kSecond}, clock, 3);
  for (const char* key : {"a", "b", "c"}) EXPECT_TRUE(limiter.Take(key).allowed);
  // A new key is turned away while the table is full. Dropping a key still in use instead would
  // give it a full bucket when it came back.
  EXPECT_FALSE(limiter.Take("d").allowed);  // all three still in use
  EXPECT_LE(limiter.KeysHeld(), 3u);
  clock.now = kSecond;  // all full again: forgetting them changes nothing
  EXPECT_TRUE(limiter.Take("d").allowed);
  // Taking for "d" cleared out the three refilled buckets, so only its own is left.
  EXPECT_EQ(limiter.KeysHeld(), 1u);
  EXPECT_TRUE(limiter.Take("a").allowed);
}

TEST(CapCounterTest, SlotsAreCappedPerKeyAndGivenBackWhenDropped) {
  CapCounter connections(2);
  auto first = connections.Acquire("10.0.0.1");
  auto second = connections.Acquire("10.0.0.1");
  ASSERT_TRUE(first && second);
  EXPECT_FALSE(connections.Acquire("10.0.0.1"));
  EXPECT_TRUE(connections.Acquire("10.0.0.2"));  // given back at once
  EXPECT_EQ(connections.Held("10.0.0.2"), 0);
  first.reset();
  EXPECT_EQ(connections.Held("10.0.0.1"), 1);
  // The moved-from slot stays inside `second` and must give nothing back when it is destroyed, or
  // the count would drop twice for one slot.
  std::optional<CapCounter::Slot> moved = std::move(second);
  // One of the two slots is free since `first` was reset. The slot taken here is a temporary and
  // is returned at the end of the statement, which leaves only `moved` counted.
  EXPECT_TRUE(connections.Acquire("10.0.0.1"));
  EXPECT_EQ(connections.Held("10.0.0.1"), 1);
}

TEST(CapCounterTest, TenThousandConnectionsFromOneAddressAreCapped) {
  CapCounter connections(Limits{}.connectionsPerAddress);
  std::vector<CapCounter::Slot> open;
  int refused = 0;
  for (int i = 0; i < 10'000; ++i) {
    if (auto slot = connections.Acquire("203.0.113.9")) {
      // The slot must be moved somewhere that outlives the loop step; left in `slot` it would be
      // given back at once and the cap would never be reached.
      open.push_back(std::move(*slot));
    } else {
      ++refused;
    }
  }
  EXPECT_EQ(open.size(), static_cast<std::size_t>(Limits{}.connectionsPerAddress));
  EXPECT_EQ(refused, 10'000 - Limits{}.connectionsPerAddress);
}

TEST(LimitsTest, EveryLimitHasAnOptionAndAOneLineMessage) {
  const Limits limits;
  std::set<std::string_view> names;
  for (const LimitOption& option : LimitOptions()) {
    SCOPED_TRACE(option.option);
    EXPECT_TRUE(names.insert(option.option).second) << "twice";
    // Addresses are compared, so OptionOf has to return the table's own entry and not a copy.
    EXPECT_EQ(&OptionOf(option.limit), &option);
    // Every limit gets a wait, whether its message uses one or not. A brace left in the text would
    // be a placeholder that was not filled in.
    const std::string message = LimitMessage(limits, option.limit, 90 * kSecond);
    EXPECT_EQ(message.find('\n'), std::string::npos);
    EXPECT_EQ(message.find('{'), std::string::npos) << message;
    EXPECT_LE(message.size(), 79u) << message;
    EXPECT_EQ(message.back(), '.');
  }
  // The names are distinct, so their count is the number of options. It matches only while the
  // Limit values run from 0 to kLastLimit without a gap and each has its option.
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kLastLimit) + 1);
}

TEST(LimitsTest, MessagesSayTheLimitAndTheWait) {
  Limits limits;
  EXPECT_EQ(LimitMessage(limits, Limit::ConnectionsPerAddress),
            "Too many connections from your address (64 at most); close one and try again.");
  EXPECT_EQ(LimitMessage(limits, Limit::LoginsPerAccount, 61 * kSecond),
            "Too many wrong passwords for this account; try again in 61 seconds.");
  EXPECT_EQ(LimitMessage(limits, Limit::LoginsPerAddress, 120 * kSecond),
            "Too many logins from your address; try again in 2 minutes.");
  // A wait read a moment after it began reads in whole minutes, rounded up.
  EXPECT_EQ(LimitMessage(limits, Limit::TablesPerAddress, 599 * kSecond + 1),
            "Too many new tables from your address; try again in 10 minutes.");
  // 121 seconds is just over two minutes and reads as 3; rounding down would send people back too
  // early.
  EXPECT_EQ(LimitMessage(limits, Limit::TablesPerAddress, 121 * kSecond),
            "Too many new tables from your address; try again in 3 minutes.");
  EXPECT_EQ(LimitMessage(limits, Limit::OpenTablesPerAccount),
            "You have 5 tables open, the most allowed; end one first.");
  EXPECT_EQ(LimitMessage(limits, Limit::KeysPerConnection),
            "Keys too fast (50 a second): some were dropped.");
  EXPECT_EQ(LimitMessage(limits, Limit::IdleTimeout),
            "Nothing received for 1 hour; connection closed.");
}

struct OptionCase {
  const char* option;
  const char* value;
  bool accepted;
  const char* shownAfter;  // LimitValue afterwards, when accepted
};

// A rate is written as a count over seconds, both above zero, and the whole text must be used up:
// "5x" and "5/60/2" fail on what is left over. Accepted values must read back as they were typed.
const OptionCase kOptionCases[] = {
    {"max-connections-per-address", "5", true, "5"},
    {"max-connections-per-address", "0", false, nullptr},
    {"max-connections-per-address", "-3", false, nullptr},
    {"max-connections-per-address", "5x", false, nullptr},
    {"max-connections-per-address", "", false, nullptr},
    {"login-rate-per-account", "5/300", true, "5/300"},
    {"login-rate-per-account", "5", false, nullptr},
    {"login-rate-per-account", "0/60", false, nullptr},
    {"login-rate-per-account", "5/0", false, nullptr},
    {"login-rate-per-account", "5/60/2", false, nullptr},
    {"key-rate", "50/1", true, "50/1"},
    {"idle-timeout", "600", true, "600"},
    {"idle-timeout", "99999999999", false, nullptr},
    {"max-frame-bytes", "4096", true, "4096"},
    {"no-such-limit", "1", false, nullptr},
};

TEST(LimitsTest, OptionsTakeTheirValuesOrSayWhatIsWrong) {
  for (const OptionCase& c : kOptionCases) {
    SCOPED_TRACE(std::string(c.option) + "=" + c.value);
    Limits limits;
    std::optional<std::string> error = SetLimit(limits, c.option, c.value);
    EXPECT_EQ(!error, c.accepted) << error.value_or("");
    if (c.accepted) {
      for (const LimitOption& option : LimitOptions()) {
        if (option.option == c.option) {
          EXPECT_EQ(LimitValue(limits, option.limit), c.shownAfter);
        }
      }
    } else {
      EXPECT_EQ(error->find('\n'), std::string::npos);
      // The message has to name the option, so that it can be found among many on a command line.
      EXPECT_NE(error->find(c.option), std::string::npos) << *error;
    }
  }
}

TEST(LimitsTest, TheHelpGivesEveryDefaultAndStaysWithin79Columns) {
  const std::string help = LimitsHelp();
  for (const LimitOption& option : LimitOptions()) {
    // The space after the name keeps a longer option that begins the same way from passing for
    // this one.
    EXPECT_NE(help.find("--" + std::string(option.option) + " "), std::string::npos);
  }
  EXPECT_NE(help.find("(default 64)"), std::string::npos);
  EXPECT_NE(help.find("(default 5/1500)"), std::string::npos);
  std::size_t start = 0;
  for (std::size_t end; (end = help.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
  }
}

}  // namespace
}  // namespace vondalix::server
