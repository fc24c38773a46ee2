#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "app/game_files_from_record.h"
#include "app/registry_commands.h"
#include "core/record_fields.h"
#include "core/game.h"
#include "core/save_marks.h"
#include "core/server_meta.h"
#include "core/server_paths.h"
#include "minecraft/java_runtime.h"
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

// The Java runtime that start.bat will name after a memory change of a Minecraft server, had
// before anything is written: its download may last minutes, and a kill meanwhile must find
// every file as it was. Empty for other games, or when the record can't be had (the edit
// then says why).
Result<std::string> java_for_memory_change(const fs::path& folder, const json& updates) {
  core::MetaRead read = core::read_meta(folder);
  const json* record = std::get_if<json>(&read);
  if (record == nullptr || !record->is_object()) return std::string();
  json merged = *record;
  for (const auto& [key, value] : updates.items()) {
    if (!core::is_identity_key(key)) merged[key] = value;
  }
  if (core::record_game(merged) != core::Game::minecraft) return std::string();
  return minecraft::ensure_java(core::text_or(merged, "version", core::DEFAULT_VERSION));
}

}  // namespace

Result<std::string> update_server_meta(const std::string& name, const json& updates) {
  const Result<fs::path> named = core::server_folder(name);
  if (!named) return fail(named.error());
  const fs::path& folder = *named;

  const bool has_ram = updates.is_object() && updates.contains("ram");
  std::string java;
  std::optional<core::SaveTurn> save;
  if (has_ram) {
    Result<std::string> found = java_for_memory_change(folder, updates);
    if (!found) return fail(found.error());
    java = std::move(*found);
    // Record and start.bat change one after the other: a kill between them leaves the mark,
    // and the next start-up makes start.bat again from the record. Answered, the save
    // leaves no mark.
    save.emplace(folder);
  }

  enum class Refusal { None, BadUpdates, BadRecord, BadSettings } refusal = Refusal::None;
  std::string settings_refusal;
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
    if (Result<void> rebuilt = rebuild_start_script(folder, edited.record, java); !rebuilt) return fail(rebuilt.error());
  }
  return std::string("ok");
}

}  // namespace zelvin::app
