#pragma once

// The server's tables: hosting one, joining one by its link's token or short code, watching.
// See participant.h for how a transport uses them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/participant.h"

namespace vondalix::server {

// A new table's links: Host, Watch, then Seat 2 to Seat 6; none, with the message, when
// hosting was refused (a cap of the account's).
struct HostedTable {
  std::vector<Link> links;
  std::string refused;
};

// Who comes to a table: anonymous (no account), or a logged-in account with its display name
// (code page 437), which the table offers at the name question and credits with the results.
struct Person {
  std::optional<std::int64_t> accountId;
  std::string displayName;
};

// A public table is listed in the lobby for anyone to join or watch; a private one only for
// its host, and reached by its links.
enum class Visibility { Private, Public };

struct HostRequest {
  Visibility visibility = Visibility::Private;
  Person host;
};

// One table as the lobby lists it: a plain struct, so that tables known from elsewhere (the
// database) can be listed the same way.
struct TableListing {
  std::string tableId;
  Visibility visibility = Visibility::Private;
  std::string hostName;             // UTF-8: the host's seat name, or "" before it is given
  int seats = 0;                    // seats of the game, 0 until the host chose them
  std::vector<std::string> seated;  // UTF-8: the names of those who hold a seat
  int seatsFree = 0;                // seats no one holds (of 6 while not chosen)
  int watchers = 0;
  bool mine = false;  // the viewer hosts it
  // The links the lobby may give out: for a public table a free seat's and the watchers'
  // (empty when none is free); for the viewer's own table every one.
  std::string joinToken;
  std::string watchToken;
  std::string joinCode;  // their short codes, for typing at a terminal
  std::string watchCode;
  // With servers that share a database: the page of the other server that holds the table,
  // where its links are answered (empty: this one), and the command of its SSH lobby, where
  // its codes are; and a table of the viewer's whose server stopped, which its join link (the
  // host's) resumes here.
  std::string elsewhere;
  std::string elsewhereSsh;
  bool resumable = false;
};

enum class JoinError {
  None,
  UnknownToken,  // no link has it
  TableEnded,    // the table's game is over: its links are used up
  NoSuchSeat,    // the host chose fewer players than this link's seat
  TableFull,     // it has as many watchers as it takes
  Elsewhere,     // another server of the same database holds the table, or is resuming it
  SeatCap,       // this account holds its seats of this table already
};

struct JoinResult {
  JoinError error = JoinError::None;
  std::string message;  // for the person, when refused
  std::shared_ptr<Attachment> attachment;
  Place place = Place::Watcher;
  int seat = 0;
};

// How a participant wants the game: the grid, or the screen-reader lines instead.
enum class View { Grid, Lines };

class Lobby {
 public:
  virtual ~Lobby() = default;
  // A new table; its game waits at the title for its host, who joins through the Host link.
  virtual HostedTable HostTable(const HostRequest& request = {}) = 0;
  // Joins the table of `tokenOrCode` (a link's token, or its short code). A second connection
  // for a place that is taken takes it over: the older is told (Ending::TakenOver). The
  // participant must stay alive until its End, or until it calls Leave.
  // A person with an account holds at most so many seats of one table (see Limits).
  virtual JoinResult Join(std::string_view tokenOrCode, std::shared_ptr<Participant> participant,
                          View view = View::Grid, const Person& person = {}) = 0;
  // The links of the table that `hostToken` hosts (to give them again), or nothing.
  virtual std::optional<HostedTable> LinksOf(std::string_view hostToken) = 0;
  // The open tables `viewer` may see: every public one, and the viewer's own.
  virtual std::vector<TableListing> ListTables(std::optional<std::int64_t> /*viewer*/) {
    return {};
  }
};

}  // namespace vondalix::server
