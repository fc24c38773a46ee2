#include "app/cut_leftovers.h"

#include <filesystem>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "app/game_files_from_record.h"
#include "app/own_temporaries.h"
#include "core/file_io.h"
#include "core/game.h"
#include "core/record_fields.h"
#include "core/save_marks.h"
#include "core/server_folder_moves.h"
#include "core/server_meta.h"
#include "core/server_paths.h"
#include "minecraft/java_runtime.h"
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

const json* record_in(const core::MetaRead& read) {
  const json* record = std::get_if<json>(&read);
  return record != nullptr && record->is_object() ? record : nullptr;
}

// Puts the server right as far as no program is needed; a cut save whose files name Java
// is added to `java_waits`.
void put_server_right(const fs::path& folder, std::vector<fs::path>& java_waits) {
  core::remove_temporary_files(folder, is_server_folder_file);
  const core::MetaRead read = core::read_meta(folder);
  const json* record = record_in(read);
  if (record == nullptr) return;
  for (const fs::path& files : game_file_folders(folder, *record)) {
    core::remove_temporary_files(files, is_game_settings_file);
  }
  if (!core::save_was_cut(folder)) return;
  if (files_name_java(*record)) {
    java_waits.push_back(folder);
    return;
  }
  core::SaveTurn turn(folder, false);
  if (remake_files_from_record(folder, *record)) turn.done();
}

// Commands run meanwhile: the Java runtime is looked for before the save's turn, which a
// save of the server may then be holding; under it, the record is read again and a save
// that ended since has made the files already.
void remake_with_java(const fs::path& folder) {
  const core::MetaRead first = core::read_meta(folder);
  const json* before = record_in(first);
  if (before == nullptr) return;
  const std::string version = core::text_or(*before, "version", core::DEFAULT_VERSION);
  const json java = minecraft::get_java_status(version);
  // Without Java the mark stays: a later start-up that finds one makes start.bat.
  if (!java.value("found", false)) return;
  core::SaveTurn turn(folder, false);
  if (!core::save_was_cut(folder)) return;
  const core::MetaRead now = core::read_meta(folder);
  const json* record = record_in(now);
  // A version changed meanwhile may need another runtime: the next start-up looks again.
  if (record == nullptr || core::text_or(*record, "version", core::DEFAULT_VERSION) != version) return;
  if (remake_files_from_record(folder, *record, java.value("path", ""))) turn.done();
}

std::shared_future<void> remake_in_background(std::vector<fs::path> folders) {
  std::promise<void> ended;
  std::shared_future<void> future = ended.get_future().share();
  if (folders.empty()) {
    ended.set_value();
    return future;
  }
  try {
    std::thread([folders = std::move(folders), ended = std::move(ended)]() mutable {
      for (const fs::path& folder : folders) remake_with_java(folder);
      ended.set_value();
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the marks stay, and the next start-up tries again. The future
    // is ready, its promise gone with the thread that never ran.
  }
  return future;
}

}  // namespace

std::shared_future<void> put_right_what_a_kill_left() {
  core::remove_set_aside_folders();
  remove_temporaries_outside_servers();
  std::vector<fs::path> java_waits;
  std::error_code ec;
  for (fs::directory_iterator it(core::servers_dir(), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code ignored;
    if (it->is_directory(ignored)) put_server_right(it->path(), java_waits);
  }
  return remake_in_background(std::move(java_waits));
}

}  // namespace zelvin::app
