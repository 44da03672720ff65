/*
 * Hosts one text-screen game for several remote people, feeding their keys to the game core and
 * sending its screen, sounds and narration back. Calls from other threads become events in an
 * inbox; the game, a fiber resumed through one strand, handles them when it waits for a key, so
 * connection and prompt state needs no lock of its own. The inbox and run flags are under one
 * mutex, the lobby's view under a second. Start must follow construction by a shared_ptr, because
 * queued handlers reach the table through weak pointers. The game ends by returning or by an
 * exception thrown from a wait, after which the remaining connections are told why and dropped.
 */
#include "server/table.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <string_view>
#include <utility>

#include "common/cp437.h"
#include "game/main_flow.h"
#include "store/saved_game.h"

namespace vondalix::server {
namespace {

// The cast matters where char is signed: byte 0x82, an accented e in CP437, would otherwise reach
// the conversion as a negative number.
std::string Utf8(std::string_view cp437) {
  std::string text;
  for (char ch : cp437) AppendUtf8(text, Cp437ToUnicode(static_cast<std::uint8_t>(ch)));
  return text;
}

// What the person whose prompt waits is to do, for the status lines.
const char* Verb(Prompt prompt) {
  // StatusOf puts these words after a name and "to", as in "seat 3 to roll", so each must read as
  // a bare verb phrase.
  switch (prompt) {
    case Prompt::AnyKey:
      return "press a key";
    case Prompt::ColourMonitor:
      return "answer the colour question";
    case Prompt::Menu:
      return "choose from the menu";
    case Prompt::PlayerCount:
      return "give the number of players";
    case Prompt::StartingMoney:
      return "give the starting amount";
    case Prompt::Name:
      return "give a name";
    case Prompt::Roll:
      return "roll";
    case Prompt::DieChoice:
      return "choose a die";
    case Prompt::Loan:
      return "answer the loan question";
    case Prompt::NewAnte:
      return "set the new ante";
    case Prompt::SaveGame:
      return "answer the save question";
    case Prompt::PlayAgain:
      return "answer Play Again";
    case Prompt::Notice:
      return "read the notice";
  }
  return "answer";
}

constexpr char kSeparator[] = " \xC2\xB7 ";  // a middle dot between blanks

// Holds the table weakly, so a connection that lingers neither keeps a finished table alive nor
// reaches a destroyed one: its calls then do nothing.
class TableAttachment final : public Attachment {
 public:
  TableAttachment(std::weak_ptr<Table> table, int connection)
      : table_(std::move(table)), connection_(connection) {}
  void Press(Key key) override {
    if (auto table = table_.lock()) table->Press(connection_, key);
  }
  void Leave() override {
    if (auto table = table_.lock()) table->Leave(connection_);
  }

 private:
  std::weak_ptr<Table> table_;
  int connection_;
};

}  // namespace

// At scale 10, a machine time of 2,000,000 microseconds shows as 20,000,000. Limits compared with
// this clock therefore pass ten times sooner in real time.
Micros ScaledClock::Now() { return std::llround(static_cast<double>(clock_.Now()) * scale_); }

// The inverse of Now, needed because the system timer knows nothing of the scale: at scale 10,
// game time 20,000,000 gives machine time 2,000,000.
Micros ScaledClock::MachineTime(Micros time) const {
  return std::llround(static_cast<double>(time) / scale_);
}

// Lets the core wait for keys through its own interface while the table decides, inside that wait,
// whose keys count and when the game must end.
class Table::Keys final : public KeySource {
 public:
  explicit Keys(Table& table) : table_(table) {}
  std::optional<Key> WaitKey(std::optional<Micros> deadline) override {
    return table_.WaitKey(deadline);
  }
  TypeAhead PromptBegins(const PromptOwner& owner) override { return table_.BeginPrompt(owner); }
  void PromptEnded() override { table_.EndPrompt(); }

