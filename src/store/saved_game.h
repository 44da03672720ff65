#pragma once

#include <cstdint>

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

// The record of `session`: seats 3 to 6 without a name are written as 9 blanks and 0.
Bytes EncodeSaveRecord(const GameSession& session);

// Fills round, bank, ante, seats, `bankFixed` and `kind` from the record; seats from 3 on are
// read up to the first one whose name is all blanks. Everything else is left as it is.
void DecodeSaveRecord(const Bytes& record, GameSession& session);

// Writes the record of `session` as the saved game, replacing any earlier one at once.
IoStatus SaveGame(FileSystem& files, const GameSession& session);

// Asks "Save game (Y/N)?" and saves the game unless the answer is N or n. A save that fails
// says so on the message line and waits for a key; an earlier save then stays as it was.
void OfferSaveOnQuit(Console& console, FileSystem& files, std::int16_t highlightColour,
                     const GameSession& session);

enum class ContinueOutcome { NoSavedGame, Loaded };

// Loads the saved game into `session` and deletes its file; without one, clears the screen and
// redraws the title screen. A saved game that cannot be read is reported on the message line
// and kept on disk, and counts as none.
ContinueOutcome ContinueSavedGame(Console& console, FileSystem& files, std::int16_t highlightColour,
                                  GameSession& session);

}  // namespace vondalix
