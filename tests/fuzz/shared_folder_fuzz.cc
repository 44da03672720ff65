// Two games in one folder (two terminals in one data home, or two tabs), their steps on the
// saved game and the Hall of Fame in the order the input gives, and any step of one game now
// and then taken while the other waits for a lock, as when both act at the same moment.
//
// Each input byte is one step: bit 0 the game, bits 1 to 3 the step, bit 4 set to take the
// next byte's step (of the other game) during this step's wait for its lock. Checked after
// every step against a model: a saved game is continued at most once, and C finds exactly
// the save the model holds; a save that writes over another game's save made since this one
// began names it, and no other save says so; every result, entered at once or left pending,
// is in the table exactly once (the table holds the five best), and nothing stays pending
// once entered.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "store/hall_of_fame.h"
#include "store/record_file.h"
#include "store/saved_game.h"
#include "support/fakes.h"

namespace {

using namespace vondalix;

class MapPendingResults final : public PendingResults {
 public:
  std::vector<PendingResult> List() override {
    std::vector<PendingResult> all;
    for (const auto& [key, record] : waiting) all.push_back({key, record});
    return all;
  }
  void Remove(const std::vector<std::string>& keys) override {
    for (const std::string& key : keys) waiting.erase(key);
  }
  std::optional<std::string> OwnKey() override { return std::nullopt; }
  std::map<std::string, Bytes> waiting;
};

struct Game {
  testing::Rig rig;
  Bytes before;  // the saved-game file when it began
};

enum class Step { Start, Save, Continue, Enter, EnterWithPending, LeavePending, EnterPending };
constexpr int kSteps = 7;

struct World {
  testing::MemoryFileSystem files;
  MapPendingResults pending;
  Game games[2];
  int serial = 0;
  // The model.
  std::optional<std::string> saved;  // whose save the file holds
  std::map<std::string, int> continued;
  std::vector<int> enteredRounds;  // every result that must be in the table
  std::map<std::string, int> pendingRounds;

  static GameSession SaveOf(const std::string& name) {
    GameSession session;
    session.round = 2;
    session.bank = 10;
    session.ante = 1;
    session.playerCount = 2;
    session.Seat(1) = {name, 5};
    session.Seat(2) = {"Bob", 5};
    return session;
  }

  void EnterAllPending() {
    for (const auto& [key, round] : pendingRounds) enteredRounds.push_back(round);
    pendingRounds.clear();
  }

  // Runs `step` of game `which`; `during` runs while it waits for its first lock, if it takes
  // one (and right after a step that takes none).
  void Run(int which, Step step, const std::function<void()>& during) {
    Game& game = games[which];
    Console& console = game.rig.console;
    const int n = ++serial;
    const std::string name = "S" + std::to_string(n);
    const int round = 10 + n;
    files.whileWaitingForLock = during;
    switch (step) {
      case Step::Start:
        game.before = SavedGameNow(files);
        break;
      case Step::Save: {
        // What the file holds once the lock is granted, after the other game's step.
        std::optional<std::string> found;
        Bytes foundBytes;
        bool locked = false;
        files.whileWaitingForLock = [&] {
          if (during) during();
          found = saved;
          foundBytes = SavedGameNow(files);
          locked = true;
        };
        game.rig.keys.Type("y");
        const std::optional<std::string> note =
            OfferSaveOnQuit(console, files, 4, SaveOf(name), game.before);
        FUZZ_CHECK(locked, "a save took no lock");
        const bool replacedAnother = found && !foundBytes.empty() && foundBytes != game.before;
        FUZZ_CHECK(note.has_value() == replacedAnother,
                   "a save's note does not match whether it replaced another game's save");
        if (note) {
          FUZZ_CHECK(*note == ReplacedSaveNote(SavedSeats(foundBytes)),
                     "the note names the wrong game");
        }
        saved = name;
        game.before = SavedGameNow(files);
        break;
      }
      case Step::Continue: {
        GameSession loaded;
        const ContinueOutcome outcome = ContinueSavedGame(console, files, 4, loaded);
        FUZZ_CHECK(!files.whileWaitingForLock, "a continue took no lock");
        if (outcome == ContinueOutcome::Loaded) {
          FUZZ_CHECK(saved && loaded.Seat(1).name == *saved, "C found a save the model lacks");
          FUZZ_CHECK(++continued[*saved] == 1, "a save was continued twice");
          saved.reset();
        } else {
          FUZZ_CHECK(!saved, "C found no save where there is one");
        }
        game.before = {};
        break;
      }
      case Step::Enter:
      case Step::EnterWithPending:
        ShowHallOfFame(console, files, 4, name, round, 2,
                       step == Step::EnterWithPending ? &pending : nullptr);
        FUZZ_CHECK(!files.whileWaitingForLock, "a table update took no lock");
        enteredRounds.push_back(round);
        if (step == Step::EnterWithPending) EnterAllPending();
        break;
      case Step::LeavePending:
        pending.waiting["pending-" + std::to_string(n)] = EncodeFameRecord(name, round, 3);
        pendingRounds["pending-" + std::to_string(n)] = round;
        break;
      case Step::EnterPending:
        FUZZ_CHECK(EnterPendingResults(console, files, pending).ok, "pending results not saved");
        FUZZ_CHECK(!files.whileWaitingForLock, "pending results were entered without a lock");
        EnterAllPending();
        break;
    }
    if (files.whileWaitingForLock) std::exchange(files.whileWaitingForLock, nullptr)();
  }
};

void CheckTable(World& world) {
  const ReadResult table = world.files.Read(kHallOfFameFile);
  std::vector<int> rounds;
  for (std::size_t at = 0; at + fame_record::kLength <= table.bytes.size();
       at += fame_record::kLength) {
    rounds.push_back(GetInt16(table.bytes, at + fame_record::kRoundOffset));
  }
  std::vector<int> best = world.enteredRounds;
  std::sort(best.begin(), best.end());
  if (best.size() > kFameTableSize) best.resize(kFameTableSize);
  FUZZ_CHECK(rounds == best, "the table is not the five best of the results entered, once each");
  FUZZ_CHECK(world.pending.waiting.size() == world.pendingRounds.size(),
             "a result stayed pending once entered, or went missing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64) return 0;  // the steps of a few games are enough
  World world;
  world.files.files["kwcolor.rdb"] = {4, 0};
  for (std::size_t i = 0; i < size; ++i) {
    const int which = data[i] & 1;
    const auto step = static_cast<Step>(((data[i] >> 1) & 7) % kSteps);
    std::function<void()> during;
    if ((data[i] & 0x10) != 0 && i + 1 < size) {
      const std::uint8_t next = data[++i];
      const auto otherStep = static_cast<Step>(((next >> 1) & 7) % kSteps);
      during = [&world, which, otherStep] { world.Run(1 - which, otherStep, nullptr); };
    }
    world.Run(which, step, during);
    CheckTable(world);
  }
  return 0;
}
