#include "app/game_files_from_record.h"

#include "core/file_io.h"
#include "core/game.h"
#include "core/record_fields.h"
#include "minecraft/java_runtime.h"
#include "minecraft/start_script.h"
#include "steam/ark_start_script.h"
#include "steam/game_files.h"

namespace zelvin::app {
namespace fs = std::filesystem;

Result<void> rebuild_start_script(const fs::path& folder, const json& record, const std::string& java) {
  std::string script;
  switch (core::record_game(record)) {
    case core::Game::ark: {
      Result<std::string> built = steam::ark_start_bat(record, steam::find_ark_server_exe(folder), false);
      if (!built) return fail(built.error());
      script = std::move(*built);
      break;
    }
    case core::Game::minecraft: {
      const json identity = {{"name", core::member_or_null(record, "name")},
                             {"server_type", core::member_or_null(record, "server_type")}};
      Result<std::string> built = minecraft::minecraft_start_bat(identity, java, core::ram_gb(record));
      if (!built) return fail(built.error());
      script = std::move(*built);
      break;
    }
    case core::Game::palworld:
    case core::Game::drive:
    case core::Game::other:
      break;
  }
  if (!script.empty()) (void)core::write_batch_file(folder / "start.bat", script);
  return {};
}

void remake_files_from_record(const fs::path& folder, const json& record) {
  const steam::GameFileErrors errors{"{}", "{}", "{}", "{}"};
  switch (core::record_game(record)) {
    case core::Game::ark:
      (void)steam::write_ark_files(record, folder, errors);
      break;
    case core::Game::palworld:
      (void)steam::write_palworld_files(record, folder, errors);
      break;
    case core::Game::minecraft: {
      const json java = minecraft::get_java_status(core::text_or(record, "version", core::DEFAULT_VERSION));
      if (java.value("found", false)) (void)rebuild_start_script(folder, record, java.value("path", ""));
      break;
    }
    case core::Game::drive:
    case core::Game::other:
      break;
  }
}

}  // namespace zelvin::app
