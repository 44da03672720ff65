#include "ui/title_screen.h"

#include <array>
#include <string>
#include <string_view>

#include "ui/colours.h"

namespace vondalix {

namespace {

constexpr std::string_view kBannerFooter = "THE DICE GAME";  // columns 15 to 27
constexpr std::string_view kName = "Vondalix";
constexpr std::string_view kNoticeStart = "This game is intended";
constexpr std::string_view kNoticeEnd = " for ENTERTAINMENT PURPOSES ONLY";
constexpr char kShade = '\xB2';

// The banner on rows 1 to 7, columns 7 to 34: the name in letters five rows high, '#'
// standing for the shaded block, each letter written once more in its ordinary form below
// it. I and L are narrower, so that the eight letters fit 28 columns.
// clang-format off
constexpr std::array<std::string_view, 7> kBanner = {
    "      # # ### # # ##   #  #  # # #",
    "      # # # # ### # # # # #  # # #",
    "      # # # # ### # # ### #  #  #",
    "      # # # # # # # # # # #  # # #",
    "       #  ### # # ##  # # ## # # #",
    "",
    "       V   O   N   D   A  L  I  X",
};
// clang-format on

}  // namespace

void ShowTitleScreen(Console& console) {
  console.SetColour(kCyan);
  for (std::string_view row : kBanner) {
    std::string text(row);
    for (char& c : text)
      if (c == '#') c = kShade;
    console.PutText(text);
    console.NewLine();
  }
  console.NewLine();

  console.SetColour(kBrightWhite);
  console.PutText(std::string(14, ' ') + std::string(kBannerFooter));
  console.NewLine();

  console.MoveCursor(3, 45);
  console.PutText(kName);
  console.NewLine();

  console.SetColour(kCyan);
  console.MoveCursor(11, 10);
  console.PutText(kNoticeStart);
  console.PutText(kNoticeEnd);
  console.NewLine();
  console.Tell(
      event::Title{std::string(kName), std::string(kNoticeStart) + std::string(kNoticeEnd)});
}

}  // namespace vondalix
