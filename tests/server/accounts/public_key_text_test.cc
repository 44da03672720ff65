/*
 * Checks the reading and writing of public keys as one line of text: type, base64 blob and
 * comment. Line builds such lines with filler for the key, so a type and a blob that disagree can
 * be made at will. One test reads good lines and writes them back; the other feeds lines that must
 * be refused with an error, and one whose comment must be cleaned.
 */
#include "server/accounts/public_key_text.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include <string>

namespace vondalix::server::testing {
namespace {

// A key line of `type` whose blob names `blobType`, with a key of `size` bytes.
std::string Line(const std::string& type, const std::string& blobType, std::size_t size,
                 const std::string& comment) {
  std::string blob;
  // The length goes first as four bytes, highest first: ssh-rsa gives 0, 0, 0, 7.
  for (int shift = 24; shift >= 0; shift -= 8)
    blob += static_cast<char>((blobType.size() >> shift) & 0xFF);
  blob += blobType + std::string(size, 'k');
  // The size includes the closing zero, which the resize below cuts off. A 32-byte ssh-ed25519 key
  // makes a blob of 4 + 11 + 32 = 47 bytes, so 64 characters and the zero.
  std::string text(sodium_base64_ENCODED_LEN(blob.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(blob.data()),
                    blob.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.find('\0'));
  return type + " " + text + (comment.empty() ? "" : " " + comment);
}

TEST(PublicKeyTextTest, AKeyLineIsReadAndWrittenAgainAsItWas) {
  // sodium_init gives 1 when it has already run, so only a negative value is a failure.
  ASSERT_GE(sodium_init(), 0);
  for (const char* type : {"ssh-ed25519", "ecdsa-sha2-nistp256", "ecdsa-sha2-nistp384",
                           "ecdsa-sha2-nistp521", "ssh-rsa"}) {
    SCOPED_TRACE(type);
    const std::string line = Line(type, type, 40, "ann@laptop");
    std::string error;
    // The line end is added here only, and must not turn up in the comment or in the line written
    // back.
    const std::optional<PublicKey> key = ParsePublicKeyLine(line + "\r\n", error);
    ASSERT_TRUE(key) << error;
    EXPECT_EQ(key->type, type);
    EXPECT_EQ(KeyTypeOfBlob(key->blob), type);
    EXPECT_EQ(key->comment, "ann@laptop");
    EXPECT_EQ(PublicKeyLine(*key), line);
  }
}

TEST(PublicKeyTextTest, WhatIsNoKeyIsRefusedAndACommentKeptPrintable) {
  ASSERT_GE(sodium_init(), 0);
  struct Case {
    const char* name;
    std::string line;
  };
  // AAA= is sound base64 but holds two bytes, fewer than the four of the length.
  const Case refused[] = {
      {"an unknown type", Line("ssh-dss", "ssh-dss", 40, "")},
      {"a blob of another type", Line("ssh-ed25519", "ssh-rsa", 40, "")},
      {"no blob", "ssh-ed25519"},
      {"not base64", "ssh-ed25519 AAAA$$$$"},
      {"a blob too large", Line("ssh-rsa", "ssh-rsa", 4000, "")},
      {"a blob too short to name a type", "ssh-ed25519 AAA="},
      {"options before the type", "no-pty " + Line("ssh-ed25519", "ssh-ed25519", 32, "")},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(ParsePublicKeyLine(c.line, error));
    EXPECT_FALSE(error.empty());
  }
  std::string error;
  const std::optional<PublicKey> key = ParsePublicKeyLine(
      Line("ssh-ed25519", "ssh-ed25519", 32, "a\x1b[2Jb " + std::string(100, 'c')), error);
  ASSERT_TRUE(key) << error;
  // The comment had 7 + 100 characters and is cut to 64, not refused; its escape byte becomes a
  // question mark.
  EXPECT_EQ(key->comment.size(), 64u);
  EXPECT_EQ(key->comment.substr(0, 8), "a?[2Jb c");
}

}  // namespace
}  // namespace vondalix::server::testing
