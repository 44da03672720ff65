#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "server/limits/token_bucket.h"
#include "ui/clock.h"

namespace vondalix::server {

inline constexpr Micros kSecond = 1'000'000;

// Every limit of the server, each a command-line option with this default.
struct Limits {
  // Rates: a burst, then one more every so often.
  RateLimit loginsPerAddress{20, 30 * kSecond};
  RateLimit loginsPerAccount{5, 300 * kSecond};  // wrong passwords for one account
  RateLimit tablesPerAddress{10, 60 * kSecond};
  RateLimit newTablesPerAccount{10, 60 * kSecond};
  RateLimit keysPerConnection{50, kSecond / 50};
  RateLimit lobbyRequestsPerAddress{60, kSecond / 2};
  RateLimit keysPerAddress{200, kSecond / 100};  // every connection of one address together
  // Caps on what is held at once.
  int connectionsPerAddress = 64;  // a browser opens six at once, besides its sockets
  int openTablesPerAccount = 5;
  int watchersPerTable = 100;
  int connections = 20'000;     // every address together: HTTP, WebSocket and SSH
  int sshConnections = 512;     // each is a thread
  int queuedMessages = 10'000;  // for one connection that does not take what it is sent
  int seatsPerPerson = 1;       // seats of one table one account holds, the host's included
  // Sizes.
  int frameBytes = 4096;
  int requestBytes = 16384;
  // Times.
  Micros idleTimeout = 3600 * kSecond;
  Micros headerTimeout = 10 * kSecond;
  Micros bodyTimeout = 30 * kSecond;
  Micros keyFloodTimeout = 10 * kSecond;  // at the key rate's limit this long: closed
  Micros sshLoginTimeout = 30 * kSecond;  // the key exchange, the log-in and the terminal's request
};

enum class Limit {
  LoginsPerAddress,
  LoginsPerAccount,
  TablesPerAddress,
  TablesPerAccount,
  KeysPerConnection,
  LobbyRequestsPerAddress,
  ConnectionsPerAddress,
  OpenTablesPerAccount,
  WatchersPerTable,
  FrameBytes,
  RequestBytes,
  IdleTimeout,
  HeaderTimeout,
  BodyTimeout,
  KeyFloodTimeout,
  KeysPerAddress,
  Connections,
  SshConnections,
  QueuedMessages,
  SshLoginTimeout,
  SeatsPerPerson,
};
inline constexpr Limit kLastLimit = Limit::SeatsPerPerson;

using LimitField = std::variant<RateLimit Limits::*, int Limits::*, Micros Limits::*>;

struct LimitOption {
  Limit limit;
  std::string_view option;    // without the leading "--"
  std::string_view argument;  // RATE, N, BYTES or SECONDS
  std::string_view help;
  LimitField field;
  // What the person who hits it reads: one line; {limit} stands for the limit's value and
  // {wait} for the time until it allows again.
  std::string_view message;
};

// Every limit, in the order --help lists them.
std::span<const LimitOption> LimitOptions();
const LimitOption& OptionOf(Limit limit);

// Sets a limit from its option's value: a rate as BURST/SECONDS ("5/60"), a count, a size or
// a time in whole seconds, each at least 1. The error to print, or nothing.
std::optional<std::string> SetLimit(Limits& limits, std::string_view name, std::string_view value);

// The value as its option takes it ("5/60", "20").
std::string LimitValue(const Limits& limits, Limit limit);

// The line the person who hit the limit is shown; `wait` is the time until it allows again.
std::string LimitMessage(const Limits& limits, Limit limit, Micros wait = 0);

// The --help lines of the limits, each with its default.
std::string LimitsHelp();

}  // namespace vondalix::server