 private:
  Table& table_;
};

// Sends each screen shown as the cells changed since the last, under the next version.
class Table::Presenter final : public ScreenPresenter {
 public:
  explicit Presenter(Table& table) : table_(table) {}
  void Present(const Screen& screen) override {
    GridChange change;
    for (std::size_t i = 0; i < screen.cells.size(); ++i) {
      if (screen.cells[i] != table_.shown_.cells[i])
        change.cells.push_back({static_cast<int>(i), screen.cells[i]});
    }
    // A screen with no visible difference takes no version number, so versions rise by one with
    // each change sent.
    if (change.cells.empty() && screen.cursorRow == table_.shown_.cursorRow &&
        screen.cursorColumn == table_.shown_.cursorColumn &&
        screen.cursorVisible == table_.shown_.cursorVisible) {
      return;
    }
    // Replaced only after the comparison above. A newcomer is shown this copy with the current
    // version, so the next change applies to it exactly.
    table_.shown_ = screen;
    if (table_.setup_.recorder) table_.setup_.recorder->Presented(screen, table_.clock_.Now());
    change.version = ++table_.version_;
    change.cursorRow = screen.cursorRow;
    change.cursorColumn = screen.cursorColumn;
    change.cursorVisible = screen.cursorVisible;
    for (auto& [id, connection] : table_.connections_) {
      // Only grid views take cell changes; the version still advances for the table as a whole.
      if (connection.view == View::Grid) connection.participant->ChangeGrid(change);
    }
  }

 private:
  Table& table_;
};

// The speaker's tones, as events on the machine's time from now.
class Table::Tones final : public ToneSink {
 public:
  explicit Tones(Table& table) : table_(table) {}
  void Play(const ScheduledTone& tone) override {
    if (table_.setup_.recorder) table_.setup_.recorder->Sounded(tone, table_.clock_.Now());
    const double scale = table_.clock_.scale();
    ToneEvent event;
    event.frequency = tone.frequency;
    // A delay is relative, so it does not depend on the listener's clock. At scale 10 a tone due
    // 500,000 game microseconds from now gets a delay of 50,000; one whose start has already
    // passed gets 0 rather than a negative delay. The frequency is not scaled.
    event.delay = std::max<std::int64_t>(
        0, std::llround(static_cast<double>(tone.start - table_.clock_.Now()) / scale));
    event.duration = std::llround(static_cast<double>(tone.duration) / scale);
    event.kind = tone.kind;
    table_.Broadcast([&event](Participant& p) { p.PlayTone(event); });
  }

 private:
  Table& table_;
};

// The narrator's lines, to everyone, or to the one participant who asked with F2 or F3.
class Table::Lines final : public NarrationSink {
 public:
  explicit Lines(Table& table) : table_(table) {}
  void SayLine(std::string_view line) override { Send({LineKind::Said, Utf8(line)}); }
  void OpenLine(std::string_view prompt) override {
    // Kept in CP437, one byte a character, so that Unecho can drop a character by dropping a byte.
    // It becomes UTF-8 only when sent.
    open_ = std::string(prompt);
    Send({LineKind::Asked, Utf8(open_)});
  }
  void Echo(std::string_view typed) override { open_ += typed; }
  void Unecho() override {
    if (!open_.empty()) open_.pop_back();
  }
  // Sends the prompt and the typed answer together as one line; the keys in between were only
  // collected.
  void EndLine() override { Send({LineKind::Answered, Utf8(open_)}); }
  // Each line goes out as it is said; the page's log takes them one by one.
  void EndBatch() override {}
  std::optional<int> target;

