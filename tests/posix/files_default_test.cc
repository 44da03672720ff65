#include "posix/files_default.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vondalix::testing {
namespace {

TEST(DefaultFilesFolderTest, TheCurrentDirectoryNeedsNoEnvironment) {
  const DefaultFolder folder =
      DefaultFilesFolder(FilesDefault::kCurrentDirectory, nullptr, nullptr);
  EXPECT_EQ(folder.folder, std::nullopt);
  EXPECT_EQ(folder.error, "");
}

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

}  // namespace
}  // namespace vondalix::testing
