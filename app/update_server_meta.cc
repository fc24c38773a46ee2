#include <filesystem>
#include <string>

#include "app/registry_commands.h"
#include "core/record_fields.h"
#include "core/file_io.h"
#include "core/game.h"
#include "core/server_meta.h"
#include "core/server_paths.h"
#include "minecraft/java_runtime.h"
#include "minecraft/start_script.h"
#include "steam/ark_start_script.h"
#include "steam/game_files.h"

namespace zelvin::app {
namespace fs = std::filesystem;

namespace {

// The settings that the rebuilt start.bat would carry, refused before the record changes.
Result<void> check_script_settings(const json& record, const fs::path& folder) {
  switch (core::record_game(record)) {
    case core::Game::ark:
      return steam::check_ark_files(record, folder);
    case core::Game::minecraft:
    case core::Game::palworld:
    case core::Game::drive:
    case core::Game::other:
      return {};
  }
  return {};
}

// Brings start.bat in line with the merged record. Its write is best effort.
Result<void> rebuild_start_script(const fs::path& folder, const json& record) {
  std::string script;
  switch (core::record_game(record)) {
    case core::Game::ark: {
      Result<std::string> built = steam::ark_start_bat(record, steam::find_ark_server_exe(folder), false);
      if (!built) return fail(built.error());
      script = std::move(*built);
      break;
    }
    case core::Game::minecraft: {
      Result<std::string> java = minecraft::ensure_java(core::text_or(record, "version", core::DEFAULT_VERSION));
      if (!java) return fail(java.error());
      const json identity = {{"name", core::member_or_null(record, "name")},
                             {"server_type", core::member_or_null(record, "server_type")}};
      Result<std::string> built = minecraft::minecraft_start_bat(identity, *java, core::ram_gb(record));
      if (!built) return fail(built.error());
      script = std::move(*built);
      break;
    }
    case core::Game::palworld:
    case core::Game::drive:
    case core::Game::other:
      // Their start.bat holds no memory setting.
      break;
  }
  if (!script.empty()) (void)core::write_batch_file(folder / "start.bat", script);
  return {};
}

}  // namespace

Result<std::string> update_server_meta(const std::string& name, const json& updates) {
  const Result<fs::path> named = core::server_folder(name);
  if (!named) return fail(named.error());
  const fs::path& folder = *named;

  enum class Refusal { None, BadUpdates, BadRecord, BadSettings } refusal = Refusal::None;
  std::string settings_refusal;
  bool has_ram = false;
  auto edited = core::edit_meta(folder, [&](json& record) {
    if (!updates.is_object()) {
      refusal = Refusal::BadUpdates;
      return false;
    }
    if (!record.is_object()) {
      refusal = Refusal::BadRecord;
      return false;
    }
    for (const auto& [key, value] : updates.items()) {
      if (key == "ram") has_ram = true;
      if (!core::is_identity_key(key)) record[key] = value;
    }
    if (has_ram) {
      if (Result<void> checked = check_script_settings(record, folder); !checked) {
        refusal = Refusal::BadSettings;
        settings_refusal = checked.error();
        return false;
      }
    }
    return true;
  });

  if (std::optional<std::string> failure = core::meta_edit_failure_text(edited, name)) return fail(*failure);
  if (edited.status == core::MetaEditStatus::Unchanged) {
    if (refusal == Refusal::BadUpdates) return fail("Mise à jour invalide.");
    if (refusal == Refusal::BadRecord) return fail("Meta invalide.");
    if (refusal == Refusal::BadSettings) return fail(settings_refusal);
  }

  if (has_ram) {
    Result<void> rebuilt = rebuild_start_script(folder, edited.record);
    if (!rebuilt) return fail(rebuilt.error());
  }
  return std::string("ok");
}

}  // namespace zelvin::app