 private:
  void Send(const NarrationLine& line) {
    // If the one who asked has gone, the line is dropped rather than told to everyone.
    if (target) {
      if (auto found = table_.connections_.find(*target); found != table_.connections_.end())
        found->second.participant->Narrate(line);
      return;
    }
    table_.Broadcast([&line](Participant& p) { p.Narrate(line); });
  }
  Table& table_;
  std::string open_;
};

// The adapters take a reference to a table still under construction and only store it. The console
// is built from them and the clock, and the speaker, context and narrator from what precedes them,
// so the order of these steps matters.
Table::Table(TableSetup setup, std::function<void(TableEnd)> ended)
    : setup_(std::move(setup)),
      ended_callback_(std::move(ended)),
      clock_(*setup_.clock, setup_.timeScale),
      keys_(std::make_unique<Keys>(*this)),
      presenter_(std::make_unique<Presenter>(*this)),
      tones_(std::make_unique<Tones>(*this)),
      lines_(std::make_unique<Lines>(*this)),
      random_(setup_.seed) {
  console_ = std::make_unique<Console>(*presenter_, *keys_, clock_);
  speaker_ = std::make_unique<Speaker>(clock_, *console_, *tones_);
  context_ = std::make_unique<GameContext>(
      GameContext{*console_, *speaker_, random_, clock_, *setup_.files, 15});
  narrator_ = std::make_unique<Narrator>(session_, *lines_);
  if (setup_.fame) {
    // Called on this table's thread, when the core takes the Hall of Fame's lock at the end.
    setup_.fame->SetResultSource([this]() -> std::optional<GameResult> {
      // Wall-clock time is taken here because the table's own clock may be scaled and runs on
      // monotonic time.
      const auto now = std::chrono::system_clock::now().time_since_epoch();
      GameResult result = ResultOfGame(
          session_, setup_.tableId + ":" + std::to_string(++gamesEntered_), setup_.tableId,
          std::chrono::duration_cast<std::chrono::microseconds>(now).count());
      // Each seat's account, by the place that typed for it.
      for (std::size_t i = 0; i < result.seats.size(); ++i) {
        const int seat = static_cast<int>(i) + 1;
        result.seats[i].accountId = AccountAt(TypistOf(PromptOwner::Seat(Prompt::Name, seat)));
        if (session_.kind == GameKind::VersusComputer && seat != 1)
          result.seats[i].accountId.reset();
      }
      return result;
    });
  }
  narrating_ = console_->Attach(*narrator_);
  context_->endKeeper = setup_.endKeeper.get();
  if (setup_.watcher) watching_ = console_->Attach(*setup_.watcher);
  if (setup_.recorder) {
    setup_.recorder->Hosted(setup_.tableId, setup_.host.accountId);
    recording_ = console_->Attach(*setup_.recorder);
  }
  // The baseline that SendLinks compares with, and what the host is shown on joining before any
  // note has changed.
  sentLinks_ = setup_.links;
  created_ = clock_.Now();
  // Listed as it is from the start, before its thread first waits.
  PublishSummary();
}

Table::~Table() {
  try {
    EndHere();
  } catch (...) {
    // Only a failed allocation or join lands here: a game that cannot be ended still refers to
    // this table, so it cannot be let go of.
    std::terminate();
  }
}

// Copes with a table never started, one still running and one already ended. The stop is posted
// first, so the game run on below finds it at its next wait.
void Table::EndHere() {
  Stop();
  bool running = false;
  {
    std::lock_guard lock(mutex_);
    running = started_ && !done_;
  }
  // No handler holds the table any more, so none can resume the game meanwhile: it is run to
  // its end here, each of its timed waits of the stop reading nothing at once.
  if (running) {
    while (!fiber_->Done()) fiber_->Resume();
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  // Without the work guard, the own context's run() returns once its handlers are used up, which
  // the join below relies on.
  work_.reset();
  if (thread_.joinable()) {
    // The last reference may be the one held by a handler on this very thread, and a thread cannot
    // join itself.
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();  // its context is its own to end
    } else {
      thread_.join();
    }
  }
}

// The strand, timer and fiber must exist before the first resume is queued, since that resume may
// run on another thread at once.
void Table::Start() {
  boost::asio::io_context* io = setup_.io;
  if (io == nullptr) {
    ownIo_ = std::make_shared<boost::asio::io_context>(1);
    io = ownIo_.get();
    // Keeps run() from returning while the game waits for a key with no timer set.
    work_.emplace(io->get_executor());
  }
  strand_.emplace(boost::asio::make_strand(*io));
  timer_.emplace(*strand_);
  fiber_ = std::make_unique<GameFiber>([this] { Run(); });
  {
    std::lock_guard lock(mutex_);
    started_ = true;
    resumeQueued_ = true;
  }
  // The thread shares ownership of the context, so a detached thread can finish run() after the
  // table is gone.
  if (ownIo_) thread_ = std::thread([io = ownIo_] { io->run(); });
  QueueResume();
}

// Returns at once. A stop posted after the end is dropped by Post.
void Table::Stop() { Post(EventOf(Event::Kind::Stop)); }

void Table::Wait() {
  std::unique_lock lock(mutex_);
  // A table never started counts as finished, so waiting on it does not hang.
  wake_.wait(lock, [this] { return !started_ || done_; });
}

// A running game needs no wake: it looks at the inbox under the same mutex before it suspends.
// With a resume already queued, ten quick key presses cause one resume, not ten.
bool Table::WakeDue() {
  if (!waiting_ || resumeQueued_) return false;
  resumeQueued_ = true;
  return true;
}

void Table::QueueResume() {
  boost::asio::post(*strand_, [weak = weak_from_this()] {
    // The handler does not keep the table alive while queued, but the locked pointer does while
    // the game runs, even if the end callback lets go of the owner's reference.
    if (std::shared_ptr<Table> self = weak.lock()) self->Resume();
  });
}

void Table::Resume() {
  {
    std::lock_guard lock(mutex_);
    resumeQueued_ = false;
    waiting_ = false;
  }
  // A timer or queued resume may arrive after the game has ended, and a finished fiber must not be
  // resumed.
  if (fiber_->Done()) return;
  fiber_->Resume();
  if (!fiber_->Done()) return;
  // A pending timer would count as work and keep the table's own context running.
  timer_->cancel();
  work_.reset();
  {
    std::lock_guard lock(mutex_);
    done_ = true;
  }
  wake_.notify_all();
}

// Checking the inbox and setting waiting_ under one hold of the mutex is what prevents a lost
// wake: a post comes either before the check and is seen, or after it and finds the game waiting.
void Table::Suspend(std::unique_lock<std::mutex>& lock, std::optional<Micros> until) {
  // A post that came while the game ran is taken at once.
  if (!inbox_.empty()) return;
  if (until) {
    // Setting a new expiry cancels the previous wait, whose handler then gets an error and
    // returns. The conversion requires the machine's clock to count from the steady clock's epoch.
    timer_->expires_at(std::chrono::steady_clock::time_point(
        std::chrono::microseconds(clock_.MachineTime(*until))));
    timer_->async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
      if (error) return;
      if (std::shared_ptr<Table> self = weak.lock()) self->Resume();
    });
  }
  waiting_ = true;
  // A post may queue a resume between this unlock and the suspend, yet it cannot run early: it
  // goes through the strand that this fiber still occupies.
  lock.unlock();
  fiber_->Suspend();
  lock.lock();
}

