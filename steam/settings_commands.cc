#include "steam/settings_commands.h"

#include <variant>

#include "core/save_marks.h"
#include "core/server_meta.h"
#include "core/server_paths.h"
#include "steam/game_files.h"

namespace zelvin::steam {
namespace fs = std::filesystem;

namespace {

json read_record(const std::string& name) {
  const Result<fs::path> folder = core::server_folder(name);
  if (!folder) return nullptr;
  core::MetaRead read = core::read_meta(*folder);
  if (json* record = std::get_if<json>(&read)) return std::move(*record);
  return nullptr;
}

using Check = Result<void> (*)(const json&, const fs::path&);
using WriteFiles = Result<void> (*)(const json&, const fs::path&, const GameFileErrors&, const BeforeStartBat&);

Result<std::string> save_settings(const std::string& name, const json& config, Check check, WriteFiles write_files,
                                  const GameFileErrors& errors) {
  const Result<fs::path> named = core::server_folder(name);
  if (!named) return fail(named.error());
  const fs::path& folder = *named;
  if (!config.is_object()) return fail("Paramètres invalides.");

  // The record first, then the game's files made from it: a kill between them leaves the
  // mark, and the next start-up makes the files again from the record. A failure answered
  // here removes the mark: the record keeps what was merged, and the files stay as they are.
  const core::SaveTurn save(folder);
  std::string refusal;
  core::MetaEditResult edited = core::edit_meta(folder, [&](json& record) {
    if (!record.is_object()) {
      refusal = "Meta invalide.";
      return false;
    }
    for (const auto& [key, value] : config.items()) {
      if (!core::is_identity_key(key)) record[key] = value;
    }
    if (Result<void> checked = check(record, folder); !checked) {
      refusal = checked.error();
      return false;
    }
    return true;
  });
  if (std::optional<std::string> failure = core::meta_edit_failure_text(edited, name)) return fail(*failure);
  if (edited.status == core::MetaEditStatus::Unchanged) return fail(refusal);
  if (Result<void> written = write_files(edited.record, folder, errors, {}); !written) return fail(written.error());
  return std::string("ok");
}

// PalWorldSettings.ini takes a whole number of players from 1 to 32: the record never holds
// another (the file would keep its old one).
constexpr int PALWORLD_MIN_PLAYERS = 1;
constexpr int PALWORLD_MAX_PLAYERS = 32;

Result<void> check_palworld_max_players(const json& config) {
  if (!config.is_object()) return {};
  const auto found = config.find("max_players");
  if (found == config.end()) return {};
  if (found->is_number_integer() && *found >= PALWORLD_MIN_PLAYERS && *found <= PALWORLD_MAX_PLAYERS) return {};
  return fail("Le nombre de joueurs maximum doit être un nombre entier de 1 à 32.");
}

}  // namespace

json get_ark_settings(const std::string& name) { return read_record(name); }

json get_palworld_settings(const std::string& name) { return read_record(name); }

Result<std::string> update_ark_settings(const std::string& name, const json& config) {
  return save_settings(name, config, check_ark_files, write_ark_files,
                       {"Erreur dossier config: {}", "Erreur GameUserSettings.ini: {}", "Erreur Game.ini: {}", ""});
}

Result<std::string> update_palworld_settings(const std::string& name, const json& config) {
  if (Result<void> players = check_palworld_max_players(config); !players) return fail(players.error());
  return save_settings(name, config, check_palworld_files, write_palworld_files,
                       {"Erreur dossier config: {}", "Erreur écriture PalWorldSettings.ini: {}", "", ""});
}

}  // namespace zelvin::steam
