#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "app/registry_commands.h"
#include "core/game.h"
#include "core/name_claims.h"
#include "core/server_folder_moves.h"
#include "core/server_meta.h"
#include "core/server_paths.h"
#include "drive/app_container.h"
#include "platform/text.h"
#include "process/running_servers.h"

namespace zelvin::app {
namespace fs = std::filesystem;

namespace {

bool is_text(const json& object, const char* key, const char* text) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() && it->get_ref<const std::string&>() == text;
}

bool is_held(const json& record, const std::vector<std::string>& snapshot) {
  auto name = record.find("name");
  if (name == record.end() || !name->is_string()) return false;
  return std::binary_search(snapshot.begin(), snapshot.end(), name->get_ref<const std::string&>());
}

// A game server recorded "online" that the registry does not hold is "offline". The
// registry is asked again, under its lock, at the moment of the rewrite: a server whose
// start entered it after the snapshot keeps its "online".
void refresh_game_server(json& value, const fs::path& folder, const std::vector<std::string>& snapshot) {
  if (!value.is_object()) return;
  auto status = value.find("status");
  if (status == value.end()) {
    value["status"] = "offline";
    return;
  }
  if (!is_text(value, "status", "online") || is_held(value, snapshot)) return;

  bool still_online = false;
  (void)core::edit_meta(folder, [&](json& record) {
    if (!record.is_object() || !is_text(record, "status", "online")) return false;
    auto name = record.find("name");
    if (name != record.end() && name->is_string() && process::is_running(name->get<std::string>())) {
      still_online = true;
      return false;
    }
    record["status"] = "offline";
    return true;
  });
  value["status"] = still_online ? "online" : "offline";
}

constexpr const char* INTERRUPTED_INSTALL =
    "Installation interrompue : Zelvin s'est arrêté avant la fin. Supprime ce serveur ou recrée-le.";

// A record left "installing" by a creation that no longer runs in this process (Zelvin was
// closed or killed during the install) is a failed creation. No creation of the name can
// begin while the record is rewritten, so a fresh "installing" is never overwritten.
void refresh_unfinished_install(json& value, const fs::path& folder) {
  if (!value.is_object() || !is_text(value, "status", "installing")) return;
  bool rewritten = false;
  (void)core::while_unclaimed(core::path_text(folder.filename()), [&] {
    (void)core::edit_meta(folder, [&](json& record) {
      if (!record.is_object() || !is_text(record, "status", "installing")) return false;
      record["status"] = "error";
      record["error_msg"] = INTERRUPTED_INSTALL;
      rewritten = true;
      return true;
    });
  });
  if (!rewritten) return;
  value["status"] = "error";
  value["error_msg"] = INTERRUPTED_INSTALL;
}

// The drive's status follows its containers, unless its creation failed or still runs.
void refresh_drive(json& value, const fs::path& folder) {
  const std::string wanted = drive::nextcloud_app_running(folder) ? "online" : "offline";
  auto status = value.find("status");
  const std::string current =
      status != value.end() && status->is_string() ? status->get<std::string>() : std::string("offline");
  if (current == wanted) {
    value["status"] = wanted;
    return;
  }
  if (current == "error" || current == "installing") return;

  (void)core::edit_meta(folder, [&](json& record) {
    if (!record.is_object() || is_text(record, "status", "error") || is_text(record, "status", "installing")) {
      return false;
    }
    record["status"] = wanted;
    return true;
  });
  value["status"] = wanted;
}

// A server's name is its folder's. A record that names another (a rename cut between the
// folder's move and the record's rewrite) is brought in line and written back, so that every
// command the page sends with the listed name reaches the server.
void refresh_name(json& value, const fs::path& folder) {
  if (!value.is_object()) return;
  const std::string name = core::path_text(folder.filename());
  if (!platform::is_valid_utf8(name) || is_text(value, "name", name.c_str())) return;
  (void)core::edit_meta(folder, [&](json& record) {
    if (!record.is_object() || is_text(record, "name", name.c_str())) return false;
    record["name"] = name;
    return true;
  });
  value["name"] = name;
}

}  // namespace

json list_servers() {
  json answer = json::array();
  const fs::path servers = core::servers_dir();
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(servers, ec))) return answer;

  std::vector<std::string> snapshot = process::running_server_names(process::Held::shown);
  std::sort(snapshot.begin(), snapshot.end());

  fs::directory_iterator it(servers, ec);
  if (ec) return answer;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path folder = it->path();
    if (core::is_set_aside(folder)) continue;
    // Only a folder that every command reaches by its name is listed.
    if (!core::is_plain_folder_name(core::path_text(folder.filename()))) continue;
    auto read = core::read_meta(folder);
    json* value = std::get_if<json>(&read);
    if (value == nullptr) continue;

    refresh_name(*value, folder);
    refresh_unfinished_install(*value, folder);
    switch (core::record_game(*value)) {
      case core::Game::drive:
        refresh_drive(*value, folder);
        break;
      case core::Game::minecraft:
      case core::Game::ark:
      case core::Game::palworld:
      case core::Game::other:
        refresh_game_server(*value, folder, snapshot);
        break;
    }
    answer.push_back(std::move(*value));
  }
  return answer;
}

}  // namespace zelvin::app
