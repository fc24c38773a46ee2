#include "core/file_io.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/core/whole_file_writer_test.h"
#include "tests/support/temp_dir.h"

namespace zelvin::core {
namespace {

TEST(WholeFileWriter, ReplacesTheFileOrLeavesEverythingAsItWas) {
  testkit::TempDir dir;
  const fs::path file = dir.path() / "server.properties";
  write_bytes(file, "motd=Avant\r\nlevel-seed=42");
  ASSERT_TRUE(write_file_text(file, "motd=Après"));
  EXPECT_EQ(read_bytes(file), "motd=Après");
  EXPECT_EQ(entries(dir.path()), "server.properties");

  // A write that can't be put in place leaves what is there and nothing beside it.
  fs::create_directories(dir.path() / "world" / "region");
  EXPECT_FALSE(write_file_text(dir.path() / "world", "x"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "world" / "region"));
  const Result<void> no_folder = write_file_text(dir.path() / "missing" / "eula.txt", "eula=true");
  ASSERT_FALSE(no_folder);
  EXPECT_FALSE(no_folder.error().empty());
  EXPECT_EQ(entries(dir.path()), "server.properties,world");
}

TEST(WholeFileWriter, TheSweepTakesOnlyTheTemporariesOfTheFilesItIsGiven) {
  testkit::TempDir dir;
  for (const char* name : {".start.bat.0123456789abcdef.tmp", ".PalWorldSettings.ini.fedcba9876543210.tmp",
                           ".whitelist-notes.0123456789abcdef.tmp", ".start.bat.ABCDEF0123456789.tmp",
                           ".start.bat.0123456789abcde.tmp", "..0123456789abcdef.tmp", "start.bat.0123456789abcdef.tmp",
                           ".start.bat.0123456789abcdef.tmp.1", "start.bat", "notes.tmp"}) {
    write_bytes(dir.path() / name, "x");
  }
  fs::create_directories(dir.path() / ".world.0123456789abcdef.tmp");
  remove_temporary_files(dir.path(), any_of_names({"start.bat", "PalWorldSettings.ini", "world"}));
  EXPECT_EQ(entries(dir.path()),
            "..0123456789abcdef.tmp,.start.bat.0123456789abcde.tmp,.start.bat.0123456789abcdef.tmp.1,"
            ".start.bat.ABCDEF0123456789.tmp,.whitelist-notes.0123456789abcdef.tmp,.world.0123456789abcdef.tmp,"
            "notes.tmp,start.bat,start.bat.0123456789abcdef.tmp");
}

}  // namespace
}  // namespace zelvin::core
