/*
 * Checks which typed keys reach the game when several people share one table. Arrive takes a key
 * from a typist, BeginPrompt names the prompt and the typist who owns it, Next hands out the keys
 * that may answer, and TakeNotes tells the senders of dropped keys why. Keys may arrive before the
 * prompt they are meant for, so the order of Arrive and BeginPrompt is part of what is tested.
 * BeginPrompt also reports whether the console may keep keys it has already drawn.
 */
#include "server/key_router.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vondalix::server {
namespace {

constexpr Key kEsc = Key::Char(keys::kEscape);
constexpr Key kR = Key::Char('r');
// These typists carry the number of their seat; the host is kHostTypist, who also answers for seat
// 1 below.
constexpr Typist kSeat2 = 2;
constexpr Typist kSeat3 = 3;

// TypedAhead means that Arrive runs before BeginPrompt, so the key is judged only when the owner
// is known.
enum class When { AtThePrompt, TypedAhead };
enum class Fate { Taken, Dropped };

// At Roll and NewAnte the host's Esc is taken even when a seat owns the prompt, while the seat's
// own Esc is refused. At Name a seat's Esc is a key like others, and at DieChoice and Name the
// host's Esc is dropped. The note is compared only in the Dropped rows.
struct Case {
  const char* label;
  Prompt prompt;
  Typist owner;
  Typist sender;
  Key key;
  When when;
  Fate fate;
  const char* note;  // on the sender's status line when dropped
};

// One key, from one typist, at one prompt: typed while the prompt waits, or during the pause
// before it.
const Case kCases[] = {
    {"the owner's key", Prompt::Roll, kSeat2, kSeat2, kR, When::AtThePrompt, Fate::Taken, ""},
    {"the owner's key typed ahead", Prompt::Roll, kSeat2, kSeat2, kR, When::TypedAhead, Fate::Taken,
     ""},
    {"another seat's key", Prompt::Roll, kSeat2, kSeat3, kR, When::AtThePrompt, Fate::Dropped,
     kNotYourPrompt},
    {"another seat's key typed in the pause", Prompt::Roll, kSeat2, kSeat3, kR, When::TypedAhead,
     Fate::Dropped, kTypedAheadDropped},
    {"the host's key at a seat's roll", Prompt::Roll, kSeat2, kHostTypist, kR, When::AtThePrompt,
     Fate::Dropped, kNotYourPrompt},
    {"the host's Esc at a seat's roll", Prompt::Roll, kSeat2, kHostTypist, kEsc, When::AtThePrompt,
     Fate::Taken, ""},
    {"the host's Esc typed ahead of a seat's roll", Prompt::Roll, kSeat2, kHostTypist, kEsc,
     When::TypedAhead, Fate::Taken, ""},
    {"the host's Esc at its own roll", Prompt::Roll, kHostTypist, kHostTypist, kEsc,
     When::AtThePrompt, Fate::Taken, ""},
    {"a seat's Esc at its own roll", Prompt::Roll, kSeat2, kSeat2, kEsc, When::AtThePrompt,
     Fate::Dropped, kEscOnlyFromHost},
    {"a seat's Esc typed ahead of its roll", Prompt::Roll, kSeat2, kSeat2, kEsc, When::TypedAhead,
     Fate::Dropped, kEscOnlyFromHost},
    {"a seat's Esc at its new ante", Prompt::NewAnte, kSeat3, kSeat3, kEsc, When::AtThePrompt,
     Fate::Dropped, kEscOnlyFromHost},
    {"the host's Esc at a seat's new ante", Prompt::NewAnte, kSeat3, kHostTypist, kEsc,
     When::AtThePrompt, Fate::Taken, ""},
    {"the host's Esc at a seat's die choice", Prompt::DieChoice, kSeat2, kHostTypist, kEsc,
     When::AtThePrompt, Fate::Dropped, kNotYourPrompt},
    {"the host's Esc typed ahead of a seat's name", Prompt::Name, kSeat2, kHostTypist, kEsc,
     When::TypedAhead, Fate::Dropped, kTypedAheadDropped},
    {"a seat's Esc at its name (erases)", Prompt::Name, kSeat2, kSeat2, kEsc, When::AtThePrompt,
     Fate::Taken, ""},
    {"a seat's key at the host's menu", Prompt::Menu, kHostTypist, kSeat2, Key::Char('Q'),
     When::AtThePrompt, Fate::Dropped, kNotYourPrompt},
    {"a seat's key at its loan question", Prompt::Loan, kSeat3, kSeat3, Key::Char('y'),
     When::AtThePrompt, Fate::Taken, ""},
};

TEST(KeyRouterTest, EachKeyIsTakenOnlyFromWhoMayAnswerThePrompt) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    KeyRouter router;
    std::optional<std::string> refused;
    if (c.when == When::TypedAhead) refused = router.Arrive(c.sender, c.key);
    // The seat number stays 2 in each row, even where seat 3 or the host owns the prompt; the
    // expected fates follow c.owner.
    router.BeginPrompt(PromptOwner{c.prompt, 2}, c.owner);
    if (c.when == When::AtThePrompt) refused = router.Arrive(c.sender, c.key);
    const std::optional<Key> taken = router.Next();
    std::map<Typist, std::string> notes = router.TakeNotes();
    // A refusal can come at once as the result of Arrive or later through TakeNotes. Both go into
    // one map, so the checks need not know which way was used.
    if (refused) notes[c.sender] = *refused;
    if (c.fate == Fate::Taken) {
      EXPECT_EQ(taken, c.key);
      // A key that is taken must leave no note for anyone, not just none for its sender.
      EXPECT_TRUE(notes.empty());
    } else {
      EXPECT_EQ(taken, std::nullopt);
      // A missing note reads as an empty string here, so a key dropped without a word fails the
      // check.
      EXPECT_EQ(notes[c.sender], c.note);
    }
  }
}

