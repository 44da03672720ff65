// The smallest ncursesw program that echoes keys where the game echoes the first seat's name,
// a letter written and a backspace erasing it: the yardstick for key-to-echo time (see
// echo_latency). Enter ends it.

#include <curses.h>

#include <clocale>

int main() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): the program has one thread.
  (void)std::setlocale(LC_ALL, "");
  initscr();
  cbreak();
  noecho();
  mvaddstr(15, 0, "Name of Player #  1 ? ");
  refresh();
  for (;;) {
    const int key = getch();
    if (key == '\r' || key == '\n' || key == ERR) break;
    if (key == 127 || key == 8 || key == KEY_BACKSPACE) {
      int row = 0;
      int col = 0;
      getyx(stdscr, row, col);
      if (col > 22) mvaddch(row, col - 1, ' ');
      move(row, col > 22 ? col - 1 : col);
    } else {
      addch(static_cast<chtype>(key));
    }
    refresh();
  }
  endwin();
  return 0;
}