// The ended check and the push share one lock, so an event is either accepted before the final
// drain in Run or dropped.
void Table::Post(Event event) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    inbox_.push_back(std::move(event));
    wake = WakeDue();
  }
  if (wake) QueueResume();
}

void Table::Press(int connection, Key key) {
  Event event = EventOf(Event::Kind::Press);
  event.connection = connection;
  event.key = key;
  Post(std::move(event));
}

void Table::Leave(int connection) {
  Event event = EventOf(Event::Kind::Leave);
  event.connection = connection;
  Post(std::move(event));
}

// Decides under the lock what can be refused at once, then leaves the joining itself to the game.
// The caller gets its attachment before the join is handled.
JoinResult Table::Attach(Place place, int seat, std::shared_ptr<Participant> participant, View view,
                         const Person& person) {
  JoinResult result;
  std::unique_lock lock(mutex_);
  if (ended_) {
    result.error = JoinError::TableEnded;
    result.message = "This table has ended.";
    return result;
  }
  // A seat count of 0 means the number of players is not chosen yet, so any seat passes here;
  // Handle checks again when the join is taken.
  if (place == Place::Seat && SeatCount() != 0 && seat > SeatCount()) {
    result.error = JoinError::NoSuchSeat;
    result.message =
        "This table has fewer seats: seat " + std::to_string(seat) + " is not in its game.";
    return result;
  }
  if (place == Place::Watcher) {
    if (watchers_ >= setup_.maxWatchers) {
      result.error = JoinError::TableFull;
      result.message = setup_.watchersFull;
      return result;
    }
    // Counted now, not at the join, so that arrivals at the same moment cannot together exceed the
    // limit. Handling the watcher's leave gives the place back.
    ++watchers_;
  }
  const std::optional<Typist> typist =
      place == Place::Host ? std::optional<Typist>(kHostTypist)
                           : (place == Place::Seat ? std::optional<Typist>(seat) : std::nullopt);
  if (typist && person.accountId) {
    // One person, one seat: the places this account holds here, other than this one.
    std::lock_guard people(summaryMutex_);
    int held = 0;
    for (const auto& [other, holder] : holders_)
      held += other != *typist && holder.accountId == person.accountId;
    // With one seat per person, an account holding seat 3 is refused seat 4 (held is 1) but may
    // return to seat 3, which the count skips. Leaving does not remove the holder's entry.
    if (held >= setup_.seatsPerPerson) {
      result.error = JoinError::SeatCap;
      result.message = setup_.seatCapMessage;
      return result;
    }
    holders_[*typist] = person;
    if (setup_.recorder) setup_.recorder->Seated(*person.accountId);
  }
  const int id = nextConnection_++;
  Event event = EventOf(Event::Kind::Join);
  event.connection = id;
  event.place = place;
  event.seat = place == Place::Host ? 1 : seat;
  event.participant = std::move(participant);
  event.view = view;
  // Queued before the attachment is returned, so a key pressed or a leave made through it always
  // comes after the join.
  inbox_.push_back(std::move(event));
  const bool wake = WakeDue();
  lock.unlock();
  if (wake) QueueResume();
  result.attachment = std::make_shared<TableAttachment>(weak_from_this(), id);
  result.place = place;
  result.seat = place == Place::Host ? 1 : seat;
  return result;
}

