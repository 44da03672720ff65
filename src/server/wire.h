#pragma once

// The messages of the page's WebSocket, as JSON texts. The server sends:
//   {"t":"hello","glyphs":[256 code points],"colours":[16 RGB],"noForm":scan}
//   {"t":"joined","place":"host"|"seat"|"watcher","seat":k}
//   {"t":"grid","v":version,"cells":[ch,attr,...2000 pairs],"cursor":[row,column,visible]}
//   {"t":"change","v":version,"cells":[index,ch,attr,...],"cursor":[row,column,visible]}
//     attr is the foreground (0-31) plus 32 times the background (0-7)
//   {"t":"tone","f":Hz,"delay":µs,"duration":µs,"beep":bool}
//   {"t":"status","text":...}  {"t":"line","kind":"said"|"asked"|"answered","text":...}
//   {"t":"links","links":[{"label","token","code","note"},...]}
//   {"t":"end","why":"taken"|"ended","text":...}  {"t":"error","text":...}
// Messages that queue up while a frame is being sent go out together as one frame, a JSON array
// of them in order. The server takes only {"t":"key","k":code + 256 * scan}, a key as the
// page's keyboard gives it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/participant.h"

namespace vondalix::server {

std::string HelloMessage();
std::string JoinedMessage(Place place, int seat);
std::string GridMessage(const Screen& screen, std::uint64_t version);
std::string ChangeMessage(const GridChange& change);
std::string ToneMessage(const ToneEvent& tone);
std::string StatusMessage(const std::string& text);
std::string LineMessage(const NarrationLine& line);
std::string LinksMessage(const std::vector<Link>& links);
std::string EndMessage(Ending ending, const std::string& text);
std::string ErrorMessage(const std::string& text);

// A message from the page: its key, or why it is none.
struct KeyMessage {
  std::optional<Key> key;
  std::string error;
};
KeyMessage ParseKeyMessage(std::string_view text);

}  // namespace vondalix::server
