#include "app/game_files_from_record.h"

#include "core/file_io.h"
#include "core/game.h"
#include "core/record_fields.h"
#include "minecraft/start_script.h"
#include "steam/ark_start_script.h"
#include "steam/game_files.h"

namespace zelvin::app {
namespace fs = std::filesystem;

namespace {

// The start.bat that carries the record's memory setting; empty for a game whose script
// holds none.
Result<std::string> memory_start_script(const fs::path& folder, const json& record, const std::string& java) {
  switch (core::record_game(record)) {
    case core::Game::ark:
      return steam::ark_start_bat(record, steam::find_ark_server_exe(folder), false);
    case core::Game::minecraft: {
      const json identity = {{"name", core::member_or_null(record, "name")},
                             {"server_type", core::member_or_null(record, "server_type")}};
      return minecraft::folder_start_bat(folder, identity, java, core::ram_gb(record));
    }
    case core::Game::palworld:
    case core::Game::drive:
    case core::Game::other:
      break;
  }
  return std::string();
}

}  // namespace

Result<void> rebuild_start_script(const fs::path& folder, const json& record, const std::string& java) {
  Result<std::string> script = memory_start_script(folder, record, java);
  if (!script) return fail(script.error());
  if (script->empty()) return {};
  if (Result<void> written = core::write_batch_file(folder / "start.bat", *script); !written) {
    return fail("Erreur écriture start.bat: " + written.error());
  }
  return {};
}

bool files_name_java(const json& record) {
  switch (core::record_game(record)) {
    case core::Game::minecraft:
      return true;
    case core::Game::ark:
    case core::Game::palworld:
    case core::Game::drive:
    case core::Game::other:
      break;
  }
  return false;
}

bool remake_files_from_record(const fs::path& folder, const json& record, const std::string& java) {
  const steam::GameFileErrors errors{"{}", "{}", "{}", "{}"};
  switch (core::record_game(record)) {
    case core::Game::ark:
      return steam::write_ark_files(record, folder, errors).ok();
    case core::Game::palworld:
      return steam::write_palworld_files(record, folder, errors).ok();
    case core::Game::minecraft: {
      Result<std::string> script = memory_start_script(folder, record, java);
      return script && core::write_batch_file(folder / "start.bat", *script).ok();
    }
    case core::Game::drive:
    case core::Game::other:
      break;
  }
  return true;
}

}  // namespace zelvin::app
