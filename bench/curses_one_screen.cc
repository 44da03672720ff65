// The smallest ncursesw program that draws one screen like the game's title screen and waits
// for a key: the yardstick for the game's start-up time (see title_latency).

#include <curses.h>

#include <clocale>

int main() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): the program has one thread.
  (void)std::setlocale(LC_ALL, "");
  initscr();
  cbreak();
  noecho();
  curs_set(0);
  start_color();
  init_pair(1, COLOR_CYAN, COLOR_BLACK);
  init_pair(2, COLOR_WHITE, COLOR_BLACK);
  attron(COLOR_PAIR(1));
  for (int row = 0; row < 7; ++row) {
    const bool edge = row == 0 || row == 6;
    for (int col = 6; col < 33; ++col) {
      if (edge || col < 8 || col > 30) mvaddwstr(row, col, L"\u2593");
    }
  }
  mvaddstr(3, 12, "V O N D A L I X");
  mvaddstr(10, 9, "This game is intended for ENTERTAINMENT PURPOSES ONLY");
  mvaddstr(12, 24, "Press any key to continue");
  attroff(COLOR_PAIR(1));
  attron(COLOR_PAIR(2) | A_BOLD);
  mvaddstr(2, 44, "Vondalix");
  mvaddstr(8, 14, "THE DICE GAME");
  attroff(COLOR_PAIR(2) | A_BOLD);
  refresh();
  getch();
  endwin();
  return 0;
}
