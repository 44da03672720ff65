/*
 * Maps tokens and short typed codes to places at game tables, and keeps one host entry per host
 * token from which tables are started, joined, listed and stopped. Join finds a ticket, starts a
 * table if its host has none running, and attaches the participant. A table's end comes back
 * through TableEnded, which parks the table in finished_ until HostTable or StopAll waits for it.
 * The maps, finished_ and stopping_ are shared under mutex_, while waiting for tables is done
 * outside it. With a registry, keys not known here are tried as shared tables, and Restore leaves
 * the folders alone.
 */
#include "server/server_lobby.h"

#include <sys/random.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "posix/error_text.h"
#include "posix/posix_file_system.h"
#include "server/host_files.h"

namespace vondalix::server {
namespace {

constexpr char kHostTokenFile[] = "host-token";
constexpr char kTablesFolder[] = "tables";
// Codes are typed by hand: no 0/O or 1/I/L to mistake.
constexpr char kCodeLetters[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
// Join tells a code from a 32-digit token by this length, so the two lengths must differ.
constexpr std::size_t kCodeLength = 6;

// Who hosted the table and how it is listed, kept beside its token for a restart: "public" or
// "private", then the host's account id when it had one.
constexpr char kHostPersonFile[] = "host-person";

// Gives "public 42" for a listed table of account 42, and plain "private" for an unlisted one
// without an account.
Bytes HostPersonBytes(Visibility visibility, const Person& person) {
  std::string text = visibility == Visibility::Public ? "public" : "private";
  if (person.accountId) text += " " + std::to_string(*person.accountId);
  return Bytes(text.begin(), text.end());
}

// Text that does not begin with "public", an empty file included, reads as private, so damage
// never lists a table.
void ReadHostPerson(const Bytes& bytes, Visibility& visibility, Person& person) {
  const std::string text(bytes.begin(), bytes.end());
  visibility = text.rfind("public", 0) == 0 ? Visibility::Public : Visibility::Private;
  const std::size_t blank = text.find(' ');
  if (blank == std::string::npos) return;
  std::int64_t id = 0;
  const char* end = text.data() + text.size();
  // The number must run to the end of the text and be positive: "public 42x" and "public 0" both
  // leave the account unset.
  if (auto [at, error] = std::from_chars(text.data() + blank + 1, end, id);
      error == std::errc() && at == end && id > 0) {
    person.accountId = id;
  }
}

// The form RandomHex(16) gives: 32 lower-case digits.
bool IsHex(std::string_view text) {
  return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

// getrandom may be interrupted or return fewer bytes than asked, so the loop goes on until the
// buffer is full. Other errors throw, so that a caller never goes on with a partly filled buffer.
void SystemEntropy(std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t got = getrandom(bytes, count, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("getrandom: " + ErrorText(errno));
    }
    bytes += got;
    count -= static_cast<std::size_t>(got);
  }
}

ServerLobby::ServerLobby(LobbySetup setup) : setup_(std::move(setup)) {
  ::mkdir((setup_.dataFolder + "/" + kTablesFolder).c_str(), 0700);
  if (!setup_.folders)
    setup_.folders = std::make_shared<PosixTableFolders>(setup_.dataFolder + "/" + kTablesFolder);
  // Both handlers capture `this`, which is why the destructor takes them back.
  if (setup_.registry != nullptr) {
    setup_.registry->OnLost([this](const std::string& tableId) { StopShared(tableId); });
    setup_.registry->OnExpiry([this] { return SweepFolders(); });
  }
}

// The registry's handlers go first, so that they are unset by the time the tables stop. StopAll
// then waits for the tables, whose end callbacks also point at this object.
ServerLobby::~ServerLobby() {
  if (setup_.registry != nullptr) {
    setup_.registry->OnLost(nullptr);
    setup_.registry->OnExpiry(nullptr);
  }
  StopAll();
}

// Two digits for each byte, the high half first: 0xA7 gives "a7", and a count of 16 gives 32
// characters.
std::string ServerLobby::RandomHex(std::size_t count) const {
  std::vector<std::uint8_t> bytes(count);
  setup_.entropy(bytes.data(), bytes.size());
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

// Reads tickets_, so the caller must hold mutex_.
std::string ServerLobby::RandomCode() {
  for (;;) {
    std::uint8_t bytes[kCodeLength];
    setup_.entropy(bytes, sizeof bytes);
    std::string code;
    // The subtraction leaves out the terminating zero, so there are 31 letters: byte 30 gives '9'
    // and byte 31 is 'A' again.
    for (std::uint8_t byte : bytes) code += kCodeLetters[byte % (sizeof kCodeLetters - 1)];
    // Used-up codes still in the map count as taken, so an ended table's code does not lead to a
    // new one.
    if (!tickets_.contains(code)) return code;
  }
}

// Each link gets two equal tickets, one under its token and one under its code. The host's link
// carries the host token itself, and every ticket names that token, which is how Join gets from
// any link to the host's entry. Needs mutex_ held.
std::vector<Link> ServerLobby::NewLinks(const std::string& hostToken) {
  std::vector<Link> links;
  const auto add = [&](Place place, int seat, std::string label, std::string token) {
    Link link{place, seat, std::move(label), std::move(token), RandomCode(), ""};
    Ticket ticket{hostToken, place, seat, false};
    tickets_[link.token] = ticket;
    tickets_[link.code] = ticket;
    links.push_back(std::move(link));
  };
  add(Place::Host, 1, "Host", hostToken);
  add(Place::Watcher, 0, "Watch", RandomHex(16));
  for (int seat = 2; seat <= 6; ++seat)
    add(Place::Seat, seat, "Seat " + std::to_string(seat), RandomHex(16));
  return links;
}

// Called with mutex_ held. Given links are used as they are; with none, the host's former links
// are retired and new ones made. A host read back by Restore has no former links, so there the
// loop does nothing.
void ServerLobby::StartTable(const std::string& hostToken, Host& host, std::vector<Link> links) {
  if (!links.empty()) {
    host.links = std::move(links);
  } else {
    // The former table's links are used up; the host's token stays the host's.
    for (const Link& link : host.links) {
      // Old tokens stay as used-up tickets, so that Join answers that the table has ended, while
      // old codes are erased and become unknown. The host token's ticket is written afresh by
      // NewLinks.
      if (link.place != Place::Host) tickets_[link.token].usedUp = true;
      tickets_.erase(link.code);
    }
    host.links = NewLinks(hostToken);
  }
  std::uint64_t seed = 0;
  setup_.entropy(reinterpret_cast<std::uint8_t*>(&seed), sizeof seed);
  std::shared_ptr<FileSystem> hostFiles =
      std::make_shared<HostFiles>(host.folder, setup_.dataFolder);
  // The layers build outwards: the host's folder, then the watch, then the fame files, which
  // therefore reach the folder through the watch.
  if (host.watch) hostFiles = host.watch->Files(hostFiles);
  std::shared_ptr<DatabaseFameFiles> fame;
  if (setup_.results != nullptr)
    fame = std::make_shared<DatabaseFameFiles>(hostFiles, *setup_.results);
  // Filled by position, so the values must keep the order of TableSetup's members.
  TableSetup table{
      host.links,
      fame ? std::shared_ptr<FileSystem>(fame) : std::shared_ptr<FileSystem>(hostFiles),
      setup_.clock,
      setup_.timeScale,
      setup_.awayLimit,
      setup_.unjoinedLimit,
      seed,
      fame,
      RandomHex(16),
      setup_.maxWatchers,
      setup_.watchersFull,
      host.watch,
      host.watch,
      setup_.recorder ? setup_.recorder(hostToken) : nullptr,
      host.visibility,
      host.person,
      setup_.seatsPerPerson,
      setup_.seatCapMessage};
  table.io = setup_.tableIo;
  // The token is captured by value because the callback outlives this call.
  host.table = std::make_shared<Table>(
      std::move(table), [this, hostToken](TableEnd end) { TableEnded(hostToken, end); });
  host.table->Start();
}

// Must not wait for the table here, as mutex_ is held; the table is only handed to finished_.
void ServerLobby::TableEnded(const std::string& hostToken, TableEnd end) {
  std::lock_guard lock(mutex_);
  auto found = hosts_.find(hostToken);
  if (found == hosts_.end()) return;
  Host& host = found->second;
  // The move leaves host.table null, which is what tells Join, TableCount and the others that no
  // table is running.
  finished_.push_back(std::move(host.table));
  // A shared table's entry is dropped whole. `host` refers into that entry, so nothing may use it
  // after the erase.
  if (setup_.registry != nullptr && !host.sharedId.empty()) {
    SharedTableEnded(host, end);
    hosts_.erase(found);
    return;
  }
  // A finished game uses up every link. After any other end the host's link stays good, so that
  // Join can start a new table from it, while the seats' and watchers' links are used up.
  for (const Link& link : host.links) {
    if (end == TableEnd::Finished || link.place != Place::Host) {
      tickets_[link.token].usedUp = true;
      tickets_[link.code].usedUp = true;
    }
  }
  // A finished game's host has nothing more to continue.
  if (end == TableEnd::Finished) PosixFileSystem(host.folder).Remove(kHostTokenFile);
}

HostedTable ServerLobby::HostTable(const HostRequest& request) {
  std::vector<std::shared_ptr<Table>> done;
  HostedTable hosted;
  {
    std::lock_guard lock(mutex_);
    // Taken under the lock but waited for after it is released, on the refused path as well as the
    // successful one.
    done = std::exchange(finished_, {});
    if (request.host.accountId) {
      int open = 0;
      for (const auto& [token, other] : hosts_)
        open += other.table != nullptr && other.person.accountId == request.host.accountId;
      // Only running tables count, and the cap itself is refused: with a cap of 3, a host with 3
      // open gets no fourth. Hosts without an account are not counted.
      if (open >= setup_.tablesPerAccount) hosted.refused = setup_.tablesCapMessage;
    }
  }
  if (!hosted.refused.empty()) {
    for (const std::shared_ptr<Table>& table : done) table->Wait();
    return hosted;
  }
  {
    std::lock_guard lock(mutex_);
    const std::string token = RandomHex(16);
    Host host;
    std::string folderName = RandomHex(8);
    if (setup_.registry != nullptr) {
      host.sharedId = RandomHex(16);
      host.watch = setup_.registry->Watch(host.sharedId);
      // Named as the registry names it, so that it goes when the registry removes the table.
      folderName = host.sharedId;
    }
    host.folder = setup_.dataFolder;
    host.folder += "/";
    host.folder += kTablesFolder;
    host.folder += "/";
    host.folder += folderName;
    ::mkdir(host.folder.c_str(), 0700);
    const Bytes bytes(token.begin(), token.end());
    // Restore finds the table again by this file and takes the host token from it.
    PosixFileSystem(host.folder).Replace(kHostTokenFile, bytes);
    host.visibility = request.visibility;
    host.person = request.host;
    (void)PosixFileSystem(host.folder)
        .Replace(kHostPersonFile, HostPersonBytes(host.visibility, host.person));
    // The table starts before hosts_ holds its entry. An early end waits in TableEnded for the
    // mutex_ held here, and so finds the entry in place.
    StartTable(token, host);
    if (setup_.registry != nullptr) {
      (void)setup_.registry->Register(host.sharedId, host.links,
                                      request.visibility == Visibility::Public, request.host);
    }
    // Copied before the entry is moved into the map on the next line.
    hosted.links = host.links;
    hosts_[token] = std::move(host);
  }
  // Threads of tables that have ended, joined outside the lock that their ends take.
  for (const std::shared_ptr<Table>& table : done) table->Wait();
  return hosted;
}

JoinResult ServerLobby::Join(std::string_view tokenOrCode, std::shared_ptr<Participant> participant,
                             View view, const Person& person) {
  std::shared_ptr<Table> table;
  std::shared_ptr<TableWatch> watch;
  Ticket ticket;
  std::string key(tokenOrCode);
  // Codes are typed in either case.
  if (key.size() == kCodeLength) {
    // Only keys of a code's length are changed: tokens are lower-case hex and would no longer
    // match.
    for (char& ch : key) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  }
  if (setup_.registry != nullptr) {
    std::unique_lock lock(mutex_);
    // A stopping lobby counts as here, so that the key is answered below and not passed on to
    // JoinShared. The lock is released before that call.
    const bool here = tickets_.contains(key) || stopping_;
    lock.unlock();
    if (!here) return JoinShared(key, std::move(participant), view, person);
  }
  {
    std::lock_guard lock(mutex_);
    auto found = tickets_.find(key);
    if (found == tickets_.end()) {
      return {JoinError::UnknownToken,
              "This link is not known here: ask the table's host for a new one.", nullptr};
    }
    // A copy, as the ticket is used again after the lock is gone.
    ticket = found->second;
    if (ticket.usedUp || stopping_) {
      return {JoinError::TableEnded, "This table has ended.", nullptr};
    }
    Host& host = hosts_[ticket.hostToken];
    if (!host.table) {
      // A saved table's host link offers it again at a new table.
      if (ticket.place != Place::Host)
        return {JoinError::TableEnded, "This table has ended.", nullptr};
      StartTable(ticket.hostToken, host);
    }
    table = host.table;
    watch = host.watch;
  }
  // Runs without mutex_; the shared pointer copied above keeps the table alive even if it ends
  // meanwhile. The participant is moved away, so this can serve one call only.
  const auto attach = [&] {
    return table->Attach(ticket.place, ticket.seat, std::move(participant), view, person);
  };
  return watch ? watch->Attend(ticket.place, ticket.seat, person, attach) : attach();
}

std::vector<TableListing> ServerLobby::ListTables(std::optional<std::int64_t> viewer) {
  std::vector<TableListing> listed;
  std::set<std::string> here;  // the shared tables that run here
  {
    std::lock_guard lock(mutex_);
    listed = ListOwnTables(viewer);
    for (const auto& [token, host] : hosts_)
      if (host.table && !host.sharedId.empty()) here.insert(host.sharedId);
  }
  // Those of the other servers, and the viewer's that wait to be resumed, from the database.
  if (setup_.registry != nullptr) {
    for (TableListing& table : ListSharedTables(viewer, here)) listed.push_back(std::move(table));
  }
  // The fullest tables last: those with free seats first, then by their ids, so that the
  // order is the same at every look, and on every server.
  std::stable_sort(listed.begin(), listed.end(), [](const TableListing& a, const TableListing& b) {
    // Only free or full matters: tables with 5 and 1 free seats are ordered by id, and one with
    // none comes after both.
    if ((a.seatsFree > 0) != (b.seatsFree > 0)) return a.seatsFree > 0;
    return a.tableId < b.tableId;
  });
  return listed;
}

// The caller holds mutex_. Private tables are listed only to the account that hosts them.
std::vector<TableListing> ServerLobby::ListOwnTables(std::optional<std::int64_t> viewer) {
  std::vector<TableListing> listed;
  for (const auto& [token, host] : hosts_) {
    // A table may have ended before TableEnded has taken it out of its entry.
    if (!host.table || host.table->Ended()) continue;
    // Without the first test, a viewer with no account would equal a host with no account and own
    // every such table.
    const bool mine = viewer && host.person.accountId == viewer;
    if (host.visibility != Visibility::Public && !mine) continue;
    const TableSummary summary = host.table->Summary();
    TableListing table;
    // A shared table by the id that every server lists it by.
    table.tableId = host.sharedId.empty() ? host.table->setup().tableId : host.sharedId;
    table.visibility = host.visibility;
    table.hostName = summary.hostName;
    table.seats = summary.seats;
    table.seated = summary.seated;
    table.seatsFree = static_cast<int>(summary.freeSeats.size());
    table.watchers = summary.watchers;
    table.mine = mine;
    for (const Link& link : host.links) {
      if (link.place == Place::Watcher) {
        table.watchToken = link.token;
        table.watchCode = link.code;
      }
      if (mine && link.place == Place::Host) {
        table.joinToken = link.token;
        table.joinCode = link.code;
      }
      // The host gets the host link, anyone else the first link whose seat is free: with seats 3
      // and 5 free, and links in seat order, that is seat 3. The test for an empty token keeps the
      // first match, and a full table leaves it empty.
      if (!mine && table.joinToken.empty() && link.place == Place::Seat &&
          std::find(summary.freeSeats.begin(), summary.freeSeats.end(), link.seat) !=
              summary.freeSeats.end()) {
        table.joinToken = link.token;
        table.joinCode = link.code;
      }
    }
    listed.push_back(std::move(table));
  }
  return listed;
}

// Gives nothing for an unknown token, and nothing while the host has no running table.
std::optional<HostedTable> ServerLobby::LinksOf(std::string_view hostToken) {
  std::lock_guard lock(mutex_);
  auto found = hosts_.find(std::string(hostToken));
  if (found == hosts_.end() || !found->second.table) return std::nullopt;
  return HostedTable{found->second.links, {}};
}

void ServerLobby::Restore() {
  // A shared table is resumed from the database, by whichever server its host reaches.
  if (setup_.registry != nullptr) return;
  std::error_code error;
  std::filesystem::directory_iterator folders(setup_.dataFolder + "/" + kTablesFolder, error);
  if (error) return;
  std::lock_guard lock(mutex_);
  for (const std::filesystem::directory_entry& entry : folders) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    Host host;
    host.folder = entry.path().string();
    const ReadResult read = PosixFileSystem(host.folder).Read(kHostTokenFile);
    std::string token(read.bytes.begin(), read.bytes.end());
    // A folder without a well-formed token is passed over. Finished games are among them, as
    // TableEnded removes their token file.
    if (!read.status.ok || !read.exists || !IsHex(token)) continue;
    if (const ReadResult person = PosixFileSystem(host.folder).Read(kHostPersonFile);
        person.status.ok && person.exists) {
      ReadHostPerson(person.bytes, host.visibility, host.person);
    }
    // Only the host's ticket returns, and no table starts yet: the first Join with it does that
    // and makes the other links.
    tickets_[token] = Ticket{token, Place::Host, 1, false};
    hosts_[token] = std::move(host);
  }
}

// Setting stopping_ under the lock keeps Join from starting further tables. The tables are then
// stopped and waited for outside it, because their ends take mutex_ in TableEnded.
void ServerLobby::StopAll() {
  std::vector<std::shared_ptr<Table>> tables;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (auto& [token, host] : hosts_) {
      if (host.table) tables.push_back(host.table);
    }
  }
  // All are told to stop before any is waited for, so that they wind down side by side.
  for (const std::shared_ptr<Table>& table : tables) table->Stop();
  for (const std::shared_ptr<Table>& table : tables) table->Wait();
  std::vector<std::shared_ptr<Table>> done;
  {
    std::lock_guard lock(mutex_);
    // Covers tables that had ended before this call and were still parked.
    done = std::exchange(finished_, {});
  }
  for (const std::shared_ptr<Table>& table : done) table->Wait();
}

int ServerLobby::TableCount() {
  std::lock_guard lock(mutex_);
  int count = 0;
  // Hosts with no running table, such as restored ones not yet reopened, add nothing.
  for (const auto& [token, host] : hosts_) count += host.table != nullptr;
  return count;
}

}  // namespace vondalix::server
