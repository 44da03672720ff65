/*
 * Holds the schema as a numbered list of scripts, one text for each SQL dialect, and the loop that
 * brings a database up to it. Migrate checks the numbering and then calls MigrateOneStep until a
 * step fails or none is left. Nothing is carried from one step to the next in memory: the
 * schema_version table holds the number of the last step applied, and each step reads it afresh.
 * Script and new number are committed together, so a second server that migrates at the same time
 * finds the number already raised and goes on from there.
 */
#include "server/db/migrations.h"

#include <string>

namespace vondalix::server {
namespace {

// Any number that no other use of advisory locks in the database picks.
constexpr std::int64_t kMigrationLock = 0x566F6E64'616C6978;

// A database that has passed a version does not run it again, so an edit to an old script reaches
// new databases only. A change to the schema is a new entry at the end, numbered one higher, with
// both texts written. The texts of a pair differ only where the dialects do: BLOB against BYTEA,
// and the way an id numbers itself.
constexpr Migration kSchema[] = {
    {1,
     R"sql(
CREATE TABLE fame_entries (
  position INTEGER PRIMARY KEY,
  round INTEGER NOT NULL,
  players INTEGER NOT NULL,
  name BLOB NOT NULL
);
CREATE TABLE results (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  result_key TEXT NOT NULL UNIQUE,
  finished_at BIGINT NOT NULL,
  table_id TEXT NOT NULL,
  round INTEGER NOT NULL,
  players INTEGER NOT NULL,
  winner BLOB NOT NULL
);
CREATE INDEX results_by_game ON results (round, players DESC, finished_at);
CREATE TABLE result_seats (
  result_id BIGINT NOT NULL REFERENCES results (id) ON DELETE CASCADE,
  seat INTEGER NOT NULL,
  name BLOB NOT NULL,
  money BIGINT NOT NULL,
  account_id BIGINT,
  PRIMARY KEY (result_id, seat)
);
CREATE INDEX result_seats_by_account ON result_seats (account_id);
)sql",
     R"sql(
CREATE TABLE fame_entries (
  position INTEGER PRIMARY KEY,
  round INTEGER NOT NULL,
  players INTEGER NOT NULL,
  name BYTEA NOT NULL
);
CREATE TABLE results (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  result_key TEXT NOT NULL UNIQUE,
  finished_at BIGINT NOT NULL,
  table_id TEXT NOT NULL,
  round INTEGER NOT NULL,
  players INTEGER NOT NULL,
  winner BYTEA NOT NULL
);
CREATE INDEX results_by_game ON results (round, players DESC, finished_at);
CREATE TABLE result_seats (
  result_id BIGINT NOT NULL REFERENCES results (id) ON DELETE CASCADE,
  seat INTEGER NOT NULL,
  name BYTEA NOT NULL,
  money BIGINT NOT NULL,
  account_id BIGINT,
  PRIMARY KEY (result_id, seat)
);
CREATE INDEX result_seats_by_account ON result_seats (account_id);
)sql"},
    {2,
     R"sql(
CREATE TABLE accounts (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user_name TEXT NOT NULL UNIQUE,
  display_name BLOB NOT NULL,
  password_hash TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE TABLE account_keys (
  account_id BIGINT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
  key_type TEXT NOT NULL,
  key_blob BLOB NOT NULL,
  comment TEXT NOT NULL,
  added_at BIGINT NOT NULL,
  PRIMARY KEY (account_id, key_type, key_blob)
);
)sql",
     R"sql(
CREATE TABLE accounts (
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  user_name TEXT NOT NULL UNIQUE,
  display_name BYTEA NOT NULL,
  password_hash TEXT NOT NULL,
  created_at BIGINT NOT NULL
);
CREATE TABLE account_keys (
  account_id BIGINT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
  key_type TEXT NOT NULL,
  key_blob BYTEA NOT NULL,
  comment TEXT NOT NULL,
  added_at BIGINT NOT NULL,
  PRIMARY KEY (account_id, key_type, key_blob)
);
)sql"},
    {3,
     R"sql(
CREATE TABLE sessions (
  token_hash BLOB PRIMARY KEY,
  account_id BIGINT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL
);
CREATE INDEX sessions_by_expiry ON sessions (expires_at);
)sql",
     R"sql(
CREATE TABLE sessions (
  token_hash BYTEA PRIMARY KEY,
  account_id BIGINT NOT NULL REFERENCES accounts (id) ON DELETE CASCADE,
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL
);
CREATE INDEX sessions_by_expiry ON sessions (expires_at);
)sql"},
    {4,
     R"sql(
CREATE TABLE game_tables (
  table_id TEXT PRIMARY KEY,
  public INTEGER NOT NULL,
  host_account BIGINT REFERENCES accounts (id) ON DELETE SET NULL,
  server_id TEXT NOT NULL,
  lease_until BIGINT NOT NULL,
  checkpoint BLOB,
  checkpoint_round INTEGER,
  created_at BIGINT NOT NULL,
  ended_at BIGINT
);
CREATE INDEX game_tables_by_lease ON game_tables (lease_until);
)sql",
     R"sql(
CREATE TABLE game_tables (
  table_id TEXT PRIMARY KEY,
  public INTEGER NOT NULL,
  host_account BIGINT REFERENCES accounts (id) ON DELETE SET NULL,
  server_id TEXT NOT NULL,
  lease_until BIGINT NOT NULL,
  checkpoint BYTEA,
  checkpoint_round INTEGER,
  created_at BIGINT NOT NULL,
  ended_at BIGINT
);
CREATE INDEX game_tables_by_lease ON game_tables (lease_until);
)sql"},
    // The links of shared tables, which either server answers, and what a lobby lists of each.
    {5,
     R"sql(
CREATE TABLE table_links (
  token TEXT PRIMARY KEY,
  code TEXT UNIQUE,
  table_id TEXT NOT NULL REFERENCES game_tables (table_id) ON DELETE CASCADE,
  place INTEGER NOT NULL,
  seat INTEGER NOT NULL,
  label TEXT NOT NULL
);
CREATE INDEX table_links_by_table ON table_links (table_id);
ALTER TABLE game_tables ADD COLUMN server_page TEXT NOT NULL DEFAULT '';
ALTER TABLE game_tables ADD COLUMN seats INTEGER NOT NULL DEFAULT 0;
ALTER TABLE game_tables ADD COLUMN free_seats INTEGER NOT NULL DEFAULT 0;
ALTER TABLE game_tables ADD COLUMN seated TEXT NOT NULL DEFAULT '';
ALTER TABLE game_tables ADD COLUMN watchers INTEGER NOT NULL DEFAULT 0;
ALTER TABLE game_tables ADD COLUMN display_setting BLOB;
)sql",
     R"sql(
