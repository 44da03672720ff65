// The saved-game loader fed the bytes of "display.rdb".

#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "store/record_file.h"
#include "store/saved_game.h"
#include "support/fakes.h"

namespace {

using namespace vondalix;

// The saved game's file format under test: what a save writes, and the loading of a file
// (false when the file is not loaded).
Bytes Encode(const GameSession& session) { return EncodeSavedGame(session); }
bool Decode(const Bytes& file, GameSession& session) {
  testing::Rig rig;
  rig.files.files[kSavedGameFile] = file;
  rig.keys.Enter();  // the key that dismisses a notice about a file that cannot be read
  return ContinueSavedGame(rig.console, rig.files, 15, session) == ContinueOutcome::Loaded;
}

// The part of the game a saved game carries.
bool SameSavedGame(const GameSession& a, const GameSession& b) {
  bool same = a.kind == b.kind && a.bankFixed == b.bankFixed && a.playerCount == b.playerCount &&
              a.bank == b.bank && a.ante == b.ante && a.round == b.round;
  for (int seat = 1; seat <= kSeatCount; ++seat) {
    same =
        same && a.Seat(seat).name == b.Seat(seat).name && a.Seat(seat).money == b.Seat(seat).money;
  }
  return same;
}

// What a game may hold, worked out in 64 bits whatever the loader does.
bool HoldsAPlayableGame(const GameSession& session) {
  std::int64_t total = session.bank;
  bool negative = session.bank < 0;
  for (const Player& player : session.players) {
    total += player.money;
    negative = negative || player.money < 0;
  }
  return session.playerCount >= 2 && session.playerCount <= kSeatCount && !negative &&
         total <= kMostMoney && session.ante >= 1 && session.round >= 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes file(data, data + size);
  GameSession loaded;
  const bool wasLoaded = Decode(file, loaded);
  if (size == save_record::kLength) {
    // A record alone holds 16-bit amounts, which cannot pass the bound: it loads exactly when
    // its fields are those of a playable game.
    GameSession fields;
    DecodeSaveRecord(file, fields);
    FUZZ_CHECK(wasLoaded == HoldsAPlayableGame(fields), "a record's fields decide its loading");
  }
  if (!wasLoaded) return 0;
  FUZZ_CHECK(size >= save_record::kLength, "loaded from less than a record");
  FUZZ_CHECK(HoldsAPlayableGame(loaded), "loaded a game that play could not have saved");

  GameSession reloaded;
  FUZZ_CHECK(Decode(Encode(loaded), reloaded), "a saved game's own file does not load");
  FUZZ_CHECK(SameSavedGame(reloaded, loaded), "a loaded game saved again loads differently");
  return 0;
}
