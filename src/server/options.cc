/*
 * Turns the command line into a ServerOptions, and supplies the default data folder and the help
 * text. The parser joins a fixed option table with one entry per limit, walks the words with
 * getopt_long, and checks each value before the server sees it. The first bad word ends the parse:
 * the caller then gets a usage error with a one-line message instead of half-filled options.
 * Nothing is printed here. Parsing relies on getopt's global state, so two threads must not parse
 * at once.
 */
#include "server/options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <string_view>
#include <vector>

#include "posix/files_default.h"

namespace vondalix::server {
namespace {

// The ids start at 256, above every character code, so that they cannot be mistaken for 'h', 'V',
// or the ':' and '?' that getopt_long returns for errors. kFirstLimit has to stay last, since the
// ids from there on are handed out at run time.
enum : int {
  kListen = 256,
  kHttpPort,
  kSshPort,
  kData,
  kDatabase,
  kSite,
  kAwayMinutes,
  kMaxMessage,
  kKeysPerSecond,
  kFloodSeconds,
  kIdleMinutes,
  kTimeScale,
  kTrustedProxy,
  kSpoolRetry,
  kKeepRecordingsDays,
  kMaxRecordingsMb,
  kLeaseSeconds,
  kTlsProxy,
  kKeepLapsedDays,
  kFirstLimit,  // then one for each limit, in the order of LimitOptions()
};

// The null flag field makes getopt_long return the last field as the option's id. A new option
// needs an id above, a row here, a case in ParseServerOptions and its lines in the help text; with
// a row but no case it would end up in the default branch and be refused as unknown.
constexpr option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"listen", required_argument, nullptr, kListen},
    {"http-port", required_argument, nullptr, kHttpPort},
    {"ssh-port", required_argument, nullptr, kSshPort},
    {"data", required_argument, nullptr, kData},
    {"database", required_argument, nullptr, kDatabase},
    {"site", required_argument, nullptr, kSite},
    {"away-minutes", required_argument, nullptr, kAwayMinutes},
    {"max-message", required_argument, nullptr, kMaxMessage},
    {"keys-per-second", required_argument, nullptr, kKeysPerSecond},
    {"flood-seconds", required_argument, nullptr, kFloodSeconds},
    {"idle-minutes", required_argument, nullptr, kIdleMinutes},
    {"time-scale", required_argument, nullptr, kTimeScale},
    {"trusted-proxy", required_argument, nullptr, kTrustedProxy},
    {"spool-retry", required_argument, nullptr, kSpoolRetry},
    {"keep-recordings-days", required_argument, nullptr, kKeepRecordingsDays},
    {"max-recordings-mb", required_argument, nullptr, kMaxRecordingsMb},
    {"lease-seconds", required_argument, nullptr, kLeaseSeconds},
    {"tls-proxy", no_argument, nullptr, kTlsProxy},
    {"keep-lapsed-days", required_argument, nullptr, kKeepLapsedDays},
};

// The fixed options, then every limit's.
std::vector<option> AllOptions() {
  std::vector<option> all(std::begin(kOptions), std::end(kOptions));
  int id = kFirstLimit;
  for (const LimitOption& limit : LimitOptions()) {
    // The entry keeps only a pointer to the name, so the name must end in a null character and
    // outlive the parse. Ids follow the order of LimitOptions(), which lets the parser get back
    // from an id to its limit by subtraction.
    all.push_back({limit.option.data(), required_argument, nullptr, id++});
  }
  // getopt_long is given no length and stops at this all-zero entry.
  all.push_back({nullptr, 0, nullptr, 0});
  return all;
}

// Reads a finite number of 0 or more, or gives nothing. The whole text must be used up, so "10s"
// is refused, as is an empty value; "1e3" is read as 1000. from_chars also accepts "inf" and
// "nan", which is why isfinite is asked.
std::optional<double> Number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
      value < 0) {
    return std::nullopt;
  }
  return value;
}

// Reading into an unsigned leaves room to notice a value such as 70000, which the cast to a 16-bit
// port would turn into 4464. A minus sign, trailing text, an empty value or an overflow gives
// nothing.
std::optional<unsigned short> Port(std::string_view text) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > 65535)
    return std::nullopt;
  return static_cast<unsigned short>(value);
}

// Starts from fresh options, so nothing parsed before the error reaches the caller. That also lets
// a case write a field first and check its upper bound afterwards.
ServerOptions Refused(std::string what) {
  ServerOptions options;
  options.action = ServerAction::kUsageError;
  options.error = std::move(what);
  return options;
}

}  // namespace

