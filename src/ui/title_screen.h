#pragma once

#include "ui/console.h"

namespace vondalix {

// Draws the title on rows 1 to 11 of a cleared screen; leaves colour 3 on 0 and the cursor at
// row 12, column 1. Tells event::Title.
void ShowTitleScreen(Console& console);

}  // namespace vondalix
