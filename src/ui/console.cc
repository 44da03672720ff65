#include "ui/console.h"

namespace vondalix {

Console::Console(ScreenPresenter& presenter, KeySource& keys, Clock& clock)
    : presenter_(presenter), keys_(keys), clock_(clock) {}
void Console::ClearScreen() {}
void Console::MoveCursor(int, int) {}
void Console::SetColour(int, int, int) {}
void Console::PutText(std::string_view) {}
void Console::PutNumber(long) {}
void Console::NewLine() {}
void Console::TabTo(int) {}
bool Console::KeyWaiting() { return false; }
std::optional<Key> Console::ReadKey() { return std::nullopt; }
Key Console::WaitKey() { return *keys_.WaitKey(std::nullopt); }
std::optional<std::string> Console::ReadLine(std::optional<std::string_view>, EscapeMode) {
  return std::string();
}
std::string Console::ReadText(std::optional<std::string_view>) { return {}; }
double Console::ReadNumber(std::optional<std::string_view>) { return 0; }
void Console::WaitUntil(Micros) {}
void Console::PutChar(std::uint8_t) {}
void Console::ScrollUp() {}
void Console::Present() { presenter_.Present(screen_); }

}  // namespace vondalix
