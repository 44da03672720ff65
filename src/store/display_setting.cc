#include "store/display_setting.h"

#include "store/record_file.h"
#include "ui/message_line.h"

namespace vondalix {

std::int16_t LoadHighlightColour(Console& console, FileSystem& files,
                                 const std::function<void(std::string)>& notStored) {
  RecordFile file(files, kDisplaySettingFile, kDisplaySettingRecordLength);
  // A file that cannot be opened reads as empty, so the game asks as on a first start.
  (void)file.Open();
  if (file.RecordCount() >= 1) return GetInt16(file.ReadRecord(1), kHighlightColourOffset);

  console.MoveCursor(kMessageRow, 1);
  constexpr char kQuestion[] = "Do you have a color monitor?";
  console.PutText(kQuestion);
  console.NewLine();
  console.Tell(event::Question{kQuestion});
  Key answer = console.WaitKey(PromptOwner::Host(Prompt::ColourMonitor));

  std::int16_t colour = kUnansweredHighlight;
  if (answer.IsLetter('N')) colour = kMonochromeHighlight;
  if (answer.IsLetter('Y')) colour = kColourMonitorHighlight;
  if (colour != kUnansweredHighlight) {
    Bytes record(kDisplaySettingRecordLength);
    PutInt16(record, kHighlightColourOffset, colour);
    file.WriteRecord(1, record);
    // Unwritten, the answer still holds for this run; the question simply comes again.
    if (IoStatus stored = file.Flush(); !stored.ok && notStored) {
      // The reason on a line of its own: it may quote a name.
      notStored("the colour answer could not be stored, so the question comes again:\n  " +
                stored.error);
    }
  }
  ClearMessageLine(console);
  return colour;
}

}  // namespace vondalix
