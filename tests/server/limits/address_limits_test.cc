#include "server/limits/address_limits.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/fakes.h"

namespace vondalix::server {
namespace {

using vondalix::testing::FakeClock;

TEST(AddressKeyTest, AnAddressIsCountedAsOneSubscriberHoldsIt) {
  const struct {
    const char* address;
    const char* key;
  } cases[] = {
      {"203.0.113.9", "203.0.113.9"},
      {"::ffff:203.0.113.9", "203.0.113.9"},  // IPv4 through an IPv6 socket
      {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::1", "2001:db8:1:2::/64"},  // the same /64
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},  // the next is another
      {"fe80::1%eth0", "fe80::/64"},
      {"::1", "::/64"},
      {"not an address", "not an address"},
  };
  for (const auto& c : cases) EXPECT_EQ(AddressKey(c.address), c.key) << c.address;
}

Limits Small() {
  Limits limits;
  limits.connectionsPerAddress = 2;
  limits.connections = 3;
  limits.tablesPerAddress = {1, 60 * kSecond};
  return limits;
}

TEST(AddressLimitsTest, ConnectionsBeyondTheCapsAreToldAFewAtATimeThenDropped) {
  FakeClock clock;
  AddressLimits limits(Small(), clock);
  std::vector<AddressLimits::Admission> held;
  held.push_back(limits.Connect("a"));
  held.push_back(limits.Connect("a"));
  for (const auto& admission : held) EXPECT_TRUE(admission.Served());
  // Beyond the address's cap: told why, a few at once, then closed without a word.
  std::vector<AddressLimits::Admission> refused;
  refused.reserve(kToldPerAddress + 2);
  for (int i = 0; i < kToldPerAddress + 2; ++i) refused.push_back(limits.Connect("a"));
  for (int i = 0; i < kToldPerAddress + 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(refused[i].Served());
    EXPECT_EQ(refused[i].Told(), i < kToldPerAddress);
    EXPECT_EQ(refused[i].refused,
              "Too many connections from your address (2 at most); close one and try again.");
  }
  // Another address fills the total, and one more is told the server is full.
  AddressLimits::Admission b = limits.Connect("b");
  EXPECT_TRUE(b.Served());
  AddressLimits::Admission c = limits.Connect("c");
  EXPECT_FALSE(c.Served());
  EXPECT_EQ(c.refused, "The server is full (3 connections); try again later.");
  // A slot given back is taken again.
  held.pop_back();
  EXPECT_TRUE(limits.Connect("a").Served());
}

TEST(AddressLimitsTest, AProxiedConnectionTakesItsClientsSlotOnceNamed) {
  FakeClock clock;
  AddressLimits limits(Small(), clock);
  AddressLimits::Admission ann = limits.ConnectProxied();
  AddressLimits::Admission annAgain = limits.ConnectProxied();
  AddressLimits::Admission bob = limits.ConnectProxied();
  for (AddressLimits::Admission* admission : {&ann, &annAgain, &bob})
    EXPECT_TRUE(admission->Served());
  EXPECT_FALSE(limits.ConnectProxied().Served());  // the total
  limits.Forwarded(ann, "10.0.0.1");
  limits.Forwarded(annAgain, "10.0.0.1");
  limits.Forwarded(bob, "10.0.0.2");
  EXPECT_TRUE(ann.Served() && annAgain.Served() && bob.Served());
  AddressLimits::Admission direct = limits.Connect("10.0.0.1");  // the cap of 2 is held
  EXPECT_FALSE(direct.Served());
  // Named again (a keep-alive connection's next request): its own slot is not counted twice.
  limits.Forwarded(ann, "10.0.0.1");
  EXPECT_TRUE(ann.Served());
}

TEST(AddressLimitsTest, RatesAreEachAddresssOwnAndSayWhenToTryAgain) {
  FakeClock clock;
  AddressLimits limits(Small(), clock);
  EXPECT_FALSE(limits.NewTable("a"));
  const std::optional<Refusal> refused = limits.NewTable("a");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->retryAfter, 60 * kSecond);
  EXPECT_EQ(refused->message, "Too many new tables from your address; try again in 1 minute.");
  EXPECT_FALSE(limits.NewTable("b"));
  clock.now = 60 * kSecond;
  EXPECT_FALSE(limits.NewTable("a"));
}

}  // namespace
}  // namespace vondalix::server
