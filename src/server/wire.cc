/*
 * Turns table events into the JSON texts sent to the page and parses the one kind of message taken
 * back. Small messages are built as Boost.JSON values, whose serializer also escapes quotes and
 * control characters. The two cell messages are appended piece by piece and share the helpers for
 * numbers, attributes and the closing cursor. No state is kept between calls.
 */
#include "server/wire.h"

#include <boost/json.hpp>
#include <charconv>

#include "common/cp437.h"
#include "common/key_decoder.h"
#include "common/palette.h"

namespace vondalix::server {
namespace json = boost::json;
namespace {

// Splits back only while fg stays below 32: colour 14 on background 1 gives 14 + 32 = 46, and 46 %
// 32 and 46 / 32 recover both.
int Attribute(const Cell& cell) { return cell.fg + 32 * cell.bg; }

}  // namespace

std::string HelloMessage() {
  json::array glyphs;
  // An int counter: an 8-bit one would wrap from 255 to 0 and never end the loop.
  for (int byte = 0; byte < 256; ++byte)
    glyphs.push_back(static_cast<std::uint32_t>(Cp437Glyph(static_cast<std::uint8_t>(byte))));
  json::array colours;
  for (std::uint32_t rgb : kVgaColours) colours.push_back(rgb);
  return json::serialize(json::object{
      {"t", "hello"}, {"glyphs", glyphs}, {"colours", colours}, {"noForm", kNoCp437FormScan}});
}

std::string JoinedMessage(Place place, int seat) {
  const char* name = place == Place::Host ? "host" : place == Place::Seat ? "seat" : "watcher";
  return json::serialize(json::object{{"t", "joined"}, {"place", name}, {"seat", seat}});
}

namespace {

// The grid's messages are the largest and the most frequent: written straight into their text,
// without a JSON tree whose many small allocations a table's thread would make and free at once.
void AppendNumber(std::string& text, std::uint64_t value) {
  // The largest 64-bit value has 20 digits, so the conversion cannot run out of room. It writes no
  // terminator, hence the append up to `end`.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  text.append(digits, end);
}

// Closes the cells array its caller left open, then the whole object, so it must be the last
// append. Row and column must not be negative: the unsigned cast would make them huge.
void AppendCursor(std::string& text, int row, int column, bool visible) {
  text += "],\"cursor\":[";
  AppendNumber(text, static_cast<std::uint64_t>(row));
  text += ',';
  AppendNumber(text, static_cast<std::uint64_t>(column));
  text += visible ? ",true]}" : ",false]}";
}

}  // namespace

std::string GridMessage(const Screen& screen, std::uint64_t version) {
  std::string text = "{\"t\":\"grid\",\"v\":";
  // Room for two three-digit numbers and two commas per cell; an estimate that saves regrowth, not
  // a limit.
  text.reserve(screen.cells.size() * 8 + 64);
  AppendNumber(text, version);
  text += ",\"cells\":[";
  bool first = true;
  // A cell's place in the list is its index, so none may be skipped or reordered.
  for (const Cell& cell : screen.cells) {
    if (!first) text += ',';
    first = false;
    AppendNumber(text, cell.ch);
    text += ',';
    AppendNumber(text, static_cast<std::uint64_t>(Attribute(cell)));
  }
  AppendCursor(text, screen.cursorRow, screen.cursorColumn, screen.cursorVisible);
  return text;
}

std::string ChangeMessage(const GridChange& change) {
  std::string text = "{\"t\":\"change\",\"v\":";
  text.reserve(change.cells.size() * 12 + 64);
  AppendNumber(text, change.version);
  text += ",\"cells\":[";
  bool first = true;
  // Index 81 holding character 65 with attribute 46 becomes 81,65,46.
  for (const CellChange& at : change.cells) {
    if (!first) text += ',';
    first = false;
    AppendNumber(text, static_cast<std::uint64_t>(at.index));
    text += ',';
    AppendNumber(text, at.cell.ch);
    text += ',';
    AppendNumber(text, static_cast<std::uint64_t>(Attribute(at.cell)));
  }
  AppendCursor(text, change.cursorRow, change.cursorColumn, change.cursorVisible);
  return text;
}

std::string ToneMessage(const ToneEvent& tone) {
  return json::serialize(json::object{{"t", "tone"},
                                      {"f", tone.frequency},
                                      {"delay", tone.delay},
                                      {"duration", tone.duration},
                                      {"beep", tone.kind == ToneKind::Beep}});
}

std::string StatusMessage(const std::string& text) {
  return json::serialize(json::object{{"t", "status"}, {"text", text}});
}

std::string LineMessage(const NarrationLine& line) {
  const char* kind = line.kind == LineKind::Said    ? "said"
                     : line.kind == LineKind::Asked ? "asked"
                                                    : "answered";
  return json::serialize(json::object{{"t", "line"}, {"kind", kind}, {"text", line.text}});
}

std::string LinksMessage(const std::vector<Link>& links) {
  json::array list;
  for (const Link& link : links) {
    list.push_back(json::object{
        {"label", link.label}, {"token", link.token}, {"code", link.code}, {"note", link.note}});
  }
  return json::serialize(json::object{{"t", "links"}, {"links", list}});
}

std::string EndMessage(Ending ending, const std::string& text) {
  return json::serialize(json::object{
      {"t", "end"}, {"why", ending == Ending::TakenOver ? "taken" : "ended"}, {"text", text}});
}

std::string ErrorMessage(const std::string& text) {
  return json::serialize(json::object{{"t", "error"}, {"text", text}});
}

KeyMessage ParseKeyMessage(std::string_view text) {
  const auto none = [] {
    return KeyMessage{std::nullopt, "not a key: the table takes only {\"t\":\"key\",\"k\":N}"};
  };
  boost::system::error_code error;
  // With an error code passed, malformed text is reported through it rather than thrown.
  const json::value value = json::parse(text, error);
  if (error || !value.is_object()) return none();
  const json::object& object = value.get_object();
  const json::value* type = object.if_contains("t");
  const json::value* code = object.if_contains("k");
  // The size test refuses extra fields, and the null tests must come before the dereferences. 65.0
  // parses as a double and is refused.
  if (object.size() != 2 || type == nullptr || code == nullptr || !type->is_string() ||
      type->get_string() != "key" || !code->is_int64()) {
    return none();
  }
  const std::int64_t k = code->get_int64();
  // Must precede the narrowing casts, which drop higher bits: 65601 would otherwise pass as 65.
  // With zero refused too, at least one byte is nonzero.
  if (k <= 0 || k > 0xFFFF) return none();
  const auto low = static_cast<std::uint8_t>(k & 0xFF);
  const auto scan = static_cast<std::uint8_t>(k >> 8);
  // One character, or an extended key: never both.
  if (low != 0 && scan != 0) return none();
  // 65 gives Char(65); 18432 is 72 * 256, so its low byte is 0 and it gives Extended(72).
  return {low != 0 ? Key::Char(low) : Key::Extended(scan), ""};
}

}  // namespace vondalix::server