// On return the lock is held and the inbox is empty. It is released while handling, because a
// watcher's leave locks the same mutex and other threads must be able to post; the outer loop
// picks up what they posted meanwhile.
void Table::Drain(std::unique_lock<std::mutex>& lock) {
  while (!inbox_.empty()) {
    std::deque<Event> events = std::exchange(inbox_, {});
    lock.unlock();
    for (Event& event : events) Handle(event);
    lock.lock();
  }
}

void Table::Handle(Event& event) {
  switch (event.kind) {
    case Event::Kind::Stop:
      stopAsked_ = true;
      return;
    case Event::Kind::Press:
      HandleKey(event.connection, event.key);
      return;
    case Event::Kind::Leave: {
      auto found = connections_.find(event.connection);
      // A connection already removed, by a takeover or a smaller seat count, may still send its
      // leave.
      if (found == connections_.end()) return;
      if (std::optional<Typist> typist = TypistOf(found->second)) {
        if (auto at = typists_.find(*typist); at != typists_.end() && at->second == found->first) {
          typists_.erase(at);
          // The start of the away limit, which counts only while a prompt waits for this person.
          awaySince_[*typist] = clock_.Now();
        }
      }
      if (found->second.place == Place::Watcher) {
        std::lock_guard lock(mutex_);
        --watchers_;
      }
      connections_.erase(found);
      SendStatuses();
      return;
    }
    case Event::Kind::Join: {
      // The host may have chosen fewer players between Attach and now.
      if (event.place == Place::Seat && SeatCount() != 0 && event.seat > SeatCount()) {
        event.participant->End(Ending::TableEnded, "This table has fewer seats.");
        return;
      }
      Connection connection;
      connection.place = event.place;
      connection.seat = event.seat;
      connection.participant = std::move(event.participant);
      connection.view = event.view;
      if (std::optional<Typist> typist = TypistOf(connection)) {
        // The newest connection wins a place, so someone whose old connection has not yet closed
        // can return at once.
        if (auto older = typists_.find(*typist); older != typists_.end()) {
          auto taken = connections_.find(older->second);
          if (taken != connections_.end()) {
            taken->second.participant->End(Ending::TakenOver,
                                           "Another connection has taken this place at the table.");
            connections_.erase(taken);
          }
        }
        typists_[*typist] = event.connection;
        awaySince_.erase(*typist);
        std::lock_guard hold(summaryMutex_);
        joined_.insert(*typist);
      }
      everJoined_ = true;
      // The notice goes out only once to those present, so later arrivals are given it here.
      if (recordingNoticeSent_) connection.note = setup_.recorder->Notice();
      // Refers to the participant itself, not to the pointer, so it stays valid when the
      // connection is moved into the map.
      Participant& participant = *connection.participant;
      const Place place = connection.place;
      connections_.emplace(event.connection, std::move(connection));
      participant.ShowGrid(shown_, version_);
      if (place == Place::Host) participant.ShowLinks(sentLinks_);
      SendStatuses();
      return;
    }
  }
}

void Table::HandleKey(int id, Key key) {
  auto found = connections_.find(id);
  if (found == connections_.end()) return;
  Connection& connection = found->second;
  if (key == kRepeatKey || key == kStandingsKey) {
    // Narrows the narrator's output to the asker for this one call. It must be reset afterwards,
    // or the game's next lines would reach only that person.
    lines_->target = id;
    if (key == kRepeatKey) {
      narrator_->SayAgain();
    } else {
      narrator_->SayStandings();
    }
    lines_->target.reset();
    return;
  }
  const std::optional<Typist> typist = TypistOf(connection);
  if (!typist) {
    connection.note = "watchers' keys do not reach the game";
    SendStatuses();
    return;
  }
  // A refused key leaves its reason in the presser's own status line, not in anyone else's.
  if (std::optional<std::string> refused = router_.Arrive(*typist, key)) {
    connection.note = *refused;
    SendStatuses();
  }
}

std::optional<std::string> Table::FameNotice() {
  if (!setup_.fame) return std::nullopt;
  std::optional<SpoolReport> report = setup_.fame->TakeReport();
  if (!report || report->notice.empty()) return std::nullopt;
  return report->notice;
}

std::optional<std::string> Table::RecordingNotice() {
  if (!setup_.recorder || recordingNoticeSent_) return std::nullopt;
  std::string notice = setup_.recorder->Notice();
  if (notice.empty()) return std::nullopt;
  recordingNoticeSent_ = true;
  return notice;
}