ServerOptions ParseServerOptions(int argc, char** argv, const std::string& site) {
  // Keeps getopt from writing its own messages to stderr; the caller prints the error text it gets
  // back.
  opterr = 0;
  // With glibc, 0 rather than 1 makes getopt start over completely, so that an earlier parse in
  // the same process leaves no trace in this one.
  optind = 0;
  ServerOptions options;
  options.site = site;
  const std::vector<option> all = AllOptions();
  for (;;) {
    // getopt_long moves optind past the option and its separate value, so the index of the word is
    // noted first, for the messages. On the first round optind is still 0 while the first word is
    // argv[1]. In the option string, "+" stops at the first word that is not an option, and ":"
    // has a missing value reported as ':' instead of '?'.
    const int at = optind == 0 ? 1 : optind;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read at start-up, before any other thread exists.
    const int option = getopt_long(argc, argv, "+:hV", all.data(), nullptr);
    if (option == -1) break;
    const std::string typed = at < argc ? argv[at] : "";
    // optarg is null for an option that takes no value, and a string_view must not be built from a
    // null pointer.
    const std::string_view value = optarg != nullptr ? optarg : "";
    // Stores the value only when it is above 0, and whole where that is asked for; otherwise the
    // field keeps what it had and the case words the refusal.
    const auto positive = [&](double& field, bool wholeOnly) -> bool {
      const std::optional<double> number = Number(value);
      if (!number || *number <= 0 || (wholeOnly && *number != std::floor(*number))) return false;
      field = *number;
      return true;
    };
    double whole = 0;
    switch (option) {
      case 'h':
      case 'V':
        // The first of -h and -V wins. The loop goes on after it, so a bad option later on the
        // line still makes the whole a usage error.
        if (options.action == ServerAction::kRun)
          options.action = option == 'h' ? ServerAction::kHelp : ServerAction::kVersion;
        break;
      case kListen:
        if (value.empty()) return Refused("--listen needs an address");
        options.listen = value;
        break;
      case kHttpPort:
      case kSshPort: {
        const std::optional<unsigned short> port = Port(value);
        if (!port) return Refused(typed + ": a port is 0 to 65535 (0 picks a free one)");
        (option == kHttpPort ? options.httpPort : options.sshPort) = *port;
        break;
      }
      case kData:
        if (value.empty()) return Refused("--data needs a directory");
        options.data = value;
        break;
      case kDatabase:
        if (value.empty()) return Refused("--database needs a postgresql:// URI or a file");
        options.database = value;
        break;
      case kSite:
        if (value.empty()) return Refused("--site needs a directory");
        options.site = value;
        break;
      case kAwayMinutes:
        if (!positive(options.awayMinutes, false)) return Refused(typed + ": minutes above 0");
        break;
      // The former names of four limits, taken as they were.
      case kMaxMessage:
        // The bound is checked before the cast below, because converting a double that does not
        // fit an int is undefined; 1e9 does fit.
        if (!positive(whole, true) || whole > 1e9)
          return Refused(typed + ": a whole number of bytes");
        options.limits.frameBytes = static_cast<int>(whole);
        break;
      case kKeysPerSecond:
        if (!positive(whole, false) || whole > 1e6) return Refused(typed + ": above 0");
        // The rate becomes a burst and the microseconds for one key: 4 gives a burst of 4 and
        // 250,000, and 0.5 gives a burst of 1 and 2,000,000. Without the lower bound of 1, any
        // rate below one a second would truncate to a burst of 0.
        options.limits.keysPerConnection = {std::max(1, static_cast<int>(whole)),
                                            std::max<Micros>(1, std::llround(1e6 / whole))};
        break;
      case kFloodSeconds:
        if (!positive(whole, false) || whole > 86'400) return Refused(typed + ": seconds above 0");
        // A tiny value such as 1e-7 seconds rounds to 0 microseconds, so 1 is the least that is
        // stored.
        options.limits.keyFloodTimeout = std::max<Micros>(1, std::llround(whole * 1e6));
        break;
      case kIdleMinutes:
        if (!positive(whole, false) || whole > 525'600) return Refused(typed + ": minutes above 0");
        // A minute is 60e6 microseconds, so 15 becomes 900,000,000. The cap of 525,600 minutes is
        // 365 days.
        options.limits.idleTimeout = std::max<Micros>(1, std::llround(whole * 60e6));
        break;
      case kTrustedProxy:
        if (value.empty()) return Refused("--trusted-proxy needs an address");
        options.trustedProxy = value;
        break;
      case kSpoolRetry:
        if (!positive(options.spoolRetrySeconds, false))
          return Refused(typed + ": seconds above 0");
        break;
      case kKeepRecordingsDays:
      case kMaxRecordingsMb: {
        // Number is called directly because 0 is a valid answer here, and the positive check would
        // refuse it.
        const std::optional<double> number = Number(value);
        if (!number || *number > 1e9) return Refused(typed + ": 0 (no bound) or more");
        (option == kKeepRecordingsDays ? options.keepRecordingsDays : options.maxRecordingsMb) =
            *number;
        break;
      }
      case kTimeScale:
        if (!positive(options.timeScale, false)) return Refused(typed + ": a factor above 0");
        break;
      case kLeaseSeconds:
        if (!positive(options.leaseSeconds, false)) return Refused(typed + ": seconds above 0");
        break;
      case kTlsProxy:
        options.tlsProxy = true;
        break;
      case kKeepLapsedDays:
        // main.cc multiplies the days by 86,400e6 to get microseconds; at the cap of 36,500 that
        // is about 3.2e15, well within 64 bits.
        if (!positive(options.keepLapsedDays, false) || options.keepLapsedDays > 36'500)
          return Refused(typed + ": days above 0");
        break;
      case ':':
        return Refused("option needs a value: " + typed);
      default: {
        // Undoes the numbering of AllOptions(): kFirstLimit is 275, so id 277 is the limit at
        // index 2. An unknown or ambiguous option arrives as '?', which is below kFirstLimit; the
        // subtraction then wraps to a huge index, but the test that follows refuses it before
        // anything is indexed.
        const std::size_t limit = static_cast<std::size_t>(option - kFirstLimit);
        if (option < kFirstLimit || limit >= LimitOptions().size())
          return Refused("unknown option: " + typed);
        // SetLimit gives back a message only when it refuses the value, and that text is passed on
        // as it is.
        if (std::optional<std::string> wrong =
                SetLimit(options.limits, LimitOptions()[limit].option, value))
          return Refused(*wrong);
        break;
      }
    }
  }
  // The server takes no plain arguments. Since parsing stops at the first one, options typed after
  // it are not looked at, and the message names that first word.
  if (optind < argc) return Refused(std::string("unexpected argument: ") + argv[optind]);
  return options;
}

DataFolder DefaultDataFolder(const char* dataHome, const char* home) {
  // The game's own data home, beside it: "vondalix" becomes "vondalix-server".
  DefaultFolder folder = DefaultFilesFolder(FilesDefault::kDataHome, dataHome, home);
  if (!folder.folder) {
    std::string error = folder.error;
    // The shared helper's message may tell the user to pass --dir, while this program's option is
    // --data. The 5 is the length of "--dir", and only the first mention is replaced.
    if (const std::size_t at = error.find("--dir"); at != std::string::npos)
      error.replace(at, 5, "--data");
    return {std::nullopt, error};
  }
  return {*folder.folder + "-server", {}};
}

// Only the limits' part is generated, by LimitsHelp(). The other options and their defaults are
// written out by hand, so a change to kOptions or to a default must be repeated in this text.
std::string ServerHelpText() {
  return R"(Usage: vondalix-server [OPTION]...
Runs Vondalix tables that people join from their own browsers: each table is
one game, whose host gives out a link for each seat and one for watchers.

  --listen ADDR        the address to listen on (default 127.0.0.1, this
                       machine only; 0.0.0.0 or :: for every network)
  --http-port N        the page and its WebSocket (default 8080; 0: a free one)
  --ssh-port N         the lobby over SSH (default 2222; 0: a free one)
  --data DIR           the tables' files (default
                       ${XDG_DATA_HOME:-$HOME/.local/share}/vondalix-server)
  --database URI       the Hall of Fame, the results and the accounts: a
                       postgresql:// URI or an SQLite file (default
                       vondalix.sqlite3 in the data folder)
  --spool-retry N      while results wait in the spool for the database, the
                       seconds between two tries to enter them (default 30)
  --keep-recordings-days N
                       the recordings of tables begun more than N days ago are
                       removed, at the start and then daily (default 90; 0
                       keeps them however old)
  --max-recordings-mb N
                       beyond N MiB of recordings, the oldest are removed
                       (default 4096; 0: no bound); never a table's that plays
  --site DIR           the page's files (default: the build's site)
  --away-minutes N     how long the one a prompt waits for may be away before
                       the table saves its game and ends (default 10)
  --trusted-proxy ADDR the reverse proxy in front (such as 127.0.0.1), the one
                       address whose X-Forwarded-For (its last address: the
                       client, for the limits per address) and
                       X-Forwarded-Proto are taken; everyone else's are ignored
  --time-scale X       run the games' clock X times as fast (for tests)
  --lease-seconds N    with a shared PostgreSQL: how long a table whose server
                       stopped renewing its lease stays its (default 15)
  --keep-lapsed-days N with a shared PostgreSQL: a table never resumed (or
                       ended) N days ago is removed, with its links and its
                       checkpoint; results stay (default 7)
  --tls-proxy          the page is served over TLS by a reverse proxy in front
                       (the session cookie is Secure); the --trusted-proxy may
                       say so per request with X-Forwarded-Proto: https
  -h, --help           show this help and exit
  -V, --version        show the version and exit

Limits, each told in one line to the person who hits it (a RATE is
BURST/SECONDS: BURST at once, then that many again over SECONDS):
)" + LimitsHelp() +
         R"(  --max-message BYTES, --keys-per-second N, --flood-seconds N and
  --idle-minutes N are still taken for --max-frame-bytes, --key-rate N/1,
  --key-flood-timeout and --idle-timeout (in minutes). The idle timeout also
  ends a table that nobody joins.

It prints one line with its address once it accepts connections. SIGTERM and
SIGINT end it cleanly: every game in progress is saved, and after a restart
the host's link offers it again ("C" continues it).

Exit status: 0 after a clean end, 1 when it cannot start, 2 for a usage error.
)";
}

}  // namespace vondalix::server
