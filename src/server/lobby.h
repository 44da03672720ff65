#pragma once

// The server's tables: hosting one, joining one by its link's token or short code, watching.
// See participant.h for how a transport uses them.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/participant.h"

namespace vondalix::server {

// A new table's links: Host, Watch, then Seat 2 to Seat 6.
struct HostedTable {
  std::vector<Link> links;
};

enum class JoinError {
  None,
  UnknownToken,  // no link has it
  TableEnded,    // the table's game is over: its links are used up
  NoSuchSeat,    // the host chose fewer players than this link's seat
  Elsewhere,     // another server of the same database holds the table, or is resuming it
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
  virtual HostedTable HostTable() = 0;
  // Joins the table of `tokenOrCode` (a link's token, or its short code). A second connection
  // for a place that is taken takes it over: the older is told (Ending::TakenOver). The
  // participant must stay alive until its End, or until it calls Leave.
  virtual JoinResult Join(std::string_view tokenOrCode, std::shared_ptr<Participant> participant,
                          View view = View::Grid) = 0;
  // The links of the table that `hostToken` hosts (to give them again), or nothing.
  virtual std::optional<HostedTable> LinksOf(std::string_view hostToken) = 0;
};

}  // namespace vondalix::server
