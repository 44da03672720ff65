#include "ui/title_screen.h"

namespace vondalix {

void ShowTitleScreen(Console&) {}

}  // namespace vondalix
