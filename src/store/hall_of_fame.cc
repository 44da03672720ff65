#include "store/hall_of_fame.h"

namespace vondalix {

void ShowHallOfFame(Console&, FileSystem&, std::int16_t, std::string_view, int, int) {}

}  // namespace vondalix
