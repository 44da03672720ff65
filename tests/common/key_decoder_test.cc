/*
 * Feeds raw terminal bytes to a KeyDecoder and compares the keys it returns with the expected
 * ones, both as short text. A table of byte strings covers the known forms, and each row runs
 * twice, in one read and one byte per read, because a terminal may split its output anywhere. The
 * remaining tests call the decoder directly to check what it carries from call to call: bytes held
 * back as pending, the flush that settles them, and the redraw request, which is taken apart from
 * the keys. The last one sends random bytes from a fixed seed and requires that Enter still gets
 * through.
 */
#include "common/key_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vondalix {
namespace {

using namespace keys;

// Short builders for the tables below. The parameter is a byte, so code page 437 values above 127,
// such as 0xC9 for a box corner, fit without a sign problem.
Key C(std::uint8_t code) { return Key::Char(code); }
Key X(std::uint8_t scan) { return Key::Extended(scan); }

// Keys as text, so that a failure shows which: "c97" for 'a', "x72" for Up.
std::string Show(const std::vector<Key>& keys) {
  // No keys give an empty text, so a row that expects nothing passes only if the decoder returned
  // nothing.
  std::string text;
  for (const Key& key : keys) {
    if (!text.empty()) text += ' ';
    // The prefix keeps the two kinds apart even when the numbers agree: Alt-X is "x45", while a
    // typed '-' is "c45". std::to_string takes the byte as an int, so it prints digits and not a
    // character.
    text += key.IsExtended() ? "x" + std::to_string(key.scan) : "c" + std::to_string(key.code);
  }
  return text;
}

// Everything the bytes give, the pending tail included (as after the Esc timeout).
std::vector<Key> DecodeWhole(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<Key> keys = decoder.Feed(bytes);
  // The flush has to follow Feed: what is still held came after the keys already returned, so its
  // keys belong at the end.
  for (const Key& key : decoder.FlushPending()) keys.push_back(key);
  return keys;
}

// One decoder serves the whole string, since its state has to survive from one byte to the next.
// The flush waits until the last byte; flushing after each one would turn the first byte of
// "\x1b[A" into an Esc key.
std::vector<Key> DecodeByteByByte(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  // Each view has an explicit length of 1, so a NUL byte is passed on like any other instead of
  // ending the text.
  for (char c : bytes)
    for (const Key& key : decoder.Feed(std::string_view(&c, 1))) keys.push_back(key);
  for (const Key& key : decoder.FlushPending()) keys.push_back(key);
  return keys;
}

struct Case {
  const char* what;
  // A std::string and not a C string, because the NUL row needs a zero byte inside it. A plain
  // literal would be cut at its first zero, hence the count and character form used there.
  std::string bytes;
  // The keys in order, including those that appear only at the flush. Empty means that the bytes
  // must vanish without a key.
  std::vector<Key> keys;
};

const std::vector<Case>& Cases() {
  // A hex escape in a literal swallows every hex digit after it, so Alt-1 is written as two
  // literals: "\x1b1" would be a single escape. A new row whose next character is 0 to 9 or a to f
  // needs the same split. Modifiers are expected to fold into the plain key: in "\x1b[24;5~" the
  // 24 selects F12 and the 5 changes nothing, so the result equals that of "\x1b[24~".
  static const std::vector<Case> cases = {
      {"letter", "a", {C('a')}},
      {"capital and sign", "Z~ ", {C('Z'), C('~'), C(' ')}},
      {"carriage return", "\r", {C(kEnter)}},
      {"line feed", "\n", {C(kEnter)}},
      {"keypad Enter", "\x1bOM", {C(kEnter)}},
      {"delete byte", "\x7f", {C(kBackspace)}},
      {"backspace byte", "\x08", {C(kBackspace)}},
      {"tab", "\t", {C(kTab)}},
      {"lone Esc", "\x1b", {C(kEscape)}},
      {"Esc twice", "\x1b\x1b", {C(kEscape), C(kEscape)}},
      {"Esc before Enter", "\x1b\r", {C(kEscape), C(kEnter)}},
      {"Ctrl-A", "\x01", {C(1)}},
      {"Ctrl-Z byte", "\x1a", {C(26)}},
      {"NUL", std::string(1, '\0'), {X(3)}},
      {"Up", "\x1b[A", {X(kUp)}},
      {"Down", "\x1b[B", {X(kDown)}},
      {"Right", "\x1b[C", {X(kRight)}},
      {"Left", "\x1b[D", {X(kLeft)}},
      {"Up, application mode", "\x1bOA", {X(kUp)}},
      {"Down, application mode", "\x1bOB", {X(kDown)}},
      {"Right, application mode", "\x1bOC", {X(kRight)}},
      {"Left, application mode", "\x1bOD", {X(kLeft)}},
      {"Ctrl-Up", "\x1b[1;5A", {X(kUp)}},
      {"Shift-Left", "\x1b[1;2D", {X(kLeft)}},
      {"rxvt Shift-Up", "\x1b[a", {X(kUp)}},
      {"rxvt Ctrl-Down", "\x1bOb", {X(kDown)}},
      {"Home CSI H", "\x1b[H", {X(kHome)}},
      {"Home SS3 H", "\x1bOH", {X(kHome)}},
      {"Home 1~", "\x1b[1~", {X(kHome)}},
      {"Home 7~", "\x1b[7~", {X(kHome)}},
      {"End CSI F", "\x1b[F", {X(kEnd)}},
      {"End SS3 F", "\x1bOF", {X(kEnd)}},
      {"End 4~", "\x1b[4~", {X(kEnd)}},
      {"End 8~", "\x1b[8~", {X(kEnd)}},
      {"Insert", "\x1b[2~", {X(kInsert)}},
      {"Delete", "\x1b[3~", {X(kDelete)}},
      {"Page Up", "\x1b[5~", {X(kPageUp)}},
      {"Page Down", "\x1b[6~", {X(kPageDown)}},
      {"Ctrl-Page Up", "\x1b[5;5~", {X(kPageUp)}},
      {"rxvt Ctrl-Insert", "\x1b[2^", {X(kInsert)}},
      {"rxvt Shift-Delete", "\x1b[3$", {X(kDelete)}},
      {"F1 SS3", "\x1bOP", {X(59)}},
      {"F2 SS3", "\x1bOQ", {X(60)}},
      {"F3 SS3", "\x1bOR", {X(61)}},
      {"F4 SS3", "\x1bOS", {X(62)}},
      {"Shift-F1", "\x1b[1;2P", {X(59)}},
      {"F1 11~", "\x1b[11~", {X(59)}},
      {"F2 12~", "\x1b[12~", {X(60)}},
      {"F3 13~", "\x1b[13~", {X(61)}},
      {"F4 14~", "\x1b[14~", {X(62)}},
      {"F5 15~", "\x1b[15~", {X(63)}},
      {"F6", "\x1b[17~", {X(64)}},
      {"F7", "\x1b[18~", {X(65)}},
      {"F8", "\x1b[19~", {X(66)}},
      {"F9", "\x1b[20~", {X(67)}},
      {"F10", "\x1b[21~", {X(68)}},
      {"F11", "\x1b[23~", {X(kF11)}},
      {"F12", "\x1b[24~", {X(kF12)}},
      {"Ctrl-F12", "\x1b[24;5~", {X(kF12)}},
      {"Linux F1", "\x1b[[A", {X(59)}},
      {"Linux F2", "\x1b[[B", {X(60)}},
      {"Linux F3", "\x1b[[C", {X(61)}},
      {"Linux F4", "\x1b[[D", {X(62)}},
      {"Linux F5", "\x1b[[E", {X(63)}},
      {"keypad digits, application mode", "\x1bOp\x1bOy", {C('0'), C('9')}},
      {"keypad plus, application mode", "\x1bOk", {C('+')}},
      {"Shift-Tab", "\x1b[Z", {X(15)}},
      {"Alt-X", "\x1bx", {X(45)}},
      {"Alt-1",
       "\x1b"
       "1",
       {X(120)}},
      {"ESC O alone is Alt-O", "\x1bO", {X(24)}},
      {"keys around a sequence", "a\x1b[Ab", {C('a'), X(kUp), C('b')}},
      {"e acute", "\xc3\xa9", {C(0x82)}},
      {"Greek beta as sharp s", "\xce\xb2", {C(0xE1)}},
      {"box corner typed", "\xe2\x95\x94", {C(0xC9)}},
      {"no-break space", "\xc2\xa0", {C(0xFF)}},
      {"a umlaut keeps its form", "\xc3\xa4", {C(0x84)}},
      // Characters without a code page 437 form are keys all the same. xterm's 8-bit meta
      // sends Alt+c, Alt+p, Alt+u and Alt+x as these Latin-1 characters.
      {"Alt+c as a tilde", "\xc3\xa3", {X(kNoCp437FormScan)}},
      {"Alt+p as eth", "\xc3\xb0", {X(kNoCp437FormScan)}},
      {"Alt+u as o tilde", "\xc3\xb5", {X(kNoCp437FormScan)}},
      {"Alt+x as o slash", "\xc3\xb8", {X(kNoCp437FormScan)}},
      {"L stroke", "\xc5\x81", {X(kNoCp437FormScan)}},
      {"euro sign", "x\xe2\x82\xacy", {C('x'), X(kNoCp437FormScan), C('y')}},
      {"unassigned code point", "\xcd\xb8", {X(kNoCp437FormScan)}},
      {"emoji", "\xf0\x9f\x8e\xb2!", {X(kNoCp437FormScan), C('!')}},
      // The same meta keys without UTF-8: the raw Latin-1 byte, cut off by the next key.
      {"raw Alt+c then a key", "\xe3q", {X(kNoCp437FormScan), C('q')}},
      {"raw Alt+c alone", "\xe3", {X(kNoCp437FormScan)}},
      {"raw Alt+0", "\xb0", {X(kNoCp437FormScan)}},
      {"raw y diaeresis", "\xff", {X(kNoCp437FormScan)}},
      {"stray continuation byte", "\x80q", {X(kNoCp437FormScan), C('q')}},
      {"cut-off character", "\xc3q", {X(kNoCp437FormScan), C('q')}},
      // Malformed forms count once.
      {"overlong slash", "\xc0\xaf/", {X(kNoCp437FormScan), C('/')}},
      {"encoded surrogate", "\xed\xa0\x80z", {X(kNoCp437FormScan), C('z')}},
      {"beyond U+10FFFF", "\xf5\x80\x80\x80z", {X(kNoCp437FormScan), C('z')}},
      {"unknown CSI", "\x1b[99~x", {C('x')}},
      {"private report", "\x1b[?1;2c", {}},
      {"mouse report", "\x1b[<0;10;5M", {}},
      {"paste markers", "\x1b[200~hi\x1b[201~", {C('h'), C('i')}},
      {"unknown SS3", "\x1bOz", {}},
      {"Alt with a sign", "\x1b.", {}},
      {"Enter inside a sequence", "\x1b[1\r", {C(kEnter)}},
      {"Esc cuts a sequence", "\x1b[1\x1b[B", {X(kDown)}},
      {"over-long sequence", "\x1b[" + std::string(100, '1') + "Ax", {C('x')}},
      {"unfinished sequence dropped", "\x1b[1;", {}},
      // Alt with a blank or a sign is no key at all: not Esc, which would leave a game.
      {"Alt+Space", "\x1b ", {}},
      {"Alt+tilde", "\x1b~", {}},
      // Esc before a control key or Backspace: both keys, none lost.
      {"Esc before Backspace", "\x1b\x7f", {C(kEscape), C(kBackspace)}},
      {"Esc before Ctrl-H", "\x1b\x08", {C(kEscape), C(kBackspace)}},
      {"Backspace cuts a sequence", "\x1b[1\x7f", {C(kBackspace)}},
      {"Backspace cuts an SS3", "\x1bO\x7f", {C(kBackspace)}},
      // The keypad in application mode types its own characters, each one.
      {"keypad signs, application mode",
       "\x1bOj\x1bOk\x1bOl\x1bOm\x1bOn\x1bOo",
       {C('*'), C('+'), C(','), C('-'), C('.'), C('/')}},
      {"keypad digits 1 to 8, application mode",
       "\x1bOq\x1bOr\x1bOs\x1bOt\x1bOu\x1bOv\x1bOw\x1bOx",
       {C('1'), C('2'), C('3'), C('4'), C('5'), C('6'), C('7'), C('8')}},
      {"keypad Tab and equals, application mode", "\x1bOI\x1bOX", {C(kTab), C('=')}},
      {"SS3 below the keypad", "\x1bOi", {}},
      // What is no key gives none.
      {"Linux console, no F6", "\x1b[[F", {}},
      {"Linux console, a digit", "\x1b[[1x", {C('x')}},
      {"gaps between the numbered keys",
       "\x1b[9~\x1b[10~\x1b[16~\x1b[22~\x1b[25~\x1b[0~\x1b[~",
       {}},
      {"a number too large", "\x1b[1001~\x1b[100000000003~", {}},
      {"device attribute reports", "\x1b[>0;95;0c\x1b[=1c", {}},
      {"cut-off SS3 with a parameter", "\x1bO1", {}},
      {"a CSI letter without a key", "\x1b[G\x1b[e", {}},
  };
  return cases;
}

// For "\x1b[A" the second run makes three Feed calls, of which the first two can return nothing,
// and must still end with x72 alone. A decoder that guessed at the end of a read would pass the
// first check and fail the second.
TEST(KeyDecoderTest, DecodesEveryKnownFormWholeAndSplit) {
  for (const Case& c : Cases()) {
    // The byte strings are hard to read in a failure, so the row's description goes with it. The
    // checks do not abort, so one bad row does not hide the later ones.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Show(DecodeWhole(c.bytes)), Show(c.keys));
    EXPECT_EQ(Show(DecodeByteByByte(c.bytes)), Show(c.keys));
  }
}

// Esc is a key of its own and also the first byte of the longer sequences, so Feed cannot decide
// on it alone. It reports the byte as pending, and the caller's flush settles the question.
TEST(KeyDecoderTest, LoneEscapeWaitsForTheFlush) {
  KeyDecoder decoder;
  EXPECT_TRUE(decoder.Feed("\x1b").empty());
  EXPECT_TRUE(decoder.Pending());
  EXPECT_EQ(Show(decoder.FlushPending()), Show({C(kEscape)}));
  EXPECT_FALSE(decoder.Pending());
  // The flush uses up what it returns. Otherwise a second timeout would give a second Esc for one
  // key press.
  EXPECT_TRUE(decoder.FlushPending().empty());
}

TEST(KeyDecoderTest, SequenceSplitAcrossReadsNeedsNoFlush) {
  KeyDecoder decoder;
  EXPECT_TRUE(decoder.Feed("\x1b").empty());
  // The number is split between two reads: 2 here and 4 in the next. They must join to 24, which
  // is F12; 2 by itself would be Insert.
  EXPECT_TRUE(decoder.Feed("[2").empty());
  EXPECT_TRUE(decoder.Pending());
  // The q shows that the decoder is back to ordinary characters right after the closing '~'.
  EXPECT_EQ(Show(decoder.Feed("4~q")), Show({X(kF12), C('q')}));
  EXPECT_FALSE(decoder.Pending());
}

TEST(KeyDecoderTest, PartOfACharacterIsPendingUntilComplete) {
  KeyDecoder decoder;
  // 0xE2 opens a three-byte UTF-8 character, so after two bytes one is still due. 0x9D completes
  // U+255D, a double-line box corner, which is 0xBC in code page 437.
  EXPECT_TRUE(decoder.Feed("\xe2\x95").empty());
  EXPECT_TRUE(decoder.Pending());
  EXPECT_EQ(Show(decoder.Feed("\x9d")), Show({C(0xBC)}));
  // Cut off for good: a key without a form at the flush.
  EXPECT_TRUE(decoder.Feed("\xe2").empty());
  // Unlike an unfinished escape sequence, which the flush drops without a key, a cut-off character
  // still counts as one.
  EXPECT_EQ(Show(decoder.FlushPending()), Show({X(kNoCp437FormScan)}));
  // The flush must also forget the lead byte; if it stayed, the k would be taken as part of the
  // old character.
  EXPECT_EQ(Show(decoder.Feed("k")), Show({C('k')}));
}

TEST(KeyDecoderTest, PasteBurstArrivesWhole) {
  std::string burst;
  // The letters run from a to z and start over; the last index is 9999, and 9999 % 26 is 15, so
  // the burst ends in 'p'.
  for (int i = 0; i < 10'000; ++i) burst += static_cast<char>('a' + i % 26);
  KeyDecoder decoder;
  const std::vector<Key> keys = decoder.Feed(burst);
  // Must be an ASSERT: back() below is undefined on an empty vector. The equal count also shows
  // that a single Feed has no limit on its keys below 10,000.
  ASSERT_EQ(keys.size(), burst.size());
  EXPECT_EQ(keys.back(), C(static_cast<std::uint8_t>(burst.back())));
}

TEST(KeyDecoderTest, CtrlLIsARedrawAndNeverAKey) {
  // Not the table type above, as these rows must not go through the general test only: here the
  // decoder itself is needed afterwards to ask for the redraw, and DecodeWhole keeps its own
  // hidden.
  struct RedrawCase {
    const char* what;
    std::string bytes;
    std::vector<Key> keys;
  };
  // Ctrl-L gives no key but still ends whatever is open, as a control key does: a held Esc becomes
  // a key, an unfinished sequence is dropped, and a cut-off character counts as one key.
  const RedrawCase cases[] = {
      {"alone", "\x0c", {}},
      {"between keys", "r\x0cr", {C('r'), C('r')}},
      {"in a paste",
       "Ann\x0c\x0c\rBob",
       {C('A'), C('n'), C('n'), C(kEnter), C('B'), C('o'), C('b')}},
      {"after Esc", "\x1b\x0c", {C(kEscape)}},
      {"cutting off a sequence", "\x1b[1\x0cx", {C('x')}},
      {"cutting off a character", "\xc3\x0cq", {X(kNoCp437FormScan), C('q')}},
  };
  for (const RedrawCase& c : cases) {
    SCOPED_TRACE(c.what);
    KeyDecoder whole;
    std::vector<Key> keys = whole.Feed(c.bytes);
    for (const Key& key : whole.FlushPending()) keys.push_back(key);
    EXPECT_EQ(Show(keys), Show(c.keys));
    // Asked after the flush, so the request has to outlast it.
    EXPECT_TRUE(whole.TakeRedrawRequest());
    // Taking the request clears it. The paste row holds two Ctrl-L bytes in a row and still has
    // one request to take, so requests do not add up.
    EXPECT_FALSE(whole.TakeRedrawRequest()) << "taken once";
    EXPECT_EQ(Show(DecodeByteByByte(c.bytes)), Show(c.keys));
  }
  KeyDecoder decoder;
  // 0x01 is a control byte too, but it is an ordinary key, as the Ctrl-A row has it.
  decoder.Feed("abc\x01");
  EXPECT_FALSE(decoder.TakeRedrawRequest()) << "only Ctrl-L asks for one";
}

TEST(KeyDecoderTest, NoGarbageSwallowsTheEnterAfterIt) {
  // Whatever state random bytes leave the decoder in, Enter still comes through, and no
  // ordinary key it gives is NUL.
  std::mt19937 random(437);
  // The distribution is over int because the standard does not allow character types there; the
  // cast below brings the value back to a byte.
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 2000; ++round) {
    std::string garbage;
    // Lengths go from 1 to 12 and repeat: round 0 gives 1, round 11 gives 12, round 12 gives 1
    // again. Short strings often stop in the middle of a sequence or character, where Enter is
    // most at risk.
    const int length = 1 + round % 12;
    for (int i = 0; i < length; ++i) garbage += static_cast<char>(byte(random));
    SCOPED_TRACE(::testing::PrintToString(garbage));
    KeyDecoder decoder;
    // No flush follows, so Enter has to close any open state by itself and come out of this same
    // call.
    const std::vector<Key> keys = decoder.Feed(garbage + "\r");
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), C(kEnter));
    EXPECT_FALSE(decoder.Pending());
    // Random bytes include zeros; such a byte must come out as x3, as in the table, and not as a
    // character with code 0.
    for (const Key& key : keys) EXPECT_TRUE(key.IsExtended() ? key.scan != 0 : key.code != 0);
  }
}

}  // namespace
}  // namespace vondalix
