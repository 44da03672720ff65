// The lobby's part in tables shared with the other servers of one database (table_registry.h):
// a link that this server runs no table for is answered from the registry, and a host's link
// resumes there a table whose server stopped or died.

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "posix/posix_file_system.h"
#include "server/server_lobby.h"
#include "store/display_setting.h"
#include "store/saved_game.h"

namespace vondalix::server {
namespace {

// Where the server that holds a table is reached: " (its page, or its SSH command)".
std::string ServerAddresses(const SharedLink& link) {
  std::string text = link.serverPage;
  if (!link.serverSsh.empty()) text += (text.empty() ? "" : ", or ") + link.serverSsh;
  return text.empty() ? text : " (" + text + ")";
}

// A shared table's id, as its folder is named: any other folder is not the registry's.
bool IsTableId(std::string_view name) {
  return name.size() == 32 && name.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

std::vector<std::string> ServerLobby::SweepFolders() {
  // Listed before the database is asked, so that a folder made meanwhile is one that runs.
  std::vector<std::string> names = setup_.folders->List();
  std::erase_if(names, [](const std::string& name) { return !IsTableId(name); });
  if (names.empty()) return {};
  const std::optional<std::set<std::string>> known = setup_.registry->KnownTables();
  if (!known) return {};  // without the database's word nothing is removed
  {
    std::lock_guard lock(mutex_);
    for (const auto& [token, host] : hosts_) std::erase(names, host.sharedId);
  }
  // A table gone from the database never comes back: its folder is nobody's from now on.
  std::vector<std::string> told;
  for (const std::string& name : names) {
    if (known->contains(name)) continue;
    const IoStatus removed = setup_.folders->Remove(name);
    if (!removed.ok)
      told.push_back("the folder of the table " + name + " cannot be removed: " + removed.error);
  }
  return told;
}

void ServerLobby::StopShared(const std::string& tableId) {
  std::shared_ptr<Table> table;
  {
    std::lock_guard lock(mutex_);
    for (auto& [token, host] : hosts_) {
      if (host.sharedId != tableId) continue;
      table = host.table;
      // Its links are answered from the registry at once: by the server that holds it now.
      for (const Link& link : host.links) {
        tickets_.erase(link.token);
        tickets_.erase(link.code);
      }
    }
  }
  // It ends as a stop ends it; its release is refused, as the table is no longer this server's.
  if (table) table->Stop();
}

void ServerLobby::SharedTableEnded(Host& host, TableEnd end) {
  if (end == TableEnd::Finished) {
    setup_.registry->End(host.sharedId);
  } else {
    const ReadResult saved = PosixFileSystem(host.folder).Read(kSavedGameFile);
    setup_.registry->Release(host.sharedId, saved.status.ok && saved.exists
                                                ? std::optional<Bytes>(saved.bytes)
                                                : std::nullopt);
  }
  // Its links are the registry's from now on: any server answers them.
  for (const Link& link : host.links) {
    tickets_.erase(link.token);
    tickets_.erase(link.code);
  }
}

JoinResult ServerLobby::JoinShared(const std::string& key, std::shared_ptr<Participant> participant,
                                   View view, const Person& person) {
  TableRegistry& registry = *setup_.registry;
  const SharedLink link = registry.FindLink(key);
  switch (link.state) {
    case LinkState::Unknown:
      return {JoinError::UnknownToken,
              "This link is not known here: ask the table's host for a new one.", nullptr};
    case LinkState::Ended:
      return {JoinError::TableEnded, "This table has ended.", nullptr};
    case LinkState::HeldElsewhere:
      return {JoinError::Elsewhere,
              "This table is played on another server" + ServerAddresses(link) +
                  ": its link works there, and here once that server stops.",
              nullptr};
    case LinkState::Held: {
      // Resumed here a moment ago by another join, whose links are in place by now.
      std::unique_lock lock(mutex_);
      if (!tickets_.contains(key)) {
        return {JoinError::Elsewhere,
                "This table is being resumed: try its link again in a moment.", nullptr};
      }
      lock.unlock();
      return Join(key, std::move(participant), view, person);
    }
    case LinkState::Resumable:
      break;
  }
  const auto hostLink = std::find_if(link.links.begin(), link.links.end(),
                                     [](const Link& l) { return l.place == Place::Host; });
  if (hostLink == link.links.end()) {
    return {JoinError::TableEnded, "This table has ended.", nullptr};
  }
  if (link.place != Place::Host) {
    return {JoinError::TableEnded,
            "This table's server has stopped: its host's link resumes it on any server.", nullptr};
  }
  const std::optional<TableRecord> taken = registry.TakeOver(link.tableId);
  if (!taken) {
    // Another join of the same link here was first: the table runs here now.
    if (registry.FindLink(key).state == LinkState::Held) {
      std::unique_lock lock(mutex_);
      if (tickets_.contains(key)) {
        lock.unlock();
        return Join(key, std::move(participant), view, person);
      }
    }
    return {JoinError::Elsewhere,
            "This table is being resumed on another server: try its link again in a moment.",
            nullptr};
  }
  std::shared_ptr<Table> table;
  std::shared_ptr<TableWatch> watch;
  {
    std::lock_guard lock(mutex_);
    Host host;
    host.folder = setup_.dataFolder + "/tables/" + link.tableId;
    ::mkdir(host.folder.c_str(), 0700);
    // The last checkpoint is the saved game that the host's "C" continues.
    PosixFileSystem files(host.folder);
    const IoStatus placed = taken->checkpoint ? files.Replace(kSavedGameFile, *taken->checkpoint)
                                              : files.Remove(kSavedGameFile);
    // And the host's display setting, so that the colour question is not asked again.
    if (const std::optional<Bytes> setting = registry.DisplaySetting(link.tableId))
      (void)files.Replace(kDisplaySettingFile, *setting);
    if (stopping_ || !placed.ok) {
      registry.Release(link.tableId, std::nullopt);
      return {JoinError::TableEnded,
              stopping_ ? "This server is stopping: the table's link resumes it elsewhere."
                        : "This table cannot be resumed here: " + placed.error,
              nullptr};
    }
    host.sharedId = link.tableId;
    host.person = person;
    host.watch = registry.Watch(link.tableId);
    const std::string& hostToken = hostLink->token;
    for (const Link& each : link.links) {
      const Ticket ticket{hostToken, each.place, each.seat, false};
      tickets_[each.token] = ticket;
      tickets_[each.code] = ticket;
    }
    StartTable(hostToken, host, link.links);
    table = host.table;
    watch = host.watch;
    hosts_[hostToken] = std::move(host);
  }
  return watch->Attend(Place::Host, 1, person, [&] {
    return table->Attach(Place::Host, 1, std::move(participant), view, person);
  });
}

std::vector<TableListing> ServerLobby::ListSharedTables(std::optional<std::int64_t> viewer,
                                                        const std::set<std::string>& here) const {
  std::vector<TableListing> listed;
  const auto linkOf = [](const SharedTable& shared, Place place, int seat) -> const Link* {
    for (const Link& link : shared.links)
      if (link.place == place && (place == Place::Watcher || link.seat == seat)) return &link;
    return nullptr;
  };
  for (const SharedTable& shared : setup_.registry->Listed()) {
    const ListedTable& from = shared.table;
    if (here.contains(from.tableId)) continue;
    const bool mine = viewer && from.hostAccount == viewer;
    // A table that waits for its host is its host's to resume, and nobody else's to see.
    if (from.resumable ? !mine : !from.isPublic && !mine) continue;
    TableListing table;
    table.tableId = from.tableId;
    table.visibility = from.isPublic ? Visibility::Public : Visibility::Private;
    table.hostName = from.hostName;
    table.seats = from.seats;
    table.seated = from.seated;
    table.seatsFree = from.freeSeats;
    table.watchers = from.resumable ? 0 : from.watchers;
    table.mine = mine;
    table.resumable = from.resumable;
    if (!from.resumable) {
      table.elsewhere = from.serverPage;
      table.elsewhereSsh = from.serverSsh;
    }
    const Link* join = mine ? linkOf(shared, Place::Host, 1)
                       : from.openSeats.empty()
                           ? nullptr
                           : linkOf(shared, Place::Seat, from.openSeats.front());
    if (join != nullptr) {
      table.joinToken = join->token;
      table.joinCode = join->code;
    }
    if (const Link* watch = linkOf(shared, Place::Watcher, 0); watch && !from.resumable) {
      table.watchToken = watch->token;
      table.watchCode = watch->code;
    }
    listed.push_back(std::move(table));
  }
  return listed;
}

}  // namespace vondalix::server
