#include "ui/message_line.h"

namespace vondalix {

void ClearMessageLine(Console&) {}
void ClearInputArea(Console&, int) {}

}  // namespace vondalix