// Each resume goes round the whole loop and checks everything afresh, so waking early, from a key
// that does not count or an old timer, does no harm. Keys are returned only while a prompt is
// open; otherwise the wait only lets time pass.
std::optional<Key> Table::WaitKey(std::optional<Micros> deadline) {
  std::unique_lock lock(mutex_);
  for (;;) {
    Drain(lock);
    if (std::optional<std::string> notice = FameNotice()) {
      for (auto& [id, connection] : connections_) connection.note = *notice;
      SendStatuses();
    }
    if (std::optional<std::string> notice = RecordingNotice()) {
      for (auto& [id, connection] : connections_) connection.note = *notice;
      SendStatuses();
    }
    if (stopAsked_) {
      // Gone, as a terminal that hung up: a timed wait reads nothing, one for a key ends again.
      if (!deadline) throw ProgramEnd{0, 0, EndCause::HangUp, endNote_};
      Suspend(lock, *deadline);
      return std::nullopt;
    }
    if (router_.InPrompt()) {
      // Tried before the deadline is checked, so a key that has already arrived is still returned
      // when the deadline has passed.
      std::optional<Key> key = router_.Next();
      std::map<Typist, std::string> notes = router_.TakeNotes();
      for (const auto& [typist, note] : notes) {
        if (auto at = typists_.find(typist); at != typists_.end())
          connections_[at->second].note = note;
      }
      if (!notes.empty()) SendStatuses();
      if (key) return key;
    }
    if (statusDue_) {
      statusDue_ = false;
      SendStatuses();
    }
    std::optional<Micros> until = deadline;
    // The one the prompt waits for left and stays away; one who has not joined yet is waited
    // for, unless nobody at all has joined the table (a table hosted and left unused).
    std::optional<Micros> endAt;
    if (router_.InPrompt() && !Present(router_.owner())) {
      if (auto away = awaySince_.find(router_.owner()); away != awaySince_.end()) {
        // Counted from the later of the two moments. With the default limit of 600 seconds,
        // someone who left at second 100 and whose prompt began at second 400 has until second
        // 1000, so an absence during others' turns costs nothing.
        endAt = std::max(promptBegan_, away->second) + setup_.awayLimit;
      }
    }
    if (!everJoined_) endAt = created_ + setup_.unjoinedLimit;
    if (endAt) {
      if (clock_.Now() >= *endAt) {
        // Remembered as a stop, so that if the core waits again while it winds down, it is not
        // held up for the absent person.
        stopAsked_ = true;
        endNote_ = everJoined_ ? "away" : "unjoined";
        throw ProgramEnd{0, 0, EndCause::HangUp, endNote_};
      }
      // Wakes for whichever comes first; without either limit only a post resumes the game.
      until = until ? std::min(*until, *endAt) : *endAt;
    }
    if (deadline && clock_.Now() >= *deadline) return std::nullopt;
    Suspend(lock, until);
  }
}

// The seats are settled first, since the answer to the last prompt may have set the number of
// players. The router must have the prompt open before a name is offered, because the name arrives
// as keys for it.
TypeAhead Table::BeginPrompt(const PromptOwner& owner) {
  CheckSeatCount();
  const TypeAhead typeAhead = router_.BeginPrompt(owner, TypistOf(owner));
  if (owner.prompt == Prompt::Name) OfferName(owner);
  promptBegan_ = clock_.Now();
  for (const auto& [typist, note] : router_.TakeNotes()) {
    if (auto at = typists_.find(typist); at != typists_.end()) connections_[at->second].note = note;
  }
  // Told once the prompt's screen has gone out (at its wait), so that a status that names a
  // prompt always follows the grid that shows it.
  statusDue_ = true;
  return typeAhead;
}

void Table::EndPrompt() {
  router_.EndPrompt();
  // Until the next prompt, no one's prompt waits.
  SendStatuses();
}

Typist Table::TypistOf(const PromptOwner& owner) const {
  // Against the computer the one person is the host; seat 1 is the host's in any game.
  if (owner.seat == PromptOwner::kHost || owner.seat == 1 ||
      session_.kind == GameKind::VersusComputer) {
    return kHostTypist;
  }
  return owner.seat;
}

// An empty result marks someone whose keys must not reach the game.
std::optional<Typist> Table::TypistOf(const Connection& connection) {
  switch (connection.place) {
    case Place::Host:
      return kHostTypist;
    case Place::Seat:
      return connection.seat;
    case Place::Watcher:
      return std::nullopt;
  }
  return std::nullopt;
}

bool Table::Present(Typist typist) const { return typists_.contains(typist); }

