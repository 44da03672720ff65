#include "ui/line_input.h"

namespace vondalix {

std::string LineText(std::string_view line) { return std::string(line); }
double LineNumber(std::string_view) { return 0; }

}  // namespace vondalix
