#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "server/limits/cap_counter.h"
#include "server/limits/limits.h"
#include "server/limits/token_bucket.h"
#include "ui/clock.h"

namespace vondalix::server {

// The key an address is limited by: an IPv4 address as it is (an IPv4-mapped IPv6 one too),
// an IPv6 address by its /64, which one subscriber usually holds whole. Text that is no
// address is its own key.
std::string AddressKey(std::string_view address);

// Beyond the caps, this many connections at once (of one address, and of all together) are
// still read far enough to be told why they are refused; the rest are closed at once.
inline constexpr int kToldPerAddress = 4;
inline constexpr int kToldAtOnce = 64;

// A refusal: the line the person reads, and when trying again may succeed (0: unknown).
struct Refusal {
  std::string message;
  Micros retryAfter = 0;
};

// What every transport asks before it serves one address: a connection (HTTP, WebSocket and
// SSH count together), a new table, a lobby request, a log-in, a key. Keys are the addresses'
// keys (AddressKey). Safe to share between threads.
class AddressLimits {
 public:
  AddressLimits(const Limits& limits, Clock& clock);

  // A connection's hold: served while `slot` is held; else told why while `told` is held,
  // or neither (to be closed at once). Its slots are given back when it is destroyed.
  struct Admission {
    std::optional<CapCounter::Slot> slot;
    std::optional<CapCounter::Slot> total;
    std::optional<CapCounter::Slot> told;
    std::optional<CapCounter::Slot> toldTotal;
    std::string refused;  // the line for the person, when not served
    bool Served() const { return slot.has_value() || (total.has_value() && refused.empty()); }
    bool Told() const { return told.has_value(); }
  };
  Admission Connect(const std::string& key);
  // A connection of a trusted reverse proxy's: it counts in the total only, until its
  // request names the client (Forwarded).
  Admission ConnectProxied();
  // The proxied connection's client is `key`: its slot is taken now, or it is refused.
  void Forwarded(Admission& admission, const std::string& key);
  // For a transport's own cap (`limit` names it): told, or closed at once.
  Admission Refuse(const std::string& key, Limit limit);

  // Each takes one token of the address's bucket: nothing when allowed, else the refusal.
  std::optional<Refusal> NewTable(const std::string& key);
  std::optional<Refusal> LobbyRequest(const std::string& key);
  std::optional<Refusal> Login(const std::string& key);
  std::optional<Refusal> Key(const std::string& key);

  const Limits& limits() const { return limits_; }

 private:
  std::optional<Refusal> Take(RateLimiter& limiter, Limit limit, const std::string& key);

  Limits limits_;
  CapCounter perAddress_;
  CapCounter total_;
  CapCounter toldPerAddress_;
  CapCounter toldTotal_;
  RateLimiter tables_;
  RateLimiter requests_;
  RateLimiter logins_;
  RateLimiter keys_;
};

}  // namespace vondalix::server
