/*
 * Checks that known errno values give fixed English text and that an unknown one still shows its
 * number.
 */
#include "posix/error_text.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace vondalix {
namespace {

TEST(ErrorTextTest, KnownErrorsReadInEnglishAndUnknownOnesByNumber) {
  EXPECT_EQ(ErrorText(ENOENT), "No such file or directory");
  EXPECT_EQ(ErrorText(ENOSPC), "No space left on device");
  EXPECT_NE(ErrorText(98765).find("98765"), std::string::npos);
}

}  // namespace
}  // namespace vondalix
