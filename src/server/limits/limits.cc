/*
 * Keeps one constant table that ties each limit to its option name, help text, field in Limits and
 * message, and does all parsing and printing from it. Lookups go by option name in SetLimit and by
 * enum value in OptionOf. The type of the field pointer then decides how a value is read or shown:
 * as a rate, a plain number or a time. Options give times in whole seconds while Limits holds
 * microseconds, so values are converted on the way in and out.
 */
#include "server/limits/limits.h"

#include <charconv>
#include <limits>

namespace vondalix::server {
namespace {

// Rows are found by searching, not by index, so their order matters only to the help text. A new
// Limit needs a row here, since OptionOf falls back to the first one. A message may use {limit}
// and {wait} once each, because Replace changes only the first occurrence.
constexpr LimitOption kOptions[] = {
    {Limit::LoginsPerAddress, "login-rate-per-address", "RATE", "logins from one address",
     &Limits::loginsPerAddress, "Too many logins from your address; try again in {wait}."},
    {Limit::LoginsPerAccount, "login-rate-per-account", "RATE", "wrong passwords for one account",
     &Limits::loginsPerAccount, "Too many wrong passwords for this account; try again in {wait}."},
    {Limit::TablesPerAddress, "table-rate-per-address", "RATE", "tables hosted from one address",
     &Limits::tablesPerAddress, "Too many new tables from your address; try again in {wait}."},
    {Limit::TablesPerAccount, "table-rate-per-account", "RATE", "tables hosted by one account",
     &Limits::newTablesPerAccount, "Too many new tables for your account; try again in {wait}."},
    {Limit::KeysPerConnection, "key-rate", "RATE", "keys from one connection",
     &Limits::keysPerConnection, "Keys too fast ({limit}): some were dropped."},
    {Limit::LobbyRequestsPerAddress, "lobby-rate-per-address", "RATE",
     "lobby requests from one address", &Limits::lobbyRequestsPerAddress,
     "Too many requests from your address; try again in {wait}."},
    {Limit::ConnectionsPerAddress, "max-connections-per-address", "N",
     "connections open at once from one address", &Limits::connectionsPerAddress,
     "Too many connections from your address ({limit} at most); close one and try again."},
    {Limit::OpenTablesPerAccount, "max-tables-per-account", "N",
     "tables open at once for one account", &Limits::openTablesPerAccount,
     "You have {limit} tables open, the most allowed; end one first."},
    {Limit::WatchersPerTable, "max-watchers-per-table", "N", "watchers of one table",
     &Limits::watchersPerTable,
     "No more watchers for this table ({limit} at most); try again later."},
    {Limit::FrameBytes, "max-frame-bytes", "BYTES", "one WebSocket message", &Limits::frameBytes,
     "Message too long ({limit} bytes at most); connection closed."},
    {Limit::RequestBytes, "max-request-bytes", "BYTES", "an HTTP request's headers, and its body",
     &Limits::requestBytes, "Request too large ({limit} bytes at most)."},
    {Limit::IdleTimeout, "idle-timeout", "SECONDS", "a connection that sends nothing",
     &Limits::idleTimeout, "Nothing received for {limit}; connection closed."},
    {Limit::HeaderTimeout, "header-timeout", "SECONDS",
     "HTTP headers, since connecting or the last reply", &Limits::headerTimeout,
     "Request headers not received within {limit}."},
    {Limit::BodyTimeout, "body-timeout", "SECONDS",
     "an HTTP request's body; a reply the client stops taking", &Limits::bodyTimeout,
     "Request body not received within {limit}."},
    {Limit::KeyFloodTimeout, "key-flood-timeout", "SECONDS",
     "keys at the key rate this long close the connection", &Limits::keyFloodTimeout,
     "Keys too fast for {limit}; connection closed."},
    {Limit::KeysPerAddress, "key-rate-per-address", "RATE",
     "keys from all the connections of one address", &Limits::keysPerAddress,
     "Keys too fast from your address ({limit}): some were dropped."},
    {Limit::Connections, "max-connections", "N",
     "connections open at once from every address together", &Limits::connections,
     "The server is full ({limit} connections); try again later."},
    {Limit::SshConnections, "max-ssh-connections", "N", "SSH connections open at once",
     &Limits::sshConnections, "The server takes no more terminals ({limit}); try again later."},
    {Limit::QueuedMessages, "max-queued-messages", "N",
     "messages waiting for a connection that does not keep up", &Limits::queuedMessages,
     "This connection did not keep up with the table; connection closed."},
    {Limit::SshLoginTimeout, "ssh-login-timeout", "SECONDS",
     "an SSH connection's log-in and terminal request", &Limits::sshLoginTimeout,
     "Log-in not completed within {limit}; connection closed."},
    {Limit::SeatsPerPerson, "max-seats-per-person", "N",
     "seats of one table that one account holds", &Limits::seatsPerPerson,
     "You already hold a seat at this table ({limit} for each person)."},
};

std::optional<long long> Positive(std::string_view text) {
  long long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "12x" stops short of the end, while empty text and a value
  // too large for long long set an error. Zero and negative numbers fail the last test.
  if (error != std::errc() || end != text.data() + text.size() || value < 1) return std::nullopt;
  return value;
}

// Whole seconds, in words: "1 second", "45 seconds", "2 minutes", "1 hour".
std::string Duration(Micros micros) {
  // Rounds up, so that a part of a second still counts: 1500000 microseconds become 2 seconds.
  const Micros seconds = (micros + kSecond - 1) / kSecond;
  auto plural = [](Micros n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
  };
  // A larger unit is used only when it divides evenly: 7200 seconds are "2 hours", 5400 are "90
  // minutes" and 90 stay "90 seconds".
  if (seconds >= 3600 && seconds % 3600 == 0) return plural(seconds / 3600, "hour");
  if (seconds >= 60 && seconds % 60 == 0) return plural(seconds / 60, "minute");
  // Zero would read "0 seconds"; it is shown as "1 second".
  return plural(std::max<Micros>(seconds, 1), "second");
}

// How long to wait, as a person reads it: beyond two minutes, whole minutes rounded up, so
// that a wait measured a moment after the refusal still reads "10 minutes", not "599 seconds".
std::string WaitText(Micros micros) {
  const Micros seconds = (micros + kSecond - 1) / kSecond;
  // 121 seconds become (121 / 60 + 1) * 60 = 180, shown as "3 minutes". An exact 180 skips this
  // branch, so it does not gain a minute.
  if (seconds > 120 && seconds % 60 != 0) return Duration((seconds / 60 + 1) * 60 * kSecond);
  return Duration(micros);
}

std::string RateText(const RateLimit& rate) {
  // "50 a second" for rates of whole tokens a second, else "5 and 1 every 60 seconds".
  if (kSecond % rate.refill == 0) {
    // A refill of 20000 microseconds gives 1000000 / 20000, "50 a second"; the burst is left out
    // of this form.
    return std::to_string(kSecond / rate.refill) + " a second";
  }
  // A burst of 5 with a refill of 300 seconds reads "5, then 1 every 5 minutes".
  return std::to_string(rate.burst) + ", then 1 every " + Duration(rate.refill);
}

void Replace(std::string& text, std::string_view from, const std::string& to) {
  // Text without the placeholder is left as it is, so callers need not know which ones a message
  // uses.
  if (auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
}

}  // namespace

// The span views a constant array of static lifetime, so callers may keep it, as they may the
// reference from OptionOf.
std::span<const LimitOption> LimitOptions() { return kOptions; }

const LimitOption& OptionOf(Limit limit) {
  for (const LimitOption& option : kOptions) {
    if (option.limit == limit) return option;
  }
  return kOptions[0];  // every Limit has its row
}

// Each error returns before the assignment, so a rejected value leaves the limit as it was.
std::optional<std::string> SetLimit(Limits& limits, std::string_view name, std::string_view value) {
  for (const LimitOption& option : kOptions) {
    if (option.option != name) continue;
    // Built before parsing because every rejection below returns this same text; the row's
    // argument chooses its wording.
    const std::string bad = "--" + std::string(name) + ": '" + std::string(value) + "' is not " +
                            (option.argument == "RATE" ? "a rate BURST/SECONDS such as 5/60"
                                                       : "a whole number of at least 1");
    if (const auto* rate = std::get_if<RateLimit Limits::*>(&option.field)) {
      const std::size_t slash = value.find('/');
      if (slash == std::string_view::npos) return bad;
      auto burst = Positive(value.substr(0, slash));
      auto seconds = Positive(value.substr(slash + 1));
      // These bounds let the burst fit an int and keep the refill at 1 microsecond or more:
      // 1000000/1 gives exactly 1. RateText divides by the refill, so it must not be zero.
      if (!burst || !seconds || *burst > 1'000'000 || *seconds > 86'400) return bad;
      // The refill is the time for one token: SECONDS spread over BURST tokens.
      const Micros refill = *seconds * kSecond / *burst;
      if (refill < 1) return bad;
      // "5/60" is stored as a burst of 5 and a refill of 60000000 / 5 = 12000000 microseconds, one
      // token every 12 seconds.
      limits.*(*rate) = {static_cast<int>(*burst), refill};
      return std::nullopt;
    }
    auto number = Positive(value);
    if (const auto* count = std::get_if<int Limits::*>(&option.field)) {
      // Positive accepts any long long, so the range of int is checked before the cast.
      if (!number || *number > std::numeric_limits<int>::max()) return bad;
      limits.*(*count) = static_cast<int>(*number);
    } else if (const auto* time = std::get_if<Micros Limits::*>(&option.field)) {
      // At most 366 days, 31622400 seconds, which bounds the product with kSecond.
      if (!number || *number > 366LL * 86'400) return bad;
      limits.*(*time) = *number * kSecond;
    }
    return std::nullopt;
  }
  return "unknown limit --" + std::string(name);
}

std::string LimitValue(const Limits& limits, Limit limit) {
  const LimitOption& option = OptionOf(limit);
  if (const auto* rate = std::get_if<RateLimit Limits::*>(&option.field)) {
    const RateLimit& r = limits.*(*rate);
    // The stored refill is for one token, so it is multiplied by the burst to get SECONDS: 5
    // tokens at 300 seconds each print as "5/1500".
    return std::to_string(r.burst) + "/" + std::to_string(r.burst * r.refill / kSecond);
  }
  if (const auto* count = std::get_if<int Limits::*>(&option.field)) {
    return std::to_string(limits.*(*count));
  }
  // Only the time alternative is left here; a new type in LimitField would need its own branch, or
  // std::get throws.
  return std::to_string(limits.*std::get<Micros Limits::*>(option.field) / kSecond);
}

std::string LimitMessage(const Limits& limits, Limit limit, Micros wait) {
  const LimitOption& option = OptionOf(limit);
  std::string text(option.message);
  std::string value;
  // The value is worded for a person, unlike LimitValue: an idle timeout of 3600 seconds reads "1
  // hour" here and "3600" there.
  if (const auto* rate = std::get_if<RateLimit Limits::*>(&option.field)) {
    value = RateText(limits.*(*rate));
  } else if (const auto* count = std::get_if<int Limits::*>(&option.field)) {
    value = std::to_string(limits.*(*count));
  } else {
    value = Duration(limits.*std::get<Micros Limits::*>(option.field));
  }
  Replace(text, "{limit}", value);
  // With the default wait of 0, a message that has {wait} reads "1 second".
  Replace(text, "{wait}", WaitText(wait));
  return text;
}

std::string LimitsHelp() {
  // A fresh Limits supplies the defaults, so the help shows them whatever options were set; the
  // login rate per address, 20 tokens at 30 seconds each, is listed as "20/600".
  const Limits defaults;
  std::string help;
  for (const LimitOption& option : kOptions) {
    help += "  --" + std::string(option.option) + " " + std::string(option.argument) + "\n      " +
            std::string(option.help) + " (default " + LimitValue(defaults, option.limit) + ")\n";
  }
  return help;
}

}  // namespace vondalix::server
