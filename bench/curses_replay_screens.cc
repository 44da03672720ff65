// Plain ncurses drawing a given sequence of screens, every cell of each with mvadd_wch (the
// wide-character mvaddch) and one refresh per screen, leaving the difference to ncurses: the
// yardstick for the bytes the game writes to the terminal (see terminal_bytes). Waits for a
// key after the last screen.

#include <curses.h>

#include <clocale>
#include <cstdio>
#include <map>
#include <utility>

#include "screen_file.h"

using namespace vondalix::bench;

namespace {

// The terminal's colour for a DOS colour: DOS counts blue as 1, the terminal red.
short TerminalColour(int dos) {
  static constexpr short kBase[] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};
  if (dos < 0) return -1;
  return static_cast<short>(kBase[dos % 8] + (dos >= 8 ? 8 : 0));
}

short PairOf(const ScreenCell& cell, std::map<std::pair<int, int>, short>& pairs) {
  const auto key = std::make_pair(cell.fg, cell.bg);
  if (const auto found = pairs.find(key); found != pairs.end()) return found->second;
  const auto pair = static_cast<short>(pairs.size() + 1);
  init_pair(pair, TerminalColour(cell.fg), TerminalColour(cell.bg));
  pairs.emplace(key, pair);
  return pair;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) return 1;
  const std::vector<ScreenShot> shots = ReadScreens(file);
  (void)std::fclose(file);  // read only: nothing is lost

  // NOLINTNEXTLINE(concurrency-mt-unsafe): the program has one thread.
  (void)std::setlocale(LC_ALL, "");
  initscr();
  cbreak();
  noecho();
  start_color();
  use_default_colors();
  std::map<std::pair<int, int>, short> pairs;
  for (const ScreenShot& shot : shots) {
    for (int row = 0; row < kScreenRows; ++row) {
      for (int col = 0; col < kScreenCols; ++col) {
        const ScreenCell& cell = shot.cells[row][col];
        const wchar_t text[] = {static_cast<wchar_t>(cell.ch), L'\0'};
        cchar_t drawn;
        setcchar(&drawn, text, A_NORMAL, PairOf(cell, pairs), nullptr);
        mvadd_wch(row, col, &drawn);
      }
    }
    move(shot.cursorRow - 1, shot.cursorCol - 1);
    curs_set(shot.cursorVisible);
    refresh();
  }
  getch();
  endwin();
  return 0;
}
