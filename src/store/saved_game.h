#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "game/game_session.h"
#include "store/file_system.h"
#include "ui/console.h"

namespace vondalix {

inline constexpr char kSavedGameFile[] = "display.rdb";

// The one record of "display.rdb": 75 bytes, integers signed 16-bit little-endian.
namespace save_record {
inline constexpr std::size_t kLength = 75;
inline constexpr std::size_t kMarkerOffset = 0;  // the letter 'N'
inline constexpr std::uint8_t kMarker = 'N';
inline constexpr std::size_t kRoundOffset = 1;
inline constexpr std::size_t kBankOffset = 3;
inline constexpr std::size_t kAnteOffset = 5;
inline constexpr std::size_t kPlayerCountOffset = 7;
inline constexpr std::size_t kFirstSeatOffset = 9;
inline constexpr std::size_t kSeatLength = 11;  // a name of 9 bytes, then the money
inline constexpr std::size_t kNameWidth = 9;
inline constexpr std::size_t kMoneyInSeat = 9;
constexpr std::size_t NameOffset(int seat) { return kFirstSeatOffset + (seat - 1) * kSeatLength; }
constexpr std::size_t MoneyOffset(int seat) { return NameOffset(seat) + kMoneyInSeat; }
}  // namespace save_record

// The extension that follows the record when an amount does not fit in its 16 bits: a tag,
// the exact amounts of the bank, the ante and the six seats, signed 32-bit little-endian,
// then the CRC-32 of the record and the extension before it. Offsets are in the file.
namespace save_extension {
inline constexpr std::size_t kLength = 40;
inline constexpr std::size_t kTagOffset = save_record::kLength;
inline constexpr std::uint8_t kTag[4] = {'V', 'X', '3', '2'};
inline constexpr std::size_t kBankOffset = kTagOffset + 4;
inline constexpr std::size_t kAnteOffset = kBankOffset + 4;
inline constexpr std::size_t kFirstSeatOffset = kAnteOffset + 4;
constexpr std::size_t MoneyOffset(int seat) {
  return kFirstSeatOffset + static_cast<std::size_t>(seat - 1) * 4;
}
inline constexpr std::size_t kCrcOffset = MoneyOffset(kSeatCount + 1);
inline constexpr std::size_t kEnd = kCrcOffset + 4;
static_assert(kEnd == save_record::kLength + kLength);
}  // namespace save_extension

// The record of `session`: seats 3 to 6 without a name are written as 9 blanks and 0, and
// amounts beyond 16 bits are capped.
Bytes EncodeSaveRecord(const GameSession& session);

// Fills round, bank, ante, seats, `bankFixed` and `kind` from the record; seats from 3 on are
// read up to the first one whose name is all blanks. Everything else is left as it is.
void DecodeSaveRecord(const Bytes& record, GameSession& session);

// The whole saved-game file of `session`: the record, then the extension when an amount does
// not fit in the record.
Bytes EncodeSavedGame(const GameSession& session);

// Whether a loaded game is one that play could have saved, by this closed list of checks:
// - 2 to 6 seats;
// - the bank and every seat's money at least 0;
// - the bank and all the seats' money together at most kMostMoney, under which no sum the
//   rules form can overflow;
// - an ante of at least 1;
// - a round of at least 1.
// Every game that play saves passes it.
bool IsPlayableGame(const GameSession& session);

// Loads a saved-game file into `session`: false, with `session` untouched, when it cannot be
// loaded (shorter than a record, or a game that fails IsPlayableGame). The amounts come from
// the extension when its tag and CRC are right and each of the record's amounts is its amount
// capped; otherwise from the record alone. Amounts of a sound extension are taken as they are,
// never clamped, so that one beyond the bound fails the checks.
bool DecodeSavedGame(const Bytes& file, GameSession& session);

// How a save went: its status, and the seats of a saved game it wrote over that was not the
// one the file held when this game began (another game saved it meanwhile), as "Ann, Bob".
struct SaveResult {
  IoStatus status;
  std::optional<std::string> replacedSeats;
};

// The seats of a saved-game file, as "Ann, Bob and Cy"; empty when it holds no game.
std::string SavedSeats(const Bytes& file);

// Takes the saved game's lock, waiting for it in the console's wait. Saves and the loading of
// a save hold it, so that of two games one loads a save and the other finds none, and no save
// is made between another's read and write.
LockResult LockSavedGame(Console& console, FileSystem& files);

// Writes the saved game of `session`, replacing any earlier file whole and at once. A file
// that cannot be read (or is no regular file) is not written over. `before` is what the file
// held when this game began (nothing after a continue, which removed it). Call it under
// LockSavedGame's lock.
SaveResult SaveGame(FileSystem& files, const GameSession& session, const Bytes& before = {});

// What the saved-game file holds now: its bytes, or nothing when it is absent or unreadable.
Bytes SavedGameNow(FileSystem& files);

// The note told after the end for a save that replaced another game's save.
std::string ReplacedSaveNote(const std::string& seats);

// Asks "Save game (Y/N)?" and saves the game unless the answer is N or n. A save that fails
// says so on the message line and waits for a key; an earlier save then stays as it was.
// Returns the note to tell after the end, when the save replaced another game's save (see
// SaveGame's `before`).
std::optional<std::string> OfferSaveOnQuit(Console& console, FileSystem& files,
                                           std::int16_t highlightColour, const GameSession& session,
                                           const Bytes& before = {});

enum class ContinueOutcome { NoSavedGame, Unreadable, Loaded };

// Under the saved game's lock, loads the saved game into `session` and deletes its file; without
// one, clears the screen and redraws the title screen. A saved game that cannot be read is reported
// on the message line, with a wait for a key, and kept on disk; then the title is redrawn as
// without one. A file that cannot be deleted is reported on the message line, with a wait for a
// key, and the game is loaded all the same.
ContinueOutcome ContinueSavedGame(Console& console, FileSystem& files, std::int16_t highlightColour,
                                  GameSession& session);

}  // namespace vondalix