CREATE TABLE table_links (
  token TEXT PRIMARY KEY,
  code TEXT UNIQUE,
  table_id TEXT NOT NULL REFERENCES game_tables (table_id) ON DELETE CASCADE,
  place INTEGER NOT NULL,
  seat INTEGER NOT NULL,
  label TEXT NOT NULL
);
CREATE INDEX table_links_by_table ON table_links (table_id);
ALTER TABLE game_tables ADD COLUMN server_page TEXT NOT NULL DEFAULT '';
ALTER TABLE game_tables ADD COLUMN seats INTEGER NOT NULL DEFAULT 0;
ALTER TABLE game_tables ADD COLUMN free_seats INTEGER NOT NULL DEFAULT 0;
ALTER TABLE game_tables ADD COLUMN seated TEXT NOT NULL DEFAULT '';
ALTER TABLE game_tables ADD COLUMN watchers INTEGER NOT NULL DEFAULT 0;
ALTER TABLE game_tables ADD COLUMN display_setting BYTEA;
)sql"},
    // What a lobby lists of a table held by another server: its host's name, which seats are
    // free to join, and the holder's SSH command beside its page.
    {6,
     R"sql(
ALTER TABLE game_tables ADD COLUMN host_name TEXT NOT NULL DEFAULT '';
ALTER TABLE game_tables ADD COLUMN open_seats TEXT NOT NULL DEFAULT '';
ALTER TABLE game_tables ADD COLUMN server_ssh TEXT NOT NULL DEFAULT '';
)sql",
     R"sql(
ALTER TABLE game_tables ADD COLUMN host_name TEXT NOT NULL DEFAULT '';
ALTER TABLE game_tables ADD COLUMN open_seats TEXT NOT NULL DEFAULT '';
ALTER TABLE game_tables ADD COLUMN server_ssh TEXT NOT NULL DEFAULT '';
)sql"},
};

// What one round of the loop did. The version stays 0 when the round failed before it could read
// the number from the database.
struct Step {
  IoStatus status;
  int version = 0;
  bool done = false;  // nothing left to migrate
};

