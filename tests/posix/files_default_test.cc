/*
 * Checks which folder is the default for the game's files and when a folder counts as private. The
 * default is computed from strings passed in, so those tests leave the environment alone. The
 * privacy check looks at a real tree in a scratch directory, whose modes and links are changed
 * before each question. The last test reaches the same check through PrepareFilesFolder and shows
 * that it comes before any write.
 */
#include "posix/files_default.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <optional>
#include <string>
#include <vector>

#include "e2e/scratch_dir.h"
#include "posix/files_folder.h"
#include "support/memory_file_system.h"

namespace vondalix::testing {
namespace {

namespace fs = std::filesystem;

TEST(DefaultFilesFolderTest, TheCurrentDirectoryNeedsNoEnvironment) {
  const DefaultFolder folder =
      DefaultFilesFolder(FilesDefault::kCurrentDirectory, nullptr, nullptr);
  // No folder and no error together mean success here. A failure in the next test also has no
  // folder, so only the error tells the two apart.
  EXPECT_EQ(folder.folder, std::nullopt);
  EXPECT_EQ(folder.error, "");
}

// An absolute data home gets "/vondalix" added and wins; otherwise the home gets
// "/.local/share/vondalix". The home is judged only when it is needed, so "/data" passes with no
// home at all.
TEST(DefaultFilesFolderTest, TheDataHomeFromXdgDataHomeElseHome) {
  struct Case {
    const char* dataHome;
    const char* home;
    std::optional<std::string> folder;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {"/data", "/home/ann", "/data/vondalix", ""},
           {nullptr, "/home/ann", "/home/ann/.local/share/vondalix", ""},
           {"", "/home/ann", "/home/ann/.local/share/vondalix", ""},        // empty: ignored
           {"data", "/home/ann", "/home/ann/.local/share/vondalix", ""},    // relative: ignored
           {nullptr, "/home/ann/", "/home/ann/.local/share/vondalix", ""},  // one slash only
           {nullptr, "/", "/.local/share/vondalix", ""},
           {"/data", nullptr, "/data/vondalix", ""},  // HOME not needed
           {nullptr, nullptr, std::nullopt,
            "HOME is not set: name the files' directory with --dir"},
           {"rel", "", std::nullopt, "HOME is not set: name the files' directory with --dir"},
           {nullptr, "ann", std::nullopt,
            "HOME is not an absolute path: name the files' directory with --dir"},
       }) {
    SCOPED_TRACE(std::string(c.dataHome ? c.dataHome : "(unset)") + " " +
                 (c.home ? c.home : "(unset)"));
    const DefaultFolder folder = DefaultFilesFolder(FilesDefault::kDataHome, c.dataHome, c.home);
    EXPECT_EQ(folder.folder, c.folder);
    EXPECT_EQ(folder.error, c.error);
    // Printed after "vondalix: " on a terminal of 80 columns.
    EXPECT_LE(folder.error.size() + 10, 79u);
  }
}

class CheckPrivateFolderTest : public ::testing::Test {
 protected:
  // A home of its own in the scratch folder, with the data home's folders, all 0700.
  void SetUp() override {
    fs::create_directories(home_ / ".local/share/vondalix");
    // The modes from create_directories depend on the umask: 002 would leave 0775, which is
    // group-writable and would fail the very first case.
    for (const fs::path& folder :
         {home_, home_ / ".local", home_ / ".local/share", home_ / ".local/share/vondalix"}) {
      fs::permissions(folder, fs::perms::owner_all);
    }
  }
  // The user can be passed in, so a test can ask on behalf of a uid that does not own the folder.
  IoStatus Check(const fs::path& folder, uid_t user = ::geteuid()) const {
    return CheckPrivateFolder(folder.string(), home_.string(), user);
  }
  fs::path Folder() const { return home_ / ".local/share/vondalix"; }

