// vondalix in a web page: the core on the page's screen, keys, sound and storage.

#include <emscripten.h>

#include <cstdint>
#include <string>

#include "common/cp437.h"
#include "common/key_decoder.h"
#include "common/palette.h"
#include "game/game_context.h"
#include "game/game_session.h"
#include "game/main_flow.h"
#include "ui/console.h"
#include "ui/narration.h"
#include "ui/random.h"
#include "ui/speaker.h"
#include "web/browser_host.h"

// clang-format off
EM_JS(void, VxProgramEnded, (), { VondalixPage.programEnded(); });
EM_JS(void, VxNotice, (const char* key, const char* text), {
  VondalixPage.notice(UTF8ToString(key), UTF8ToString(text));
});
// clang-format on

// The page builds its glyph and colour tables from these, the terminal's own tables.
extern "C" {
EMSCRIPTEN_KEEPALIVE std::uint32_t VondalixGlyph(int byte) {
  return static_cast<std::uint32_t>(vondalix::Cp437Glyph(static_cast<std::uint8_t>(byte)));
}
EMSCRIPTEN_KEEPALIVE std::uint32_t VondalixColour(int index) {
  return vondalix::kVgaColours[static_cast<std::size_t>(index) & 15u];
}
// The byte a typed character stands for, or -1 when code page 437 has none.
EMSCRIPTEN_KEEPALIVE int VondalixCp437(std::uint32_t character) {
  const auto byte = vondalix::UnicodeToCp437(static_cast<char32_t>(character));
  return byte && *byte != 0 ? *byte : -1;
}
// The key a typed character gives, as the terminal's decoder gives it: its code page 437
// byte, or the extended key of a character with no such form (any other key at a prompt,
// dropped from a name or an amount).
EMSCRIPTEN_KEEPALIVE int VondalixCharacterKey(std::uint32_t character) {
  const int byte = VondalixCp437(character);
  return byte >= 0 ? byte : vondalix::kNoCp437FormScan << 8;
}
}

int main() {
  using namespace vondalix;
  web::PageClock clock;
  web::PageKeys pageKeys;
  web::PageScreen screen;
  web::PageTones tones;
  web::PageStorage files;
  web::PageEndKeeper keeper;
  MixingRandom random;
  // The grid is drawn as ever; the narrator watches the console beside it and gives the
  // page's live region its lines.
  GameSession session;
  web::PageReader reader;
  Narrator narrator(session, reader);
  NarratedKeys keys(pageKeys, narrator, ReservedKeys{}, web::ReaderKeysOn);
  Console console{screen, keys, clock};
  const WatcherHandle narrating = console.Attach(narrator);
  Speaker speaker{clock, console, tones};
  GameContext context{console, speaker, random, clock, files};
  context.endKeeper = &keeper;
  context.pendingResults = &keeper;
  // The notice line says at once what the terminal says after the end.
  context.tellNote = [](const std::string& note) {
    VxNotice(("note " + note).c_str(), note.c_str());
  };
  // The page's files are replaced by Import: the notice line says so, off the grid.
  context.keptUnreadable = [](const std::string& name) {
    const std::string text =
        "Saved game cannot be read; it is kept as it is. Import a " + name + " to replace it.";
    VxNotice(("unreadable " + name).c_str(), text.c_str());
  };
  try {
    RunProgram(context, session);
  } catch (const ProgramEnd&) {
    // The page never ends a wait this way; nothing is left to save.
  }
  screen.Present(console.screen());
  narrator.Flush();
  VxProgramEnded();
  return 0;
}