// Only for a status that failed: the answer is a failure in any case, with what was being tried
// put in front of the database's own words.
IoStatus Failed(const std::string& what, const IoStatus& status) {
  return IoStatus::Fail(what + ": " + status.error);
}

// One transaction: reads the version and applies the step after it, if any.
Step MigrateOneStep(Database& db, std::span<const Migration> migrations) {
  // The returns below that come before a Commit leave the work uncommitted, so that a script that
  // broke off halfway does not count.
  WriteTransaction transaction(db);
  if (!transaction.begun().ok) return {Failed("cannot begin the migration", transaction.begun())};
  // The lock has to come before the version is read. Otherwise two servers could both read version
  // 3 and both run step 4. PostgreSQL lets go of this kind of lock by itself when the transaction
  // ends, committed or not.
  if (db.dialect() == Dialect::Postgres) {
    const DbValue key = kMigrationLock;
    DbRows locked = db.Run("SELECT pg_advisory_xact_lock($1)", std::span(&key, 1));
    if (!locked.status.ok) return {Failed("cannot lock the schema", locked.status)};
  }
  // Runs in each round, hence IF NOT EXISTS. On a new database the table is made in the same
  // transaction as the first step.
  IoStatus made =
      db.RunScript("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)");
  if (!made.ok) return {Failed("cannot read the schema's version", made)};
  DbRows read = db.Run("SELECT version FROM schema_version");
  if (!read.status.ok) return {Failed("cannot read the schema's version", read.status)};
  // No row means that no step was ever applied; that counts as version 0, and the first entry is
  // next.
  const int version = read.rows.empty() ? 0 : static_cast<int>(AsInt(read.rows[0][0]));
  const int latest = migrations.empty() ? 0 : migrations.back().version;
  // Refused before the list is indexed below: a version beyond the last entry has no script here.
  // With an empty list the latest is 0, so any numbered schema is refused.
  if (version > latest) {
    return {IoStatus::Fail("the database's schema is version " + std::to_string(version) +
                           ", newer than this server's " + std::to_string(latest) +
                           "; run a newer server"),
            version};
  }
  // Nothing to apply, but the commit still ends the transaction, and with it the lock, and keeps a
  // schema_version table made just above.
  if (version == latest) {
    IoStatus committed = transaction.Commit();
    return {committed, version, true};
  }
  // Migrate has checked that entry i carries version i + 1, so the version reached is the index of
  // the next step: at version 2 this is migrations[2], which is version 3.
  const Migration& next = migrations[static_cast<std::size_t>(version)];
  const std::string label = "schema migration " + std::to_string(next.version);
  IoStatus applied = db.RunScript(db.dialect() == Dialect::Sqlite ? next.sqlite : next.postgres);
  if (!applied.ok) return {Failed(label + " failed", applied), version};
  // The table holds a single row: it is inserted only while the table is empty, and afterwards
  // updated, which is why the UPDATE needs no WHERE.
  const DbValue to = std::int64_t{next.version};
  DbRows recorded =
      read.rows.empty()
          ? db.Run("INSERT INTO schema_version (version) VALUES ($1)", std::span(&to, 1))
          : db.Run("UPDATE schema_version SET version = $1", std::span(&to, 1));
  if (!recorded.status.ok) return {Failed(label + " failed", recorded.status), version};
  IoStatus committed = transaction.Commit();
  if (!committed.ok) return {Failed(label + " failed", committed), version};
  // The step leaves done false even after the last script. The round after it finds version equal
  // to latest and ends the loop, so a new database goes through seven transactions for the six
  // steps of kSchema.
  return {IoStatus::Ok(), next.version};
}

}  // namespace

std::span<const Migration> SchemaMigrations() { return kSchema; }

MigrationResult Migrate(Database& db, std::span<const Migration> migrations) {
  // Checked for the whole list before the database is touched, because MigrateOneStep uses a
  // version as an index. A list numbered 1, 2, 4 fails at i = 2, where 3 is expected.
  for (std::size_t i = 0; i < migrations.size(); ++i) {
    if (migrations[i].version != static_cast<int>(i) + 1) {
      return {IoStatus::Fail("the migrations are not numbered 1, 2, ..."), 0};
    }
  }
  // Each round that goes on has raised the stored version by one, so the loop comes to an end at
  // the last entry.
  for (;;) {
    Step step = MigrateOneStep(db, migrations);
    if (!step.status.ok || step.done) return {step.status, step.version};
  }
}

}  // namespace vondalix::server