// Falls back to the place while the name is empty or the seat lies beyond the players chosen, so
// the result is never empty.
std::string Table::NameOf(Typist typist) const {
  const int seat =
      typist == kHostTypist ? (session_.kind == GameKind::VersusComputer ? 2 : 1) : typist;
  const std::string& name = session_.Seat(seat).name;
  if (!name.empty() && session_.playerCount >= seat) return Utf8(name);
  return typist == kHostTypist ? "the host" : "seat " + std::to_string(typist);
}

std::string Table::PlaceWithName(const std::string& place, Typist typist) const {
  const std::string name = NameOf(typist);
  // Before the game names the seat, its name is only the place again.
  if (name == "the host" || name == place) return place;
  return place + " (" + name + ")";
}

// Joins the parts in a fixed order: own place, the prompt, watchers, those away, own note. Before
// names are given, a line may read "seat 3 · waiting for the host · 2 watching · away: the host".
std::string Table::StatusOf(const Connection& connection) const {
  std::vector<std::string> parts;
  switch (connection.place) {
    case Place::Host:
      parts.push_back(PlaceWithName("host", kHostTypist));
      break;
    case Place::Seat:
      parts.push_back(PlaceWithName("seat " + std::to_string(connection.seat), connection.seat));
      break;
    case Place::Watcher:
      parts.push_back("watching");
      break;
  }
  if (router_.InPrompt()) {
    const Typist owner = router_.owner();
    if (!Present(owner)) {
      parts.push_back(owner == kHostTypist ? "waiting for the host"
                                           : "waiting for seat " + std::to_string(owner));
    } else {
      parts.push_back(NameOf(owner) + " to " + Verb(router_.prompt().prompt));
    }
  }
  int watchers = 0;
  for (const auto& [id, other] : connections_) watchers += other.place == Place::Watcher;
  if (watchers > 0) parts.push_back(std::to_string(watchers) + " watching");
  std::string away;
  for (const auto& [typist, since] : awaySince_) {
    away += (away.empty() ? "away: " : ", ") + NameOf(typist);
  }
  if (!away.empty()) parts.push_back(away);
  if (!connection.note.empty()) parts.push_back(connection.note);
  std::string line;
  for (const std::string& part : parts) line += (line.empty() ? "" : kSeparator) + part;
  return line;
}

// Cheap to call after any change: the lobby's summary is refreshed each time, but a person is sent
// a line only when theirs differs from the last one sent.
void Table::SendStatuses() {
  PublishSummary();
  for (auto& [id, connection] : connections_) {
    std::string status = StatusOf(connection);
    if (status == connection.lastStatus) continue;
    connection.lastStatus = status;
    connection.participant->ShowStatus(status);
  }
}

