#include "steam/palworld_start_script.h"

#include <array>
#include <system_error>

#include "core/app_settings.h"
#include "core/batch_text.h"
#include "core/record_fields.h"
#include "core/server_paths.h"
#include "platform/text.h"
#include "steam/palworld_settings_file.h"
#include "steam/server_exe.h"
#include "steam/setting_refusals.h"
#include "steam/settings_values.h"

namespace zelvin::steam {
namespace fs = std::filesystem;

using core::text_or;

namespace {

std::array<fs::path, 3> palserver_exe_candidates(const fs::path& server_folder) {
  const fs::path win64 = server_folder / "Pal" / "Binaries" / "Win64";
  return {server_folder / "PalServer.exe", win64 / "PalServer-Win64-Test-Cmd.exe",
          win64 / "PalServer-Win64-Shipping-Cmd.exe"};
}

}  // namespace

std::string find_palserver_exe(const fs::path& server_folder) {
  return first_existing_exe(palserver_exe_candidates(server_folder), "PalServer.exe");
}

bool palserver_exe_installed(const fs::path& server_folder) {
  return existing_exe(palserver_exe_candidates(server_folder)).has_value();
}

Result<std::string> palworld_start_bat(const json& s, const std::string& exe_path) {
  if (Result<void> checked = check_palworld_settings(s); !checked) return fail(checked.error());
  const Result<std::string> exe = core::batch_quoted(exe_path);
  const Result<std::string> name = core::batch_quoted(text_or(s, "name", PALWORLD_DEFAULT_NAME));
  const Result<std::string> description =
      core::batch_quoted(text_or(s, "motd", "Serveur Palworld heberge par Zelvin"));
  const Result<std::string> admin = core::batch_quoted(text_or(s, "admin_password", core::default_admin_password()));
  const std::string password_text = text_or(s, "password", "");
  const Result<std::string> password = core::batch_quoted(password_text);
  for (const Result<std::string>* part : {&exe, &name, &description, &admin, &password}) {
    if (!*part) return fail(part->error());
  }

  std::string server = *exe + " -players=" + unsigned_setting(s, "max_players", PALWORLD_DEFAULT_MAX_PLAYERS) +
                       " -servername=" + *name + " -ServerDescription=" + *description +
                       " -adminpassword=" + *admin + " -port=" + std::to_string(PALWORLD_PORT) +
                       " -useperfthreads -NoAsyncLoadingThread -UseMultithreadForDS -log -nosteam";
  if (!password_text.empty()) server += " -serverpassword=" + *password;

  std::string text = "@echo off\r\n";
  text += "title " + core::batch_bare(text_or(s, "name", "Serveur")) + " - Zelvin (Palworld)\r\n";
  text += server + "\r\n";
  text += "echo.\r\n";
  text += "echo [Zelvin] Le serveur s'est arrete.\r\n";
  // %cmdcmdline% is the interpreter's own command line: "cmd /K start.bat" only when the
  // server was started in a console window of its own.
  text += "echo %cmdcmdline% | find /I \"/K\" >nul && pause\r\n";
  return text;
}

}  // namespace zelvin::steam
