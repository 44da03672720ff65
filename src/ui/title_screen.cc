#include "ui/title_screen.h"

#include <array>
#include <string>
#include <string_view>

#include "ui/colours.h"

namespace vondalix {

namespace {

constexpr int kBannerWidth = 27;  // columns 7 to 33
constexpr std::string_view kBannerIndent = "      ";
constexpr std::string_view kSpacedTitle = "V O N D A L I X";
constexpr std::string_view kBannerFooter = "THE DICE GAME";  // columns 15 to 27
constexpr char kShade = '\xB2';

// The banner: a frame of shaded blocks, two wide at the sides, round the spaced title.
std::array<std::string, 7> BannerRows() {
  const std::string full(kBannerWidth, kShade);
  const std::string side(2, kShade);
  const std::string empty = side + std::string(kBannerWidth - 4, ' ') + side;
  const int inside = kBannerWidth - 4 - static_cast<int>(kSpacedTitle.size());
  const std::string title = side + std::string(inside / 2, ' ') + std::string(kSpacedTitle) +
                            std::string(inside - inside / 2, ' ') + side;
  return {full, empty, empty, title, empty, empty, full};
}

}  // namespace

void ShowTitleScreen(Console& console) {
  console.SetColour(kCyan);
  for (const std::string& row : BannerRows()) {
    console.PutText(std::string(kBannerIndent) + row);
    console.NewLine();
  }
  console.NewLine();

  console.SetColour(kBrightWhite);
  console.PutText(std::string(14, ' ') + std::string(kBannerFooter));
  console.NewLine();

  console.MoveCursor(3, 45);
  console.PutText("Vondalix");
  console.NewLine();

  console.SetColour(kCyan);
  console.MoveCursor(11, 10);
  console.PutText("This game is intended");
  console.PutText(" for ENTERTAINMENT PURPOSES ONLY");
  console.NewLine();
}

}  // namespace vondalix
