#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>
#include <variant>

#include "app/game_kind.h"
#include "app/game_settings_keys.h"
#include "core/record_fields.h"
#include "app/name_rules.h"
#include "app/registry_commands.h"
#include "core/clock.h"
#include "core/game.h"
#include "core/install_children.h"
#include "core/name_claims.h"
#include "core/outside_text.h"
#include "core/server_folder_moves.h"
#include "core/server_meta.h"
#include "core/server_paths.h"
#include "drive/other_drives.h"

namespace zelvin::app {
namespace fs = std::filesystem;

namespace {

using core::member;
using core::text_or;
using core::whole_or;

// The status of a server once its install has succeeded: the drive's containers are up.
const char* installed_status(core::Game game) {
  switch (game) {
    case core::Game::drive:
      return "online";
    case core::Game::minecraft:
    case core::Game::ark:
    case core::Game::palworld:
    case core::Game::other:
      return "offline";
  }
  return "offline";
}

// Refuses, before anything is written, a server that can't run beside those already here.
Result<void> check_room_for(core::Game game, const fs::path& folder) {
  switch (game) {
    case core::Game::drive:
      return drive::refuse_second_drive(folder);
    case core::Game::minecraft:
    case core::Game::ark:
    case core::Game::palworld:
    case core::Game::other:
      return {};
  }
  return {};
}

// The keys that a creation owns in the record, with their values for this creation.
struct CreationRecord {
  std::string name;
  std::string game;
  std::string version;
  std::string server_type;
  std::uint64_t ram;
  std::uint64_t max_players;
  std::string network;

  void apply(json& record, const std::string& status) const {
    record["name"] = name;
    record["game"] = game;
    record["version"] = version;
    record["server_type"] = server_type;
    record["ram"] = ram;
    record["max_players"] = max_players;
    record["network"] = network;
    record["status"] = status;
    record["created_at"] = core::unix_now_secs();
  }
};

// Whether an existing path may be created over: only a record whose creation failed or
// never finished.
bool can_take_over(const fs::path& folder) {
  auto read = core::read_meta(folder);
  const json* record = std::get_if<json>(&read);
  if (record == nullptr || !record->is_object()) return false;
  auto status = record->find("status");
  return status != record->end() && status->is_string() &&
         (*status == "installing" || *status == "error");
}

Result<void> run_install(const GameKind& kind, const json& config, const fs::path& folder) {
  try {
    InstallOperation operation = kind.install(config, folder);
    return operation();
  } catch (const std::exception& e) {
    return fail("Erreur interne: " + core::exception_text(e));
  }
}

// The final record: merged into the record as it now stands, so that keys written while
// the install ran survive; a record that can't be had is written anew. A folder that went
// away during the install (deleted or renamed) is not recreated: the write fails.
Result<void> write_final_record(const fs::path& folder, const json& first_record, const CreationRecord& creation,
                                const std::string& status, const std::string* error_msg) {
  auto edited = core::edit_meta(
      folder,
      [&](json& record) {
        if (!record.is_object()) record = first_record;
        creation.apply(record, status);
        if (error_msg != nullptr) {
          record["error_msg"] = *error_msg;
        } else {
          record.erase("error_msg");
        }
        return true;
      },
      core::WhenUnusable::EditNull);
  if (edited.status == core::MetaEditStatus::WriteFailed) return fail(edited.write_error);
  return {};
}

}  // namespace

Result<std::string> create_server(const json& config) {
  const json* game_value = member(config, "game");
  if (game_value == nullptr || !game_value->is_string()) return fail("Champ 'game' manquant dans la configuration.");
  const json* name_value = member(config, "name");
  if (name_value == nullptr || !name_value->is_string()) return fail("Champ 'name' manquant dans la configuration.");
  const std::string game = game_value->get<std::string>();
  const std::string name = name_value->get<std::string>();

  if (!is_valid_server_name(name)) return fail("Nom de serveur invalide. Évite les caractères spéciaux.");
  std::unique_ptr<GameKind> kind = find_game_kind(game);
  if (!kind) return fail("Jeu '" + game + "' non supporté par Zelvin.");

  const std::string taken = "Un serveur nommé \"" + name + "\" existe déjà.";
  const core::NameClaim claim({name}, core::NameWork::creation);
  if (!claim.held()) return fail(taken);

  const fs::path folder = core::server_dir(name);
  std::error_code ec;
  const bool taken_over = fs::exists(folder, ec);
  if (taken_over && !can_take_over(folder)) return fail(taken);
  if (Result<void> room = check_room_for(core::parse_game(game), folder); !room) return fail(room.error());

  const CreationRecord creation{name,
                                game,
                                text_or(config, "version", "?"),
                                text_or(config, "server_type", "?"),
                                whole_or(config, "ram", 4),
                                whole_or(config, "max_players", core::DEFAULT_MAX_PLAYERS),
                                text_or(config, "network", "playit")};
  json first_record = json::object();
  copy_creation_settings(config, core::parse_game(game), first_record);
  creation.apply(first_record, "installing");
  if (taken_over) {
    (void)core::write_meta(folder, first_record);
  } else if (Result<void> made = core::create_server_folder(folder, first_record); !made) {
    return fail("Impossible de créer le dossier serveur: " + made.error());
  }

  Result<void> installed = run_install(*kind, config, folder);
  // Once the window has closed, the record keeps "installing": the install was cut short.
  if (!installed) {
    // Capped: an install's text may quote a reply, and every list_servers carries the record.
    const std::string error_msg = core::capped_text(installed.error(), core::RECORDED_ERROR_CHARS);
    (void)core::record_install_outcome(
        [&] { (void)write_final_record(folder, first_record, creation, "error", &error_msg); });
    return fail(error_msg);
  }

  const std::string status = installed_status(core::parse_game(game));
  Result<void> written = fail(std::string("Zelvin s'arrête : installation interrompue."));
  (void)core::record_install_outcome(
      [&] { written = write_final_record(folder, first_record, creation, status, nullptr); });
  if (!written) return fail("Erreur écriture zelvin.json: " + written.error());
  return "success:" + core::path_text(folder);
}

}  // namespace zelvin::app
