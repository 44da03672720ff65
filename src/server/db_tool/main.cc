// vondalix-db: the operator's tool for the server's database.
#include <getopt.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "posix/posix_file_system.h"
#include "server/db/copy_database.h"
#include "server/db/database.h"
#include "server/db/migrations.h"
#include "server/db/result_spool.h"
#include "server/db/result_store.h"

namespace {

using namespace vondalix;
using namespace vondalix::server;

// Differs from the 1 that Fail returns, so a script can tell a wrong command line from work that
// failed.
constexpr int kUsageError = 64;
constexpr char kHelp[] =
    "Usage: vondalix-db [--data DIR] [--database URI] COMMAND\n"
    "The table server's database: its Hall of Fame, results and accounts.\n"
    "\n"
    "Commands:\n"
    "  migrate             bring the schema up to this version\n"
    "  export-fame DIR     write the Hall of Fame as DIR/kwfame.rdb, the game's own file\n"
    "  enter-spool         enter the results waiting in DIR/results.spool\n"
    "  copy-to URI         copy everything into the empty database URI (say, from SQLite\n"
    "                      to PostgreSQL); its schema is made first\n"
    "\n"
    "Options:\n"
    "  --data DIR          the server's data folder (default\n"
    "                      ${XDG_DATA_HOME:-$HOME/.local/share}/vondalix-server)\n"
    "  --database URI      postgresql://... or an SQLite file (default DIR/vondalix.sqlite3)\n"
    "  --help              this text\n";

// XDG_DATA_HOME counts if it is an absolute path: "/srv/data" gives "/srv/data/vondalix-server",
// while an empty or relative value falls through to HOME. Without HOME the folder lies below the
// current directory.
std::string DefaultData() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read once, before any thread.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/') {
    return std::string(data) + "/vondalix-server";
  }
  // NOLINTNEXTLINE(concurrency-mt-unsafe): as above.
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : ".") + "/.local/share/vondalix-server";
}

// Returns the exit status, so that a caller can report and return in one statement.
int Fail(const std::string& what) {
  (void)std::fprintf(stderr, "vondalix-db: %s\n", what.c_str());
  return 1;
}

// Opens a database and brings its schema up to date before a command sees it. On failure it has
// already printed the reason, sets `status` and returns null; on success `status` is left alone.
std::unique_ptr<Database> Open(const std::string& uri, const std::string& data, int& status) {
  OpenedDatabase opened = OpenDatabase(uri, data);
  if (!opened.status.ok) {
    // An empty URI stands for the default file, so the message names that file. The URI passes
    // through RedactedUri because it may carry a password.
    status = Fail("cannot open " + RedactedUri(uri.empty() ? data + "/vondalix.sqlite3" : uri) +
                  ": " + opened.status.error);
    return nullptr;
  }
  MigrationResult migrated = Migrate(*opened.db, SchemaMigrations());
  if (!migrated.status.ok) {
    status = Fail(migrated.status.error);
    return nullptr;
  }
  // The move is needed: a member of a local is not moved from by a plain return, and a unique_ptr
  // cannot be copied.
  return std::move(opened.db);
}

}  // namespace

int main(int argc, char** argv) {
  std::string data = DefaultData();
  // Stays empty unless --database is given, and Open then falls back on the data folder.
  std::string uri;
  // The all-zero entry ends the list for getopt_long. The letters are just values for the switch;
  // the empty short-option string below means that "-d" is refused.
  const option options[] = {{"data", required_argument, nullptr, 'd'},
                            {"database", required_argument, nullptr, 'b'},
                            {"help", no_argument, nullptr, 'h'},
                            {nullptr, 0, nullptr, 0}};
  // NOLINTNEXTLINE(concurrency-mt-unsafe): the command line is read before any thread.
  for (int c; (c = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
    switch (c) {
      case 'd':
        data = optarg;
        break;
      case 'b':
        uri = optarg;
        break;
      case 'h':
        (void)std::fputs(kHelp, stdout);
        return 0;
      // getopt_long has already printed what was wrong with the option.
      default:
        (void)std::fputs("Try 'vondalix-db --help'.\n", stderr);
        return kUsageError;
    }
  }
  // optind is the first argument that is not an option, here the command.
  const int left = argc - optind;
  const std::string command = left > 0 ? argv[optind] : "";
  const bool takesArgument = command == "export-fame" || command == "copy-to";
  const bool known = takesArgument || command == "migrate" || command == "enter-spool";
  // The count includes the command itself: "copy-to" alone leaves 1 where 2 are needed, and
  // "migrate x" leaves 2 where 1 is. Testing this before Open keeps a mistyped command from
  // creating or migrating a database.
  if (!known || left != (takesArgument ? 2 : 1)) {
    (void)std::fputs(kHelp, stderr);
    return kUsageError;
  }

  int status = 0;
  std::unique_ptr<Database> db = Open(uri, data, status);
  if (!db) return status;
  // Open has done the migration by now, as it does for each command, so the version is all that is
  // left to print.
  if (command == "migrate") {
    (void)std::printf("The schema is at version %d.\n", SchemaMigrations().back().version);
  } else if (command == "export-fame") {
    DatabaseResultStore store(*db);
    PosixFileSystem files(argv[optind + 1]);
    if (IoStatus written = ExportHallOfFame(store, files); !written.ok) {
      return Fail("cannot export the Hall of Fame: " + written.error);
    }
  } else if (command == "enter-spool") {
    DatabaseResultStore store(*db);
    // The spool is read from the data folder even when --database names a database elsewhere.
    PosixFileSystem files(data);
    ResultSpool spool(store, files);
    SpoolReport report = spool.Drain();
    if (!report.notice.empty())
      (void)std::fprintf(stderr, "vondalix-db: %s\n", report.notice.c_str());
    (void)std::printf("%zu results wait in the spool.\n", report.waiting);
    // Results still waiting make the exit status 1. A notice alone is printed but does not change
    // it.
    if (report.waiting != 0) return Fail("the database took no more: " + report.databaseError);
  } else {
    // The target goes through the same Open, which makes its schema before the rows arrive. The
    // data folder is passed along as for the source.
    std::unique_ptr<Database> to = Open(argv[optind + 1], data, status);
    if (!to) return status;
    if (IoStatus copied = CopyDatabase(*db, *to); !copied.ok) {
      return Fail("nothing copied: " + copied.error);
    }
    (void)std::printf("Copied into %s.\n", RedactedUri(argv[optind + 1]).c_str());
  }
  return 0;
}
