#include "store/display_setting.h"

namespace vondalix {

std::int16_t LoadHighlightColour(Console&, FileSystem&) { return 15; }

}  // namespace vondalix
