/*
 * Checks the SHA-1 and SHA-256 digests of files on disk and the comparison of a file with an
 * expected digest, which ignores letter case and says no to a file it can't read. Each test writes
 * its bytes into a temporary folder first, then has them hashed from there.
 */
#include "minecraft/file_digest.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/utf8_path.h"
#include "tests/support/temp_dir.h"

namespace zelvin::minecraft {
namespace {

class FileDigest : public ::testing::Test {
 protected:
  // The stream is a temporary that closes at the end of its statement, so the bytes are on disk
  // before the path is returned. An existing file is replaced, which lets the vectors reuse one
  // name.
  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path file = dir_.path() / platform::utf8_path(name);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return file;
  }
  testkit::TempDir dir_;
};

// Published test vectors; the long one spans many reads.
TEST_F(FileDigest, KnownVectors) {
  struct Case {
    std::string bytes;
    const char* sha1;
    const char* sha256;
  };
  const Case cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    // Traces the length, since the longest input would put a million characters in the message.
    SCOPED_TRACE(c.bytes.size());
    const std::filesystem::path file = write("données é.bin", c.bytes);
    Result<std::string> sha1 = file_digest(file, Digest::Sha1);
    Result<std::string> sha256 = file_digest(file, Digest::Sha256);
    ASSERT_TRUE(sha1.ok()) << sha1.error();
    ASSERT_TRUE(sha256.ok()) << sha256.error();
    EXPECT_EQ(*sha1, c.sha1);
    EXPECT_EQ(*sha256, c.sha256);
  }
}

TEST_F(FileDigest, MatchesInEitherCaseOnlyTheRightDigest) {
  const std::filesystem::path file = write("jar", "abc");
  EXPECT_TRUE(file_matches(file, Digest::Sha1, "A9993E364706816ABA3E25717850C26C9CD0D89D"));
  // This is the right SHA-1 of the content, asked for as SHA-256. The next one differs from it in
  // the last digit only, e for d.
  EXPECT_FALSE(file_matches(file, Digest::Sha256, "a9993e364706816aba3e25717850c26c9cd0d89d"));
  EXPECT_FALSE(file_matches(file, Digest::Sha1, "a9993e364706816aba3e25717850c26c9cd0d89e"));
  // An empty expected digest is a mismatch, not a check to be skipped.
  EXPECT_FALSE(file_matches(file, Digest::Sha1, ""));

  Result<std::string> missing = file_digest(dir_.path() / "absent", Digest::Sha256);
  ASSERT_FALSE(missing.ok());
  EXPECT_FALSE(missing.error().empty());
  // The digest given is that of empty input, so a missing file treated as an empty one would
  // wrongly match.
  EXPECT_FALSE(file_matches(dir_.path() / "absent", Digest::Sha256, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
}

}  // namespace
}  // namespace zelvin::minecraft
