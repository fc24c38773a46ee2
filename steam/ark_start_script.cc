#include "steam/ark_start_script.h"

#include <array>
#include <system_error>

#include "core/app_settings.h"
#include "core/batch_text.h"
#include "core/record_fields.h"
#include "core/server_paths.h"
#include "platform/text.h"
#include "steam/ark_settings_files.h"
#include "steam/server_exe.h"
#include "steam/setting_refusals.h"
#include "steam/settings_values.h"

namespace zelvin::steam {
namespace fs = std::filesystem;

using core::text_or;

namespace {

std::array<fs::path, 2> ark_exe_candidates(const fs::path& server_folder) {
  return {server_folder / "ShooterGame" / "Binaries" / "Win64" / "ShooterGameServer.exe",
          server_folder / "ShooterGameServer.exe"};
}

}  // namespace

std::string find_ark_server_exe(const fs::path& server_folder) {
  return first_existing_exe(ark_exe_candidates(server_folder), "ShooterGameServer.exe");
}

bool ark_server_exe_installed(const fs::path& server_folder) {
  return existing_exe(ark_exe_candidates(server_folder)).has_value();
}

std::string ark_launch_query(const json& s) {
  std::string query = text_or(s, "map", ARK_DEFAULT_MAP);
  query += "?listen?SessionName=" + text_or(s, "name", ARK_DEFAULT_NAME);
  query += "?ServerAdminPassword=" + text_or(s, "admin_password", core::default_admin_password());
  query += std::string("?RCONEnabled=") + bool_setting(s, "rcon_enabled", true);
  query += "?RCONPort=" + std::to_string(ARK_RCON_PORT);
  query += "?RCONServerGameLogBuffer=600?RCONPassword=" + text_or(s, "rcon_password", core::default_rcon_password());
  query += "?MaxPlayers=" + unsigned_setting(s, "max_players", ARK_DEFAULT_MAX_PLAYERS);
  if (!core::bool_or(s, "pvp", true)) query += "?PvEAllowTribeWar=True";
  const std::string password = text_or(s, "password", "");
  if (!password.empty()) query += "?ServerPassword=" + password;
  return query;
}

Result<std::string> ark_start_bat(const json& settings, const std::string& exe_path, bool console) {
  if (Result<void> checked = check_ark_settings(settings); !checked) return fail(checked.error());
  const Result<std::string> exe = core::batch_quoted(exe_path);
  if (!exe) return fail(exe.error());
  const Result<std::string> query = core::batch_quoted(ark_launch_query(settings));
  if (!query) return fail(query.error());
  const std::string server = *exe + " " + *query + " -server -log -NoBattlEye -nosteam";

  std::string text = "@echo off\r\n";
  if (!console) {
    text += "start \"ARK\" /B /WAIT " + server + "\r\n";
    return text;
  }
  text += "title " + core::batch_bare(text_or(settings, "name", "Serveur")) + " - Zelvin (ARK)\r\n";
  text += "echo Demarrage de ARK: Survival Evolved...\r\n";
  text += "echo Serveur: " + core::batch_bare(text_or(settings, "name", ARK_DEFAULT_NAME)) + "\r\n";
  text += "echo Map: " + core::batch_bare(text_or(settings, "map", ARK_DEFAULT_MAP)) + "\r\n";
  text += "echo.\r\n";
  text += server + "\r\n";
  text += "echo.\r\n";
  text += "echo [Zelvin] Le serveur ARK s'est arrete.\r\n";
  text += "pause\r\n";
  return text;
}

}  // namespace zelvin::steam