void Table::CheckSeatCount() {
  int count = 0;
  if (session_.playerCount > 0) {
    // Against the computer only the host plays, so a count of 1 turns away every other seat.
    count = session_.kind == GameKind::VersusComputer ? 1 : session_.playerCount;
  }
  seatCount_ = count;
  // Those of seats beyond the game's are told so and let go.
  for (auto it = connections_.begin(); it != connections_.end();) {
    // With three players chosen, seat 4 is let go and seat 3 stays. Watchers and the host are
    // untouched.
    if (count != 0 && it->second.place == Place::Seat && it->second.seat > count) {
      it->second.participant->End(Ending::TableEnded, "This table has fewer seats.");
      typists_.erase(it->second.seat);
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
  SendLinks();
}

void Table::SendLinks() {
  std::vector<Link> links = setup_.links;
  for (Link& link : links) {
    link.note.clear();
    if (link.place == Place::Seat) {
      if (SeatCount() != 0 && link.seat > SeatCount()) {
        link.note = "the table has fewer seats";
      } else if (session_.playerCount >= link.seat && !session_.Seat(link.seat).name.empty()) {
        link.note = Utf8(session_.Seat(link.seat).name);
      }
    }
  }
  bool same = links.size() == sentLinks_.size();
  // Comparing the notes is enough, because both lists are copies of the same links and differ in
  // nothing else.
  for (std::size_t i = 0; same && i < links.size(); ++i) same = links[i].note == sentLinks_[i].note;
  if (same) return;
  sentLinks_ = links;
  for (auto& [id, connection] : connections_) {
    if (connection.place == Place::Host) connection.participant->ShowLinks(sentLinks_);
  }
}

// Empty both when no one with an account took the place and when the holder has none.
std::optional<std::int64_t> Table::AccountAt(Typist typist) const {
  std::lock_guard hold(summaryMutex_);
  auto found = holders_.find(typist);
  if (found == holders_.end()) return std::nullopt;
  return found->second.accountId;
}

void Table::OfferName(const PromptOwner& owner) {
  const Typist typist = TypistOf(owner);
  std::string name;
  {
    std::lock_guard hold(summaryMutex_);
    auto found = holders_.find(typist);
    if (found == holders_.end() || !found->second.accountId) return;
    // Copied so that the lock is not held while the keys are put through the router.
    name = found->second.displayName;
  }
  // Typed for its owner: Enter sends it, Backspace takes it back to type another.
  for (char ch : name) (void)router_.Arrive(typist, Key::Char(static_cast<std::uint8_t>(ch)));
}

// Copies what it needs under the lock, builds the summary without it, then locks again to swap it
// in, so a lobby reader never sees a half-built one.
void Table::PublishSummary() {
  TableSummary summary;
  const int seats = SeatCount();
  summary.seats = seats;
  std::set<Typist> joined;
  std::map<Typist, std::string> accountNames;
  {
    std::lock_guard hold(summaryMutex_);
    joined = joined_;
    for (const auto& [typist, person] : holders_)
      if (person.accountId) accountNames[typist] = Utf8(person.displayName);
  }
  // The seat's name in the game, or before it is given the account's name.
  const auto nameOf = [&](Typist typist) {
    const bool named = typist == kHostTypist ? NameOf(typist) != "the host"
                                             : NameOf(typist) != "seat " + std::to_string(typist);
    if (named || !accountNames.contains(typist)) return NameOf(typist);
    return accountNames[typist];
  };
  if (const std::string host = nameOf(kHostTypist); host != "the host") summary.hostName = host;
  // Includes places whose people have since left: joining once is enough to hold a seat here.
  for (Typist typist : joined) summary.seated.push_back(nameOf(typist));
  // Until the number of players is chosen, all seats up to 6 are offered. With 4 seats and seat 3
  // joined, seats 2 and 4 are listed as free.
  const int last = seats == 0 ? 6 : seats;
  for (int seat = 2; seat <= last; ++seat)
    if (!joined.contains(seat)) summary.freeSeats.push_back(seat);
  for (const auto& [id, connection] : connections_)
    summary.watchers += connection.place == Place::Watcher;
  std::lock_guard hold(summaryMutex_);
  summary_ = std::move(summary);
}

TableSummary Table::Summary() const {
  std::lock_guard hold(summaryMutex_);
  return summary_;
}

void Table::Broadcast(const std::function<void(Participant&)>& call) {
  for (auto& [id, connection] : connections_) call(*connection.participant);
}

// The fiber's whole life. However the game ends, the last screen, the recording's finish, the
// reason and the goodbye follow in this order.
void Table::Run() {
  try {
    RunProgram(*context_, session_);
  } catch (const ProgramEnd&) {
    // a stop, or an owner away too long: the game in progress was saved
  } catch (const std::exception&) {
    endNote_ = "error";
  }
  // An exception may have left the wait before the latest screen went out; if nothing changed,
  // this sends nothing.
  presenter_->Present(console_->screen());
  if (setup_.recorder) setup_.recorder->Finish(clock_.Now());
  // The saved file alone decides between the two endings, whatever made the game stop.
  const ReadResult saved = setup_.files->Read(kSavedGameFile);
  const TableEnd end = saved.exists ? TableEnd::Saved : TableEnd::Finished;
  std::string text = "This table has ended.";
  if (endNote_ == "away")
    text = "This table has ended: the one whose prompt waited was away too long.";
  if (endNote_ == "error") text = "This table has ended on an internal error.";
  if (endNote_ == "unjoined") text = "This table has ended: nobody joined it.";
  if (end == TableEnd::Saved)
    text += " Its game is saved: the host's link offers it again (C continues it).";
  if (std::optional<std::string> notice = FameNotice()) text += " " + *notice + ".";
  if (std::optional<std::string> notice = RecordingNotice()) text += " " + *notice + ".";
  {
    // The drain returns with the lock held and the inbox empty, so no event slips in before ended_
    // is set. A join accepted until then is handled and hears the ending below. The lock is
    // released before the callback, which may call back into the table.
    std::unique_lock lock(mutex_);
    Drain(lock);
    ended_ = true;
  }
  // The lobby lets go of this table before anyone hears it ended, so that a host who comes back
  // at once is offered the saved game at a new table, not this ended one.
  if (ended_callback_) ended_callback_(end);
  for (auto& [id, connection] : connections_) connection.participant->End(Ending::TableEnded, text);
  connections_.clear();
  typists_.clear();
}

}  // namespace vondalix::server
