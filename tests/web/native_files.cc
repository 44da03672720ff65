// The terminal build's side of the browser tests: reads the game's files with the terminal
// build's own loaders, and writes files as the terminal build writes them.
//   native_files read FOLDER   prints the display setting, the saved game and the table
//   native_files fame FOLDER NAME ROUND PLAYERS...   enters results into FOLDER/kwfame.rdb
//   native_files save FOLDER ROUND BANK ANTE NAME MONEY...   saves a game in FOLDER/display.rdb
//   native_files create FOLDER FILE   opens FILE as a record file does: created empty if missing

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/game_session.h"
#include "posix/posix_file_system.h"
#include "store/hall_of_fame.h"
#include "store/record_file.h"
#include "store/saved_game.h"

namespace {

using namespace vondalix;

int Written(const IoStatus& written) {
  if (!written.ok) (void)std::fprintf(stderr, "native_files: %s\n", written.error.c_str());
  return written.ok ? 0 : 1;
}

int Read(PosixFileSystem& files) {
  if (ReadResult colour = files.Read("kwcolor.rdb"); colour.exists)
    std::printf("highlight %d\n", GetInt16(colour.bytes, 0));
  if (ReadResult saved = files.Read(kSavedGameFile); saved.exists) {
    GameSession session;
    if (!DecodeSavedGame(saved.bytes, session)) {
      std::printf("saved game unreadable\n");
    } else {
      std::printf("saved round %d bank %ld ante %ld seats %d%s\n", session.round,
                  static_cast<long>(session.bank), static_cast<long>(session.ante),
                  session.playerCount, session.kind == GameKind::VersusComputer ? " computer" : "");
      for (int seat = 1; seat <= session.playerCount; ++seat)
        std::printf("seat %s %ld\n", session.Seat(seat).name.c_str(),
                    static_cast<long>(session.Seat(seat).money));
    }
  }
  if (ReadResult fame = files.Read(kHallOfFameFile); fame.exists) {
    for (std::size_t at = 0; at + fame_record::kLength <= fame.bytes.size();
         at += fame_record::kLength) {
      const Bytes record(fame.bytes.begin() + static_cast<long>(at),
                         fame.bytes.begin() + static_cast<long>(at + fame_record::kLength));
      std::printf(
          "fame %s %d %d\n",
          TrimTrailingBlanks(GetText(record, fame_record::kNameOffset, fame_record::kNameWidth))
              .c_str(),
          GetInt16(record, fame_record::kRoundOffset),
          GetInt16(record, fame_record::kPlayerCountOffset));
    }
  }
  return 0;
}

int Fame(PosixFileSystem& files, int argc, char** argv) {
  ReadResult table = files.Read(kHallOfFameFile);
  Bytes bytes = table.bytes;
  for (int i = 0; i + 2 < argc; i += 3)
    bytes = TableWithResult(bytes, argv[i], std::atoi(argv[i + 1]), std::atoi(argv[i + 2]));
  return Written(files.Replace(kHallOfFameFile, bytes));
}

int Save(PosixFileSystem& files, int argc, char** argv) {
  GameSession session;
  session.round = std::atoi(argv[0]);
  session.bank = std::atoi(argv[1]);
  session.ante = std::atoi(argv[2]);
  for (int i = 3; i + 1 < argc; i += 2) {
    Player& seat = session.Seat(++session.playerCount);
    seat.name = argv[i];
    seat.money = std::atoi(argv[i + 1]);
  }
  return Written(files.Replace(kSavedGameFile, EncodeSavedGame(session)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    (void)std::fprintf(stderr, "usage: native_files read|fame|save|create FOLDER ...\n");
    return 2;
  }
  PosixFileSystem files(argv[2]);
  const std::string command = argv[1];
  if (command == "read") return Read(files);
  if (command == "fame") return Fame(files, argc - 3, argv + 3);
  if (command == "save" && argc >= 10) return Save(files, argc - 3, argv + 3);
  if (command == "create" && argc == 4) return Written(files.CreateIfMissing(argv[3]));
  (void)std::fprintf(stderr, "native_files: no command %s\n", argv[1]);
  return 2;
}
