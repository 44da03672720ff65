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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes file(data, data + size);
  const int seats = GetInt16(file, save_record::kPlayerCountOffset);
  const bool loadable = size >= save_record::kLength && seats >= 2 && seats <= kSeatCount;

  GameSession loaded;
  FUZZ_CHECK(Decode(file, loaded) == loadable,
             "loaded unless shorter than a record or without 2 to 6 seats");
  if (!loadable) return 0;

  GameSession reloaded;
  FUZZ_CHECK(Decode(Encode(loaded), reloaded), "a saved game's own file does not load");
  FUZZ_CHECK(SameSavedGame(reloaded, loaded), "a loaded game saved again loads differently");
  return 0;
}