  // Must stay above home_, whose initialiser calls scratch_.path().
  e2e::ScratchDir scratch_;
  fs::path home_ = scratch_.path() / "home";
};

// Write permission for others is refused on the folder itself, on one above it and on the target
// of a link. A sticky folder above passes, since there others cannot rename or delete entries that
// are not theirs.
TEST_F(CheckPrivateFolderTest, OnlyTheUsersOwnFolderThatNoOneElseCanChangePasses) {
  const fs::path data = home_ / ".local/share";
  struct Case {
    const char* label;
    std::function<void(const fs::path&)> make;  // given the scratch folder
    std::string error;                          // what the error holds; empty: it passes
  };
  const Case cases[] = {
      {"the user's own, 0700", [](const fs::path&) {}, ""},
      {"group-writable",
       [this](const fs::path&) {
         // Adding group write to 0700 gives the 0720 quoted in the error.
         fs::permissions(Folder(), fs::perms::group_write, fs::perm_options::add);
       },
       "it is writable by others (mode 0720)"},
      {"world-writable", [this](const fs::path&) { fs::permissions(Folder(), fs::perms::all); },
       "it is writable by others (mode 0777)"},
      {"a folder above it world-writable",
       [data](const fs::path&) { fs::permissions(data, fs::perms::all); },
       " is writable by others (mode 0777)"},
      {"a folder above it world-writable and sticky",
       [data](const fs::path&) { fs::permissions(data, fs::perms::all | fs::perms::sticky_bit); },
       ""},
      {"a symlink to a world-writable folder",
       [this](const fs::path& scratch) {
         // Made beside the home, so the cleanup after the case leaves it; the other link case uses
         // a different name.
         fs::create_directory(scratch / "theirs");
         fs::permissions(scratch / "theirs", fs::perms::all);
         // The folder must go before a link can take its name, and remove works on it because it
         // is empty.
         fs::remove(Folder());
         fs::create_directory_symlink(scratch / "theirs", Folder());
       },
       "theirs, which is writable by others (mode 0777)"},
      {"a symlink to a private folder",
       [this](const fs::path& scratch) {
         fs::create_directory(scratch / "mine");
         fs::permissions(scratch / "mine", fs::perms::owner_all);
         fs::remove(Folder());
         fs::create_directory_symlink(scratch / "mine", Folder());
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // GoogleTest has already called this once before the body. Here it rebuilds the tree that the
    // previous case removed; in the first case it repeats work without harm.
    SetUp();
    c.make(scratch_.path());
    const IoStatus checked = Check(Folder());
    if (c.error.empty()) {
      EXPECT_TRUE(checked.ok) << checked.error;
    } else {
      EXPECT_FALSE(checked.ok);
      // Searched for as a part, because the message may also hold the scratch path.
      EXPECT_NE(checked.error.find(c.error), std::string::npos) << checked.error;
    }
    fs::remove_all(home_);
  }
}

// Ownership is the one thing a test cannot hand to another user without root's chown, so the
// folder is checked for a user who does not own it.
TEST_F(CheckPrivateFolderTest, AFolderOfAnotherUserFails) {
  // With an effective uid of 1000 the check runs for 1001, and the error names the owner, 1000.
  const IoStatus checked = Check(Folder(), ::geteuid() + 1);
  EXPECT_FALSE(checked.ok);
  EXPECT_EQ(checked.error, "it belongs to another user (uid " + std::to_string(::geteuid()) + ")");
}

TEST_F(CheckPrivateFolderTest, PrepareStopsBeforeWritingToAFolderThatIsNotPrivate) {
  fs::permissions(Folder(), fs::perms::all);
  // Checked before the probe's write, which would fail here.
  testing::MemoryFileSystem files;
  files.failWrites = true;
  const IoStatus ready = PrepareFilesFolder(Folder().string(), files, FolderAccess::kPrivate,
                                            FolderOwner{home_.string(), ::geteuid()});
  EXPECT_FALSE(ready.ok);
  EXPECT_NE(ready.error.find(Folder().string()), std::string::npos) << ready.error;
  // A failed write would be reported in other words, so this text shows which step came first.
  EXPECT_NE(ready.error.find("not private: it is writable by others"), std::string::npos)
      << ready.error;
}

}  // namespace
}  // namespace vondalix::testing
