#include "app/cut_leftovers.h"

#include <filesystem>
#include <system_error>
#include <variant>
#include <vector>

#include "app/game_files_from_record.h"
#include "app/own_temporaries.h"
#include "core/file_io.h"
#include "core/game.h"
#include "core/save_marks.h"
#include "core/server_folder_moves.h"
#include "core/server_meta.h"
#include "core/server_paths.h"
#include "steam/ark_settings_files.h"
#include "steam/palworld_settings_file.h"

namespace zelvin::app {
namespace fs = std::filesystem;

namespace {

// The folders of a server that the whole-file writer writes in, besides the server's own.
std::vector<fs::path> game_file_folders(const fs::path& folder, const json& record) {
  switch (core::record_game(record)) {
    case core::Game::ark:
      return {steam::ark_config_folder(folder)};
    case core::Game::palworld:
      return {steam::palworld_config_folder(folder)};
    case core::Game::minecraft:
    case core::Game::drive:
    case core::Game::other:
      break;
  }
  return {};
}

void put_server_right(const fs::path& folder) {
  core::remove_temporary_files(folder, is_server_folder_file);
  core::MetaRead read = core::read_meta(folder);
  const json* record = std::get_if<json>(&read);
  if (record == nullptr || !record->is_object()) return;
  for (const fs::path& files : game_file_folders(folder, *record)) {
    core::remove_temporary_files(files, is_game_settings_file);
  }
  if (!core::save_was_cut(folder)) return;
  remake_files_from_record(folder, *record);
  core::mark_save_done(folder);
}

}  // namespace

void put_right_what_a_kill_left() {
  core::remove_set_aside_folders();
  remove_temporaries_outside_servers();
  std::error_code ec;
  for (fs::directory_iterator it(core::servers_dir(), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code ignored;
    if (it->is_directory(ignored)) put_server_right(it->path());
  }
}

}  // namespace zelvin::app
