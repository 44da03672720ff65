/*
 * Runs LoadHighlightColour against an in-memory console, key script and file system. A stored
 * two-byte value is returned as it stands; without one, a question goes to row 16 and one key
 * answers it. Y gives 4 and N gives 27, and these two are written back, while the other keys tried
 * give 15 for this run and store nothing. Tests that walk a case table build a fresh Rig for each
 * case so that no file, key or screen state carries over; the others call Load repeatedly on the
 * fixture's rig, where the file left by one call decides what the next one does. Keys are scripted
 * before the call that takes them.
 */
#include "store/display_setting.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fakes.h"

namespace vondalix::testing {
namespace {

class DisplaySettingTest : public ::testing::Test {
 protected:
  // As the title screen leaves it.
  void SetUp() override { rig.console.SetColour(3, 0, 0); }

  // Stands for one start of the program: files and unused keys stay in the rig, so a second call
  // sees what the first one stored.
  std::int16_t Load() { return LoadHighlightColour(rig.console, rig.files); }

  Rig rig;
};

TEST_F(DisplaySettingTest, TheAnswerGivesTheColourAndYOrNIsStored) {
  struct Case {
    const char* label;
    Key key;
    std::int16_t colour;
    std::optional<Bytes> stored;  // nullopt: the file stays empty
  };
  // The stored form is 16 bits, low byte first: 27 is 0x1B, 0x00.
  const Case cases[] = {
      {"y", Key::Char('y'), 4, Bytes{0x04, 0x00}},
      {"Y", Key::Char('Y'), 4, Bytes{0x04, 0x00}},
      {"N", Key::Char('N'), 27, Bytes{0x1B, 0x00}},
      {"n", Key::Char('n'), 27, Bytes{0x1B, 0x00}},
      {"Enter", Key::Char(keys::kEnter), 15, std::nullopt},
      {"Esc", Key::Char(keys::kEscape), 15, std::nullopt},
      {"digit", Key::Char('4'), 15, std::nullopt},
      {"arrow", Key::Extended(keys::kUp), 15, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig fresh;
    fresh.console.SetColour(3, 0, 0);
    fresh.keys.Press(c.key);
    EXPECT_EQ(LoadHighlightColour(fresh.console, fresh.files), c.colour);
    // at() throws for a missing file, so the cases without a stored value also show that the load
    // leaves an empty file behind.
    EXPECT_EQ(fresh.files.files.at(kDisplaySettingFile), c.stored.value_or(Bytes{}));
  }
}

TEST_F(DisplaySettingTest, AsksOnTheMessageLineInTheCurrentColourThenClearsIt) {
  rig.keys.Press(Key::Char('y'));
  Load();
  // The reference still holds the question after Load has returned: the row is cleared on the
  // console's own screen, checked below, but that clearing has not been presented yet.
  const Screen& asked = rig.presenter.last;  // as shown while waiting for the key
  EXPECT_EQ(asked.Text(16, 1, 29), "Do you have a color monitor? ");
  EXPECT_EQ(asked.At(16, 1).fg, 3);
  EXPECT_EQ(rig.Text(16, 1, 79), std::string(79, ' '));
}

TEST_F(DisplaySettingTest, AnUnstoredAnswerAsksAgainAtTheNextStart) {
  // Enter stores nothing, so the next call finds an empty file and takes the N.
  rig.keys.Enter();
  EXPECT_EQ(Load(), 15);
  rig.keys.Type("N");
  EXPECT_EQ(Load(), 27);
  EXPECT_EQ(Load(), 27);  // no key left: it would throw if it asked
}

TEST_F(DisplaySettingTest, AStoredValueIsUsedAsItIsWithoutAQuestion) {
  struct Case {
    Bytes file;
    std::int16_t colour;
  };
  // No range check applies: 0xFF, 0xFF reads as -1 and 0x00, 0x10 as 0x1000, which is 4096. A
  // third byte is ignored.
  const Case cases[] = {
      {{0x1B, 0x00}, 27}, {{0x02, 0x00}, 2},    {{0x04, 0x00, 0x63}, 4},
      {{0xFF, 0xFF}, -1}, {{0x00, 0x10}, 4096},
  };
  for (const Case& c : cases) {
    Rig fresh;
    fresh.files.files[kDisplaySettingFile] = c.file;
    EXPECT_EQ(LoadHighlightColour(fresh.console, fresh.files), c.colour);
    EXPECT_EQ(fresh.Text(16), std::string(80, ' '));
    // The three-byte case shows that the file is not rewritten in a shorter form either.
    EXPECT_EQ(fresh.files.files[kDisplaySettingFile], c.file);
  }
}

TEST_F(DisplaySettingTest, AOneByteFileCountsAsEmpty) {
  // One byte is too short for the value, so the 4 it seems to hold is not used. The answer
  // replaces it rather than being appended: 0x04 becomes 0x1B, 0x00.
  rig.files.files[kDisplaySettingFile] = {0x04};
  rig.keys.Type("n");
  EXPECT_EQ(Load(), 27);
  EXPECT_EQ(rig.files.files[kDisplaySettingFile], (Bytes{0x1B, 0x00}));
}

TEST_F(DisplaySettingTest, AReadOnlyDirectoryAsksAtEveryStart) {
  rig.files.failWrites = true;
  // One key for each of the two loads; the empty script below proves that both asked.
  rig.keys.Type("yy");
  EXPECT_EQ(Load(), 4);
  EXPECT_EQ(Load(), 4);
  EXPECT_TRUE(rig.keys.script.empty());
  EXPECT_FALSE(rig.files.Exists(kDisplaySettingFile));
}

TEST_F(DisplaySettingTest, AFileThatCannotBeReadIsAskedAboutAndLeftAlone) {
  // The answer holds for the run; nothing is written and nothing is said about the file.
  for (const ReadFault& fault : kReadFaults) {
    SCOPED_TRACE(fault.label);
    Rig fresh;
    fresh.files.files[kDisplaySettingFile] = {0x02, 0x00};
    // The fault is set after the file has its contents, so there is a stored 2 that the load could
    // wrongly use or overwrite.
    fault.breakIt(fresh.files, kDisplaySettingFile);
    fresh.keys.Type("y");
    EXPECT_EQ(LoadHighlightColour(fresh.console, fresh.files), 4);
    EXPECT_EQ(fresh.presenter.last.Text(16, 1, 28), "Do you have a color monitor?");
    EXPECT_EQ(fresh.Text(16), std::string(80, ' '));
    EXPECT_EQ(fresh.files.files[kDisplaySettingFile], (Bytes{0x02, 0x00}));
    // Equal bytes alone would not rule out a rewrite with the same contents; the count does.
    EXPECT_EQ(fresh.files.replacements[kDisplaySettingFile], 0);
  }
}

// A Y or N that cannot be stored is told once, with its reason, for the host to print; the screen
// stays as it is without a failure.
TEST_F(DisplaySettingTest, AnAnswerThatCannotBeStoredIsToldWithItsReason) {
  struct Case {
    const char* label;
    void (*breakIt)(MemoryFileSystem&);
    const char* reason;
  };
  const Case cases[] = {
      {"read-only", [](MemoryFileSystem& f) { f.failWrites = true; }, "Permission denied"},
      {"disk full", [](MemoryFileSystem& f) { f.replaceError = "No space left on device"; },
       "No space left on device"},
      {"not a regular file", [](MemoryFileSystem& f) { f.notRegular.insert(kDisplaySettingFile); },
       "kwcolor.rdb is not a regular file"},
      {"unreadable", [](MemoryFileSystem& f) { f.unreadable.insert(kDisplaySettingFile); },
       "Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Rig fresh;
    c.breakIt(fresh.files);
    fresh.keys.Type("n");
    // Collecting the notes in a vector lets one comparison check both the wording and that there
    // was exactly one.
    std::vector<std::string> told;
    // The answer still sets the colour for this run, though it could not be stored.
    EXPECT_EQ(LoadHighlightColour(fresh.console, fresh.files,
                                  [&told](std::string note) { told.push_back(std::move(note)); }),
              27);
    EXPECT_EQ(told, std::vector<std::string>{
                        "the colour answer could not be stored, so the question comes again:\n  " +
                        std::string(c.reason)});
    EXPECT_EQ(fresh.Text(16), std::string(80, ' '));
  }

  // An answer that is stored, or one that is not to be, tells nothing.
  for (const char* key : {"y", "x"}) {
    Rig fresh;
    fresh.keys.Type(key);
    bool told = false;
    LoadHighlightColour(fresh.console, fresh.files, [&told](const std::string&) { told = true; });
    EXPECT_FALSE(told) << key;
  }
}

}  // namespace
}  // namespace vondalix::testing
