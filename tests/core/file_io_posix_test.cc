// The whole-file writer keeps what the file it replaces is: where a link points, its
// permission bits, a read-only file left alone; and its folder is flushed after the rename.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "tests/core/whole_file_writer_test.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/temp_dir.h"

namespace zelvin::core {
namespace {

unsigned mode_of(const fs::path& file) {
  struct stat info {};
  return ::lstat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

ino_t inode_of(const fs::path& file) {
  struct stat info {};
  return ::lstat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

std::string error_of(const Result<void>& written) { return written ? "ok" : written.error(); }

TEST(WholeFileWriterPosix, ALinkStaysALinkAndTheFileItPointsToGetsTheSave) {
  testkit::TempDir dir;
  const fs::path shared = dir.path() / "shared" / "ops.json";
  const fs::path server = dir.path() / "servers" / "Mc";
  write_bytes(shared, "[]");
  fs::create_directories(server);
  fs::create_symlink("../../shared/ops.json", server / "ops.json");      // relative
  fs::create_symlink(server / "ops.json", server / "ops-again.json");    // a link to the link
  fs::create_symlink("../../shared/later.txt", server / "later.txt");    // to a file not made yet

  ASSERT_TRUE(write_file_text(server / "ops.json", "[1]"));
  ASSERT_TRUE(write_file_text(server / "ops-again.json", "[1,2]"));
  ASSERT_TRUE(write_file_text(server / "later.txt", "x"));

  EXPECT_EQ(read_bytes(shared), "[1,2]");
  EXPECT_EQ(read_bytes(dir.path() / "shared" / "later.txt"), "x");
  EXPECT_EQ(fs::read_symlink(server / "ops.json"), "../../shared/ops.json");
  EXPECT_EQ(fs::read_symlink(server / "ops-again.json"), server / "ops.json");
  EXPECT_EQ(fs::read_symlink(server / "later.txt"), "../../shared/later.txt");
  // The new files were made beside the shared ones, and nothing is left of them.
  EXPECT_EQ(entries(server), "later.txt,ops-again.json,ops.json");
  EXPECT_EQ(entries(dir.path() / "shared"), "later.txt,ops.json");
}

TEST(WholeFileWriterPosix, PermissionBitsAreKeptAndANewFileGetsTheUsualOnes) {
  testkit::TempDir dir;
  // The usual umask, whatever the runner's: it would turn 0664 into 0644, and it gives a new
  // file 0644.
  const struct UmaskBack {
    mode_t mask;
    ~UmaskBack() { ::umask(mask); }
  } umask_back{::umask(022)};
  for (const unsigned mode : {0600u, 0755u, 0640u, 0664u, 0444u}) {
    const fs::path file = dir.path() / ("file-" + std::to_string(mode));
    write_bytes(file, "before");
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    if (::geteuid() != 0 && (mode & 0200) == 0) continue;  // only root writes a read-only file
    ASSERT_TRUE(write_file_text(file, "after")) << mode;
    EXPECT_EQ(read_bytes(file), "after");
    EXPECT_EQ(mode_of(file), mode) << std::oct << mode;
  }
  write_bytes(dir.path() / "made-by-the-test", "");
  ASSERT_TRUE(write_file_text(dir.path() / "new", "x"));
  EXPECT_EQ(mode_of(dir.path() / "new"), mode_of(dir.path() / "made-by-the-test"));
}

TEST(WholeFileWriterPosix, AReadOnlyFileIsNotReplacedAndAnswersTheErrorOfWritingIt) {
  testkit::TempDir dir;
  const fs::path file = dir.path() / "server.properties";
  write_bytes(file, "rcon.password=secret");
  ASSERT_EQ(::chmod(file.c_str(), 0400), 0);
  testkit::give_to_ordinary_user(dir.path());
  const std::optional<std::string> answer =
      testkit::run_as_ordinary_user([&] { return error_of(write_file_text(file, "rcon.password=")); });
  if (!answer) return;  // skipped, or failed with what the child printed
  EXPECT_EQ(*answer, errno_text(EACCES));
  EXPECT_EQ(read_bytes(file), "rcon.password=secret");
  EXPECT_EQ(mode_of(file), 0400u);
  EXPECT_EQ(entries(dir.path()), "server.properties");
}

TEST(WholeFileWriterPosix, InAFolderWhereNoFileCanBeMadeAWritableFileIsWrittenInPlace) {
  testkit::TempDir dir;
  const fs::path folder = dir.path() / "Mc";
  const fs::path file = folder / "server.properties";
  write_bytes(file, "motd=Avant");
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  testkit::give_to_ordinary_user(dir.path());
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  const ino_t inode = inode_of(file);
  const std::optional<std::string> answer = testkit::run_as_ordinary_user([&] {
    // Longer, then shorter: the file ends where the last text ends.
    std::string answers = error_of(write_file_text(file, "motd=Après\r\nlevel-seed=42"));
    answers += '|';
    answers += error_of(write_file_text(file, "motd=Après"));
    return answers + "|" + error_of(write_file_text(folder / "eula.txt", "x"));
  });
  ::chmod(folder.c_str(), 0755);
  if (!answer) return;  // skipped, or failed with what the child printed
  // A file that isn't there yet still can't be made.
  EXPECT_EQ(*answer, "ok|ok|" + errno_text(EACCES));
  EXPECT_EQ(read_bytes(file), "motd=Après");
  EXPECT_EQ(inode_of(file), inode);
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(entries(folder), "server.properties");
}

// The length the disk was asked room for, by the stand-in that finds it full.
long long room_asked = -1;

// A full disk as the C library meets it where the file system can't reserve room itself:
// it has written zeros up to the length asked, lengthening the file, when the disk is full.
int full_disk_after_zeros(int fd, long long size) {
  room_asked = size;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && size > info.st_size) {
    const std::string zeros(static_cast<std::size_t>(size - info.st_size), '\0');
    if (::pwrite(fd, zeros.data(), zeros.size(), info.st_size) != static_cast<ssize_t>(zeros.size())) return EIO;
  }
  return ENOSPC;
}

TEST(WholeFileWriterPosix, WrittenInPlaceOnAFullDiskTheFileStaysAsItWas) {
  testkit::TempDir dir;
  const fs::path folder = dir.path() / "Mc";
  const fs::path file = folder / "server.properties";
  const std::string before = "motd=Avant\r\nlevel-seed=42\r\nmax-players=20";
  const std::string after = "motd=Après\r\nlevel-seed=42\r\nmax-players=20\r\npvp=false";
  write_bytes(file, before);
  testkit::give_to_ordinary_user(dir.path());
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  const ino_t inode = inode_of(file);
  const SwappedCalls full_disk(platform::rewrite_calls(), {full_disk_after_zeros});
  const std::optional<std::string> answer = testkit::run_as_ordinary_user([&] {
    const std::string written = error_of(write_file_text(file, after));
    return written + "|" + std::to_string(room_asked);
  });
  ::chmod(folder.c_str(), 0755);
  if (!answer) return;  // skipped, or failed with what the child printed
  EXPECT_EQ(*answer, "No space left on device|" + std::to_string(after.size()));
  EXPECT_EQ(read_bytes(file), before);
  EXPECT_EQ(inode_of(file), inode);
  EXPECT_EQ(entries(folder), "server.properties");
}

// Room taken for a longer text leaves the file as it was until the text is written: a kill
// right after the reservation loses nothing and adds nothing.
TEST(WholeFileWriterPosix, TheRoomTakenForAnInPlaceWriteLeavesTheFileAsItWas) {
  testkit::TempDir dir;
  const fs::path file = dir.path() / "server.properties";
  const std::string before = "motd=Avant";
  write_bytes(file, before);
  {
    const int probe = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    const bool kept_length = ::fallocate(probe, FALLOC_FL_KEEP_SIZE, 0, 1) == 0 || errno != EOPNOTSUPP;
    ::close(probe);
    if (!kept_length) GTEST_SKIP() << "this file system reserves no room without lengthening the file";
  }
  std::FILE* out = platform::open_to_rewrite(file, 64);
  ASSERT_TRUE(out) << errno_text(errno);
  EXPECT_EQ(fs::file_size(file), before.size());
  EXPECT_EQ(read_bytes(file), before);
  EXPECT_EQ(std::fclose(out), 0);
  EXPECT_EQ(read_bytes(file), before);
}

// Writing a file clears its set-user-ID and set-group-ID bits: they are given once the text
// is in it. Root keeps them whatever it writes, so the writer runs as an ordinary user.
TEST(WholeFileWriterPosix, SetIdAndStickyBitsAreKept) {
  testkit::TempDir dir;
  const unsigned modes[] = {02755u, 04755u, 01755u, 06775u};
  for (const unsigned mode : modes) write_bytes(dir.path() / std::to_string(mode), "before");
  testkit::give_to_ordinary_user(dir.path());
  for (const unsigned mode : modes) ASSERT_EQ(::chmod((dir.path() / std::to_string(mode)).c_str(), mode), 0);
  const std::optional<std::string> answer = testkit::run_as_ordinary_user([&] {
    std::string answers;
    for (const unsigned mode : modes) answers += error_of(write_file_text(dir.path() / std::to_string(mode), "after")) + " ";
    return answers;
  });
  if (!answer) return;  // skipped, or failed with what the child printed
  EXPECT_EQ(*answer, "ok ok ok ok ");
  for (const unsigned mode : modes) {
    EXPECT_EQ(read_bytes(dir.path() / std::to_string(mode)), "after");
    EXPECT_EQ(mode_of(dir.path() / std::to_string(mode)), mode) << std::oct << mode;
  }
}

// Once renamed, the file holds the new text: a folder that may be written and entered but
// not read can't be opened to be flushed, and the save is done all the same. A flush that
// fails is still answered.
TEST(WholeFileWriterPosix, AReplacementDoneIsNotAnsweredAsAFailure) {
  testkit::TempDir dir;
  const fs::path folder = dir.path() / "Mc";
  const fs::path file = folder / "ops.json";
  write_bytes(file, "[]");
  testkit::give_to_ordinary_user(dir.path());
  ASSERT_EQ(::chmod(folder.c_str(), 0333), 0);
  const std::optional<std::string> answer =
      testkit::run_as_ordinary_user([&] { return error_of(write_file_text(file, "[1]")); });
  ::chmod(folder.c_str(), 0755);
  if (!answer) return;  // skipped, or failed with what the child printed
  EXPECT_EQ(*answer, "ok");
  EXPECT_EQ(read_bytes(file), "[1]");
  EXPECT_EQ(entries(folder), "ops.json");

  const RecordedCalls failing_flush({platform::replace_calls().rename, platform::replace_calls().open_folder, [](int) {
                                       errno = EIO;
                                       return -1;
                                     }});
  EXPECT_EQ(error_of(write_file_text(file, "[1,2]")), errno_text(EIO));
  EXPECT_EQ(read_bytes(file), "[1,2]");
}

TEST(WholeFileWriterPosix, TheFolderIsFlushedAfterTheRename) {
  testkit::TempDir dir;
  const fs::path file = dir.path() / "zelvin.json";
  write_bytes(file, "{}");
  const RecordedCalls recording({
      [](const char* from, const char* to) {
        calls_seen.push_back("rename " + fs::path(from).parent_path().string() + " -> " + to);
        return forward.rename(from, to);
      },
      [](const char* path) {
        calls_seen.push_back(std::string("open ") + path);
        return forward.open_folder(path);
      },
      [](int fd) {
        struct stat info {};
        ::fstat(fd, &info);
        calls_seen.push_back(std::string("sync ") + (S_ISDIR(info.st_mode) ? "folder " : "file ") +
                             std::to_string(info.st_ino));
        return forward.sync(fd);
      }});
  const Result<void> written = write_file_text(file, "{\"name\": \"Mc\"}");
  ASSERT_TRUE(written);
  EXPECT_EQ(calls_seen, (std::vector<std::string>{"rename " + dir.path().string() + " -> " + file.string(),
                                                  "open " + dir.path().string(),
                                                  "sync folder " + std::to_string(inode_of(dir.path()))}));
  EXPECT_EQ(read_bytes(file), "{\"name\": \"Mc\"}");
}

}  // namespace
}  // namespace zelvin::core
