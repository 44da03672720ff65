/*
 * Turns addresses into keys, then admits or refuses connections and requests under those keys. A
 * served connection holds a slot of its address and one of the total; a refused one carries its
 * message, and perhaps a pair of slots that bounds how many are being told at once. A proxied
 * connection starts with the total alone and gets its address slot once its client is known.
 * Requests, log-ins and keys hold nothing: they spend from rate limiters through Take.
 */
#include "server/limits/address_limits.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace vondalix::server {
namespace {

// Every total shares this one key of its counter.
const std::string kEveryone;

}  // namespace

std::string AddressKey(std::string_view address) {
  std::string text(address);
  // "fe80::1%eth0": the zone names no other host.
  if (const std::size_t zone = text.find('%'); zone != std::string::npos) text.resize(zone);
  std::array<unsigned char, 16> bytes{};
  char shown[INET6_ADDRSTRLEN] = {};
  if (::inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) {
    ::inet_ntop(AF_INET, bytes.data(), shown, sizeof shown);
    return shown;
  }
  // Text that does not parse is returned as it came, with any zone still on it.
  if (::inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) return std::string(address);
  static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  // A mapped address carries its IPv4 form in the last four bytes, so a host gets the same key
  // whichever way it connects.
  if (std::memcmp(bytes.data(), kMapped, sizeof kMapped) == 0) {
    ::inet_ntop(AF_INET, bytes.data() + 12, shown, sizeof shown);
    return shown;
  }
  // Clearing the low 64 bits puts a whole /64 under one key: fe80::1 and fe80::2 both give
  // "fe80::/64".
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  ::inet_ntop(AF_INET6, bytes.data(), shown, sizeof shown);
  return std::string(shown) + "/64";
}

AddressLimits::AddressLimits(const Limits& limits, Clock& clock)
    : limits_(limits),
      perAddress_(limits.connectionsPerAddress),
      total_(limits.connections),
      toldPerAddress_(kToldPerAddress),
      toldTotal_(kToldAtOnce),
      tables_(limits.tablesPerAddress, clock),
      requests_(limits.lobbyRequestsPerAddress, clock),
      logins_(limits.loginsPerAddress, clock),
      keys_(limits.keysPerAddress, clock) {}

AddressLimits::Admission AddressLimits::Connect(const std::string& key) {
  Admission admission;
  if (auto slot = perAddress_.Acquire(key)) {
    // When the total is full, the address slot taken above is still local, so returning gives it
    // back.
    if (auto total = total_.Acquire(kEveryone)) {
      admission.slot.emplace(std::move(*slot));
      admission.total.emplace(std::move(*total));
      return admission;
    }
    return Refuse(key, Limit::Connections);
  }
  return Refuse(key, Limit::ConnectionsPerAddress);
}

AddressLimits::Admission AddressLimits::ConnectProxied() {
  Admission admission;
  if (auto total = total_.Acquire(kEveryone)) {
    admission.total.emplace(std::move(*total));
    return admission;
  }
  // Refusals through the proxy are told to its connection, since it cannot say whose it is.
  return Refuse(kEveryone, Limit::Connections);
}

void AddressLimits::Forwarded(Admission& admission, const std::string& key) {
  if (!admission.Served()) return;
  // Given back before the next is taken: at a full cap, a connection naming the same client again
  // would otherwise be refused because of its own slot.
  admission.slot.reset();
  // On failure the admission keeps its slot of the total, but the refusal text makes Served()
  // false.
  if (auto slot = perAddress_.Acquire(key)) {
    admission.slot.emplace(std::move(*slot));
    return;
  }
  // Told at once: the request that named the client has been read already.
  admission.refused = LimitMessage(limits_, Limit::ConnectionsPerAddress);
}

AddressLimits::Admission AddressLimits::Refuse(const std::string& key, Limit limit) {
  Admission admission;
  admission.refused = LimitMessage(limits_, limit);
  if (auto told = toldPerAddress_.Acquire(key)) {
    // Both slots are kept or neither: when this one fails, the address's is released, and the
    // admission has a message but Told() is false.
    if (auto total = toldTotal_.Acquire(kEveryone)) {
      admission.told.emplace(std::move(*told));
      admission.toldTotal.emplace(std::move(*total));
    }
  }
  return admission;
}

std::optional<Refusal> AddressLimits::Take(RateLimiter& limiter, Limit limit,
                                           const std::string& key) {
  const RateDecision decision = limiter.Take(key);
  if (decision.allowed) return std::nullopt;
  // The wait is passed on twice, in words inside the message and as a number for the caller.
  return Refusal{LimitMessage(limits_, limit, decision.retryAfter), decision.retryAfter};
}

std::optional<Refusal> AddressLimits::NewTable(const std::string& key) {
  return Take(tables_, Limit::TablesPerAddress, key);
}

std::optional<Refusal> AddressLimits::LobbyRequest(const std::string& key) {
  return Take(requests_, Limit::LobbyRequestsPerAddress, key);
}

std::optional<Refusal> AddressLimits::Login(const std::string& key) {
  return Take(logins_, Limit::LoginsPerAddress, key);
}

std::optional<Refusal> AddressLimits::Key(const std::string& key) {
  return Take(keys_, Limit::KeysPerAddress, key);
}

}  // namespace vondalix::server
