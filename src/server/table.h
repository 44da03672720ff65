#pragma once

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "game/game_context.h"
#include "game/game_session.h"
#include "server/db/database_fame_files.h"
#include "server/game_fiber.h"
#include "server/key_router.h"
#include "server/lobby.h"
#include "server/participant.h"
#include "server/table_recorder.h"
#include "store/file_system.h"
#include "ui/console.h"
#include "ui/narration.h"
#include "ui/random.h"
#include "ui/speaker.h"

namespace vondalix::server {

// The game's clock at a table: the machine's, run `scale` times faster for tests.
class ScaledClock final : public Clock {
 public:
  explicit ScaledClock(Clock& clock, double scale) : clock_(clock), scale_(scale) {}
  Micros Now() override;
  Micros TimeOfDay() override { return clock_.TimeOfDay(); }
  // The machine's monotonic time at which this clock shows `time`.
  Micros MachineTime(Micros time) const;
  double scale() const { return scale_; }

 private:
  Clock& clock_;
  double scale_;
};

// What a table is made with.
struct TableSetup {
  std::vector<Link> links;            // Host, Watch, Seat 2 to Seat 6
  std::shared_ptr<FileSystem> files;  // the host's display setting and saved game, the fame
  Clock* clock = nullptr;             // the machine's
  double timeScale = 1;
  // On the game's clock: how long the one a prompt waits for may stay away once they left, and
  // how long a table that nobody has joined waits.
  Micros awayLimit = Micros{10} * 60 * 1'000'000;
  Micros unjoinedLimit = Micros{60} * 60 * 1'000'000;
  std::uint64_t seed = 0;  // from the system's entropy
  // When set, `files` is it: the Hall of Fame is the database's, and each game's result is
  // taken from this table's session as the core enters it, with a key from `tableId`.
  std::shared_ptr<DatabaseFameFiles> fame;
  std::string tableId;
  int maxWatchers = 100;  // at once; one more is refused with `watchersFull`
  std::string watchersFull = "No more watchers for this table; try again later.";
  // When set, the game's keeper of its end (told its saved game at every wait) and a watcher
  // of its console: a shared table's checkpoints (table_registry.h).
  std::shared_ptr<EndKeeper> endKeeper;
  std::shared_ptr<ConsoleWatcher> watcher;
  // When set, told what the table shows and sounds (see TableRecorder).
  std::shared_ptr<TableRecorder> recorder;
  // Listed in the lobby, or reached by link alone; and who hosted it.
  Visibility visibility = Visibility::Private;
  Person host;
  // The seats (the host's included) one account may hold at this table, and the line that
  // tells one who would take more.
  int seatsPerPerson = 1;
  std::string seatCapMessage = "You already hold a seat at this table.";
  // Where the game runs: on this context's threads, as a fiber resumed by each key and timer;
  // without it, on a thread of the table's own.
  boost::asio::io_context* io = nullptr;
};

// What the lobby shows of a table, kept by the table's thread for any thread to read.
struct TableSummary {
  std::string hostName;  // UTF-8, "" until given
  int seats = 0;
  std::vector<std::string> seated;  // UTF-8 names of the seats held (joined once)
  std::vector<int> freeSeats;       // seats 2 to 6 that no one has joined
  int watchers = 0;
};

// How a table ended: its game over (its links used up), or saved for its host to continue.
enum class TableEnd { Finished, Saved };

// One game of the core with a table host: the game runs as a fiber on the table's strand (see
// TableSetup::io), suspended at each of its waits; participants join, leave and press keys from
// any thread through an inbox that the game's waits read, and a post wakes the game. Every call
// to a Participant is made from the game, one at a time ("the table's thread").
class Table : public std::enable_shared_from_this<Table> {
 public:
  // `ended` is called once, from the table's thread, when the game has ended.
  Table(TableSetup setup, std::function<void(TableEnd)> ended);
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Starts the game. Called once, on a table held by a shared_ptr.
  void Start();
  // Ends the game at its next wait as a hang-up ends it: a game in progress is saved.
  void Stop();
  // Waits for the game to end (its `ended` called). Not from the table's own strand.
  void Wait();

  // Attaches a participant at `place` (and `seat`, 2 to 6, for a Seat). Refused with the
  // error's message when the seat is beyond the players chosen, the watchers are as many as
  // the table takes, or the table has ended.
  JoinResult Attach(Place place, int seat, std::shared_ptr<Participant> participant, View view,
                    const Person& person = {});
  TableSummary Summary() const;
  const TableSetup& setup() const { return setup_; }
  bool Ended() const { return ended_.load(); }
  // The seats of the game: 0 until the host has chosen them.
  int SeatCount() const { return seatCount_.load(); }

  // For the connection's Attachment.
  void Press(int connection, Key key);
  void Leave(int connection);

