/*
 * Checks how the folder for the game's files is chosen and how it is made ready.
 * PrepareFilesFolder works on real folders in a scratch directory, while the file system passed to
 * it either writes to the disk or fails its writes, which shows whether the folder was probed. The
 * last tests read back the modes of folders that were made by the call or were there before it.
 */
#include "posix/files_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "e2e/scratch_dir.h"
#include "posix/posix_file_system.h"
#include "support/memory_file_system.h"

namespace vondalix::testing {
namespace {

namespace fs = std::filesystem;

TEST(ChosenFilesFolderTest, DirOverVariableOverTheCurrentFolder) {
  struct Case {
    std::optional<std::string> option;
    const char* variable;
    std::optional<std::string> chosen;
  };
  for (const Case& c : std::vector<Case>{
           {std::nullopt, nullptr, std::nullopt},
           {std::nullopt, "", std::nullopt},  // empty counts as unset
           {std::nullopt, "from-env", "from-env"},
           {"from-option", "from-env", "from-option"},
           {"from-option", "", "from-option"},
       }) {
    SCOPED_TRACE(c.variable == nullptr ? "unset" : c.variable);
    EXPECT_EQ(ChosenFilesFolder(c.option, c.variable), c.chosen);
  }
}

// The umask can only be read by setting it, so it is 0 for a moment and then put back. A file made
// by another thread in between would get no mask.
mode_t CurrentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// With kReadOnly the files go to a MemoryFileSystem whose writes fail. Folders are still made on
// the real disk, where the test looks for them.
enum class Disk { kReal, kReadOnly };

struct Case {
  const char* what;
  std::function<void(const fs::path& scratch)> arrange;
  std::string folder;  // under the scratch folder
  Disk disk;
  std::string error;  // "" when the folder is ready
};

class PrepareFilesFolderTest : public ::testing::Test {
 protected:
  // Must stay above scratch_, which is initialised from it.
  e2e::ScratchDir scratch;
  fs::path scratch_ = scratch.path();
};

// The temporary stream closes at the end of the statement, so the file is complete on return.
void MakeFile(const fs::path& path) { std::ofstream(path) << "x"; }

TEST_F(PrepareFilesFolderTest, CreatesAMissingFolderAndRefusesOneItCannotUse) {
  const std::vector<Case> cases = {
      {"an existing folder", [](const fs::path& s) { fs::create_directory(s / "games"); }, "games",
       Disk::kReal, ""},
      {"a missing folder with missing parents", [](const fs::path&) {}, "new/deeper/games",
       Disk::kReal, ""},
      {"a trailing slash", [](const fs::path&) {}, "slashed/", Disk::kReal, ""},
      {"a symlink to a folder",
       [](const fs::path& s) {
         fs::create_directory(s / "real");
         fs::create_directory_symlink(s / "real", s / "link");
       },
       "link", Disk::kReal, ""},
      {"a path through a symlink",
       [](const fs::path& s) {
         fs::create_directory(s / "real");
         // Here the new folder has to appear behind the link, as real/inside.
         fs::create_directory_symlink(s / "real", s / "link");
       },
       "link/inside", Disk::kReal, ""},
      {"a file", [](const fs::path& s) { MakeFile(s / "file"); }, "file", Disk::kReal,
       "it is not a directory"},
      {"a symlink to a file",
       [](const fs::path& s) {
         MakeFile(s / "file");
         fs::create_symlink(s / "file", s / "link");
       },
       "link", Disk::kReal, "it is not a directory"},
      {"a path through a file", [](const fs::path& s) { MakeFile(s / "file"); }, "file/games",
       Disk::kReal, "cannot create it: Not a directory"},
      {"a dangling symlink",
       [](const fs::path& s) { fs::create_directory_symlink(s / "gone", s / "link"); }, "link",
       Disk::kReal, "cannot create it: "},
      {"a folder where nothing can be written",
       [](const fs::path& s) { fs::create_directory(s / "games"); }, "games", Disk::kReadOnly,
       "cannot write there: "},
      // Made just now by this process, it is its own to write in: the disk is not asked.
      {"a folder made now is not probed", [](const fs::path&) {}, "new/games", Disk::kReadOnly, ""},
      {"a folder made now, with a trailing slash", [](const fs::path&) {}, "new/games/",
       Disk::kReadOnly, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases reuse names such as "games", "link" and "file", so each one starts from an empty
    // folder.
    fs::remove_all(scratch_);
    fs::create_directory(scratch_);
    c.arrange(scratch_);
    const std::string folder = (scratch_ / c.folder).string();
    std::unique_ptr<FileSystem> files;
    if (c.disk == Disk::kReal) {
      // Built before the folder exists in the cases where it is missing, so the constructor must
      // not depend on it.
      files = std::make_unique<PosixFileSystem>(folder);
    } else {
      auto memory = std::make_unique<MemoryFileSystem>();
      memory->failWrites = true;
      files = std::move(memory);
    }

    const IoStatus status = PrepareFilesFolder(folder, *files, FolderAccess::kShared);

    if (c.error.empty()) {
      ASSERT_TRUE(status.ok) << status.error;
      EXPECT_TRUE(fs::is_directory(folder));
      EXPECT_TRUE(fs::is_empty(folder)) << "the probe is left behind";
    } else {
      EXPECT_FALSE(status.ok);
      // The folder stands alone on its line, however long it is; the other lines fit.
      EXPECT_EQ(status.error.find("cannot keep the game's files in this directory:\n  " + folder +
                                  "\n  " + c.error),
                0u)
          << status.error;
      // Two newlines make three lines: what failed, the folder and the reason.
      EXPECT_EQ(std::count(status.error.begin(), status.error.end(), '\n'), 2) << status.error;
      // The difference counts the newline as well: a last line of 20 characters gives 21, and 31
      // with the prefix.
      EXPECT_LE(status.error.size() - status.error.rfind('\n') + std::strlen("vondalix: "), 79u)
          << status.error;
    }
  }
}

TEST_F(PrepareFilesFolderTest, MakesTheFoldersItCreatesWithTheModeOfItsAccess) {
  for (const auto& [access, mode] :
       {std::pair{FolderAccess::kShared, 0755}, std::pair{FolderAccess::kPrivate, 0700}}) {
    // Shown in decimal on a failure: 493 for 0755 and 448 for 0700.
    SCOPED_TRACE(mode);
    // Both folders must be made anew in each round, because an existing one keeps its mode.
    fs::remove_all(scratch_ / "new");
    const fs::path folder = scratch_ / "new" / "games";
    PosixFileSystem files(folder.string());
    ASSERT_TRUE(PrepareFilesFolder(folder.string(), files, access).ok);
    for (const fs::path& made : {scratch_ / "new", folder}) {
      struct stat info;
      ASSERT_EQ(::stat(made.c_str(), &info), 0);
      // The mask drops the file type and keeps the mode bits. Under a umask of 022 both modes stay
      // as asked; under 077 the 0755 becomes 0700.
      EXPECT_EQ(info.st_mode & 07777, static_cast<mode_t>(mode) & ~CurrentUmask()) << made;
    }
  }
}

TEST_F(PrepareFilesFolderTest, LeavesTheModeOfAnExistingFolder) {
  // The mode is set by chmod, as the one from create_directory depends on the umask.
  const fs::path folder = scratch_ / "games";
  fs::create_directory(folder);
  ::chmod(folder.c_str(), 0755);
  PosixFileSystem files(folder.string());
  // A folder made with kPrivate would get 0700, so finding 0755 afterwards shows that this one was
  // left as it was.
  ASSERT_TRUE(PrepareFilesFolder(folder.string(), files, FolderAccess::kPrivate).ok);
  struct stat info;
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0755u);
}

}  // namespace
}  // namespace vondalix::testing
