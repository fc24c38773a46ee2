// The start-up sweep removes the temporaries Zelvin's own writes and downloads left, in the
// folders it writes them in, and nothing else.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/cut_leftovers.h"
#include "steam/ark_settings_files.h"
#include "steam/palworld_settings_file.h"
#include "tests/app/record_files.h"
#include "tests/support/temp_root.h"

namespace zelvin::app {
namespace {

namespace fs = std::filesystem;

// Plants two sets of files of the same form, a dot, a file name, sixteen hex digits and ".tmp",
// then runs the sweep once. Form alone must not condemn a file: the name and the folder have to
// match as well.
TEST(StartUpSweep, RemovesOnlyTheTemporariesOfZelvinsOwnFilesWhereItWritesThem) {
  testkit::TempRoot root_;
  const fs::path root = root_.root();
  const fs::path mc = root_.servers() / "Mc";
  const fs::path pal = root_.servers() / "Pal";
  const fs::path ark = root_.servers() / "Ark";
  // The three records make these folders servers of different games, each with its own settings
  // files and, for Pal and Ark, its own config folder.
  testkit::write_record(mc, {{"name", "Mc"}, {"game", "minecraft"}, {"status", "offline"}});
  testkit::write_record(pal, {{"name", "Pal"}, {"game", "palworld"}, {"status", "offline"}});
  testkit::write_record(ark, {{"name", "Ark"}, {"game", "ark"}, {"status", "offline"}});
  const std::vector<fs::path> zelvins = {
      root / ".vcredist_x64.exe.0123456789abcdef.tmp",
      root / ".dx_installed.marker.0123456789abcdef.tmp",
      root / "playit" / ".tunnel_address.txt.fedcba9876543210.tmp",
      root / "playit" / ".playit.exe.fedcba9876543210.tmp",
      root / "steamcmd" / ".steamcmd.zip.fedcba9876543210.tmp",
      root / "java" / ".jdk-21.zip.00000000deadbeef.tmp",
      mc / ".server.properties.0123456789abcdef.tmp",
      mc / ".zelvin.json.0123456789abcdef.tmp",
      mc / ".server.jar.part.00000000deadbeef.tmp",
      pal / ".start.bat.0123456789abcdef.tmp",
      steam::palworld_config_folder(pal) / ".PalWorldSettings.ini.0123456789abcdef.tmp",
      steam::ark_config_folder(ark) / ".Game.ini.0123456789abcdef.tmp",
  };
  // Near misses: a name that isn't Zelvin's, a JDK archive without its number (".jdk-.zip") or
  // with an extra part (".zip.notes"), and steamcmd.zip under playit, though the same name goes
  // when it lies under steamcmd.
  const std::vector<fs::path> users = {
      root / ".my-list.00000000cafebabe.tmp",
      mc / ".whitelist-notes.0123456789abcdef.tmp",
      steam::palworld_config_folder(pal) / ".Engine.ini.0123456789abcdef.tmp",
      // Zelvin's names, in folders it doesn't write them in.
      root / ".zelvin.json.0123456789abcdef.tmp",
      root / "mine" / ".start.bat.0123456789abcdef.tmp",
      root / "java" / ".jdk-21.zip.notes.0123456789abcdef.tmp",
      root / "java" / ".jdk-.zip.0123456789abcdef.tmp",
      root / "playit" / ".steamcmd.zip.0123456789abcdef.tmp",
  };
  // write_text also makes the parent folders, so playit, java and the config folders exist before
  // the sweep.
  for (const fs::path& file : zelvins) testkit::write_text(file, "cut");
  for (const fs::path& file : users) testkit::write_text(file, "kept");

  put_right_what_a_kill_left();

  for (const fs::path& file : zelvins) EXPECT_FALSE(fs::exists(file)) << file;
  // Reading the text back shows the file was neither removed nor emptied.
  for (const fs::path& file : users) EXPECT_EQ(testkit::read_text(file), "kept") << file;
  // The real zelvin.json stays although its temporary beside it went.
  EXPECT_EQ(testkit::read_record(mc)["name"], "Mc");
}

}  // namespace
}  // namespace zelvin::app
