/*
 * Checks how command-line arguments become ServerOptions, how wrong ones become a usage error,
 * which data folder is chosen by default, and that the help text agrees with the manual page. The
 * parsing tests go through one helper that builds an argument array like the one main receives. A
 * parse reports through its action and error text, so the tests of accepted options print the
 * error when the action is not the expected one. The manual page is read from the source tree,
 * which must be present when the tests run.
 */
#include "server/options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vondalix::server {
namespace {

// The arguments are taken by value because the program name is added to them and the parser gets
// writable pointers into the strings.
ServerOptions Parse(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "vondalix-server");
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  // Pointers are collected only after the program name is in place, since inserting moves the
  // strings and would leave earlier pointers dangling. The loop variable must be a reference, or
  // each pointer would lead into a copy that is already gone.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  // As in main, a null pointer follows the last argument and is not part of the count passed
  // below.
  argv.push_back(nullptr);
  return ParseServerOptions(static_cast<int>(arguments.size()), argv.data(), "site");
}

TEST(ServerOptionsTest, TheDefaultsAreThoseTheHelpGives) {
  const ServerOptions options = Parse({});
  EXPECT_EQ(options.action, ServerAction::kRun);
  EXPECT_EQ(options.listen, "127.0.0.1");
  EXPECT_EQ(options.httpPort, 8080);
  EXPECT_EQ(options.sshPort, 2222);
  // Parsing leaves the data folder unset; choosing a default is the separate job of
  // DefaultDataFolder, tested further down.
  EXPECT_FALSE(options.data);
  EXPECT_EQ(options.site, "site");
  EXPECT_EQ(options.awayMinutes, 10);
  EXPECT_EQ(options.limits.frameBytes, 4096);
  // Fifty a second is held as a burst of 50 and one token back every fiftieth of a second, which
  // is 20 milliseconds.
  EXPECT_EQ(options.limits.keysPerConnection, (RateLimit{50, kSecond / 50}));
  EXPECT_EQ(options.limits.keyFloodTimeout, 10 * kSecond);
  EXPECT_EQ(options.limits.idleTimeout, 3600 * kSecond);
  EXPECT_EQ(options.limits.headerTimeout, 10 * kSecond);
  EXPECT_EQ(options.limits.sshLoginTimeout, 30 * kSecond);
  EXPECT_EQ(options.limits.sshConnections, 512);
  EXPECT_EQ(options.limits.queuedMessages, 10'000);
  EXPECT_FALSE(options.tlsProxy);
  EXPECT_EQ(options.limits.seatsPerPerson, 1);
  EXPECT_EQ(options.limits.openTablesPerAccount, 5);
  EXPECT_EQ(options.leaseSeconds, 15);
  EXPECT_EQ(options.keepLapsedDays, 7);
  EXPECT_EQ(options.keepRecordingsDays, 90);
  EXPECT_EQ(options.maxRecordingsMb, 4096);
}

TEST(ServerOptionsTest, EachOptionSetsItsValue) {
  // Both spellings are mixed on purpose, "--name value" and "--name=value". The values differ from
  // the defaults checked above, so an option that was read but ignored would show.
  const ServerOptions options = Parse({"--listen",
                                       "::1",
                                       "--http-port",
                                       "0",
                                       "--ssh-port=2200",
                                       "--data",
                                       "d",
                                       "--site",
                                       "s",
                                       "--away-minutes",
                                       "0.5",
                                       "--max-frame-bytes",
                                       "100",
                                       "--key-rate=5/1",
                                       "--key-flood-timeout",
                                       "2",
                                       "--idle-timeout",
                                       "60",
                                       "--header-timeout",
                                       "1",
                                       "--max-connections-per-address",
                                       "3",
                                       "--time-scale",
                                       "20",
                                       "--tls-proxy",
                                       "--max-seats-per-person",
                                       "2",
                                       "--max-tables-per-account=3",
                                       "--login-rate-per-account",
                                       "4/40",
                                       "--login-rate-per-address",
                                       "10/20",
                                       "--lease-seconds",
                                       "0.25",
                                       "--keep-lapsed-days",
                                       "1.5",
                                       "--keep-recordings-days",
                                       "0",
                                       "--max-recordings-mb=1.5"});
  EXPECT_EQ(options.action, ServerAction::kRun) << options.error;
  EXPECT_EQ(options.listen, "::1");
  // Port 0 is a valid value; binding to it asks the system for any free port.
  EXPECT_EQ(options.httpPort, 0);
  EXPECT_EQ(options.sshPort, 2200);
  EXPECT_EQ(options.data, "d");
  EXPECT_EQ(options.site, "s");
  // Fractions such as 0.5, 0.25 and 1.5 are exact in binary, so they can be compared for equality.
  EXPECT_EQ(options.awayMinutes, 0.5);
  EXPECT_EQ(options.limits.frameBytes, 100);
  EXPECT_EQ(options.limits.keysPerConnection, (RateLimit{5, kSecond / 5}));
  EXPECT_EQ(options.limits.keyFloodTimeout, 2 * kSecond);
  EXPECT_EQ(options.limits.idleTimeout, 60 * kSecond);
  EXPECT_EQ(options.limits.headerTimeout, kSecond);
  EXPECT_EQ(options.limits.connectionsPerAddress, 3);
  EXPECT_EQ(options.timeScale, 20);
  EXPECT_TRUE(options.tlsProxy);
  EXPECT_EQ(options.limits.seatsPerPerson, 2);
  EXPECT_EQ(options.limits.openTablesPerAccount, 3);
  // 4/40 means four in 40 seconds, so one token comes back every 40 / 4 = 10 seconds. In the same
  // way 10/20 gives one every 2 seconds.
  EXPECT_EQ(options.limits.loginsPerAccount, (RateLimit{4, 10 * kSecond}));
  EXPECT_EQ(options.limits.loginsPerAddress, (RateLimit{10, 2 * kSecond}));
  EXPECT_EQ(options.leaseSeconds, 0.25);
  EXPECT_EQ(options.keepLapsedDays, 1.5);
  // Zero is accepted here, while --keep-lapsed-days refuses it.
  EXPECT_EQ(options.keepRecordingsDays, 0);
  EXPECT_EQ(options.maxRecordingsMb, 1.5);
}

// The limits' former names still set them, fractions included.
TEST(ServerOptionsTest, TheFormerNamesOfFourLimitsSetThem) {
  const ServerOptions options = Parse({"--max-message", "100", "--keys-per-second", "5",
                                       "--flood-seconds", "0.2", "--idle-minutes", "0.5"});
  EXPECT_EQ(options.action, ServerAction::kRun) << options.error;
  EXPECT_EQ(options.limits.frameBytes, 100);
  EXPECT_EQ(options.limits.keysPerConnection, (RateLimit{5, kSecond / 5}));
  // 0.2 has no exact binary form, yet the stored time must come out as exactly 200,000
  // microseconds.
  EXPECT_EQ(options.limits.keyFloodTimeout, kSecond / 5);
  // This former name counts minutes, so 0.5 is 30 seconds; --idle-timeout counts seconds.
  EXPECT_EQ(options.limits.idleTimeout, 30 * kSecond);
}

TEST(ServerOptionsTest, AWrongValueIsAUsageError) {
  // Besides values out of range, the list holds options that end the line without their value, an
  // unknown option, a stray word and a value given to a plain switch. "nan" needs its own care:
  // number parsers often accept it, and every ordering comparison with it is false, so a check for
  // too small or too large would let it through.
  const std::vector<std::vector<std::string>> wrong = {
      {"--http-port", "65536"},
      {"--http-port", "-1"},
      {"--ssh-port", "x"},
      {"--away-minutes", "0"},
      {"--max-message", "1.5"},
      {"--keys-per-second", "nan"},
      {"--idle-minutes", ""},
      {"--idle-timeout", "0"},
      {"--key-rate", "50"},
      {"--max-watchers-per-table", "-1"},
      {"--header-timeout"},
      {"--listen", ""},
      {"--data"},
      {"--bogus"},
      {"extra"},
      {"--time-scale", "-2"},
      {"--max-seats-per-person", "0"},
      {"--max-tables-per-account", "many"},
      {"--login-rate-per-account", "5"},
      {"--tls-proxy=yes"},
      {"--lease-seconds", "0"},
      {"--keep-lapsed-days", "0"},
      {"--keep-lapsed-days", "forever"},
      {"--keep-recordings-days", "-1"},
      {"--keep-recordings-days", "forever"},
      {"--max-recordings-mb", ""},
      {"--max-recordings-mb", "1e12"},
  };
  for (const std::vector<std::string>& arguments : wrong) {
    const ServerOptions options = Parse(arguments);
    EXPECT_EQ(options.action, ServerAction::kUsageError) << arguments.front();
    EXPECT_FALSE(options.error.empty());
  }
}

TEST(ServerOptionsTest, TheDataFolderIsTheGamesDataHomeBesideIt) {
  EXPECT_EQ(DefaultDataFolder("/x/data", "/home/ann").folder, "/x/data/vondalix-server");
  EXPECT_EQ(DefaultDataFolder(nullptr, "/home/ann").folder,
            "/home/ann/.local/share/vondalix-server");
  // A relative data home is passed over, because the folder would then depend on where the server
  // was started.
  EXPECT_EQ(DefaultDataFolder("relative", "/home/ann").folder,
            "/home/ann/.local/share/vondalix-server");
  // With neither path there is nothing to build on, so no folder is made up and the error points
  // to the option that sets one.
  const DataFolder none = DefaultDataFolder(nullptr, nullptr);
  EXPECT_FALSE(none.folder);
  EXPECT_NE(none.error.find("--data"), std::string::npos);
}

// Every option of --help is in the manual page, and no line of --help is over 79 columns.
TEST(ServerOptionsTest, TheManualPageHasEveryOptionOfTheHelp) {
  std::ifstream in(VONDALIX_SOURCE_DIR "/docs/vondalix-server.1");
  std::stringstream page;
  page << in.rdbuf();
  // Manual page sources write a hyphen as a backslash and a hyphen, so the backslashes are dropped
  // before names are compared. If the page could not be read, the text is empty and every lookup
  // below fails.
  const std::string manual = std::regex_replace(page.str(), std::regex(R"(\\-)"), "-");
  const std::string help = ServerHelpText();
  const std::regex option(R"(--[a-z][a-z-]+)");
  int found = 0;
  // The iterator keeps pointers to both the help text and the pattern, so both are named variables
  // that outlive the loop.
  for (auto it = std::sregex_iterator(help.begin(), help.end(), option);
       it != std::sregex_iterator(); ++it) {
    ++found;
    EXPECT_NE(manual.find(it->str()), std::string::npos) << it->str();
  }
  // Without this count the loop would pass silently if the pattern stopped matching anything.
  // Repeated mentions count too.
  EXPECT_GT(found, 10);
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

}  // namespace
}  // namespace vondalix::server