 private:
  class Keys;
  class Presenter;
  class Tones;
  class Lines;
  struct Connection {
    Place place = Place::Watcher;
    int seat = 0;
    std::shared_ptr<Participant> participant;
    View view = View::Grid;
    std::string note;        // the last dropped-key note
    std::string lastStatus;  // the last status line sent
  };
  struct Event {
    enum class Kind { Join, Leave, Press, Stop } kind = Kind::Press;
    int connection = 0;
    Key key;
    Place place = Place::Watcher;
    int seat = 0;
    std::shared_ptr<Participant> participant;
    View view = View::Grid;
  };
  static Event EventOf(Event::Kind kind) {
    Event event;
    event.kind = kind;
    return event;
  }

  void Run();
  // The destructor's work: the game ended here if it runs, and its thread let go of.
  void EndHere();
  // What became of the game's result, when the players must be told: it waits in the spool,
  // or could not be kept.
  std::optional<std::string> FameNotice();
  // The recording's notice, once, when it has stopped.
  std::optional<std::string> RecordingNotice();
  void Post(Event event);
  // Under `mutex_`: whether the game waits and must be resumed; at most one resume is queued.
  bool WakeDue();
  void QueueResume();
  // On the strand: runs the game until its next wait, or its end.
  void Resume();
  // The game's wait until a post or `until` (on the game's clock): the fiber suspends, the
  // strand is free meanwhile. The caller holds `lock`.
  void Suspend(std::unique_lock<std::mutex>& lock, std::optional<Micros> until);
  // Handles the events posted so far (the caller holds `lock`, which is released meanwhile).
  void Drain(std::unique_lock<std::mutex>& lock);
  void Handle(Event& event);
  // A key from a connection: F2 and F3 answered to it alone, a watcher's kept from the game.
  void HandleKey(int id, Key key);
  // The waits of the game: see Keys.
  std::optional<Key> WaitKey(std::optional<Micros> deadline);
  TypeAhead BeginPrompt(const PromptOwner& owner);
  void EndPrompt();

  Typist TypistOf(const PromptOwner& owner) const;
  static std::optional<Typist> TypistOf(const Connection& connection);
  bool Present(Typist typist) const;
  // "host" or "seat N", with the seat's name in the game once it has one.
  std::string PlaceWithName(const std::string& place, Typist typist) const;
  std::string NameOf(Typist typist) const;
  std::string StatusOf(const Connection& connection) const;
  void SendStatuses();
  void SendLinks();
  void CheckSeatCount();
  void Broadcast(const std::function<void(Participant&)>& call);
  // The account's display name is offered at its seat's name question, typed for it.
  void OfferName(const PromptOwner& owner);
  void PublishSummary();
  std::optional<std::int64_t> AccountAt(Typist typist) const;

  TableSetup setup_;
  std::function<void(TableEnd)> ended_callback_;
  ScaledClock clock_;
  std::unique_ptr<Keys> keys_;
  std::unique_ptr<Presenter> presenter_;
  std::unique_ptr<Tones> tones_;
  std::unique_ptr<Lines> lines_;
  MixingRandom random_;
  GameSession session_;
  int gamesEntered_ = 0;  // the games of this table that reached the Hall of Fame
  std::unique_ptr<Console> console_;
  std::unique_ptr<Speaker> speaker_;
  std::unique_ptr<GameContext> context_;
  std::unique_ptr<Narrator> narrator_;
  WatcherHandle narrating_;  // before the console and the narrator go
  WatcherHandle watching_;   // setup_.watcher's
  WatcherHandle recording_;  // setup_.recorder's
  bool recordingNoticeSent_ = false;

  // The inbox, shared with the threads that post to it.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Event> inbox_;
  int nextConnection_ = 1;
  int watchers_ = 0;  // attached and not yet gone
  std::atomic<bool> ended_{false};
  std::atomic<int> seatCount_{0};
  // Under summaryMutex_ (taken after mutex_, never before it): the people with accounts who
  // took each place, the places joined at least once, and what the lobby shows.
  mutable std::mutex summaryMutex_;
  std::map<Typist, Person> holders_;
  std::set<Typist> joined_;
  TableSummary summary_;

  // The table's thread's own state.
  KeyRouter router_;
  std::map<int, Connection> connections_;
  std::map<Typist, int> typists_;       // who types for each typist now
  std::map<Typist, Micros> awaySince_;  // typists who joined once and left
  Micros promptBegan_ = 0;
  Micros created_ = 0;
  bool everJoined_ = false;
  bool statusDue_ = false;
  bool stopAsked_ = false;
  std::string endNote_;
  Screen shown_;
  std::uint64_t version_ = 0;
  std::vector<Link> sentLinks_;

  // Where the game runs. Declared in this order so that the context outlives its strand and
  // timer; a context of the table's own is also held by its thread, which may be the one that
  // lets go of the table.
  std::shared_ptr<boost::asio::io_context> ownIo_;
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::thread thread_;
  std::optional<boost::asio::strand<boost::asio::io_context::executor_type>> strand_;
  std::optional<boost::asio::steady_timer> timer_;
  std::unique_ptr<GameFiber> fiber_;
  // Under mutex_: the game suspended at a wait, a resume queued, the game ended.
  bool waiting_ = false;
  bool resumeQueued_ = false;
  bool started_ = false;
  bool done_ = false;
};

}  // namespace vondalix::server