// Bob types during Ann's pause; the next prompt is Cy's: Bob's keys are gone, and Cy's own
// answer it.
TEST(KeyRouterTest, AKeyTypedInOneSeatsPauseNeverAnswersAnothersPrompt) {
  KeyRouter router;
  router.BeginPrompt(PromptOwner::Seat(Prompt::DieChoice, 1), kHostTypist);
  router.Arrive(kHostTypist, Key::Char('1'));
  EXPECT_EQ(router.Next(), Key::Char('1'));
  router.EndPrompt();
  router.Arrive(kSeat2, Key::Char('2'));  // Bob, during Ann's pause
  router.Arrive(kSeat3, Key::Char('r'));  // Cy, ahead of his own roll
  // Dropped speaks of what the console drew for the host, the owner before, and not of the
  // router's own queue: Cy's 'r' is still there and comes out next.
  EXPECT_EQ(router.BeginPrompt(PromptOwner::Seat(Prompt::Roll, 3), kSeat3), TypeAhead::Dropped);
  EXPECT_EQ(router.Next(), Key::Char('r'));
  EXPECT_EQ(router.Next(), std::nullopt);
  // Only Bob is told; a note for Cy, whose key was used, would make the maps differ.
  EXPECT_EQ(router.TakeNotes(), (std::map<Typist, std::string>{{kSeat2, kTypedAheadDropped}}));
}

// The console keeps what it took of the owner's keys only while the prompts stay the owner's.
TEST(KeyRouterTest, TheConsolesTypeAheadIsKeptOnlyForTheSameOwner) {
  KeyRouter router;
  router.Arrive(kSeat2, Key::Char('r'));
  router.Arrive(kSeat2, Key::Char('1'));
  // No prompt came before this one, so there is no other owner whose keys the console could hold,
  // and the answer is Kept.
  EXPECT_EQ(router.BeginPrompt(PromptOwner::Seat(Prompt::Roll, 2), kSeat2), TypeAhead::Kept);
  EXPECT_EQ(router.Next(), Key::Char('r'));
  // One prompt lets the console draw more keys than it needs. The '1' has now left the router, so
  // only the result of BeginPrompt can tell the console whether to keep it.
  EXPECT_EQ(router.Next(), Key::Char('1'));  // the console holds it
  router.EndPrompt();
  // Going from Roll to DieChoice changes the prompt but not the owner, and the owner is what
  // counts.
  EXPECT_EQ(router.BeginPrompt(PromptOwner::Seat(Prompt::DieChoice, 2), kSeat2), TypeAhead::Kept);
  router.EndPrompt();  // answered from the console's type-ahead
  EXPECT_EQ(router.BeginPrompt(PromptOwner::Seat(Prompt::DieChoice, 2), kSeat2), TypeAhead::Kept);
  router.EndPrompt();
  // Now the owner changes from seat 2 to seat 3, and a key still held for seat 2 must not answer
  // seat 3's roll.
  EXPECT_EQ(router.BeginPrompt(PromptOwner::Seat(Prompt::Roll, 3), kSeat3), TypeAhead::Dropped);
}

// Keys come in the order they were typed, the host's Esc among the owner's.
TEST(KeyRouterTest, TheHostsEscComesInItsPlaceAmongTheOwnersKeys) {
  KeyRouter router;
  router.Arrive(kSeat2, Key::Char('a'));
  router.Arrive(kHostTypist, kEsc);
  router.Arrive(kSeat2, Key::Char('b'));
  // All three keys are already waiting when the prompt begins. Esc must neither jump ahead of 'a'
  // nor fall behind 'b', so the keys of both typists have to keep one common order.
  router.BeginPrompt(PromptOwner::Seat(Prompt::Roll, 2), kSeat2);
  std::vector<Key> order;
  while (std::optional<Key> key = router.Next()) order.push_back(*key);
  EXPECT_EQ(order, (std::vector<Key>{Key::Char('a'), kEsc, Key::Char('b')}));
}

}  // namespace
}  // namespace vondalix::server
