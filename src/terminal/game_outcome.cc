/*
 * Separates running a game from reporting how it came out: RunCatching turns whatever the game
 * throws into a GameOutcome, and FinishGame later prints that outcome and turns it into an exit
 * status or a signal.
 */
#include "terminal/game_outcome.h"

#include <cstdio>
#include <exception>

#include "terminal/signals.h"

namespace vondalix {
namespace {

constexpr int kInternalError = 70;

}  // namespace

GameOutcome RunCatching(const std::function<void()>& game) {
  GameOutcome outcome;
  try {
    game();
  } catch (const ProgramEnd& ended) {
    outcome.end = ended;
  } catch (const std::exception& error) {
    outcome.failure = error.what();
  } catch (...) {
    outcome.failure = "unknown error";
  }
  return outcome;
}

std::string UnreadableSaveNote(const std::string& path) {
  return "the saved game " + path + " cannot be read; delete it to start afresh";
}

int FinishGame(const GameOutcome& outcome, const std::vector<std::string>& notices) {
  for (const std::string& notice : notices)
    (void)std::fprintf(stderr, "vondalix: %s\n", notice.c_str());
  if (outcome.failure) {
    (void)std::fprintf(stderr, "vondalix: internal error: %s\n", outcome.failure->c_str());
    return kInternalError;
  }
  if (!outcome.end) return 0;
  const ProgramEnd& end = *outcome.end;
  if (!end.note.empty()) (void)std::fprintf(stderr, "vondalix: %s\n", end.note.c_str());
  // The note is printed first, as nothing after a death by signal could be; a signal of 0 means
  // none, and the status is returned.
  if (end.signal != 0) DieBySignal(end.signal);
  return end.status;
}

}  // namespace vondalix
