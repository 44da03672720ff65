// vondalix-server: tables of the game, joined from browsers over HTTP and WebSocket.

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/system/system_error.hpp>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "posix/files_folder.h"
#include "posix/posix_file_system.h"
#include "posix/system_clock.h"
#include "server/account_service.h"
#include "server/accounts/password_hash.h"
#include "server/accounts/public_key_text.h"
#include "server/db/database.h"
#include "server/db/migrations.h"
#include "server/db/result_spool.h"
#include "server/db/result_store.h"
#include "server/limits/address_limits.h"
#include "server/options.h"
#include "server/recording/recordings.h"
#include "server/recording/retention.h"
#include "server/server_lobby.h"
#include "server/spool_retry.h"
#include "server/ssh/screen_recorder.h"
#include "server/ssh/ssh_server.h"
#include "server/ssh/ssh_terminal.h"
#include "server/table_registry.h"
#include "server/web_accounts.h"
#include "server/web_server.h"
#include "store/hall_of_fame.h"

namespace {

using namespace vondalix;
using namespace vondalix::server;

std::string Address(const std::string& address, unsigned short port) {
  const bool v6 = address.find(':') != std::string::npos;
  return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

// The CPUs this process may run on (taskset's, a container's), and at least two: for the
// network's threads and malloc's arenas.
int UsableCpus() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 2;
  return std::max(2, CPU_COUNT(&cpus));
}

int Serve(const ServerOptions& options) {
  // Every thread that allocates may get a malloc arena of its own; with one arena, the network's
  // threads queued on its lock for every message. Four a core are more than the threads.
  // NOLINTNEXTLINE(concurrency-mt-unsafe): set at start-up, before any other thread exists.
  mallopt(M_ARENA_MAX, 4 * UsableCpus());
  // A client gone mid-write is an error of that write, never the end of the server.
  (void)std::signal(SIGPIPE, SIG_IGN);
  // Every connection is a descriptor: as many as the system lets this user have, so that the
  // connection limits (--max-connections) are what refuses them.
  if (rlimit files{}; ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &files);
  }
  std::string data;
  if (options.data) {
    data = *options.data;
  } else {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read at start-up, before any other thread exists.
    const DataFolder folder = DefaultDataFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (!folder.folder) {
      std::cerr << "vondalix-server: " << folder.error << '\n';
      return 1;
    }
    data = *folder.folder;
  }
  // Kept private, as the game's own data home is: the host tokens are in it. The default must
  // also be the user's own, by the checks the game makes of its data home.
  std::optional<FolderOwner> owner;
  if (!options.data) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read at start-up, before any other thread exists.
    const char* home = std::getenv("HOME");
    owner = FolderOwner{home != nullptr ? home : "", ::getuid()};
  }
  PosixFileSystem dataFiles(data);
  if (const IoStatus ready = PrepareFilesFolder(data, dataFiles, FolderAccess::kPrivate, owner);
      !ready.ok) {
    std::cerr << "vondalix-server: " << ready.error << '\n';
    return 1;
  }
  dataFiles.RemoveStaleTemporaries();

  // The Hall of Fame and the results: the database, with the spool in the data folder for
  // results it cannot take yet. A database that cannot be opened stops the start, with why.
  const std::string databaseName =
      options.database.empty() ? data + "/vondalix.sqlite3" : RedactedUri(options.database);
  OpenedDatabase database = OpenDatabase(options.database, data);
  if (!database.status.ok) {
    std::cerr << "vondalix-server: cannot open the database " << databaseName << ": "
              << database.status.error << '\n';
    return 1;
  }
  if (const MigrationResult migrated = Migrate(*database.db, SchemaMigrations());
      !migrated.status.ok) {
    std::cerr << "vondalix-server: the database " << databaseName << ": " << migrated.status.error
              << '\n';
    return 1;
  }
  DatabaseResultStore results(*database.db);
  // A Hall of Fame kept in the data folder before the database is taken in, not started afresh.
  if (const ReadResult kept = dataFiles.Read(kHallOfFameFile); kept.status.ok && kept.exists) {
    bool imported = false;
    if (const EnterReport taken = results.ImportHallOfFame(kept.bytes, imported);
        !taken.status.ok) {
      std::cerr << "vondalix-server: the database " << databaseName << ": " << taken.status.error
                << '\n';
      return 1;
    }
  }
  ResultSpool spool(results, dataFiles);
  const SpoolReport waiting = spool.Drain();
  if (waiting.waiting > 0) {
    std::cerr << "vondalix-server: " << waiting.waiting
              << " results wait in results.spool: " << waiting.databaseError << '\n';
  }
  // What waits is entered once the database is back, while the server runs.
  SpoolRetry retry(spool, data, std::llround(options.spoolRetrySeconds * 1e6), waiting.waiting > 0);

  // A shared database's tables: leased here, and resumed by any of its servers.
  std::uint8_t serverBytes[8];
  SystemEntropy(serverBytes, sizeof serverBytes);
  RegistrySetup registrySetup;
  for (std::uint8_t byte : serverBytes) {
    registrySetup.serverId += "0123456789abcdef"[byte >> 4];
    registrySetup.serverId += "0123456789abcdef"[byte & 15];
  }
  registrySetup.leaseLength = std::llround(options.leaseSeconds * 1e6);
  registrySetup.keepLapsed = std::llround(options.keepLapsedDays * 86'400e6);
  registrySetup.tell = [](const std::string& line) {
    std::cout << ("vondalix-server: " + line + "\n") << std::flush;
  };
  OpenedRegistry registry = OpenTableRegistry(options.database, data, std::move(registrySetup));
  if (!registry.status.ok) {
    std::cerr << "vondalix-server: cannot open the database " << databaseName << ": "
              << registry.status.error << '\n';
    return 1;
  }

  SystemClock clock;
  // The accounts on a connection of their own, since the tables' results hold theirs.
  const Limits& limits = options.limits;
  OpenedDatabase accountsDatabase = OpenDatabase(options.database, data);
  if (!accountsDatabase.status.ok) {
    std::cerr << "vondalix-server: cannot open the database " << databaseName << ": "
              << accountsDatabase.status.error << '\n';
    return 1;
  }
  AccountService accounts(std::move(accountsDatabase.db), InteractiveCost(), limits, clock);

  LobbySetup lobbySetup;
  lobbySetup.tablesPerAccount = limits.openTablesPerAccount;
  lobbySetup.tablesCapMessage = LimitMessage(limits, Limit::OpenTablesPerAccount);
  lobbySetup.seatsPerPerson = limits.seatsPerPerson;
  lobbySetup.seatCapMessage = LimitMessage(limits, Limit::SeatsPerPerson);
  lobbySetup.registry = registry.registry.get();
  lobbySetup.dataFolder = data;
  lobbySetup.results = &spool;
  lobbySetup.clock = &clock;
  lobbySetup.timeScale = options.timeScale;
  lobbySetup.awayLimit = std::llround(options.awayMinutes * 60e6 * options.timeScale);
  // A table nobody joins goes as a silent connection does.
  lobbySetup.unjoinedLimit =
      std::llround(static_cast<double>(options.limits.idleTimeout) * options.timeScale);
  lobbySetup.maxWatchers = options.limits.watchersPerTable;
  lobbySetup.watchersFull = LimitMessage(options.limits, Limit::WatchersPerTable);
  // Each table's recording, in the data folder's recordings/ (see docs/server.md).
  const std::string recordingFolder = data + "/recordings";
  ::mkdir(recordingFolder.c_str(), 0700);
  PosixRecordingFiles recordingFiles(recordingFolder);
  Recordings recordings(recordingFiles, SystemEntropy);
  if (const IoStatus loaded = recordings.Load(); !loaded.ok)
    std::cerr << "vondalix-server: the recordings' index cannot be read: " << loaded.error << '\n';
  lobbySetup.recorder = RecorderFactory(recordings);
  // The oldest recordings go once they are too old or too many, at the start and then daily.
  SystemRetentionClock retentionClock;
  RecordingRetention retention(
      recordings,
      {std::llround(options.keepRecordingsDays * kRetentionEvery),
       static_cast<std::uint64_t>(std::llround(options.maxRecordingsMb * 1024 * 1024))},
      retentionClock, [](const PruneReport& report) {
        if (const std::string line = RetentionLine(report); !line.empty())
          std::cerr << ("vondalix-server: " + line + "\n") << std::flush;
      });
  // What each address may do, over HTTP and SSH together. Before the context, since the
  // connections that its end lets go of still hold their addresses' slots.
  AddressLimits addresses(options.limits, clock);
  // The network and the tables' games (fibers, each on its table's strand) share the threads
  // below; the context outlives the lobby, whose tables' timers are on it.
  boost::asio::io_context io;
  lobbySetup.tableIo = &io;
  ServerLobby lobby(lobbySetup);
  lobby.Restore();

  WebAccounts webAccounts(accounts, lobby, &recordings);
  WebSetup webSetup{
      options.listen, options.httpPort,
      options.site,   options.limits,
      &addresses,     options.trustedProxy.empty() ? "" : AddressKey(options.trustedProxy)};
  webSetup.recordings = &recordings;
  webSetup.accounts = &webAccounts;
  webSetup.tlsProxy = options.tlsProxy;
  WebServer web(io, lobby, clock, webSetup);
  unsigned short port = 0;
  try {
    port = web.Listen();
  } catch (const boost::system::system_error& error) {
    std::cerr << "vondalix-server: cannot listen on " << Address(options.listen, options.httpPort)
              << ": " << error.code().message() << '\n';
    return 1;
  }
  // The terminal lobby over SSH; its connections run on threads of their own.
  TerminalTypes terminalTypes;
  const std::string page = "http://" + Address(options.listen, port) + "/";
  const SshTerminalSetup terminals{&lobby,
                                   &terminalTypes,
                                   [&page](const Link& link) { return page + "?table=" + link.token; },
                                   options.limits,
                                   &addresses,
                                   &recordings};
  SshOptions sshOptions;
  sshOptions.address = options.listen;
  sshOptions.port = options.sshPort;
  sshOptions.dataFolder = data;
  sshOptions.handshakeSeconds = static_cast<int>(options.limits.sshLoginTimeout / kSecond);
  sshOptions.mostConnections = static_cast<std::size_t>(options.limits.sshConnections);
  sshOptions.addresses = &addresses;
  std::unique_ptr<SshServer> ssh;
  try {
    // Any other user name is an account's, by its password or a key added from the page.
    sshOptions.accounts.password = [&accounts](const std::string& user, const std::string& password,
                                               const std::string& address) {
      const LoginReport report = accounts.LogIn(address, user, password);
      SshLogin login;
      if (report.outcome == LoginOutcome::LoggedIn) {
        login.accountId = report.account->id;
        login.displayName = report.account->displayName;
      } else if (report.outcome != LoginOutcome::Wrong) {
        login.message = report.message;
      }
      login.answerAfter = report.answerAfter;
      return login;
    };
    sshOptions.accounts.publicKey = [&accounts](const std::string& user,
                                                const std::string& keyLine) {
      SshLogin login;
      std::string error;
      const std::optional<PublicKey> key = ParsePublicKeyLine(keyLine, error);
      if (!key) return login;
      if (std::optional<Account> account = accounts.KeyLogIn(user, *key)) {
        login.accountId = account->id;
        login.displayName = account->displayName;
      }
      return login;
    };
    ssh = std::make_unique<SshServer>(
        std::move(sshOptions), clock,
        [&terminals](const TerminalRequest& request, TerminalLink& link, Micros now) {
          return std::make_unique<SshTerminal>(terminals, request, link, now);
        });
  } catch (const std::runtime_error& error) {
    std::cerr << "vondalix-server: " << error.what() << '\n';
    return 1;
  }
  if (registry.registry) {
    registry.registry->SetServerPage(page, ssh->ConnectCommand());
    registry.registry->Start();
  }

  // SIGTERM and SIGINT: every table saves its game as a hang-up does, then the program ends.
  std::thread stopping;
  boost::asio::signal_set signals(io, SIGTERM, SIGINT);
  boost::asio::steady_timer flush(io);
  signals.async_wait([&](const boost::system::error_code& error, int) {
    if (error) return;
    web.Close();
    stopping = std::thread([&] {
      lobby.StopAll();
      // The terminals show the tables' last words, then the server's farewell.
      ssh->Stop();
      // The tables' last messages go out before the connections close.
      boost::asio::post(io, [&] {
        flush.expires_after(std::chrono::milliseconds(200));
        flush.async_wait([&](const boost::system::error_code&) { io.stop(); });
      });
    });
  });
  // Told once a SIGTERM that follows it is sure to be handled.
  std::cout << "vondalix-server: " << page << " and " << ssh->ConnectCommand() << std::endl;
  // The network's and the games' work on a thread for each core the server may run on (every
  // connection and every table keeps to its strand), since a key's update goes out to every
  // participant of its table.
  std::vector<std::thread> network;
  for (int i = 1; i < UsableCpus(); ++i) network.emplace_back([&io] { io.run(); });
  io.run();
  for (std::thread& thread : network) thread.join();
  if (stopping.joinable()) stopping.join();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const ServerOptions options = ParseServerOptions(argc, argv, VONDALIX_SITE);
  switch (options.action) {
    case ServerAction::kHelp:
      std::cout << ServerHelpText();
      return 0;
    case ServerAction::kVersion:
      std::cout << "vondalix-server " << VONDALIX_VERSION << '\n';
      return 0;
    case ServerAction::kUsageError:
      std::cerr << "vondalix-server: " << options.error
                << "\nTry 'vondalix-server --help' for more information.\n";
      return 2;
    case ServerAction::kRun:
      break;
  }
  try {
    return Serve(options);
  } catch (const std::exception& error) {
    std::cerr << "vondalix-server: " << error.what() << '\n';
    return 1;
  }
}
